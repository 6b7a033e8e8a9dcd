// Setting files come from users, installers and everyone-writable folders:
// loading any text as a setting file, in every load mode, never crashes,
// overflows or loops. A machine root with an installed printer is made once
// at start-up; each input is written to a file in its data root.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/devmode_sizes.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

// The model data relative to this source file.
std::string ModelDescription() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "model" / "TQDX4500.TDD").string();
}

HANDLE InstallPrinter() {
  WCHAR directory[MAX_PATH] = {};
  DWORD needed = 0;
  std::u16string environment = u"Windows x64";
  if (GetPrinterDriverDirectoryW(nullptr, environment.data(), 1, reinterpret_cast<LPBYTE>(directory),
                                 sizeof(directory), &needed)) {
    std::string host;
    if (standin::MapWindowsPath(std::u16string(directory) + u"\\TQDX4500.TDD", host)) {
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(host).parent_path(), ec);
      std::filesystem::copy_file(ModelDescription(), host, std::filesystem::copy_options::overwrite_existing, ec);
    }
  }
  std::u16string driver_name = u"TQDX Office 4500";
  std::u16string driver_path = u"tqdxgr.dll";
  std::u16string data_file = u"TQDX4500.TDD";
  std::u16string config_file = u"tqdxui.dll";
  std::u16string help = u"TQDXUS.CHM";
  DRIVER_INFO_3W driver{};
  driver.cVersion = 3;
  driver.pName = driver_name.data();
  driver.pEnvironment = environment.data();
  driver.pDriverPath = driver_path.data();
  driver.pDataFile = data_file.data();
  driver.pConfigFile = config_file.data();
  driver.pHelpFile = help.data();
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver))) return nullptr;
  std::u16string name = u"Fuzz Printer";
  std::u16string port = u"LPT1:";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver_name.data();
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
}

struct Setup {
  DriverContext* context = nullptr;
  std::u16string file;
  std::string host_file;
  Setup() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tqdx-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || !standin::SetMachineRoot(pattern)) return;
    setenv(standin::kMachineRootVariable, pattern.c_str(), 1);
    HANDLE printer = InstallPrinter();
    if (printer == nullptr) return;
    context = CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0,
                                  nullptr);
    if (context == nullptr) {
      context = CreateDriverContext(printer, printer, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
      if (context == nullptr) return;
      context->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
      if (context->devmode == nullptr) {
        context = nullptr;
        return;
      }
      WritePrivateHeader(reinterpret_cast<DEVMODEW*>(context->devmode), context);
    }
    WCHAR root[MAX_PATH] = {};
    if (GetDataRootFolder(root, MAX_PATH, context) == 0) return;
    CreateDirectoryW(root, nullptr);
    file = std::u16string(root) + u"\\fuzz.qst";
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
  LoadSettingFile(setup.context->printer, setup.file.c_str(), mode, setup.context);
  ReadSettingFileOSKind(setup.file.c_str(), setup.context);
  if ((data[0] & 0x80) != 0) ReadStampCount(setup.file.c_str(), u"us", setup.context);
  return 0;
}
