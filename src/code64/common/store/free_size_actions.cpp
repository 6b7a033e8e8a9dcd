/*
 * Keeps a custom paper's length and width consistent between the items in 1/1200 inch, the
 * separate items in 1/100 inch and the selected stored entry. Numbered actions come in through
 * FreeSizeAction and broadcast events through FreeSizeEventHook. While sizes are entered in
 * inches, the typed, stored and stepped values go to the inch items, which later answer what an
 * edit shows and what goes into the DEVMODE. SyncInchFreeSize derives the inch items anew from the
 * 1/1200-inch ones, and ConvertFreeSizeForUnitChange carries a size over once when the display
 * unit changes. The ranges used for this come from whichever length and width edits of page 1041
 * are visible.
 */
#include "code64/common/store/free_size_actions.h"

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/paper_change.h"
#include "item_numbers.h"

namespace {

constexpr uint16_t kInputSizePage = 1041;
// On this page BeforeRules reloads the items of all custom-size slots.
constexpr uint16_t kRegistrationPage = 1017;

// The three alternative length and width edits of page 1041.
constexpr uint16_t kLengthEdits[] = {2682, 2683, 2684};
// The spin of each length or width edit has the edit's id plus 3 (2689 and 2692); InchItemOf
// relies on that distance.
constexpr uint16_t kWidthEdits[] = {2689, 2690, 2691};

// Events the module answers (and so ends the broadcast with).
enum : uint32_t {
  kEventShownValue = 38,
  kEventTypedValue = 39,
  kEventCommittedValue = 40,
  kEventStoredValue = 41,
  kEventSettingsChanged = 42,  // settings changed outside the edits: re-derive the inch values
  kEventSpinStep = 43,
  // The same number as in field_merge.h, whose merge sends this event with a DEVMODE as its
  // argument.
  kEventCustomSizeTaken = 44,
  kEventPaperSize = 45,
  kEventSpinRange = 46,
  kEventBeforeRules = 47,
  kEventShowsInchValue = 51,
  kEventNumericStepped = 55,
};

// One control and the two items it can stand for; BindControls points the control at one or the
// other.
struct FreeSizeBindingRow {
  uint16_t control;
  ItemNumber input_item;
  ItemNumber output_item;
};
// An edit and its spin name the same items, and so do the three alternative edits, so whichever is
// visible works on the same value.
constexpr FreeSizeBindingRow kBindings[] = {
    {2682, items::tdmPaperFreeSizeLength, items::tdmPrintFreeSizeLength},
    {2683, items::tdmPaperFreeSizeLength, items::tdmPrintFreeSizeLength},
    {2684, items::tdmPaperFreeSizeLength, items::tdmPrintFreeSizeLength},
    {2685, items::tdmPaperFreeSizeLength, items::tdmPrintFreeSizeLength},
    {2686, items::tdmPaperFreeSizeLength, items::tdmPrintFreeSizeLength},
    {2687, items::tdmPaperFreeSizeLength, items::tdmPrintFreeSizeLength},
    {2689, items::tdmPaperFreeSizeWidth, items::tdmPrintFreeSizeWidth},
    {2690, items::tdmPaperFreeSizeWidth, items::tdmPrintFreeSizeWidth},
    {2691, items::tdmPaperFreeSizeWidth, items::tdmPrintFreeSizeWidth},
    {2692, items::tdmPaperFreeSizeWidth, items::tdmPrintFreeSizeWidth},
    {2693, items::tdmPaperFreeSizeWidth, items::tdmPrintFreeSizeWidth},
    {2694, items::tdmPaperFreeSizeWidth, items::tdmPrintFreeSizeWidth},
    {2697, items::tdmPaperFreeSizeTray, items::tdmPrintFreeSizeTray},
    {2701, items::tdmPaperFreeSizeOrient, items::tdmPrintFreeSizeOrient},
    {2702, items::tdmPaperFreeSizeOrient, items::tdmPrintFreeSizeOrient},
    {3073, items::wdmPaperFreeSizeOrient2, items::wdmPrintFreeSizeOrient2},
    {3074, items::wdmPaperFreeSizeOrient2, items::wdmPrintFreeSizeOrient2},
};

struct SwapPair {
  ItemNumber length;
  ItemNumber width;
};
// The order counts: MakeLengthTheLongerSide writes the selected entry back only after swapping the
// first pair.
constexpr SwapPair kFreeSizeSwapPairs[] = {
    {items::wdmFreeSizeLength, items::wdmFreeSizeWidth},
    {items::tdmPaperFreeSizeLength, items::tdmPaperFreeSizeWidth},
    {items::tdmPrintFreeSizeLength, items::tdmPrintFreeSizeWidth},
};

bool IsEntry(int32_t entry) { return entry >= 0 && entry < kCustomSizeSlotCount; }

// Stores the entry items into the selected entry's slot; an entry outside
// the ten slots stores nothing.
void StoreCurrentEntry(DriverContext* context) {
  const int32_t entry = GetCurrentFreeSizeEntry(context);
  if (IsEntry(entry)) CopyItemsToCustomSizeSlot(context, entry);
}

int32_t ReadLength(DriverContext* context, ItemNumber item) {
  // Narrowing to 32 bits and then reading as signed undoes WriteLength: -1 is stored as 0xFFFFFFFF
  // and comes back as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(GetItemValue(context, item)));
}

void WriteLength(DriverContext* context, ItemNumber item, int32_t value) {
  SetItemValue(context, item, static_cast<uint32_t>(value));
}

bool Contains(const uint16_t (&ids)[3], uint16_t id) {
  for (uint16_t candidate : ids) {
    if (candidate == id) return true;
  }
  return false;
}

// The inch item of page 1041's length or width edit (or of its spin when
// `spins` is set); 0 for any other control.
ItemNumber InchItemOf(const DialogItem* control, bool spins) {
  if (control == nullptr) return 0;
  const int offset = spins ? 3 : 0;
  // Moves a spin id onto its edit: 2686 becomes 2683, a length. An edit passed with `spins` set
  // falls outside both ranges (2689 becomes 2686), so the two kinds are not mixed up.
  const int id = control->control_id - offset;
  if (id >= 2682 && id <= 2684) return items::tdmPaperINCHLength;
  if (id >= 2689 && id <= 2691) return items::tdmPaperINCHWidth;
  return 0;
}

// A missing control counts as hidden, so callers can test the result of a lookup directly.
bool IsDialogItemHidden(const DialogItem* control) { return control == nullptr || (control->state & 0x3) != 0; }

void BindControls(DriverContext* context, bool input) {
  for (const FreeSizeBindingRow& row : kBindings) {
    DialogItem* control = FindDialogItem(context, nullptr, row.control);
    // Controls that are not found are skipped, and the remaining rows are still bound.
    if (control == nullptr) continue;
    control->descriptor = FindItem(context, input ? row.input_item : row.output_item);
  }
}

// Each pair is compared and swapped on its own, so one pair may turn while another stays. 2100 x
// 2970 becomes 2970 x 2100; equal sides are left alone.
void MakeLengthTheLongerSide(DriverContext* context) {
  bool first = true;
  for (const SwapPair& pair : kFreeSizeSwapPairs) {
    const auto length = static_cast<uint32_t>(GetItemValue(context, pair.length));
    const auto width = static_cast<uint32_t>(GetItemValue(context, pair.width));
    if (length < width) {
      SetItemValue(context, pair.length, width);
      SetItemValue(context, pair.width, length);
      // Must come after both writes, since the slot is filled from the items and would otherwise
      // keep the unturned size.
      if (first) StoreCurrentEntry(context);
    }
    first = false;
  }
  // The inch items are turned only while they are in use; in any other mode they keep their
  // values.
  if (!IsInchFreeSizeInput(context)) return;
  const auto length = static_cast<uint32_t>(GetItemValue(context, items::tdmPaperINCHLength));
  const auto width = static_cast<uint32_t>(GetItemValue(context, items::tdmPaperINCHWidth));
  if (length < width) {
    SetItemValue(context, items::tdmPaperINCHLength, width);
    SetItemValue(context, items::tdmPaperINCHWidth, length);
  }
}

// The record minimum and maximum of an edit's numeric record.
bool RecordRange(const DialogItem* control, int32_t* minimum, int32_t* maximum) {
  const NumericRecord* record = GetNodeNumericRecord(control != nullptr ? control->node : nullptr);
  // Without a record neither output is written, so the caller must test the answer before using
  // them.
  if (record == nullptr) return false;
  *minimum = record->minimum.get();
  *maximum = record->maximum.get();
  return true;
}

// The inch candidate of one dimension held within the visible edit's
// display range, where the length itself lies within the record's range.
int32_t HoldToEdit(DriverContext* context, DialogItem* edit, int32_t length, int32_t candidate) {
  int32_t shown_min = 0;
  int32_t shown_max = 0;
  if (!GetDialogItemDisplayRange(context, edit, &shown_min, &shown_max)) return candidate;
  int32_t record_min = 0;
  int32_t record_max = 0;
  if (!RecordRange(edit, &record_min, &record_max)) return candidate;
  // Each bound applies only if the length itself respects the matching record bound. With a shown
  // maximum of 1170, a candidate of 1171 from a permitted length is rounding and becomes 1170;
  // from a length above the record's maximum it stays 1171, so the excess remains visible.
  if (record_max >= length && shown_max < candidate) candidate = shown_max;
  if (length >= record_min && candidate < shown_min) candidate = shown_min;
  return candidate;
}

void CommitEvent(DriverContext* context, const FreeSizeControlValueRecord* record, bool display_value) {
  const ItemNumber item = InchItemOf(record->control, false);
  if (item == 0) return;
  // A typed value is already in display units and is stored as it is; a stored or stepped value is
  // in the record's units and is converted first.
  WriteLength(context, item, display_value ? record->value : GetDisplayLength(context, 0, record->value));
}

void BeforeRules(DriverContext* context, const FreeSizeBeforeRulesRecord* record) {
  // The slot reload depends only on the page and the dialog result, so it also happens when the
  // record names no node. It runs before the paper update below.
  if (record->page != nullptr && record->page->page_id == kRegistrationPage && context->state != nullptr &&
      context->state->engine.dialog_result != 0) {
    for (int slot = 0; slot < kCustomSizeSlotCount; ++slot) SetCustomSizeSlotItems(context, slot);
  }
  // From here on the changed node decides: its symbol leads to the control, and only three control
  // ids start a paper update.
  if (record->node == nullptr) return;
  const DialogItem* control = FindDialogItemBySymbol(context, nullptr, record->node->symbol_id.get());
  if (control == nullptr) return;
  if (control->control_id == 2017) {
    UpdateAfterPaperChange(context, 3);
  } else if (control->control_id == 2023 || control->control_id == 2053) {
    UpdateAfterPaperChange(context, 4);
  }
}

// A DEVMODE length field holds at most 32767 tenths of a millimetre; a
// larger size is held at that rather than wrapping to a negative length.
SHORT ToDevmodeLength(uint32_t tenth_mm) { return static_cast<SHORT>(tenth_mm > 32767 ? 32767 : tenth_mm); }

// Cast directly, a DEVMODE length of -1 would turn into 4294967295 tenths of a millimetre.
uint32_t FromDevmodeLength(SHORT tenth_mm) { return tenth_mm < 0 ? 0 : static_cast<uint32_t>(tenth_mm); }

// True for six fixed controls and for the length and width edits of page 1041. The spins of those
// edits are not included.
bool KeepsTypedInchText(uint16_t control) {
  switch (control) {
    case 2220: case 2224: case 2392: case 2394: case 2398: case 2400:
      return true;
    default:
      return Contains(kLengthEdits, control) || Contains(kWidthEdits, control);
  }
}

}  // namespace

