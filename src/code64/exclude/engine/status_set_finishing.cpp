// The set operations of the printed additions and the finishing statuses:
// header and footer, the anti-copy pattern, folding, perfect binding, the
// fore-edge cut and the fold options.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "code64/common/core/item_access.h"
#include "code64/exclude/engine/header_footer_parts.h"
#include "code64/exclude/engine/status_set_common.h"
#include "code64/exclude/engine/status_setters.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"
#include "code64/exclude/support/api_files.h"
#include "item_numbers.h"

using set_ops::Allows;
using set_ops::Get;
using set_ops::Refuse;
using set_ops::Set;

namespace {

// Capability number given to SetCapabilityOffers before the print order is used. The order is
// checked and stored only when that capability offers it and the record is version 2 or later.
constexpr uint32_t kHeaderFooterOrder = 79;
// The string_form value under which the record's text is read, must not be empty and is stored.
// Under another form the text field is not looked at and tdmHFString keeps what it had.
constexpr int32_t kStringTextForm = 2;

// A font name of a record: its terminated text, installed. 1 when it is;
// -1 with error 11 for an unterminated field, with 8 for a font that is
// not installed, and without a code for an empty name.
int32_t CheckRecordFont(DriverContext* context, const char* field, size_t width, std::string_view* name) {
  // An unterminated field is refused before the installed-font lookup, so a cut-off name is never
  // searched for.
  if (tqdxdrv::ReadRecordText(field, width, name) != 0) return Refuse(context, tqdxdrv::kUnterminatedTextError);
  // Returns a plain -1 rather than going through Refuse, so the error already set on the context
  // stays as it is.
  if (name->empty()) return -1;
  // A string_view does not promise a terminator after its last character, so the name is copied
  // into a string before c_str() hands it on.
  const std::string face(*name);
  if (IsFontInstalled(context, face.c_str()) == 0) return Refuse(context, kSetErrorFontNotInstalled);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- status 47

int32_t SetHeaderFooterStatus(DriverContext* context, int32_t status_id, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  // Version 0 means the record's version is refused. Otherwise choice.size bounds the read below,
  // so fields newer than the record's version read as 0 instead of whatever follows the caller's
  // buffer.
  const tqdxdrv::RecordVersionChoice choice = set_ops::ChooseSetVersion(status_id, record);
  if (choice.version == 0) return -1;
  // Asked even for a record without parts. The argument true lets a missing rule node pass, so
  // only a node that greys the margin switch's value 0 stops the set here.
  if (!set_ops::MarginSwitchAllowed(context, true)) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::HeaderFooterRecord>(record, choice.size);
  const uint32_t parts = asked.flags & kHeaderFooterPartFlags;
  // The caller gets its flags back with only the part bits left. This happens before the remaining
  // checks, so the flags can come back reduced even when the set then answers -1.
  set_ops::StoreRecordField(record, offsetof(tqdxdrv::HeaderFooterRecord, flags), static_cast<int32_t>(parts));

  const std::array<HeaderFooterPart, 3> all_parts = GetHeaderFooterParts(asked);
  // Checking and writing are separate passes over the same part list. No item is written until
  // each requested part, the text, the font and the print order have passed, so a refused record
  // leaves the items as they were.
  for (const HeaderFooterPart& part : all_parts) {
    if ((parts & part.flag) == 0) continue;
    if (!Allows(context, part.position, part.asked_position) || !Allows(context, part.form, part.asked_form)) {
      return -1;
    }
  }
  // Both conditions are needed: the string part has to be requested and its form has to be the
  // free-text one. The result is kept because the text is checked here but stored only after the
  // other checks.
  const bool string_text = (parts & tqdxdrv::kHeaderFooterStringFlag) != 0 && asked.string_form == kStringTextForm;
  std::string_view text;
  if (string_text) {
    if (tqdxdrv::ReadRecordText(asked.text, &text) != 0) return Refuse(context, tqdxdrv::kUnterminatedTextError);
    if (text.empty()) return -1;
  }
  std::string_view font;
  const bool order = choice.version >= 2 && SetCapabilityOffers(context, kHeaderFooterOrder);
  // Font, size and order matter only when something is printed, so a record that switches all
  // parts off is accepted without a valid font name.
  if (parts != 0) {
    if (CheckRecordFont(context, asked.font_name, sizeof asked.font_name, &font) != 1) return -1;
    if (!Allows(context, items::tdmHFFontPoint, asked.font_point)) return -1;
    if (order && !Allows(context, items::tdmHFFuncSelectOrder, asked.print_order)) return -1;
  }

  // The record describes the complete header and footer, so a part whose bit is missing is
  // switched off rather than left alone. Its position and form items keep their old values.
  for (const HeaderFooterPart& part : all_parts) {
    if ((parts & part.flag) == 0) {
      Set(context, part.on, 0);
      continue;
    }
    Set(context, part.on, 1);
    Set(context, part.position, part.asked_position);
    Set(context, part.form, part.asked_form);
  }
  if (string_text) set_ops::StoreRecordText(context, items::tdmHFString, text);
  // With no part left on, the margin switch, font, size and order stay untouched.
  if (parts == 0) return 1;
  Set(context, items::tdmFuncSelectMargin, 1);
  set_ops::StoreRecordText(context, items::tdmHFFontName, font);
  Set(context, items::tdmHFFontPoint, asked.font_point);
  if (order) Set(context, items::tdmHFFuncSelectOrder, asked.print_order);
  return 1;
}

// ---------------------------------------------------------------- status 55

int32_t SetCopyProtectStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::CopyProtectRecord>(record, tqdxdrv::kCopyProtectRecordSize);
  constexpr int32_t kCopyGuardOnly = 1;
  constexpr int32_t kPattern = 2;
  constexpr int32_t kPatternWithCopyGuard = 3;
  constexpr int32_t kRepeat = 64;
  constexpr int32_t kOutline = 3;
  constexpr int32_t kWhiteBackground = 255;
  // Kind 0 clears just the function switch. The other copy-protect items keep their values, and
  // the rest of the record is not checked.
  if (asked.kind == 0) {
    Set(context, items::tdmFuncSelectCopyProtect, 0);
    return 1;
  }
  Set(context, items::tdmFuncSelectCopyProtect, 1);
  // Kind 1 needs nothing else from the record: the stored text is emptied and the font, position
  // and edge fields are not looked at.
  if (asked.kind == kCopyGuardOnly) {
    Set(context, items::tdmCopyProtectFuncSelectCopyGuard, 1);
    set_ops::StoreRecordText(context, items::tdmCopyProtectChar, {});
    return 1;
  }
  if (asked.kind != kPattern && asked.kind != kPatternWithCopyGuard) return -1;
  // Kinds 2 and 3 share the text, font, position and angle handling below. Only kind 2 also
  // carries colour, density, tile mask and switch_pattern, and it turns the copy-guard switch off
  // where kind 3 turns it on.
  const bool pattern = asked.kind == kPattern;
  if (pattern) {
    if (!Allows(context, items::tdmCopyProtectColor, asked.color) ||
        !Allows(context, items::tdmCopyProtectDensity, asked.density)) {
      return -1;
    }
    // A tile mask of 0 means no mask. It skips the item check here and later clears the mask
    // switch, leaving the stored tile mask as it was.
    if (asked.tile_mask != 0 && !Allows(context, items::tdmCopyProtectTileMask, asked.tile_mask)) return -1;
    if (asked.switch_pattern != 0 && asked.switch_pattern != 1) return -1;
  }
  // The text field holds at most 64 characters before its terminator.
  std::string_view text;
  if (tqdxdrv::ReadRecordText(asked.text, &text) != 0) return Refuse(context, tqdxdrv::kUnterminatedTextError);
  std::string_view font;
  if (CheckRecordFont(context, asked.font_name, sizeof asked.font_name, &font) != 1) return -1;
  // Only the item's numeric range is consulted here, not the rule check that Allows makes. The
  // line pitch and the angle are tested the same way.
  if (!set_ops::ValueInItemRange(context, items::tdmCopyProtectFontPoint, asked.font_point)) return -1;
  if (!Allows(context, items::tdmCopyProtectFontStyle, asked.font_style)) return -1;
  bool repeat = false;
  // Repeat is tried only after the position item has refused the value. For example, 64 fails
  // Allows, matches kRepeat and then needs a valid line pitch and a reversed field of 0 or 1,
  // while another refused position ends the set.
  if (!Allows(context, items::tdmCopyProtectPosi, asked.position)) {
    if (asked.position != kRepeat) return -1;
    repeat = true;
    if (!set_ops::ValueInItemRange(context, items::tdmCopyProtectLinePitch, asked.line_pitch)) return -1;
    if (asked.reversed != 0 && asked.reversed != 1) return -1;
  }
  // The angle counts only for repeated text or position 0. For other positions the field is not
  // checked and 0 is stored, so a leftover angle in the record does no harm.
  const bool angled = repeat || asked.position == 0;
  if (angled && !set_ops::ValueInItemRange(context, items::tdmCopyProtectAngle, asked.angle)) return -1;
  if (asked.edge != 0 && asked.edge != kOutline && asked.edge != kWhiteBackground) return -1;

  Set(context, items::tdmCopyProtectFuncSelectCopyGuard, pattern ? 0 : 1);
  set_ops::StoreRecordText(context, items::tdmCopyProtectChar, text);
  if (pattern) {
    Set(context, items::tdmCopyProtectColor, asked.color);
    Set(context, items::tdmCopyProtectDensity, asked.density);
    Set(context, items::tdmCopyProtectFuncSelectMaskPattern, asked.tile_mask != 0 ? 1 : 0);
    if (asked.tile_mask != 0) Set(context, items::tdmCopyProtectTileMask, asked.tile_mask);
    Set(context, items::tdmItem0516, asked.switch_pattern);
    // The outline switch and tdmItem0520 are written as a pair, and at most one of them gets 1:
    // edge 255 gives outline 0 and tdmItem0520 1, edge 3 gives the reverse, and edge 0 clears
    // both.
    if (asked.edge == kWhiteBackground) {
      Set(context, items::tdmItem0520, 1);
      Set(context, items::tdmCopyProtectFuncSelectOutline, 0);
    }
  }
  // In repeat mode the position item is left alone, because 64 is not a value it accepts; the
  // repeat switch carries the choice instead. The other branch must clear that switch, or an
  // earlier repeat would stay on.
  if (repeat) {
    Set(context, items::tdmCopyProtectFuncSelectRepeat, 1);
    Set(context, items::tdmCopyProtectFuncSelectReverse, asked.reversed);
    Set(context, items::tdmCopyProtectLinePitch, asked.line_pitch);
  } else {
    Set(context, items::tdmCopyProtectPosi, asked.position);
    Set(context, items::tdmCopyProtectFuncSelectRepeat, 0);
  }
  Set(context, items::tdmCopyProtectAngle, angled ? asked.angle : 0);
  if (asked.edge == kOutline) {
    Set(context, items::tdmCopyProtectFuncSelectOutline, 1);
    Set(context, items::tdmItem0520, 0);
  } else if (asked.edge == 0) {
    Set(context, items::tdmCopyProtectFuncSelectOutline, 0);
    Set(context, items::tdmItem0520, 0);
  }
  set_ops::StoreRecordText(context, items::tdmCopyProtectFontName, font);
  Set(context, items::tdmCopyProtectFontPoint, asked.font_point);
  Set(context, items::tdmCopyProtectFontStyle, asked.font_style);
  return 1;
}

// ---------------------------------------------------------------- status 79

int32_t SetFoldingStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::FoldingRecord>(record, tqdxdrv::kSmallRecordSize);
  constexpr int32_t kFoldingOff = 255;
  // Off is 255 here rather than 0, so a folding type of 0 goes on to the item check like other
  // types.
  if (asked.folding_type == kFoldingOff) {
    Set(context, items::tdmFunc2SelectFolding, 0);
    return 1;
  }
  // The flag bits are reduced to 0 or 1 because the punch and corner items are switches and would
  // not take the raw bit value.
  const int32_t punch = (asked.flags & tqdxdrv::kFoldingPunchFlag) != 0 ? 1 : 0;
  const int32_t corner = (asked.flags & tqdxdrv::kFoldingCornerFlag) != 0 ? 1 : 0;
  // 0 stands for no sub-type item. Only types 5, 6 and 7 have one, so sub_type is neither checked
  // nor stored for the others. Type 6 with sub_type 2, for instance, stores 6 in tdmFoldingType
  // and 2 in tdmFoldingCustomType.
  ItemNumber sub_item = 0;
  switch (asked.folding_type) {
    case 5: sub_item = items::tdmFoldingLongFanType; break;
    case 6: sub_item = items::tdmFoldingCustomType; break;
    case 7: sub_item = items::tdmFoldingProgramType; break;
    default: break;
  }
  // All values are checked before the first one is stored, so a refusal leaves the folding items
  // unchanged.
  if (!Allows(context, items::tdmFunc2SelectFolding, 1) || !Allows(context, items::tdmFunc2SelectFoldingPunch, punch) ||
      !Allows(context, items::tdmFunc2SelectFoldingCorner, corner) ||
      !Allows(context, items::tdmFoldingType, asked.folding_type) ||
      (sub_item != 0 && !Allows(context, sub_item, asked.sub_type))) {
    return -1;
  }
  Set(context, items::tdmFunc2SelectFolding, 1);
  Set(context, items::tdmFunc2SelectFoldingPunch, punch);
  Set(context, items::tdmFunc2SelectFoldingCorner, corner);
  Set(context, items::tdmFoldingType, asked.folding_type);
  if (sub_item != 0) Set(context, sub_item, asked.sub_type);
  return 1;
}

