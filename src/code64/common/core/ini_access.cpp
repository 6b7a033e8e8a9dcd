/*
 * Reads and writes ini files through the Windows profile calls, handing them a cleaned copy of the
 * section name instead of the caller's text. Key writes meet in WriteIniString, which prepares a
 * missing file, moves the write counters, writes and flushes. Section copies read all lines into
 * memory first and touch the destination only after a whole read.
 */
#include "code64/common/core/ini_access.h"

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/text_convert.h"

namespace {

constexpr char16_t kDrvInstSetKey[] = u"DrvInstSet";
// Doubles as the read's default, so a stored 32767 cannot be told from a missing key.
constexpr INT kDrvInstSetAbsent = 0x7FFF;

// The first counts for the whole process, the second for the calling thread; NoteIniWrite moves
// both.
std::atomic<uint64_t> g_ini_writes{0};
thread_local uint64_t t_ini_writes = 0;

// The sanitised copy of a section name in a heap block of MAX_PATH
// characters and a terminator; a null name stays null (it lists the
// sections or flushes the file).
class SectionName {
 public:
  // A null name and a failed allocation both leave copy_ null; only failed_ tells them apart, so
  // callers test failed() before they use get().
  explicit SectionName(const WCHAR* name) {
    if (name == nullptr) return;
    copy_ = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (MAX_PATH + 1) * sizeof(WCHAR)));
    if (copy_ == nullptr) {
      failed_ = true;
      return;
    }
    // Stops after MAX_PATH characters; the zero-filled block has one more, which stays the
    // terminator.
    for (size_t i = 0; i < MAX_PATH && name[i] != 0; ++i) copy_[i] = name[i];
    SanitizeSectionName(copy_);
  }
  ~SectionName() {
    if (copy_ != nullptr) HeapFree(GetProcessHeap(), 0, copy_);
  }
  SectionName(const SectionName&) = delete;
  SectionName& operator=(const SectionName&) = delete;

  bool failed() const { return failed_; }
  const WCHAR* get() const { return copy_; }

 private:
  WCHAR* copy_ = nullptr;
  bool failed_ = false;
};

}  // namespace

uint64_t IniWriteCount() { return g_ini_writes.load(); }

uint64_t IniWriteCountOfThisThread() { return t_ini_writes; }

void NoteIniWrite() {
  ++t_ini_writes;
  ++g_ini_writes;
}

// Works in place and keeps the length: "Tray [2]" becomes "Tray ,2,".
void SanitizeSectionName(WCHAR* name) {
  if (name == nullptr) return;
  for (; *name != 0; ++name) {
    if (*name == u'[' || *name == u']') *name = u',';
  }
}

UINT ReadIniInt(const WCHAR* section, const WCHAR* key, INT default_value, const WCHAR* file) {
  SectionName name(section);
  if (name.failed()) return static_cast<UINT>(default_value);
  return GetPrivateProfileIntW(name.get(), key, default_value, file);
}

DWORD ReadIniString(const WCHAR* section, const WCHAR* key, const WCHAR* default_value, WCHAR* buffer, DWORD size,
                    const WCHAR* file) {
  if (buffer == nullptr || size == 0) return 0;
  SectionName name(section);
  // Stands in for the profile call's own default handling: with size 4 and the default "abcdef",
  // "abc" is copied and 3 returned.
  if (name.failed()) {
    DWORD length = 0;
    if (default_value != nullptr) {
      for (; length + 1 < size && default_value[length] != 0; ++length) buffer[length] = default_value[length];
    }
    buffer[length] = 0;
    return length;
  }
  return GetPrivateProfileStringW(name.get(), key, default_value, buffer, size, file);
}

bool ReadIniStringIfPresent(const WCHAR* section, const WCHAR* key, WCHAR* buffer, DWORD size, const WCHAR* file) {
  if (buffer == nullptr || size == 0) return false;
  buffer[0] = 0;
  // One character of space holds only the terminator, so the one-character defaults below could
  // not come back.
  if (key == nullptr || size < 2) return false;
  // Two defaults no ini line can hold both of.
  constexpr WCHAR kFirst[] = {0x0001, 0};
  constexpr WCHAR kSecond[] = {0x0002, 0};
  const DWORD length = ReadIniString(section, key, kFirst, buffer, size, file);
  if (length != 1 || buffer[0] != kFirst[0]) return true;
  // The first default came back, which a key holding just that character would also cause; such a
  // key answers this read with the same text, not with kSecond. When the section name cannot be
  // copied both defaults come back, and the key counts as missing.
  const DWORD again = ReadIniString(section, key, kSecond, buffer, size, file);
  if (again == 1 && buffer[0] == kSecond[0]) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

bool CreateUnicodeIniFile(const WCHAR* file) {
  if (file == nullptr) return false;
  const std::u16string_view name(file);
  // For a shorter name size() - 4 would wrap round and substr would throw.
  if (name.size() < 4) return false;
  const std::u16string_view extension = name.substr(name.size() - 4);
  for (size_t i = 0; i < 4; ++i) {
    const char16_t c = extension[i] >= u'A' && extension[i] <= u'Z' ? extension[i] - u'A' + u'a' : extension[i];
    if (c != u".ini"[i]) return false;
  }
  // Counted before the attempt, so the counters move even when the file already exists and nothing
  // is created.
  NoteIniWrite();
  // CREATE_NEW leaves an existing file, link or folder as it is.
  HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  static constexpr char kUtf16Mark[] = "\xFF\xFE";
  DWORD written = 0;
  const bool ok = WriteFile(handle, kUtf16Mark, 2, &written, nullptr) != FALSE && written == 2;
  CloseHandle(handle);
  return ok;
}

BOOL WriteIniString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  SectionName name(section);
  if (name.failed()) return FALSE;
  // Only setting a key may create the file; removing a key or a section, or a flush, does not.
  if (name.get() != nullptr && key != nullptr && value != nullptr) CreateUnicodeIniFile(file);
  NoteIniWrite();
  const BOOL written = WritePrivateProfileStringW(name.get(), key, value, file);
  // The all-null call flushes the cached file; its result is not part of the answer.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
  return written;
}

