// The set operations of the paper, layout and cover statuses: paper size,
// output paper size, scale, covers, mark paper, N-up, duplex, watermark
// choice, margin shift, sort and paper rotation.
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/store/paper_change.h"
#include "code64/exclude/engine/status_engine.h"
#include "code64/exclude/engine/status_set_common.h"
#include "code64/exclude/engine/status_setters.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/rules/rule_queries.h"
#include "code64/exclude/support/api_devmode.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

using set_ops::Allows;
using set_ops::Get;
using set_ops::Refuse;
using set_ops::Set;

namespace {

// Paper size value that makes the record's width and length count. For the other sizes
// SetPaperSizeStatus leaves both fields unread.
constexpr int32_t kCustomPaperSize = 256;
// The paper-limit alert whose message the administrator's locks raise.
constexpr int32_t kLockedPaperSizeMessage = 10205;
// Output size that skips the by-id rule check in SetOutputPaperSizeStatus; the plain Allows test
// still applies to it.
constexpr int32_t kAnyOutputPaper = 1024;
// Output size whose width and length come from the record, so it needs a record of version 2 or
// later.
constexpr int32_t kFreeOutputPaper = 448;
// IsItemValueAllowedById: 1 allowed, 5 refused by the greyed condition.
constexpr int32_t kAllowed = 1;
// Kept apart from the other refusals because the cover setters react to this answer alone.
constexpr int32_t kRefusedByGrey = 5;
// Both conditions must hold: a value that is not excluded but is greyed still counts as unusable.
constexpr uint32_t kUsableFlags = kUsableNotExcluded | kUsableNotGreyed;
// Duplex types whose cover types are tested against the cover list.
constexpr std::initializer_list<int32_t> kBookletDuplexTypes = {17, 18, 19};
// The one cover type that SetFrontCoverStatus tests for the greyed answer.
constexpr int32_t kCoverBothSides = 3;
// Lowest active API version that may ask for N-up kinds 10 and 11.
constexpr int32_t kFirstNupKindApiVersion = 15;
// Layouts from here on take no separating line and go through the poster check; those below can
// take a line and skip that check.
constexpr int32_t kFirstSpecialNupLayout = 32769;
constexpr uint32_t kDuplexTypeCodes = 104;
constexpr uint32_t kStampIds = 32;
constexpr uint32_t kSeparationCycleMax = 76;
// Stands outside the stamp id list, so it is neither looked up there nor shifted by one when
// stored.
constexpr int32_t kUserMacroWatermark = 256;

DEVMODEW* ContextDevmode(DriverContext* context) { return AsDevmode(GetContextDevmode(context)); }

bool IsOneOf(int32_t value, std::initializer_list<int32_t> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Compares for one exact answer, so false does not mean the opposite. Asked with kRefusedByGrey,
// the result is false for an allowed value and also for a value refused for some other reason.
bool AllowedById(DriverContext* context, ItemNumber item, int32_t value, int32_t answer) {
  return IsItemValueAllowedById(FindItem(context, item), item, static_cast<uint32_t>(value), context) == answer;
}

// The value id of a keyed list value is usable (not excluded, not greyed).
bool KeyedValueUsable(DriverContext* context, ItemNumber item, int32_t key) {
  // An id of 0 means the key has no entry in the item's list, and the value is then treated as
  // unusable without asking the rules.
  const uint32_t id = FindItemValueByKey(context, item, key);
  return id != 0 && IsItemUsable(context, item, static_cast<uint16_t>(id), kUsableFlags) != 0;
}

}  // namespace

// ---------------------------------------------------------------- status 7

int32_t ApplyCustomPaperSize(DriverContext* context, void* record, uint32_t record_version, int32_t previous_size) {
  DEVMODEW* devmode = ContextDevmode(context);
  if (context == nullptr || record == nullptr || devmode == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::PaperSizeRecord>(record, tqdxdrv::kSmallRecordSize);
  int32_t width = asked.width;
  int32_t length = asked.length;
  // The shorter side becomes the width. A request of 4200 by 2970 is turned into 2970 by 4200 and
  // written back, so the caller's record shows the sides in the order in which they were applied.
  if (length < width) {
    std::swap(width, length);
    set_ops::StoreRecordField(record, offsetof(tqdxdrv::PaperSizeRecord, width), width);
    set_ops::StoreRecordField(record, offsetof(tqdxdrv::PaperSizeRecord, length), length);
  }
  // The public members and the three items are saved before the first write, because the limit
  // test below runs on the changed context and a refusal has to put all of them back.
  const short public_width = devmode->dmPaperWidth;
  const short public_length = devmode->dmPaperLength;
  const DWORD public_fields = devmode->dmFields;
  const int32_t free_width = Get(context, items::tdmPaperFreeSizeWidth);
  const int32_t free_length = Get(context, items::tdmPaperFreeSizeLength);
  const int32_t short_over = Get(context, items::tdmFuncSelectFreeShortOver);

  // Two conversions of the same lengths are kept apart: these values go into the driver's own
  // items, while the tenths of a millimetre below go into the public DEVMODE members.
  const int32_t stored_width = SetDisplayLength(context, 0, width);
  const int32_t stored_length = SetDisplayLength(context, 0, length);
  // The record's lengths are display lengths; the public members hold
  // tenths of a millimetre whatever unit the printer shows.
  const int32_t public_width_asked = DisplayLengthToTenthMillimetres(context, width);
  const int32_t public_length_asked = DisplayLengthToTenthMillimetres(context, length);
  // One side beyond the limit is enough. Both public members are then cleared, and the real size
  // stays only in the free size items, with the short-over item set to 1 to mark it.
  const bool over = public_width_asked > kPublicLengthLimit || public_length_asked > kPublicLengthLimit;
  Set(context, items::tdmFuncSelectFreeShortOver, over ? 1 : 0);
  if (over) {
    devmode->dmPaperWidth = 0;
    devmode->dmPaperLength = 0;
    // dmFields tells an application which members are valid, so the two length bits and the paper
    // size bit are switched against each other: here the size is named, in the other branch the
    // lengths.
    devmode->dmFields = (devmode->dmFields & ~(DM_PAPERLENGTH | DM_PAPERWIDTH)) | DM_PAPERSIZE;
  } else {
    devmode->dmPaperWidth = static_cast<short>(public_width_asked & 0xFFFF);
    devmode->dmPaperLength = static_cast<short>(public_length_asked & 0xFFFF);
    devmode->dmFields = (devmode->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~DM_PAPERSIZE;
  }
  Set(context, items::tdmPaperFreeSizeWidth, stored_width);
  Set(context, items::tdmPaperFreeSizeLength, stored_length);
  // The test reads the items, so it can only run after they are stored. A non-zero answer undoes
  // everything, including dmPaperSize, which the caller changed before this call; that is why the
  // old size is passed in.
  if (SyncPaperItemsAndTestLimit(context) != 0) {
    Set(context, items::dmPaperSize, previous_size);
    devmode->dmPaperWidth = public_width;
    devmode->dmPaperLength = public_length;
    devmode->dmFields = public_fields;
    Set(context, items::tdmPaperFreeSizeWidth, free_width);
    Set(context, items::tdmPaperFreeSizeLength, free_length);
    Set(context, items::tdmFuncSelectFreeShortOver, short_over);
    return Refuse(context, kSetErrorConflict);
  }
  // Stored after the limit test, so the rollback above has no orientation to restore. Version 1
  // requests leave the item as it is.
  if (record_version >= 2) Set(context, items::tdmPaperFreeSizeOrient, asked.custom_orientation);
  return 1;
}

// Checks the request in full before storing the size, then either hands a custom size to
// ApplyCustomPaperSize or marks a standard size in the public fields. The follow-up for a changed
// paper runs only when the size was accepted.
int32_t SetPaperSizeStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  // The chosen version also fixes how many bytes are loaded, so fields of later versions may be
  // used only behind a test on choice.version. Version 0 means that no usable version was found.
  const tqdxdrv::RecordVersionChoice choice = set_ops::ChooseSetVersion(status_id, record);
  if (choice.version == 0) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::PaperSizeRecord>(record, choice.size);
  const int32_t size = asked.paper_size;
  if (!Allows(context, items::dmPaperSize, size)) return -1;
  // Applies only while the locks are in force. An answer of 1 for this alert and size refuses the
  // request, even though the size passed the plain value test above.
  if (AreAdministratorLocksInForce(context) &&
      CheckItemAlertMessage(context, items::dmPaperSize, kLockedPaperSizeMessage, static_cast<uint32_t>(size), 1) ==
          1) {
    return -1;
  }
  const bool custom = size == kCustomPaperSize;
  if (custom) {
    // The extents are tenths of a millimetre; the record's lengths are in
    // the unit the printer shows.
    if (IsFreeSizeInRange(context, DisplayLengthToTenthMillimetres(context, asked.width),
                          DisplayLengthToTenthMillimetres(context, asked.length)) != 1) {
      return -1;
    }
    if (choice.version >= 2 && !Allows(context, items::tdmPaperFreeSizeOrient, asked.custom_orientation)) return -1;
  }
  // Read before the new size is stored, because ApplyCustomPaperSize needs the old one to roll
  // back after a limit conflict.
  const int32_t previous = Get(context, items::dmPaperSize);
  Set(context, items::dmPaperSize, size);
  if (custom) {
    if (ApplyCustomPaperSize(context, record, choice.version, previous) != 1) return -1;
  } else if (DEVMODEW* devmode = ContextDevmode(context); devmode != nullptr) {
    // A standard size makes the public lengths invalid. Leaving their bits set would let a reader
    // of the DEVMODE take an earlier custom size for the current one.
    devmode->dmFields = (devmode->dmFields & ~(DM_PAPERLENGTH | DM_PAPERWIDTH)) | DM_PAPERSIZE;
  }
  UpdateAfterPaperChange(context, 1);
  return 1;
}

// ---------------------------------------------------------------- status 8

int32_t SetOutputPaperSizeStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const tqdxdrv::RecordVersionChoice choice = set_ops::ChooseSetVersion(status_id, record);
  if (choice.version == 0) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::OutputPaperSizeRecord>(record, choice.size);
  const int32_t size = asked.output_size;
  if (!Allows(context, items::tdmOutPaperSize, size)) return -1;
  // Being a known value is not enough here: apart from kAnyOutputPaper, the size must also get the
  // plain allowed answer from the rules in the present state.
  if (size != kAnyOutputPaper && !AllowedById(context, items::tdmOutPaperSize, size, kAllowed)) return -1;
  const bool free_size = size == kFreeOutputPaper;
  int32_t width = 0;
  int32_t length = 0;
  if (free_size) {
    if (choice.version < 2) return -1;
    // The rules are asked about the converted lengths, which are the same values stored below, so
    // the check and the store cannot differ by unit.
    width = SetDisplayLength(context, 0, asked.width);
    length = SetDisplayLength(context, 0, asked.length);
    if (!AllowedById(context, items::tdmPrintFreeSizeWidth, width, kAllowed) ||
        !AllowedById(context, items::tdmPrintFreeSizeLength, length, kAllowed)) {
      return -1;
    }
    if (choice.version >= 3 && !Allows(context, items::tdmPrintFreeSizeOrient, asked.free_size_orientation)) {
      return -1;
    }
  }
  // Nothing has been written up to here. The refusals above need no rollback, and this is the
  // value the limit conflict below returns to.
  const int32_t previous = Get(context, items::tdmOutPaperSize);
  Set(context, items::tdmOutPaperSize, size);
  if (free_size) {
    const int32_t previous_width = Get(context, items::tdmPrintFreeSizeWidth);
    const int32_t previous_length = Get(context, items::tdmPrintFreeSizeLength);
    Set(context, items::tdmPrintFreeSizeWidth, width);
    Set(context, items::tdmPrintFreeSizeLength, length);
    // Tested with the new size and lengths in place. On a conflict the three items go back; the
    // orientation is written only after this point and so needs no restoring.
    if (SyncPaperItemsAndTestLimit(context) != 0) {
      Set(context, items::tdmOutPaperSize, previous);
      Set(context, items::tdmPrintFreeSizeWidth, previous_width);
      Set(context, items::tdmPrintFreeSizeLength, previous_length);
      return Refuse(context, kSetErrorConflict);
    }
    if (choice.version >= 3) Set(context, items::tdmPrintFreeSizeOrient, asked.free_size_orientation);
  }
  // Runs last, when the size, the lengths and the orientation are all final.
  UpdateAfterPaperChange(context, 1);
  return 1;
}

// ---------------------------------------------------------------- status 11

int32_t SetScaleStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const tqdxdrv::RecordVersionChoice choice = set_ops::ChooseSetVersion(status_id, record);
  if (choice.version == 0) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::ScaleRecord>(record, choice.size);
  // A request that switches the function off ends here with success, so its remaining fields are
  // not checked.
  if (set_ops::SwitchedOff(context, items::tdmFuncSelectScale, asked.function_switch)) return 1;
  const int32_t type = asked.scale_type;
  // The type decides which fields count: 1 uses the horizontal scale, 3 uses both scales, and the
  // others use neither. A type 3 request in a version 1 record stores type, horizontal and
  // vertical scale but no centering.
  const bool scaled = type == 1 || type == 3;
  const bool both = type == 3;
  const bool centering = scaled && choice.version >= 2;
  // The four checks come before the first store, so a bad vertical scale cannot leave a new type
  // or horizontal scale behind.
  if (!Allows(context, items::tdmScaleType, type)) return -1;
  if (scaled && !Allows(context, items::tdmScaleH, asked.horizontal_scale)) return -1;
  if (both && !Allows(context, items::tdmScaleV, asked.vertical_scale)) return -1;
  if (centering && !Allows(context, items::tdmScaleCentering, asked.centering)) return -1;
  Set(context, items::tdmScaleType, type);
  if (scaled) Set(context, items::tdmScaleH, asked.horizontal_scale);
  if (both) Set(context, items::tdmScaleV, asked.vertical_scale);
  if (centering) Set(context, items::tdmScaleCentering, asked.centering);
  // Type 2 takes no scale from the record; the paper update runs instead, once the type is in
  // place.
  if (type == 2) UpdateAfterPaperChange(context, 1);
  Set(context, items::tdmFuncSelectScale, asked.function_switch);
  return 1;
}

