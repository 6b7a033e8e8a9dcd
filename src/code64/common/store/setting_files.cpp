// Setting files: the field loop over the item table for one section, the
// header and lock checks, the per-file extended items, the printer-wide
// section and the plain load and save with their follow-up steps.
#include "code64/common/store/setting_files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/store/driver_files.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/message_handler.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/job_items.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/devmode/devmode_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/devmode/field_validators.h"
#include "code64/common/devmode/public_devmode.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/ini_buffer.h"
#include "code64/common/store/ini_document.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_imports.h"
#include "code64/common/store/setting_sections.h"
#include "item_numbers.h"

// What the loads of one file found while a SettingFileReadOnce scope is
// open on the thread: each look at the file (its attributes, whether it
// opens, whether it reads as text, its whole text) is taken once and
// answered again to the next load of the same file, until the driver writes
// an ini file (IniWriteCount moves) or the scope ends.
struct SettingFileReadOnce::Kept {
  std::u16string path;
  uint64_t ini_writes = 0;
  std::optional<bool> attributes_read;
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  std::optional<bool> present;
  std::optional<bool> text_file;
  // The text as LoadIniBuffer gave it (empty when it gave none), its size and
  // the error of a failed read.
  std::optional<bool> loaded;
  std::string text;
  DWORD load_error = ERROR_SUCCESS;
};

namespace {

constexpr uint32_t kEventFieldVeto = 6;
constexpr uint32_t kEventSettingFileSaved = 24;
constexpr int kLastLoopIndex = 1335;       // items 1 to 1336
constexpr int kSkippedFirstIndex = 719;    // items 720 to 937 are never in the loop
constexpr int kSkippedLastIndex = 936;
constexpr int kUnnamedKeyLastIndex = 33;   // unnamed items up to here keep their number as key
constexpr DWORD kLockValueChars = 260;
// Messages of a refused file (with its path).
constexpr UINT kStringFileCut = 17250;
constexpr UINT kStringValueRefused = 17251;
constexpr UINT kStringNotText = 17252;
// The default of a lookup that tells a missing key from an empty value: no
// stored value is a lone control character.
constexpr char16_t kMissingText[] = u"\x01";

// The record of event 6: a module sets `answer` to 1 to keep the item out.
struct FieldVetoRecord {
  ItemDescriptor* descriptor;
  int32_t answer;
};
// The record of event 24.
struct SettingFileSavedRecord {
  uint32_t flags;
  const WCHAR* path;
};

// ---------------------------------------------------------------- warnings and the job-control exchange

void CopyName(WCHAR* destination, size_t capacity, const WCHAR* source) {
  size_t i = 0;
  if (source != nullptr) {
    for (; i + 1 < capacity && source[i] != 0; ++i) destination[i] = source[i];
  }
  destination[i] = 0;
}

// The interface DLL's message boxes show the warning with the file's path;
// in the other DLLs the refusal is reported through the status alone. The
// constraint DLL serves programs without a user: it never shows a warning
// at all. A load reads the model's section under the
// printer-name buffer, with the printer's own name kept aside: the box is
// captioned with the printer's name meanwhile, as every other box is.
void ShowWarningWithString(DriverContext* context, HWND owner, UINT message_id, const WCHAR* text) {
  if (IsConstraintBuild()) return;
  ContextState* state = context != nullptr ? context->state : nullptr;
  const bool aside = state != nullptr && state->saved_printer_name[0] != 0;
  WCHAR section[kStatePathChars] = {};
  if (aside) {
    CopyName(section, kStatePathChars, state->printer_name);
    CopyName(state->printer_name, kStatePathChars, state->saved_printer_name);
  }
  ShowStoreWarning(context, owner, message_id, text != nullptr ? text : u"");
  if (aside) CopyName(state->printer_name, kStatePathChars, section);
}
// The printer-interface DLL's load takes the user code from the job-control
// plug-in and gives it the loaded job items (all but the user code and the
// language); the graphics and constraint DLLs' loads never ask the plug-in.
void ExchangeJobControlItems(DriverContext* context) {
  if (GetDriverDllKind() != DriverDllKind::kInterface) return;
  constexpr uint32_t kLoadedJobItems = 30878;
  OpenJobControl(context);
  ReadJobItemsFromPlugin(context, kJobItemUserCode);
  WriteJobItemsToPlugin(context, kLoadedJobItems);
  CloseJobControl(context);
}

// ---------------------------------------------------------------- version conversion and merge

// The stored settings version when it is an older minor version of the
// model's (same major, lower minor), else none.
int32_t VersionToConvert(int32_t stored) {
  if (stored == kSettingsVersionNone || stored < 300 || kModelPrivateVersion < 300) return kSettingsVersionNone;
  if (CompareDriverVersions(static_cast<uint32_t>(stored), kModelPrivateVersion) != 1) return kSettingsVersionNone;
  return stored;
}

// Items read from a file of an older minor version are brought up to date
// by the model's conversion rule. The rule runs once the file's items are in
// the DEVMODE: its steps test and rewrite the values the older release
// wrote, which a run before the read would never see (and the read would
// then overwrite whatever the run changed). It runs on the whole DEVMODE,
// but only the items the file gave take its results: the other items are
// the current release's own and a step meant for older values must not
// rewrite them (a stamp section of an older release would otherwise turn
// the current N-up or duplex switch on). Without memory for the copies the
// items stay as read.
void ConvertStoredVersion(DriverContext* context, int32_t stored, const std::vector<ItemDescriptor*>& loaded) {
  if (stored == kSettingsVersionNone || loaded.empty()) return;
  const uint32_t size = GetDevmodeBufferSize();
  auto* copies = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size * 2));
  if (copies == nullptr) return;
  uint8_t* as_read = copies;
  uint8_t* converted = copies + size;
  uint8_t* devmode = context->devmode;
  std::memcpy(as_read, devmode, size);
  ConvertDevmodeVersion(static_cast<uint32_t>(stored), kModelPrivateVersion, context);
  std::memcpy(converted, devmode, size);
  std::memcpy(devmode, as_read, size);
  for (ItemDescriptor* descriptor : loaded) {
    if (IsBitType(TypeCodeOf(descriptor->size_type))) {
      context->devmode = converted;
      const ItemValue value = ReadItemField(context, descriptor);
      context->devmode = devmode;
      WriteItemField(context, descriptor, value);
      continue;
    }
    const uint8_t* field = GetItemFieldAddress(context, descriptor);
    const uint32_t bytes = FieldSizeOf(descriptor->size_type);
    if (field == nullptr || field < devmode) continue;
    const auto offset = static_cast<size_t>(field - devmode);
    if (offset > size || bytes > size - offset) continue;
    std::memcpy(devmode + offset, converted + offset, bytes);
  }
  HeapFree(GetProcessHeap(), 0, copies);
}

// The loaded DEVMODE goes through the merge like any DEVMODE from outside:
// a value the file holds that the model refuses is repaired there. The
// constraint DLL merges with the adjust mode off when the file turned it
// on (1), and turns it on again afterwards: the mode's own adjustments are
// left to the programs that negotiate the settings.
void MergeLoadedDevmode(DriverContext* context) {
  const bool adjust_off = IsConstraintBuild() && GetItemValue(context, items::tdmAdjustMode) == 1;
  if (adjust_off) SetItemValue(context, items::tdmAdjustMode, 0);
  MergeDevmode(context, nullptr, kMergeFlagsSettingFile);
  if (adjust_off) SetItemValue(context, items::tdmAdjustMode, 1);
}

// ---------------------------------------------------------------- small helpers

bool InRange(uint64_t item, uint64_t first, uint64_t last) { return item >= first && item <= last; }

bool HasMembership(const ItemDescriptor* descriptor, uint64_t mask) { return (descriptor->state & mask) != 0; }

