// Administrator locks: module 8's actions and events, the lock marks in the
// stored preset, quality-set and stamp data, and the texts of the
// limitation page.
#include "code64/common/store/admin_locks.h"

#include <array>
#include <cstdio>
#include <new>
#include <span>
#include <vector>

#include "code64/common/core/base36_codes.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/presets.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/sheet_commit.h"
#include "item_numbers.h"

namespace {

// Characters of a file path read from a list, of a key's text, and of the
// texts carried into a file.
constexpr DWORD kPathChars = MAX_PATH + 1;
constexpr DWORD kKeyTextChars = 1025;
constexpr size_t kCarriedTextChars = 260;
// Characters of "LockHFChoiceFontDataName" as it is read.
constexpr size_t kLockFontNameChars = 260;
constexpr char16_t kLockFontNameValue[] = u"LockHFChoiceFontDataName";
constexpr char16_t kLockSuffix[] = u"Lock";
constexpr char16_t kPresetExtension[] = u"qsd";
constexpr char16_t kQualityExtension[] = u"qsq";

// The model feature that moves the colour lock from dmColor to tdmColor.
constexpr int32_t kFeatureColorLockOnPrivateItem = 19;
// The merge of the reloaded printer DEVMODE.
constexpr uint32_t kReloadMergeFlags = 0x0408000C;
// Print types that tdmLockPrnMethod never keeps.
constexpr ItemValue kPrintTypesNotKept[] = {2, 5, 7};
// The N-up kind list whose allowed values name the locked kinds.
constexpr uint16_t kNupKindPage = 1003;
constexpr uint16_t kNupKindControl = 2083;

// Stands for the colour item, which depends on the model (ColorItem).
constexpr ItemNumber kColorPlaceholder = 0;

// The lock groups: each flag and the items a lock pass carries into, or
// clears from, stored setting files, in pass order.
constexpr ItemNumber kTrayItems[] = {items::dmDefaultSource};
constexpr ItemNumber kMediaItems[] = {items::tdmMediaType};
constexpr ItemNumber kNupItems[] = {items::tdmFuncSelectNup, items::tdmNUPPOSTKind, items::tdmNUPType};
constexpr ItemNumber kDuplexItems[] = {items::tdmFuncSelectDuplex, items::tdmDuplexType};
constexpr ItemNumber kPrintTypeItems[] = {items::tdmPrnMethod};
constexpr ItemNumber kColorItems[] = {kColorPlaceholder};
constexpr ItemNumber kHeaderFooterItems[] = {
    items::tdmFuncSelectMargin,   items::tdmHFFuncSelectDate, items::tdmHFDatePosi, items::tdmHFDateForm,
    items::tdmHFFuncSelectPage,   items::tdmHFPageForm,       items::tdmHFFuncSelectString, items::tdmHFStrPosi,
    items::tdmHFStrForm,          items::tdmHFString,         items::wdmHFFont,     items::tdmHFFontName,
    items::tdmHFFontPoint,
};

struct LockGroup {
  ItemNumber flag;
  std::span<const ItemNumber> items;
};

constexpr LockGroup kLockGroups[] = {
    {items::tdmLock000InfoBitTray, kTrayItems},
    {items::tdmLock000InfoBitMedia, kMediaItems},
    {items::tdmLock000InfoBitNupKind, kNupItems},
    {items::tdmLock000InfoBitDuplex, kDuplexItems},
    {items::tdmLock000InfoBitPrintType, kPrintTypeItems},
    {items::tdmLock001InfoBitColor, kColorItems},
    {items::tdmLock001InfoBitHeaderFooter, kHeaderFooterItems},
};

constexpr ItemNumber kResolutionItems[] = {items::tdmDstResolutionBoth, items::tdmDstResolutionW,
                                           items::tdmDstResolutionH};

ItemNumber ColorItem() {
  return HasModelFeature(kFeatureColorLockOnPrivateItem) ? items::tdmColor : items::dmColor;
}

ItemNumber GroupItem(ItemNumber item) { return item == kColorPlaceholder ? ColorItem() : item; }

bool IsFlagSet(DriverContext* context, ItemNumber flag) { return GetItemValue(context, flag) != 0; }

// ---------------------------------------------------------------- keys of a file

// A key of a file's section as read: present or not, and its text.
struct KeyText {
  bool present = false;
  std::u16string text;
};

KeyText ReadKey(const WCHAR* section, const std::u16string& key, const WCHAR* file) {
  std::vector<WCHAR> buffer(kKeyTextChars, 0);
  KeyText read;
  read.present = ReadIniStringIfPresent(section, key.c_str(), buffer.data(), kKeyTextChars, file);
  read.text = buffer.data();
  return read;
}

void WriteKey(const WCHAR* section, const std::u16string& key, const std::u16string& text, const WCHAR* file) {
  WriteIniString(section, key.c_str(), text.c_str(), file);
}

void DeleteKey(const WCHAR* section, const std::u16string& key, const WCHAR* file) {
  WriteIniString(section, key.c_str(), nullptr, file);
}

// The key of an item in a setting file and the key of its saved value;
// empty for an item without a name.
std::u16string ItemKey(DriverContext* context, ItemNumber item) {
  const char16_t* name = GetItemName(context, item);
  return name != nullptr ? std::u16string(name) : std::u16string();
}

std::u16string LockKeyOf(const std::u16string& key) { return key + kLockSuffix; }

bool IsTextItem(const ItemDescriptor* descriptor) {
  const uint32_t type = TypeCodeOf(descriptor->size_type);
  return type == kTypeAnsiText || type == kTypeAnsiText2 || type == kTypeWideText || type == kTypeWideText2;
}

// The decimal text of a numeric item's current value, as setting files
// hold it: signed types signed, others (bits as 0 or 1) unsigned.
std::u16string CurrentValueText(DriverContext* context, ItemDescriptor* descriptor) {
  const ItemValue value = ReadItemField(context, descriptor);
  switch (TypeCodeOf(descriptor->size_type)) {
    case kTypeSigned8:
    case kTypeSigned16:
    case kTypeSigned32:
      return DecimalText(static_cast<int32_t>(static_cast<uint32_t>(value)));
    default:
      return DecimalText(static_cast<uint32_t>(value));
  }
}

// The current text of a text item, cut to the characters a file takes.
std::u16string CurrentText(DriverContext* context, ItemNumber item) {
  std::u16string text = GetItemTextByNumber(context, item);
  if (text.size() > kCarriedTextChars) text.resize(kCarriedTextChars);
  return text;
}

bool FileExists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// The path a stored list names under `key` in the printer section of the
// settings ini; empty unless the driver may open it. A value too long for
// a path is refused, not cut into the name of another file.
std::u16string ListedFile(DriverContext* context, const WCHAR* key) {
  WCHAR path[kPathChars + 1] = {};
  const DWORD length =
      ReadIniString(GetPrinterSectionName(context), key, u"", path, kPathChars + 1, GetSettingsIniPath(context));
  if (path[0] == 0 || length >= MAX_PATH || !IsConfinedSettingPath(context, path)) return {};
  return path;
}

std::u16string PresetFile(DriverContext* context, int32_t index) {
  WCHAR key[kPresetKeyChars] = {};
  FormatPresetKey(key, index, kPresetKindPath);
  return ListedFile(context, key);
}

std::u16string QualityFile(DriverContext* context, int32_t index) {
  WCHAR key[32] = {};
  FormatQualityListKey(key, index);
  return ListedFile(context, key);
}

// ---------------------------------------------------------------- lock passes

// One numeric item carried into (locked) or out of (unlocked) one file's
// section. The result tells whether the file held the item's key and its
// saved value before, and whether the key was written with the current
// value.
struct CarryResult {
  bool had_key = false;
  bool had_lock_key = false;
  bool rewritten = false;
};

CarryResult CarryNumber(DriverContext* context, ItemDescriptor* descriptor, const std::u16string& key, bool locked,
                        const WCHAR* section, const WCHAR* file) {
  CarryResult result;
  const std::u16string lock_key = LockKeyOf(key);
  const KeyText value = ReadKey(section, key, file);
  const KeyText saved = ReadKey(section, lock_key, file);
  result.had_key = value.present;
  result.had_lock_key = saved.present;
  if (locked) {
    // A file without the item is left alone; the value saved at the first
    // lock stays through later ones.
    if (!value.present) return result;
    if (!saved.present) WriteKey(section, lock_key, value.text, file);
    const std::u16string current = CurrentValueText(context, descriptor);
    if (value.text != current) {
      WriteKey(section, key, current, file);
      result.rewritten = true;
    }
    return result;
  }
  if (!saved.present) return result;
  // The user's own value goes back wherever the file holds another one.
  if (!value.present || value.text != saved.text) WriteKey(section, key, saved.text, file);
  DeleteKey(section, lock_key, file);
  return result;
}

void CarryText(DriverContext* context, ItemNumber item, const std::u16string& key, bool locked, const WCHAR* section,
               const WCHAR* file) {
  const std::u16string lock_key = LockKeyOf(key);
  const KeyText saved = ReadKey(section, lock_key, file);
  if (locked) {
    if (!saved.present) WriteKey(section, lock_key, ReadKey(section, key, file).text, file);
    WriteKey(section, key, CurrentText(context, item), file);
    return;
  }
  if (!saved.present) return;
  // The header and footer text keeps the locked text; the font goes back.
  if (item == items::tdmHFFontName) WriteKey(section, key, saved.text, file);
  DeleteKey(section, lock_key, file);
}

// The resolution code was written into a quality file: its width and height
// follow, their old values saved first when the file had no saved code yet
// (and no saved value of their own).
void FollowResolutionCode(DriverContext* context, const WCHAR* section, const WCHAR* file, bool first_lock) {
  const std::u16string width_key = ItemKey(context, items::tdmDstResolutionW);
  const std::u16string height_key = ItemKey(context, items::tdmDstResolutionH);
  if (width_key.empty() || height_key.empty()) return;
  if (first_lock) {
    for (const std::u16string& key : {width_key, height_key}) {
      const KeyText value = ReadKey(section, key, file);
      if (value.present && !ReadKey(section, LockKeyOf(key), file).present) {
        WriteKey(section, LockKeyOf(key), value.text, file);
      }
    }
  }
  const ResolutionRow* row =
      FindResolutionByCode(static_cast<int32_t>(GetItemValue(context, items::tdmDstResolutionBoth)));
  if (row == nullptr) return;
  WriteKey(section, width_key, DecimalText(row->x_dpi), file);
  WriteKey(section, height_key, DecimalText(row->y_dpi), file);
}

// ---------------------------------------------------------------- packages

constexpr size_t kPackageNameTail = kBase36CodeChars + 1 + 1 + 3;  // code, index, ".", extension

// A copy of a package file's path and the places of its name's parts.
struct PackageName {
  std::vector<WCHAR> path;
  size_t code = 0;
  size_t index = 0;
  size_t extension = 0;
};

bool ParsePackageName(const WCHAR* file, PackageName* name) {
  if (file == nullptr) return false;
  size_t length = 0;
  while (length < MAX_PATH && file[length] != 0) ++length;
  if (length >= MAX_PATH || length < kPackageNameTail) return false;
  name->path.assign(file, file + length + 1);
  name->extension = length - 3;
  name->index = length - 5;
  name->code = length - kPackageNameTail;
  const size_t name_start = static_cast<size_t>(FindFileNamePart(name->path.data()) - name->path.data());
  if (name->code < name_start || name->path[name->extension - 1] != u'.') return false;
  return IsBase36Code(name->path.data() + name->code);
}

// Names entry `index` of the package's files of one kind; false past the
// last index character.
bool NamePackageEntry(PackageName* name, int32_t index, const char16_t* extension) {
  if (index < 0 || index >= static_cast<int32_t>(std::size(kBase36Digits) - 1)) return false;
  name->path[name->index] = kBase36Digits[index];
  for (size_t i = 0; i < 3; ++i) name->path[name->extension + i] = extension[i];
  return true;
}

void DeleteLockKeys(DriverContext* context, std::span<const ItemNumber> items_to_clear, const WCHAR* section,
                    const WCHAR* file) {
  DriverMutexGuard guard(context);
  for (ItemNumber item : items_to_clear) {
    const std::u16string key = ItemKey(context, GroupItem(item));
    if (key.empty()) continue;
    const std::u16string lock_key = LockKeyOf(key);
    if (ReadKey(section, lock_key, file).present) DeleteKey(section, lock_key, file);
  }
}

// ---------------------------------------------------------------- stamps

std::u16string LockedStampSection(DriverContext* context, int32_t index) {
  WCHAR key[32] = {};
  FormatStampKey(key, index, 0, context);
  return std::u16string(key) + kLockSuffix;
}

// The 8-bit text into a text item, cut so that the field keeps its
// terminator.
void StoreAnsiText(DriverContext* context, ItemNumber item, const WCHAR* text) {
  ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return;
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  if (size == 0) return;
  std::vector<char> field(size, 0);
  if (size > 1) ConvertWideToAnsi(field.data(), text, static_cast<int>(size - 1));
  SetItemValue(context, item, reinterpret_cast<uintptr_t>(field.data()));
}

bool IsUsable(DriverContext* context) {
  return context != nullptr && context->state != nullptr && context->devmode != nullptr;
}

}  // namespace

