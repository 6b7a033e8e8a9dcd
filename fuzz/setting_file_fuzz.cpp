// Setting files come from users, installers and everyone-writable folders:
// loading any text as a setting file, in every load mode and as the
// printer-interface or the constraint DLL loads it, never crashes,
// overflows or loops. A machine root with an installed printer is made once
// at start-up; each input is written to a file in its data root.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "fuzz_printer.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

struct Setup {
  DriverContext* context = nullptr;
  std::u16string file;
  std::string host_file;
  Setup() {
    const tqdx::fuzz::FuzzPrinter made = tqdx::fuzz::OpenFuzzPrinter("tqdx-setting-file-fuzz-");
    context = made.context;
    if (context == nullptr || made.data_root.empty()) return;
    file = made.data_root + u"\\fuzz.qst";
    standin::MapWindowsPath(file, host_file);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (setup.context == nullptr || setup.host_file.empty() || size < 1) return 0;
  {
    std::ofstream out(setup.host_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  // The first byte picks the load mode.
  static constexpr uint32_t kModes[] = {0,
                                        kSettingNoMessage,
                                        kSettingPresetItems,
                                        kSettingQualityItems,
                                        kSettingStampItems,
                                        kSettingCustomSize,
                                        kSettingSourceCustomSize,
                                        kSettingLanguageSection | kSettingQualityItems,
                                        kSettingPrinterWide,
                                        kSettingExtendedItems,
                                        kSettingProbeModelSection};
  const uint32_t mode = kModes[data[0] % (sizeof(kModes) / sizeof(kModes[0]))];
  // Bit 0x40 loads as the constraint DLL does (no messages, the adjust mode
  // off in the closing merge, the pattern items kept with stamps).
  SetDriverDllKind((data[0] & 0x40) != 0 ? DriverDllKind::kConstraint : DriverDllKind::kInterface);
  LoadSettingFile(setup.context->printer, setup.file.c_str(), mode, setup.context);
  ReadSettingFileOSKind(setup.file.c_str(), setup.context);
  if ((data[0] & 0x80) != 0) ReadStampCount(setup.file.c_str(), u"us", setup.context);
  SetDriverDllKind(DriverDllKind::kInterface);
  return 0;
}
