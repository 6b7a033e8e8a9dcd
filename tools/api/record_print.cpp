#include "record_print.h"

#include <cstring>
#include <vector>

#include "code64/exclude/records/status_records.h"

namespace tqdxclient {

namespace {

using namespace tqdxdrv;

enum class Kind : uint8_t {
  I32,
  U32,
  I16,
  Text,
  TenthMm,        // a 0.1 mm length
  DisplayLength,  // a length in the printer's display unit
  Flags,
};

struct BitName {
  uint32_t bit;
  const char* name;
};

struct Field {
  const char* name;
  size_t offset;
  Kind kind;
  size_t width = 4;  // bytes of a text field
  const std::vector<BitName>* bits = nullptr;
};

const std::vector<BitName> kJobFlagNames = {
    {kJobFieldUserId, "user_id"},
    {kJobFieldJobPassword, "job_password"},
    {kJobFieldStoredPassword, "stored_password"},
    {kJobFieldOwnerName, "owner_name"},
    {kJobFieldDocumentName, "document_name"},
    {kJobFieldMergeFileName, "merge_file_name"},
    {kJobFieldOverlayFile, "overlay_file"},
    {kJobFieldLongJobPassword, "long_job_password"},
    {kJobFieldLongStoredPassword, "long_stored_password"},
    {kJobFieldHoldDocumentName, "hold_document_name"},
    {kJobFieldSaveDocumentName, "save_document_name"},
    {kJobFieldSaveStoredPassword, "save_stored_password"},
    {kJobFieldPrintSaveDocumentName, "print_save_document_name"},
    {kJobFieldPrintSaveStoredPassword, "print_save_stored_password"},
    {kJobFieldSharedPrinterData, "shared_printer_data"},
};
const std::vector<BitName> kHeaderFooterFlagNames = {
    {kHeaderFooterDateFlag, "date"}, {kHeaderFooterPageFlag, "page"}, {kHeaderFooterStringFlag, "string"}};
const std::vector<BitName> kFoldingFlagNames = {{kFoldingPunchFlag, "punch"}, {kFoldingCornerFlag, "corner"}};
const std::vector<BitName> kTileFlagNames = {{kWatermarkTileRotatedFlag, "tile_rotated"}};

#define I32_FIELD(type, field) Field{#field, offsetof(type, field), Kind::I32}
#define U32_FIELD(type, field) Field{#field, offsetof(type, field), Kind::U32}
#define I16_FIELD(type, field) Field{#field, offsetof(type, field), Kind::I16}
#define TEXT_FIELD(type, field) Field{#field, offsetof(type, field), Kind::Text, sizeof(type::field)}
#define TENTH_MM(type, field) Field{#field, offsetof(type, field), Kind::TenthMm}
#define DISPLAY(type, field) Field{#field, offsetof(type, field), Kind::DisplayLength}
#define FLAGS(type, field, names) Field{#field, offsetof(type, field), Kind::Flags, 4, &(names)}

using Layout = std::vector<Field>;

template <size_t N>
bool ListsId(const StatusId (&list)[N], int32_t id) {
  for (const StatusId listed : list) {
    if (static_cast<int32_t>(listed) == id) return true;
  }
  return false;
}

Layout TrayLimits(const char* max_length, const char* min_length, const char* max_width, const char* min_width,
                  size_t offset) {
  return {{max_length, offset, Kind::DisplayLength},
          {min_length, offset + 4, Kind::DisplayLength},
          {max_width, offset + 8, Kind::DisplayLength},
          {min_width, offset + 12, Kind::DisplayLength}};
}

Layout LayoutOf(int32_t id, const uint8_t* record) {
  if (ListsId(kValueRecordStatuses, id)) return {I32_FIELD(ValueRecord, value)};
  if (ListsId(kSwitchValueRecordStatuses, id)) {
    return {I32_FIELD(SwitchValueRecord, value), I32_FIELD(SwitchValueRecord, function_switch)};
  }
  if (ListsId(kAdjustRecordStatuses, id)) {
    return {I16_FIELD(AdjustRecord, value), I16_FIELD(AdjustRecord, text_value), I16_FIELD(AdjustRecord, line_value),
            I16_FIELD(AdjustRecord, image_value)};
  }
  switch (id) {
    case 1:
    case 56: {
      Layout layout;
      if (id == 1) layout.push_back(TEXT_FIELD(PresetRecord, setting_file));
      layout.push_back(TEXT_FIELD(PresetRecord, name));
      layout.push_back(TEXT_FIELD(PresetRecord, comment));
      if (id == 56) layout.push_back(I32_FIELD(PresetRecord, preset_number));
      return layout;
    }
    case 7:
      return {I32_FIELD(PaperSizeRecord, paper_size), DISPLAY(PaperSizeRecord, width),
              DISPLAY(PaperSizeRecord, length), I32_FIELD(PaperSizeRecord, custom_orientation)};
    case 8:
      return {I32_FIELD(OutputPaperSizeRecord, output_size), DISPLAY(OutputPaperSizeRecord, width),
              DISPLAY(OutputPaperSizeRecord, length), I32_FIELD(OutputPaperSizeRecord, free_size_orientation)};
    case 10:
      return {I32_FIELD(JobTypeRecord, job_type),
              FLAGS(JobTypeRecord, field_flags, kJobFlagNames),
              TEXT_FIELD(JobTypeRecord, user_id),
              TEXT_FIELD(JobTypeRecord, job_password),
              TEXT_FIELD(JobTypeRecord, stored_password),
              TEXT_FIELD(JobTypeRecord, owner_name),
              TEXT_FIELD(JobTypeRecord, document_name),
              TEXT_FIELD(JobTypeRecord, merge_file_name),
              TEXT_FIELD(JobTypeRecord, overlay_file),
              TEXT_FIELD(JobTypeRecord, long_job_password),
              TEXT_FIELD(JobTypeRecord, long_stored_password),
              TEXT_FIELD(JobTypeRecord, hold_document_name),
              TEXT_FIELD(JobTypeRecord, save_document_name),
              TEXT_FIELD(JobTypeRecord, save_stored_password),
              TEXT_FIELD(JobTypeRecord, print_save_document_name),
              TEXT_FIELD(JobTypeRecord, print_save_stored_password),
              I32_FIELD(JobTypeRecord, shared_printer_data)};
    case 26:
      return {FLAGS(JobTypeRecord, field_flags, kJobFlagNames), TEXT_FIELD(JobTypeRecord, user_id)};
    case 11:
      return {I32_FIELD(ScaleRecord, scale_type), I32_FIELD(ScaleRecord, horizontal_scale),
              I32_FIELD(ScaleRecord, vertical_scale), I32_FIELD(ScaleRecord, centering),
              I32_FIELD(ScaleRecord, function_switch)};
    case 12:
      return {I32_FIELD(FrontCoverRecord, cover_type), I32_FIELD(FrontCoverRecord, cover_tray),
              I32_FIELD(FrontCoverRecord, function_switch)};
    case 13:
      return {I32_FIELD(MarkPaperRecord, paper_type), I32_FIELD(MarkPaperRecord, tray),
              I32_FIELD(MarkPaperRecord, function_switch)};
    case 14:
      return {U32_FIELD(NupRecord, layout), I32_FIELD(NupRecord, separating_line),
              I32_FIELD(NupRecord, function_switch)};
    case 15:
      return {I32_FIELD(DuplexRecord, duplex_type), TENTH_MM(DuplexRecord, odd_binding_margin),
              TENTH_MM(DuplexRecord, even_binding_margin), I32_FIELD(DuplexRecord, function_switch)};
    case 16:
      return {I32_FIELD(WatermarkRecord, kind),          I32_FIELD(WatermarkRecord, position),
              I32_FIELD(WatermarkRecord, opaque),        I32_FIELD(WatermarkRecord, pages),
              I32_FIELD(WatermarkRecord, font_style),    I32_FIELD(WatermarkRecord, effect),
              I32_FIELD(WatermarkRecord, color_id),      I32_FIELD(WatermarkRecord, density),
              I32_FIELD(WatermarkRecord, size),          I32_FIELD(WatermarkRecord, angle),
              TEXT_FIELD(WatermarkRecord, text),         TEXT_FIELD(WatermarkRecord, font_name),
              TEXT_FIELD(WatermarkRecord, image_file),   I32_FIELD(WatermarkRecord, line_pitch),
              I32_FIELD(WatermarkRecord, text_pattern),  I32_FIELD(WatermarkRecord, tile_pattern),
              I32_FIELD(WatermarkRecord, tile_color_id), I32_FIELD(WatermarkRecord, tile_density),
              I32_FIELD(WatermarkRecord, tile_mask),     FLAGS(WatermarkRecord, tile_flags, kTileFlagNames),
              I32_FIELD(WatermarkRecord, secure_pattern), I32_FIELD(WatermarkRecord, two_plane_print),
              I32_FIELD(WatermarkRecord, print_order)};
    case 17:
      return {I32_FIELD(WatermarkChoiceRecord, watermark_number), I32_FIELD(WatermarkChoiceRecord, function_switch)};
    case 18:
      return {I32_FIELD(MarginShiftRecord, direction), TENTH_MM(MarginShiftRecord, horizontal_shift),
              TENTH_MM(MarginShiftRecord, vertical_shift)};
    case 19:
      return {I32_FIELD(SortRecord, sort_type), I32_FIELD(SortRecord, separation_sheet),
              I32_FIELD(SortRecord, separation_sheet_cycle), I32_FIELD(SortRecord, function_switch)};
    case 28:
      return {I32_FIELD(PaperRotationRecord, rotation), I32_FIELD(PaperRotationRecord, rotation_mode),
              I32_FIELD(PaperRotationRecord, nup_layout_rotation), I32_FIELD(PaperRotationRecord, book_layout_rotation)};
    case 35:
      return {I32_FIELD(CmykPlanesRecord, cyan), I32_FIELD(CmykPlanesRecord, magenta),
              I32_FIELD(CmykPlanesRecord, yellow), I32_FIELD(CmykPlanesRecord, black)};
    case 43:
      return {{"general_red", 8, Kind::I16}, {"general_green", 10, Kind::I16}, {"general_blue", 12, Kind::I16},
              {"text_red", 14, Kind::I16},   {"text_green", 16, Kind::I16},   {"text_blue", 18, Kind::I16},
              {"line_red", 20, Kind::I16},   {"line_green", 22, Kind::I16},   {"line_blue", 24, Kind::I16},
              {"image_red", 26, Kind::I16},  {"image_green", 28, Kind::I16},  {"image_blue", 30, Kind::I16}};
    case 47:
      return {FLAGS(HeaderFooterRecord, flags, kHeaderFooterFlagNames), TEXT_FIELD(HeaderFooterRecord, font_name),
              I32_FIELD(HeaderFooterRecord, font_point),      I32_FIELD(HeaderFooterRecord, date_position),
              I32_FIELD(HeaderFooterRecord, date_form),       I32_FIELD(HeaderFooterRecord, page_position),
              I32_FIELD(HeaderFooterRecord, page_form),       I32_FIELD(HeaderFooterRecord, string_position),
              I32_FIELD(HeaderFooterRecord, string_form),     TEXT_FIELD(HeaderFooterRecord, text),
              I32_FIELD(HeaderFooterRecord, print_order)};
    case 50: {
      int32_t command = 0;
      std::memcpy(&command, record + offsetof(ExtendedCommandRecord, command), sizeof command);
      Layout layout = {I32_FIELD(ExtendedCommandRecord, command)};
      if (command == 0) {
        layout.push_back({"driver_version", 8, Kind::Text, 32});
      } else {
        layout.push_back({"value", 24, Kind::I32});
        layout.push_back({"second_value", 28, Kind::I32});
      }
      layout.push_back(TEXT_FIELD(ExtendedCommandRecord, text));
      return layout;
    }
    case 54:
      return {I32_FIELD(ValueRecord, value)};
    case 55:
      return {I32_FIELD(CopyProtectRecord, kind),       I32_FIELD(CopyProtectRecord, color),
              I32_FIELD(CopyProtectRecord, density),    I32_FIELD(CopyProtectRecord, tile_mask),
              I32_FIELD(CopyProtectRecord, switch_pattern), TEXT_FIELD(CopyProtectRecord, text),
              TEXT_FIELD(CopyProtectRecord, font_name), I32_FIELD(CopyProtectRecord, font_point),
              I32_FIELD(CopyProtectRecord, font_style), I32_FIELD(CopyProtectRecord, angle),
              I32_FIELD(CopyProtectRecord, position),   I32_FIELD(CopyProtectRecord, line_pitch),
              I32_FIELD(CopyProtectRecord, reversed),   I32_FIELD(CopyProtectRecord, edge)};
    case 58:
      return {I32_FIELD(ManualTrayOrientationRecord, function_value),
              I32_FIELD(ManualTrayOrientationRecord, orientation)};
    // A read reports only the mode: no name, password or key is printed.
    case 59:
      return {I32_FIELD(AuthenticationUserRecord, mode)};
    case 60:
      return {I32_FIELD(AuthenticationModeRecord, mode)};
    case 63: {
      Layout layout = {I32_FIELD(TrayInfoRecord, tray), I32_FIELD(TrayInfoRecord, paper),
                       I32_FIELD(TrayInfoRecord, orientation), I32_FIELD(TrayInfoRecord, media),
                       I32_FIELD(TrayInfoRecord, lock)};
      for (const Field& field : TrayLimits("orientation1_max_length", "orientation1_min_length",
                                           "orientation1_max_width", "orientation1_min_width", 24)) {
        layout.push_back(field);
      }
      for (const Field& field :
           TrayLimits("other_max_length", "other_min_length", "other_max_width", "other_min_width", 40)) {
        layout.push_back(field);
      }
      return layout;
    }
    case 64:
      return {I32_FIELD(BackCoverRecord, kind), I32_FIELD(BackCoverRecord, tray),
              I32_FIELD(BackCoverRecord, reverse_cover_outside)};
    case 65:
      return {I32_FIELD(ReverseCoverRecord, kind), I32_FIELD(ReverseCoverRecord, tray),
              I32_FIELD(ReverseCoverRecord, reverse_cover_outside)};
    case 67:
      return {I32_FIELD(ChapterStatusRecord, chapter_switch), I32_FIELD(ChapterStatusRecord, chapter_count),
              I32_FIELD(ChapterStatusRecord, chapter_number), I32_FIELD(ChapterStatusRecord, start_page),
              I32_FIELD(ChapterStatusRecord, kind),           I32_FIELD(ChapterStatusRecord, tray),
              I32_FIELD(ChapterStatusRecord, print),          I32_FIELD(ChapterStatusRecord, end_page)};
    case 70:
      return {I32_FIELD(CropMarksRecord, crop_marks), I32_FIELD(CropMarksRecord, crop_marks_first)};
    case 71:
      return {TENTH_MM(CreepMarginRecord, inside_creep), TENTH_MM(CreepMarginRecord, outside_creep)};
    case 79:
      return {I32_FIELD(FoldingRecord, folding_type), I32_FIELD(FoldingRecord, sub_type),
              FLAGS(FoldingRecord, flags, kFoldingFlagNames)};
    case 80:
      return {I32_FIELD(PerfectBindRecord, function_switch),   I32_FIELD(PerfectBindRecord, body_print),
              I32_FIELD(PerfectBindRecord, binding_position),  I32_FIELD(PerfectBindRecord, cut_option),
              I32_FIELD(PerfectBindRecord, finishing_size),    I32_FIELD(PerfectBindRecord, tray),
              DISPLAY(PerfectBindRecord, vertical_adjustment), DISPLAY(PerfectBindRecord, horizontal_adjustment),
              DISPLAY(PerfectBindRecord, head_cut),            DISPLAY(PerfectBindRecord, tail_cut),
              DISPLAY(PerfectBindRecord, fore_edge_cut),       DISPLAY(PerfectBindRecord, cut_width),
              DISPLAY(PerfectBindRecord, cut_adjustment)};
    case 81:
      return {I32_FIELD(CutForeEdgeRecord, function_switch), TENTH_MM(CutForeEdgeRecord, cut_position)};
    case 82:
      return {I32_FIELD(FoldOptionsRecord, function_switch), I32_FIELD(FoldOptionsRecord, fold_stamp),
              I32_FIELD(FoldOptionsRecord, fold_type), I32_FIELD(FoldOptionsRecord, ping_fold)};
    case 262:
      return {I32_FIELD(UserMacroRecord, print_macro), I32_FIELD(UserMacroRecord, balance_macro),
              I32_FIELD(UserMacroRecord, user_print_macro), I32_FIELD(UserMacroRecord, use_user_macro)};
    default:
      return {};
  }
}

#undef I32_FIELD
#undef U32_FIELD
#undef I16_FIELD
#undef TEXT_FIELD
#undef TENTH_MM
#undef DISPLAY
#undef FLAGS

// A record text as the client shows it: quoted, the bytes before the
// field's first NUL (all of them when it has none), unprintable bytes as
// \xNN and line breaks as \r \n.
std::string QuotedText(const uint8_t* field, size_t width) {
  size_t length = 0;
  while (length < width && field[length] != 0) ++length;
  std::string out = "\"";
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = field[i];
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += length == width ? "\" (unterminated)" : "\"";
  return out;
}

std::string FlagText(uint32_t value, const std::vector<BitName>& names) {
  if (value == 0) return "0 (none)";
  std::string text = std::to_string(value) + " (";
  bool first = true;
  uint32_t named = 0;
  for (const BitName& bit : names) {
    if ((value & bit.bit) == 0) continue;
    text += first ? "" : "|";
    text += bit.name;
    named |= bit.bit;
    first = false;
  }
  if ((value & ~named) != 0) {
    text += first ? "" : "|";
    text += "other bits";
  }
  return text + ")";
}

std::string FieldText(const uint8_t* record, const Field& field) {
  int32_t value = 0;
  if (field.kind == Kind::I16) {
    int16_t narrow = 0;
    std::memcpy(&narrow, record + field.offset, sizeof narrow);
    return std::to_string(narrow);
  }
  if (field.kind == Kind::Text) return QuotedText(record + field.offset, field.width);
  std::memcpy(&value, record + field.offset, sizeof value);
  switch (field.kind) {
    case Kind::U32: return std::to_string(static_cast<uint32_t>(value));
    case Kind::TenthMm: return std::to_string(value) + " (0.1 mm)";
    case Kind::DisplayLength: return std::to_string(value) + " (display unit)";
    case Kind::Flags: return FlagText(static_cast<uint32_t>(value), *field.bits);
    default: return std::to_string(value);
  }
}

size_t FieldWidth(const Field& field) {
  if (field.kind == Kind::Text) return field.width;
  return field.kind == Kind::I16 ? 2 : 4;
}

}  // namespace

std::string FormatStatusRecord(int32_t id, const uint8_t* record, size_t size) {
  if (record == nullptr || size < sizeof(uint32_t)) return "no record";
  uint32_t version = 0;
  std::memcpy(&version, record, sizeof version);
  std::string line = "version " + std::to_string(version);
  for (const Field& field : LayoutOf(id, record)) {
    if (field.offset + FieldWidth(field) > size) continue;  // not part of this record version
    line += std::string(", ") + field.name + " " + FieldText(record, field);
  }
  return line;
}

}  // namespace tqdxclient