// ---------------------------------------------------------------- status 80

namespace {

// A field of the perfect-binding record and the item it sets.
struct BindField {
  ItemNumber item;
  int32_t value;  // the record's field
  // True when value is a length in the record's unit, which has to be converted before it is
  // checked, stored or compared.
  bool is_length;
};

// The fields a perfect-binding record with the function on sets: body
// print, position, tray, the two adjustments and the cut option, then the
// cut positions the cut option uses.
std::span<const BindField> PerfectBindFields(const tqdxdrv::PerfectBindRecord& asked,
                                             std::array<BindField, 9>& fields) {
  fields = {{{items::tdmBodyPrint, asked.body_print, false},
             {items::tdmPerfectBindPos, asked.binding_position, false},
             {items::tdmItem0703, asked.tray, false},
             {items::tdmAjstPosVer, asked.vertical_adjustment, true},
             {items::tdmAjstPosHor, asked.horizontal_adjustment, true},
             {items::tdmItem0702, asked.cut_option, false}}};
  // Six fields are in use from the start. Cut option 3 adds three more, which fills the nine slots
  // exactly.
  size_t count = 6;
  // Appends without a bounds check. A cut option that needs more than three extra fields requires
  // a larger array here and in both callers.
  const auto add = [&fields, &count](const BindField& field) { fields[count++] = field; };
  switch (asked.cut_option) {
    case 1:
      add({items::tdmCutPosFore, asked.fore_edge_cut, true});
      break;
    case 2:
      add({items::tdmCutPosWidth, asked.cut_width, true});
      break;
    case 3:
      add({items::tdmCutPosHead, asked.head_cut, true});
      add({items::tdmCutPosTail, asked.tail_cut, true});
      add({items::tdmCutPosFore, asked.fore_edge_cut, true});
      break;
    case 4:
      add({items::tdmPfectBindFinSize, asked.finishing_size, false});
      add({items::tdmCutPosAdjst, asked.cut_adjustment, true});
      break;
    default:
      break;
  }
  // The span points into the caller's array, which therefore has to outlive it.
  return {fields.data(), count};
}

// A field's value as the set stores it: lengths in the stored unit.
int32_t StoredBindValue(DriverContext* context, const BindField& field) {
  // Item number 0 is passed where only the converted length is wanted, for a check or a
  // comparison; the set names the real item when it stores.
  return field.is_length ? SetDisplayLength(context, 0, field.value) : field.value;
}

}  // namespace

