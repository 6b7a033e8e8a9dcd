/*
 * Compares a caller's record with the settings as they now stand and answers 1 when they agree, -1
 * when they differ. Statuses with a function switch usually go through CheckFunctionSwitch first,
 * where a record asking for the function off needs no further comparison. After that, fields count
 * only where the record's version, its own mode or kind, or the printer's capabilities make them
 * meaningful. Lengths are brought to a common unit before they are compared. The check belongs
 * after the matching set, which may adjust the record as well as the items.
 */
#include "code64/exclude/engine/status_verify.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "code64/common/core/api_session.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_gates.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/text_convert.h"
#include "code64/exclude/engine/header_footer_parts.h"
#include "code64/exclude/engine/status_set_common.h"
#include "code64/exclude/engine/status_setters.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/frame/capability_table.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"
#include "code64/exclude/support/api_queries.h"
#include "item_numbers.h"

namespace {

constexpr int32_t kHolds = 1;
constexpr int32_t kDiffers = -1;
// The units of the creep and cut lengths: 1/1200 inch stored, 0.1 mm asked.
constexpr int32_t kStoredLengthBase = 1200;
// The flags of IsItemUsable: neither excluded nor greyed.
constexpr uint32_t kUsableItemFlags = 3;

// The caller's record as one layout (the engine hands verify operations the
// record it checked for null).
template <typename Record>
Record RecordAs(const void* record) {
  // Copying the bytes puts no alignment demand on the caller's pointer. The whole layout is
  // copied, so that many bytes must be readable.
  Record copy{};
  std::memcpy(&copy, record, sizeof copy);
  return copy;
}

int32_t I32At(const void* record, size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
  return value;
}

uint32_t Item(DriverContext* context, ItemNumber item) { return static_cast<uint32_t>(GetItemValue(context, item)); }

bool Same(DriverContext* context, ItemNumber item, int32_t asked) {
  // Both sides are compared as 32-bit patterns: an asked -1 matches only a stored 0xFFFFFFFF.
  // Items that hold signed 16-bit values need the narrowing cast used in VerifyAdjustedColour
  // instead.
  return Item(context, item) == static_cast<uint32_t>(asked);
}

// The function-switch rule of the statuses that have one: without a map
// row the verify fails; a record that asks the function off holds at once;
// otherwise the switch item must be on before the other fields count.
enum class SwitchGate { kFails, kHoldsAtOnce, kCompareFields };
// The order of the tests matters: a status with no map row fails even when the record asks the
// function off. An off request holds without looking at the switch item; VerifyCoverKind is
// stricter for its kind 0.
SwitchGate CheckFunctionSwitch(DriverContext* context, int32_t status_id, int32_t record_switch) {
  const ItemNumber item = MapStatusToItem(status_id, nullptr);
  if (item == 0) return SwitchGate::kFails;
  if (record_switch == 0) return SwitchGate::kHoldsAtOnce;
  return Item(context, item) != 0 ? SwitchGate::kCompareFields : SwitchGate::kFails;
}

// Byte offsets of the switch field, for operations that read it straight from the record instead
// of through a layout member.
constexpr size_t kSwitchAtEnd = 28;
constexpr size_t kSwitchAtStart = 4;

}  // namespace

// For statuses with nothing to compare: it holds whatever is passed, null included.
int32_t VerifyNothing(DriverContext*, int32_t, void*, uint8_t*, int32_t) { return kHolds; }

// Serves statuses whose record has the value at byte 4 and whose row names the item to compare. A
// missing row or a primary item of 0 counts as a difference, because there is nothing to compare
// with.
int32_t VerifyPrimaryValue(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  const StatusItemRow* row = GetStatusRow(status_id);
  if (context == nullptr || record == nullptr || row == nullptr || row->primary_item == 0) return kDiffers;
  return Same(context, row->primary_item, I32At(record, 4)) ? kHolds : kDiffers;
}

int32_t VerifyColour(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const int32_t asked = I32At(record, 4);
  if (!Same(context, items::dmColor, asked)) return kDiffers;
  // On a two-colour model both colour items must hold the asked value, matching
  // SetPlainValueStatus, which writes the second one for status 5.
  if (HasModelFeature(tqdxdrv::kTwoColourFeature) != 0 && !Same(context, items::tdmColor, asked)) return kDiffers;
  return kHolds;
}