// Both conditions are needed: inches as the unit of user sizes and input type 1. Most event
// handlers leave their record and the items alone when this is false.
bool IsInchFreeSizeInput(DriverContext* context) {
  return IsUserSizeInInches(context) && GetItemValue(context, items::wdmInputFreeSizeType) == 1;
}

DialogItem* FindVisibleFreeSizeEdit(DriverContext* context, bool length) {
  PageDescriptor* page = FindDialogPage(context, kInputSizePage);
  if (page == nullptr) return nullptr;
  // The first edit that is not hidden wins, in table order. Null means that the page is absent or
  // that all three are hidden, and each caller has its own way to go on without an edit.
  for (uint16_t id : length ? kLengthEdits : kWidthEdits) {
    DialogItem* control = FindDialogItem(context, page, id);
    if (!IsDialogItemHidden(control)) return control;
  }
  return nullptr;
}

// `value` is compared in the record's own units, so callers pass the 1/1200-inch length and not
// the inch value. Without a visible edit nothing counts as the default.
bool IsFreeSizeDefault(DriverContext* context, int32_t value, bool length) {
  const DialogItem* edit = FindVisibleFreeSizeEdit(context, length);
  const NumericRecord* record = GetNodeNumericRecord(edit != nullptr ? edit->node : nullptr);
  return record != nullptr && record->default_value.get() == value;
}

