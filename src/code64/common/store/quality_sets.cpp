// Quality sets and stamps: the stored lists of the settings ini, read and
// written through the setting-file transfer with the quality flag (a file
// per set) or the stamp flag (a section per stamp).
#include "code64/common/store/quality_sets.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/setting_files.h"
#include "item_numbers.h"

namespace {

// Keeps two numbered lists in the settings ini and moves their entries to and from the context's
// working settings. The quality functions turn an index into a key, read a file path under it and
// hand that path to the setting-file transfer; the stamp functions point the same transfer at one
// ini section by swapping the context's section name during the call. Loading replaces working
// settings, so the functions that walk a list bracket the walk with PushDevmodeHistory and
// RestoreDevmodeHistory. Guarded functions call one another, so DriverMutexGuard has to allow
// nesting on one thread.
constexpr DWORD kListPathChars = 260;
constexpr int kKeyChars = 48;
constexpr uint32_t kQualityListLoadFlags = 0x1010;
constexpr DWORD kQualityListPathChars = 260;

// The preset snapshots hold the stamp and quality members too: a changed
// list drops them.
void FreePresetSnapshots(DriverContext* context) { UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll); }

// Each byte becomes one character, which suits the ASCII keys built here. Text that does not fit
// is cut to capacity - 1 characters. The terminator is written even when nothing else fits, so the
// buffer needs room for at least one character.
void Widen(WCHAR* buffer, const char* text, size_t capacity) {
  size_t i = 0;
  for (; text[i] != 0 && i + 1 < capacity; ++i) buffer[i] = static_cast<unsigned char>(text[i]);
  buffer[i] = 0;
}


// A count of a stored list: 0 when absent or negative, at most the limit.
int32_t ReadCount(const WCHAR* section, const WCHAR* key, const WCHAR* file) {
  // The cast to signed comes before the test, so a value with the top bit set counts as negative
  // and gives 0 instead of a huge count. A stored 1000 gives 256.
  const auto value = static_cast<int32_t>(ReadIniInt(section, key, 0, file));
  return value < 0 ? 0 : std::min(value, kStoredListLimit);
}

// "QualityList3" becomes "QualityList3Name", the same key that FormatQualityListNameKey builds for
// index 3 and kind 1.
std::u16string NameKey(const WCHAR* key) { return std::u16string(key) + u"Name"; }

// The set's file path of the list; empty when missing.
std::u16string ReadListPath(DriverContext* context, const WCHAR* key) {
  // Callers do not test for an empty path themselves; they pass it on to the load, the save or the
  // path check, which decides.
  WCHAR path[kListPathChars] = {};
  ReadIniString(GetPrinterSectionName(context), key, u"", path, kListPathChars, GetSettingsIniPath(context));
  return path;
}

// Does nothing when the context has no such item.
void SetUserSetName(DriverContext* context, const WCHAR* name) {
  if (ItemDescriptor* descriptor = FindItem(context, items::wdmUserSetName)) SetItemText(context, descriptor, name);
}

void IndexKey(WCHAR* buffer, int32_t index) { FormatQualityListKey(buffer, index); }

}  // namespace

// ---------------------------------------------------------------- quality sets

int32_t GetQualityCount(DriverContext* context) {
  return ReadCount(GetPrinterSectionName(context), u"QualityCount", GetSettingsIniPath(context));
}

void FormatQualityListKey(WCHAR* buffer, int32_t index) { FormatQualityListNameKey(buffer, index, 0); }

// Kind 1 gives the name key and any other kind the path key: index 4 gives "QualityList4Name" or
// "QualityList4". Even the longest index, -2147483648, makes a name key of 26 characters, so the
// 32 of kQualityListKeyChars are enough.
void FormatQualityListNameKey(WCHAR* buffer, int32_t index, int32_t kind) {
  char text[kKeyChars];
  std::snprintf(text, sizeof text, kind == 1 ? "QualityList%dName" : "QualityList%d", index);
  Widen(buffer, text, kQualityListKeyChars);
}

// The index is not compared with the count. Lowering the count leaves the old keys in the ini, so
// an index past the end can still give the name of a set that is no longer listed.
std::u16string ReadQualitySetName(DriverContext* context, int32_t index) {
  if (context == nullptr || index < 0) return {};
  WCHAR key[kQualityListKeyChars] = {};
  FormatQualityListNameKey(key, index, 1);
  WCHAR name[kListPathChars] = {};
  ReadIniString(GetPrinterSectionName(context), key, u"", name, kListPathChars, GetSettingsIniPath(context));
  return name;
}

