// Batch-install imports: the installer's default setting file and the
// model's settings backup applied to a printer, the preset and quality
// files they list, their custom sizes and stamps, and the marks that make
// the work run once.
//
// Paths read from the installer ini and from the listed files are outside
// input: listed files are taken only when ResolveSettingFilePath confines
// them, and a default setting file outside the driver's folders is read
// but never written (its done marks are left out).
#include "code64/ui64/entry/batch_imports.h"

#include <iterator>
#include <string>

#include "code64/common/core/devmode_history.h"
#include "code64/common/store/driver_files.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_imports.h"
#include "code64/common/store/setting_sections.h"
#include "code64/ui64/entry/installer_identity.h"
#include "code64/ui64/entry/installer_ini.h"
#include "item_numbers.h"

namespace {

constexpr char16_t kDefaultQstKey[] = u"DefaultQst";
constexpr char16_t kDefaultQstNameKey[] = u"DefaultQstName";
// The job items pushed after a default setting file was applied.
constexpr uint32_t kBatchJobItems = 0x789E;
constexpr uint32_t kMaskUserCode = 0x1;
// Read width of the default file's user code.
constexpr DWORD kUserCodeChars = 9;

bool IsEmpty(const WCHAR* text) { return text == nullptr || text[0] == 0; }

// The printer's section of the system's "TQDX.ini".
const WCHAR* InstallerIni(DriverContext* context) { return GetSystemInstallIniPath(context); }

// "BatchInstallDone" = 1 in "TQDX.ini", in the settings ini and in printer
// data, and the default file's name moved from "DefaultQst" to
// "DefaultQstName".
void WriteBatchDoneMarks(DriverContext* context, const WCHAR* file) {
  const WCHAR* installer_ini = InstallerIni(context);
  const WCHAR* section = GetPrinterSectionName(context);
  ClearReadOnlyAttribute(installer_ini);
  WriteBatchInstallDoneKey(installer_ini, section, 1);
  SetBatchInstallDone(GetSettingsIniPath(context), section, 1, 1, context);
  WriteIniString(section, kDefaultQstNameKey, file, installer_ini);
  WriteIniString(section, kDefaultQstKey, nullptr, installer_ini);
}

// The identity values that the installer gave win over the default file's.
struct KeptIdentity {
  std::u16string user_id;
  std::u16string owner;
  std::u16string network_key;
  std::u16string auth_user_name;
  ItemValue auth_mode = 0;
  ItemValue secure_mode = 0;
};

KeptIdentity KeepIdentity(DriverContext* context, bool group0) {
  KeptIdentity kept;
  kept.user_id = GetItemTextByNumber(context, items::tdmUserID);
  kept.owner = GetItemTextByNumber(context, items::tdmOwnerName);
  if (group0) {
    kept.auth_mode = GetItemValue(context, items::tdmPrnFuncAuthenticationMode);
    kept.secure_mode = GetItemValue(context, items::tdmPrnFuncAuthenticationSecureMode);
    kept.network_key = GetItemTextByNumber(context, items::wdmAuthenticationNetworkKey);
    kept.auth_user_name = GetItemTextByNumber(context, items::wdmAuthenticationUserName);
  }
  return kept;
}

// The default file's "tdmUserCode" becomes the printer's user code when it
// is all digits; true when it did.
bool TakeDefaultFileUserCode(DriverContext* context, const WCHAR* file, const WCHAR* section) {
  const WCHAR* key = GetItemName(context, items::tdmUserCode);
  if (IsEmpty(key)) return false;
  WCHAR code[kUserCodeChars] = {};
  ReadIniString(section, key, u"", code, kUserCodeChars, file);
  if (code[0] == 0) return false;
  char ansi[kUserCodeChars * 4] = {};
  ConvertWideToAnsi(ansi, code, static_cast<int>(sizeof ansi - 1));
  if (IsDecimalString(ansi) == 0) return false;
  // Setting files never carry the user code into the items: it is taken
  // here, once it passed its check.
  SetItemValue(context, items::tdmLogCodeUse, 1);
  SetItemTextByNumber(context, items::tdmLogCode, code);
  SetItemTextByNumber(context, items::tdmUserCode, code);
  SetItemValue(context, items::tdmPrintLog, 0);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- small readers

bool IsSettingFilePresent(const WCHAR* path) {
  return !IsEmpty(path) && HasShortFileExtension(path) && IsFilePresent(path) && IsSettingFileText(path);
}

bool IsSettingsBackupFile(const WCHAR* path) {
  if (IsEmpty(path)) return false;
  size_t length = 0;
  const WCHAR* extension = FindFileExtension(path, &length);
  if (length < 1 || length > 3 || extension == nullptr) return false;
  WCHAR text[4] = {};
  CopyTextTerminated(text, std::size(text), extension);
  return lstrcmpiW(text, u"qsb") == 0 && IsFilePresent(path);
}

// ---------------------------------------------------------------- list imports

int32_t ImportDefaultSettingLists(const WCHAR* file, const WCHAR* section, uint32_t import_flags,
                                  DriverContext* context) {
  if (context == nullptr) return 0;
  LoadPrinterSectionFields(file, kSettingPrinterWide, context);
  const int32_t presets = ImportDefaultPresets(file, section, import_flags | kImportAddToList, context, 0, nullptr);
  const int32_t qualities = ImportDefaultQualityFiles(file, section, import_flags | kImportAddToList, context);
  return presets != 0 && qualities != 0 ? 1 : 0;
}

// ---------------------------------------------------------------- setting file contents

int32_t ApplyBatchSettingFile(const WCHAR* file, const WCHAR* /*section*/, DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  SetSettingFileLoadStatus(context, kSettingFileLoaded);
  LoadSettingFile(context->printer, file, kSettingPrinterWide, context);
  // A file refused whole (cut short, a value its setting cannot take) gives
  // nothing more either.
  if (IsSettingFileRefused(GetSettingFileLoadStatus(context))) return 0;
  LoadPrinterSectionFields(file, kSettingPrinterWide, context);
  SetItemValue(context, items::tdmPresentUIMode, GetItemValue(context, items::tdmUIModeChange) != 0 ? 1 : 0);
  return 1;
}

int32_t ImportCustomSizesFromFile(const WCHAR* file, const WCHAR* section, DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr || IsEmpty(file) || IsEmpty(section)) return 1;
  auto count = static_cast<int32_t>(ReadIniInt(section, u"FreeSizeCount", 0, file));
  const int32_t slots = GetCustomSizeSlotCount(context);
  if (count > slots) count = slots;
  for (int32_t slot = 0; slot < count; ++slot) {
    for (ItemNumber item = items::wdmFreeSizeName; item <= items::wdmFreeSizeOrient; ++item) {
      const ItemDescriptor* descriptor = FindItem(context, item);
      if (descriptor == nullptr) continue;
      if (item == items::wdmFreeSizeName) {
        SetItemTextByNumber(context, item, u"");
      } else {
        SetItemValue(context, item, 0);
      }
    }
    WCHAR size_section[32] = {};
    FormatCustomSizeKey(size_section, slot, 0, context);
    int32_t loaded = 0;
    {
      ScopedSectionName swap(context, size_section);
      loaded = LoadSettingFile(context->printer, file, kSettingCustomSize, context);
    }
    if (loaded != 0) SaveCustomSize(context, slot);
  }
  return 1;
}

int32_t ImportStampsFromFile(const WCHAR* file, const WCHAR* section, DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr || IsEmpty(file) || IsEmpty(section)) return 1;
  // A file holds the stamps whose sections it has: a count beyond them
  // would store copies of the current stamp under the missing numbers.
  const int32_t stated = ReadStampCount(file, section, context);
  int32_t count = 0;
  for (; count < stated; ++count) {
    WCHAR stamp_section[32] = {};
    FormatStampKey(stamp_section, count, 0, context);
    WCHAR probe[4] = {};
    if (ReadIniString(stamp_section, nullptr, u"", probe, std::size(probe), file) == 0) break;
  }
  if (GetStampCount(context) < count) SetStampCount(context, count);
  const ItemValue selected = GetItemValue(context, items::tdmWmID);
  for (int32_t stamp = 0; stamp < count; ++stamp) {
    ApplyStampFromFile(file, 0, stamp, context);
    SaveStamp(context, stamp);
  }
  SetItemValue(context, items::tdmWmID, selected);
  return 1;
}

