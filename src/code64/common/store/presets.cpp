// Presets: the preset list of the settings ini, applying and saving a
// preset through the setting-file transfer, the per-context snapshots of
// applied presets, the naming of new user setting files and the refresh of
// all presets.
#include "code64/common/store/presets.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/message_handler.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "item_numbers.h"

namespace {

constexpr DWORD kListPathChars = 260;
constexpr DWORD kListTextChars = kScratchTextChars;  // names and comments are read up to 1025 characters
constexpr DWORD kReadonlyChars = 16;
constexpr int32_t kUserFileNumbers = 10000;
constexpr UINT kPresetWarningId = 10023;
constexpr uint32_t kPresetLoadFlags = kSettingNoMessage | kSettingPresetItems;

// Warning 10023 (the resource text, captioned with the printer name, owned
// by the active window), shown by the interface DLL's message boxes; in
// the other DLLs the fallback is reported by ApplyPreset's result alone.
void ShowPresetWarning(DriverContext* context, UINT string_id) {
  if (IsConstraintBuild()) return;
  ShowStoreWarning(context, nullptr, string_id, nullptr);
}


std::u16string ReadText(DriverContext* context, const std::u16string& key, DWORD chars) {
  std::u16string text(chars, u'\0');
  const DWORD length = ReadIniString(GetPrinterSectionName(context), key.c_str(), u"", text.data(), chars,
                                     GetSettingsIniPath(context));
  text.resize(length < chars ? length : chars - 1);
  return text;
}

bool WriteText(DriverContext* context, const std::u16string& key, const WCHAR* value) {
  return WriteIniString(GetPrinterSectionName(context), key.c_str(), value, GetSettingsIniPath(context)) != FALSE;
}

std::u16string PresetKey(int32_t index, int32_t kind) {
  WCHAR key[kPresetKeyChars] = {};
  FormatPresetKey(key, index, kind);
  return key;
}

std::u16string ReadPresetPath(DriverContext* context, const std::u16string& key) {
  return ReadText(context, key, kListPathChars);
}

// The index 0 to 15 whose path key is `key`, else -1.
int32_t PresetIndexOfKey(const WCHAR* key) {
  if (key == nullptr) return -1;
  for (int32_t index = 0; index < kPresetMaxCount; ++index) {
    if (PresetKey(index, kPresetKindPath) == key) return index;
  }
  return -1;
}

bool IsValidIndex(int32_t index) { return index >= 0 && index < kPresetMaxCount; }

bool FileExists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// An 8-bit text field of the working DEVMODE and its size.
char* TextField(DriverContext* context, ItemNumber item, uint32_t* size) {
  *size = 0;
  ItemDescriptor* descriptor = context != nullptr ? FindItem(context, item) : nullptr;
  if (descriptor == nullptr) return nullptr;
  uint8_t* field = GetItemFieldAddress(context, descriptor);
  if (field == nullptr) return nullptr;
  *size = FieldSizeOf(descriptor->size_type);
  return reinterpret_cast<char*>(field);
}

// Converts the text into the field, cut to the field and always terminated.
void StoreTextField(DriverContext* context, ItemNumber item, const WCHAR* text) {
  uint32_t size = 0;
  char* field = TextField(context, item, &size);
  if (field == nullptr || size == 0) return;
  ConvertWideToAnsi(field, text, static_cast<int>(size - 1));
  field[size - 1] = 0;
}

// The field's text as UTF-16; a field without a terminator ends at its size.
std::u16string LoadTextField(DriverContext* context, ItemNumber item) {
  uint32_t size = 0;
  const char* field = TextField(context, item, &size);
  if (field == nullptr || size == 0) return {};
  std::string narrow(field, strnlen(field, size));
  std::u16string wide(narrow.size() + 1, u'\0');
  ConvertAnsiToWide(wide.data(), narrow.c_str(), static_cast<int>(wide.size()));
  wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
  return wide;
}

// Name and comment of the key's entry into wdmPresetName and
// wdmPresetComment.
void LoadNameAndComment(DriverContext* context, const std::u16string& key) {
  StoreTextField(context, items::wdmPresetName, ReadText(context, key + u"Name", kListTextChars).c_str());
  StoreTextField(context, items::wdmPresetComment, ReadText(context, key + u"Comment", kListTextChars).c_str());
}

// The stamp that the applied preset selects: reloaded from its section when
// it exists, else the watermark is switched off.
void CheckPresetStamp(DriverContext* context) {
  const bool on = GetItemValue(context, items::tdmFuncSelectWaterMark) != 0;
  const auto stamp = static_cast<int32_t>(GetItemValueMapped(context, items::tdmWmID));
  if (on && stamp >= 0 && stamp < GetStampCount(context)) {
    const auto kind = static_cast<int32_t>(GetItemValue(context, items::tdmWmKind));
    if (kind >= 1 && kind <= 3) {
      ApplyStamp(context, stamp);
      SetItemValueMapped(context, items::tdmWmID, static_cast<ItemValue>(stamp));
    }
    return;
  }
  SetItemValue(context, items::tdmFuncSelectWaterMark, 0);
  SetItemValue(context, items::tdmWmID, 0);
}

// "user" followed by four digits and ".qst", in any case.
bool IsUserSettingFileName(const WCHAR* name) {
  if (name == nullptr) return false;
  const std::u16string text = name;
  if (text.size() != 12) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  const char16_t pattern[] = u"user####.qst";
  for (size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == u'#') {
      if (text[i] < u'0' || text[i] > u'9') return false;
    } else if (lower(text[i]) != pattern[i]) {
      return false;
    }
  }
  return true;
}

bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// ---------------------------------------------------------------- snapshot store

// The sixteen snapshot blocks of a context, with the state block they were
// made for: a context that reuses the address of a freed one must not see
// its predecessor's snapshots.
struct SnapshotBlock {
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  uint32_t used = 0;
};
struct SnapshotSet {
  const ContextState* state = nullptr;
  std::array<SnapshotBlock, kPresetMaxCount> blocks{};
};

std::mutex g_snapshot_lock;
std::map<const DriverContext*, SnapshotSet>& SnapshotSets() {
  static std::map<const DriverContext*, SnapshotSet> sets;
  return sets;
}

void FreeBlocks(SnapshotSet& set) {
  for (SnapshotBlock& block : set.blocks) {
    if (block.data != nullptr) HeapFree(GetProcessHeap(), 0, block.data);
    block = SnapshotBlock{};
  }
}

// The context's set, created on demand; a set left by another context at
// the same address is freed first. Called with the lock held.
SnapshotSet* FindSet(DriverContext* context, bool create) {
  auto& sets = SnapshotSets();
  auto it = sets.find(context);
  if (it != sets.end() && it->second.state != context->state) {
    FreeBlocks(it->second);
    sets.erase(it);
    it = sets.end();
  }
  if (it == sets.end()) {
    if (!create) return nullptr;
    it = sets.emplace(context, SnapshotSet{}).first;
    it->second.state = context->state;
  }
  return &it->second;
}

bool IsSnapshotMember(const ItemDescriptor& descriptor) {
  return (descriptor.state & (kStatePresetMask | kStateStampMask)) != 0 && FieldSizeOf(descriptor.size_type) != 0;
}

// The bytes the members take, in item-dictionary order.
uint32_t MemberBytes(DriverContext* context) {
  uint32_t total = 0;
  for (int i = 0; i < context->items->count; ++i) {
    const ItemDescriptor& descriptor = context->items->rows[i];
    if (IsSnapshotMember(descriptor) && GetItemFieldAddress(context, &descriptor) != nullptr)
      total += FieldSizeOf(descriptor.size_type);
  }
  return total;
}

bool CaptureSnapshot(DriverContext* context, SnapshotBlock& block) {
  const uint32_t total = MemberBytes(context);
  if (total == 0) return false;
  if (block.capacity < total) {
    // The membership can grow (stamp members of some builds): re-size.
    auto* data = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, total));
    if (data == nullptr) return false;
    if (block.data != nullptr) HeapFree(GetProcessHeap(), 0, block.data);
    block.data = data;
    block.capacity = total;
  }
  uint32_t at = 0;
  for (int i = 0; i < context->items->count; ++i) {
    const ItemDescriptor& descriptor = context->items->rows[i];
    if (!IsSnapshotMember(descriptor)) continue;
    const uint8_t* field = GetItemFieldAddress(context, &descriptor);
    if (field == nullptr) continue;
    const uint32_t size = FieldSizeOf(descriptor.size_type);
    std::memcpy(block.data + at, field, size);
    at += size;
  }
  block.used = at;
  return true;
}

bool ApplySnapshot(DriverContext* context, const SnapshotBlock& block) {
  if (block.data == nullptr || block.used == 0 || MemberBytes(context) != block.used) return false;
  uint32_t at = 0;
  for (int i = 0; i < context->items->count; ++i) {
    const ItemDescriptor& descriptor = context->items->rows[i];
    if (!IsSnapshotMember(descriptor)) continue;
    uint8_t* field = GetItemFieldAddress(context, &descriptor);
    if (field == nullptr) continue;
    const uint32_t size = FieldSizeOf(descriptor.size_type);
    const uint8_t* stored = block.data + at;
    const uint32_t type = TypeCodeOf(descriptor.size_type);
    if (IsBitType(type)) {
      // A one-bit item shares its field with others: only its bit moves.
      const uint32_t bit = type - kTypeFirstBit;
      const uint32_t byte = bit / 8;
      const auto mask = static_cast<uint8_t>(1u << (bit % 8));
      if (byte < size) field[byte] = static_cast<uint8_t>((field[byte] & ~mask) | (stored[byte] & mask));
    } else {
      std::memcpy(field, stored, size);
    }
    at += size;
  }
  return true;
}

// Loads a preset's file; the load status, or kSettingFileUnreadable for a
// path that may not be opened.
int32_t LoadPresetFile(DriverContext* context, const std::u16string& path, uint32_t flags) {
  SetSettingFileLoadStatus(context, kSettingFileLoaded);
  if (!IsConfinedSettingPath(context, path.c_str())) return kSettingFileUnreadable;
  LoadSettingFile(context->printer, path.c_str(), flags, context);
  // A result of 0 with status 0 only means some keys were missing: the
  // others were loaded.
  return GetSettingFileLoadStatus(context);
}

}  // namespace

// ---------------------------------------------------------------- stored lists