// A missing name is passed on as empty text, so the name of the set applied before does not stay
// in place.
void LoadQualitySetName(DriverContext* context, const WCHAR* key) {
  WCHAR name[kListPathChars] = {};
  ReadIniString(GetPrinterSectionName(context), NameKey(key).c_str(), u"", name, kListPathChars,
                GetSettingsIniPath(context));
  SetUserSetName(context, name);
}

namespace {

// A quality set saved elsewhere (the sample site's sets serve both models)
// may hold a value this printer's rules turn back, as a colour-matching
// mode on the monochrome model. The rules of the set's items run once it
// is applied, as after a choice on the sheet, so that neither the job nor
// a set saved from these settings keeps such a value.
void RunQualityItemRules(DriverContext* context) {
  if (context->items == nullptr || context->items->rows == nullptr) return;
  for (int i = 0; i < context->items->count; ++i) {
    const ItemDescriptor& row = context->items->rows[i];
    // Only rows with a bit of kStateQualityMask belong to a quality set; the rules of the other
    // rows are not started from here.
    if ((row.state & kStateQualityMask) == 0) continue;
    if (const ItemNode* node = GetItemNodeOfRow(i, context)) RunItemActions(node, context);
  }
}

}  // namespace

int32_t ApplyQualitySet(DriverContext* context, const WCHAR* key) {
  if (context == nullptr || key == nullptr) return 0;
  const std::u16string path = ReadListPath(context, key);
  const int32_t result = LoadSettingFile(context->printer, path.c_str(), kSettingQualityItems, context);
  // A failed load ends here, before the rules and the name, so the item does not take the name of
  // a set whose values were not loaded.
  if (result == 0) return 0;
  RunQualityItemRules(context);
  LoadQualitySetName(context, key);
  return result;
}

// The index is not checked against the count; one without a stored path ends as a failed load with
// result 0.
int32_t ApplyQualitySetByIndex(DriverContext* context, int32_t index) {
  WCHAR key[kKeyChars] = {};
  IndexKey(key, index);
  return ApplyQualitySet(context, key);
}

// Rewrites the file already listed under the key and adds no list entry, so the path must be
// stored first, as AddUserQualitySet does through AddQualitySet.
int32_t SaveQualityFile(DriverContext* context, const WCHAR* key) {
  if (context == nullptr || key == nullptr) return 0;
  const std::u16string path = ReadListPath(context, key);
  return SaveSettingFile(context->printer, path.c_str(), kSettingQualityItems, context);
}

int32_t SaveQualityFileByIndex(DriverContext* context, int32_t index) {
  WCHAR key[kKeyChars] = {};
  IndexKey(key, index);
  return SaveQualityFile(context, key);
}

int32_t SaveQualitySet(DriverContext* context, const WCHAR* key) {
  if (context == nullptr || key == nullptr) return 0;
  DriverMutexGuard guard(context);
  // The file goes first: when it cannot be saved, the stored name and the preset snapshots stay as
  // they were.
  const int32_t result = SaveQualityFile(context, key);
  if (result == 0) return 0;
  // The set's name is the user's label from the print-quality page; the
  // constraint DLL has no such page and leaves the stored name alone.
  if (!IsConstraintBuild()) {
    WCHAR name[kListPathChars] = {};
    if (ItemDescriptor* descriptor = FindItem(context, items::wdmUserSetName)) GetItemText(context, descriptor, name);
    WriteIniString(GetPrinterSectionName(context), NameKey(key).c_str(), name, GetSettingsIniPath(context));
  }
  FreePresetSnapshots(context);
  return result;
}

int32_t SaveQualitySetByIndex(DriverContext* context, int32_t index) {
  WCHAR key[kKeyChars] = {};
  IndexKey(key, index);
  return SaveQualitySet(context, key);
}

// Only the name part of the path is used; the folder comes from BuildQsrFilePath and the extension
// becomes "qsq". The buffer is emptied first, so a missing path leaves an empty string in it.
bool BuildQualityDataPath(DriverContext* context, const WCHAR* path, WCHAR* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return false;
  buffer[0] = 0;
  if (path == nullptr || path[0] == 0) return false;
  WCHAR qsr[MAX_PATH] = {};
  if (!BuildQsrFilePath(qsr, FindFileNamePart(path), MAX_PATH, context)) return false;
  return ReplaceFileExtension(buffer, qsr, u"qsq", capacity);
}