// ---------------------------------------------------------------- statuses 12 and 13

int32_t SetFrontCoverStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::FrontCoverRecord>(record, tqdxdrv::kSmallRecordSize);
  if (set_ops::SwitchedOff(context, items::tdmFuncSelectCover, asked.function_switch)) return 1;
  // These test each value by itself. Whether the cover type fits the tray and the duplex setting
  // is found out by the trial below.
  if (!Allows(context, items::tdmCoverType, asked.cover_type) ||
      !Allows(context, items::tdmCoverInputTray, asked.cover_tray)) {
    return -1;
  }
  bool accepted = true;
  {
    // The tray is tried on the context; the probe never stays.
    const set_ops::DevmodeCopy snapshot(context);
    // Leaves before the first trial write, so the context is unchanged when the copy could not be
    // made.
    if (!snapshot.ok()) return Refuse(context, kSetErrorAllocation);
    Set(context, items::tdmCoverInputTray, asked.cover_tray);
    // Only the greyed answer refuses a both-sides cover at this step, and it is asked with the
    // requested tray already set, since the answer may depend on the tray.
    if (asked.cover_type == kCoverBothSides &&
        AllowedById(context, items::tdmCoverType, kCoverBothSides, kRefusedByGrey)) {
      accepted = false;
    }
    // With duplex on and one of the types 17, 18 or 19 selected, the cover type must also be
    // usable in the cover list. With duplex off, the stored duplex type is ignored.
    if (accepted && Get(context, items::tdmFuncSelectDuplex) != 0 &&
        IsOneOf(Get(context, items::tdmDuplexType), kBookletDuplexTypes) &&
        !KeyedValueUsable(context, items::tdmCoverType, asked.cover_type)) {
      accepted = false;
    }
    // Has to come before the final stores, which it would otherwise wipe out. The refusal is
    // therefore only noted inside the block and returned after it.
    snapshot.Restore();
  }
  if (!accepted) return -1;
  Set(context, items::tdmCoverType, asked.cover_type);
  Set(context, items::tdmCoverInputTray, asked.cover_tray);
  Set(context, items::tdmFuncSelectCover, asked.function_switch);
  return 1;
}

