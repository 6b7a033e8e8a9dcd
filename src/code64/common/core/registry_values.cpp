/*
 * Reads driver settings from two stores: the driver's machine-wide registry key and the spooler's
 * printer data. The plain readers copy a value into the caller's buffer, while ResolveWorkFolder
 * turns a printer-data text into a folder path in steps: read, expand the prefix, check, append,
 * copy out. No state is kept between calls.
 */
#include "code64/common/core/registry_values.h"

#include <string>
#include <string_view>

#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "platform/win32.h"

namespace {

constexpr char16_t kSystemRootPrefix[] = u"%SYSTEMROOT%";
constexpr char16_t kUserProfilePrefix[] = u"%USERPROFILE%";
constexpr char16_t kWorkFolderName[] = u"_tqdx";
constexpr char16_t kHelpFileNameValue[] = u"HelpFileName";
// Room that the callers of a work folder keep for the names they append.
constexpr size_t kUserFolderReserve = 41;
// The other reserve of 41 plus the six characters of the backslash and "_tqdx". Either way the
// result has at most 218 characters (212 + 6 here), which leaves 41 and the NUL within MAX_PATH,
// 260.
constexpr size_t kWorkFolderReserve = 47;


// Frees a heap block at the end of a scope.
struct HeapText {
  explicit HeapText(size_t characters)
      : text(static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, characters * sizeof(WCHAR)))) {}
  ~HeapText() {
    if (text != nullptr) HeapFree(GetProcessHeap(), 0, text);
  }
  // A copy would free the same block twice.
  HeapText(const HeapText&) = delete;
  HeapText& operator=(const HeapText&) = delete;
  WCHAR* text;
};

}  // namespace

int32_t ReadDriverRegistryValue(const WCHAR* value_name, void* buffer, DWORD size) {
  if (buffer == nullptr || size == 0) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyW(HKEY_LOCAL_MACHINE, kDriverRegistryKey, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  // In bytes: the buffer's size going in, the value's size coming out. A value larger than the
  // buffer makes the query fail.
  DWORD read = size;
  const LONG result = RegQueryValueExW(key, value_name, nullptr, &type, static_cast<BYTE*>(buffer), &read);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? 1 : 0;
}

int32_t ResolveWorkFolder(HANDLE printer, const WCHAR* value_name, WCHAR* destination, size_t capacity) {
  HeapText value(MAX_PATH);
  if (value.text == nullptr) return -1;
  DWORD type = 0;
  DWORD needed = 0;
  // The spooler is offered one character less than the block holds, so the last one stays zero
  // even when the stored text has no NUL.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(value_name), &type, reinterpret_cast<BYTE*>(value.text),
                      (MAX_PATH - 1) * sizeof(WCHAR), &needed) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return 0;
  }
  std::u16string folder(value.text);  // the block is zero-filled, so the text ends inside it
  if (folder.empty()) return 0;

  if (StartsWithAsciiNoCase(folder, kUserProfilePrefix)) {
    WCHAR user_folder[MAX_PATH] = {};
    if (!GetUserDataFolder(user_folder, MAX_PATH)) return -1;
    // Replaces the whole value: text after the prefix is dropped, and this branch neither checks
    // that the folder exists nor appends a name.
    folder = user_folder;
    if (folder.size() + kUserFolderReserve >= MAX_PATH) return 0;
  } else {
    if (StartsWithAsciiNoCase(folder, kSystemRootPrefix)) {
      WCHAR windows[MAX_PATH] = {};
      const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
      if (length == 0 || length >= MAX_PATH) return 0;
      // The array size counts the NUL, hence the - 1. With C:\Windows, "%SYSTEMROOT%\Temp" becomes
      // C:\Windows\Temp.
      folder = std::u16string(windows, length) + folder.substr(std::size(kSystemRootPrefix) - 1);
      if (folder.size() >= MAX_PATH) return 0;
    }
    if (folder.size() + kWorkFolderReserve >= MAX_PATH) return 0;
    // The value must name an existing folder.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return 0;
    if (folder.back() != u'\\') folder += u'\\';
    folder += kWorkFolderName;
  }
  // A destination that is too small stays untouched while the result is still 1, so a caller must
  // pass enough capacity, in characters and including the NUL.
  if (destination != nullptr && folder.size() < capacity) {
    folder.copy(destination, folder.size());
    destination[folder.size()] = 0;
  }
  return 1;
}

int32_t ReadPrinterHelpFileNameValue(WCHAR* buffer, DWORD size, HANDLE printer) {
  if (buffer == nullptr || size == 0) return 0;
  DWORD type = 0;
  DWORD needed = 0;
  return GetPrinterDataW(printer, const_cast<LPWSTR>(kHelpFileNameValue), &type, reinterpret_cast<BYTE*>(buffer),
                         size, &needed) == ERROR_SUCCESS
             ? 1
             : 0;
}

int32_t ReadHelpFileNameValue(WCHAR* buffer, DWORD size, DriverContext* context) {
  if (context == nullptr) return 0;
  return ReadPrinterHelpFileNameValue(buffer, size, context->printer);
}