// ---------------------------------------------------------------- actions

void CopyLockInfo(DriverContext* context) {
  if (!IsUsable(context)) return;
  const std::pair<ItemNumber, ItemNumber> copies[] = {
      {items::wdmLock001Info, items::dmDefaultSource}, {items::wdmLock002Info, items::tdmMediaType},
      {items::wdmLock003Info, items::tdmNUPPOSTKind},  {items::wdmLock006Info, items::tdmPrnMethod},
      {items::wdmLock007Info, items::tdmLockDstResolutionBoth}, {items::wdmLock008Info, ColorItem()},
  };
  for (const auto& [copy, from] : copies) SetItemValue(context, copy, GetItemValue(context, from));
}

void ReloadDeviceDevmode(DriverContext* context) {
  if (!IsUsable(context)) return;
  const ItemValue bidirect = GetItemValue(context, items::tdmBiDirect);
  const ItemValue bidi_function = GetItemValue(context, items::tdmBidiFunc);
  LoadPrinterDevmode(context);
  SetItemValue(context, items::tdmBiDirect, bidirect);
  SetItemValue(context, items::tdmBidiFunc, bidi_function);
  LoadPrinterDataScope(context->printer, 1, context);
  SetPropertyTypePrinter(context);
  MergeDevmode(context, nullptr, kReloadMergeFlags);
}