// Items whose value is a text (8-bit or UTF-16).
bool IsTextItem(const ItemDescriptor* descriptor) {
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  return type == kTypeAnsiText || type == kTypeWideText || type == kTypeAnsiText2 || type == kTypeWideText2;
}

// Flags made only of the given bits (and not empty of them all).
bool OnlyBits(uint32_t flags, uint32_t allowed) { return (flags & ~allowed) == 0; }

using KeptSettingFile = SettingFileReadOnce::Kept;

thread_local KeptSettingFile* t_kept_setting_file = nullptr;

// The kept looks at `path`, emptied when the driver wrote an ini since they
// were taken; null outside a scope or for another file.
KeptSettingFile* KeptLooksAt(const WCHAR* path) {
  KeptSettingFile* kept = t_kept_setting_file;
  if (kept == nullptr || path == nullptr || std::u16string_view(path) != kept->path) return nullptr;
  if (kept->ini_writes != IniWriteCount()) {
    kept->attributes_read.reset();
    kept->present.reset();
    kept->text_file.reset();
    kept->loaded.reset();
    kept->text.clear();
    kept->ini_writes = IniWriteCount();
  }
  return kept;
}

BOOL SettingFileAttributes(const WCHAR* path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  KeptSettingFile* kept = KeptLooksAt(path);
  if (kept == nullptr) return GetFileAttributesExW(path, GetFileExInfoStandard, data);
  if (!kept->attributes_read) {
    kept->attributes_read = GetFileAttributesExW(path, GetFileExInfoStandard, &kept->attributes) != FALSE;
  }
  *data = kept->attributes;
  return *kept->attributes_read ? TRUE : FALSE;
}

bool IsSettingFilePresent(const WCHAR* path) {
  KeptSettingFile* kept = KeptLooksAt(path);
  if (kept == nullptr) return IsFilePresent(path);
  if (!kept->present) kept->present = IsFilePresent(path);
  return *kept->present;
}

bool IsKeptSettingFileText(const WCHAR* path) {
  KeptSettingFile* kept = KeptLooksAt(path);
  if (kept == nullptr) return IsSettingFileText(path);
  if (!kept->text_file) kept->text_file = IsSettingFileText(path);
  return *kept->text_file;
}

// LoadIniBuffer, from the kept text when the scope read it already; the
// block is the caller's either way (FreeIniBuffer).
char* LoadSettingFileText(const WCHAR* path, uint32_t* size) {
  KeptSettingFile* kept = KeptLooksAt(path);
  if (kept == nullptr) return LoadIniBuffer(path, size);
  if (!kept->loaded) {
    uint32_t read = 0;
    char* text = LoadIniBuffer(path, &read);
    kept->loaded = text != nullptr;
    kept->load_error = text != nullptr ? ERROR_SUCCESS : GetLastError();
    kept->text.assign(text != nullptr ? text : "", text != nullptr ? read : 0);
    if (size != nullptr) *size = read;
    return text;
  }
  if (size != nullptr) *size = 0;
  if (!*kept->loaded) {
    SetLastError(kept->load_error);
    return nullptr;
  }
  // The same block LoadIniBuffer hands out: the text and a NUL after it.
  auto* block = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kept->text.size() + 1));
  if (block == nullptr) return nullptr;
  std::memcpy(block, kept->text.data(), kept->text.size());
  if (size != nullptr) *size = static_cast<uint32_t>(kept->text.size());
  return block;
}

// True when the file exists and is larger than a setting file may be: it
// is neither read nor rewritten, not even through the profile functions.
bool IsOverSizeFile(const WCHAR* path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!SettingFileAttributes(path, &data)) return false;
  const uint64_t size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && size > kMaxIniFileSize;
}

bool IsPlainSave(uint32_t flags) { return flags == 0 || flags == 2 || flags == 0x8000 || flags == 0x8002; }
bool IsPlainLoad(uint32_t flags) { return flags == 0 || flags == 1 || flags == 0x8000 || flags == 0x8001; }