// Works in two passes over one field list: each converted value must be allowed before the
// function switch or another item is written. Switching off needs no valid fields and leaves the
// binding items as they are.
int32_t SetPerfectBindStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::PerfectBindRecord>(record, tqdxdrv::kPerfectBindRecordSize);
  if (asked.function_switch == 0) {
    Set(context, items::tdmFunc2SelectPerfectBind, 0);
    return 1;
  }
  std::array<BindField, 9> storage{};
  const std::span<const BindField> used = PerfectBindFields(asked, storage);
  for (const BindField& field : used) {
    if (!Allows(context, field.item, StoredBindValue(context, field))) return -1;
  }
  Set(context, items::tdmFunc2SelectPerfectBind, 1);
  for (const BindField& field : used) {
    // The record's own length goes in, not the result of StoredBindValue, because SetDisplayLength
    // does the conversion itself.
    if (field.is_length) {
      SetDisplayLength(context, field.item, field.value);
    } else {
      Set(context, field.item, field.value);
    }
  }
  return 1;
}

// Tells whether the context currently holds what SetPerfectBindStatus would store for this record.
// It shares the set's field list and conversion, so a field added there is compared here too. With
// the function off, only the switch is compared.
bool PerfectBindRecordHeld(DriverContext* context, const void* record) {
  if (context == nullptr || record == nullptr) return false;
  const auto asked = set_ops::LoadRecord<tqdxdrv::PerfectBindRecord>(record, tqdxdrv::kPerfectBindRecordSize);
  if (asked.function_switch == 0) return Get(context, items::tdmFunc2SelectPerfectBind) == 0;
  if (Get(context, items::tdmFunc2SelectPerfectBind) != 1) return false;
  std::array<BindField, 9> storage{};
  for (const BindField& field : PerfectBindFields(asked, storage)) {
    const int32_t stored = StoredBindValue(context, field);
    // Describes is used instead of Allows, so the rules are not asked again; the value must fit
    // the item and equal the stored one.
    if (!set_ops::Describes(context, field.item, stored) || Get(context, field.item) != stored) return false;
  }
  return true;
}