int32_t ReadStoredListCount(DriverContext* context, const StoredList& list) {
  if (context == nullptr) return 0;
  const auto value = static_cast<int32_t>(
      ReadIniInt(GetPrinterSectionName(context), list.count_key, 0, GetSettingsIniPath(context)));
  if (value < 0) return 0;
  return list.max_count > 0 && value > list.max_count ? list.max_count : value;
}

std::u16string FormatStoredListKey(const StoredList& list, int32_t index, const char16_t* suffix) {
  std::u16string key = list.key_prefix;
  key += DecimalText(index);
  if (suffix != nullptr) key += suffix;
  return key;
}

// ---------------------------------------------------------------- list

int32_t GetPresetCount(DriverContext* context) { return ReadStoredListCount(context, kPresetList); }

void FormatPresetKey(WCHAR* buffer, int32_t index, int32_t kind) {
  if (buffer == nullptr) return;
  const char16_t* suffix = kind == kPresetKindName ? u"Name" : kind == kPresetKindComment ? u"Comment" : nullptr;
  const std::u16string key = FormatStoredListKey(kPresetList, index, suffix);
  const size_t length = key.size() < static_cast<size_t>(kPresetKeyChars) ? key.size() : kPresetKeyChars - 1;
  key.copy(buffer, length);
  buffer[length] = 0;
}

std::vector<PresetEntry> ListPresets(DriverContext* context) {
  std::vector<PresetEntry> entries;
  if (context == nullptr) return entries;
  DriverMutexLock lock(context);
  const int32_t count = GetPresetCount(context);
  for (int32_t index = 0; index < count; ++index) {
    const std::u16string key = PresetKey(index, kPresetKindPath);
    entries.push_back({ReadPresetPath(context, key), ReadText(context, key + u"Name", kListTextChars),
                       ReadText(context, key + u"Comment", kListTextChars)});
  }
  return entries;
}

int32_t FindPresetByName(DriverContext* context, const WCHAR* name, int32_t preferred) {
  if (context == nullptr || name == nullptr) return -1;
  const std::u16string wanted = name;
  DriverMutexLock lock(context);
  const int32_t count = GetPresetCount(context);
  int32_t found = -1;
  for (int32_t index = 0; index < count; ++index) {
    if (ReadText(context, PresetKey(index, kPresetKindName), kListTextChars) != wanted) continue;
    if (index == preferred) return index;
    if (found < 0) found = index;
  }
  return found;
}

int32_t AppendPreset(DriverContext* context, const WCHAR* path, const WCHAR* name, const WCHAR* comment) {
  if (context == nullptr || !IsConfinedSettingPath(context, path)) return -1;
  DriverMutexLock lock(context);
  const int32_t index = GetPresetCount(context);
  if (index >= kPresetMaxCount) return -1;
  const std::u16string key = PresetKey(index, kPresetKindPath);
  if (!WriteText(context, key, path) || !WriteText(context, key + u"Name", name != nullptr ? name : u"") ||
      !WriteText(context, key + u"Comment", comment != nullptr ? comment : u"") ||
      !WriteText(context, kPresetList.count_key, DecimalText(index + 1).c_str()))
    return -1;
  UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll);
  return index;
}

int32_t AddPreset(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return -1;
  DriverMutexLock lock(context);
  if (GetPresetCount(context) >= kPresetMaxCount) return -1;
  WCHAR path[kStatePathChars] = {};
  if (MakeFreeUserSettingFileName(context, path, kStatePathChars) == 0) return -1;
  if (SaveSettingFile(context->printer, path, kSettingPresetItems, context) == 0) {
    DeleteFileW(path);
    return -1;
  }
  const int32_t index = AppendPreset(context, path, LoadTextField(context, items::wdmPresetName).c_str(),
                                     LoadTextField(context, items::wdmPresetComment).c_str());
  if (index < 0) DeleteFileW(path);
  return index;
}

int32_t ClearPresetList(DriverContext* context) {
  if (context == nullptr) return 0;
  DriverMutexLock lock(context);
  const bool written = WriteText(context, kPresetList.count_key, u"0");
  UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll);
  return written ? 1 : 0;
}

int32_t DeletePreset(DriverContext* context, int32_t index) {
  if (context == nullptr) return 0;
  DriverMutexLock lock(context);
  const int32_t count = GetPresetCount(context);
  if (index < 0 || index >= count) return 0;
  const std::u16string removed = ReadPresetPath(context, PresetKey(index, kPresetKindPath));
  for (int32_t c = index + 1; c < count; ++c) {
    const std::u16string from = PresetKey(c, kPresetKindPath);
    const std::u16string to = PresetKey(c - 1, kPresetKindPath);
    WriteText(context, to, ReadPresetPath(context, from).c_str());
    WriteText(context, to + u"Name", ReadText(context, from + u"Name", kListTextChars).c_str());
    WriteText(context, to + u"Comment", ReadText(context, from + u"Comment", kListTextChars).c_str());
  }
  const std::u16string last = PresetKey(count - 1, kPresetKindPath);
  WriteText(context, last, nullptr);
  WriteText(context, last + u"Name", nullptr);
  WriteText(context, last + u"Comment", nullptr);
  WriteText(context, kPresetList.count_key, DecimalText(count - 1).c_str());
  UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll);

  // A user file made for this preset goes with it, unless another entry
  // names it too.
  if (IsUserSettingFileName(FindFileNamePart(removed.c_str())) && IsConfinedSettingPath(context, removed.c_str())) {
    bool named = false;
    for (int32_t c = 0; c < count - 1 && !named; ++c)
      named = EqualsIgnoringCase(ReadPresetPath(context, PresetKey(c, kPresetKindPath)), removed);
    if (!named) DeleteFileW(removed.c_str());
  }
  return 1;
}

