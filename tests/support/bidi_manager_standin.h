// The bidirectional-manager stand-in for the tests that install it: its
// module copied into the machine root, the scripted device of a printer
// written from the device-script text, and what the stand-in recorded of
// the calls it was given, all kept under HKLM of the test's machine root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "machine_root_fixture.h"
#include "platform/modules/bidi_manager/bidi_device.h"
#include "platform/modules/bidi_manager/device_script.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace tqdx::test {

// Copies the stand-in (or another module, to stand in for a broken
// manager) to the host path of a Windows path of the machine root.
inline void InstallModuleFile(const std::string& host_path, const char* built_module = TQDX_QO4LNK64_PATH) {
  std::filesystem::create_directories(std::filesystem::path(host_path).parent_path());
  std::filesystem::copy_file(built_module, host_path, std::filesystem::copy_options::overwrite_existing);
}

// The printer's device as the script text says.
inline void ScriptDevice(std::u16string_view printer, std::string_view script) {
  tqdx_bidi::DeviceScript device;
  std::string error;
  ASSERT_TRUE(tqdx_bidi::ParseDeviceScript(script, &device, &error)) << error;
  ASSERT_TRUE(tqdx_bidi::WriteScriptedDevice(printer, device));
}

// Switches the printer's bidirectional support on (its printer attribute),
// as the host's `device` command does.
inline void EnableBidiAttribute(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  ASSERT_TRUE(GetPrinterW(printer, 2, buffer.data(), needed, &needed));
  reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->Attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
  ASSERT_TRUE(SetPrinterW(printer, 2, buffer.data(), 0));
}

// What the stand-in recorded: a count (0 when absent), or a text (empty
// when absent).
inline DWORD ManagerCount(const char16_t* name) {
  DWORD value = 0;
  DWORD size = sizeof(value);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, tqdx_bidi::kRootKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  return value;
}
inline std::string ManagerRecord(const char16_t* name) {
  std::string narrow;
  for (char16_t c : tqdx_bidi::ReadManagerRecord(name)) narrow.push_back(static_cast<char>(c));
  return narrow;
}

}  // namespace tqdx::test
