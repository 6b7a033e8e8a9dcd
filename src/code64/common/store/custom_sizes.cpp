// Custom paper sizes: the slot cache of a context, its sections in the
// settings ini and the default sizes of the driver data file.
#include "code64/common/store/custom_sizes.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/setting_files.h"
#include "item_numbers.h"

namespace {

// The bit in the context's pending events that says the slot table is filled or being filled.
constexpr int32_t kEventSlotsLoaded = 0x4000000;
// Label of slot 0; the others follow in slot order, so slot 3 uses 112.
constexpr UINT kFirstSlotLabel = 109;
constexpr int kLabelChars = 128;
constexpr ItemNumber kFirstSlotItem = items::wdmFreeSize1Width;

bool IsSlot(int slot) { return slot >= 0 && slot < kCustomSizeSlotCount; }

// Each slot has four consecutive items in the order width, length, tray, orientation, and the
// slots follow one another. Slot 2, field 3 is therefore the first item plus 11. The item numbers
// must keep this layout.
ItemNumber SlotItem(int slot, int field) { return static_cast<ItemNumber>(kFirstSlotItem + 4 * slot + field); }

// Copies one group of entry items into a slot of the table; `source` selects which of the two
// groups. Entry fields are numbered 0 name, 1 width, 2 length, 3 tray, 4 orientation. It does
// nothing when the context has no table or the slot is out of range.
void ItemsToSlot(DriverContext* context, int slot, bool source) {
  CustomSizeSlot* slots = GetCustomSizeSlots(context);
  if (slots == nullptr || !IsSlot(slot)) return;
  CustomSizeSlot& s = slots[slot];
  s.width = static_cast<int32_t>(GetItemValueMapped(context, CustomSizeEntryItem(source, 1)));
  s.length = static_cast<int32_t>(GetItemValueMapped(context, CustomSizeEntryItem(source, 2)));
  s.tray = static_cast<int16_t>(GetItemValue(context, CustomSizeEntryItem(source, 3)));
  s.orientation = static_cast<int16_t>(GetItemValue(context, CustomSizeEntryItem(source, 4)));
  WCHAR name[kLabelChars] = {};
  if (ItemDescriptor* descriptor = FindItem(context, CustomSizeEntryItem(source, 0))) {
    // The text is read only when the field is smaller than the buffer. Without a descriptor, or
    // with a larger field, the name stays empty.
    if (FieldSizeOf(descriptor->size_type) < kLabelChars) GetItemText(context, descriptor, name);
  }
  StoreCustomSizeName(s.size_name, name);
  if (GetDriverDllKind() == DriverDllKind::kGraphics) {
    // The graphics DLL has no resource strings: the size's own name labels it.
    std::copy(std::begin(s.size_name), std::end(s.size_name), std::begin(s.display_name));
    std::copy(std::begin(s.size_name), std::end(s.size_name), std::begin(s.decorated_name));
    return;
  }
  SetCustomSizeSlotLabels(context, s, kFirstSlotLabel + static_cast<UINT>(slot));
  // A size whose name was emptied takes the slot's own name again, as the
  // defaults name it: the lists, the capabilities and the store then all
  // tell it by the same name.
  if (s.size_name[0] == 0) std::copy(std::begin(s.display_name), std::end(s.display_name), std::begin(s.size_name));
}

// `fields` counts from the name: 5 clears the whole entry, 3 clears name, width and length and
// leaves tray and orientation. The name is text and has to be cleared through its descriptor.
void ClearEntryItems(DriverContext* context, bool source, int fields) {
  for (int field = 0; field < fields; ++field) {
    if (field == 0) {
      if (ItemDescriptor* descriptor = FindItem(context, CustomSizeEntryItem(source, 0))) {
        SetItemText(context, descriptor, u"");
      }
    } else {
      SetItemValue(context, CustomSizeEntryItem(source, field), 0);
    }
  }
}

std::u16string KeyName(DriverContext* context, ItemNumber item, const char16_t* fallback) {
  // A missing name and an empty one both lead to the fallback, so the key is usable in either
  // case.
  const char16_t* name = GetItemName(context, item);
  return name != nullptr && name[0] != 0 ? name : fallback;
}

}  // namespace