int32_t SetMarkPaperStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::MarkPaperRecord>(record, tqdxdrv::kSmallRecordSize);
  if (set_ops::SwitchedOff(context, items::tdmFuncSelectMark, asked.function_switch)) return 1;
  // The paper type is tested twice: as a value of the item, and as a list entry that is neither
  // excluded nor greyed under the current settings.
  if (!Allows(context, items::tdmMarkPaperType, asked.paper_type) ||
      !Allows(context, items::tdmMPInputTray, asked.tray) ||
      !KeyedValueUsable(context, items::tdmMarkPaperType, asked.paper_type)) {
    return -1;
  }
  Set(context, items::tdmMarkPaperType, asked.paper_type);
  Set(context, items::tdmMPInputTray, asked.tray);
  Set(context, items::tdmFuncSelectMark, asked.function_switch);
  return 1;
}

// ---------------------------------------------------------------- status 14

// The N-up kind a layout selects; 0 for a layout that leaves the kind alone.
int32_t NupKindOfLayout(uint32_t layout) {
  // Kind numbers do not rise with the layouts: 129 gives 11, but 161 gives 10. Gaps between the
  // groups matter too, as 34 gives 2 while 35 is unlisted and gives 0.
  switch (layout) {
    case 1: case 2: case 3: return 1;
    case 33: case 34: case 37: case 38: return 2;
    case 65: case 66: case 69: case 70: return 3;
    case 97: case 98: case 101: case 102: return 4;
    case 129: case 130: return 11;
    case 161: case 162: case 163: return 10;
    case 32769: case 32770: case 32771: case 32772: return 9;
    default: return 0;
  }
}

