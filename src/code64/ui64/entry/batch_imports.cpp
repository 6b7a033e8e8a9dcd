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

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/driver_files.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/job_control_host.h"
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
// The count keys' default: no list.
constexpr int32_t kNoList = 0xFFFF;
constexpr int32_t kMaxListEntries = 65534;
// The most characters of a section's key list looked at.
constexpr size_t kMaxKeyListChars = size_t{1} << 20;
// Feature bit of the models whose presets also count as duplicates by name.
constexpr int32_t kFeatureDuplicateNames = 16;
constexpr size_t kDuplicateFileChars = 8;
constexpr size_t kDuplicateNameChars = 36;
// The job items pushed after a default setting file was applied.
constexpr uint32_t kBatchJobItems = 0x789E;
constexpr uint32_t kMaskUserCode = 0x1;
// Read width of the default file's user code.
constexpr DWORD kUserCodeChars = 9;

bool IsEmpty(const WCHAR* text) { return text == nullptr || text[0] == 0; }

// "name%u" with the index.
std::u16string IndexedKey(const char* name, int32_t index) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%d", name, index);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// A count key of a list: kNoList when absent, a negative value counts as
// no list, a larger one is cut to what a list may hold.
int32_t ReadListCount(const WCHAR* file, const WCHAR* section, const WCHAR* key) {
  const auto value = static_cast<int32_t>(ReadIniInt(section, key, kNoList, file));
  if (value < 0) return 0;
  if (value == kNoList) return kNoList;
  return value > kMaxListEntries ? kMaxListEntries : value;
}

// The indexes 1 to `count` whose entry key ("<prefix><index>", as the
// index is written) the section holds, in order. A count near the limit
// then costs what the section holds, not one file read per index.
std::vector<int32_t> ListedIndexes(const WCHAR* file, const WCHAR* section, const char* prefix, int32_t count) {
  std::vector<WCHAR> keys(4096, 0);
  for (;;) {
    const DWORD length = ReadIniString(section, nullptr, u"", keys.data(), static_cast<DWORD>(keys.size()), file);
    if (length + 2 < keys.size() || keys.size() >= kMaxKeyListChars) break;
    keys.assign(keys.size() * 4, 0);
  }
  const size_t prefix_length = std::char_traits<char>::length(prefix);
  std::vector<int32_t> indexes;
  for (const WCHAR* key = keys.data(); *key != 0; key += std::char_traits<char16_t>::length(key) + 1) {
    size_t at = 0;
    for (; at < prefix_length; ++at) {
      const WCHAR c = key[at];
      const WCHAR lower = c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c;
      const char p = prefix[at];
      const WCHAR wanted = p >= 'A' && p <= 'Z' ? static_cast<WCHAR>(p - 'A' + 'a') : static_cast<WCHAR>(p);
      if (lower != wanted) break;
    }
    if (at != prefix_length || key[at] < u'1' || key[at] > u'9') continue;
    int64_t index = 0;
    for (; key[at] >= u'0' && key[at] <= u'9' && index <= count; ++at) index = index * 10 + (key[at] - u'0');
    if (key[at] != 0 || index > count) continue;
    indexes.push_back(static_cast<int32_t>(index));
  }
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}

// Up to `chars` characters of two texts compared without regard to case.
bool SamePrefixIgnoringCase(const WCHAR* a, const WCHAR* b, size_t chars) {
  std::vector<WCHAR> left(chars + 1, 0);
  std::vector<WCHAR> right(chars + 1, 0);
  CopyTextTerminated(left.data(), left.size(), a);
  CopyTextTerminated(right.data(), right.size(), b);
  return lstrcmpiW(left.data(), right.data()) == 0;
}

// One list of a default setting file: its keys, what an entry is added as
// and the kind of its copies.
struct ListKind {
  const char16_t* count_key;
  const char* entry_key;
  const char16_t* done_key;
  uint32_t copy_kind;
  bool presets;
};
constexpr ListKind kPresetFiles{u"NumDeficonfiles", "Deficonfiles", u"DrvInstPresetDone", kSettingPresetItems, true};
constexpr ListKind kQualityFiles{u"NumDefqualityfiles", "Defqualityfiles", u"DrvInstQualityDone",
                                 kSettingQualityItems, false};

// Adds a listed preset unless the list holds 16; false ends the import.
bool AddListedPreset(DriverContext* context, const WCHAR* ini, const WCHAR* copy, const WCHAR* name,
                     const WCHAR* comment, uint32_t flags, int32_t* count) {
  if (*count + 1 > kMaxPresets) return false;
  if (AddImportedPreset(ini, copy, name, comment, flags, context) != 0) *count += 1;
  return true;
}