// ---------------------------------------------------------------- installation

int32_t ImportInstallIni(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  const WCHAR* installer_ini = InstallerIni(context);
  if (!IsDriveQualifiedPath(installer_ini) || !IsFilePresent(installer_ini)) return 0;
  const WCHAR* section = GetPrinterSectionName(context);
  const WCHAR* language = GetLanguageSectionAlias(context);

  int32_t answer = 1;
  if (IsInstallSectionEmpty(installer_ini, section) == 0) {
    WCHAR file[MAX_PATH] = {};
    if (ReadInstallDefaultQst(file, context)) {
      // Only the listed files are refreshed here; the default file itself
      // is applied by ApplyBatchInstallDefaults.
      // A file that is there but is no setting file (a program named by
      // mistake) lists nothing.
      if (MakeAbsoluteSettingPath(file, MAX_PATH, context) && file[0] != 0 &&
          (!IsFilePresent(file) || IsSettingFilePresent(file))) {
        ImportDefaultPresets(file, language, kImportRefreshFiles | kImportInstallation, context, 0, nullptr);
        ImportDefaultQualityFiles(file, language, kImportRefreshFiles | kImportInstallation, context);
      }
    } else {
      ClearReadOnlyAttribute(installer_ini);
      WriteBatchInstallDoneKey(installer_ini, section, 1);
      SetBatchInstallDone(GetSettingsIniPath(context), section, 1, 1, context);
      answer = 0;
    }
  }

  // The identity keys apply with or without a default file.
  int32_t given = 0;
  ImportInstallUserCode(installer_ini, section, &given, context);
  ImportUserIdentity(installer_ini, section, context);
  context->state->install.installer_user_code =
      GetItemValue(context, items::tdmPrintLog) != 0 || given == 1 ? 1 : 0;
  ApplySpoolDirectoryKeys(GetDriverDataFilePath(context), section, context);
  ApplySpoolDirectoryKeys(installer_ini, section, context);
  return answer;
}