// Builds the section name of a slot, counted from 0: slot 3 gives "FreeSize3" followed by the
// language code. The sections therefore differ by language.
void FormatCustomSizeKey(WCHAR* buffer, int32_t index, int32_t /*reserved*/, DriverContext* context) {
  char text[32];
  std::snprintf(text, sizeof text, "FreeSize%d", index);
  std::u16string key;
  for (const char* p = text; *p != 0; ++p) key.push_back(static_cast<char16_t>(*p));
  key += GetLanguageCode(context);
  size_t i = 0;
  // The text is cut at 31 characters to leave room for the closing zero, so the caller's buffer
  // must hold 32.
  for (; i < key.size() && i + 1 < 32; ++i) buffer[i] = key[i];
  buffer[i] = 0;
}

// The slot is not passed in. It is found by comparing the context's current section name with the
// key of each slot, so callers run this while ScopedSectionName has the slot's key in place. When
// no key matches, nothing is written.
void CopyCustomSizeToSlotItems(DriverContext* context) {
  const WCHAR* section = GetPrinterName(context);
  for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) {
    WCHAR key[32] = {};
    FormatCustomSizeKey(key, slot, 0, context);
    if (std::u16string_view(key) != std::u16string_view(section)) continue;
    // The slot items have no name field, so slot field 0 takes entry field 1, the width, and so on
    // up to the orientation.
    for (int field = 0; field < 4; ++field)
      SetItemValue(context, SlotItem(slot, field), GetItemValue(context, CustomSizeEntryItem(false, field + 1)));
    return;
  }
}

// Loads one slot's section from the settings ini into the entry items and from there into the
// slot's own items. The slot table is not touched; CopyItemsToCustomSizeSlot does that as a
// separate step.
void ApplyCustomSize(DriverContext* context, int slot) {
  if (context == nullptr || !IsSlot(slot)) return;
  WCHAR section[32] = {};
  FormatCustomSizeKey(section, slot, 0, context);
  DriverMutexGuard guard(context);
  // Declared after the mutex guard and so destroyed before it: the old section name is back before
  // the mutex is released.
  ScopedSectionName swap(context, section);
  // Cleared before the load, so that values left by another slot do not pass for this one's when
  // the section lacks a key.
  ClearEntryItems(context, false, 5);
  LoadSettingFile(context->printer, GetSettingsIniPath(context), kSettingCustomSize, context);
  CopyCustomSizeToSlotItems(context);
}

// The same load for the source group of entry items. The slot items are not updated here, since
// CopyCustomSizeToSlotItems reads the other group.
void ApplySourceCustomSize(DriverContext* context, int slot) {
  if (context == nullptr || !IsSlot(slot)) return;
  WCHAR section[32] = {};
  FormatCustomSizeKey(section, slot, 0, context);
  DriverMutexGuard guard(context);
  ScopedSectionName swap(context, section);
  ClearEntryItems(context, true, 5);
  LoadSettingFile(context->printer, GetSettingsIniPath(context), kSettingSourceCustomSize, context);
}

// Saves whatever the entry items hold at the moment, so the caller must have put the slot's values
// there first.
int32_t SaveCustomSize(DriverContext* context, int slot) {
  if (context == nullptr || !IsSlot(slot)) return 0;
  WCHAR section[32] = {};
  FormatCustomSizeKey(section, slot, 0, context);
  DriverMutexGuard guard(context);
  ScopedSectionName swap(context, section);
  const int32_t result = SaveSettingFile(context->printer, GetSettingsIniPath(context), kSettingCustomSize, context);
  // Done whatever the save returned, so the slot items match the entry items even after a failed
  // write.
  CopyCustomSizeToSlotItems(context);
  return result;
}

void CopyItemsToCustomSizeSlot(DriverContext* context, int slot) { ItemsToSlot(context, slot, false); }
void CopySourceItemsToCustomSizeSlot(DriverContext* context, int slot) { ItemsToSlot(context, slot, true); }

// Goes from the slot table to the slot items, the opposite direction from a load.
void SetCustomSizeSlotItems(DriverContext* context, int slot) {
  CustomSizeSlot* slots = GetCustomSizeSlots(context);
  if (slots == nullptr || !IsSlot(slot)) return;
  const CustomSizeSlot& s = slots[slot];
  SetItemValue(context, SlotItem(slot, 0), static_cast<uint32_t>(s.width));
  SetItemValue(context, SlotItem(slot, 1), static_cast<uint32_t>(s.length));
  // Tray and orientation are signed 16-bit fields. Going through uint16_t keeps a negative one
  // from being widened: -1 is stored as 65535.
  SetItemValue(context, SlotItem(slot, 2), static_cast<uint16_t>(s.tray));
  SetItemValue(context, SlotItem(slot, 3), static_cast<uint16_t>(s.orientation));
}

