// An installer leaves "TQDX.ini" in the system directory, and whoever may
// write there decides its bytes: any contents of the file, fed to the key
// appliers of installation (work and spool folders, the section test, the
// user-code and identity keys, the whole installer import and, with the
// first byte's top bit, the batch-install default file), never crash,
// overflow or loop. A machine root with an installed printer is made once
// at start-up; each input (after its first byte) becomes the file.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "code64/ui64/entry/batch_imports.h"
#include "code64/ui64/entry/installer_identity.h"
#include "code64/ui64/entry/installer_ini.h"
#include "fuzz_printer.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

constexpr char16_t kPrinterName[] = u"Fuzz Printer";

struct Setup {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  std::u16string ini;
  std::string host_ini;
  Setup() {
    InitDriverLocks();
    printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-installer-ini-fuzz-", kPrinterName);
    if (printer == nullptr || !tqdx::fuzz::HoldModelResourceModules(printer)) std::abort();
    context = CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0,
                                  nullptr);
    if (context == nullptr) std::abort();
    WCHAR root[MAX_PATH] = {};
    if (GetDataRootFolder(root, MAX_PATH, context) > 0) CreateDirectoryW(root, nullptr);
    ini = GetSystemInstallIniPath(context);
    if (ini.empty() || !standin::MapWindowsPath(ini, host_ini)) std::abort();
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(host_ini).parent_path(), ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  const bool batch_defaults = (data[0] & 0x80) != 0;
  {
    std::ofstream out(setup.host_ini, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  const WCHAR* ini = setup.ini.c_str();
  DriverContext* context = setup.context;

  // The first byte picks the order: the key appliers each consume their
  // keys, so what one leaves behind is the next one's input.
  if ((data[0] & 0x1) != 0) {
    ApplyWorkFolderKeys(setup.printer, kPrinterName, ini);
    ApplySpoolDirectoryKeys(ini, kPrinterName, context);
  }
  IsInstallSectionEmpty(ini, kPrinterName);
  int32_t given = 0;
  ImportInstallUserCode(ini, kPrinterName, &given, context);
  ImportUserIdentity(ini, kPrinterName, context);
  if ((data[0] & 0x2) != 0) {
    // Written again: the whole import sees every key.
    std::ofstream out(setup.host_ini, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  ImportInstallIni(context);
  if (batch_defaults) ApplyBatchInstallDefaults(0, context, (data[0] & 0x4) != 0 ? 1 : 0);
  return 0;
}