int32_t VerifySwitchOnly(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  // Only the switch at byte 28 is judged; the other fields of the record do not affect the answer.
  return CheckFunctionSwitch(context, status_id, I32At(record, kSwitchAtEnd)) == SwitchGate::kFails ? kDiffers : kHolds;
}

int32_t VerifyCoverPaper(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::FrontCoverRecord>(record);  // 13 shares the layout
  const SwitchGate gate = CheckFunctionSwitch(context, status_id, asked.function_switch);
  if (gate != SwitchGate::kCompareFields) return gate == SwitchGate::kHoldsAtOnce ? kHolds : kDiffers;
  // Status 12 is compared with the cover items, any other id with the mark paper items.
  const ItemNumber type = status_id == 12 ? items::tdmCoverType : items::tdmMarkPaperType;
  const ItemNumber tray = status_id == 12 ? items::tdmCoverInputTray : items::tdmMPInputTray;
  return Same(context, type, asked.cover_type) && Same(context, tray, asked.cover_tray) ? kHolds : kDiffers;
}

int32_t VerifyCmykPlanes(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::CmykPlanesRecord>(record);
  return Same(context, items::tdmPlaneUseCMYKCyan, asked.cyan) &&
                 Same(context, items::tdmPlaneUseCMYKMagenta, asked.magenta) &&
                 Same(context, items::tdmPlaneUseCMYKYellow, asked.yellow) &&
                 Same(context, items::tdmPlaneUseCMYKBlack, asked.black)
             ? kHolds
             : kDiffers;
}

int32_t VerifyPreset(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto number = static_cast<uint32_t>(I32At(record, offsetof(tqdxdrv::PresetRecord, preset_number)));
  // Records count presets from 1 and the item from 0, so preset 3 holds when the item is 2. The
  // unsigned subtraction turns a record number of 0 into 0xFFFFFFFF, which keeps it from matching
  // the first preset.
  return Item(context, items::tdmPresetNo) == number - 1u ? kHolds : kDiffers;
}

int32_t VerifyManualTrayOrientation(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::ManualTrayOrientationRecord>(record);
  if (!Same(context, items::tdmExtOutput2OrientationManualTray, asked.function_value)) return kDiffers;
  // The orientation counts only while the function is on; with function_value 0 the record's
  // orientation is ignored.
  if (asked.function_value != 0 && !Same(context, items::tdmOrientationManualTray, asked.orientation)) return kDiffers;
  return kHolds;
}

int32_t VerifyEdgeCorner(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::SwitchValueRecord>(record);
  if (asked.function_switch == 0) return kHolds;
  // The switch item need only be non-zero, but the corner position must match exactly.
  return Item(context, items::tdmFunc2SelectEdgeCorner) != 0 && Same(context, items::tdmCornerPosi, asked.value)
             ? kHolds
             : kDiffers;
}

int32_t VerifyCropMarks(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::CropMarksRecord>(record);
  if (!Same(context, items::tdmFuncSelectCrops, asked.crop_marks)) return kDiffers;
  // crop_marks is compared even when it is 0, so asking for no crop marks fails if they are on.
  // crop_marks_first is looked at only for the value 1.
  if (asked.crop_marks == 1 && !Same(context, items::tdmFuncSelectCropsFirst, asked.crop_marks_first)) return kDiffers;
  return kHolds;
}

int32_t VerifyCreepMargins(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::CreepMarginRecord>(record);
  // Stored lengths are turned into tenths of a millimetre and compared in that unit: 1200 stored
  // units are one inch and show as 254. A stored unit is about 0.2 of a tenth, so neighbouring
  // stored values can show as the same length and still hold.
  const auto shown = [context](ItemNumber item) {
    return ToDisplayUnits(kUnitTenthMillimetre, static_cast<int32_t>(Item(context, item)), kStoredLengthBase);
  };
  return shown(items::tdmCreepMarginInside) == asked.inside_creep &&
                 shown(items::tdmCreepMarginOutside) == asked.outside_creep
             ? kHolds
             : kDiffers;
}

int32_t VerifyFolding(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  constexpr int32_t kFoldingOff = 255;
  // 255 is the record's way of asking for no folding and holds at once. Any other type needs the
  // status's switch item on, but the folding type itself is not compared with an item.
  if (RecordAs<tqdxdrv::FoldingRecord>(record).folding_type == kFoldingOff) return kHolds;
  const ItemNumber item = MapStatusToItem(status_id, nullptr);
  return item != 0 && Item(context, item) != 0 ? kHolds : kDiffers;
}

