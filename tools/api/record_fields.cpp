/*
 * Describes the byte layouts of status records as constant field tables, and looks up and fills
 * fields through them. An id goes through RecordFieldsOf to one table, FindRecordField searches
 * that table by name, and WriteRecordField parses a text by the field's kind and copies the bytes
 * to its offset in the caller's buffer. The tables have static storage and never change, so the
 * spans and pointers handed out stay valid for the whole run. Compile-time checks hold each table
 * to its record. For status 50 the command must already be in the record when RecordFieldsOf is
 * asked with it, because the command picks the layout.
 */
#include "record_fields.h"

#include "client/ansi_text.h"
#include "client/constraint_dll.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "code64/exclude/records/status_records.h"

namespace tqdxclient {
namespace {

using namespace tqdxdrv;
using K = FieldKind;
using U = FieldUse;

// Each name here is spelled like the field of kJobTypeFields that it goes with. Writing such a
// field does not touch its bit, because WriteRecordField changes one field per call. A caller that
// wants the bit set must write field_flags as well, for example with "user_id|owner_name".
constexpr BitName kJobFlagNames[] = {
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
// The order here is also the order in which WriteRecordField lists the accepted names when it
// refuses a text: "date, page, string".
constexpr BitName kHeaderFooterFlagNames[] = {
    {kHeaderFooterDateFlag, "date"}, {kHeaderFooterPageFlag, "page"}, {kHeaderFooterStringFlag, "string"}};
constexpr BitName kFoldingFlagNames[] = {{kFoldingPunchFlag, "punch"}, {kFoldingCornerFlag, "corner"}};
// One named bit is enough to make this a flag word. Other bits of the word can still be given as
// numbers, since ParseFlags takes both.
constexpr BitName kTileFlagNames[] = {{kWatermarkTileRotatedFlag, "tile_rotated"}};

// A field of a record declaration: its name, offset and size come from the
// declaration itself. The optional arguments are the use, the first record
// version and the names of a flag word's bits.
#define FIELD(type, field, kind, ...) \
  RecordField { #field, offsetof(type, field), sizeof(type::field), K::kind __VA_OPT__(, ) __VA_ARGS__ }
// A field of a structure nested in the record at `member`, named `name`.
#define NESTED(name, type, member, inner, field, kind, ...)                                              \
  RecordField {                                                                                         \
    name, offsetof(type, member) + offsetof(inner, field), sizeof(inner::field), K::kind __VA_OPT__(, ) \
        __VA_ARGS__                                                                                     \
  }

// Shared by the statuses in kValueRecordStatuses, which RecordFieldsOf searches before its switch.
// A status added to that list gets this table without a case of its own.
constexpr RecordField kValueFields[] = {FIELD(ValueRecord, value, I32)};

// Shared in the same way by the statuses in kSwitchValueRecordStatuses.
constexpr RecordField kSwitchValueFields[] = {FIELD(SwitchValueRecord, value, I32),
                                              FIELD(SwitchValueRecord, function_switch, I32)};

// A set takes the first value alone; a read fills all four. They are 16-bit fields, so a text such
// as "40000" is refused, being above 32767.
constexpr RecordField kAdjustFields[] = {
    FIELD(AdjustRecord, value, I16), FIELD(AdjustRecord, text_value, I16, U::ReadOnly),
    FIELD(AdjustRecord, line_value, I16, U::ReadOnly), FIELD(AdjustRecord, image_value, I16, U::ReadOnly)};

// A set takes the general triple; a read fills all four.
#define BALANCE(part, use)                                                                                    \
  NESTED(#part "_red", ColorBalanceRecord, part, ColorBalanceTriple, red, I16, use),                          \
      NESTED(#part "_green", ColorBalanceRecord, part, ColorBalanceTriple, green, I16, use),                  \
      NESTED(#part "_blue", ColorBalanceRecord, part, ColorBalanceTriple, blue, I16, use)
// Each BALANCE gives three entries named after the part and the colour, such as general_red,
// general_green and general_blue, so the table has twelve. The parts must stand in the order of
// the record's members, or the ascending-offset check fails the build.
constexpr RecordField kColorBalanceFields[] = {BALANCE(general, U::Both), BALANCE(text, U::ReadOnly),
                                               BALANCE(line, U::ReadOnly), BALANCE(image, U::ReadOnly)};
#undef BALANCE

// The optional arguments are positional: to give a first version, the use must be written too,
// even when it is the default U::Both.
constexpr RecordField kPaperSizeFields[] = {
    FIELD(PaperSizeRecord, paper_size, I32), FIELD(PaperSizeRecord, width, PaperLength),
    FIELD(PaperSizeRecord, length, PaperLength), FIELD(PaperSizeRecord, custom_orientation, I32, U::Both, 2)};

// Here width and length come only with version 2, while the paper size record has them from
// version 1, so the two tables cannot stand in for each other.
constexpr RecordField kOutputPaperSizeFields[] = {
    FIELD(OutputPaperSizeRecord, output_size, I32), FIELD(OutputPaperSizeRecord, width, PaperLength, U::Both, 2),
    FIELD(OutputPaperSizeRecord, length, PaperLength, U::Both, 2),
    FIELD(OutputPaperSizeRecord, free_size_orientation, I32, U::Both, 3)};

// The size of each text is that of the array in the declaration, so a longer array raises the
// limit WriteRecordField enforces with no edit here. The version 2 and 3 fields follow those of
// version 1. Five of the version 3 fields are texts that a set does not look at;
// shared_printer_data is the one of that version that a set takes.
constexpr RecordField kJobTypeFields[] = {
    FIELD(JobTypeRecord, job_type, I32),
    FIELD(JobTypeRecord, field_flags, Flags, U::Both, 1, kJobFlagNames),
    FIELD(JobTypeRecord, user_id, Text),
    FIELD(JobTypeRecord, job_password, Text),
    FIELD(JobTypeRecord, stored_password, Text),
    FIELD(JobTypeRecord, owner_name, Text),
    FIELD(JobTypeRecord, document_name, Text),
    FIELD(JobTypeRecord, merge_file_name, Text),
    FIELD(JobTypeRecord, overlay_file, Text),
    FIELD(JobTypeRecord, long_job_password, Text, U::Both, 2),
    FIELD(JobTypeRecord, long_stored_password, Text, U::Both, 2),
    FIELD(JobTypeRecord, hold_document_name, Text, U::ReadOnly, 3),
    FIELD(JobTypeRecord, save_document_name, Text, U::ReadOnly, 3),
    FIELD(JobTypeRecord, save_stored_password, Text, U::ReadOnly, 3),
    FIELD(JobTypeRecord, print_save_document_name, Text, U::ReadOnly, 3),
    FIELD(JobTypeRecord, print_save_stored_password, Text, U::ReadOnly, 3),
    FIELD(JobTypeRecord, shared_printer_data, I32, U::Both, 3)};

// Status 26 uses the flags and the user id of the job type's record.
constexpr RecordField kUserIdFields[] = {FIELD(JobTypeRecord, field_flags, Flags, U::Both, 1, kJobFlagNames),
                                         FIELD(JobTypeRecord, user_id, Text)};

// The version 2 field centering lies before function_switch, which is there from version 1. A
// field's first version therefore cannot be told from its place in the record; code that handles
// an older version has to look at `since` of each field.
constexpr RecordField kScaleFields[] = {FIELD(ScaleRecord, scale_type, I32), FIELD(ScaleRecord, horizontal_scale, I32),
                                        FIELD(ScaleRecord, vertical_scale, I32),
                                        FIELD(ScaleRecord, centering, I32, U::Both, 2),
                                        FIELD(ScaleRecord, function_switch, I32)};

constexpr RecordField kFrontCoverFields[] = {FIELD(FrontCoverRecord, cover_type, I32),
                                             FIELD(FrontCoverRecord, cover_tray, I32),
                                             FIELD(FrontCoverRecord, function_switch, I32)};

constexpr RecordField kMarkPaperFields[] = {FIELD(MarkPaperRecord, paper_type, I32), FIELD(MarkPaperRecord, tray, I32),
                                            FIELD(MarkPaperRecord, function_switch, I32)};

// The layout is unsigned, so WriteRecordField takes 0 to 4294967295 for it and refuses a negative
// number. As in the scale record, the version 2 field sits between two of version 1.
constexpr RecordField kNupFields[] = {FIELD(NupRecord, layout, U32), FIELD(NupRecord, separating_line, I32, U::Both, 2),
                                      FIELD(NupRecord, function_switch, I32)};

// The margins are stored as typed, in tenths of a millimetre: "50" means 5 mm. No conversion takes
// place when a field is written.
constexpr RecordField kDuplexFields[] = {
    FIELD(DuplexRecord, duplex_type, I32), FIELD(DuplexRecord, odd_binding_margin, TenthMm),
    FIELD(DuplexRecord, even_binding_margin, TenthMm), FIELD(DuplexRecord, function_switch, I32)};

// The fields of versions 1, 2 and 3 follow each other in that order here. tile_flags is the one
// flag word, so it alone carries bit names.
constexpr RecordField kWatermarkFields[] = {
    FIELD(WatermarkRecord, kind, I32),
    FIELD(WatermarkRecord, position, I32),
    FIELD(WatermarkRecord, opaque, I32),
    FIELD(WatermarkRecord, pages, I32),
    FIELD(WatermarkRecord, font_style, I32),
    FIELD(WatermarkRecord, effect, I32),
    FIELD(WatermarkRecord, color_id, I32),
    FIELD(WatermarkRecord, density, I32),
    FIELD(WatermarkRecord, size, I32),
    FIELD(WatermarkRecord, angle, I32),
    FIELD(WatermarkRecord, text, Text),
    FIELD(WatermarkRecord, font_name, Text),
    FIELD(WatermarkRecord, image_file, Text),
    FIELD(WatermarkRecord, line_pitch, I32, U::Both, 2),
    FIELD(WatermarkRecord, text_pattern, I32, U::Both, 2),
    FIELD(WatermarkRecord, tile_pattern, I32, U::Both, 2),
    FIELD(WatermarkRecord, tile_color_id, I32, U::Both, 2),
    FIELD(WatermarkRecord, tile_density, I32, U::Both, 2),
    FIELD(WatermarkRecord, tile_mask, I32, U::Both, 2),
    FIELD(WatermarkRecord, tile_flags, Flags, U::Both, 2, kTileFlagNames),
    FIELD(WatermarkRecord, secure_pattern, I32, U::Both, 2),
    FIELD(WatermarkRecord, two_plane_print, I32, U::Both, 3),
    FIELD(WatermarkRecord, print_order, I32, U::Both, 3)};

// Refers to a watermark by its number; the definition itself belongs to another status, with the
// table above.
constexpr RecordField kWatermarkChoiceFields[] = {FIELD(WatermarkChoiceRecord, watermark_number, I32),
                                                  FIELD(WatermarkChoiceRecord, function_switch, I32)};

// The shifts are signed, so a negative one is accepted: "-15" is stored as -15, a shift of 1.5 mm
// the other way.
constexpr RecordField kMarginShiftFields[] = {FIELD(MarginShiftRecord, direction, I32),
                                              FIELD(MarginShiftRecord, horizontal_shift, TenthMm),
                                              FIELD(MarginShiftRecord, vertical_shift, TenthMm)};

// The two separation sheet fields need version 2, though function_switch after them is there from
// version 1.
constexpr RecordField kSortFields[] = {FIELD(SortRecord, sort_type, I32),
                                       FIELD(SortRecord, separation_sheet, I32, U::Both, 2),
                                       FIELD(SortRecord, separation_sheet_cycle, I32, U::Both, 2),
                                       FIELD(SortRecord, function_switch, I32)};

constexpr RecordField kPaperRotationFields[] = {
    FIELD(PaperRotationRecord, rotation, I32), FIELD(PaperRotationRecord, rotation_mode, I32, U::Both, 2),
    FIELD(PaperRotationRecord, nup_layout_rotation, I32, U::Both, 3),
    FIELD(PaperRotationRecord, book_layout_rotation, I32, U::Both, 3)};

constexpr RecordField kCmykPlanesFields[] = {FIELD(CmykPlanesRecord, cyan, I32), FIELD(CmykPlanesRecord, magenta, I32),
                                             FIELD(CmykPlanesRecord, yellow, I32), FIELD(CmykPlanesRecord, black, I32)};

// The flag word carries the names date, page and string. Writing a position or form field leaves
// that word as it is, so the bits have to be written separately.
constexpr RecordField kHeaderFooterFields[] = {
    FIELD(HeaderFooterRecord, flags, Flags, U::Both, 1, kHeaderFooterFlagNames),
    FIELD(HeaderFooterRecord, font_name, Text),
    FIELD(HeaderFooterRecord, font_point, I32),
    FIELD(HeaderFooterRecord, date_position, I32),
    FIELD(HeaderFooterRecord, date_form, I32),
    FIELD(HeaderFooterRecord, page_position, I32),
    FIELD(HeaderFooterRecord, page_form, I32),
    FIELD(HeaderFooterRecord, string_position, I32),
    FIELD(HeaderFooterRecord, string_form, I32),
    FIELD(HeaderFooterRecord, text, Text),
    FIELD(HeaderFooterRecord, print_order, I32, U::Both, 2)};

// Status 50 by its command: the command is the read's input, and so is the
// value (the mode of the punch list, the stamp number of command 247).
constexpr RecordField kExtendedVersionFields[] = {
    FIELD(ExtendedCommandRecord, command, I32, U::Input),
    NESTED("driver_version", ExtendedCommandRecord, body, ExtendedCommandBody, driver_version, Text, U::ReadOnly),
    FIELD(ExtendedCommandRecord, text, Text)};
// The second value is read only: for the punch list it would be an address
// in the caller's process, which no command line can give.
constexpr RecordField kExtendedValueFields[] = {
    FIELD(ExtendedCommandRecord, command, I32, U::Input),
    RecordField{"value", offsetof(ExtendedCommandRecord, body) + offsetof(ExtendedCommandValues, value),
                sizeof(ExtendedCommandValues::value), K::I32, U::Input},
    RecordField{"second_value", offsetof(ExtendedCommandRecord, body) + offsetof(ExtendedCommandValues, second_value),
                sizeof(ExtendedCommandValues::second_value), K::I32, U::ReadOnly},
    FIELD(ExtendedCommandRecord, text, Text)};

// All fields date from version 1 and go both ways, so no entry needs an optional argument.
constexpr RecordField kCopyProtectFields[] = {
    FIELD(CopyProtectRecord, kind, I32),         FIELD(CopyProtectRecord, color, I32),
    FIELD(CopyProtectRecord, density, I32),      FIELD(CopyProtectRecord, tile_mask, I32),
    FIELD(CopyProtectRecord, switch_pattern, I32), FIELD(CopyProtectRecord, text, Text),
    FIELD(CopyProtectRecord, font_name, Text),   FIELD(CopyProtectRecord, font_point, I32),
    FIELD(CopyProtectRecord, font_style, I32),   FIELD(CopyProtectRecord, angle, I32),
    FIELD(CopyProtectRecord, position, I32),     FIELD(CopyProtectRecord, line_pitch, I32),
    FIELD(CopyProtectRecord, reversed, I32),     FIELD(CopyProtectRecord, edge, I32)};

// Status 1: the setting file's path is the input; a read answers the preset
// name and comment the file carries.
constexpr RecordField kSettingFileFields[] = {FIELD(PresetRecord, setting_file, Text, U::Input),
                                              FIELD(PresetRecord, name, Text, U::ReadOnly),
                                              FIELD(PresetRecord, comment, Text, U::ReadOnly)};

// Status 56: the preset number is the input (a read of 0 answers the
// current preset).
constexpr RecordField kPresetFields[] = {FIELD(PresetRecord, name, Text, U::ReadOnly),
                                         FIELD(PresetRecord, comment, Text, U::ReadOnly),
                                         FIELD(PresetRecord, preset_number, I32, U::Input)};

constexpr RecordField kManualTrayOrientationFields[] = {FIELD(ManualTrayOrientationRecord, function_value, I32),
                                                        FIELD(ManualTrayOrientationRecord, orientation, I32)};

// The mode is only reported here; the status with the table below is the one whose mode a set
// takes. Both credentials are marked Secret, the mark by which code that prints fields can tell
// that they must stay out of its output.
constexpr RecordField kAuthenticationUserFields[] = {FIELD(AuthenticationUserRecord, mode, I32, U::ReadOnly),
                                                     FIELD(AuthenticationUserRecord, user_name, Text, U::Secret),
                                                     FIELD(AuthenticationUserRecord, password, Text, U::Secret)};

constexpr RecordField kAuthenticationModeFields[] = {FIELD(AuthenticationModeRecord, mode, I32),
                                                     FIELD(AuthenticationModeRecord, network_key, Text, U::Secret)};

// The tray is the read's input; the custom-size limits are display lengths.
#define LIMITS(prefix, member)                                                                                   \
  NESTED(prefix "_max_length", TrayInfoRecord, member, TrayCustomSizeLimits, max_length, DisplayLength,           \
         U::ReadOnly),                                                                                           \
      NESTED(prefix "_min_length", TrayInfoRecord, member, TrayCustomSizeLimits, min_length, DisplayLength,       \
             U::ReadOnly),                                                                                       \
      NESTED(prefix "_max_width", TrayInfoRecord, member, TrayCustomSizeLimits, max_width, DisplayLength,         \
             U::ReadOnly),                                                                                       \
      NESTED(prefix "_min_width", TrayInfoRecord, member, TrayCustomSizeLimits, min_width, DisplayLength,         \
             U::ReadOnly)
// Each LIMITS adds four entries with its prefix, such as orientation1_max_length and
// other_min_width, which makes thirteen fields in all. Apart from the tray, which the caller
// supplies, none of them is for a set, in keeping with IsReadOnlyStatus.
constexpr RecordField kTrayInfoFields[] = {FIELD(TrayInfoRecord, tray, I32, U::Input),
                                           FIELD(TrayInfoRecord, paper, I32, U::ReadOnly),
                                           FIELD(TrayInfoRecord, orientation, I32, U::ReadOnly),
                                           FIELD(TrayInfoRecord, media, I32, U::ReadOnly),
                                           FIELD(TrayInfoRecord, lock, I32, U::ReadOnly),
                                           LIMITS("orientation1", orientation1_limits),
                                           LIMITS("other", other_limits)};
#undef LIMITS

// The names are the same as in the table below, but the records belong to two statuses. A name is
// looked up within one status, so they do not clash.
constexpr RecordField kBackCoverFields[] = {FIELD(BackCoverRecord, kind, I32), FIELD(BackCoverRecord, tray, I32),
                                            FIELD(BackCoverRecord, reverse_cover_outside, I32)};

constexpr RecordField kReverseCoverFields[] = {FIELD(ReverseCoverRecord, kind, I32),
                                               FIELD(ReverseCoverRecord, tray, I32),
                                               FIELD(ReverseCoverRecord, reverse_cover_outside, I32)};

// Status 67: the chapter number is the read's input (0: the switch and the
// count only) and the chapter a set deletes.
constexpr RecordField kChapterFields[] = {FIELD(ChapterStatusRecord, chapter_switch, I32),
                                          FIELD(ChapterStatusRecord, operation, I32, U::SetOnly),
                                          FIELD(ChapterStatusRecord, chapter_count, I32, U::ReadOnly),
                                          FIELD(ChapterStatusRecord, chapter_number, I32, U::Input),
                                          FIELD(ChapterStatusRecord, start_page, I32),
                                          FIELD(ChapterStatusRecord, kind, I32),
                                          FIELD(ChapterStatusRecord, tray, I32),
                                          FIELD(ChapterStatusRecord, print, I32),
                                          FIELD(ChapterStatusRecord, end_page, I32, U::Both, 2)};

// Both values are plain numbers to this code: beyond the 32-bit range nothing checks what they may
// be.
constexpr RecordField kCropMarksFields[] = {FIELD(CropMarksRecord, crop_marks, I32),
                                            FIELD(CropMarksRecord, crop_marks_first, I32)};

constexpr RecordField kCreepMarginFields[] = {FIELD(CreepMarginRecord, inside_creep, TenthMm),
                                              FIELD(CreepMarginRecord, outside_creep, TenthMm)};

// The flags accept "punch", "corner" or "punch|corner", as well as a plain number.
constexpr RecordField kFoldingFields[] = {FIELD(FoldingRecord, folding_type, I32), FIELD(FoldingRecord, sub_type, I32),
                                          FIELD(FoldingRecord, flags, Flags, U::Both, 1, kFoldingFlagNames)};

// The adjustments and cuts are in the printer's display unit, not in tenths of a millimetre. The
// number is stored unconverted, so the caller has to give it in that unit.
constexpr RecordField kPerfectBindFields[] = {
    FIELD(PerfectBindRecord, function_switch, I32),     FIELD(PerfectBindRecord, body_print, I32),
    FIELD(PerfectBindRecord, binding_position, I32),    FIELD(PerfectBindRecord, cut_option, I32),
    FIELD(PerfectBindRecord, finishing_size, I32),      FIELD(PerfectBindRecord, tray, I32),
    FIELD(PerfectBindRecord, vertical_adjustment, DisplayLength),
    FIELD(PerfectBindRecord, horizontal_adjustment, DisplayLength),
    FIELD(PerfectBindRecord, head_cut, DisplayLength), FIELD(PerfectBindRecord, tail_cut, DisplayLength),
    FIELD(PerfectBindRecord, fore_edge_cut, DisplayLength), FIELD(PerfectBindRecord, cut_width, DisplayLength),
    FIELD(PerfectBindRecord, cut_adjustment, DisplayLength)};

// This cut position is in tenths of a millimetre, unlike the cuts of kPerfectBindFields, so a
// number cannot be carried over from one to the other as it is.
constexpr RecordField kCutForeEdgeFields[] = {FIELD(CutForeEdgeRecord, function_switch, I32),
                                              FIELD(CutForeEdgeRecord, cut_position, TenthMm)};

constexpr RecordField kFoldOptionsFields[] = {FIELD(FoldOptionsRecord, function_switch, I32),
                                              FIELD(FoldOptionsRecord, fold_stamp, I32),
                                              FIELD(FoldOptionsRecord, fold_type, I32),
                                              FIELD(FoldOptionsRecord, ping_fold, I32)};

constexpr RecordField kUserMacroFields[] = {
    FIELD(UserMacroRecord, print_macro, I32), FIELD(UserMacroRecord, balance_macro, I32),
    FIELD(UserMacroRecord, user_print_macro, I32), FIELD(UserMacroRecord, use_user_macro, I32)};

#undef FIELD
#undef NESTED

// Every table lies within its record, in ascending offsets without
// overlap, each field as wide as its kind says, and never over the version
// word at offset 0.
constexpr size_t KindWidth(const RecordField& field) {
  // A text has no fixed width, so its size is compared with itself and only a size of zero can
  // fail. The default covers the kinds stored in four bytes: I32, U32, the three lengths and
  // Flags. A new kind of another width needs a case here and one in WriteRecordField, which would
  // otherwise copy four bytes into it.
  switch (field.kind) {
    case K::I16: return 2;
    case K::Text: return field.size;
    default: return 4;
  }
}
// Runs at compile time over one table. `end` is the first byte not yet taken: a 4-byte field at
// offset 4 moves it to 8, so the next field must start at 8 or later. Gaps pass, since a table may
// leave out parts of its record.
template <size_t N>
constexpr bool IsSoundTable(const RecordField (&fields)[N], size_t record_size) {
  // Starting at 4 keeps the version word, bytes 0 to 3, out of reach of the tables, so that
  // writing a named field cannot change it.
  size_t end = sizeof(uint32_t);
  for (const RecordField& field : fields) {
    // The width test catches a kind that does not match the declaration, such as I32 given for a
    // 16-bit member, where a write would spill into the next field.
    if (field.size == 0 || field.size != KindWidth(field) || field.offset < end) return false;
    if (field.offset + field.size > record_size) return false;
    // Raise the upper limit when a record gains a field of version 4.
    if (field.since < 1 || field.since > 3) return false;
    // The two sides are equal in both wrong cases: a flag word without names (true and true) and
    // another kind with names (false and false). So flag words must have bit names, and nothing
    // else may.
    if ((field.kind == K::Flags) == field.bits.empty()) return false;
    end = field.offset + field.size;
  }
  return true;
}
// Nothing ties a table to its check, so a new table needs its own line here, with the record its
// offsets were taken from.
static_assert(IsSoundTable(kValueFields, sizeof(ValueRecord)));
static_assert(IsSoundTable(kSwitchValueFields, sizeof(SwitchValueRecord)));
static_assert(IsSoundTable(kAdjustFields, sizeof(AdjustRecord)));
static_assert(IsSoundTable(kColorBalanceFields, sizeof(ColorBalanceRecord)));
static_assert(IsSoundTable(kPaperSizeFields, sizeof(PaperSizeRecord)));
static_assert(IsSoundTable(kOutputPaperSizeFields, sizeof(OutputPaperSizeRecord)));
static_assert(IsSoundTable(kJobTypeFields, sizeof(JobTypeRecord)));
// Checked against the size of version 1 rather than the whole JobTypeRecord, because
// NewestRecordVersion answers 1 for this status. A field added here that lies beyond the version 1
// part fails the build.
static_assert(IsSoundTable(kUserIdFields, kJobTypeRecordSizeV1));
static_assert(IsSoundTable(kScaleFields, sizeof(ScaleRecord)));
static_assert(IsSoundTable(kFrontCoverFields, sizeof(FrontCoverRecord)));
static_assert(IsSoundTable(kMarkPaperFields, sizeof(MarkPaperRecord)));
static_assert(IsSoundTable(kNupFields, sizeof(NupRecord)));
static_assert(IsSoundTable(kDuplexFields, sizeof(DuplexRecord)));
static_assert(IsSoundTable(kWatermarkFields, sizeof(WatermarkRecord)));
static_assert(IsSoundTable(kWatermarkChoiceFields, sizeof(WatermarkChoiceRecord)));
static_assert(IsSoundTable(kMarginShiftFields, sizeof(MarginShiftRecord)));
static_assert(IsSoundTable(kSortFields, sizeof(SortRecord)));
static_assert(IsSoundTable(kPaperRotationFields, sizeof(PaperRotationRecord)));
static_assert(IsSoundTable(kCmykPlanesFields, sizeof(CmykPlanesRecord)));
static_assert(IsSoundTable(kHeaderFooterFields, sizeof(HeaderFooterRecord)));
// This table and the next lay different structures over the same body, so their fields overlap
// each other. That is allowed, as the check looks for overlap within one table only.
static_assert(IsSoundTable(kExtendedVersionFields, sizeof(ExtendedCommandRecord)));
static_assert(IsSoundTable(kExtendedValueFields, sizeof(ExtendedCommandRecord)));
static_assert(IsSoundTable(kCopyProtectFields, sizeof(CopyProtectRecord)));
// The setting file and preset tables describe the same PresetRecord and differ in which field is
// the caller's input.
static_assert(IsSoundTable(kSettingFileFields, sizeof(PresetRecord)));
static_assert(IsSoundTable(kPresetFields, sizeof(PresetRecord)));
static_assert(IsSoundTable(kManualTrayOrientationFields, sizeof(ManualTrayOrientationRecord)));
static_assert(IsSoundTable(kAuthenticationUserFields, sizeof(AuthenticationUserRecord)));
static_assert(IsSoundTable(kAuthenticationModeFields, sizeof(AuthenticationModeRecord)));
static_assert(IsSoundTable(kTrayInfoFields, sizeof(TrayInfoRecord)));
static_assert(IsSoundTable(kBackCoverFields, sizeof(BackCoverRecord)));
static_assert(IsSoundTable(kReverseCoverFields, sizeof(ReverseCoverRecord)));
static_assert(IsSoundTable(kChapterFields, sizeof(ChapterStatusRecord)));
static_assert(IsSoundTable(kCropMarksFields, sizeof(CropMarksRecord)));
static_assert(IsSoundTable(kCreepMarginFields, sizeof(CreepMarginRecord)));
static_assert(IsSoundTable(kFoldingFields, sizeof(FoldingRecord)));
static_assert(IsSoundTable(kPerfectBindFields, sizeof(PerfectBindRecord)));
static_assert(IsSoundTable(kCutForeEdgeFields, sizeof(CutForeEdgeRecord)));
static_assert(IsSoundTable(kFoldOptionsFields, sizeof(FoldOptionsRecord)));
static_assert(IsSoundTable(kUserMacroFields, sizeof(UserMacroRecord)));

// Compares as plain numbers, so an id that is no StatusId simply matches nothing.
template <size_t N>
bool Lists(const StatusId (&list)[N], int32_t id) {
  for (const StatusId listed : list) {
    if (static_cast<int32_t>(listed) == id) return true;
  }
  return false;
}

// A null record gives 0, the same as a record with command 0, so a caller that must tell them
// apart has to test the pointer itself. The copy by memcpy is there because a byte buffer need not
// be aligned for an int32_t.
int32_t CommandOf(const uint8_t* record) {
  int32_t command = 0;
  if (record != nullptr) std::memcpy(&command, record + offsetof(ExtendedCommandRecord, command), sizeof command);
  return command;
}

// A whole number of `text` from `low` to `high`; false for anything else.
bool ParseWhole(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  // strtoll skips leading blanks and turns an empty text into 0 with nothing left over, so both
  // would pass the tests below as numbers if they were not refused here.
  if (text.empty() || text.find_first_of(" \t\r\n") != std::string::npos) return false;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix decide: "16" and "0x10" both give 16, while a leading 0 means octal, so
  // "010" gives 8.
  const long long parsed = std::strtoll(text.c_str(), &end, 0);
  // The end pointer must have reached the final NUL, which refuses "12x", where it stops at the x.
  // The range is tested on the 64-bit result, before anything is narrowed.
  if (errno != 0 || end == nullptr || *end != '\0' || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// A flag word by the names of its bits joined with '|' (a part may also be
// a number).
bool ParseFlags(const RecordField& field, const std::string& text, int64_t* value) {
  // The parts are gathered here and *value is set only after the last one has parsed, so a text
  // with a bad part leaves it untouched.
  uint32_t flags = 0;
  size_t start = 0;
  // One turn per part. For "date|0x10" the first turn adds the date bit by name and the second
  // adds 16 by number. A part given twice changes nothing, since the bits are ORed.
  while (true) {
    const size_t bar = text.find('|', start);
    const std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    bool known = false;
    for (const BitName& bit : field.bits) {
      if (part == bit.name) {
        flags |= bit.bit;
        known = true;
      }
    }
    int64_t number = 0;
    if (!known) {
      // An empty part is no number either, so an empty text, "date|" and "date||page" are all
      // refused. To clear the word, the text is "0".
      if (!ParseWhole(part, 0, std::numeric_limits<uint32_t>::max(), &number)) return false;
      flags |= static_cast<uint32_t>(number);
    }
    // No bar after this part means it was the last. The test comes after the part is handled, so a
    // text without any bar still gets its one turn.
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  *value = flags;
  return true;
}

}  // namespace

// An id in one of the three shared lists is answered there and never reaches the switch. An id
// known to neither gets the empty span, which NewestRecordVersion turns into 0. A new record
// layout needs its case here before its fields can be found.
std::span<const RecordField> RecordFieldsOf(int32_t id, const uint8_t* record) {
  if (Lists(kValueRecordStatuses, id)) return kValueFields;
  if (Lists(kSwitchValueRecordStatuses, id)) return kSwitchValueFields;
  if (Lists(kAdjustRecordStatuses, id)) return kAdjustFields;
  switch (static_cast<StatusId>(id)) {
    case StatusId::SettingFileLoad: return kSettingFileFields;
    case StatusId::PaperSize: return kPaperSizeFields;
    case StatusId::OutputPaperSize: return kOutputPaperSizeFields;
    case StatusId::JobType: return kJobTypeFields;
    case StatusId::Scale: return kScaleFields;
    case StatusId::FrontCover: return kFrontCoverFields;
    case StatusId::MarkPaper: return kMarkPaperFields;
    case StatusId::Nup: return kNupFields;
    case StatusId::Duplex: return kDuplexFields;
    case StatusId::WatermarkDefinition: return kWatermarkFields;
    case StatusId::Watermark: return kWatermarkChoiceFields;
    case StatusId::MarginShift: return kMarginShiftFields;
    case StatusId::Sort: return kSortFields;
    case StatusId::UserId: return kUserIdFields;
    case StatusId::PaperRotation: return kPaperRotationFields;
    case StatusId::CmykPlanes: return kCmykPlanesFields;
    case StatusId::ColorBalance: return kColorBalanceFields;
    case StatusId::HeaderFooter: return kHeaderFooterFields;
    // The null test is needed because CommandOf gives 0 for null too, and null must choose the
    // values. A zero-filled record counts as command 0 and gets the version layout. The tables
    // have three and four entries, so each is made a span to give both branches one type.
    case StatusId::ExtendedCommand: return CommandOf(record) == 0 && record != nullptr
                                               ? std::span<const RecordField>(kExtendedVersionFields)
                                               : std::span<const RecordField>(kExtendedValueFields);
    case StatusId::CopyProtect: return kCopyProtectFields;
    case StatusId::Preset: return kPresetFields;
    case StatusId::ManualTrayOrientation: return kManualTrayOrientationFields;
    case StatusId::AuthenticationUser: return kAuthenticationUserFields;
    case StatusId::AuthenticationMode: return kAuthenticationModeFields;
    case StatusId::TrayInfo: return kTrayInfoFields;
    case StatusId::BackCover: return kBackCoverFields;
    case StatusId::ReverseCover: return kReverseCoverFields;
    case StatusId::Chapter: return kChapterFields;
    case StatusId::CropMarks: return kCropMarksFields;
    case StatusId::CreepMargin: return kCreepMarginFields;
    case StatusId::Folding: return kFoldingFields;
    case StatusId::PerfectBind: return kPerfectBindFields;
    case StatusId::CutForeEdge: return kCutForeEdgeFields;
    case StatusId::FoldOptions: return kFoldOptionsFields;
    case StatusId::UserMacro: return kUserMacroFields;
    default: return {};
  }
}

const RecordField* FindRecordField(int32_t id, std::string_view name) {
  // Asked without a record, status 50 answers with its values layout, so that table is searched
  // first.
  for (const RecordField& field : RecordFieldsOf(id)) {
    if (name == field.name) return &field;
  }
  // Adds what only the other layout has, driver_version. The names command and text occur in both
  // layouts at the same offsets, so finding them in the first one is just as good. The caller must
  // still see that the record's command fits the field it was given.
  if (id == static_cast<int32_t>(StatusId::ExtendedCommand)) {
    for (const RecordField& field : kExtendedVersionFields) {
      if (name == field.name) return &field;
    }
  }
  return nullptr;
}

// Status 1 shares the PresetRecord but not this exception: both its first and its newest version
// are 1.
uint32_t FirstRecordVersion(int32_t id) { return id == static_cast<int32_t>(StatusId::Preset) ? 2 : 1; }

// Every status whose table has a field first carried by version 2 or 3 has a case here. When such
// a field is added to another table, its status must be added too, or the default would go on
// answering 1.
uint32_t NewestRecordVersion(int32_t id) {
  switch (static_cast<StatusId>(id)) {
    case StatusId::PaperSize: return kPaperSizeRecordVersion;
    case StatusId::OutputPaperSize: return kOutputPaperSizeRecordVersion;
    case StatusId::JobType: return kJobTypeRecordVersion;
    case StatusId::Scale: return kScaleRecordVersion;
    case StatusId::Nup: return kNupRecordVersion;
    case StatusId::WatermarkDefinition: return kWatermarkRecordVersion;
    case StatusId::Sort: return kSortRecordVersion;
    case StatusId::PaperRotation: return kPaperRotationRecordVersion;
    case StatusId::HeaderFooter: return kHeaderFooterRecordVersion;
    case StatusId::Preset: return kPresetRecordVersion;
    case StatusId::Chapter: return kChapterRecordVersion;
    // UserId lands here and gets 1, though the record it borrows has later versions. An id without
    // fields gets 0, which is below FirstRecordVersion and so leaves no version to choose.
    default: return RecordFieldsOf(id).empty() ? 0 : 1;
  }
}

// Answers by status, apart from the use marked on single fields: a status that can be set may
// still have ReadOnly fields.
bool IsReadOnlyStatus(int32_t id) {
  switch (static_cast<StatusId>(id)) {
    case StatusId::AuthenticationState:
    case StatusId::TrayInfo:
    case StatusId::ReduceFont:
      return true;
    default:
      return false;
  }
}

// Texts are handled first and return early; the rest are numbers, which are parsed as 64-bit
// values and then narrowed. Neither the field's use nor its first version is looked at, so a
// ReadOnly field would be written like any other, and choosing a suitable field is up to the
// caller.
std::string WriteRecordField(uint8_t* record, const RecordField& field, const std::string& text) {
  const std::string name = field.name;
  if (field.kind == K::Text) {
    // The record's texts are in the ANSI code page; the text and its NUL
    // fit the field. A NUL cannot come from a command line, so the text
    // ends where it is.
    std::string ansi;
    // Only a LoaderError becomes the returned message; any other exception goes through to the
    // caller. The record has not been touched at this point.
    try {
      ansi = tqdxclient::Utf8ToAnsi(text, "the text of " + name);
    } catch (const tqdxclient::LoaderError& error) {
      return error.what();
    }
    // The limit counts bytes after conversion, not characters: a field of 32 bytes takes 31, and a
    // character that needs two bytes in the code page uses up two of them.
    if (ansi.size() + 1 > field.size) {
      return "the text of " + name + " holds at most " + std::to_string(field.size - 1) + " bytes, \"" + text +
             "\" has " + std::to_string(ansi.size());
    }
    // Clearing the whole field supplies the closing NUL and removes the rest of a longer earlier
    // text: "ab" written over "hello" leaves a, b and zeros, not "abllo".
    std::memset(record + field.offset, 0, field.size);
    std::memcpy(record + field.offset, ansi.data(), ansi.size());
    return "";
  }
  // The signed 32-bit range serves I32 and the three length kinds. Hex is held to it as well:
  // "0xFFFFFFFF" is 4294967295 and is refused for these kinds, where -1 has to be written as "-1".
  int64_t low = std::numeric_limits<int32_t>::min();
  int64_t high = std::numeric_limits<int32_t>::max();
  if (field.kind == K::I16) {
    low = std::numeric_limits<int16_t>::min();
    high = std::numeric_limits<int16_t>::max();
  } else if (field.kind == K::U32 || field.kind == K::Flags) {
    low = 0;
    high = std::numeric_limits<uint32_t>::max();
  }
  int64_t value = 0;
  // ParseFlags applies its own limit to each number, the same one as set above. For a flag word,
  // low and high serve only the message below.
  const bool parsed =
      field.kind == K::Flags ? ParseFlags(field, text, &value) : ParseWhole(text, low, high, &value);
  if (!parsed) {
    std::string names;
    // The comma goes before each name but the first. For kinds other than Flags the list stays
    // empty, and the message then ends after the range.
    for (const BitName& bit : field.bits) names += (names.empty() ? "" : ", ") + std::string(bit.name);
    return name + " \"" + text + "\" is no number from " + std::to_string(low) + " to " + std::to_string(high) +
           (names.empty() ? "" : " nor names of its bits (" + names + ") joined with |");
  }
  // Just two bytes are copied, as four would overwrite the neighbouring field. The range check has
  // already made sure that the narrowing loses nothing.
  if (field.kind == K::I16) {
    const auto narrow = static_cast<int16_t>(value);
    std::memcpy(record + field.offset, &narrow, sizeof narrow);
  } else {
    // Keeping the low 32 bits serves signed and unsigned kinds alike: -1 becomes 0xFFFFFFFF, which
    // are the four bytes of an int32_t of -1, and an unsigned value stays as it is.
    const auto narrow = static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    std::memcpy(record + field.offset, &narrow, sizeof narrow);
  }
  return "";
}

}  // namespace tqdxclient