// The value as the rules name it (its UI value) is not excluded.
bool ValueNotExcluded(DriverContext* context, ItemNumber item, uint32_t value) {
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return false;
  // The rules know a value by its mapped form. A mapping to 0 is treated as excluded, and a greyed
  // value still passes because only the exclusion flag is asked for.
  const auto shown = static_cast<uint16_t>(MapItemValue(context, descriptor, value));
  return shown != 0 && IsItemUsable(context, item, shown, kUsableNotExcluded) == 1;
}

// A poster the rules exclude once it is in place is refused, as the Edit
// page does not offer it: the poster kind while two-sided printing or
// finishing is on, a layout whose enlarged page the printer cannot hold
// on the document paper at this resolution. The kind and layout checks
// before it test only that the values exist, so they would store it.
bool PosterLayoutUsable(DriverContext* context, uint32_t layout) {
  // Both questions are answered from the context, so the caller must have stored the kind, layout
  // and switch first and must undo them when this returns false.
  return ValueNotExcluded(context, items::tdmNUPPOSTKind, static_cast<uint32_t>(NupKindOfLayout(layout))) &&
         ValueNotExcluded(context, items::tdmNUPType, layout);
}

// Works in stages on the live context: the kind is stored, the layout is tried with the function
// on, layout and switch are stored, and a poster is then tested in place. Each refusal after the
// first store puts back what has been changed so far.
int32_t SetNupStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const tqdxdrv::RecordVersionChoice choice = set_ops::ChooseSetVersion(status_id, record);
  if (choice.version == 0) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::NupRecord>(record, choice.size);
  const uint32_t layout = asked.layout;
  // Stands before the switch-off test, so with the N-up kind locked a request with layout 0 cannot
  // turn the function off either.
  if (layout == 0 && AreAdministratorLocksInForce(context) && IsNupKindLocked(context) != 0) return -1;
  if (set_ops::SwitchedOff(context, items::tdmFuncSelectNup, asked.function_switch)) return 1;
  const auto layout_value = static_cast<int32_t>(layout);
  if (!Allows(context, items::tdmNUPType, layout_value)) return -1;
  const int32_t previous_kind = Get(context, items::tdmNUPPOSTKind);
  const int32_t kind = NupKindOfLayout(layout);
  // Checked before anything is stored. It concerns layouts 129, 130 and 161 to 163.
  if ((kind == 10 || kind == 11) && GetActiveApiVersion() < kFirstNupKindApiVersion) return -1;
  if (kind != 0) {
    if (!Allows(context, items::tdmNUPPOSTKind, kind)) return -1;
    // The kind goes in before the layout is tried, so that the trial sees the pair that belongs
    // together. previous_kind undoes it on refusal.
    Set(context, items::tdmNUPPOSTKind, kind);
  }
  // The line field exists for this setter from version 2 on and counts only for ordinary layouts:
  // layout 2 in a version 2 record takes a line, layout 32770 does not.
  const bool line = choice.version >= 2 && layout < static_cast<uint32_t>(kFirstSpecialNupLayout);
  if (TryValueWithSwitchOn(context, status_id, items::tdmFuncSelectNup, items::tdmNUPType, layout_value) != 1 ||
      (line && !Allows(context, items::tdmNUPLine, asked.separating_line))) {
    Set(context, items::tdmNUPPOSTKind, previous_kind);
    return -1;
  }
  const int32_t previous_layout = Get(context, items::tdmNUPType);
  const int32_t previous_switch = Get(context, items::tdmFuncSelectNup);
  Set(context, items::tdmNUPType, layout_value);
  Set(context, items::tdmFuncSelectNup, asked.function_switch);
  // The test needs the new values in the context, hence the stores before it and the three
  // restores after a refusal. It is skipped when the function switch is 0.
  if (layout >= static_cast<uint32_t>(kFirstSpecialNupLayout) && asked.function_switch != 0 &&
      !PosterLayoutUsable(context, layout)) {
    Set(context, items::tdmNUPType, previous_layout);
    Set(context, items::tdmFuncSelectNup, previous_switch);
    Set(context, items::tdmNUPPOSTKind, previous_kind);
    return -1;
  }
  // No rollback is needed for the line: it applies below 32769 and the poster test from 32769 up,
  // so one request never meets both.
  if (line) Set(context, items::tdmNUPLine, asked.separating_line);
  return 1;
}

