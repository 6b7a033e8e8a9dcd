// The ini files the driver reads for a printer lie in folders that
// installers, administrators and (for the data root) every user may write:
// the per-printer settings ini, the model's driver data ini, the first-use
// preferences and user-code inis, the device-query ini and the system
// directory's "TQDX.ini". Any text in any of them, read by the readers of
// the custom-size defaults, the font substitution and printer-wide items of
// the printer section, the user code, the default section, the device-query
// data and the default setting file, never crashes, overflows or loops.
//
// A machine root with an installed printer is made once at start-up. The
// first input byte picks the file (low three bits) and the custom-size slot
// (the next four); the rest becomes the file. Each input gets a context of
// its own, and afterwards every file the input wrote or changed is put back
// as it was, so no input sees what an earlier one left.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/bidi_state.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/default_setting_lists.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_imports.h"
#include "code64/common/store/setting_sections.h"
#include "code64/common/store/user_codes.h"
#include "fuzz_printer.h"
#include "machine_root_files.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kPrinterName[] = u"Fuzz Printer";

enum FileKind : uint8_t {
  kSettingsIni,     // the per-printer settings ini
  kDriverDataIni,   // the model's driver data ini
  kUserCodeIni,     // the user's own first-use preferences (user code)
  kSharedPrefsIni,  // the data root's first-use preferences
  kBidiIni,         // the device-query data
  kSystemIni,       // the system directory's "TQDX.ini"
  kDefaultFile,     // a default setting file that "TQDX.ini" names
  kFileKinds
};

using tqdx::fuzz::HostPath;

struct Setup {
  HANDLE printer = nullptr;
  std::string paths[kFileKinds];
  std::u16string default_file;
  tqdx::fuzz::MachineRootFiles root_files;

  Setup() {
    InitDriverLocks();
    printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-settings-ini-fuzz-", kPrinterName);
    if (printer == nullptr || !tqdx::fuzz::HoldModelResourceModules(printer)) std::abort();
    DriverContext* context = CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode,
                                                 kModeEntryPoint, 0, nullptr);
    if (context == nullptr) std::abort();
    WCHAR folder[MAX_PATH] = {};
    if (GetDataRootFolder(folder, MAX_PATH, context) == 0) std::abort();
    CreateDirectoryW(folder, nullptr);
    paths[kSettingsIni] = HostPath(GetSettingsIniPath(context));
    paths[kDriverDataIni] = HostPath(GetDriverDataFilePath(context));
    WCHAR path[MAX_PATH] = {};
    if (!BuildUserCodeIniPath(path, true)) std::abort();
    paths[kUserCodeIni] = HostPath(path);
    paths[kSharedPrefsIni] = HostPath(BuildDataRootPath(path, MAX_PATH, kFirstUsePreferencesFileName, context));
    paths[kBidiIni] = HostPath(BuildDataRootPath(path, MAX_PATH, kBidiIniFileName, context));
    paths[kSystemIni] = HostPath(GetSystemInstallIniPath(context));
    default_file = std::u16string(folder) + u"\\fuzzdefault.qst";
    paths[kDefaultFile] = HostPath(default_file);
    DestroyDriverContext(context, kReleaseFree);
    for (int kind = 0; kind < kFileKinds; ++kind) {
      std::error_code ignored;
      fs::create_directories(fs::path(paths[kind]).parent_path(), ignored);
    }
    if (!root_files.Keep(paths[kSettingsIni], "tqdx-settings-ini-fuzz-")) std::abort();
  }

};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size < 1) return 0;
  const FileKind kind = static_cast<FileKind>((data[0] & 0x7) % kFileKinds);
  const int slot = ((data[0] >> 3) & 0xF) % kCustomSizeSlotCount;
  tqdx::fuzz::WriteWholeFile(setup.paths[kind], data + 1, size - 1);

  DriverContext* context = CreateDriverContext(setup.printer, setup.printer, nullptr,
                                               kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
  if (context != nullptr) {
    WCHAR text[MAX_PATH] = {};
    switch (kind) {
      case kSettingsIni:
        // The printer's default section, its printer-wide items (the font
        // substitution lists among them), the chapter limits, the stored
        // custom sizes and the device-query switches.
        LoadDefaultSection(context);
        LoadPrinterSectionFields(GetSettingsIniPath(context), kSettingLoad | kSettingPrinterWide, context);
        FindFontSubstitute(context, u"Arial");
        LoadChapterLimits(context);
        InitCustomSizeSlots(context);
        ApplyCustomSize(context, slot);
        ApplySourceCustomSize(context, slot);
        ReadPrinterDefaultQst(text, context);
        IsBidiSupported(context);
        IsBidiModelCheckOn(context);
        {
          int32_t absent = 0;
          IsQstVersionOutdated(GetSettingsIniPath(context), 0, &absent, context);
        }
        break;
      case kDriverDataIni:
        // The model's custom-size defaults and default setting file.
        GetDefaultFreeSizeCount(context);
        LoadCustomSizeDefaults(context);
        LoadDefaultCustomSize(context, slot);
        ReadModelDefaultQst(text, context);
        break;
      case kUserCodeIni:
      case kSharedPrefsIni:
        ReadFirstUsePreferences(nullptr, context);
        LoadUserCodeFromIni(context);
        LoadJobUserCode(context);
        break;
      case kBidiIni:
        HasBidiIniFlag(context);
        IsBidiIniFlagSet(context);
        HasBidiIniExFlag(context);
        IsBidiIniExFlagSet(context);
        LoadBidiIniFunc(context);
        LoadBidiIniData(context);
        break;
      case kSystemIni:
        ReadInstallDefaultQst(text, context);
        break;
      case kDefaultFile:
        // The default setting file: its language section as the settings,
        // then its preset and quality-file lists.
        LoadSettingFile(setup.printer, setup.default_file.c_str(), kSettingLanguageSection | kSettingNoMessage,
                        context);
        ImportDefaultPresets(setup.default_file.c_str(), GetLanguageSection(context), kImportAddToList, context, 0,
                             nullptr);
        ImportDefaultQualityFiles(setup.default_file.c_str(), GetLanguageSection(context), kImportAddToList,
                                  context);
        break;
      default:
        break;
    }
    DestroyDriverContext(context, kReleaseFree);
  }
  setup.root_files.Restore();
  // A file outside the machine root (the user's own copy) goes again.
  for (const std::string& path : setup.paths) {
    if (!setup.root_files.Holds(path)) fs::remove(path);
  }
  return 0;
}