// The preset of entry i: false ends the import.
bool AddPresetEntry(DriverContext* context, const WCHAR* ini, const WCHAR* file, const WCHAR* copy,
                    const WCHAR* section, int32_t index, uint32_t flags, int32_t* count, int32_t kept_count,
                    const PresetRecord* kept) {
  WCHAR name[MAX_PATH] = {};
  WCHAR comment[MAX_PATH] = {};
  ReadPresetLabels(file, section, name, comment);
  if ((flags & kImportModelChecks) != 0) {
    if (!IsModelNotDisabled(file, context) || !CheckConditionOptions(file, context) ||
        !CheckSettingFileModel(file, context))
      return true;
    if ((flags & kImportInstallation) != 0) return AddListedPreset(context, ini, copy, name, comment, flags, count);
    int32_t duplicate = -1;
    if (IsDuplicatePreset(copy, name, kept_count, kept, &duplicate) == 0 && index != 1 &&
        (flags & kImportMerge) != 0) {
      if (!AddListedPreset(context, ini, copy, name, comment, flags, count)) return false;
      if (CheckSettingHeader(copy, kSettingLoad, context, GetPrinterName(context), nullptr, nullptr, nullptr,
                             false) == 0)
        CopySettingFile(copy, file, kSettingPresetItems, context);
    }
    return true;
  }
  if (IsModelNotDisabled(file, context)) return AddListedPreset(context, ini, copy, name, comment, flags, count);
  return true;
}

// The import loop shared by the preset and quality lists.
int32_t ImportListedFiles(const ListKind& kind, const WCHAR* list_file, const WCHAR* section, uint32_t flags,
                          DriverContext* context, int32_t kept_count, const PresetRecord* kept) {
  if (context == nullptr || context->state == nullptr || IsEmpty(list_file) || IsEmpty(section)) return 0;
  if ((flags & kImportAddToList) != 0) {
    if (!kind.presets) {
      ResetQualityCount(context);
    } else if ((flags & kImportMerge) == 0 &&
               !((flags & kImportInstallation) != 0 && (flags & kImportModelChecks) != 0)) {
      ClearPresetList(context);
    }
  }
  int32_t count = kind.presets ? GetPresetCount(context) : 0;
  const int32_t entries = ReadListCount(list_file, section, kind.count_key);
  if (entries == kNoList || entries == 0) return 1;
  const WCHAR* ini = GetSettingsIniPath(context);
  if (!IsDriveQualifiedPath(ini)) return 0;

  int32_t result = 1;
  for (const int32_t i : ListedIndexes(list_file, section, kind.entry_key, entries)) {
    WCHAR file[MAX_PATH] = {};
    ReadIniString(section, IndexedKey(kind.entry_key, i).c_str(), u"", file, MAX_PATH, list_file);
    if (file[0] == 0 || ResolveSettingFilePath(file, MAX_PATH, context) == 0) continue;
    WCHAR copy[MAX_PATH] = {};
    if (!BuildQsrFilePath(copy, file, MAX_PATH, context) || AcceptSettingFile(copy, context) == 0) continue;

    if ((flags & kImportAddToList) != 0) {
      if (kind.presets) {
        if (!AddPresetEntry(context, ini, file, copy, section, i, flags, &count, kept_count, kept)) break;
      } else {
        WCHAR name[MAX_PATH] = {};
        ReadQualityNameKey(file, section, name);
        AddImportedQualitySet(ini, copy, name, i, context);
      }
      if ((flags & kImportCopyAfterAdd) != 0) CopySettingFile(copy, file, kind.copy_kind, context);
    }

    if ((flags & kImportRefreshFiles) != 0) {
      const WCHAR* name_part = FindFileNamePart(file);
      result = RefreshFileFromDriverDir(file, name_part, 2, context) ? 1 : 0;
      if (result == 0 && (flags & kImportInstallation) != 0)
        result = RefreshFileFromDriverDir(file, name_part, 2, context) ? 1 : 0;
      if (IsFilePresent(copy)) {
        if ((flags & kImportKeepCopies) == 0) CopySettingFile(copy, file, kind.copy_kind, context);
      } else {
        if ((flags & kImportInstallation) != 0) RefreshFileFromDriverDir(copy, name_part, 1, context);
        if (!HasSettingFileVersion(copy, context)) CopySettingFile(copy, file, kind.copy_kind, context);
        result = 1;
      }
    }
    if ((flags & kImportDeleteCopy) != 0) DeleteFileForced(copy);
  }
  // The mark goes into the list file only where the driver may write.
  if ((flags & kImportInstallation) != 0 && result != 0 && IsConfinedSettingPath(context, list_file))
    WriteIniString(section, kind.done_key, u"1", list_file);
  return result;
}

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