// ---------------------------------------------------------------- status 15

int32_t SetDuplexStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::DuplexRecord>(record, tqdxdrv::kSmallRecordSize);
  const int32_t type = asked.duplex_type;
  // Under a duplex lock the type must be in the capability list. This comes before the switch-off
  // test, so a request to turn duplex off is held to the list as well.
  if (AreAdministratorLocksInForce(context) && IsDuplexLocked(context) != 0) {
    std::vector<int32_t> codes;
    if (ReadSetCapabilityList(context, kDuplexTypeCodes, &codes) == 0) return Refuse(context, kSetErrorAllocation);
    if (std::find(codes.begin(), codes.end(), type) == codes.end()) return -1;
  }
  if (set_ops::SwitchedOff(context, items::tdmFuncSelectDuplex, asked.function_switch)) {
    // The public DEVMODE has its own duplex setting, so it must be brought into line when the
    // function goes off, just as after a new type is stored.
    SyncDevmodeDuplex(ContextDevmode(context), context);
    return 1;
  }
  if (!Allows(context, items::tdmDuplexType, type)) return -1;
  if (TryValueWithSwitchOn(context, status_id, items::tdmFuncSelectDuplex, items::tdmDuplexType, type) != 1) return -1;
  // Types 1 to 3 carry binding margins. For the others, such as 17, the two margin fields are
  // neither checked nor stored.
  const bool binding = type >= 1 && type <= 3;
  const int32_t odd = TenthMillimetresToUnits(asked.odd_binding_margin);
  const int32_t even = TenthMillimetresToUnits(asked.even_binding_margin);
  if (binding && (!Allows(context, items::tdmMarginOdd, odd) || !Allows(context, items::tdmMarginEven, even))) {
    return -1;
  }
  Set(context, items::tdmDuplexType, type);
  Set(context, items::tdmFuncSelectDuplex, asked.function_switch);
  // Called after both the type and the switch are stored, because it works from the context.
  SyncDevmodeDuplex(ContextDevmode(context), context);
  if (binding) {
    // Binding margins also turn the margin function on, the same switch that SetMarginShiftStatus
    // sets.
    Set(context, items::tdmFuncSelectMargin, 1);
    Set(context, items::tdmMarginOdd, odd);
    Set(context, items::tdmMarginEven, even);
  }
  return 1;
}