// ---------------------------------------------------------------- fields

char* GetPresetNameField(DriverContext* context) {
  uint32_t size = 0;
  return TextField(context, items::wdmPresetName, &size);
}

char* GetPresetCommentField(DriverContext* context) {
  uint32_t size = 0;
  return TextField(context, items::wdmPresetComment, &size);
}

void LoadPresetNameAndComment(DriverContext* context, int32_t index) {
  if (context == nullptr || !IsValidIndex(index)) return;
  LoadNameAndComment(context, PresetKey(index, kPresetKindPath));
}

// ---------------------------------------------------------------- snapshots

int32_t UpdatePresetSnapshot(DriverContext* context, const WCHAR* key, int32_t mode) {
  if (context == nullptr) return 0;
  std::lock_guard guard(g_snapshot_lock);
  if (mode == kSnapshotForget || mode == kSnapshotFreeAll) {
    // This store owns the blocks: forgetting a context's snapshots frees
    // them, as nothing else refers to them.
    auto& sets = SnapshotSets();
    if (auto it = sets.find(context); it != sets.end()) {
      FreeBlocks(it->second);
      sets.erase(it);
    }
    return 0;
  }
  if (mode != kSnapshotApply && mode != kSnapshotCapture) return 0;
  if (context->items == nullptr || context->devmode == nullptr) return 0;
  const int32_t index = PresetIndexOfKey(key);
  if (index < 0) return 0;
  SnapshotSet* set = FindSet(context, mode == kSnapshotCapture);
  if (set == nullptr) return 0;
  if (mode == kSnapshotApply) return ApplySnapshot(context, set->blocks[index]) ? 1 : 0;
  return CaptureSnapshot(context, set->blocks[index]) ? 1 : 0;
}

// ---------------------------------------------------------------- apply

namespace {

// The constraint DLL's apply: the preset's file (preset 0's when the entry
// names none) is loaded as it is, and a refused load is left to the caller,
// who reads the setting-file load status; nothing is shown, the entry is
// kept and no other preset is tried. No snapshot is applied and the name
// and comment fields stay as they are. 1 when the file loaded, else 0.
int32_t ApplyPresetSilently(DriverContext* context, const WCHAR* key) {
  int32_t status = kSettingFileLoaded;
  {
    DriverMutexLock lock(context);
    std::u16string path = ReadPresetPath(context, key);
    if (path.empty()) path = ReadPresetPath(context, PresetKey(0, kPresetKindPath));
    status = LoadPresetFile(context, path, kPresetLoadFlags);
    CheckPresetStamp(context);
    // A refused load left the earlier settings in place: they are not
    // this preset's, so they do not become its snapshot.
    if (!IsSettingFileRefused(status)) UpdatePresetSnapshot(context, key, kSnapshotCapture);
  }
  SendChapterRecheckEvent(context);
  // The event's modules may load files of their own: the preset's status
  // is the one the caller reads.
  SetSettingFileLoadStatus(context, status);
  return status == kSettingFileLoaded ? kPresetApplied : kPresetNotApplied;
}

}  // namespace

int32_t ApplyPreset(DriverContext* context, const WCHAR* key) {
  if (context == nullptr || context->devmode == nullptr || PresetIndexOfKey(key) < 0) return kPresetNotApplied;
  if (IsConstraintBuild()) return ApplyPresetSilently(context, key);
  if (UpdatePresetSnapshot(context, key, kSnapshotApply) != 0) return kPresetApplied;

  const std::u16string preset_key = key;
  int32_t result = kPresetApplied;
  {
    DriverMutexLock lock(context);
    std::u16string path = ReadPresetPath(context, preset_key);
    const std::u16string fallback = ReadPresetPath(context, PresetKey(0, kPresetKindPath));
    if (path.empty()) path = fallback;
    if (LoadPresetFile(context, path, kPresetLoadFlags) != kSettingFileLoaded) {
      // The entry stays: the file may be usable again (another language,
      // a passing sharing violation), so only this apply falls back.
      result = kPresetFellBack;
      if (!EqualsIgnoringCase(path, fallback)) LoadPresetFile(context, fallback, kSettingPresetItems);
      SetSettingFileLoadStatus(context, kSettingFileLoaded);
    }
    LoadNameAndComment(context, preset_key);
    CheckPresetStamp(context);
    // A fallen-back preset is not captured, so its next apply tries its own
    // file again.
    if (result == kPresetApplied) UpdatePresetSnapshot(context, key, kSnapshotCapture);
  }
  if (result == kPresetFellBack) ShowPresetWarning(context, kPresetWarningId);
  SendChapterRecheckEvent(context);
  return result;
}