int32_t ApplyQualityDataFile(DriverContext* context, const WCHAR* key) {
  if (context == nullptr || key == nullptr) return 0;
  const std::u16string path = ReadListPath(context, key);
  WCHAR data_path[MAX_PATH] = {};
  // The listed path is checked before its name part is used, and the path built from it is checked
  // again before the file is opened.
  if (!IsConfinedSettingPath(context, path.c_str()) ||
      !BuildQualityDataPath(context, path.c_str(), data_path, MAX_PATH) ||
      !IsConfinedSettingPath(context, data_path))
    return 0;
  const int32_t result = LoadSettingFile(context->printer, data_path,
                                         kSettingLanguageSection | kSettingQualityItems, context);
  // The name is loaded whatever the load returned, and no item rules run here. In
  // RefreshQualitySets, the ApplyQualitySet that follows runs them once the set's own file has
  // loaded.
  LoadQualitySetName(context, key);
  return result;
}

int32_t ApplyQualityDataFileByIndex(DriverContext* context, int32_t index) {
  WCHAR key[kKeyChars] = {};
  IndexKey(key, index);
  return ApplyQualityDataFile(context, key);
}

// Takes the name from the data copy's "qualityname" entry, not from the name key in the settings
// ini, and loads none of the set's values.
void ReadQualityDataFileName(DriverContext* context, const WCHAR* key) {
  if (context == nullptr || key == nullptr) return;
  const std::u16string path = ReadListPath(context, key);
  WCHAR data_path[MAX_PATH] = {};
  if (!IsConfinedSettingPath(context, path.c_str()) ||
      !BuildQualityDataPath(context, path.c_str(), data_path, MAX_PATH) ||
      !IsConfinedSettingPath(context, data_path))
    return;
  WCHAR name[kListPathChars] = {};
  ReadIniString(GetLanguageSection(context), u"qualityname", u"", name, kListPathChars, data_path);
  SetUserSetName(context, name);
}

void ReadQualityDataFileNameByIndex(DriverContext* context, int32_t index) {
  WCHAR key[kKeyChars] = {};
  IndexKey(key, index);
  ReadQualityDataFileName(context, key);
}

int32_t AddQualitySet(DriverContext* context, const WCHAR* path, const WCHAR* name) {
  if (context == nullptr || !IsConfinedSettingPath(context, path)) return -1;
  // The guard is taken before the count is read, so that two callers cannot be given the same
  // index.
  DriverMutexGuard guard(context);
  const WCHAR* section = GetPrinterSectionName(context);
  const WCHAR* ini = GetSettingsIniPath(context);
  const int32_t index = GetQualityCount(context);
  if (index >= kStoredListLimit) return -1;
  WCHAR key[kKeyChars] = {};
  WCHAR name_key[kKeyChars] = {};
  FormatQualityListKey(key, index);
  FormatQualityListNameKey(name_key, index, 1);
  // The count is written last. With three sets stored, "QualityList3" and "QualityList3Name" are
  // written and then the count 4; if an earlier write fails, the count still says 3 and readers do
  // not see the partial entry.
  if (!WriteIniString(section, key, path, ini) ||
      !WriteIniString(section, name_key, name != nullptr ? name : u"", ini) ||
      !WriteIniString(section, u"QualityCount", DecimalText(index + 1).c_str(), ini))
    return -1;
  return index;
}

int32_t AddUserQualitySet(DriverContext* context, int32_t limit) {
  if (context == nullptr || context->state == nullptr) return -1;
  DriverMutexGuard guard(context);
  const int32_t count = GetQualityCount(context);
  if (count >= limit || count >= kStoredListLimit) return -1;
  WCHAR path[kStatePathChars] = {};
  if (MakeFreeUserSettingFileName(context, path, kStatePathChars) == 0) return -1;
  WCHAR name[kListPathChars] = {};
  if (ItemDescriptor* descriptor = FindItem(context, items::wdmUserSetName)) GetItemText(context, descriptor, name);
  // The entry must exist before the save, because SaveQualitySetByIndex finds the file path
  // through the list. AddQualitySet stores the name in every build, whereas SaveQualitySet leaves
  // it alone in the constraint DLL.
  const int32_t index = AddQualitySet(context, path, name);
  if (index >= 0 && SaveQualitySetByIndex(context, index) != 0) return index;
  // Nothing half-made stays: the count goes back and the file goes.
  if (index >= 0) {
    WriteIniString(GetPrinterSectionName(context), u"QualityCount", DecimalText(count).c_str(),
                   GetSettingsIniPath(context));
  }
  // Reached both when the path could not be listed and when the listed set could not be saved.
  DeleteFileW(path);
  return -1;
}