void SyncInchFreeSize(DriverContext* context) {
  const int32_t inch_length = ReadLength(context, items::tdmPaperINCHLength);
  const int32_t inch_width = ReadLength(context, items::tdmPaperINCHWidth);
  const int32_t length = ReadLength(context, items::tdmPaperFreeSizeLength);
  const int32_t width = ReadLength(context, items::tdmPaperFreeSizeWidth);
  DialogItem* length_edit = FindVisibleFreeSizeEdit(context, true);
  DialogItem* width_edit = FindVisibleFreeSizeEdit(context, false);
  // Both edits are needed before anything is written, so the inch length and width are never
  // updated one without the other.
  if (length_edit == nullptr || width_edit == nullptr) return;
  const int32_t new_length = HoldToEdit(context, length_edit, length, GetDisplayLength(context, 0, length));
  const int32_t new_width = HoldToEdit(context, width_edit, width, GetDisplayLength(context, 0, width));
  // Writes only a value that differs, so a sync that changes nothing sets no item.
  if (new_length != inch_length) WriteLength(context, items::tdmPaperINCHLength, new_length);
  if (new_width != inch_width) WriteLength(context, items::tdmPaperINCHWidth, new_width);
}

namespace {

// One dimension of the unit change into inches: the inch value of length
// `length` (1/1200 inch).
int32_t ToInchValue(DriverContext* context, int32_t length, bool is_length) {
  // A default length takes the direct display conversion and skips both the step through
  // millimetres and the range check.
  if (IsFreeSizeDefault(context, length, is_length)) return GetDisplayLength(context, 0, length);
  // Goes by way of tenths of a millimetre: a length of 12000 is 10 inches, so 2540 tenths and then
  // 1000 hundredths of an inch.
  const auto tenth_mm = static_cast<uint32_t>(ToDisplayUnits(kUnitTenthMillimetre, length, 1200));
  uint32_t value = ConvertTenthMmToHundredthInch(tenth_mm);
  const DialogItem* edit = FindVisibleFreeSizeEdit(context, is_length);
  int32_t minimum = 0;
  int32_t maximum = 0;
  // Without a visible edit or a known range the converted value is taken unbounded.
  if (edit != nullptr &&
      GetFreeSizePageDisplayRange(context, kInputSizePage, edit->control_id, &minimum, &maximum) != 0) {
    if (value < static_cast<uint32_t>(minimum)) value = static_cast<uint32_t>(minimum);
    if (value > static_cast<uint32_t>(maximum)) value = static_cast<uint32_t>(maximum);
  }
  return static_cast<int32_t>(value);
}

// One dimension of the unit change into millimetres: the length of inch
// value `inch` (1/100 inch); a length at the default stays.
int32_t ToMillimetreLength(DriverContext* context, int32_t length, int32_t inch, bool is_length) {
  // One hundredth of an inch spans twelve steps of 1/1200 inch, so a default length rebuilt from
  // its inch value could come out slightly different and no longer be recognised as the default.
  if (IsFreeSizeDefault(context, length, is_length)) return length;
  // The inch value first becomes tenths of a millimetre (1000 gives 2540), the display unit at
  // this point, and only then a length.
  int32_t value = SetDisplayLength(
      context, 0, static_cast<int32_t>(ConvertHundredthInchToTenthMm(static_cast<uint32_t>(inch))));
  const DialogItem* edit = FindVisibleFreeSizeEdit(context, is_length);
  int32_t minimum = 0;
  int32_t maximum = 0;
  if (edit != nullptr &&
      GetFreeSizePageDisplayRange(context, kInputSizePage, edit->control_id, &minimum, &maximum) != 0) {
    // The page's range is in display units while `value` is already a length, so the limits are
    // converted before they are compared.
    const int32_t low = SetDisplayLength(context, 0, minimum);
    const int32_t high = SetDisplayLength(context, 0, maximum);
    if (value < low) value = low;
    if (value > high) value = high;
  }
  return value;
}

}  // namespace