int32_t ApplyPresetByIndex(DriverContext* context, int32_t index) {
  if (context == nullptr) return kPresetNotApplied;
  // An index past the stored presets whose entry names no setting file (a
  // printer that has no presets yet) has nothing to load and no file to
  // warn about.
  if (!IsValidIndex(index) ||
      (index >= GetPresetCount(context) && ReadPresetPath(context, PresetKey(index, kPresetKindPath)).empty())) {
    // The constraint DLL's settings keep the name and comment they have.
    if (IsConstraintBuild()) return kPresetNotApplied;
    StoreTextField(context, items::wdmPresetName, u"");
    StoreTextField(context, items::wdmPresetComment, u"");
    return kPresetNotApplied;
  }
  return ApplyPreset(context, PresetKey(index, kPresetKindPath).c_str());
}

int32_t ApplyPresetDataFile(DriverContext* context, int32_t index) {
  if (context == nullptr || context->devmode == nullptr || !IsValidIndex(index)) return 0;
  const std::u16string key = PresetKey(index, kPresetKindPath);
  DriverMutexLock lock(context);
  const std::u16string path = ReadPresetPath(context, key);
  SetSettingFileLoadStatus(context, kSettingFileLoaded);
  if (path.empty()) return 0;

  WCHAR name[MAX_PATH] = {};
  WCHAR data_copy[MAX_PATH] = {};
  if (!ReplaceFileExtension(name, FindFileNamePart(path.c_str()), u"qsd", MAX_PATH) ||
      BuildDataRootPath(data_copy, MAX_PATH, name, context)[0] == 0 || !IsConfinedSettingPath(context, data_copy) ||
      !FileExists(data_copy))
    return 0;
  if (UpdatePresetSnapshot(context, key.c_str(), kSnapshotApply) != 0) return 0;

  int32_t result = 0;
  {
    // The data copy keeps its items under the UI language's code.
    const std::u16string code = GetContextLanguageCode(context);
    ScopedSectionName swap(context, code.c_str());
    result = LoadSettingFile(context->printer, data_copy, kPresetLoadFlags, context);
  }
  // A refused data copy (another model, language or version, unreadable)
  // gave nothing: the DEVMODE still holds whatever was there before, which
  // must not become this preset's snapshot.
  const int32_t status = GetSettingFileLoadStatus(context);
  if (IsSettingFileRefused(status)) return 0;
  LoadNameAndComment(context, key);
  CheckPresetStamp(context);
  UpdatePresetSnapshot(context, key.c_str(), kSnapshotCapture);
  SendChapterRecheckEvent(context);
  SetSettingFileLoadStatus(context, status);
  return result;
}

// ---------------------------------------------------------------- save

int32_t SavePresetFile(DriverContext* context, const WCHAR* key) {
  if (context == nullptr || context->devmode == nullptr || PresetIndexOfKey(key) < 0) return 0;
  DriverMutexLock lock(context);
  const std::u16string path = ReadPresetPath(context, key);
  if (!IsConfinedSettingPath(context, path.c_str())) return 0;
  const int32_t result = SaveSettingFile(context->printer, path.c_str(), kSettingPresetItems, context);
  UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll);
  return result;
}

int32_t SavePresetFileByIndex(DriverContext* context, int32_t index) {
  if (!IsValidIndex(index)) return 0;
  return SavePresetFile(context, PresetKey(index, kPresetKindPath).c_str());
}

int32_t SavePreset(DriverContext* context, const WCHAR* key) {
  if (context == nullptr || context->devmode == nullptr || PresetIndexOfKey(key) < 0) return 0;
  DriverMutexLock lock(context);
  const int32_t result = SavePresetFile(context, key);
  if (result == 0) return 0;
  // Name and comment follow the file only once it holds the settings.
  const std::u16string name_key = std::u16string(key) + u"Name";
  const std::u16string comment_key = std::u16string(key) + u"Comment";
  if (!WriteText(context, name_key, LoadTextField(context, items::wdmPresetName).c_str()) ||
      !WriteText(context, comment_key, LoadTextField(context, items::wdmPresetComment).c_str()))
    return 0;
  return result;
}

int32_t SavePresetByIndex(DriverContext* context, int32_t index) {
  if (!IsValidIndex(index)) return 0;
  return SavePreset(context, PresetKey(index, kPresetKindPath).c_str());
}

// ---------------------------------------------------------------- files

int32_t IsSettingFileWritable(DriverContext* context, const WCHAR* file) {
  if (context == nullptr || file == nullptr || file[0] == 0) return 1;
  return ReadIniInt(GetPrinterName(context), u"Readonly", 0, file) == 1 ? 0 : 1;
}

int32_t IsPresetWritable(DriverContext* context, int32_t index) {
  if (context == nullptr || !IsValidIndex(index)) return 0;
  const std::u16string path = ReadPresetPath(context, PresetKey(index, kPresetKindPath));
  // A refused path is never opened; a save gives the preset a file of its
  // own instead (EnsurePresetFileName).
  if (!path.empty() && !IsConfinedSettingPath(context, path.c_str())) return 1;
  return IsSettingFileWritable(context, path.c_str());
}

