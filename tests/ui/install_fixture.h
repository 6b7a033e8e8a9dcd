// What the installation tests read and write around the driver: keys of the
// installer inis, files with their last-write times, folders, the driver's
// registry values and the printer data of a printer, and the model printer
// as the spooler shows it through a print server.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "../core/model_context.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/core/registry_values.h"
#include "platform/kernel/kernel.h"
#include "platform/win32.h"
#include "printer_data.h"

namespace tqdx::test {

inline constexpr char16_t kAbsent[] = u"<absent>";

// "TQDX.ini" of the system directory.
inline std::u16string SystemInstallIni() {
  WCHAR folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return std::u16string(folder) + u"\\TQDX.ini";
}

// A key of an ini (a null value removes it); kAbsent when it is missing.
inline void WriteKey(const std::u16string& ini, const std::u16string& section, const char16_t* key,
                     const char16_t* value) {
  ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key, value, ini.c_str()));
}
inline std::u16string ReadKey(const std::u16string& ini, const std::u16string& section, const char16_t* key) {
  WCHAR value[1024] = {};
  GetPrivateProfileStringW(section.c_str(), key, kAbsent, value, 1024, ini.c_str());
  return value;
}

inline FILETIME TimeOfYear(WORD year) {
  SYSTEMTIME system{year, 1, 0, 1, 0, 0, 0, 0};
  FILETIME file{};
  SystemTimeToFileTime(&system, &file);
  return file;
}
inline bool SetLastWriteTime(const std::u16string& path, WORD year) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const FILETIME time = TimeOfYear(year);
  const bool ok = SetFileTime(file, nullptr, nullptr, &time) != FALSE;
  CloseHandle(file);
  return ok;
}
inline bool HasLastWriteTime(const std::u16string& path, WORD year) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  const FILETIME time = TimeOfYear(year);
  return CompareFileTime(&data.ftLastWriteTime, &time) == 0;
}

// A file of the given text; kAbsent when a file cannot be read.
inline bool MakeFile(const std::u16string& path, const std::string& content, WORD year = 0) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) != FALSE;
  CloseHandle(file);
  return ok && (year == 0 || SetLastWriteTime(path, year));
}
inline std::string FileText(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<absent>";
  std::string text(8192, '\0');
  DWORD read = 0;
  ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
  CloseHandle(file);
  text.resize(read);
  return text;
}

// Makes every folder of the path.
inline bool MakeFolders(const std::u16string& path) {
  for (size_t at = path.find(u'\\', 3);; at = path.find(u'\\', at + 1)) {
    const std::u16string part = path.substr(0, at);
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (at == std::u16string::npos) return true;
  }
}
// A folder (made with its parents) whose path has exactly `length`
// characters, below `base`.
inline std::u16string MakeFolderOfLength(const std::u16string& base, size_t length) {
  std::u16string path = base;
  while (path.size() + 52 < length) path += u"\\" + std::u16string(50, u'd');
  if (path.size() + 2 > length) return {};
  path += u"\\" + std::u16string(length - path.size() - 1, u'e');
  return MakeFolders(path) ? path : std::u16string();
}

// The driver key's REG_SZ values.
inline std::u16string DriverRegistryText(const char16_t* name) {
  WCHAR value[600] = {};
  if (ReadDriverRegistryValue(name, value, sizeof(value) - sizeof(WCHAR)) == 0) return kAbsent;
  return value;
}
inline void SetDriverRegistryText(const char16_t* name, const std::u16string& text) {
  ASSERT_EQ(WriteDriverRegistryString(name, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))), 1);
}

// A printer handle opened with the access; null when it cannot be opened.
inline HANDLE OpenPrinterAs(const std::u16string& name, ACCESS_MASK access) {
  std::u16string copy = name;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  HANDLE printer = nullptr;
  return OpenPrinterW(copy.data(), &printer, &defaults) ? printer : nullptr;
}

}  // namespace tqdx::test