int32_t VerifyCutForeEdge(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::CutForeEdgeRecord>(record);
  // This record keeps its switch at byte 4. With the switch off, the cut position is not looked
  // at.
  const SwitchGate gate = CheckFunctionSwitch(context, status_id, I32At(record, kSwitchAtStart));
  if (gate != SwitchGate::kCompareFields) return gate == SwitchGate::kHoldsAtOnce ? kHolds : kDiffers;
  // The position is compared as it would be shown: a stored 600 is half an inch, or 127 tenths of
  // a millimetre.
  const int32_t shown = ToDisplayUnits(
      kUnitTenthMillimetre, static_cast<int32_t>(Item(context, items::tdmPosCutForeEdge)), kStoredLengthBase);
  return shown == asked.cut_position ? kHolds : kDiffers;
}

int32_t VerifyFoldOptions(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::FoldOptionsRecord>(record);
  const SwitchGate gate = CheckFunctionSwitch(context, status_id, I32At(record, kSwitchAtStart));
  if (gate != SwitchGate::kCompareFields) return gate == SwitchGate::kHoldsAtOnce ? kHolds : kDiffers;
  // Once the fold function is on, all three fields must match, including any that are 0.
  return Same(context, items::tdmFoldStamp, asked.fold_stamp) && Same(context, items::tdmFoldType, asked.fold_type) &&
                 Same(context, items::tdmFunc2SelectPingFold, asked.ping_fold)
             ? kHolds
             : kDiffers;
}

int32_t VerifyTonerSave(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::SwitchValueRecord>(record);
  if (asked.function_switch == 0) return kHolds;
  return Item(context, items::tdmFuncSelectTonerSave) != 0 && Same(context, items::tdmTonerSave, asked.value)
             ? kHolds
             : kDiffers;
}

int32_t VerifyModePair(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  // Status 60 is judged by the authentication pair, any other status by index rotation and shift
  // print.
  const bool authentication = status_id == 60;
  const ItemNumber first = authentication ? items::tdmPrnFuncAuthenticationMode : items::tdmExtOutputIndexRotation;
  const ItemNumber second = authentication ? items::tdmPrnFuncAuthenticationSecureMode : items::tdmExtOutputShiftPrint;
  const uint32_t on_first = Item(context, first);
  const uint32_t on_second = Item(context, second);
  // One record value encodes two switches: 0 wants both off, 1 the first alone, 2 both. With both
  // on, a record of 1 therefore differs. A value outside 0 to 2 is not judged and holds.
  switch (I32At(record, 4)) {
    case 0:
      return on_first == 0 && on_second == 0 ? kHolds : kDiffers;
    case 1:
      return on_first != 0 && on_second == 0 ? kHolds : kDiffers;
    case 2:
      return on_first != 0 && on_second != 0 ? kHolds : kDiffers;
    default:
      return kHolds;
  }
}

namespace {

// The record version the set worked with (0 counts as 1, a newer one as
// the newest the driver knows).
uint32_t SetVersionOf(int32_t status_id, const void* record) {
  return set_ops::ChooseSetVersion(status_id, record).version;
}

// Whether the rules admit the value for the item (not excluded, not greyed).
bool Admits(DriverContext* context, ItemNumber item, int32_t value) {
  // The value is cut to 16 bits for the rule question, so callers must pass values that fit.
  return IsItemUsable(context, item, static_cast<uint16_t>(value), kUsableItemFlags) != 0;
}

}  // namespace

int32_t VerifyPaperSize(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::PaperSizeRecord>(record);
  constexpr int32_t kCustomSize = 256;
  // The size code is compared first, and for any size but 256 it settles the answer. For 256,
  // ApplyCustomPaperSize may have swapped width and length in the caller's record too, so the
  // record must be the one the set left behind, not an earlier copy. The public width and length
  // are left out while tdmFuncSelectFreeShortOver is on, but the free-size items are compared
  // either way.
  if (!Same(context, items::dmPaperSize, asked.paper_size)) return kDiffers;
  if (asked.paper_size != kCustomSize) return kHolds;
  // The public members hold tenths of a millimetre, the record display lengths.
  if (Item(context, items::tdmFuncSelectFreeShortOver) == 0 &&
      (!Same(context, items::dmPaperWidth, DisplayLengthToTenthMillimetres(context, asked.width)) ||
       !Same(context, items::dmPaperLength, DisplayLengthToTenthMillimetres(context, asked.length)))) {
    return kDiffers;
  }
  // Item 0: the conversion only, nothing is stored.
  if (!Same(context, items::tdmPaperFreeSizeWidth, SetDisplayLength(context, 0, asked.width)) ||
      !Same(context, items::tdmPaperFreeSizeLength, SetDisplayLength(context, 0, asked.length))) {
    return kDiffers;
  }
  // The set stores the custom orientation only from record version 2, so a version 1 record is not
  // held to it.
  if (SetVersionOf(status_id, record) >= 2 && !Same(context, items::tdmPaperFreeSizeOrient, asked.custom_orientation)) {
    return kDiffers;
  }
  return kHolds;
}