int32_t ApplyBatchInstallDefaults(uint32_t import_flags, DriverContext* context, int32_t mode6) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  const WCHAR* installer_ini = InstallerIni(context);
  const WCHAR* section = GetPrinterSectionName(context);
  const bool section_empty = IsInstallSectionEmpty(installer_ini, section) != 0;
  const bool shared = IsSharedEnvironmentCached(context->printer) != 0;
  bool go = !section_empty;
  if (mode6 != 0 && shared && ReadIniInt(section, GetBatchInstallDoneKey(), 0, installer_ini) != 0) go = true;
  if (!go) return 0;

  // A terminal-server user's copy takes the default recorded at
  // installation.
  WCHAR file[MAX_PATH] = {};
  const bool found =
      section_empty && shared ? ReadPrinterDefaultQst(file, context) : ReadInstallDefaultQst(file, context);
  if (!found) {
    InitPrinterSectionKeys(context, kSectionKeysBatchQst, nullptr);
    return 0;
  }
  MakeAbsoluteSettingPath(file, MAX_PATH, context);

  int32_t answer = 1;
  const WCHAR* language = GetLanguageSectionAlias(context);
  if (!IsEmpty(language) && IsSettingFilePresent(file)) {
    const bool group0 = IsFeatureGroupEnabled(context, 0, 0) != 0;
    const uint8_t auth = context->state->install.imported_auth_mask;
    const KeptIdentity kept = KeepIdentity(context, group0);
    PushDevmodeHistory(context);

    const int32_t applied = ApplyBatchSettingFile(file, language, context);
    if (!kept.user_id.empty()) SetItemTextByNumber(context, items::tdmUserID, kept.user_id.c_str());
    if (!kept.owner.empty()) SetItemTextByNumber(context, items::tdmOwnerName, kept.owner.c_str());
    if (group0 && (auth & kAuthNetworkKeyGiven) != 0)
      SetItemTextByNumber(context, items::wdmAuthenticationNetworkKey, kept.network_key.c_str());
    if (group0 && (auth & kAuthUserNameGiven) != 0)
      SetItemTextByNumber(context, items::wdmAuthenticationUserName, kept.auth_user_name.c_str());

    const int32_t lists =
        applied != 0 ? ImportDefaultSettingLists(file, language, import_flags | kImportInstallation, context) : 0;
    // A file whose lists cannot be imported leaves the settings as they were.
    RestoreDevmodeHistory(context, lists == 0 ? 1 : 0);
    if (lists == 0) answer = 0;
    if (group0 && (auth & kAuthModeSet) != 0)
      SetItemValue(context, items::tdmPrnFuncAuthenticationMode, kept.auth_mode);
    if (group0 && (auth & kAuthSecureModeSet) != 0)
      SetItemValue(context, items::tdmPrnFuncAuthenticationSecureMode, kept.secure_mode);
    InitPrinterSectionKeys(context, kSectionKeysInstallQst, file);
  } else {
    InitPrinterSectionKeys(context, kSectionKeysBatchQst, nullptr);
    answer = 0;
  }

  if (answer == 1) {
    ImportCustomSizesFromFile(file, language, context);
    ImportStampsFromFile(file, language, context);
    uint32_t mask = kBatchJobItems;
    WCHAR named[MAX_PATH] = {};
    if (context->state->install.user_code_from_installer == 0 && ReadInstallDefaultQst(named, context) &&
        TakeDefaultFileUserCode(context, file, language))
      mask |= kMaskUserCode;
    WriteJobItemsToPlugin(context, mask);
    SaveJobItemsToPrinterData(context, mask);
    ClearReadOnlyAttribute(installer_ini);
    WriteDrvInstSet(installer_ini, section, 1);
    if ((mask & kMaskUserCode) != 0) {
      WriteFieldToPrinterData(context->printer, context, FindItem(context, items::tdmLogCodeUse));
      WriteFieldToPrinterData(context->printer, context, FindItem(context, items::tdmLogCode));
    }
  }
  WriteBatchDoneMarks(context, file);
  return answer;
}