// ---------------------------------------------------------------- statuses 81 and 82

int32_t SetCutForeEdgeStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::CutForeEdgeRecord>(record, tqdxdrv::kSmallRecordSize);
  if (asked.function_switch == 0) {
    Set(context, items::tdmFunc2SelectCutForeEdge, 0);
    return 1;
  }
  // The converted position is both checked and stored, so the limits apply to the value the item
  // will really hold.
  const int32_t position = TenthMillimetresToUnits(asked.cut_position);
  if (!Allows(context, items::tdmPosCutForeEdge, position)) return -1;
  Set(context, items::tdmFunc2SelectCutForeEdge, 1);
  Set(context, items::tdmPosCutForeEdge, position);
  return 1;
}

int32_t SetFoldOptionsStatus(DriverContext* context, int32_t, void* record, uint8_t*, int32_t) {
  if (context == nullptr || record == nullptr) return -1;
  const auto asked = set_ops::LoadRecord<tqdxdrv::FoldOptionsRecord>(record, tqdxdrv::kSmallRecordSize);
  if (asked.function_switch == 0) {
    Set(context, items::tdmFuncSelectFold, 0);
    return 1;
  }
  // Remembered because the new stamp is stored before the remaining checks are finished and may
  // have to be taken back.
  const int32_t previous_stamp = Get(context, items::tdmFoldStamp);
  if (!Allows(context, items::tdmFoldStamp, asked.fold_stamp)) return -1;
  // The fold type's rules depend on the stamp: the later checks see it.
  Set(context, items::tdmFoldStamp, asked.fold_stamp);
  // A refusal here must undo the stamp. If the stamp was 0 and the record asks for 1 with a fold
  // type the rules then refuse, 0 is put back before -1 is returned, and the switch, fold type and
  // ping fold have not been written.
  if (!Allows(context, items::tdmFoldType, asked.fold_type) ||
      !Allows(context, items::tdmFunc2SelectPingFold, asked.ping_fold)) {
    Set(context, items::tdmFoldStamp, previous_stamp);
    return -1;
  }
  Set(context, items::tdmFuncSelectFold, 1);
  Set(context, items::tdmFoldType, asked.fold_type);
  Set(context, items::tdmFunc2SelectPingFold, asked.ping_fold);
  return 1;
}