int32_t VerifyOutputPaperSize(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::OutputPaperSizeRecord>(record);
  constexpr int32_t kFreeSize = 448;
  if (!Same(context, items::tdmOutPaperSize, asked.output_size)) return kDiffers;
  if (asked.output_size != kFreeSize) return kHolds;
  const uint32_t version = SetVersionOf(status_id, record);
  // Version 1 is judged by the size code alone, version 2 adds the free-size lengths and version 3
  // the orientation. Here the stored lengths are converted to display form, the opposite direction
  // from VerifyPaperSize.
  if (version >= 2 && (GetDisplayLength(context, items::tdmPrintFreeSizeWidth, 0) != asked.width ||
                       GetDisplayLength(context, items::tdmPrintFreeSizeLength, 0) != asked.length)) {
    return kDiffers;
  }
  if (version >= 3 && !Same(context, items::tdmPrintFreeSizeOrient, asked.free_size_orientation)) return kDiffers;
  return kHolds;
}

int32_t VerifyScale(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::ScaleRecord>(record);
  const SwitchGate gate = CheckFunctionSwitch(context, status_id, asked.function_switch);
  if (gate != SwitchGate::kCompareFields) return gate == SwitchGate::kHoldsAtOnce ? kHolds : kDiffers;
  if (!Same(context, items::tdmScaleType, asked.scale_type)) return kDiffers;
  // The scale type decides which factors count: type 1 checks the horizontal one, type 3 both, and
  // the rest neither. With type 1, a record asking 80 horizontally and 120 vertically passes this
  // step as soon as tdmScaleH is 80.
  if ((asked.scale_type == 1 || asked.scale_type == 3) && !Same(context, items::tdmScaleH, asked.horizontal_scale)) {
    return kDiffers;
  }
  if (asked.scale_type == 3 && !Same(context, items::tdmScaleV, asked.vertical_scale)) return kDiffers;
  if (SetVersionOf(status_id, record) >= 2 && !Same(context, items::tdmScaleCentering, asked.centering))
    return kDiffers;
  return kHolds;
}

int32_t VerifyNup(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::NupRecord>(record);
  const SwitchGate gate = CheckFunctionSwitch(context, status_id, asked.function_switch);
  if (gate != SwitchGate::kCompareFields) return gate == SwitchGate::kHoldsAtOnce ? kHolds : kDiffers;
  constexpr uint32_t kLastLayoutWithLine = 0x8000;
  // The layout itself is not compared. From version 2 the separating line is, and only for layouts
  // up to 0x8000; for larger layout values the line field is ignored.
  if (SetVersionOf(status_id, record) >= 2 && asked.layout <= kLastLayoutWithLine &&
      !Same(context, items::tdmNUPLine, asked.separating_line)) {
    return kDiffers;
  }
  return kHolds;
}

int32_t VerifySort(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::SortRecord>(record);
  const SwitchGate gate = CheckFunctionSwitch(context, status_id, asked.function_switch);
  if (gate != SwitchGate::kCompareFields) return gate == SwitchGate::kHoldsAtOnce ? kHolds : kDiffers;
  constexpr uint32_t kSeparationSheetCapability = 76;
  // The separation sheet is compared only if capability 76 offers it; otherwise a record that asks
  // for one still holds.
  if (SetVersionOf(status_id, record) >= 2 && CapabilityRowOffers(context, kSeparationSheetCapability) &&
      !Same(context, items::tdmExtOutput2SeparationSheet, asked.separation_sheet)) {
    return kDiffers;
  }
  return kHolds;
}