void ConvertFreeSizeForUnitChange(DriverContext* context) {
  const ItemValue unit = GetItemValue(context, items::tdmDspUnit);
  // wdmDspUnit remembers the unit last handled. A repeated call with the same unit returns here,
  // which keeps rounding from adding up.
  if (GetItemValue(context, items::wdmDspUnit) == unit) return;
  // Recorded before the branches, so a change that needs no conversion also counts as handled.
  SetItemValue(context, items::wdmDspUnit, unit);
  const int32_t length = ReadLength(context, items::tdmPaperFreeSizeLength);
  const int32_t width = ReadLength(context, items::tdmPaperFreeSizeWidth);
  // A change to inches writes only the inch items and leaves the 1/1200-inch size as it was; the
  // change to millimetres below goes the other way and rebuilds that size from the inch items.
  if (IsInchFreeSizeInput(context)) {
    WriteLength(context, items::tdmPaperINCHLength, ToInchValue(context, length, true));
    WriteLength(context, items::tdmPaperINCHWidth, ToInchValue(context, width, false));
  } else if (IsUserSizeInMillimetres(context) && GetItemValue(context, items::wdmInputFreeSizeType) == 1) {
    WriteLength(context, items::tdmPaperFreeSizeLength,
                ToMillimetreLength(context, length, ReadLength(context, items::tdmPaperINCHLength), true));
    WriteLength(context, items::tdmPaperFreeSizeWidth,
                ToMillimetreLength(context, width, ReadLength(context, items::tdmPaperINCHWidth), false));
  }
}

