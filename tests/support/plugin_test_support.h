// The plug-in registry as the tests fill it: plug-ins registered in HKLM,
// the list file "TQDXPLUG.ini" of the printer's driver directory, the ids
// the printer enables in its printer data, and the plug-in stand-ins
// (platform/modules/plugins/plugin_standins.h) copied into the driver
// directory, with their settings and what they recorded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/machine_root.h"
#include "platform/modules/plugins/plugin_standins.h"
#include "platform/win32.h"

namespace tqdx::test {

inline std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The printer's driver directory with its trailing "\".
inline std::u16string PrinterDriverDirectory(HANDLE printer) {
  BYTE buffer[4096] = {};
  DWORD needed = 0;
  EXPECT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer, sizeof(buffer), &needed));
  const std::u16string path = reinterpret_cast<DRIVER_INFO_3W*>(buffer)->pDriverPath;
  return path.substr(0, path.rfind(u'\\') + 1);
}

// Host path of a Windows path of the machine root.
inline std::string HostPathOf(const std::u16string& windows_path) {
  std::string host;
  DWORD error = 0;
  EXPECT_TRUE(standin::MapWindowsPath(windows_path, host, &error));
  return host;
}

// Copies a built module to a Windows path of the machine root.
inline void InstallModuleAt(const char* built_path, const std::u16string& windows_path) {
  const std::filesystem::path target = HostPathOf(windows_path);
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(built_path, target, std::filesystem::copy_options::overwrite_existing);
}

// Writes a file of the machine root with exactly these bytes.
inline void WriteMachineFile(const std::u16string& windows_path, const std::string& bytes) {
  const std::filesystem::path target = HostPathOf(windows_path);
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A plug-in registered under HKLM "Software\ORVEX\TqdxPlugins\<category>\<id>";
// absent values are not written.
struct RegisteredPlugin {
  std::u16string category;
  std::u16string id;
  std::optional<std::u16string> name;
  std::optional<std::u16string> install_path;
  std::optional<DWORD> force_raw;
  std::optional<DWORD> per_printer;
};

inline void RegisterPlugin(const RegisteredPlugin& plugin) {
  const std::u16string path = u"Software\\ORVEX\\TqdxPlugins\\" + plugin.category + u"\\" + plugin.id;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  auto text = [&](const char16_t* name, const std::optional<std::u16string>& value) {
    if (!value) return;
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                   static_cast<DWORD>((value->size() + 1) * sizeof(char16_t)));
  };
  auto number = [&](const char16_t* name, const std::optional<DWORD>& value) {
    if (!value) return;
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof(DWORD));
  };
  text(u"Name", plugin.name);
  text(u"InstallPath", plugin.install_path);
  number(u"ForceRAW", plugin.force_raw);
  number(u"PerPrinter", plugin.per_printer);
  RegCloseKey(key);
}

// The ids the printer enables: "PluginIDCount" and "PluginID%d".
inline void EnablePluginIds(HANDLE printer, const std::vector<std::u16string>& ids) {
  DWORD count = static_cast<DWORD>(ids.size());
  ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"PluginIDCount"), REG_DWORD, reinterpret_cast<LPBYTE>(&count),
                            sizeof(count)),
            static_cast<DWORD>(ERROR_SUCCESS));
  for (size_t n = 0; n < ids.size(); ++n) {
    const std::u16string name = u"PluginID" + Utf16(std::to_string(n));
    ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(name.c_str()), REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(ids[n].c_str())),
                              static_cast<DWORD>((ids[n].size() + 1) * sizeof(char16_t))),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
}

// ---------------------------------------------------------------- stand-ins

// The settings key of the watermark stand-in, or of one copy of the
// UI-control stand-in (by its file name).
inline std::u16string WatermarkStandinKey() { return tqdx_plugins::kWatermarkKey; }
inline std::u16string UiControlStandinKey(const std::u16string& file_name) {
  return std::u16string(tqdx_plugins::kUiControlKey) + u"\\" + file_name;
}

inline void SetStandinDword(const std::u16string& key_path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}

// A recorded count (0 when absent).
inline DWORD StandinCount(const std::u16string& key_path, const char16_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  return value;
}

// A recorded value's bytes (empty when absent).
inline std::vector<uint8_t> StandinBytes(const std::u16string& key_path, const char16_t* name) {
  std::vector<uint8_t> bytes(8192);
  DWORD size = static_cast<DWORD>(bytes.size());
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  const LONG status = RegQueryValueExW(key, name, nullptr, nullptr, bytes.data(), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return {};
  bytes.resize(size);
  return bytes;
}

// A recorded text (empty when absent), e.g. the calls "get:256,open,...".
inline std::string StandinText(const std::u16string& key_path, const char16_t* name) {
  const std::vector<uint8_t> bytes = StandinBytes(key_path, name);
  std::string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return text;
}

inline void ClearStandinRecord(const std::u16string& key_path, const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}

}  // namespace tqdx::test