int32_t VerifyPaperRotation(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::PaperRotationRecord>(record);
  constexpr int32_t kEmulationRotation = 2;
  // Versions 2 and 3 share this check: the mode must match, and the rotation as well when the mode
  // is 2.
  const auto as_version_2 = [&] {
    if (!Same(context, items::tdmRotationMode, asked.rotation_mode)) return kDiffers;
    if (asked.rotation_mode == kEmulationRotation && !Same(context, items::tdmExtOutputPaperRotation, asked.rotation)) {
      return kDiffers;
    }
    return kHolds;
  };
  // Each version has its own fields. Version 1 compares the rotation alone. Version 3 with mode 2
  // falls back on the version 2 check, and with another mode compares the mode and then the two
  // layout rotations. So a version 3 record with mode 0 does not have its rotation field looked
  // at.
  switch (SetVersionOf(status_id, record)) {
    case 1:
      return Same(context, items::tdmExtOutputPaperRotation, asked.rotation) ? kHolds : kDiffers;
    case 2:
      return as_version_2();
    case 3:
      if (asked.rotation_mode == kEmulationRotation) return as_version_2();
      if (!Same(context, items::tdmRotationMode, asked.rotation_mode)) return kDiffers;
      // A layout rotation the rules refuse is skipped, so it cannot make the record differ; only
      // admitted values are compared.
      if (Admits(context, items::tdmNupLayout, asked.nup_layout_rotation) &&
          !Same(context, items::tdmNupLayout, asked.nup_layout_rotation)) {
        return kDiffers;
      }
      if (Admits(context, items::tdmBookLayout, asked.book_layout_rotation) &&
          !Same(context, items::tdmBookLayout, asked.book_layout_rotation)) {
        return kDiffers;
      }
      return kHolds;
    default:
      return kHolds;
  }
}

int32_t VerifyAdjustedColour(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  const StatusItemRow* row = GetStatusRow(status_id);
  if (context == nullptr || record == nullptr || row == nullptr) return kDiffers;
  const auto holds = [context](ItemNumber item, int16_t asked) {
    // The item to compare is the one GetAdjustedItem answers with, which need not be the one
    // passed in. The cast to 16 bits restores the sign: a stored 0xFFFB is -5 and matches an asked
    // -5.
    return static_cast<int16_t>(GetItemValue(context, GetAdjustedItem(context, item))) == asked;
  };
  // The balance has three channels, so it is handled before the primary-item test below, which it
  // does not depend on. Only the record's general red, green and blue are compared.
  if (status_id == 43) {
    const auto asked = RecordAs<tqdxdrv::ColorBalanceRecord>(record);
    return holds(items::tdmColorBalanceR, asked.general.red) && holds(items::tdmColorBalanceG, asked.general.green) &&
                   holds(items::tdmColorBalanceB, asked.general.blue)
               ? kHolds
               : kDiffers;
  }
  if (row->primary_item == 0) return kDiffers;
  return holds(row->primary_item, RecordAs<tqdxdrv::AdjustRecord>(record).value) ? kHolds : kDiffers;
}

int32_t VerifyCoverKind(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::BackCoverRecord>(record);  // 65 shares the layout
  const bool back = status_id == 64;
  // Kind 0 asks for no cover and holds only if the switch item is off, so an off request is really
  // compared here, unlike in CheckFunctionSwitch.
  if (asked.kind == 0) {
    return Item(context, back ? items::tdmFuncSelectBack : items::tdmFuncSelectReverseCover) == 0 ? kHolds : kDiffers;
  }
  // The cover type each asked kind selects; other kinds accept any.
  int32_t type = -1;
  // For the back cover, kind 1 maps to type 0 while 2 and 3 map to themselves. For the reverse
  // cover, 1 and 2 map to themselves. Kind 3 there leaves the type at -1, so the type is not
  // compared but the tray still is.
  if (back && asked.kind >= 1 && asked.kind <= 3) type = asked.kind == 1 ? 0 : asked.kind;
  if (!back && (asked.kind == 1 || asked.kind == 2)) type = asked.kind;
  if (type >= 0 && !Same(context, back ? items::tdmBackCoverType : items::tdmReverseCoverType, type)) return kDiffers;
  if (!Same(context, back ? items::tdmBackCoverInputTray : items::tdmReverseCoverInputTray, asked.tray))
    return kDiffers;
  // The outside setting counts only when the rules admit the asked value; a refused one is passed
  // over.
  if (Admits(context, items::tdmExtOutput2ReverseCoverOutside, asked.reverse_cover_outside) &&
      !Same(context, items::tdmExtOutput2ReverseCoverOutside, asked.reverse_cover_outside)) {
    return kDiffers;
  }
  return kHolds;
}