// ---------------------------------------------------------------- statuses 17, 18 and 19

int32_t SetWatermarkChoiceStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::WatermarkChoiceRecord>(record, tqdxdrv::kSmallRecordSize);
  if (set_ops::SwitchedOff(context, items::tdmFuncSelectWaterMark, asked.function_switch)) return 1;
  const int32_t number = asked.watermark_number;
  if (number == kUserMacroWatermark) {
    // The macro number is valid only while a user macro is selected; all other numbers must appear
    // in the stamp id list.
    if (IsUserMacroSelected(context) == 0) return -1;
  } else {
    std::vector<int32_t> numbers;
    if (ReadSetCapabilityList(context, kStampIds, &numbers) == 0) return Refuse(context, kSetErrorAllocation);
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) return -1;
  }
  // Listed numbers are stored one lower than the caller gives them: 1 becomes 0 and 5 becomes 4.
  // The macro number 256 is stored unchanged.
  Set(context, items::tdmWmID, number == kUserMacroWatermark ? number : number - 1);
  Set(context, items::tdmFuncSelectWaterMark, asked.function_switch);
  return 1;
}

// The shifts are converted first, so the range checks and the stores use the same units. The
// request has no switch: a successful call turns the margin function on, and a refused one changes
// nothing.
int32_t SetMarginShiftStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::MarginShiftRecord>(record, tqdxdrv::kSmallRecordSize);
  const int32_t x = TenthMillimetresToUnits(asked.horizontal_shift);
  const int32_t y = TenthMillimetresToUnits(asked.vertical_shift);
  if (!Allows(context, items::tdmShiftDir, asked.direction) || !Allows(context, items::tdmShiftMarginX, x) ||
      !Allows(context, items::tdmShiftMarginY, y)) {
    return -1;
  }
  Set(context, items::tdmShiftDir, asked.direction);
  Set(context, items::tdmShiftMarginX, x);
  Set(context, items::tdmShiftMarginY, y);
  Set(context, items::tdmFuncSelectMargin, 1);
  return 1;
}

