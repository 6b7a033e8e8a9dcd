// Other programs of the printer package find a model through the model
// database "ovrdb.ini" of the system directory, which the driver writes
// from the model's driver data ini and installer ini of the driver
// directory; the driver data ini also lists the expansion programs run at
// installation. Whoever may write those folders decides the bytes: any
// contents of any of the three files, fed to the registration, its check,
// the program lists and the copy of the printer-information key, never
// crash, overflow or loop, and never start a program outside the driver
// directory.
//
// A machine root with an installed printer is made once at start-up. The
// first input byte picks the file; the rest becomes it. Each input gets a
// context of its own, and afterwards every file of the machine root is put
// back as set-up left it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/model_database_keys.h"
#include "code64/common/core/paths.h"
#include "code64/ui64/entry/model_database.h"
#include "fuzz_printer.h"
#include "machine_root_files.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

constexpr char16_t kPrinterName[] = u"Fuzz Printer";

enum FileKind : uint8_t { kDriverDataIni, kInstallIni, kDatabase, kFileKinds };

using tqdx::fuzz::HostPath;

struct Setup {
  HANDLE printer = nullptr;
  std::u16string windows_paths[kFileKinds];
  std::string paths[kFileKinds];
  std::u16string copy_target;
  tqdx::fuzz::MachineRootFiles root_files;

  Setup() {
    InitDriverLocks();
    printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-model-database-fuzz-", kPrinterName);
    if (printer == nullptr || !tqdx::fuzz::HoldModelResourceModules(printer)) std::abort();
    DriverContext* context = CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode,
                                                 kModeEntryPoint, 0, nullptr);
    if (context == nullptr) std::abort();
    windows_paths[kDriverDataIni] = GetDriverDataFilePath(context);
    windows_paths[kInstallIni] = GetInstallIniPath(context);
    WCHAR path[MAX_PATH] = {};
    BuildSystemDirPath(path, MAX_PATH, kModelDatabaseFileName);
    windows_paths[kDatabase] = path;
    WCHAR folder[MAX_PATH] = {};
    if (GetDataRootFolder(folder, MAX_PATH, context) == 0) std::abort();
    CreateDirectoryW(folder, nullptr);
    copy_target = std::u16string(folder) + u"\\fuzzinfo.ini";
    DestroyDriverContext(context, kReleaseFree);
    for (int kind = 0; kind < kFileKinds; ++kind) {
      paths[kind] = HostPath(windows_paths[kind]);
      std::error_code ignored;
      std::filesystem::create_directories(std::filesystem::path(paths[kind]).parent_path(), ignored);
    }
    if (!root_files.Keep(paths[kDriverDataIni], "tqdx-model-database-fuzz-")) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  const FileKind kind = static_cast<FileKind>(data[0] % kFileKinds);
  tqdx::fuzz::WriteWholeFile(setup.paths[kind], data + 1, size - 1);
  DriverContext* context = CreateDriverContext(setup.printer, setup.printer, nullptr,
                                               kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
  if (context != nullptr) {
    CheckModelDatabase(context);
    RegisterModelInDatabase(context);
    if ((data[0] & 0x80) != 0) RunExpandPrograms(context);
    CopyPrinterInformationKey(setup.copy_target.c_str(), setup.windows_paths[kind].c_str());
    DestroyDriverContext(context, kReleaseFree);
  }
  setup.root_files.Restore();
  return 0;
}