int32_t VerifyUserMacro(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::UserMacroRecord>(record);
  constexpr uint32_t kPrintMacroCapability = 266;
  constexpr uint32_t kBalanceMacroCapability = 268;
  // The record's switch decides which macros count: with the user macro on, the print and balance
  // macros are ignored, and with it off the user macro number is.
  if (asked.use_user_macro != 0) {
    if (!Same(context, items::tdmUserPrintMacro, asked.user_print_macro)) return kDiffers;
  } else {
    // A macro whose capability is not offered is skipped, whatever the record says about it.
    if (CapabilityRowOffers(context, kPrintMacroCapability) && !Same(context, items::tdmPrintMacro, asked.print_macro)) {
      return kDiffers;
    }
    if (CapabilityRowOffers(context, kBalanceMacroCapability) &&
        !Same(context, items::tdmBalanceMacro, asked.balance_macro)) {
      return kDiffers;
    }
  }
  // The switch is compared as a full value and not just as on or off: an asked 2 differs from a
  // stored 1.
  return Same(context, items::tdmUseUserMacro, asked.use_user_macro) ? kHolds : kDiffers;
}

int32_t VerifyExtendedCommand(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  constexpr int32_t kJobClaspCommand = 254;
  constexpr int32_t kJobClaspApiVersion = 12;
  // Only the two fields compared are read.
  const int32_t command = I32At(record, offsetof(tqdxdrv::ExtendedCommandRecord, command));
  // Only command 254 under API version 12 or later leaves something to compare. Any other command,
  // or an older API version, holds.
  if (command != kJobClaspCommand || GetActiveApiVersion() < kJobClaspApiVersion) return kHolds;
  // The value sits inside the nested body, so the two offsets are added to reach it from the start
  // of the record.
  constexpr size_t kValueOffset =
      offsetof(tqdxdrv::ExtendedCommandRecord, body) + offsetof(tqdxdrv::ExtendedCommandValues, value);
  return Same(context, items::tdmJobclasp, I32At(record, kValueOffset)) ? kHolds : kDiffers;
}

int32_t VerifyLoadShare(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const ApiSessionBlock* session = GetApiSession(context);
  if (session == nullptr) return kDiffers;
  // Several rows share an index (one per kind): the setting holds the kind
  // of one of the asked index's available rows, as the set stores it, when
  // the index has any.
  const int32_t asked = I32At(record, 4);
  const auto current = static_cast<int32_t>(GetItemValue(context, items::tdmLoadShare));
  bool any_available = false;
  // load_share_available runs parallel to LoadShareValueTable, row by row. Suppose two rows share
  // the asked index, with kinds 4 and 7, and both are available: a setting of either holds and any
  // other differs. If no row of the index is available the answer is that it holds, as there is no
  // kind to check against.
  for (size_t i = 0; i < LoadShareValueTable.size(); ++i) {
    if (LoadShareValueTable[i].index != asked || session->load_share_available[i] == 0) continue;
    any_available = true;
    if (current == LoadShareValueTable[i].kind) return kHolds;
  }
  return any_available ? kDiffers : kHolds;
}

namespace {

// A record text field against a text item. A field without its NUL never
// holds (its set refuses it).
template <size_t N>
bool SameText(DriverContext* context, ItemNumber item, const char (&field)[N]) {
  const size_t length = strnlen(field, N);
  if (length == N) return false;
  const std::string text(field, length);
  // The extra element leaves room for the NUL, and the buffer starts zeroed, because the view
  // built below runs up to the first NUL.
  WCHAR wide[N + 1] = {};
  ConvertAnsiToWide(wide, text.c_str(), static_cast<int>(N + 1));
  return GetItemTextByNumber(context, item) == std::u16string_view(wide);
}

// A display length of the record against the length item its set stored
// (the record value converted as the set converts it).
bool SameLength(DriverContext* context, ItemNumber item, int32_t display_value) {
  // The asked length goes through the set's own conversion, so both sides carry the same rounding
  // and can be tested for equality.
  return Same(context, item, SetDisplayLength(context, 0, display_value));
}

}  // namespace

int32_t VerifyMarginShift(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  // No switch field: the record always asks the margin on.
  return CheckFunctionSwitch(context, status_id, 1) == SwitchGate::kCompareFields ? kHolds : kDiffers;
}