int32_t MakeFreeUserSettingFileName(DriverContext* context, WCHAR* destination, size_t capacity) {
  if (destination == nullptr || capacity == 0) return 0;
  destination[0] = 0;
  if (context == nullptr || context->state == nullptr) return 0;
  WCHAR folder[MAX_PATH] = {};
  const bool shared = IsSharedEnvironmentCached(context->printer) != 0 &&
                      (context->state->mode & kModeConversionRunning) == 0;
  if (shared ? !GetPrinterDataFolder(context, folder, MAX_PATH) : GetDataRootFolder(folder, MAX_PATH, context) == 0)
    return 0;
  const std::u16string base = folder;
  for (int32_t number = 0; number < kUserFileNumbers; ++number) {
    char text[16];
    std::snprintf(text, sizeof text, "\\user%04d.qst", static_cast<int>(number));
    std::u16string candidate = base;
    for (const char* p = text; *p != 0; ++p) candidate.push_back(static_cast<char16_t>(*p));
    if (candidate.size() >= capacity || candidate.size() >= MAX_PATH) return 0;
    // Creating the file is the reservation: a name whose file exists, even
    // an empty one that another process has just made, is taken.
    HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED ||
          error == ERROR_SHARING_VIOLATION)
        continue;
      return 0;  // the folder cannot take a file: no number will do
    }
    CloseHandle(file);
    candidate.copy(destination, candidate.size());
    destination[candidate.size()] = 0;
    return 1;
  }
  return 0;
}

int32_t EnsurePresetFileName(DriverContext* context, int32_t index) {
  if (context == nullptr || !IsValidIndex(index)) return 0;
  DriverMutexLock lock(context);
  const std::u16string key = PresetKey(index, kPresetKindPath);
  const std::u16string path = ReadPresetPath(context, key);
  const bool shipped = path.size() >= 3 && (path.back() == u'r' || path.back() == u'R');
  if (!path.empty() && !shipped && IsConfinedSettingPath(context, path.c_str())) return 1;
  WCHAR fresh[kStatePathChars] = {};
  if (MakeFreeUserSettingFileName(context, fresh, kStatePathChars) == 0) return 0;
  if (!WriteText(context, key, fresh)) {
    DeleteFileW(fresh);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- refresh

void RefreshPresets(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return;
  DriverMutexLock lock(context);
  PushDevmodeHistory(context);
  // The count is bounded: entries beyond the sixteenth are never followed.
  const int32_t count = GetPresetCount(context);
  for (int32_t n = 0; n < count; ++n) {
    const std::u16string path = ReadPresetPath(context, PresetKey(n, kPresetKindPath));
    WCHAR readonly[kReadonlyChars] = {};
    bool has_readonly = false;
    if (!path.empty() && IsConfinedSettingPath(context, path.c_str()))
      has_readonly = ReadIniString(GetPrinterName(context), u"Readonly", u"", readonly, kReadonlyChars,
                                   path.c_str()) > 0;
    // A refused data copy left the previous preset's values in the DEVMODE,
    // and a preset whose own file did not load holds preset 0's values:
    // saving either would overwrite the preset's file with them.
    ApplyPresetDataFile(context, n);
    if (IsSettingFileRefused(GetSettingFileLoadStatus(context))) continue;
    if (ApplyPresetByIndex(context, n) != kPresetApplied) continue;
    SavePresetByIndex(context, n);
    // The save rewrites the whole section and so drops the mark.
    if (has_readonly) WriteIniString(GetPrinterName(context), u"Readonly", readonly, path.c_str());
  }
  RestoreDevmodeHistory(context, 1);
}

// ---------------------------------------------------------------- list edits

namespace {

constexpr const char16_t* kEntrySuffixes[] = {u"", u"Name", u"Comment"};
constexpr int32_t kPresetNoneNumber = kPresetNumberBase - 1;  // tdmPresetNo of "no preset"

// The key of one part of entry index.
std::u16string EntryKey(int32_t index, const char16_t* suffix) { return PresetKey(index, kPresetKindPath) + suffix; }

// A moved value is read whole up to the list's text size, paths included,
// so that reordering never shortens what another writer stored.
std::u16string ReadPart(DriverContext* context, int32_t index, const char16_t* suffix) {
  return ReadText(context, EntryKey(index, suffix), kListTextChars);
}

// The word a preset without any name is shown with, before its number.
constexpr UINT kStringPreset = 200;

// The name a preset shows when the list stores none for it: the name its
// own file gives it (a shipped preset's file names it in the printer's or
// the language's section), else "Preset" and its place in the list, so
// that a list never shows a preset's key.
std::u16string FallbackPresetName(DriverContext* context, int32_t index) {
  const std::u16string path = ReadPart(context, index, u"");
  for (const WCHAR* section : {GetPrinterSectionName(context), GetContextLanguageCode(context)}) {
    if (path.empty() || section == nullptr || section[0] == 0) continue;
    WCHAR name[MAX_PATH] = {};
    ReadIniString(section, u"setname", u"", name, MAX_PATH, path.c_str());
    name[MAX_PATH - 1] = 0;
    if (name[0] != 0) return name;
  }
  WCHAR word[64] = {};
  LoadResourceString(context, kStringPreset, word, 64, 0);
  word[63] = 0;
  return std::u16string(word) + u" " + DecimalText(index + 1);
}

}  // namespace

int32_t FindPresetKeyIndex(const WCHAR* key) { return PresetIndexOfKey(key); }

int32_t ReadPresetKeyText(DriverContext* context, const WCHAR* key, int32_t kind, WCHAR* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = 0;
  const int32_t index = PresetIndexOfKey(key);
  if (context == nullptr || index < 0) return 0;
  const char16_t* suffix = kind == kPresetKindName ? u"Name" : kind == kPresetKindComment ? u"Comment" : u"";
  std::u16string text = ReadText(context, EntryKey(index, suffix), kListTextChars);
  if (kind == kPresetKindName && text.empty()) text = FallbackPresetName(context, index);
  const size_t length = text.size() < capacity ? text.size() : capacity - 1;
  text.copy(out, length);
  out[length] = 0;
  return 1;
}

int32_t SwapPresetEntries(DriverContext* context, int32_t a, int32_t b) {
  if (context == nullptr) return 0;
  DriverMutexLock lock(context);
  const int32_t count = GetPresetCount(context);
  if (a < 1 || b < 1 || a >= count || b >= count) return 0;
  bool written = true;
  if (a != b) {
    for (const char16_t* suffix : kEntrySuffixes) {
      const std::u16string key_a = EntryKey(a, suffix);
      const std::u16string key_b = EntryKey(b, suffix);
      const std::u16string value_a = ReadPart(context, a, suffix);
      const std::u16string value_b = ReadPart(context, b, suffix);
      written = WriteText(context, key_a, value_b.c_str()) && written;
      written = WriteText(context, key_b, value_a.c_str()) && written;
    }
  }
  UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll);
  return written ? 1 : 0;
}

int32_t RemovePresetEntry(DriverContext* context, int32_t index) {
  if (context == nullptr) return 0;
  DriverMutexLock lock(context);
  const int32_t count = GetPresetCount(context);
  if (index < 1 || index >= count) return 0;
  // The removed entry moves to the end one place at a time, so every
  // later entry keeps its order; then the end is emptied.
  for (int32_t at = index; at + 1 < count; ++at) {
    for (const char16_t* suffix : kEntrySuffixes) {
      WriteText(context, EntryKey(at, suffix), ReadPart(context, at + 1, suffix).c_str());
    }
  }
  for (const char16_t* suffix : kEntrySuffixes) WriteText(context, EntryKey(count - 1, suffix), u"");
  WriteText(context, kPresetList.count_key, DecimalText(count - 1).c_str());
  UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll);
  return 1;
}