// Later record fields are tied to what the printer offers, and the checks are finished before the
// first store.
int32_t SetSortStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const tqdxdrv::RecordVersionChoice choice = set_ops::ChooseSetVersion(status_id, record);
  if (choice.version == 0) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::SortRecord>(record, choice.size);
  if (set_ops::SwitchedOff(context, items::tdmFuncSelectSort, asked.function_switch)) return 1;
  if (!Allows(context, items::tdmSortType, asked.sort_type)) return -1;
  // Needs both a version 2 record and the printer's capability. If either is missing, the
  // separation fields are ignored and the sort type alone decides the result.
  const bool separation = choice.version >= 2 && SetCapabilityOffers(context, kSeparationCycleMax);
  // The cycle has a meaning only with separation sheet 1. With sheet 0 the cycle field is not
  // checked and the stored cycle stays as it was.
  const bool cycle = separation && asked.separation_sheet == 1;
  if (separation && !Allows(context, items::tdmExtOutput2SeparationSheet, asked.separation_sheet)) return -1;
  if (cycle && !Allows(context, items::tdmSeparationSheetCycle, asked.separation_sheet_cycle)) return -1;
  Set(context, items::tdmSortType, asked.sort_type);
  if (separation) Set(context, items::tdmExtOutput2SeparationSheet, asked.separation_sheet);
  if (cycle) Set(context, items::tdmSeparationSheetCycle, asked.separation_sheet_cycle);
  Set(context, items::tdmFuncSelectSort, asked.function_switch);
  return 1;
}

// ---------------------------------------------------------------- status 28

int32_t SetPaperRotationStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const tqdxdrv::RecordVersionChoice choice = set_ops::ChooseSetVersion(status_id, record);
  if (choice.version == 0) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::PaperRotationRecord>(record, choice.size);
  constexpr int32_t kRotateMode = 2;
  constexpr int32_t kLayoutMode = 1;
  // A version 1 request sets the rotation alone and leaves the stored rotation mode untouched.
  if (choice.version == 1) {
    if (!Allows(context, items::tdmExtOutputPaperRotation, asked.rotation)) return -1;
    Set(context, items::tdmExtOutputPaperRotation, asked.rotation);
    return 1;
  }
  const int32_t mode = asked.rotation_mode;
  if (!Allows(context, items::tdmRotationMode, mode)) return -1;
  if (choice.version == 2) {
    // In version 2 the rotation counts only in mode 2. Another accepted mode stores just the mode
    // and keeps the earlier rotation.
    if (mode == kRotateMode) {
      if (!Allows(context, items::tdmExtOutputPaperRotation, asked.rotation)) return -1;
      Set(context, items::tdmExtOutputPaperRotation, asked.rotation);
    }
    Set(context, items::tdmRotationMode, mode);
    return 1;
  }
  if (mode == kRotateMode) {
    if (!Allows(context, items::tdmExtOutputPaperRotation, asked.rotation)) return -1;
    Set(context, items::tdmExtOutputPaperRotation, asked.rotation);
    Set(context, items::tdmRotationMode, kRotateMode);
  } else if (mode == kLayoutMode) {
    Set(context, items::tdmRotationMode, kLayoutMode);
    // A layout rotation is checked and stored only while its item is usable; otherwise its field
    // is ignored and does not cause a refusal. The book layout below follows the same rule.
    if (IsItemUsable(context, items::tdmNupLayout, 0, kUsableFlags) != 0) {
      if (!Allows(context, items::tdmNupLayout, asked.nup_layout_rotation)) return -1;
      Set(context, items::tdmNupLayout, asked.nup_layout_rotation);
    }
    if (IsItemUsable(context, items::tdmBookLayout, 0, kUsableFlags) != 0) {
      if (!Allows(context, items::tdmBookLayout, asked.book_layout_rotation)) return -1;
      Set(context, items::tdmBookLayout, asked.book_layout_rotation);
    }
  }
  return 1;
}