bool ReadIniPathValue(const WCHAR* file, const WCHAR* section, const WCHAR* key, WCHAR* out) {
  if (out == nullptr) return false;
  out[0] = 0;
  if (IsEmpty(file) || IsEmpty(section) || IsEmpty(key)) return false;
  ReadIniString(section, key, u"", out, MAX_PATH, file);
  return out[0] != 0;
}

void ReadPresetLabels(const WCHAR* file, const WCHAR* section, WCHAR* name, WCHAR* comment) {
  if (name != nullptr) ReadIniPathValue(file, section, u"setname", name);
  if (comment != nullptr) ReadIniPathValue(file, section, u"setcomment", comment);
}

bool ReadInstallDefaultQst(WCHAR* out, DriverContext* context) {
  if (out == nullptr) return false;
  out[0] = 0;
  if (context == nullptr) return false;
  const WCHAR* ini = InstallerIni(context);
  if (!IsDriveQualifiedPath(ini)) return false;
  return ReadIniPathValue(ini, GetPrinterSectionName(context), kDefaultQstKey, out);
}

bool ReadPrinterDefaultQst(WCHAR* out, DriverContext* context) {
  if (out == nullptr) return false;
  out[0] = 0;
  if (context == nullptr) return false;
  const WCHAR* ini = GetSettingsIniPath(context);
  if (!IsDriveQualifiedPath(ini)) return false;
  return ReadIniPathValue(ini, GetPrinterSectionName(context), kDefaultQstKey, out);
}

bool IsSettingFilePresent(const WCHAR* path) {
  return !IsEmpty(path) && HasShortFileExtension(path) && IsFilePresent(path);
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

int32_t IsDuplicatePreset(const WCHAR* copy, const WCHAR* name, int32_t kept_count, const PresetRecord* kept,
                          int32_t* index) {
  if (kept == nullptr || kept_count <= 0) return 0;
  const WCHAR* copy_name = FindFileNamePart(copy != nullptr ? copy : u"");
  const bool by_name = HasModelFeature(kFeatureDuplicateNames) != 0;
  for (int32_t i = 0; i < kept_count && i < kMaxPresets; ++i) {
    const bool same_file = SamePrefixIgnoringCase(copy_name, FindFileNamePart(kept[i].file), kDuplicateFileChars);
    const bool same_name = by_name && SamePrefixIgnoringCase(name != nullptr ? name : u"", kept[i].name,
                                                             kDuplicateNameChars);
    if (same_file || same_name) {
      if (index != nullptr) *index = i;
      return 1;
    }
  }
  return 0;
}

int32_t ImportDefaultPresets(const WCHAR* list_file, const WCHAR* section, uint32_t import_flags,
                             DriverContext* context, int32_t kept_count, const PresetRecord* kept) {
  return ImportListedFiles(kPresetFiles, list_file, section, import_flags, context, kept_count, kept);
}

int32_t ImportDefaultQualityFiles(const WCHAR* list_file, const WCHAR* section, uint32_t import_flags,
                                  DriverContext* context) {
  return ImportListedFiles(kQualityFiles, list_file, section, import_flags, context, 0, nullptr);
}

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
  LoadSettingFile(context->printer, file, kSettingPrinterWide, context);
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
      if (MakeAbsoluteSettingPath(file, MAX_PATH, context) && file[0] != 0) {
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

    ApplyBatchSettingFile(file, language, context);
    if (!kept.user_id.empty()) SetItemTextByNumber(context, items::tdmUserID, kept.user_id.c_str());
    if (!kept.owner.empty()) SetItemTextByNumber(context, items::tdmOwnerName, kept.owner.c_str());
    if (group0 && (auth & kAuthNetworkKeyGiven) != 0)
      SetItemTextByNumber(context, items::wdmAuthenticationNetworkKey, kept.network_key.c_str());
    if (group0 && (auth & kAuthUserNameGiven) != 0)
      SetItemTextByNumber(context, items::wdmAuthenticationUserName, kept.auth_user_name.c_str());

    const int32_t lists = ImportDefaultSettingLists(file, language, import_flags | kImportInstallation, context);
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