// Only the count changes: the keys and the set files stay, and the next AddQualitySet starts again
// at index 0 and overwrites the keys there.
void ResetQualityCount(DriverContext* context) {
  DriverMutexGuard guard(context);
  WriteIniString(GetPrinterSectionName(context), u"QualityCount", u"0", GetSettingsIniPath(context));
}

void RefreshQualitySets(DriverContext* context) {
  if (context == nullptr) return;
  DriverMutexGuard guard(context);
  PushDevmodeHistory(context);
  const int32_t count = GetQualityCount(context);
  for (int32_t n = 0; n < count; ++n) {
    // The order matters: the data copy is loaded first and the set's own file over it, so that
    // where both hold a value the set's file wins, and the combined result is then saved.
    ApplyQualityDataFileByIndex(context, n);
    ApplyQualitySetByIndex(context, n);
    SaveQualitySetByIndex(context, n);
  }
  RestoreDevmodeHistory(context, 1);
}

// ---------------------------------------------------------------- stamps

int32_t GetStampCount(DriverContext* context) {
  return ReadCount(GetLanguageSection(context), u"StampCount", GetSettingsIniPath(context));
}

// Takes no guard and applies no limit. The callers here hold DriverMutex and pass values from 0 to
// 256.
void SetStampCount(DriverContext* context, int32_t count) {
  WriteIniString(GetLanguageSection(context), u"StampCount", DecimalText(count).c_str(), GetSettingsIniPath(context));
}

// The buffer must hold 32 characters. The number is formatted first and the language code
// appended, with the whole cut to 31 characters: index 5 and a code "EN" give "Stamp5EN".
void FormatStampKey(WCHAR* buffer, int32_t index, int32_t /*reserved*/, DriverContext* context) {
  char text[kKeyChars];
  std::snprintf(text, sizeof text, "Stamp%d", index);
  Widen(buffer, text, 32);
  std::u16string key = buffer;
  key += GetLanguageCode(context);
  size_t i = 0;
  for (; i < key.size() && i + 1 < 32; ++i) buffer[i] = key[i];
  buffer[i] = 0;
}

int32_t ApplyStampFromFile(const WCHAR* path, int32_t /*reserved*/, int32_t index, DriverContext* context) {
  if (context == nullptr || index < 0) return 0;
  WCHAR section[kKeyChars] = {};
  FormatStampKey(section, index, 0, context);
  // The transfer takes its section from the context, so the stamp's section name stands in for the
  // usual one until this object goes out of scope.
  ScopedSectionName swap(context, section);
  return LoadSettingFile(context->printer, path, kSettingStampItems, context);
}

int32_t ApplyStamp(DriverContext* context, int32_t index) {
  if (context == nullptr || index < 0) return 0;
  const int32_t result = ApplyStampFromFile(GetSettingsIniPath(context), 0, index, context);
  // Set after the load, so that an index held in the loaded section cannot replace the one asked
  // for. It is set even when the load returned 0.
  SetItemValueMapped(context, items::tdmWmID, static_cast<ItemValue>(index));
  return result;
}

int32_t SaveStamp(DriverContext* context, int32_t index) {
  if (context == nullptr || index < 0 || index > kStampIndexNoCount) return 0;
  DriverMutexGuard guard(context);
  // Saving index 5 while the count is 3 raises the count to 6.
  if (index != kStampIndexNoCount && index >= GetStampCount(context)) SetStampCount(context, index + 1);
  // Set before the save so that the section records its own index. DeleteStamp relies on this: a
  // stamp applied as 3 and saved as 2 must not keep the 3.
  SetItemValueMapped(context, items::tdmWmID, static_cast<ItemValue>(index));
  WCHAR section[kKeyChars] = {};
  FormatStampKey(section, index, 0, context);
  int32_t result = 0;
  {
    // The inner block puts the section name back before the snapshots are dropped, which happens
    // even after a failed save because the count may have changed.
    ScopedSectionName swap(context, section);
    result = SaveSettingFile(context->printer, GetSettingsIniPath(context), kSettingStampItems, context);
  }
  FreePresetSnapshots(context);
  return result;
}