int32_t Value(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

bool HasCustomMediaTypes(DriverContext* context) {
  return HasModelFeature(12) != 0 && HasModelEntryFlag(context, 1) != 0;
}

// The fixed extended items kept by the printer section's own passes.
bool IsFixedExtendedItem(uint64_t item) {
  return InRange(item, 10001, 10011) || item == 10354 || item == 10355;
}
bool IsLockItem(uint64_t item) {
  return item == items::tdmLockInfoLockInfo || InRange(item, 10418, 10433) || item == 10442;
}

// Points a descriptor at a section and key for the duration of an access.
class ScopedBinding {
 public:
  ScopedBinding(ItemDescriptor* descriptor, const WCHAR* section, const WCHAR* key)
      : descriptor_(descriptor), group_(descriptor->group), key_(descriptor->key) {
    descriptor_->group = section;
    descriptor_->key = key;
  }
  ~ScopedBinding() {
    descriptor_->group = group_;
    descriptor_->key = key_;
  }
  ScopedBinding(const ScopedBinding&) = delete;
  ScopedBinding& operator=(const ScopedBinding&) = delete;

 private:
  ItemDescriptor* descriptor_;
  const char16_t* group_;
  const char16_t* key_;
};

// The key of an item in a setting file: its field name, else its number
// when its descriptor index is small; empty when it is not stored.
std::u16string FieldKey(const ItemDescriptor* descriptor, int index) {
  if (descriptor->side != nullptr && descriptor->side->field_name != nullptr && descriptor->side->field_name[0] != 0)
    return descriptor->side->field_name;
  if (index <= kUnnamedKeyLastIndex) return DecimalText(static_cast<int64_t>(descriptor->item));
  return {};
}

void MarkLoaded(DriverContext* context, ItemDescriptor* descriptor) {
  descriptor->state = (descriptor->state & ~kStateChangedMask) | kStateChanged;
  if (context->state != nullptr) context->state->modified = 1;
}

// The section of a transfer (before sanitising).
const WCHAR* ChooseSection(DriverContext* context, uint32_t flags) {
  const bool load = (flags & kSettingLoad) != 0;
  if ((flags & kSettingLanguageSection) != 0) return load ? GetLanguageSection(context) : GetPrinterName(context);
  if ((flags & kSettingPrinterWide) != 0 && load) return GetLanguageSection(context);
  if ((flags & kSettingQsdSection) != 0) return kQsdSectionName;
  return GetPrinterName(context);
}

// The watermark pattern items (line pitch, text and tile patterns, tile
// colours, density, mask, rotation, secure pattern) live only in stamp
// sections.
constexpr ItemNumber kFirstPatternItem = items::wdmWmLinePitch;
constexpr ItemNumber kLastPatternItem = items::wdmWmSecretPattern;
static_assert(kLastPatternItem - kFirstPatternItem == 10);
// The stamp-membership field of a descriptor's state set to 01.
constexpr uint64_t kStateStampMember = 0x40;
static_assert((kStateStampMember & ~kStateStampMask) == 0);

// The constraint DLL always keeps the pattern items with a stamp: a stamp
// transfer first makes them stamp members (membership bits 01), which they
// stay for the rest of the context's life.
void MarkPatternItemsAsStampItems(DriverContext* context) {
  for (ItemNumber item = kFirstPatternItem; item <= kLastPatternItem; ++item) {
    if (ItemDescriptor* descriptor = FindItem(context, item))
      descriptor->state = (descriptor->state & ~kStateStampMask) | kStateStampMember;
  }
}

// Skip rules of the field loop that do not depend on the descriptor swap.
bool SkipBeforeSwap(const ItemDescriptor* descriptor, uint32_t flags) {
  const uint64_t item = descriptor->item;
  const bool load = (flags & kSettingLoad) != 0;
  const bool save = (flags & kSettingSave) != 0;
  if ((flags & kSettingPresetItems) != 0 && (load || ((flags & kSettingProbeModelSection) != 0 && save)) &&
      !HasMembership(descriptor, kStatePresetMask))
    return true;
  if ((flags & kSettingPresetItems) != 0 && (flags & kSettingLanguageSection) != 0 &&
      !HasMembership(descriptor, kStatePresetMask))
    return true;
  if ((flags & kSettingQualityItems) != 0 && !HasMembership(descriptor, kStateQualityMask)) return true;
  if ((flags & kSettingStampItems) != 0) {
    if (!HasMembership(descriptor, kStateStampMask)) return true;
  } else if (InRange(item, kFirstPatternItem, kLastPatternItem)) {
    // Stamp-only items: never written outside a stamp section, so never
    // looked for there either.
    return true;
  }
  if ((flags & kSettingPrinterWide) != 0 && InRange(item, 1, 5)) return true;
  return false;
}

bool SkipAfterSwap(DriverContext* context, const ItemDescriptor* descriptor, uint32_t flags) {
  const uint64_t item = descriptor->item;
  if ((flags & kSettingWorkItems) != 0 && SectionOf(descriptor->size_type) != kStorageClassWork) return true;
  if ((flags & kSettingExtendedItems) != 0 && !IsUnlistedExtendedField(descriptor) &&
      !IsCustomMediaField(context, descriptor))
    return true;
  if (flags == kSettingLoad &&
      (item == 0 || InRange(item, 1, 5) || InRange(item, 720, 937) || InRange(item, 1337, 1630) ||
       InRange(item, 10001, 10442) || item == 207 || item == 208 || InRange(item, 610, 612) || item == 683 || item == 684 ||
       item == 685 || item == 1148 || item == 1149 || item == 564 || item == 565))
    return true;
  if ((flags & kSettingQsdSection) != 0 && !HasMembership(descriptor, kStatePresetMask)) return true;
  if (IsSecretItem(static_cast<ItemNumber>(item))) return true;
  if ((flags & kSettingPrinterWide) != 0 && (item == 532 || item == 533 || item == 564 || item == 565)) return true;
  if (InRange(item, 1235, 1250)) return true;
  if (flags == kSettingSave && (item == 207 || item == 208 || InRange(item, 610, 612) || InRange(item, 683, 685) ||
                                item == 1148 || item == 1149))
    return true;
  return false;
}

// A failed rewrite leaves the system error code as the status; keep it
// apart from the statuses of the transfer.
void MarkSystemError(DriverContext* context) {
  const int32_t error = GetSettingFileLoadStatus(context);
  if (!IsSettingFileSystemError(error))
    SetSettingFileLoadStatus(context, kSettingFileSystemError | (error != 0 ? error : ERROR_GEN_FAILURE));
}

int32_t ReadHeaderValue(const WCHAR* path, const WCHAR* section, const char* section_text, uint32_t* resume,
                        const WCHAR* key) {
  if (section_text != nullptr) return ReadIniBufferInt(key, kSettingsVersionNone, section_text, resume);
  return static_cast<int32_t>(ReadIniInt(section, key, kSettingsVersionNone, path));
}

// The key exists in the section with an empty value (the value codec
// answers such a key as missing).
bool IsPresentButEmpty(const ItemDescriptor* /*descriptor*/, const WCHAR* section, const WCHAR* key,
                       const WCHAR* path, const char* section_text) {
  WCHAR value[2] = {};
  if (section_text != nullptr) {
    uint32_t resume = 0;
    return GetIniBufferString(key, kMissingText, value, 2, section_text, &resume) == 0;
  }
  return ReadIniString(section, key, kMissingText, value, 2, path) == 0;
}

// Calls visit(descriptor, key) for every item the field loop of the flags
// transfers, in the loop's order, with the key it has in the section.
template <typename Visit>
void ForEachFileField(DriverContext* context, uint32_t flags, Visit&& visit) {
  const int count = context->items->count;
  const int last = (flags & kSettingExtendedItems) != 0 ? count - 1 : std::min(kLastLoopIndex, count - 1);
  for (int index = 0; index <= last; ++index) {
    if (index >= kSkippedFirstIndex && index <= kSkippedLastIndex) continue;
    ItemDescriptor* descriptor = &context->items->rows[index];
    if (SkipBeforeSwap(descriptor, flags)) continue;
    const ItemDescriptor* key_descriptor = descriptor;
    int key_index = index;
    if ((flags & (kSettingSourceCustomSize | kSettingCustomSize)) != 0) {
      if (index >= 5) break;
      const ItemNumber base = (flags & kSettingSourceCustomSize) != 0 ? items::wdmSrcFreeSizeName
                                                                       : items::wdmFreeSizeName;
      descriptor = FindItem(context, static_cast<ItemNumber>(base + index));
      // A custom-size section has one set of keys, those of the custom-size
      // entry: the document paper's items are read and written under them.
      key_descriptor = FindItem(context, static_cast<ItemNumber>(items::wdmFreeSizeName + index));
      if (descriptor == nullptr || key_descriptor == nullptr) continue;
      key_index = kUnnamedKeyLastIndex + 1;  // these items are stored by name only
    }
    FieldVetoRecord veto{descriptor, 0};
    BroadcastEvent(context, kEventFieldVeto, &veto);
    if (veto.answer == 1) continue;
    if (SkipAfterSwap(context, descriptor, flags)) continue;
    const std::u16string key = FieldKey(key_descriptor, key_index);
    if (key.empty()) continue;
    visit(descriptor, key);
  }
}

// Whether every value the load would take from the section fits its
// setting: no text longer than its field holds (a longer one would be cut
// to a text nobody wrote, a font or file name that names nothing), and a
// job-merge file name that is a name alone. Checked before anything is
// taken, so that a refused file leaves the settings as they were.
bool SectionValuesFit(DriverContext* context, uint32_t flags, const char* section_text) {
  if (section_text == nullptr) return true;
  bool fit = true;
  ForEachFileField(context, flags, [&](ItemDescriptor* descriptor, const std::u16string& key) {
    const uint32_t capacity = IniTextCapacity(descriptor);
    if (!fit || capacity == 0) return;
    // One character more than the field holds tells a value that is too long.
    std::vector<WCHAR> text(capacity + 2, 0);
    uint32_t resume = 0;
    const int32_t length =
        GetIniBufferString(key.c_str(), u"", text.data(), capacity + 2, section_text, &resume);
    if (static_cast<uint32_t>(length) > capacity) {
      fit = false;
    } else if (descriptor->item == items::tdmMergeFileName && !IsJobMergeNameText(text.data())) {
      fit = false;
    }
  });
  return fit;
}

}  // namespace

// ---------------------------------------------------------------- helpers

DriverMutexGuard::DriverMutexGuard(DriverContext* context) : context_(context) { LockDriverMutex(context_); }
DriverMutexGuard::~DriverMutexGuard() { UnlockDriverMutex(context_); }

ScopedSectionName::ScopedSectionName(DriverContext* context, const WCHAR* section_name) : context_(context) {
  if (context_ == nullptr || context_->state == nullptr) return;
  CopyName(saved_, kStatePathChars, GetPrinterName(context_));
  CopyName(context_->state->saved_printer_name, kStatePathChars, saved_);
  CopyName(context_->state->printer_name, kStatePathChars, section_name);
}

ScopedSectionName::~ScopedSectionName() {
  if (context_ == nullptr || context_->state == nullptr) return;
  CopyName(context_->state->printer_name, kStatePathChars, saved_);
}

bool IsSecretItem(ItemNumber item) {
  switch (item) {
    case items::tdmUserCode:
    case items::tdmJOBPassword:
    case items::tdmStoredPassword:
    case items::wdmAuthenticationPassword:
    case items::wdmAuthenticationNetworkKey:
    case items::wdmChkAuthenticationPassword:
    case items::wdmJOBPassword:
    case items::wdmStoredPassword:
    case items::wdmChkAuthenticationNetworkKey:
    case items::tdmLogCode:
      return true;
    default:
      return false;
  }
}

