// The spooler's DrvConvertDevMode with any bytes as the DEVMODE to convert,
// any layout and size of the output buffer and any mode, on a local printer
// set up before (with or without an installer's settings still to apply),
// on one never set up, and on a print server's printer: the
// entry point writes no more of the output than the size it was given,
// answers with a size and last error that fit the mode, hands out only a
// DEVMODE of this model as the driver default, and leaves no printer
// initialisation marked as running.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/ui64/entry/installer_ini.h"
#include "code64/ui64/entry/printer_events.h"
#include "fuzz_printer.h"
#include "model_printer.h"
#include "platform/win32.h"
#include "spooler_devmode.h"

namespace {

constexpr char16_t kPrinterName[] = u"Fuzz Printer";
constexpr char16_t kServerPrinterName[] = u"\\\\SERVER\\Fuzz Printer";
constexpr size_t kHeaderBytes = tqdx::testkit::kSpoolerHeaderBytes;

struct Machine {
  HANDLE printer;
  WCHAR settings_ini[MAX_PATH];
  WCHAR installer_ini[MAX_PATH];
  uint8_t model_header[kHeaderBytes];
};

const Machine& SetUpMachine() {
  static Machine machine = [] {
    InitDriverLocks();
    Machine made{};
    made.printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-convert-devmode-fuzz-", kPrinterName);
    if (made.printer != nullptr && !tqdx::fuzz::HoldModelResourceModules(made.printer)) std::abort();
    if (made.printer == nullptr || !BuildSettingsIniPath(made.settings_ini, MAX_PATH, 0, made.printer) ||
        BuildSystemInstallIniPath(made.installer_ini, MAX_PATH) == nullptr) {
      std::abort();
    }
    // The model's own layout, which the spooler names in most outputs.
    DriverContext* context = CreateDriverContext(made.printer, made.printer, nullptr, kContextDescriptionAndDevmode,
                                                 kModeEntryPoint, 0, nullptr);
    if (context == nullptr || context->devmode == nullptr) std::abort();
    std::memcpy(made.model_header, context->devmode, kHeaderBytes);
    // The printer keeps a DEVMODE, as an installed printer does.
    BYTE info[8192] = {};
    DWORD needed = 0;
    if (!GetPrinterW(made.printer, 2, info, sizeof info, &needed)) std::abort();
    reinterpret_cast<PRINTER_INFO_2W*>(info)->pDevMode = reinterpret_cast<DEVMODEW*>(context->devmode);
    if (!SetPrinterW(made.printer, 2, info, 0)) std::abort();
    DestroyDriverContext(context, kReleaseFree);
    return made;
  }();
  return machine;
}

constexpr DWORD kModes[] = {CDM_CONVERT, CDM_CONVERT351, CDM_DRIVER_DEFAULT, 0, 3, 8};
constexpr size_t kCapacities[] = {1236, 1204, 1235, 220, 188, 4096, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Machine& machine = SetUpMachine();
  if (size < 2) return 0;
  const uint8_t choice = data[0];
  const uint8_t layout = data[1];
  const uint8_t* bytes = data + 2;
  const size_t length = size - 2;

  // The printer: set up before (a settings ini exists), never set up, or a
  // print server's.
  const int printer_kind = layout % 3;
  if (printer_kind == 0) {
    WritePrivateProfileStringW(kPrinterName, u"Count", u"0", machine.settings_ini);
  } else if (printer_kind == 1) {
    DeleteFileW(machine.settings_ini);
  }
  const char16_t* name = printer_kind == 2 ? kServerPrinterName : kPrinterName;
  // Mostly a printer whose batch install is done, whose driver default is
  // the model's; now and then one still to be initialised.
  WriteBatchInstallDoneValue(machine.printer, (layout / 6) % 4 == 3 ? 0 : 1);
  // Now and then an installer left settings for the printer, which the
  // conversion applies.
  WritePrivateProfileStringW(kPrinterName, u"SetUserID", (layout / 24) % 4 == 1 ? u"USER01" : nullptr,
                             machine.installer_ini);

  tqdx::testkit::SpoolerDevmode input = tqdx::testkit::MakeSpoolerDevmode(bytes, length);

  // The output is exactly as large as the size passed; its header names the
  // model's layout or comes from the bytes.
  const DWORD mode = kModes[choice % std::size(kModes)];
  const size_t capacity = kCapacities[(choice / std::size(kModes)) % std::size(kCapacities)];
  auto* output = capacity != 0 ? static_cast<uint8_t*>(std::malloc(capacity)) : nullptr;
  if (output != nullptr) {
    std::memset(output, 0xA5, capacity);
    const uint8_t* output_header = (layout / 3) % 2 == 0 ? machine.model_header : input.header;
    std::memcpy(output, output_header, std::min(capacity, kHeaderBytes));
  }
  const LONG given = capacity != 0 ? static_cast<LONG>(capacity) : 4096;
  LONG needed = given;
  std::u16string printer_name = name;
  SetLastError(ERROR_SUCCESS);
  const BOOL answer = DrvConvertDevModeBody(printer_name.data(), input.devmode(),
                                            reinterpret_cast<DEVMODEW*>(output), &needed, mode);
  const DWORD error = GetLastError();

  if (IsPrinterInitInProgress()) std::abort();
  if (answer && mode != CDM_CONVERT && mode != CDM_CONVERT351 && mode != CDM_DRIVER_DEFAULT) std::abort();
  if (answer && needed > given) std::abort();
  if (answer && mode == CDM_DRIVER_DEFAULT &&
      (needed != kDefaultDevmodeSize || IsDevmodeCurrent(reinterpret_cast<const DEVMODEW*>(output)) != 1)) {
    std::abort();
  }
  if (!answer && error == ERROR_INSUFFICIENT_BUFFER && needed != kOldFormDevmodeSize &&
      needed != kDefaultDevmodeSize) {
    std::abort();
  }
  std::free(output);
  return 0;
}
