// The job-control plug-in stand-in for the tests that install it: its
// module copied beside the printer's driver, the job values it answers with,
// its settings (switches,
// statuses, sizes) and what it recorded of the calls it was given, all kept
// under HKLM of the test's machine root.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/machine_root.h"
#include "platform/modules/jobcontrol/job_control.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace tqdx::test {

// The key of the stand-in's settings and records.
inline const std::u16string kJobControlPluginKey =
    std::u16string(u"SOFTWARE\\TQDX StandIn\\") + tqdx_jobcontrol::kModuleName;

// A REG_SZ under `key_path` of HKLM; empty when the key or the value is absent.
inline std::u16string ReadMachineText(const std::u16string& key_path, const std::u16string& name) {
  char16_t text[1024] = {};
  DWORD size = sizeof(text) - 2;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  RegQueryValueExW(key, name.c_str(), nullptr, nullptr, reinterpret_cast<LPBYTE>(text), &size);
  RegCloseKey(key);
  return text;
}

// The job value the stand-in answers for a job-item code on every printer:
// the value for every printer, with each printer's own value of the code
// dropped.
inline void SetPluginValue(uint32_t code, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, tqdx_jobcontrol::kValuesKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const std::string name = std::to_string(code);
  const std::u16string wide_name(name.begin(), name.end());
  const LONG status = RegSetValueExW(key, wide_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>((text.size() + 1) * 2));
  RegCloseKey(key);
  ASSERT_EQ(status, ERROR_SUCCESS);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, tqdx_jobcontrol::kPrinterValuesKey, 0, KEY_ALL_ACCESS, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  const std::u16string suffix = u"," + wide_name;
  std::vector<std::u16string> own;
  for (DWORD i = 0;; ++i) {
    char16_t value_name[512] = {};
    DWORD length = 511;
    if (RegEnumValueW(key, i, value_name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::u16string found(value_name, length);
    if (found.size() > suffix.size() && found.compare(found.size() - suffix.size(), suffix.size(), suffix) == 0) {
      own.push_back(found);
    }
  }
  for (const std::u16string& found : own) RegDeleteValueW(key, found.c_str());
  RegCloseKey(key);
}
// The job value the stand-in holds for a code for the printer it served
// last (its own value, written back by its SetValue, else the value for
// every printer); empty when it holds none.
inline std::u16string PluginValue(uint32_t code) {
  const std::string name = std::to_string(code);
  const std::u16string printer = ReadMachineText(kJobControlPluginKey, u"LastPrinter");
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, tqdx_jobcontrol::kPrinterValuesKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    const std::u16string own = tqdx_jobcontrol::PrinterValueName(printer, code);
    DWORD type = 0;
    const bool has_own = RegQueryValueExW(key, own.c_str(), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (has_own) return type == REG_SZ ? ReadMachineText(tqdx_jobcontrol::kPrinterValuesKey, own) : u"";
  }
  return ReadMachineText(tqdx_jobcontrol::kValuesKey, std::u16string(name.begin(), name.end()));
}

// One of the stand-in's REG_DWORD settings ("Interfaces", "OpenStatus", ...).
inline void SetPluginSetting(const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kJobControlPluginKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  RegCloseKey(key);
}
inline void ClearPluginRecord(const char16_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kJobControlPluginKey.c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, name);
  RegCloseKey(key);
}
// What the stand-in recorded: a count (0 when absent), or a text (empty
// when absent).
inline DWORD PluginCount(const char16_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kJobControlPluginKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  return value;
}
inline std::u16string PluginRecord(const char16_t* name) { return ReadMachineText(kJobControlPluginKey, name); }

#ifdef TQDX_OVRJC64_PATH
// The stand-in copied into the printer's driver directory as "OVRJC64.DLL",
// where the driver's job-control host loads it from.
inline void InstallJobControlPlugin(HANDLE printer) {
  BYTE buffer[4096] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 3, buffer, sizeof(buffer), &needed));
  const std::u16string driver = reinterpret_cast<DRIVER_INFO_3W*>(buffer)->pDriverPath;
  std::string host;
  DWORD error = 0;
  ASSERT_TRUE(standin::MapWindowsPath(driver.substr(0, driver.rfind(u'\\') + 1) + u"OVRJC64.DLL", host, &error));
  std::filesystem::create_directories(std::filesystem::path(host).parent_path());
  std::filesystem::copy_file(TQDX_OVRJC64_PATH, host, std::filesystem::copy_options::overwrite_existing);
}
#endif

}  // namespace tqdx::test