int32_t ApplyLockedStamp(DriverContext* context, int32_t index) {
  if (!IsUsable(context) || index < 0) return 0;
  const std::u16string section = LockedStampSection(context, index);
  int32_t result = 0;
  {
    ScopedSectionName swap(context, section.c_str());
    result = LoadSettingFile(context->printer, GetSettingsIniPath(context), kSettingStampItems, context);
  }
  SetItemValueMapped(context, items::tdmWmID, static_cast<ItemValue>(index));
  return result;
}

bool ResetLockedItem(DriverContext* context, uint16_t action) {
  int count = 0;
  const LockActionRow* rows = GetLockActionTable(&count);
  for (int i = 0; rows != nullptr && i < count && rows[i].lock_number != 0; ++i) {
    if (rows[i].lock_number != action) continue;
    ItemDescriptor* descriptor = FindItem(context, rows[i].item);
    // Without a default-section copy there is no default to go back to.
    if (descriptor != nullptr && GetDefaultSectionFieldAddress(context, descriptor) != nullptr) {
      WriteItemField(context, descriptor, GetDefaultSectionItemValue(context, rows[i].item));
    }
    return true;
  }
  return false;
}

namespace {

int32_t RunAction(DriverContext* context, uint16_t action) {
  if (action >= kActionFirstLockedItem && action <= kActionLastLockedItem) {
    if (!IsLockDefaultEnabled(context)) return 0;
    return ResetLockedItem(context, action) ? 1 : 0;
  }
  if (action >= kActionApplyLockedStamp0 && action <= kActionApplyLockedStamp4) {
    if (!IsLockDefaultEnabled(context)) return 0;
    ApplyLockedStamp(context, action - kActionApplyLockedStamp0);
    return 1;
  }
  switch (action) {
    case kActionCopyLockInfo:
      CopyLockInfo(context);
      return 1;
    case kActionReloadDeviceDevmode:
      ReloadDeviceDevmode(context);
      return 1;
    case kActionKeepPrintType: {
      const ItemValue method = GetItemValue(context, items::tdmPrnMethod);
      bool kept = true;
      for (ItemValue excluded : kPrintTypesNotKept) kept = kept && method != excluded;
      if (kept) SetItemValue(context, items::tdmLockPrnMethod, method);
      return 1;
    }
    case kActionLockedHeaderFooterFont: {
      if (!IsHeaderFooterLocked(context)) return 0;
      WCHAR name[kLockFontNameChars + 1] = {};
      // A missing value leaves the font name as it is.
      if (GetPrinterDataValue(context->printer, name, kLockFontNameChars * sizeof(WCHAR), kLockFontNameValue)) {
        name[kLockFontNameChars] = 0;
        StoreAnsiText(context, items::tdmHFFontName, name);
      }
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

int32_t LimitationActions(DriverContext* context, uint16_t action, void* /*private_data*/) {
  if (!IsUsable(context)) return 0;
  try {
    return RunAction(context, action);
  } catch (const std::bad_alloc&) {
    // Without memory the action is dropped, without a message.
    return 1;
  }
}

// ---------------------------------------------------------------- events

void WriteLockSections(DriverContext* context) {
  if (!IsUsable(context)) return;
  const int32_t presets = GetPresetCount(context);
  for (const LockGroup& group : kLockGroups) {
    const bool locked = IsFlagSet(context, group.flag);
    for (ItemNumber listed : group.items) {
      const ItemNumber item = GroupItem(listed);
      ItemDescriptor* descriptor = FindItem(context, item);
      const std::u16string key = ItemKey(context, item);
      if (descriptor == nullptr || key.empty()) continue;
      const bool text = IsTextItem(descriptor);
      for (int32_t n = 0; n < presets; ++n) {
        DriverMutexGuard guard(context);
        const std::u16string file = PresetFile(context, n);
        // A file that is not there takes nothing: nothing is created.
        if (file.empty() || !FileExists(file.c_str())) continue;
        const WCHAR* section = GetPrinterSectionName(context);
        if (text) {
          CarryText(context, item, key, locked, section, file.c_str());
        } else {
          CarryNumber(context, descriptor, key, locked, section, file.c_str());
        }
      }
    }
  }
}

void WriteLockToQualitySets(DriverContext* context) {
  if (!IsUsable(context)) return;
  const bool locked = IsResolutionLocked(context) != 0;
  const int32_t qualities = GetQualityCount(context);
  for (ItemNumber item : kResolutionItems) {
    ItemDescriptor* descriptor = FindItem(context, item);
    const std::u16string key = ItemKey(context, item);
    if (descriptor == nullptr || key.empty()) return;
    const bool code = item == items::tdmDstResolutionBoth;
    for (int32_t n = 0; n < qualities; ++n) {
      DriverMutexGuard guard(context);
      const std::u16string file = QualityFile(context, n);
      if (file.empty()) continue;
      const WCHAR* section = GetPrinterSectionName(context);
      // A file without the resolution code ends the pass: it and the later
      // files, and the width and height of every file, keep what they hold.
      if (code && !ReadKey(section, key, file.c_str()).present) return;
      const CarryResult carried = CarryNumber(context, descriptor, key, locked, section, file.c_str());
      if (code && locked && carried.rewritten) {
        FollowResolutionCode(context, section, file.c_str(), !carried.had_lock_key);
      }
      // The code keeps no saved value of its own in a quality file: the
      // width and height carry what the lock replaced.
      if (code) DeleteKey(section, LockKeyOf(key), file.c_str());
    }
  }
}

void SaveLockedStamps(DriverContext* context) {
  if (!IsUsable(context)) return;
  DriverMutexGuard guard(context);
  // Without a history entry the working settings could not be restored.
  if (!PushDevmodeHistory(context)) return;
  // The working settings come back however the loop ends.
  struct RestoreHistory {
    DriverContext* context;
    ~RestoreHistory() { RestoreDevmodeHistory(context, 1); }
  } restore{context};
  const int32_t stamps = GetStampCount(context);
  for (int32_t n = 0; n < stamps; ++n) {
    ApplyStamp(context, n);
    SetItemValueMapped(context, items::tdmWmID, static_cast<ItemValue>(n));
    const std::u16string section = LockedStampSection(context, n);
    // The save writes the section named where the printer name stands.
    ScopedSectionName swap(context, section.c_str());
    SaveSettingFile(context->printer, GetSettingsIniPath(context), kSettingStampItems, context);
  }
}

void DeleteLockedStamps(DriverContext* context) {
  if (!IsUsable(context)) return;
  DriverMutexGuard guard(context);
  const int32_t stamps = GetStampCount(context);
  for (int32_t n = 0; n < stamps; ++n) {
    WriteIniString(LockedStampSection(context, n).c_str(), nullptr, nullptr, GetSettingsIniPath(context));
  }
}

void ClearPackagePresetLocks(DriverContext* context, const WCHAR* package_file) {
  PackageName name;
  if (!IsUsable(context) || !ParsePackageName(package_file, &name)) return;
  const WCHAR* section = GetLanguageSectionAlias(context);
  const int32_t presets = GetPresetCount(context);
  for (int32_t n = 0; n < presets && NamePackageEntry(&name, n, kPresetExtension); ++n) {
    for (const LockGroup& group : kLockGroups) {
      if (!IsFlagSet(context, group.flag)) continue;
      DeleteLockKeys(context, group.items, section, name.path.data());
    }
  }
}

void ClearPackageQualityLocks(DriverContext* context, const WCHAR* package_file) {
  PackageName name;
  if (!IsUsable(context) || !ParsePackageName(package_file, &name)) return;
  // The quality files carry the code one above the package's.
  if (!IncrementBase36Code(name.path.data() + name.code)) return;
  if (!IsResolutionLocked(context)) return;
  const WCHAR* section = GetLanguageSectionAlias(context);
  const int32_t qualities = GetQualityCount(context);
  for (int32_t n = 0; n < qualities && NamePackageEntry(&name, n, kQualityExtension); ++n) {
    DeleteLockKeys(context, kResolutionItems, section, name.path.data());
  }
}

namespace {

int32_t RunEvent(DriverContext* context, uint32_t event_code, void* argument) {
  switch (event_code) {
    case kEventWriteLockSections:
      WriteLockSections(context);
      return 1;
    case kEventWriteLockToQualitySets:
      WriteLockToQualitySets(context);
      return 1;
    case kEventSaveLockedStamps:
      SaveLockedStamps(context);
      return 1;
    case kEventDeleteLockedStamps:
      DeleteLockedStamps(context);
      return 1;
    case kEventClearPackagePresetLocks:
    case kEventClearPackageQualityLocks: {
      // The record is the address of the sender's pointer to the path.
      const auto* pointer = static_cast<const WCHAR* const*>(argument);
      const WCHAR* file = pointer != nullptr ? *pointer : nullptr;
      if (event_code == kEventClearPackagePresetLocks) {
        ClearPackagePresetLocks(context, file);
      } else {
        ClearPackageQualityLocks(context, file);
      }
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

int32_t LimitationEvents(DriverContext* context, uint32_t event_code, void* argument, void* /*private_data*/) {
  try {
    return RunEvent(context, event_code, argument);
  } catch (const std::bad_alloc&) {
    // Without memory the rest of the pass is skipped, without a message.
    return 1;
  }
}

const char16_t* GetHelpTopicPath(int32_t help_id) {
  if (help_id == 0) return nullptr;
  for (const HelpTopicRow* row = GetHelpTopicTable(); row != nullptr && row->context_id != 0; ++row) {
    if (row->context_id == help_id) return row->path;
  }
  return nullptr;
}

// ---------------------------------------------------------------- texts of the limitation page

std::u16string LockedValueName(DriverContext* context, ItemNumber as_item, ItemValue stored) {
  if (context == nullptr || context->state == nullptr) return {};
  const ItemDescriptor* descriptor = FindItem(context, as_item);
  if (descriptor == nullptr) return {};
  std::vector<WCHAR> text(kScratchTextChars, 0);
  const auto string_id = static_cast<UINT>(MapItemValue(context, descriptor, stored));
  LoadResourceString(context, string_id, text.data(), kScratchTextChars, 0);
  return text.data();
}

std::u16string ComposeLockedNupText(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return {};
  if (IsNupKindAllLocked(context)) {
    PageDescriptor* page = FindDialogPage(context, kNupKindPage);
    const DialogItem* list = page != nullptr ? FindDialogItem(context, page, kNupKindControl) : nullptr;
    const ItemNode* node = list != nullptr ? list->node : nullptr;
    if (list != nullptr && list->descriptor != nullptr && node != nullptr && GetNodeValueRecords(node) != nullptr) {
      std::u16string text;
      std::vector<WCHAR> name(kScratchTextChars, 0);
      for (const void* record = GetNodeValueRecords(node); record != nullptr;
           record = GetNextValueRecord(node, record)) {
        const int32_t value = ReadValueRecordValue(node, record);
        // A record of value 0 ends the list, as it ends the list's entries.
        if (value == 0) break;
        if (IsValueDisabled(node, static_cast<uint16_t>(value), context)) continue;
        LoadResourceString(context, static_cast<UINT>(value), name.data(), kScratchTextChars, 0);
        if (!text.empty()) text += u"\r\n";
        text += name.data();
      }
      return text;
    }
  }
  return LockedValueName(context, items::tdmNUPPOSTKind, GetItemValue(context, items::wdmLock003Info));
}

void LoadCurrentPresetTexts(DriverContext* context) {
  if (!IsUsable(context)) return;
  const auto preset =
      static_cast<int32_t>(static_cast<uint16_t>(GetItemValueMapped(context, items::tdmPresetNo))) - kPresetNumberBase;
  if (preset >= 0 && preset < kPresetMaxCount) {
    LoadPresetNameAndComment(context, preset);
    return;
  }
  SetItemTextByNumber(context, items::wdmPresetName, u"");
  SetItemTextByNumber(context, items::wdmPresetComment, u"");
}