int32_t GetDefaultFreeSizeCount(DriverContext* context) {
  const auto count =
      static_cast<int32_t>(ReadIniInt(GetLanguageSection(context), u"FreeSizeCount", 0, GetDriverDataFilePath(context)));
  // All or nothing: a file that does not describe exactly the full number of slots counts as
  // having no defaults.
  return count == kCustomSizeSlotCount ? count : 0;
}

// Writes to the settings ini, while GetDefaultFreeSizeCount reads the driver data file.
void SetFreeSizeCount(DriverContext* context, int32_t count) {
  DriverMutexGuard guard(context);
  WriteIniString(GetLanguageSection(context), u"FreeSizeCount", DecimalText(count).c_str(), GetSettingsIniPath(context));
}

// Fills the slot table only; the items and the settings ini are left alone.
void LoadCustomSizeDefaults(DriverContext* context) {
  CustomSizeSlot* slots = GetCustomSizeSlots(context);
  if (slots == nullptr) return;
  const bool has_defaults = GetDefaultFreeSizeCount(context) == kCustomSizeSlotCount;
  const WCHAR* file = GetDriverDataFilePath(context);
  // The key names are the same for all slots, so they are looked up once before the loop.
  const std::u16string keys[4] = {
      KeyName(context, CustomSizeEntryItem(false, 1), u"wdmFreeSizeWidth"),
      KeyName(context, CustomSizeEntryItem(false, 2), u"wdmFreeSizeLength"),
      KeyName(context, CustomSizeEntryItem(false, 3), u"wdmFreeSizeTray"),
      KeyName(context, CustomSizeEntryItem(false, 4), u"wdmFreeSizeOrient"),
  };
  for (int n = 0; n < kCustomSizeSlotCount; ++n) {
    CustomSizeSlot& s = slots[n];
    SetCustomSizeSlotLabels(context, s, kFirstSlotLabel + static_cast<UINT>(n));
    // A default slot has no name of its own and takes its label, so this must follow
    // SetCustomSizeSlotLabels.
    std::copy(std::begin(s.display_name), std::end(s.display_name), std::begin(s.size_name));
    s.width = kDefaultCustomWidth;
    s.length = kDefaultCustomLength;
    s.tray = kDefaultCustomTray;
    s.orientation = kDefaultCustomOrientation;
    // The built-in size set above is the final one when the data file has no full set of defaults.
    if (!has_defaults) continue;
    WCHAR section[32] = {};
    FormatCustomSizeKey(section, n, 0, context);
    // The built-in value is passed as the default of each read, so a section that lacks one key
    // still gives a complete slot.
    s.width = static_cast<int32_t>(ReadIniInt(section, keys[0].c_str(), kDefaultCustomWidth, file));
    s.length = static_cast<int32_t>(ReadIniInt(section, keys[1].c_str(), kDefaultCustomLength, file));
    s.tray = static_cast<int16_t>(ReadIniInt(section, keys[2].c_str(), kDefaultCustomTray, file));
    s.orientation = static_cast<int16_t>(ReadIniInt(section, keys[3].c_str(), kDefaultCustomOrientation, file));
  }
}

void InitCustomSizeSlots(DriverContext* context) {
  // The table is loaded once per context; while the bit is set, further calls return here.
  if (context == nullptr || (GetPendingEvents(context) & kEventSlotsLoaded) != 0) return;
  // Marked before the sections are read: a load that comes back here (the
  // conversion of an older section runs the model's rules, whose paper
  // updates read the slots) finds the table in progress, not empty.
  MergePendingEvents(context, kEventSlotsLoaded);
  // The load runs through the entry items, which belong to the current settings. They are saved
  // here and restored once the slots have been read.
  PushDevmodeHistory(context);
  {
    // The slots are ten sections of the settings ini: it is read once for
    // all of them, under one hold of DriverMutex.
    const SettingFileReadOnce once(context, GetSettingsIniPath(context));
    // All slots pass through the same entry items, so each one must be copied to the table before
    // the next is loaded.
    for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) {
      ApplyCustomSize(context, slot);
      CopyItemsToCustomSizeSlot(context, slot);
    }
  }
  RestoreDevmodeHistory(context, 1);
  // Runs after the restore, so the slot items end up with the table's values whatever the restore
  // brought back.
  for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) SetCustomSizeSlotItems(context, slot);
  MergePendingEvents(context, kEventSlotsLoaded);
}