int32_t AddStamp(DriverContext* context) {
  if (context == nullptr) return -1;
  DriverMutexGuard guard(context);
  const int32_t index = GetStampCount(context);
  // The highest index handed out is 255, since 256 is kStampIndexNoCount and would be saved
  // without being counted.
  if (index >= kStoredListLimit) return -1;
  return SaveStamp(context, index) != 0 ? index : -1;
}

int32_t DeleteStamp(DriverContext* context, int32_t index) {
  if (context == nullptr) return 0;
  DriverMutexGuard guard(context);
  const int32_t count = GetStampCount(context);
  if (index < 0 || index >= count) return 0;
  PushDevmodeHistory(context);
  // The count starts from zero and SaveStamp raises it as stamps move. Deleting stamp 2 of 5 saves
  // 3 as 2 (count 3), then 4 as 3 (count 4), so after each move the count ends at the stamp just
  // written.
  SetStampCount(context, 0);
  for (int32_t c = index + 1; c < count; ++c) {
    ApplyStamp(context, c);
    SaveStamp(context, c - 1);
  }
  RestoreDevmodeHistory(context, 1);
  // Needed when the last stamp is deleted: the loop then does not run and the count would stay 0.
  // The old last section remains in the ini beyond the count.
  SetStampCount(context, count - 1);
  FreePresetSnapshots(context);
  return 1;
}

void RefreshStamps(DriverContext* context) {
  if (context == nullptr) return;
  DriverMutexGuard guard(context);
  PushDevmodeHistory(context);
  const int32_t count = GetStampCount(context);
  for (int32_t n = 0; n < count; ++n) {
    // Each stamp is read into the working settings and written back under its own index, so the
    // count does not change.
    ApplyStamp(context, n);
    SaveStamp(context, n);
  }
  RestoreDevmodeHistory(context, 1);
}

int32_t ReadStampCount(const WCHAR* path, const WCHAR* section, DriverContext* /*context*/) {
  return ReadCount(section, u"StampCount", path);
}

int32_t GetDefaultStampCount(DriverContext* context) {
  return ReadStampCount(GetDriverDataFilePath(context), GetLanguageSection(context), context);
}

// Unlike ApplyStamp, this does not set tdmWmID to the index, which here numbers a stamp of the
// driver data file.
int32_t ApplyDefaultStamp(DriverContext* context, int32_t index) {
  return ApplyStampFromFile(GetDriverDataFilePath(context), 0, index, context);
}

void ReloadSelectedStamp(DriverContext* context) {
  if (context == nullptr || GetItemValue(context, items::tdmFuncSelectWaterMark) == 0) return;
  const auto kind = static_cast<int32_t>(GetItemValue(context, items::tdmWmKind));
  // Any other kind leaves the stamp members as they stand.
  if (kind != 0 && kind != 1 && kind != 2 && kind != 3 && kind != 128) return;
  ApplyStamp(context, static_cast<int32_t>(GetItemValue(context, items::tdmWmID)));
}

void LoadQualityListSetting(DriverContext* context) {
  if (context == nullptr || static_cast<uint32_t>(GetItemValue(context, items::tdmUseUserMacro)) != 1) return;
  int32_t macro = static_cast<int32_t>(GetItemValue(context, items::tdmUserPrintMacro));
  if (!((macro >= 32 && macro <= 39) || macro == 160)) return;
  // The constraint DLL knows only the eight quality lists.
  if (macro == 160 && IsConstraintBuild()) return;
  char key8[32];
  // Macro 34 gives "QualityList2", and 160 gives "QualityList128", an entry outside the eight sets
  // that 32 to 39 select.
  std::snprintf(key8, sizeof key8, "QualityList%d", macro - 32);
  WCHAR key[32] = {};
  for (size_t i = 0; key8[i] != '\0' && i + 1 < std::size(key); ++i) key[i] = static_cast<WCHAR>(key8[i]);
  WCHAR path[kQualityListPathChars] = {};
  ReadIniString(GetPrinterSectionName(context), key, u"", path, kQualityListPathChars, GetSettingsIniPath(context));
  LoadSettingFile(context->printer, path, kQualityListLoadFlags, context);
  // The administrator-lock page shows the set's name too; the graphics DLL
  // has no use for it.
  if ((GetMergeFlags(context) & kMergeAdminLocks) != 0 && GetDriverDllKind() != DriverDllKind::kGraphics)
    LoadQualitySetName(context, key);
}
