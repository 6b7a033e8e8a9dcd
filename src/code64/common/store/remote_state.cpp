/*
 * Answers whether a printer takes its settings from a remote service, and builds the path of the
 * folder copy those settings are kept in. The state is a chain of tests: a shared environment, the
 * machine's switch for the model, the model's DLL on disk, and last the printer's own connection
 * value. Each test that fails ends the chain with "off", except the last, which only separates
 * "connected" from "due". The path side cleans the printer's name into a single folder name and
 * joins it with the settings ini's file name. Nothing is cached, so each call reads the registry
 * and printer data anew.
 */
#include "code64/common/store/remote_state.h"

#include <string>
#include <string_view>

#include "code64/common/store/driver_files.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/store/printer_data_access.h"
#include "platform/registry/registry.h"

bool StripInvalidFileNameChars(WCHAR* name, size_t capacity) {
  if (name == nullptr) return false;
  size_t length = 0;
  while (length < capacity && name[length] != 0) ++length;
  if (length == capacity) return false;
  size_t kept = 0;
  for (size_t i = 0; i < length; ++i) {
    // The write index never passes the read index, so compacting in place overwrites only
    // characters already examined.
    if (std::u16string_view(u"\"*/<>?\\|").find(name[i]) == std::u16string_view::npos) name[kept++] = name[i];
  }
  name[kept] = 0;
  return true;
}

bool CleanPrinterFolderName(const WCHAR* printer_name, WCHAR* name, size_t capacity) {
  if (name == nullptr || capacity == 0) return false;
  if (!CopyTextTerminated(name, capacity, printer_name) || !StripInvalidFileNameChars(name, capacity)) {
    name[0] = 0;
    return false;
  }
  // Starts true so that an empty name is refused too. The test must follow the stripping, which
  // can itself leave only dots: "..\" becomes "..", which would lead out of the data root.
  bool dots_only = true;
  for (size_t i = 0; name[i] != 0; ++i) {
    if (name[i] < 0x20) {
      name[0] = 0;
      return false;
    }
    dots_only = dots_only && name[i] == u'.';
  }
  // Empty, "." or "..": no folder of its own.
  if (dots_only) name[0] = 0;
  return !dots_only;
}

bool BuildRemoteSettingsCopyPath(HANDLE printer, WCHAR* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = 0;
  WCHAR printer_name[MAX_PATH] = {};
  WCHAR folder[MAX_PATH] = {};
  WCHAR settings_ini[MAX_PATH] = {};
  if (!CopyPrinterName(printer, printer_name, MAX_PATH) || !CleanPrinterFolderName(printer_name, folder, MAX_PATH) ||
      !BuildSettingsIniPath(settings_ini, MAX_PATH, 0, printer)) {
    return false;
  }
  const WCHAR* ini_name = FindFileNamePart(settings_ini);
  if (ini_name == nullptr || ini_name[0] == 0) return false;
  const std::u16string name = std::u16string(folder) + u"\\" + ini_name;
  return BuildDataRootPathForPrinter(buffer, capacity, name.c_str(), printer)[0] != 0;
}

// ---------------------------------------------------------------- state

namespace {

// The switch of the machine: 4 bytes that read as 1.
bool IsSwitchOn(const WCHAR* value_name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRemoteSwitchKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  const LONG status = RegQueryValueExW(key, value_name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  // The type is not tested, but a REG_SZ "1" fails: its 4 bytes 31 00 00 00 read as 49.
  return status == ERROR_SUCCESS && size == sizeof value && value == 1;
}

}  // namespace

bool ReadRemoteStateValue(HANDLE printer, const WCHAR* name, DWORD* value) {
  // Read into a local first, so a short or failed read leaves the caller's value as it was.
  DWORD data = 0;
  DWORD read = 0;
  if (value == nullptr || GetPrinterDataValueEx(printer, &data, sizeof data, name, &read, nullptr) == 0 ||
      read != sizeof data) {
    return false;
  }
  *value = data;
  return true;
}

bool GetRemoteConfigDllPath(WCHAR* buffer, size_t capacity) {
  // The second feature wins when a model has both; IsRemoteConfigEnabled must test in the same
  // order, or one DLL's switch would be paired with the other's file.
  const WCHAR* name = HasModelFeature(kFeatureRemoteSyncSecond) != 0 ? kRemoteConfigDllName
                      : HasModelFeature(kFeatureRemoteSync) != 0     ? kNubrexDllName
                                                                     : nullptr;
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = 0;
  return name != nullptr && BuildSystemDirPath(buffer, capacity, name)[0] != 0;
}

int32_t IsRemoteConfigEnabled(DriverContext* /*context*/) {
  const WCHAR* value = HasModelFeature(kFeatureRemoteSyncSecond) != 0 ? kZxbidiSwitchValue
                       : HasModelFeature(kFeatureRemoteSync) != 0     ? kNubrexSwitchValue
                                                                      : nullptr;
  if (value == nullptr || !IsSwitchOn(value)) return 0;
  WCHAR path[MAX_PATH] = {};
  return GetRemoteConfigDllPath(path, MAX_PATH) && IsFilePresent(path) ? 1 : 0;
}

int32_t IsRemoteConfigAvailable(DriverContext* context) {
  return context != nullptr && IsSharedEnvironment(context->printer) != 0 && IsRemoteConfigEnabled(context) != 0 ? 1
                                                                                                                  : 0;
}

int32_t GetRemoteConfigState(DriverContext* context) {
  // A null context also ends here, so the printer handle below is read only from a valid pointer.
  if (IsRemoteConfigAvailable(context) == 0) return kRemoteConfigOff;
  DWORD connected = 0;
  // A missing value, a wrong size or any number but 1 all count as due.
  return ReadRemoteStateValue(context->printer, kNubrexConnectionValue, &connected) && connected == 1
             ? kRemoteConfigConnected
             : kRemoteConfigDue;
}