// Writes the slot table to the settings ini by way of the entry items, with the current settings
// saved around the loop.
void SaveAllCustomSizes(DriverContext* context) {
  if (context == nullptr) return;
  // Held over the whole loop so that the sections are written as one set. SaveCustomSize takes the
  // guard again inside it, so the guard must allow nesting on one thread.
  DriverMutexGuard guard(context);
  PushDevmodeHistory(context);
  for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) {
    CopyCustomSizeSlotToItems(context, slot);
    SaveCustomSize(context, slot);
  }
  RestoreDevmodeHistory(context, 1);
}

// Loads each section and writes it straight back, so it is stored again in the form
// SaveSettingFile produces. The slot table takes no part, and the current settings are restored at
// the end.
void RefreshCustomSizes(DriverContext* context) {
  if (context == nullptr) return;
  DriverMutexGuard guard(context);
  PushDevmodeHistory(context);
  for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) {
    ApplyCustomSize(context, slot);
    SaveCustomSize(context, slot);
  }
  RestoreDevmodeHistory(context, 1);
}

// Takes the slot's section from the driver data file instead of the settings ini. The result stays
// in the entry items: neither the slot items nor the table is updated.
int32_t LoadDefaultCustomSize(DriverContext* context, int slot) {
  if (context == nullptr || !IsSlot(slot)) return 0;
  WCHAR section[32] = {};
  FormatCustomSizeKey(section, slot, 0, context);
  DriverMutexGuard guard(context);
  ScopedSectionName swap(context, section);
  // Tray and orientation are not cleared and keep their present values unless the load replaces
  // them.
  ClearEntryItems(context, false, 3);
  return LoadSettingFile(context->printer, GetDriverDataFilePath(context), kSettingCustomSize, context);
}

bool IsUserSizeInInches(DriverContext* context) {
  // 256 is the Win32 value DMPAPER_USER. This function and the next are both false for other paper
  // sizes, so one is not the negation of the other.
  return GetItemValue(context, items::dmPaperSize) == 256 && !IsMetricUnit(context);
}

bool IsUserSizeInMillimetres(DriverContext* context) {
  return GetItemValue(context, items::dmPaperSize) == 256 && IsMetricUnit(context);
}

// Rounds up far enough that converting back does not give less than the input. For 1, the division
// gives 2, which converts back to 0, so the loop raises it to 3, which converts back to 1. An
// input of 100 gives exactly 254.
uint32_t ConvertHundredthInchToTenthMm(uint32_t value) {
  // Wide arithmetic: a value near the top of the range neither wraps nor
  // keeps the rounding loop going.
  uint64_t result = static_cast<uint64_t>(value) * 254 / 100;
  while (result * 100 / 254 < value) ++result;
  // The result is about 2.54 times the input, so large inputs exceed 32 bits and are held at the
  // maximum.
  return result > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(result);
}

// Rounds down: 2970 gives 1169. The product needs 64 bits, but the quotient is never larger than
// the input and fits again.
uint32_t ConvertTenthMmToHundredthInch(uint32_t value) { return static_cast<uint32_t>(uint64_t{value} * 100 / 254); }

namespace {

constexpr uint16_t kRegistrationPage = 1017;  // the ten registered sizes
constexpr uint16_t kInputSizePage = 1041;     // the custom paper in use

// Tells which dialog controls hold a length. The range 2682-2687 and the width range 2689-2694 do
// not meet: 2688 belongs to neither.
bool IsLengthControl(uint16_t control) {
  switch (control) {
    case 2220: case 2221: case 2392: case 2393: case 2400: case 2401:
      return true;
    default:
      return control >= 2682 && control <= 2687;
  }
}

bool IsWidthControl(uint16_t control) {
  switch (control) {
    case 2224: case 2225: case 2394: case 2395: case 2398: case 2399:
      return true;
    default:
      return control >= 2689 && control <= 2694;
  }
}

}  // namespace