int32_t VerifyHeaderFooter(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = set_ops::LoadSetRecord<tqdxdrv::HeaderFooterRecord>(status_id, record);
  const uint32_t flags = asked.flags & kHeaderFooterPartFlags;
  // A part is checked in both directions: its switch item must be 1 if its flag is set and 0 if
  // not. Position and form count only for parts asked on.
  for (const HeaderFooterPart& part : GetHeaderFooterParts(asked)) {
    const bool on = (flags & part.flag) != 0;
    if (!Same(context, part.on, on ? 1 : 0)) return kDiffers;
    if (!on) continue;
    if (!Same(context, part.position, part.asked_position) || !Same(context, part.form, part.asked_form)) {
      return kDiffers;
    }
  }
  constexpr int32_t kStringTextForm = 2;
  // The text is compared only when the string part is on in form 2; in other forms the field is
  // ignored.
  if ((flags & tqdxdrv::kHeaderFooterStringFlag) != 0 && asked.string_form == kStringTextForm &&
      !SameText(context, items::tdmHFString, asked.text)) {
    return kDiffers;
  }
  // With no part asked on, the font and the print order have no bearing on the answer.
  if (flags == 0) return kHolds;
  if (!SameText(context, items::tdmHFFontName, asked.font_name) ||
      !Same(context, items::tdmHFFontPoint, asked.font_point)) {
    return kDiffers;
  }
  constexpr uint32_t kHeaderFooterOrderCapability = 79;
  if (SetVersionOf(status_id, record) >= 2 && CapabilityRowOffers(context, kHeaderFooterOrderCapability) &&
      !Same(context, items::tdmHFFuncSelectOrder, asked.print_order)) {
    return kDiffers;
  }
  return kHolds;
}

int32_t VerifyCopyProtect(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::CopyProtectRecord>(record);
  // The kind doubles as the switch, so kind 0 asks for no protection and holds at once.
  const SwitchGate gate = CheckFunctionSwitch(context, status_id, asked.kind);
  if (gate != SwitchGate::kCompareFields) return gate == SwitchGate::kHoldsAtOnce ? kHolds : kDiffers;
  constexpr int32_t kCopyGuardOnly = 1;
  constexpr int32_t kPattern = 2;
  constexpr int32_t kPatternWithCopyGuard = 3;
  // For the copy guard alone, tdmCopyProtectChar must be empty, and the record's font, position
  // and angle are not compared.
  if (asked.kind == kCopyGuardOnly) {
    return Same(context, items::tdmCopyProtectFuncSelectCopyGuard, 1) &&
                   GetItemTextByNumber(context, items::tdmCopyProtectChar).empty()
               ? kHolds
               : kDiffers;
  }
  if (asked.kind != kPattern && asked.kind != kPatternWithCopyGuard) return kDiffers;
  // Only kinds 2 and 3 get here: the guard switch must be 0 for kind 2 and 1 for kind 3.
  if (!Same(context, items::tdmCopyProtectFuncSelectCopyGuard, asked.kind == kPatternWithCopyGuard ? 1 : 0)) {
    return kDiffers;
  }
  constexpr int32_t kWhiteBackground = 255;
  constexpr int32_t kOutline = 3;
  constexpr int32_t kNoEdge = 0;
  // Kind 3 skips these fields. A tile_mask of 0 asks for the mask switch off and leaves
  // tdmCopyProtectTileMask unchecked; a tile_mask of 4 needs the switch at 1 and the item at 4.
  if (asked.kind == kPattern) {
    if (!Same(context, items::tdmCopyProtectColor, asked.color) ||
        !Same(context, items::tdmCopyProtectDensity, asked.density) ||
        !Same(context, items::tdmCopyProtectFuncSelectMaskPattern, asked.tile_mask != 0 ? 1 : 0) ||
        (asked.tile_mask != 0 && !Same(context, items::tdmCopyProtectTileMask, asked.tile_mask)) ||
        !Same(context, items::tdmItem0516, asked.switch_pattern)) {
      return kDiffers;
    }
    // Edge 255 is spread over two items: tdmItem0520 must be 1 and the outline switch 0.
    if (asked.edge == kWhiteBackground &&
        (!Same(context, items::tdmItem0520, 1) || !Same(context, items::tdmCopyProtectFuncSelectOutline, 0))) {
      return kDiffers;
    }
  }
  // A position the rules refuse is taken as repeated over the page only
  // for 64; the repeat switch tells which of the two the set chose.
  constexpr int32_t kRepeatPosition = 64;
  const bool repeat = asked.position == kRepeatPosition && Item(context, items::tdmCopyProtectFuncSelectRepeat) != 0;
  // Repeated text is judged by its reverse setting and line pitch instead of a position. Otherwise
  // the position must match and the repeat switch be 0, so 64 with the switch off is compared like
  // any other position.
  if (repeat) {
    if (!Same(context, items::tdmCopyProtectFuncSelectReverse, asked.reversed) ||
        !Same(context, items::tdmCopyProtectLinePitch, asked.line_pitch)) {
      return kDiffers;
    }
  } else if (!Same(context, items::tdmCopyProtectPosi, asked.position) ||
             !Same(context, items::tdmCopyProtectFuncSelectRepeat, 0)) {
    return kDiffers;
  }
  // The record's angle counts only for repeated text or position 0; elsewhere 0 is expected. An
  // asked 45 at position 3 thus needs a stored 0, not 45. The stored value is read as signed 16
  // bits so that negative angles compare correctly.
  const int32_t angle = repeat || asked.position == 0 ? asked.angle : 0;
  if (static_cast<int16_t>(GetItemValue(context, items::tdmCopyProtectAngle)) != angle) return kDiffers;
  // Edge 3 needs the outline switch at 1, edge 0 needs it at 0, and both need tdmItem0520 at 0.
  // Other edge values are passed over by this test.
  if ((asked.edge == kOutline || asked.edge == kNoEdge) &&
      (!Same(context, items::tdmCopyProtectFuncSelectOutline, asked.edge == kOutline ? 1 : 0) ||
       !Same(context, items::tdmItem0520, 0))) {
    return kDiffers;
  }
  // The text and font fields count for kinds 2 and 3 alike, and a text field with no NUL inside
  // its bounds makes the record differ.
  return SameText(context, items::tdmCopyProtectChar, asked.text) &&
                 SameText(context, items::tdmCopyProtectFontName, asked.font_name) &&
                 Same(context, items::tdmCopyProtectFontPoint, asked.font_point) &&
                 Same(context, items::tdmCopyProtectFontStyle, asked.font_style)
             ? kHolds
             : kDiffers;
}