BOOL WriteIniStringKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  FILETIME written_at{};
  bool have_time = false;
  // Has to come before the OPEN_ALWAYS below, which would otherwise create an ini file without the
  // byte-order mark, and CREATE_NEW would then find it in place.
  CreateUnicodeIniFile(file);
  HANDLE handle = CreateFileW(file, GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    have_time = GetFileTime(handle, nullptr, nullptr, &written_at) != FALSE;
    CloseHandle(handle);
  }
  const BOOL result = WriteIniString(section, key, value, file);
  // The time is put back only after WriteIniString has written and flushed, since either would
  // stamp a new one.
  if (have_time) {
    handle = CreateFileW(file, FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      SetFileTime(handle, nullptr, nullptr, &written_at);
      CloseHandle(handle);
    }
  }
  return result;
}

// Lines are added only from a read that came back whole, so the vector is empty whenever the
// answer is false.
bool ReadIniSectionLines(const WCHAR* source, const WCHAR* section, DWORD initial_chars,
                         std::vector<std::u16string>* lines) {
  lines->clear();
  SectionName from(section);
  if (from.failed() || from.get() == nullptr) return false;
  DWORD size = initial_chars < 2 ? 2 : (initial_chars > kIniSectionCopyLimit ? kIniSectionCopyLimit : initial_chars);
  for (;;) {
    auto* buffer = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size * sizeof(WCHAR)));
    if (buffer == nullptr) return false;
    const DWORD length = GetPrivateProfileSectionW(from.get(), buffer, size, source);
    // A cut read answers size - 2, so a section that just fits looks cut too: with size 1024, 1021
    // characters are accepted and 1022 are read again with 2048.
    if (length + 2 < size || length == 0) {
      // Each step skips a line and its NUL: "a=1" and "b=2" start at 0 and 4, and the walk ends at
      // 8.
      for (DWORD at = 0; at < length && buffer[at] != 0;) {
        const std::u16string_view line(buffer + at);
        lines->emplace_back(line);
        at += static_cast<DWORD>(line.size()) + 1;
      }
      HeapFree(GetProcessHeap(), 0, buffer);
      return true;
    }
    HeapFree(GetProcessHeap(), 0, buffer);
    // The read filled the buffer: the section was cut.
    if (size >= kIniSectionCopyLimit) return false;
    // Goes straight to the limit when doubling would pass it: 0x300000 becomes 0x400000, not
    // 0x600000.
    size = size > kIniSectionCopyLimit / 2 ? kIniSectionCopyLimit : size * 2;
  }
}

BOOL CopyIniSection(const WCHAR* source, const WCHAR* source_section, const WCHAR* destination,
                    const WCHAR* destination_section, DWORD initial_chars) {
  SectionName to(destination_section);
  if (to.failed() || to.get() == nullptr) return FALSE;
  std::vector<std::u16string> lines;
  if (!ReadIniSectionLines(source, source_section, initial_chars, &lines)) return FALSE;
  // Returns before the write, because writing an empty list would clear the destination section.
  if (lines.empty()) return TRUE;
  // The lines as the profile call takes them: each ended by a NUL, and one
  // more NUL after the last.
  std::u16string list;
  // "a=1" and "b=2" make 8 characters with their NULs; the closing NUL is the one c_str()
  // supplies.
  for (const std::u16string& line : lines) {
    list += line;
    list.push_back(u'\0');
  }
  CreateUnicodeIniFile(destination);
  NoteIniWrite();
  const BOOL written = WritePrivateProfileSectionW(to.get(), list.c_str(), destination);
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, destination);
  return written;
}

int32_t IsDrvInstSet(const WCHAR* installer_ini, const WCHAR* section) {
  const UINT value = ReadIniInt(section, kDrvInstSetKey, kDrvInstSetAbsent, installer_ini);
  // A section name that could not be copied also yields the default, and so counts as not set.
  return value != 0 && value != static_cast<UINT>(kDrvInstSetAbsent) ? 1 : 0;
}

// The answer is 1 even when the write fails.
int32_t WriteDrvInstSet(const WCHAR* installer_ini, const WCHAR* section, int32_t value) {
  WriteIniString(section, kDrvInstSetKey, DecimalText(value).c_str(), installer_ini);
  return 1;
}
