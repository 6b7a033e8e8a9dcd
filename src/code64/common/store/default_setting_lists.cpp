// The preset and quality-file lists of a default setting file imported
// into the printer's stored lists.
#include "code64/common/store/default_setting_lists.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "code64/common/store/driver_files.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_imports.h"

namespace {

// The key of the printer's section that names its default setting file.
constexpr char16_t kDefaultQstKey[] = u"DefaultQst";
// The count keys' default: no list.
constexpr int32_t kNoList = 0xFFFF;
// One below kNoList, so a count that ReadListCount cuts to this limit can't be mistaken for "no
// list".
constexpr int32_t kMaxListEntries = 65534;
// The most characters of a section's key list looked at.
constexpr size_t kMaxKeyListChars = size_t{1} << 20;
// Feature bit of the models whose presets also count as duplicates by name.
constexpr int32_t kFeatureDuplicateNames = 16;
// Duplicates are judged on the first 8 characters of the file name only: "PRESET01a.qsr" and
// "preset01b.qsr" count as the same file.
constexpr size_t kDuplicateFileChars = 8;
constexpr size_t kDuplicateNameChars = 36;

bool IsEmpty(const WCHAR* text) { return text == nullptr || text[0] == 0; }

// "name%u" with the index.
std::u16string IndexedKey(const char* name, int32_t index) {
  // Ample for the entry keys in use: the longest prefix has 15 characters and a 32-bit index adds
  // at most 11.
  char text[48];
  std::snprintf(text, sizeof text, "%s%d", name, index);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// A count key of a list: kNoList when absent, a negative value counts as
// no list, a larger one is cut to what a list may hold.
int32_t ReadListCount(const WCHAR* file, const WCHAR* section, const WCHAR* key) {
  // The order of the checks matters: -1 gives 0, an absent key or a written 65535 gives kNoList,
  // and only then is 70000 cut to 65534.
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
    // The null key asks for the names of the section's keys instead of a value; they arrive one
    // after the other, each ended by 0, with an empty name closing the list.
    const DWORD length = ReadIniString(section, nullptr, u"", keys.data(), static_cast<DWORD>(keys.size()), file);
    // A list that fills the buffer up to its last two characters may have been cut, so it is read
    // again into one four times as large. The sizes run 4096, 16384, 65536, 262144 and 1048576; at
    // the last one the list is taken as it stands.
    if (length + 2 < keys.size() || keys.size() >= kMaxKeyListChars) break;
    keys.assign(keys.size() * 4, 0);
  }
  const size_t prefix_length = std::char_traits<char>::length(prefix);
  std::vector<int32_t> indexes;
  for (const WCHAR* key = keys.data(); *key != 0; key += std::char_traits<char16_t>::length(key) + 1) {
    size_t at = 0;
    // Compares without regard to ASCII case. A key shorter than the prefix stops at its own
    // terminator, so nothing past it is read.
    for (; at < prefix_length; ++at) {
      const WCHAR c = key[at];
      const WCHAR lower = c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c;
      const char p = prefix[at];
      const WCHAR wanted = p >= 'A' && p <= 'Z' ? static_cast<WCHAR>(p - 'A' + 'a') : static_cast<WCHAR>(p);
      if (lower != wanted) break;
    }
    // The index must start with 1 to 9. ImportListedFiles rebuilds the key from the number, so
    // "Deficonfiles01" would be looked up as "Deficonfiles1", a different key.
    if (at != prefix_length || key[at] < u'1' || key[at] > u'9') continue;
    int64_t index = 0;
    // Stops as soon as the index passes `count`, which keeps a long run of digits from
    // overflowing. With a count of 16, "170" stops at 17 with a digit left over and the key is
    // skipped.
    for (; key[at] >= u'0' && key[at] <= u'9' && index <= count; ++at) index = index * 10 + (key[at] - u'0');
    if (key[at] != 0 || index > count) continue;
    indexes.push_back(static_cast<int32_t>(index));
  }
  // Keys come in file order, but entries are imported by number, and a key written twice must not
  // import its file twice.
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}

// Up to `chars` characters of two texts compared without regard to case.
bool SamePrefixIgnoringCase(const WCHAR* a, const WCHAR* b, size_t chars) {
  // Both texts are cut to `chars` characters by copying them into buffers with one more place for
  // the terminator; a shorter text is compared whole, so it doesn't match a longer one that merely
  // begins with it.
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
  // Set to "1" in the list file's section after an installation import that succeeded.
  const char16_t* done_key;
  uint32_t copy_kind;
  // Chooses between the preset and quality branches of ImportListedFiles.
  bool presets;
};
constexpr ListKind kPresetFiles{u"NumDeficonfiles", "Deficonfiles", u"DrvInstPresetDone", kSettingPresetItems, true};
constexpr ListKind kQualityFiles{u"NumDefqualityfiles", "Defqualityfiles", u"DrvInstQualityDone",
                                 kSettingQualityItems, false};

// Adds a listed preset unless the list holds 16; false ends the import.
bool AddListedPreset(DriverContext* context, const WCHAR* ini, const WCHAR* copy, const WCHAR* name,
                     const WCHAR* comment, uint32_t flags, int32_t* count) {
  if (*count + 1 > kMaxPresets) return false;
  // An add that returns 0 takes no place in the count, and the import goes on with the next entry.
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
  // Three ways lead on from the model checks: a file that fails them is passed over, an
  // installation adds the preset without looking for duplicates, and otherwise only a merge adds
  // it. Returning true means "go on", not "added".
  if ((flags & kImportModelChecks) != 0) {
    if (!IsModelNotDisabled(file, context) || !CheckConditionOptions(file, context) ||
        !CheckSettingFileModel(file, context))
      return true;
    if ((flags & kImportInstallation) != 0) return AddListedPreset(context, ini, copy, name, comment, flags, count);
    // Entry 1 is never merged, nor is an entry that matches a preset being kept. The position
    // found is not used here; only the answer counts.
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
  // Emptying comes before the count is read, so a list file without entries still leaves an
  // emptied list. Stored presets stay for a merge and for an installation with model checks.
  if ((flags & kImportAddToList) != 0) {
    if (!kind.presets) {
      ResetQualityCount(context);
    } else if ((flags & kImportMerge) == 0 &&
               !((flags & kImportInstallation) != 0 && (flags & kImportModelChecks) != 0)) {
      ClearPresetList(context);
    }
  }
  // Read after the list may have been cleared, so that the limit of 16 counts the presets that
  // stayed.
  int32_t count = kind.presets ? GetPresetCount(context) : 0;
  const int32_t entries = ReadListCount(list_file, section, kind.count_key);
  // Having nothing to import is a success, but it returns before the done mark is written.
  if (entries == kNoList || entries == 0) return 1;
  const WCHAR* ini = GetSettingsIniPath(context);
  if (!IsDriveQualifiedPath(ini)) return 0;

  int32_t result = 1;
  for (const int32_t i : ListedIndexes(list_file, section, kind.entry_key, entries)) {
    WCHAR file[MAX_PATH] = {};
    ReadIniString(section, IndexedKey(kind.entry_key, i).c_str(), u"", file, MAX_PATH, list_file);
    // An entry without a usable path is skipped alone; the rest of the list is still imported.
    if (file[0] == 0 || ResolveSettingFilePath(file, MAX_PATH, context) == 0) continue;
    WCHAR copy[MAX_PATH] = {};
    if (!BuildQsrFilePath(copy, file, MAX_PATH, context) || AcceptSettingFile(copy, context) == 0) continue;

    if ((flags & kImportAddToList) != 0) {
      if (kind.presets) {
        // A full preset list ends the whole loop, so the later entries are not refreshed or copied
        // either.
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
      // An installation tries a failed refresh once more.
      if (result == 0 && (flags & kImportInstallation) != 0)
        result = RefreshFileFromDriverDir(file, name_part, 2, context) ? 1 : 0;
      // An existing copy is overwritten unless kImportKeepCopies is set. A missing one is first
      // sought in the driver directory during an installation, and made from the listed file when
      // it still has no version.
      if (IsFilePresent(copy)) {
        if ((flags & kImportKeepCopies) == 0) CopySettingFile(copy, file, kind.copy_kind, context);
      } else {
        if ((flags & kImportInstallation) != 0) RefreshFileFromDriverDir(copy, name_part, 1, context);
        if (!HasSettingFileVersion(copy, context)) CopySettingFile(copy, file, kind.copy_kind, context);
        result = 1;
      }
    }
    // Comes last because the steps above still use the copy.
    if ((flags & kImportDeleteCopy) != 0) DeleteFileForced(copy);
  }
  // The mark goes into the list file only where the driver may write.
  if ((flags & kImportInstallation) != 0 && result != 0 && IsConfinedSettingPath(context, list_file))
    WriteIniString(section, kind.done_key, u"1", list_file);
  return result;
}


}  // namespace

// ---------------------------------------------------------------- small readers

bool ReadIniPathValue(const WCHAR* file, const WCHAR* section, const WCHAR* key, WCHAR* out) {
  // `out` is emptied before the other arguments are checked, so a caller that ignores the result,
  // as ReadPresetLabels does, still finds a terminated text.
  if (out == nullptr) return false;
  out[0] = 0;
  if (IsEmpty(file) || IsEmpty(section) || IsEmpty(key)) return false;
  ReadIniString(section, key, u"", out, MAX_PATH, file);
  return out[0] != 0;
}

// Either buffer may be null when the caller doesn't want that label.
void ReadPresetLabels(const WCHAR* file, const WCHAR* section, WCHAR* name, WCHAR* comment) {
  if (name != nullptr) ReadIniPathValue(file, section, u"setname", name);
  if (comment != nullptr) ReadIniPathValue(file, section, u"setcomment", comment);
}

bool ReadInstallDefaultQst(WCHAR* out, DriverContext* context) {
  if (out == nullptr) return false;
  out[0] = 0;
  if (context == nullptr) return false;
  const WCHAR* ini = GetSystemInstallIniPath(context);
  if (!IsDriveQualifiedPath(ini)) return false;
  return ReadIniPathValue(ini, GetPrinterSectionName(context), kDefaultQstKey, out);
}

// Works like ReadInstallDefaultQst, with the same section and key, but reads the settings ini
// instead of the system's installation ini.
bool ReadPrinterDefaultQst(WCHAR* out, DriverContext* context) {
  if (out == nullptr) return false;
  out[0] = 0;
  if (context == nullptr) return false;
  const WCHAR* ini = GetSettingsIniPath(context);
  if (!IsDriveQualifiedPath(ini)) return false;
  return ReadIniPathValue(ini, GetPrinterSectionName(context), kDefaultQstKey, out);
}
// ---------------------------------------------------------------- list imports

int32_t IsDuplicatePreset(const WCHAR* copy, const WCHAR* name, int32_t kept_count, const PresetRecord* kept,
                          int32_t* index) {
  if (kept == nullptr || kept_count <= 0) return 0;
  const WCHAR* copy_name = FindFileNamePart(copy != nullptr ? copy : u"");
  const bool by_name = HasModelFeature(kFeatureDuplicateNames) != 0;
  // Looks at no more than kMaxPresets records, even if `kept_count` is larger; the first match
  // wins.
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

// Returns 0 when the context, its state, the file or the section is missing, or when the settings
// ini path is not drive-qualified.
int32_t ImportDefaultPresets(const WCHAR* list_file, const WCHAR* section, uint32_t import_flags,
                             DriverContext* context, int32_t kept_count, const PresetRecord* kept) {
  return ImportListedFiles(kPresetFiles, list_file, section, import_flags, context, kept_count, kept);
}

// Passes no kept presets, since the quality branch doesn't look for duplicates.
int32_t ImportDefaultQualityFiles(const WCHAR* list_file, const WCHAR* section, uint32_t import_flags,
                                  DriverContext* context) {
  return ImportListedFiles(kQualityFiles, list_file, section, import_flags, context, 0, nullptr);
}