// Answers 1 for the actions 200 to 205 even if they found nothing to change, and 0 for every other
// action.
int32_t FreeSizeAction(DriverContext* context, uint16_t action, void* /*private_data*/) {
  switch (action) {
    case 200:
    case 201:
      // Action 200 binds the controls to the input items, 201 to the output items.
      BindControls(context, action == 200);
      return 1;
    case 202:
      MakeLengthTheLongerSide(context);
      return 1;
    case 203:
      // The answer is dropped here and in action 204, so only the call's effect on the context
      // matters. The two differ in the paper they pass: the input size here, the output size
      // there.
      GetCustomPaperTray(context, static_cast<uint16_t>(GetItemValue(context, items::dmPaperSize)), 1);
      return 1;
    case 204:
      GetCustomPaperTray(context, static_cast<uint16_t>(GetItemValue(context, items::tdmOutPaperSize)), 1);
      return 1;
    case 205:
      StoreCurrentEntry(context);
      return 1;
    default:
      return 0;
  }
}

namespace {

// Whether the inch items `length` x `width` (1/100 inch) are the custom input
// size as the display unit shows it, rather than a size typed in inches.
bool InchItemsShowFreeSize(DriverContext* context, uint32_t length, uint32_t width) {
  const auto shown = [context](ItemNumber item) {
    return static_cast<uint32_t>(GetDisplayLength(context, 0, ReadLength(context, item)));
  };
  // Both sides must match. If the size shows as 1170 x 827 and only the length was typed as 1180,
  // this is false and the inch items then decide both sides.
  return shown(items::tdmPaperFreeSizeLength) == length && shown(items::tdmPaperFreeSizeWidth) == width;
}

}  // namespace

