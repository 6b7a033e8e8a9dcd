// A settings package is named after the setting file the user saves: the
// name typed into the save dialog (any characters, any length, folders and
// drive parts included) becomes the package folder's name in the data
// root, and the same name later finds the package again to delete it. Any
// name, fed to the making of the package path, the package export the save
// runs, the backup-path test, the preset name an import takes from it and
// the package removal, never crashes, overflows or loops, and never
// creates or deletes anything outside the machine root.
//
// A machine root with an installed printer and a context of it is made once
// at start-up. The first input byte picks whether the name is a file of the
// data root or a whole path, and whether the package is exported; the rest
// is the name in UTF-16LE units. Afterwards every file and folder of the
// machine root is put back as set-up left it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/setting_files.h"
#include "code64/ui64/entry/settings_packages.h"
#include "fuzz_printer.h"
#include "machine_root_files.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

struct Setup {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  std::u16string data_root;
  tqdx::fuzz::MachineRootFiles root_files;
  Setup() {
    InitDriverLocks();
    printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-package-names-fuzz-", u"Fuzz Printer");
    if (printer == nullptr || !tqdx::fuzz::HoldModelResourceModules(printer)) std::abort();
    context = CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0,
                                  nullptr);
    if (context == nullptr) std::abort();
    WCHAR folder[MAX_PATH] = {};
    if (GetDataRootFolder(folder, MAX_PATH, context) == 0) std::abort();
    CreateDirectoryW(folder, nullptr);
    data_root = folder;
    std::string host;
    if (!standin::MapWindowsPath(data_root, host) || !root_files.Keep(host, "tqdx-package-names-fuzz-"))
      std::abort();
  }
};

// Characters of a name the input gives at most (more than a path holds).
constexpr size_t kMaxNameUnits = 2 * MAX_PATH;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  std::u16string name;
  for (size_t i = 1; i + 1 < size && name.size() < kMaxNameUnits; i += 2) {
    name.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  }
  // The dialog hands the driver a terminated name: what follows a NUL is
  // not part of it.
  name = name.substr(0, name.find(u'\0'));
  const std::u16string file = (choice & 0x1) != 0 ? name : setup.data_root + u"\\" + name;
  DriverContext* context = setup.context;

  WCHAR backup[MAX_PATH] = {};
  if ((choice & 0x2) != 0) {
    // The save's package, as the save dialog makes it; a package that could
    // not be made whole goes again.
    const bool exported = CreatePackageBackupPath(file.c_str(), backup, context) == 1 &&
                          SaveSettingFile(context->printer, backup, kSettingUnderLanguage, context) == 1 &&
                          ExportSettingPackage(file.c_str(), backup, context) == 1;
    if (!exported && backup[0] != 0) DeleteFolderOfFile(backup);
  } else {
    CreatePackageBackupPath(file.c_str(), backup, context);
  }
  IsPackageBackupPath(file.c_str(), setup.data_root.c_str());
  IsPackageBackupPath(backup, setup.data_root.c_str());
  PresetNameFromFileName(file);
  DeletePackageBackup(file.c_str(), context);
  setup.root_files.Restore();
  return 0;
}
