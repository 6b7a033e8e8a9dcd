/*
 * Answers questions about ANSI file names, files and font faces, with 1 or 0 as the usual answer.
 * The name checks walk the text through ScanAnsi, so half of a double-byte character is never
 * taken for a backslash, a dot or a forbidden character. The file checks build on them: ToWidePath
 * turns the name into UTF-16, a relative path is refused, and the file system is then tried by
 * opening or creating. Nothing is remembered between calls.
 */
#include "code64/exclude/support/api_files.h"

#include <array>
#include <cstring>
#include <string_view>

#include "code64/common/store/driver_files.h"
#include "code64/common/core/text_convert.h"
#include "code64/exclude/other/api_support.h"
#include "platform/win32.h"

namespace {

constexpr int kPathChars = MAX_PATH;  // 260
constexpr int kFaceChars = 32;
constexpr std::string_view kForbiddenNameChars = "/:;,*?\"<>|";
constexpr char kSettingsExportExtension[] = "qpo";
constexpr uint32_t kBitmapInfoHeaderSize = 40;
// The info header follows the 14-byte file header and begins with its own size.
constexpr uint32_t kBitmapInfoSizeOffset = 14;

// Walks the ANSI text one character at a time: a double-byte character is
// one step of two bytes, and a lead byte right before the terminator ends
// the walk there rather than stepping over the terminator. `visit` gets
// each single-byte character and its position and answers false to stop.
template <typename Visit>
void ScanAnsi(const char* text, Visit visit) {
  for (const char* p = text; *p != 0;) {
    // In code pages such as 932 the second byte of a character can equal a backslash, so both
    // bytes are passed over together.
    if (IsDBCSLeadByte(static_cast<BYTE>(*p))) {
      if (p[1] == 0) return;
      p += 2;
      continue;
    }
    if (!visit(p)) return;
    ++p;
  }
}

// The position of the last single-byte `character` of the text, or null.
const char* FindLastSingle(const char* text, char character) {
  const char* last = nullptr;
  // The walk runs forwards and keeps overwriting the match, because from the end a trail byte
  // cannot be told from a single-byte character.
  ScanAnsi(text, [&](const char* p) {
    if (*p == character) last = p;
    return true;
  });
  return last;
}

// Only the text is folded to lower case, so the expected string must be given in lower case.
// Nothing is read past the given length.
bool EqualsIgnoringAsciiCase(const char* text, int32_t length, std::string_view expected) {
  if (length != static_cast<int32_t>(expected.size())) return false;
  for (int32_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != expected[static_cast<size_t>(i)]) return false;
  }
  return true;
}

bool HasSettingsExportExtension(const char* name) {
  int32_t length = 0;
  const char* extension = FindExtensionStart(name, &length);
  // Without an extension the pointer is the whole text, so the length has to be tested first.
  return length > 0 && EqualsIgnoringAsciiCase(extension, length, kSettingsExportExtension);
}

// The ANSI name as UTF-16 within MAX_PATH characters; false for a name
// that does not fit whole.
bool ToWidePath(const char* name, std::array<WCHAR, kPathChars>& wide) {
  wide.fill(0);
  const int converted = MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), kPathChars);
  // The converted count includes the terminator, so at most 259 characters fit; a longer name
  // makes the conversion return 0.
  return converted > 0 && wide[kPathChars - 1] == 0;
}

bool IsWindowsBitmapFile(const WCHAR* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::array<uint8_t, kBitmapInfoSizeOffset + 4> header{};
  DWORD read = 0;
  const BOOL ok = ReadFile(file, header.data(), static_cast<DWORD>(header.size()), &read, nullptr);
  CloseHandle(file);
  if (!ok || read != header.size() || header[0] != 'B' || header[1] != 'M') return false;
  // The size is stored low byte first: the bytes 28 00 00 00 in hexadecimal give 40. Files with a
  // larger info header, such as the 124-byte one, are refused.
  const uint32_t info_size = static_cast<uint32_t>(header[14]) | (static_cast<uint32_t>(header[15]) << 8) |
                             (static_cast<uint32_t>(header[16]) << 16) | (static_cast<uint32_t>(header[17]) << 24);
  return info_size == kBitmapInfoHeaderSize;
}

// Creates the file only when nothing is at the name; true when it was
// created (it is closed at once).
bool CreateNewFile(const WCHAR* path) {
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // No other call follows a failed create, so IsFileCreatable can still read the reason with
  // GetLastError.
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

struct FontSearch {
  std::array<WCHAR, kFaceChars> face{};
  bool found = false;
};

// Returning 1 goes on to the next font and 0 ends the enumeration. The face comparison is
// case-sensitive.
int CALLBACK FindFaceProc(const LOGFONTW* font, const TEXTMETRICW* /*metrics*/, DWORD font_type, LPARAM data) {
  auto* search = reinterpret_cast<FontSearch*>(data);
  if (font == nullptr || (font_type & TRUETYPE_FONTTYPE) == 0 || font->lfFaceName[0] == u'@') return 1;
  if (std::u16string_view(font->lfFaceName) == std::u16string_view(search->face.data())) {
    search->found = true;
    return 0;
  }
  return 1;
}

}  // namespace

