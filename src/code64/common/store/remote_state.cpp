#include "code64/common/store/remote_state.h"

#include <string>
#include <string_view>

#include "code64/common/core/paths.h"
#include "code64/common/core/text_copy.h"

bool StripInvalidFileNameChars(WCHAR* name, size_t capacity) {
  if (name == nullptr) return false;
  size_t length = 0;
  while (length < capacity && name[length] != 0) ++length;
  if (length == capacity) return false;
  size_t kept = 0;
  for (size_t i = 0; i < length; ++i) {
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