// Finds the limits that apply to a control from the tray and orientation set for its page. Another
// page, or a control that is neither length nor width, gives 0 and leaves the outputs unwritten.
// The maximum comes before the minimum here, the reverse of GetFreeSizePageDisplayRange.
int GetFreeSizePageControlLimits(DriverContext* context, uint16_t page_id, uint16_t control_id, int32_t* maximum,
                                 int32_t* minimum) {
  ItemNumber tray_item = 0;
  if (page_id == kRegistrationPage) {
    tray_item = items::wdmFreeSizeTray;
  } else if (page_id == kInputSizePage) {
    // A type of 1 selects the paper group; any other value selects the print group.
    tray_item = GetItemValue(context, items::wdmInputFreeSizeType) == 1 ? items::tdmPaperFreeSizeTray
                                                                          : items::tdmPrintFreeSizeTray;
  } else {
    return 0;
  }
  int is_length = 0;
  if (IsLengthControl(control_id)) {
    is_length = 1;
  } else if (!IsWidthControl(control_id)) {
    return 0;
  }
  // The orientation item follows the tray item in each of the three groups.
  const auto tray = static_cast<int32_t>(GetItemValue(context, tray_item));
  // Relies on the item numbers: the orientation must stay directly after its tray.
  const auto orientation = static_cast<int32_t>(GetItemValue(context, static_cast<ItemNumber>(tray_item + 1)));
  return GetFreeSizeLimits(context, tray, orientation, maximum, minimum, is_length);
}

int GetFreeSizeControlLimits(DriverContext* context, const DialogItem* dialog_item, int32_t* maximum,
                             int32_t* minimum) {
  // The page comes from the engine state, so a context without state has no limits to give.
  if (context == nullptr || context->state == nullptr || dialog_item == nullptr) return 0;
  return GetFreeSizePageControlLimits(context, context->state->engine.current_page_id, dialog_item->control_id,
                                      maximum, minimum);
}

// Gives a control's range in the unit shown to the user. The limits for the tray and orientation
// come first; without them, the numeric record of the control's item supplies the range. 0 means
// that neither source had one, and the outputs are then unwritten.
int GetFreeSizePageDisplayRange(DriverContext* context, uint16_t page_id, uint16_t control_id, int32_t* minimum,
                                int32_t* maximum) {
  if (minimum == nullptr || maximum == nullptr) return 0;
  int32_t high = 0;
  int32_t low = 0;
  if (GetFreeSizePageControlLimits(context, page_id, control_id, &high, &low) != 0) {
    *maximum = GetDisplayLength(context, 0, high);
    *minimum = GetDisplayLength(context, 0, low);
    return 1;
  }
  // A missing page, control or node ends up as a null record, so one test below covers all these
  // cases.
  PageDescriptor* page = FindDialogPage(context, page_id);
  const DialogItem* control = page != nullptr ? FindDialogItem(context, page, control_id) : nullptr;
  const NumericRecord* record = GetNodeNumericRecord(control != nullptr ? control->node : nullptr);
  if (record == nullptr) return 0;
  high = record->maximum.get();
  low = record->minimum.get();
  int32_t shown_high = GetDisplayLength(context, 0, high);
  // Converting to the shown unit can round outwards. The shown value is converted back, and if it
  // then lies above the real maximum it is lowered by one, so the user cannot enter a value the
  // item would not accept.
  if (SetDisplayLength(context, 0, shown_high) > high) --shown_high;
  int32_t shown_low = GetDisplayLength(context, 0, low);
  // The same check at the lower end, where a shown value below the real minimum is raised by one.
  if (SetDisplayLength(context, 0, shown_low) < low) ++shown_low;
  *maximum = shown_high;
  *minimum = shown_low;
  return 1;
}

const NumericRecord* GetNodeNumericRecord(const ItemNode* node) {
  // Compares base kinds, not whole type words, so nodes that share the numeric base kind pass. The
  // check must come before the cast, since the records of other kinds have a different layout.
  if (node == nullptr || BaseKindOf(node->type_word.get()) != BaseKindOf(kUiNumeric)) return nullptr;
  return static_cast<const NumericRecord*>(GetNodeValueRecords(node));
}