int32_t FindRepeatedPresetName(const std::vector<std::u16string>& names, int32_t index, const std::u16string& typed) {
  const auto count = static_cast<int32_t>(names.size());
  if (index < 0) {
    for (int32_t i = 0; i < count; ++i) {
      for (int32_t j = i + 1; j < count; ++j) {
        if (names[static_cast<size_t>(i)] == names[static_cast<size_t>(j)]) return j;
      }
    }
    return -1;
  }
  for (int32_t j = 0; j < count; ++j) {
    if (j != index && names[static_cast<size_t>(j)] == typed) return index > 0 ? index : j;
  }
  return -1;
}

int32_t DecidePresetSave(int32_t current, int32_t found, int32_t count, uint32_t writable_mask, int32_t* preset) {
  int32_t target = found;
  if (preset != nullptr) *preset = -1;
  if (current > kPresetNoneNumber) {
    // A name that no preset has becomes the selected preset's new name.
    const int32_t selected = current - kPresetNumberBase;
    if (target < 0) {
      target = selected;
    } else if (target != selected) {
      return kPresetSaveOtherPreset;
    }
  }
  if (count >= kPresetMaxCount && target < 0) return kPresetSaveListFull;
  if (target >= 0) {
    // A preset outside the list or whose file is read-only is not chosen.
    // Preset 0 may be chosen: the dialog then selects it, and the sheet's
    // save leaves its file alone (it is the fallback of every other).
    const bool writable = target < kPresetMaxCount && target < count &&
                          ((writable_mask >> static_cast<uint32_t>(target)) & 1u) != 0;
    if (!writable) return kPresetSaveProtected;
  }
  if (preset != nullptr) *preset = target;
  if (target > 0 && current == kPresetNoneNumber) return kPresetSaveAskOverwrite;
  return kPresetSaveAccepted;
}

// ---------------------------------------------------------------- imports

namespace {

// The text up to the first terminator within `size` characters.
std::u16string BoundedString(const WCHAR* text, size_t size) {
  size_t length = 0;
  while (length < size && text[length] != 0) ++length;
  return std::u16string(text, length);
}

void AddFitting(std::vector<std::u16string>& paths, std::u16string path) {
  if (!path.empty() && path.size() < kImportPathChars) paths.push_back(std::move(path));
}

}  // namespace

std::u16string PresetNameFromFileName(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::u16string(name);
}

std::u16string JoinImportPath(std::u16string_view folder, std::u16string_view name) {
  if (folder.empty() || name.empty()) return {};
  const bool separated = folder.back() == u'\\';
  if (folder.size() + (separated ? 0 : 1) + name.size() >= kImportPathChars) return {};
  std::u16string path(folder);
  if (!separated) path += u'\\';
  path += name;
  return path;
}