// ---------------------------------------------------------------- statuses 64 and 65

int32_t SetBackCoverStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::BackCoverRecord>(record, tqdxdrv::kSmallRecordSize);
  // Kind 0 clears only the switch, so the stored type and tray are kept.
  if (asked.kind == 0) {
    Set(context, items::tdmFuncSelectBack, 0);
    return 1;
  }
  if (asked.kind < 1 || asked.kind > 3) return -1;
  // Kind 3 depends on duplex and is reported as a conflict, not as a bad value, when duplex is
  // off.
  if (asked.kind == 3 && Get(context, items::tdmFuncSelectDuplex) == 0) return Refuse(context, kSetErrorConflict);
  if (!Allows(context, items::tdmBackCoverInputTray, asked.tray)) return -1;
  // The stored type differs from the record's kind only for kind 1: 1 becomes 0, while 2 and 3
  // stay.
  const int32_t type = asked.kind == 1 ? 0 : asked.kind;
  bool outside = false;
  int32_t code = 0;
  {
    // The trial puts switch, tray and type in place so that the rules answer for the requested
    // cover. Only the outside flag and the code are carried out of the block.
    const set_ops::DevmodeCopy snapshot(context);
    if (!snapshot.ok()) return Refuse(context, kSetErrorAllocation);
    Set(context, items::tdmFuncSelectBack, 1);
    Set(context, items::tdmBackCoverInputTray, asked.tray);
    if (asked.kind == 3 && AllowedById(context, items::tdmBackCoverType, 3, kRefusedByGrey)) {
      code = kSetErrorConflict;
    } else {
      Set(context, items::tdmBackCoverType, type);
      // Asked with the new type set, since the item's usability may depend on it. If it is not
      // usable, the record's outside field is not checked and not stored.
      outside = IsItemUsable(context, items::tdmExtOutput2ReverseCoverOutside, 0, kUsableFlags) != 0;
      if (outside && !Allows(context, items::tdmExtOutput2ReverseCoverOutside, asked.reverse_cover_outside)) code = -1;
    }
    snapshot.Restore();
  }
  // The conflict gets its own error code and a bad outside value a plain -1; both are returned
  // only after the context has been restored.
  if (code == kSetErrorConflict) return Refuse(context, kSetErrorConflict);
  if (code != 0) return -1;
  Set(context, items::tdmFuncSelectBack, 1);
  Set(context, items::tdmBackCoverType, type);
  Set(context, items::tdmBackCoverInputTray, asked.tray);
  if (outside) Set(context, items::tdmExtOutput2ReverseCoverOutside, asked.reverse_cover_outside);
  return 1;
}

// Follows the same trial and store pattern as the back cover, but keeps kinds 1 and 2 as they are
// and has no duplex condition.
int32_t SetReverseCoverStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::ReverseCoverRecord>(record, tqdxdrv::kSmallRecordSize);
  if (asked.kind == 0) {
    Set(context, items::tdmFuncSelectReverseCover, 0);
    return 1;
  }
  if (asked.kind != 1 && asked.kind != 2) return -1;
  if (!Allows(context, items::tdmReverseCoverInputTray, asked.tray)) return -1;
  bool outside = false;
  bool accepted = true;
  {
    const set_ops::DevmodeCopy snapshot(context);
    if (!snapshot.ok()) return Refuse(context, kSetErrorAllocation);
    Set(context, items::tdmFuncSelectReverseCover, 1);
    Set(context, items::tdmReverseCoverInputTray, asked.tray);
    Set(context, items::tdmReverseCoverType, asked.kind);
    // The outside item is shared with the back cover status, so the last accepted request that
    // finds it usable decides its value.
    outside = IsItemUsable(context, items::tdmExtOutput2ReverseCoverOutside, 0, kUsableFlags) != 0;
    if (outside && !Allows(context, items::tdmExtOutput2ReverseCoverOutside, asked.reverse_cover_outside)) {
      accepted = false;
    }
    snapshot.Restore();
  }
  if (!accepted) return -1;
  // The trial was undone by Restore, so the accepted values have to be written again here.
  Set(context, items::tdmFuncSelectReverseCover, 1);
  Set(context, items::tdmReverseCoverType, asked.kind);
  Set(context, items::tdmReverseCoverInputTray, asked.tray);
  if (outside) Set(context, items::tdmExtOutput2ReverseCoverOutside, asked.reverse_cover_outside);
  return 1;
}