int32_t VerifyPerfectBind(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return kDiffers;
  const auto asked = RecordAs<tqdxdrv::PerfectBindRecord>(record);
  const SwitchGate gate = CheckFunctionSwitch(context, status_id, asked.function_switch);
  // Once the binding is on, the fields compared next count whatever the cut option is; the two
  // position adjustments are converted to stored units first.
  if (gate != SwitchGate::kCompareFields) return gate == SwitchGate::kHoldsAtOnce ? kHolds : kDiffers;
  // The cut option is stored in item 702, the tray in item 703.
  if (!Same(context, items::tdmBodyPrint, asked.body_print) ||
      !Same(context, items::tdmPerfectBindPos, asked.binding_position) ||
      !Same(context, items::tdmItem0703, asked.tray) || !Same(context, items::tdmItem0702, asked.cut_option) ||
      !SameLength(context, items::tdmAjstPosVer, asked.vertical_adjustment) ||
      !SameLength(context, items::tdmAjstPosHor, asked.horizontal_adjustment)) {
    return kDiffers;
  }
  // The cut option decides which cut fields count: 1 the fore edge, 2 the width, 3 head, tail and
  // fore edge, 4 the finishing size and the cut adjustment. Fields belonging to another option are
  // ignored, and an option outside 1 to 4 adds no check.
  switch (asked.cut_option) {
    case 1:
      return SameLength(context, items::tdmCutPosFore, asked.fore_edge_cut) ? kHolds : kDiffers;
    case 2:
      return SameLength(context, items::tdmCutPosWidth, asked.cut_width) ? kHolds : kDiffers;
    case 3:
      return SameLength(context, items::tdmCutPosHead, asked.head_cut) &&
                     SameLength(context, items::tdmCutPosTail, asked.tail_cut) &&
                     SameLength(context, items::tdmCutPosFore, asked.fore_edge_cut)
                 ? kHolds
                 : kDiffers;
    case 4:
      return Same(context, items::tdmPfectBindFinSize, asked.finishing_size) &&
                     SameLength(context, items::tdmCutPosAdjst, asked.cut_adjustment)
                 ? kHolds
                 : kDiffers;
    default:
      return kHolds;
  }
}