std::vector<std::u16string> SplitImportSelection(const WCHAR* buffer, size_t size, bool terminator_form,
                                                 int32_t selected, uint32_t name_offset) {
  std::vector<std::u16string> paths;
  if (buffer == nullptr || size == 0) return paths;
  const std::u16string first = BoundedString(buffer, size);
  if (first.empty()) return paths;
  if (terminator_form) {
    if (selected < 2) {
      AddFitting(paths, first);
      return paths;
    }
    // The folder, then each name after its terminator, up to the count.
    size_t at = first.size() + 1;
    for (int32_t i = 0; i < selected && at < size; ++i) {
      const std::u16string name = BoundedString(buffer + at, size - at);
      if (name.empty()) break;
      AddFitting(paths, JoinImportPath(first, name));
      at += name.size() + 1;
    }
    return paths;
  }
  // The older form: the folder ends one character before the first name;
  // a blank after it separates several names.
  if (name_offset < 2 || name_offset >= first.size() || first.find(u' ', name_offset) == std::u16string::npos) {
    AddFitting(paths, first);
    return paths;
  }
  const std::u16string_view folder = std::u16string_view(first).substr(0, name_offset - 1);
  size_t start = name_offset;
  while (start < first.size()) {
    size_t end = first.find(u' ', start);
    if (end == std::u16string::npos) end = first.size();
    if (end > start) AddFitting(paths, JoinImportPath(folder, std::u16string_view(first).substr(start, end - start)));
    start = end + 1;
  }
  return paths;
}

int32_t ImportPresetFile(DriverContext* context, const WCHAR* path) {
  if (context == nullptr || path == nullptr || path[0] == 0) return -1;
  const std::u16string source = BoundedString(path, kImportPathChars);
  if (source.size() >= kImportPathChars) return -1;
  DriverMutexLock lock(context);
  if (GetPresetCount(context) >= kPresetMaxCount) return -1;

  // The chosen file's own name and comment, in its section of the printer.
  const WCHAR* printer = GetPrinterName(context);
  const char16_t* name_key = GetItemName(context, items::wdmPresetName);
  const char16_t* comment_key = GetItemName(context, items::wdmPresetComment);
  std::vector<WCHAR> name(kListTextChars, 0);
  std::vector<WCHAR> comment(kListTextChars, 0);
  if (printer != nullptr) {
    ReadIniString(printer, name_key != nullptr ? name_key : u"wdmPresetName", u"", name.data(), kListTextChars,
                  source.c_str());
    ReadIniString(printer, comment_key != nullptr ? comment_key : u"wdmPresetComment", u"", comment.data(),
                  kListTextChars, source.c_str());
  }
  name.back() = 0;
  comment.back() = 0;
  std::u16string preset_name = name.data();
  if (preset_name.empty()) preset_name = PresetNameFromFileName(source);

  // The list names only files of the driver's own folders: the file is
  // copied into a new user setting file, which is listed.
  WCHAR copy[kStatePathChars] = {};
  if (MakeFreeUserSettingFileName(context, copy, kStatePathChars) == 0) return -1;
  if (!CopyFileW(source.c_str(), copy, FALSE)) {
    DeleteFileW(copy);
    return -1;
  }
  const int32_t index = AppendPreset(context, copy, preset_name.c_str(), comment.data());
  if (index < 0) DeleteFileW(copy);
  return index;
}

void RecheckSelectedStamp(DriverContext* context) {
  if (context != nullptr && context->devmode != nullptr) CheckPresetStamp(context);
}

// ---------------------------------------------------------------- device values

void FreeSavedDeviceValues(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  if (context->state->saved_device_values != nullptr) HeapFree(GetProcessHeap(), 0, context->state->saved_device_values);
  context->state->saved_device_values = nullptr;
}

void CaptureSavedDeviceValues(DriverContext* context) {
  FreeSavedDeviceValues(context);
  if (context == nullptr || context->state == nullptr || context->items == nullptr) return;
  // A pair holds a number: a text item's value is the address of its
  // bytes, which neither fits the pair nor stays valid, so texts stay out.
  auto kept = [context](const ItemDescriptor& descriptor) {
    const uint32_t type = TypeCodeOf(descriptor.size_type);
    const bool number = (type >= kTypeSigned8 && type <= kTypeUnsigned32) || IsBitType(type);
    return number && (IsUnlistedExtendedField(&descriptor) || IsCustomMediaField(context, &descriptor));
  };
  size_t count = 0;
  for (int i = 0; i < context->items->count; ++i) count += kept(context->items->rows[i]) ? 1 : 0;
  if (count == 0) return;
  auto* pairs = static_cast<int32_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (count + 1) * 2 * sizeof(int32_t)));
  if (pairs == nullptr) return;
  size_t at = 0;
  for (int i = 0; i < context->items->count && at < count; ++i) {
    ItemDescriptor& descriptor = context->items->rows[i];
    if (!kept(descriptor)) continue;
    pairs[2 * at] = i;
    pairs[2 * at + 1] = static_cast<int32_t>(GetItemValueByDescriptor(context, &descriptor));
    ++at;
  }
  context->state->saved_device_values = pairs;  // ended by the zeroed pair
}

int32_t RestoreSavedDeviceValues(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->state->saved_device_values == nullptr) return 0;
  const int32_t* pairs = context->state->saved_device_values;
  for (size_t at = 0; pairs[2 * at] != 0 || pairs[2 * at + 1] != 0; ++at) {
    const int32_t index = pairs[2 * at];
    if (context->items == nullptr || index < 0 || index >= context->items->count) continue;
    SetItemValueByDescriptor(context, &context->items->rows[index], static_cast<ItemValue>(pairs[2 * at + 1]));
  }
  FreeSavedDeviceValues(context);
  return 1;
}