// An empty text counts as clean, so a caller that needs a name must test for that itself.
int32_t IsFileNameClean(const char* text, int32_t allow_backslash) {
  if (text == nullptr) return 0;
  bool clean = true;
  ScanAnsi(text, [&](const char* p) {
    if (kForbiddenNameChars.find(*p) != std::string_view::npos || (*p == '\\' && allow_backslash == 0)) {
      clean = false;
    }
    return clean;
  });
  return clean ? 1 : 0;
}

int32_t IsFileNamePart(const char* text) { return IsFileNameClean(text, 0); }

int32_t IsPathClean(const char* text) {
  if (text == nullptr) return 0;
  // A drive prefix is two single-byte characters, the second a colon.
  if (text[0] != 0 && text[1] == ':' && !IsDBCSLeadByte(static_cast<BYTE>(text[0]))) text += 2;
  return IsFileNameClean(text, 1);
}

const char* FindFileNameStart(const char* text) {
  if (text == nullptr) return nullptr;
  const char* backslash = FindLastSingle(text, '\\');
  return backslash != nullptr ? backslash + 1 : text;
}

const char* FindExtensionStart(const char* text, int32_t* length) {
  if (length != nullptr) *length = 0;
  if (text == nullptr) return nullptr;
  const char* backslash = FindLastSingle(text, '\\');
  if (backslash == nullptr || backslash[1] == 0) return text;
  // Searching after the last backslash keeps a dot in a folder name out: "C:\a.b\c" has no
  // extension.
  const char* dot = FindLastSingle(backslash + 1, '.');
  if (dot == nullptr) return text;
  if (length != nullptr) *length = static_cast<int32_t>(std::strlen(dot + 1));
  return dot + 1;
}

int32_t IsSettingsExportFileName(const char* text) {
  // IsPathClean refuses null, so it must run before the backslash search, which reads the text
  // unchecked.
  if (IsPathClean(text) == 0 || FindLastSingle(text, '\\') == nullptr) return 0;
  const char* name = FindFileNameStart(text);
  if (name[0] == 0 || IsFileNamePart(name) == 0) return 0;
  return HasSettingsExportExtension(text) ? 1 : 0;
}

int32_t HasCharacter(const char* text, char character) {
  if (text == nullptr || character == 0) return 0;
  bool found = false;
  ScanAnsi(text, [&](const char* p) {
    found = *p == character;
    return !found;
  });
  return found ? 1 : 0;
}

int32_t IsValueOneToThree(int32_t value) { return value >= 1 && value <= 3 ? 1 : 0; }

int32_t IsApiFileUsable(DriverContext* /*context*/, int32_t kind, const char* name) {
  if (name == nullptr) return 0;
  std::array<WCHAR, kPathChars> path{};
  if (!ToWidePath(name, path) || IsAbsolutePath(path.data()) == 0) return 0;
  switch (kind) {
    case kApiFileBitmap:
      return IsWindowsBitmapFile(path.data()) ? 1 : 0;
    case kApiFileSettingsExport:
      return IsFilePresent(path.data()) && HasSettingsExportExtension(name) ? 1 : 0;
    default:
      return 0;
  }
}

int32_t IsFileCreatable(const char* name, char* buffer) {
  if (name == nullptr) return 0;
  std::array<WCHAR, kPathChars> path{};
  // The stand-in system keeps no current folder: only an absolute name has
  // a full path to report.
  if (!ToWidePath(name, path) || IsAbsolutePath(path.data()) == 0) return 0;
  if (!IsFilePresent(path.data())) {
    if (CreateNewFile(path.data())) {
      DeleteFileW(path.data());
    } else {
      const DWORD error = GetLastError();
      // Only a missing folder is worth a second try; any other error, such as denied access,
      // settles the answer.
      if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return 0;
      const std::u16string_view whole(path.data());
      const size_t slash = whole.rfind(u'\\');
      if (slash == std::u16string_view::npos || slash == 0) return 0;
      const std::u16string folder(whole.substr(0, slash));
      // Only the last folder is made. For "C:\new\a.txt" that is "C:\new"; if its parent is
      // missing too, the call fails.
      if (!CreateDirectoryW(folder.c_str(), nullptr)) return 0;
      const bool created = CreateNewFile(path.data());
      if (created) DeleteFileW(path.data());
      // A folder can be removed only when empty, so the test file has to be deleted first.
      RemoveDirectoryW(folder.c_str());
      if (!created) return 0;
    }
  }
  if (buffer != nullptr) {
    ConvertWideToAnsi(buffer, path.data(), kPathChars);
    buffer[kPathChars - 1] = 0;
  }
  return 1;
}

int32_t IsFontInstalled(DriverContext* /*context*/, const char* face) {
  if (face == nullptr) return 0;
  FontSearch search;
  ConvertAnsiToWide(search.face.data(), face, kFaceChars);
  HWND desktop = GetDesktopWindow();
  HDC dc = GetDC(desktop);
  if (dc == nullptr) return 0;
  // The callback runs before this call returns, so handing it the address of the local search is
  // valid.
  EnumFontFamiliesW(dc, nullptr, FindFaceProc, reinterpret_cast<LPARAM>(&search));
  ReleaseDC(desktop, dc);
  return search.found ? 1 : 0;
}