namespace {

// The length of `folder` (without a trailing "\") when the path lies below
// it, else 0.
size_t BelowFolder(const std::u16string& path, const WCHAR* folder) {
  if (folder == nullptr || folder[0] == 0) return 0;
  std::u16string root = folder;
  while (!root.empty() && root.back() == u'\\') root.pop_back();
  if (root.size() < 3 || path.size() <= root.size() + 1 || path[root.size()] != u'\\') return 0;
  for (size_t i = 0; i < root.size(); ++i) {
    if (!EqualsAsciiNoCase(path[i], root[i])) return 0;
  }
  return root.size();
}

}  // namespace

bool IsCanonicalDrivePath(const std::u16string& path) {
  if (path.size() < 4 || path.size() >= MAX_PATH || path[1] != u':' || path[2] != u'\\') return false;
  const WCHAR drive = path[0];
  if (!((drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z'))) return false;
  size_t start = 3;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    const std::u16string_view part(path.data() + start, end - start);
    if (part.empty() || part == u"." || part == u"..") return false;
    for (char16_t c : part) {
      if (c == u'/' || c == u':' || c < 0x20 || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
          c == u'|')
        return false;
    }
    // Trailing dots and blanks are dropped by the file system, so the name
    // would not be the one checked.
    if (part.back() == u'.' || part.back() == u' ') return false;
    start = end + 1;
  }
  return true;
}

bool IsConfinedSettingPath(DriverContext* context, const WCHAR* path) {
  if (path == nullptr) return false;
  const std::u16string text = path;
  if (!IsCanonicalDrivePath(text)) return false;

  WCHAR data_root[MAX_PATH] = {};
  WCHAR user_folder[MAX_PATH] = {};
  WCHAR settings_folder[MAX_PATH] = {};
  GetDataRootFolder(data_root, MAX_PATH, context);
  GetUserDataFolder(user_folder, MAX_PATH);
  const WCHAR* settings_ini = GetSettingsIniPath(context);
  if (IsDriveQualifiedPath(settings_ini)) {
    CopyName(settings_folder, MAX_PATH, settings_ini);
    if (WCHAR* last = const_cast<WCHAR*>(FindFileNamePart(settings_folder)); last > settings_folder) last[-1] = 0;
  }
  const WCHAR* roots[] = {data_root, user_folder, GetDriverDirectory(context), settings_folder};
  size_t root_length = 0;
  for (const WCHAR* root : roots) {
    root_length = BelowFolder(text, root);
    if (root_length != 0) break;
  }
  if (root_length == 0) return false;

  // No component below the root may be a link: a link in the
  // everyone-writable folder could point anywhere.
  for (size_t at = text.find(u'\\', root_length + 1);; at = text.find(u'\\', at + 1)) {
    const std::u16string prefix = text.substr(0, at == std::u16string::npos ? text.size() : at);
    const DWORD attributes = GetFileAttributesW(prefix.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return false;
    if (at == std::u16string::npos) break;
  }
  return true;
}

// ---------------------------------------------------------------- file checks

bool IsSettingFileText(const WCHAR* path) {
  if (path == nullptr || path[0] == 0) return false;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char head[512] = {};
  DWORD read = 0;
  const BOOL ok = ReadFile(file, head, sizeof(head), &read, nullptr);
  CloseHandle(file);
  if (!ok) return false;
  // A UTF-16 text (after its byte-order mark) has no NUL character.
  if (read >= 2 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xFE) {
    for (DWORD i = 2; i + 1 < read; i += 2) {
      if (head[i] == 0 && head[i + 1] == 0) return false;
    }
    return true;
  }
  return std::memchr(head, 0, read) == nullptr;
}

bool IsIniTextCut(const char* text, uint32_t size) {
  if (text == nullptr || size == 0) return false;
  const std::string_view all(text, size);
  // The next CR and the next LF, each searched for again only once passed:
  // a line of many megabytes is crossed at memchr speed, not a character at
  // a time.
  size_t next_cr = all.find('\r');
  size_t next_lf = all.find('\n');
  size_t start = 0;
  while (start < all.size()) {
    if (next_cr < start) next_cr = all.find('\r', start);
    if (next_lf < start) next_lf = all.find('\n', start);
    size_t end = std::min(next_cr, next_lf);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = all.size();
    std::string_view line = all.substr(start, end - start);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    // The first line may start with a byte-order mark.
    if (start == 0 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    if (!line.empty() && line.front() != ';') {
      // A key without its value, or a last entry without its line end.
      if (line.front() != '[' && line.find('=') == std::string_view::npos) return true;
      if (!ended) return true;
    }
    start = end + 1;
  }
  return false;
}

bool IsJobMergeNameText(const WCHAR* name) {
  if (name == nullptr) return false;
  for (const WCHAR* c = name; *c != 0; ++c) {
    if (*c < 0x20 || std::u16string_view(u"\\/:;,*?\"<>|").find(*c) != std::u16string_view::npos) return false;
  }
  return true;
}

// ---------------------------------------------------------------- predicates

bool IsSameVersionSeries(int32_t a, int32_t b) {
  return static_cast<int16_t>(a) / 100 == static_cast<int16_t>(b) / 100;
}

bool IsUnlistedExtendedField(const ItemDescriptor* descriptor) {
  return descriptor != nullptr && InRange(descriptor->item, kFirstExtendedItem, kLastExtendedItem) &&
         !IsFixedExtendedItem(descriptor->item) && !IsLockItem(descriptor->item);
}

bool IsCustomMediaField(DriverContext* context, const ItemDescriptor* descriptor) {
  return descriptor != nullptr && InRange(descriptor->item, 1582, 1630) && HasCustomMediaTypes(context);
}

int32_t ReadSettingFileOSKind(const WCHAR* path, DriverContext* context) {
  if (!IsDriveQualifiedPath(path)) return kSettingsVersionNone;
  return static_cast<int32_t>(ReadIniInt(GetPrinterName(context), u"QstOSKind", kSettingsVersionNone, path));
}

// ---------------------------------------------------------------- header

namespace {

// Calls write(key, text) for each header entry in the order a file holds
// them; only "QstVersion" with `version_only`. 1, or 0 when a write failed.
template <typename Write>
int32_t WriteHeaderEntries(DriverContext* context, bool version_only, Write&& write) {
  const std::pair<const WCHAR*, int64_t> entries[] = {
      {u"QstVersion", kModelPrivateVersion},
      {u"QstMachine", GetModelCode()},
      {u"QstLanguage", Value(context, items::tdmLanguageID)},
      {u"QstOSKind", Value(context, items::tdmOSKind)},
  };
  int32_t result = 1;
  for (const auto& [key, value] : entries) {
    if (!write(key, DecimalText(value))) result = 0;
    if (version_only) break;
  }
  return result;
}

}  // namespace

int32_t WriteSettingHeader(const WCHAR* path, IniSectionBuffer* buffer, DriverContext* context, const WCHAR* section,
                           uint32_t* position, bool version_only) {
  return WriteHeaderEntries(context, version_only, [&](const WCHAR* key, const std::u16string& text) {
    if (buffer != nullptr) {
      uint32_t ignored = 0;
      return AppendIniKeyValue(position != nullptr ? position : &ignored, key, text.c_str(), buffer) != 0;
    }
    return WriteIniString(section, key, text.c_str(), path) != FALSE;
  });
}

void WriteSettingHeader(IniDocument& ini, DriverContext* context, const WCHAR* section) {
  if (section == nullptr) return;
  WriteHeaderEntries(context, false, [&](const WCHAR* key, const std::u16string& text) {
    ini.Write(section, key, text);
    return true;
  });
}

int32_t CheckSettingHeader(const WCHAR* path, uint32_t flags, DriverContext* context, const WCHAR* section,
                           const char* section_text, IniSectionBuffer* buffer, uint32_t* position,
                           bool show_message, int32_t* convert_from) {
  int32_t ignored_version = kSettingsVersionNone;
  if (convert_from == nullptr) convert_from = &ignored_version;
  *convert_from = kSettingsVersionNone;
  const bool load = (flags & kSettingLoad) != 0;
  if ((flags & (kSettingSourceCustomSize | kSettingPrinterWide)) != 0) return 1;
  if ((flags & (kSettingStampItems | kSettingCustomSize)) != 0) {
    if (!load) return WriteSettingHeader(path, buffer, context, section, position, true);
    if ((flags & kSettingLanguageSection) == 0) {
      uint32_t resume = 0;
      *convert_from = VersionToConvert(ReadHeaderValue(path, section, section_text, &resume, u"QstVersion"));
    }
    return 1;
  }
  if (!load) return WriteSettingHeader(path, buffer, context, section, position, false);
  if ((flags & kSettingLanguageSection) != 0) return 1;

  uint32_t resume = 0;
  const int32_t version = ReadHeaderValue(path, section, section_text, &resume, u"QstVersion");
  const int32_t machine = ReadHeaderValue(path, section, section_text, &resume, u"QstMachine");
  const int32_t language = ReadHeaderValue(path, section, section_text, &resume, u"QstLanguage");
  const bool accepted = version != kSettingsVersionNone && machine != kSettingsVersionNone &&
                        language != kSettingsVersionNone && machine == GetModelCode() &&
                        language == Value(context, items::tdmLanguageID) &&
                        IsSameVersionSeries(version, kModelPrivateVersion);
  if (!accepted) {
    if (show_message && (flags & kSettingQualityItems) == 0) ShowWarningWithString(context, nullptr, 10023, path);
    return 0;
  }
  *convert_from = VersionToConvert(version);
  return 1;
}

// ---------------------------------------------------------------- lock check

int32_t CheckLockedValues(DriverContext* context, const WCHAR* path, const WCHAR* section, uint32_t /*flags*/) {
  using LockTest = int (*)(DriverContext*);
  struct Row {
    ItemNumber item;
    LockTest locked;
  };
  static constexpr Row kRows[] = {
      {13, IsTrayLocked},          {54, IsMediaLocked},         {56, IsNupKindLocked},
      {91, IsNupKindLocked},       {209, IsPrintTypeLocked},    {58, IsDuplexLocked},
      {15, IsColorLocked},         {152, IsResolutionLocked},   {38, IsResolutionLocked},
      {39, IsResolutionLocked},    {67, IsHeaderFooterLocked},  {100, IsHeaderFooterLocked},
      {108, IsHeaderFooterLocked}, {109, IsHeaderFooterLocked}, {101, IsHeaderFooterLocked},
      {111, IsHeaderFooterLocked}, {102, IsHeaderFooterLocked}, {112, IsHeaderFooterLocked},
      {113, IsHeaderFooterLocked}, {114, IsHeaderFooterLocked}, {1011, IsHeaderFooterLocked},
      {115, IsHeaderFooterLocked}, {116, IsHeaderFooterLocked}, {699, IsColorLocked},
  };
  for (const Row& row : kRows) {
    if (row.locked(context) == 0) continue;
    ItemDescriptor* descriptor = FindItem(context, row.item);
    if (descriptor == nullptr) continue;
    const std::u16string key = FieldKey(descriptor, 0);
    WCHAR text[kLockValueChars] = {};
    bool passes = false;
    if (IsTextItem(descriptor)) {
      // A text holds the locked value when it is the item's text; an empty
      // entry is the empty text a save writes, and only a missing key fails.
      std::u16string current(FieldSizeOf(descriptor->size_type) + 1, u'\0');
      ReadIniString(section, key.c_str(), kMissingText, text, kLockValueChars, path);
      if (std::u16string_view(text) != kMissingText && GetItemText(context, descriptor, current.data()))
        passes = std::u16string_view(text) == std::u16string_view(current.c_str());
    } else if (ReadIniString(section, key.c_str(), u"", text, kLockValueChars, path) > 0 && text[0] != 0) {
      const int64_t stored = ParseIniDecimal(text);
      if (row.item == items::tdmNUPPOSTKind && IsNupKindAllLocked(context) != 0) {
        passes = stored >= 1 && stored <= 4;
      } else {
        passes = static_cast<uint32_t>(stored) == static_cast<uint32_t>(ReadItemField(context, descriptor));
      }
    }
    if (!passes) {
      ShowWarningWithString(context, nullptr, 12041, path);
      return 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------------- field loop

namespace {

// A setting file read whole for a load, and the section the load reads (a
// sanitised name). Holds no text when the file cannot be read whole or
// comes back cut, status() saying which; section() is null when the file
// has no such section. The text lives as long as the object, so an index
// of the section must be made after it.
class SettingFileText {
 public:
  SettingFileText(const WCHAR* path, const WCHAR* section) {
    uint32_t size = 0;
    text_ = LoadSettingFileText(path, &size);
    if (text_ == nullptr) {
      status_ = GetLastError() == ERROR_FILE_TOO_LARGE ? kSettingFileTooLarge : kSettingFileUnreadable;
    } else if (IsIniTextCut(text_, size)) {
      FreeIniBuffer(text_);
      text_ = nullptr;
      status_ = kSettingFileCut;
    } else {
      section_ = FindIniSection(section, text_);
    }
  }
  ~SettingFileText() { FreeIniBuffer(text_); }
  SettingFileText(const SettingFileText&) = delete;
  SettingFileText& operator=(const SettingFileText&) = delete;

  bool read() const { return text_ != nullptr; }
  int32_t status() const { return status_; }
  const char* section() const { return section_; }

 private:
  char* text_ = nullptr;
  const char* section_ = nullptr;
  int32_t status_ = kSettingFileLoaded;
};

}  // namespace

int32_t TransferFields(HANDLE printer, const WCHAR* path, uint32_t flags, DriverContext* context) {
  if (context == nullptr || context->items == nullptr || context->devmode == nullptr) return 0;
  SetSettingFileLoadStatus(context, kSettingFileLoaded);
  if (!IsDriveQualifiedPath(path)) return 0;
  const bool load = (flags & kSettingLoad) != 0;
  if ((flags & kSettingStampItems) != 0 && IsConstraintBuild()) MarkPatternItemsAsStampItems(context);

  WCHAR section[kStatePathChars] = {};
  CopyName(section, kStatePathChars, ChooseSection(context, flags));
  SanitizeSectionName(section);

  std::optional<SettingFileText> file;
  const char* section_text = nullptr;
  // A save builds its section in a buffer; a load reads the file's text and
  // takes no buffer (its zero-filled block is the larger part of a load of
  // a short section).
  std::optional<IniSectionBuffer> save_buffer;
  if (!load) save_buffer.emplace();
  IniSectionBuffer* buffer = save_buffer ? &*save_buffer : nullptr;
  uint32_t offset = 0;
  if (load) {
    file.emplace(path, section);
    if (!file->read()) {
      SetSettingFileLoadStatus(context, file->status());
      if (file->status() == kSettingFileCut && (flags & kSettingNoMessage) == 0) {
        ShowWarningWithString(context, nullptr, kStringFileCut, path);
      }
      return 0;
    }
    section_text = file->section();
  } else if (!buffer->ok() || BeginIniSection(&offset, section, buffer) == 0) {
    return 0;
  }
  // Every key of the load is looked up in the one section: index it once
  // (after the file's text, so that it goes before the text does).
  const IniSectionIndex index(section_text);

  int32_t convert_from = kSettingsVersionNone;
  if (CheckSettingHeader(path, flags, context, section, section_text, buffer, &offset,
                         (flags & kSettingNoMessage) == 0, &convert_from) == 0) {
    if (load) {
      SetSettingFileLoadStatus(context, kSettingFileHeaderRefused);
      return 0;
    }
    return 0;
  }
  if (flags == kSettingLoad && IsAnySettingLocked(context) != 0 &&
      CheckLockedValues(context, path, section, flags) == 0) {
    SetSettingFileLoadStatus(context, kSettingFileLockRefused);
    return 0;
  }

  if (load && !SectionValuesFit(context, flags, section_text)) {
    SetSettingFileLoadStatus(context, kSettingFileValueRefused);
    if ((flags & kSettingNoMessage) == 0) ShowWarningWithString(context, nullptr, kStringValueRefused, path);
    return 0;
  }

  int32_t result = 1;
  uint32_t resume = 0;
  std::vector<ItemDescriptor*> loaded;  // kept only when the items are converted
  ForEachFileField(context, flags, [&](ItemDescriptor* descriptor, const std::u16string& key) {
    ScopedBinding binding(descriptor, section, key.c_str());
    if (load) {
      bool read = true;
      if (ReadFieldFromIni(context, descriptor, path, section_text, &resume) != 0) {
        MarkLoaded(context, descriptor);
      } else if (IsPresentButEmpty(descriptor, section, key.c_str(), path, section_text)) {
        // An empty entry is a stored empty value: a text item becomes empty.
        if (IsTextItem(descriptor)) SetItemText(context, descriptor, u"");
        MarkLoaded(context, descriptor);
      } else {
        read = false;
        result = 0;
      }
      if (read && convert_from != kSettingsVersionNone) loaded.push_back(descriptor);
      if (flags == kSettingLoad && descriptor->item == items::tdmPresetNo) WriteItemField(context, descriptor, 255);
    } else if (WriteFieldToIni(printer, context, descriptor, path, buffer, &offset) == 0) {
      result = 0;
    }
  });

  if (load) ConvertStoredVersion(context, convert_from, loaded);
  if (!load) {
    if (flags == kSettingSave) SavePrinterSectionFields(path, kSettingPrinterWide, context);
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, path);
    if (WriteIniSectionBuffer(context, path, section, buffer, offset) == 0) {
      MarkSystemError(context);
      result = 0;
    }
  }
  SettingFileSavedRecord record{flags, path};
  BroadcastEvent(context, kEventSettingFileSaved, &record);
  return result;
}

// ---------------------------------------------------------------- extended items

namespace {

constexpr ItemNumber kFirstFontItem = 10004;
constexpr int kFontItems = 6;

// The font items 10004 to 10009 are not kept in the extended ranges: a save
// writes them as 0, and neither a save nor a load leaves them changed.
class KeptFontItems {
 public:
  KeptFontItems(DriverContext* context, bool save) : context_(context) {
    for (int i = 0; i < kFontItems; ++i) {
      values_[i] = GetItemValue(context_, static_cast<ItemNumber>(kFirstFontItem + i));
      if (save) SetItemValue(context_, static_cast<ItemNumber>(kFirstFontItem + i), 0);
    }
  }
  ~KeptFontItems() {
    for (int i = 0; i < kFontItems; ++i) {
      if (ItemDescriptor* descriptor = FindItem(context_, static_cast<ItemNumber>(kFirstFontItem + i)))
        WriteItemField(context_, descriptor, values_[i]);
    }
  }
  KeptFontItems(const KeptFontItems&) = delete;
  KeptFontItems& operator=(const KeptFontItems&) = delete;

 private:
  DriverContext* context_;
  std::array<ItemValue, kFontItems> values_{};
};

// Writes the item into the ini held in memory; the lock summary item goes
// out as whether any setting is locked, its field left as it was.
int32_t WriteStoredField(DriverContext* context, ItemDescriptor* descriptor, bool any_lock, IniDocument& ini) {
  const ItemValue kept = ReadItemField(context, descriptor);
  if (descriptor->item == items::tdmLockInfoLockInfo) WriteItemField(context, descriptor, any_lock ? 1 : 0);
  const int32_t written = WriteFieldToIni(context, descriptor, ini);
  WriteItemField(context, descriptor, kept);
  return written;
}

// Calls visit(descriptor) for every named item of first..last an extended
// range transfers, bound meanwhile to the section under its field name.
template <typename Visit>
void ForEachExtendedField(DriverContext* context, uint32_t flags, const WCHAR* section, ItemNumber first,
                          ItemNumber last, Visit&& visit) {
  for (uint32_t item = first; item <= last; ++item) {
    if ((flags & kSettingPrinterWide) != 0 && InRange(item, 10001, 10003)) continue;
    if (IsSecretItem(static_cast<ItemNumber>(item))) continue;
    ItemDescriptor* descriptor = FindItem(context, static_cast<ItemNumber>(item));
    if (descriptor == nullptr || descriptor->side == nullptr || descriptor->side->field_name == nullptr ||
        descriptor->side->field_name[0] == 0)
      continue;
    ScopedBinding binding(descriptor, section, descriptor->side->field_name);
    visit(descriptor);
  }
}

// A save of a few hundred keys into one file takes them into the file read
// once and writes it once, where a profile write per key would rewrite the
// whole file for every key. False when the file cannot be read whole or
// the write fails.
template <typename Take>
int32_t SaveIntoFile(const WCHAR* path, Take&& take) {
  IniDocument ini;
  if (!ini.Load(path)) return 0;
  const int32_t result = take(ini);
  return ini.Save(path) ? result : 0;
}

}  // namespace

int32_t TransferExtendedFileFields(const WCHAR* path, uint32_t flags, DriverContext* context, ItemNumber first,
                                   ItemNumber last) {
  if (context == nullptr || context->devmode == nullptr || !IsDriveQualifiedPath(path)) return 0;
  WCHAR section[kStatePathChars] = {};
  CopyName(section, kStatePathChars, ChooseSection(context, flags));
  SanitizeSectionName(section);
  const bool any_lock = IsAnySettingLocked(context) != 0;
  const bool probe_ok = flags != kSettingLoad || ProbeBidiPrinterData(context) != 0;

  // Calls visit(descriptor) for each item the flags transfer, bound to the
  // section under its key.
  const auto each_field = [&](auto&& visit) {
    for (uint32_t item = first; item <= last; ++item) {
      const bool authentication =
          item == items::tdmPrnFuncAuthenticationMode || item == items::tdmPrnFuncAuthenticationSecureMode;
      const bool lock = IsLockItem(item) && ((flags & kSettingPrinterWide) != 0 || flags == kSettingSave);
      if (!authentication && !lock) continue;
      if (authentication && !probe_ok) continue;
      ItemDescriptor* descriptor = FindItem(context, static_cast<ItemNumber>(item));
      if (descriptor == nullptr) continue;
      const std::u16string key = FieldKey(descriptor, kUnnamedKeyLastIndex + 1);
      if (key.empty()) continue;
      ScopedBinding binding(descriptor, section, key.c_str());
      visit(descriptor);
    }
  };
  if (flags == kSettingSave) {
    return SaveIntoFile(path, [&](IniDocument& ini) {
      int32_t result = 1;
      each_field([&](ItemDescriptor* descriptor) {
        if (WriteStoredField(context, descriptor, any_lock, ini) == 0) result = 0;
      });
      return result;
    });
  }
  if (flags != kSettingLoad) return 1;
  int32_t result = 1;
  each_field([&](ItemDescriptor* descriptor) {
    const int32_t read = ReadFieldFromIni(context, descriptor, path, nullptr, nullptr);
    if (read != 0 && result != 0) WriteFieldToPrinterData(context->printer, context, descriptor);
    if (read == 0) result = 0;
  });
  return result;
}

int32_t SaveExtendedFieldRange(IniDocument& ini, uint32_t flags, DriverContext* context, const WCHAR* section,
                               ItemNumber first, ItemNumber last) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  const KeptFontItems fonts(context, true);
  const bool any_lock = IsAnySettingLocked(context) != 0;
  int32_t result = 1;
  ForEachExtendedField(context, flags, section, first, last, [&](ItemDescriptor* descriptor) {
    if (WriteStoredField(context, descriptor, any_lock, ini) == 0) result = 0;
  });
  return result;
}

int32_t SaveExtendedFieldRanges(IniDocument& ini, uint32_t flags, DriverContext* context, const WCHAR* section) {
  const int32_t extended =
      SaveExtendedFieldRange(ini, flags, context, section, kFirstExtendedItem, kLastExtendedItem);
  const int32_t work = SaveExtendedFieldRange(ini, flags, context, section, kFirstWorkRangeItem, kLastWorkRangeItem);
  return extended != 0 && work != 0 ? 1 : 0;
}

int32_t TransferExtendedFieldRange(const WCHAR* path, uint32_t flags, DriverContext* context, const WCHAR* section,
                                   WCHAR* /*key_buffer*/, ItemNumber first, ItemNumber last) {
  if (context == nullptr || context->devmode == nullptr || !IsDriveQualifiedPath(path)) return 0;
  if ((flags & kSettingSave) != 0) {
    return SaveIntoFile(
        path, [&](IniDocument& ini) { return SaveExtendedFieldRange(ini, flags, context, section, first, last); });
  }
  const KeptFontItems fonts(context, false);
  // A load reads hundreds of keys of one section: the file is read once and
  // the section indexed, rather than the file opened and searched once per
  // key. A file that cannot be read whole (or comes back cut) is read key
  // by key as before.
  WCHAR name[kStatePathChars] = {};
  CopyName(name, kStatePathChars, section);
  SanitizeSectionName(name);
  const SettingFileText file(path, name);
  const char* section_text = nullptr;
  if (file.read()) {
    // Without the section every key is missing, as it is in a read of the
    // file.
    static constexpr char kNoSection[] = "";
    section_text = file.section() != nullptr ? file.section() : kNoSection;
  }
  const IniSectionIndex index(section_text);
  uint32_t resume = 0;
  int32_t result = 1;
  ForEachExtendedField(context, flags, section, first, last, [&](ItemDescriptor* descriptor) {
    if (ReadFieldFromIni(context, descriptor, path, section_text, &resume) == 0) result = 0;
  });
  return result;
}

int32_t TransferExtendedFieldRanges(const WCHAR* path, uint32_t flags, DriverContext* context, const WCHAR* section) {
  if ((flags & kSettingSave) != 0) {
    if (context == nullptr || context->devmode == nullptr || !IsDriveQualifiedPath(path)) return 0;
    return SaveIntoFile(path, [&](IniDocument& ini) { return SaveExtendedFieldRanges(ini, flags, context, section); });
  }
  const int32_t extended =
      TransferExtendedFieldRange(path, flags, context, section, nullptr, kFirstExtendedItem, kLastExtendedItem);
  const int32_t work =
      TransferExtendedFieldRange(path, flags, context, section, nullptr, kFirstWorkRangeItem, kLastWorkRangeItem);
  return extended != 0 && work != 0 ? 1 : 0;
}

int32_t TransferPrinterSectionFields(const WCHAR* path, uint32_t flags, DriverContext* context) {
  const WCHAR* section = ((flags & kSettingLoad) != 0 && (flags & kSettingPrinterWide) != 0)
                             ? GetLanguageSection(context)
                             : kPrinterSectionName;
  WCHAR name[kStatePathChars] = {};
  CopyName(name, kStatePathChars, section);
  return TransferExtendedFieldRanges(path, flags, context, name);
}

int32_t LoadPrinterSectionFields(const WCHAR* path, uint32_t flags, DriverContext* context) {
  // Another kind of file would be parsed whole for every field asked.
  if (IsDriveQualifiedPath(path) && IsFilePresent(path) && !IsSettingFileText(path)) return 0;
  DriverMutexGuard guard(context);
  return TransferPrinterSectionFields(path, flags | kSettingLoad, context);
}

int32_t SavePrinterSectionFields(const WCHAR* path, uint32_t flags, DriverContext* context) {
  DriverMutexGuard guard(context);
  WCHAR text_file[MAX_PATH] = {};
  if ((flags & kSettingPrinterWide) != 0) {
    BuildDataRootPath(text_file, MAX_PATH, kSettingsTextFileName, context);
    path = text_file;
  }
  return TransferPrinterSectionFields(path, flags | kSettingSave, context);
}

int32_t SaveExtendedFieldsToDefaultFile(DriverContext* context) {
  if (context == nullptr) return 0;
  WCHAR path[MAX_PATH] = {};
  if (!GetModelDefaultSettingFile(context, path, MAX_PATH)) return 1;
  DriverMutexGuard guard(context);
  const WCHAR* section = GetLanguageSectionAlias(context);
  SaveIntoFile(path, [&](IniDocument& ini) {
    WriteSettingHeader(ini, context, section);
    return SaveExtendedFieldRanges(ini, kSettingSave | kSettingPrinterWide, context, section);
  });
  return 1;
}

int32_t SaveSettingsTextFile(HANDLE printer, const WCHAR* /*path*/, uint32_t flags, DriverContext* context) {
  if (context == nullptr) return 0;
  WCHAR text_file[MAX_PATH] = {};
  if (BuildDataRootPath(text_file, MAX_PATH, kSettingsTextFileName, context)[0] == 0) return 0;
  DriverMutexGuard guard(context);
  const bool plain = IsPlainSave(flags);
  WCHAR model[kModelNameChars + 1] = {};
  CopyName(model, kModelNameChars + 1, GetModelName(context));
  ScopedSectionName swap(context, plain ? model : GetPrinterName(context));
  return TransferFields(printer, text_file, flags | kSettingQsdSection | kSettingSave, context);
}

// ---------------------------------------------------------------- load and save

SettingFileReadOnce::SettingFileReadOnce(DriverContext* context, const WCHAR* path)
    : lock_(context), kept_(std::make_unique<Kept>()), outer_(t_kept_setting_file) {
  if (path != nullptr) kept_->path = path;
  kept_->ini_writes = IniWriteCount();
  t_kept_setting_file = kept_.get();
}

SettingFileReadOnce::~SettingFileReadOnce() { t_kept_setting_file = outer_; }


int32_t LoadSettingFile(HANDLE printer, const WCHAR* path, uint32_t flags, DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  // Quality-set files are named by the everyone-writable stored lists.
  if ((flags & kSettingQualityItems) != 0 && (flags & kSettingLanguageSection) == 0 &&
      !IsConfinedSettingPath(context, path)) {
    SetSettingFileLoadStatus(context, kSettingFileLoaded);
    return 0;
  }
  DriverMutexGuard guard(context);
  if (IsDriveQualifiedPath(path) && IsOverSizeFile(path)) {
    SetSettingFileLoadStatus(context, kSettingFileTooLarge);
    return 0;
  }
  if (IsDriveQualifiedPath(path) && IsSettingFilePresent(path) && !IsKeptSettingFileText(path)) {
    SetSettingFileLoadStatus(context, kSettingFileNotText);
    if ((flags & kSettingNoMessage) == 0) ShowWarningWithString(context, nullptr, kStringNotText, path);
    return 0;
  }
  WCHAR printer_name[kStatePathChars] = {};
  WCHAR model[kModelNameChars + 1] = {};
  CopyName(printer_name, kStatePathChars, GetPrinterName(context));
  CopyName(model, kModelNameChars + 1, GetModelName(context));

  const bool plain = IsPlainLoad(flags);
  bool model_section = false;
  if ((plain || (flags & kSettingProbeModelSection) != 0) && IsDriveQualifiedPath(path)) {
    WCHAR probe[8] = {};
    ReadIniString(model, u"QstVersion", u"*", probe, 8, path);
    model_section = !(probe[0] == u'*' && probe[1] == 0);
  }
  auto use_model = [&] { CopyName(context->state->printer_name, kStatePathChars, model); };
  auto use_printer = [&] { CopyName(context->state->printer_name, kStatePathChars, printer_name); };
  CopyName(context->state->saved_printer_name, kStatePathChars, printer_name);
  if (model_section) use_model();

  const int32_t kept_os_kind = Value(context, items::tdmOSKind);
  std::array<ItemValue, 16> specials{};
  if (plain) {
    for (int i = 0; i < 16; ++i) specials[i] = GetItemValue(context, static_cast<ItemNumber>(items::wdmSpecial1 + i));
  }

  int32_t result = TransferFields(printer, path, flags | kSettingLoad, context);
  int32_t status = GetSettingFileLoadStatus(context);
  // A refused header or lock check loads nothing more: the file is not one
  // of this model, language or administrator's settings.
  const bool refused = IsSettingFileRefused(status);
  if (!refused) {
    if (TransferExtendedFileFields(path, flags | kSettingLoad, context, kFirstExtendedItem, kLastExtendedItem) == 0)
      result = 0;
  }

  if (plain && !refused) {
    for (int i = 0; i < 16; ++i) SetItemValue(context, static_cast<ItemNumber>(items::wdmSpecial1 + i), specials[i]);
    if (const int32_t slot = GetOutPaperCustomSlot(context); slot >= 0) {
      SaveCustomSize(context, slot);
      CopyItemsToCustomSizeSlot(context, slot);
    }
    if (const int32_t slot = GetDocPaperCustomSlot(context); slot >= 0) {
      CopySourceItemsToCustomSizeSlot(context, slot);
      CopyCustomSizeSlotToItems(context, slot);
      SaveCustomSize(context, slot);
    }
    if (int32_t stamp = GetWatermarkId(context); stamp >= 0) {
      const int32_t count = GetStampCount(context);
      if (stamp >= count) {
        stamp = count;
        SetItemValue(context, items::tdmWmID, static_cast<ItemValue>(stamp));
      }
      SaveStamp(context, stamp);
    }
    if (kept_os_kind == 0 || kept_os_kind == 1) {
      SetItemValue(context, items::dmICMMethod, 1);
      SetItemValue(context, items::dmICMIntent, 1);
      AsDevmode(context->devmode)->dmFields &= ~(DM_ICMMETHOD | DM_ICMINTENT);
      SetItemValue(context, items::tdmColorMatching, 0);
      SetItemValue(context, items::tdmICMType, static_cast<uint32_t>(GetItemDefaultValue(items::tdmICMType, context)));
      SetItemValue(context, items::tdmICMIntent,
                   static_cast<uint32_t>(GetItemDefaultValue(items::tdmICMIntent, context)));
    }
    if (kept_os_kind != 0 && kept_os_kind != 3) {
      AsDevmode(context->devmode)->dmFields &= ~DM_MEDIATYPE;
    } else {
      AsDevmode(context->devmode)->dmFields |= DM_MEDIATYPE;
    }
    SetItemValue(context, items::tdmOSKind, static_cast<uint32_t>(kept_os_kind));
    if (const int32_t macro = GetUserMacroNumber(context); macro >= 0) SaveQualitySetByIndex(context, macro);
    SetItemValue(context, items::tdmPresetNo, 255);
    const bool ui_mode = Value(context, items::tdmUIModeChange) == 1;
    if (ui_mode) SetItemValue(context, items::tdmUIModeChange, 0);
    ApplyLocaleDefaultPaper(context);
    use_printer();
    ExchangeJobControlItems(context);
    if (model_section) use_model();
    MergeLoadedDevmode(context);
    SendChapterRecheckEvent(context);
    if (ui_mode) SetItemValue(context, items::tdmUIModeChange, 1);
  }

  SetSettingFileLoadStatus(context, status);
  use_printer();
  return refused ? 0 : result;
}

int32_t SaveSettingFile(HANDLE printer, const WCHAR* path, uint32_t flags, DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  if (!IsDriveQualifiedPath(path)) {
    SetSettingFileLoadStatus(context, kSettingFileLoaded);
    return 0;
  }
  if ((flags & kSettingQualityItems) != 0 && (flags & kSettingLanguageSection) == 0 &&
      !IsConfinedSettingPath(context, path))
    return 0;
  if (IsOverSizeFile(path)) {
    SetSettingFileLoadStatus(context, static_cast<int32_t>(kSettingFileSystemError | ERROR_FILE_TOO_LARGE));
    return 0;
  }

  // Custom media types leave the driver as the plain type they stand for.
  struct Substitution {
    ItemNumber item;
    ItemValue kept;
    bool substituted;
  };
  std::array<Substitution, 7> substitutions = {{{29, 0, false},
                                                {54, 0, false},
                                                {406, 0, false},
                                                {407, 0, false},
                                                {408, 0, false},
                                                {409, 0, false},
                                                {411, 0, false}}};
  if (HasCustomMediaTypes(context) && (flags == 0 || (flags & kSettingUnderLanguage) != 0) &&
      Value(context, items::tdmHidden2Func21) == 0) {
    for (Substitution& s : substitutions) {
      s.kept = GetItemValue(context, s.item);
      if (s.kept >= 1025 && s.kept <= 1040) {
        SetItemValue(context, s.item, 1);
        s.substituted = true;
      }
    }
  }

  WCHAR section[kStatePathChars] = {};
  if ((flags & kSettingUnderLanguage) != 0) {
    CopyName(section, kStatePathChars, GetLanguageSectionAlias(context));
    flags &= ~kSettingUnderLanguage;
  } else if (IsPlainSave(flags)) {
    CopyName(section, kStatePathChars, GetModelName(context));
  } else {
    CopyName(section, kStatePathChars, GetPrinterName(context));
  }

  int32_t result = 0;
  {
    DriverMutexGuard guard(context);
    ScopedSectionName swap(context, section);
    if (OnlyBits(flags, kSettingSave | kSettingPresetItems | kSettingNoMessage)) {
      const uint32_t size = GetDevmodeBufferSize();
      auto* kept = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
      if (kept != nullptr) {
        std::memcpy(kept, context->devmode, size);
        if (const int32_t slot = GetDocPaperCustomSlot(context); slot >= 0) ApplySourceCustomSize(context, slot);
        if (const int32_t slot = GetOutPaperCustomSlot(context); slot >= 0) ApplyCustomSize(context, slot);
        if (const int32_t stamp = GetWatermarkId(context); stamp >= 0) ApplyStamp(context, stamp);
        if (const int32_t macro = GetUserMacroNumber(context); macro >= 0) ApplyQualitySetByIndex(context, macro);
        RequestChapterSettings(context);
        SyncPublicFieldsFromItems(AsDevmode(context->devmode), context, 0);
        TransferFields(printer, path, flags | kSettingSave, context);
        result = TransferExtendedFileFields(path, flags | kSettingSave, context, kFirstExtendedItem,
                                            kLastExtendedItem);
        if (GetSettingFileLoadStatus(context) != kSettingFileLoaded) result = 0;
        std::memcpy(context->devmode, kept, size);
        HeapFree(GetProcessHeap(), 0, kept);
      }
    } else {
      const int32_t fields = TransferFields(printer, path, flags | kSettingSave, context);
      result = TransferExtendedFileFields(path, flags | kSettingSave, context, kFirstExtendedItem, kLastExtendedItem);
      if (fields == 0 && IsSettingFileSystemError(GetSettingFileLoadStatus(context))) result = 0;
    }
  }

  for (const Substitution& s : substitutions) {
    if (s.substituted) SetItemValue(context, s.item, s.kept);
  }
  return result;
}