int32_t ApplyModelDefaultSettings(uint32_t import_flags, int32_t mode, DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  const WCHAR* section = GetPrinterSectionName(context);
  WCHAR file[MAX_PATH] = {};
  if (ReadModelDefaultQst(file, context) != 0 && MakeAbsoluteSettingPath(file, MAX_PATH, context)) {
    const WCHAR* language = GetLanguageSectionAlias(context);
    if (!IsEmpty(language) && IsSettingsBackupFile(file)) {
      const int32_t done = ImportDefaultSettingLists(file, language, import_flags, context) != 0 ? 1 : 0;
      // A connection keeps the mark in its own settings ini only.
      const bool connection = mode == 2 || mode == 6 || mode == 7;
      SetBatchInstallDone(GetSettingsIniPath(context), section, done, connection ? 0 : 1, context);
      SetItemValue(context, items::tdmBatchInst, done);
      InitPrinterSectionKeys(context, kSectionKeysDefaultQst, file);
    }
  }
  const WCHAR* installer_ini = InstallerIni(context);
  if (IsDriveQualifiedPath(installer_ini) && IsFilePresent(installer_ini)) {
    WriteIniString(section, kDefaultQstNameKey, nullptr, installer_ini);
    WriteIniString(section, GetBatchInstallDoneKey(), nullptr, installer_ini);
  }
  return 1;
}