// A known event is answered with 1 even when its record is missing or inch input is off; the
// record then keeps what the sender put in, so the sender must fill in its fallback beforehand.
int32_t FreeSizeEventHook(DriverContext* context, uint32_t event_code, void* argument, void* /*private_data*/) {
  switch (event_code) {
    case kEventShownValue:
    case kEventCommittedValue: {
      auto* record = static_cast<FreeSizeControlValueRecord*>(argument);
      if (record == nullptr || !IsInchFreeSizeInput(context)) return 1;
      const ItemNumber item = InchItemOf(record->control, false);
      // Replaces the sender's value by the inch item. A control that is not a length or width edit
      // keeps its value.
      if (item != 0) record->value = ReadLength(context, item);
      return 1;
    }
    case kEventTypedValue: {
      const auto* record = static_cast<const FreeSizeControlValueRecord*>(argument);
      // Typed values arrive in 1/100 inch, unlike those of the two events below, hence the
      // different last argument.
      if (record != nullptr && IsInchFreeSizeInput(context)) CommitEvent(context, record, true);
      return 1;
    }
    case kEventStoredValue:
    case kEventNumericStepped: {
      const auto* record = static_cast<const FreeSizeControlValueRecord*>(argument);
      if (record != nullptr && IsInchFreeSizeInput(context)) CommitEvent(context, record, false);
      return 1;
    }
    case kEventSettingsChanged:
      // Overwrites the inch items, including a size typed in inches, with what the 1/1200-inch
      // items give.
      if (IsInchFreeSizeInput(context)) SyncInchFreeSize(context);
      return 1;
    case kEventSpinStep: {
      const auto* record = static_cast<const FreeSizeControlValueRecord*>(argument);
      if (record == nullptr || !IsInchFreeSizeInput(context)) return 1;
      const ItemNumber item = InchItemOf(record->control, true);
      // The spin already counts in 1/100 inch, so its value is stored without conversion.
      if (item != 0) WriteLength(context, item, record->value);
      return 1;
    }
    case kEventCustomSizeTaken: {
      const auto* devmode = static_cast<const DEVMODEW*>(argument);
      // The argument is the DEVMODE itself and not a record around it. A length of 2540 is stored
      // as 1000; a negative one becomes 0, which the paper-size event later treats as empty.
      if (devmode == nullptr || !IsInchFreeSizeInput(context)) return 1;
      // The DEVMODE comes from outside: a negative length counts as none.
      SetItemValue(context, items::tdmPaperINCHLength,
                   ConvertTenthMmToHundredthInch(FromDevmodeLength(devmode->dmPaperLength)));
      SetItemValue(context, items::tdmPaperINCHWidth,
                   ConvertTenthMmToHundredthInch(FromDevmodeLength(devmode->dmPaperWidth)));
      return 1;
    }
    case kEventPaperSize: {
      auto* record = static_cast<FreeSizePaperSizeRecord*>(argument);
      if (record == nullptr || record->devmode == nullptr || !IsInchFreeSizeInput(context)) return 1;
      const auto length = static_cast<uint32_t>(GetItemValue(context, items::tdmPaperINCHLength));
      const auto width = static_cast<uint32_t>(GetItemValue(context, items::tdmPaperINCHWidth));
      // The inch items decide only when they hold a size the user typed:
      // empty ones (never shown in inches, or taken back by a cancelled
      // dialog) would store 0 x 0, and ones that merely show the 1/1200-inch
      // size rounded to 1/100 inch would move an unedited size (297 mm shown
      // as 11.70 in is 297.2 mm). Both leave the size to the 1/1200-inch items.
      if (length == 0 || width == 0 || InchItemsShowFreeSize(context, length, width)) return 1;
      // Converts back to tenths of a millimetre, 1000 giving 2540. `answered` is set only after
      // both fields are written; on the earlier returns it stays as the sender left it.
      record->devmode->dmPaperLength = ToDevmodeLength(ConvertHundredthInchToTenthMm(length));
      record->devmode->dmPaperWidth = ToDevmodeLength(ConvertHundredthInchToTenthMm(width));
      record->answered = 1;
      return 1;
    }
    case kEventSpinRange: {
      auto* record = static_cast<FreeSizeSpinRangeRecord*>(argument);
      if (record == nullptr) return 1;
      int32_t maximum = 0;
      int32_t minimum = 0;
      // The maximum comes before the minimum in this call. Unlike most of the other events, this
      // one does not depend on inch input.
      if (GetFreeSizeControlLimits(context, record->control, &maximum, &minimum) != 0) {
        record->maximum = maximum;
        record->minimum = minimum;
        record->answered = 1;
      }
      return 1;
    }
    case kEventBeforeRules: {
      const auto* record = static_cast<const FreeSizeBeforeRulesRecord*>(argument);
      // The context is tested here because BeforeRules reads its state without a test of its own.
      if (record != nullptr && context != nullptr) BeforeRules(context, record);
      return 1;
    }
    case kEventShowsInchValue: {
      auto* record = static_cast<FreeSizeControlValueRecord*>(argument);
      // Only a yes is written. For other controls the value stays as it came, so the sender has to
      // preset its no.
      if (record != nullptr && record->control != nullptr && KeepsTypedInchText(record->control->control_id)) {
        record->value = 1;
      }
      return 1;
    }
    default:
      return 0;
  }
}
