// The capability answers of the driver settings API as an outside program
// sees them: every capability id with its name and answer form, and the
// aggregate record that CAP_ALL hands out with all of them at once. Outside
// programs compile against this header, so it needs nothing but the
// standard library; the static_asserts keep the host structure identical to
// the little-endian record of 64-bit processes.
//
// Answer forms (each capability answers a signed 32-bit result, -1 on
// failure):
// - scalar: the result is the answer; the buffer is not touched;
// - value list: 32-bit signed entries;
// - name list: fields of 24, 64 or 260 bytes, each an ANSI text ended by a
//   NUL inside the field, one for each entry of the companion value list;
// - paper sizes: {i32 width, i32 length} entries in tenths of a millimetre;
// - short pair: two i16 {first, second}; the result is
//   (second << 16) | (first & 0xFFFF);
// - long pair: two i32 {width, length}; the result is 1;
// - magnitude: one i32, 1 when the value is positive, else 0; the result
//   is the absolute value.
// A list asked with a null buffer answers its number of entries; the caller
// then passes entries x entry width bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The capability record is a little-endian record; this header maps it onto a host structure."
#endif

namespace tqdxdrv {

// The two ids beside the capability ids: collect every capability into one
// AllCapsRecord (the result is the record's address as 32 bits, widened by
// zero extension; 0 when none could be built), and give a record back (the
// record passed as the buffer; 1 for a record CAP_ALL handed out and not yet
// freed, and for null; 0, freeing nothing, for any other pointer).
inline constexpr uint32_t kCapAll = 0x80000001u;
// Both ids have the top bit set and lie far above the highest descriptor id, 0x50000, so neither
// can clash with a capability, and FindCapsDescriptor answers nullptr for them. Keep them
// unsigned: as a signed 32-bit number 0x80000002 would be negative.
inline constexpr uint32_t kCapFreeAll = 0x80000002u;

// The form tells a caller how to read the result of a direct question and how to size its buffer.
// The record has its own, coarser division in CapsFieldKind: kScalar and kBound16 answers are both
// kept as kAnswer there, and value lists, name lists and paper sizes are all kept as kList.
enum class CapsForm : uint8_t {
  kNone,  // a disabled id: always 0
  // A failure comes back as -1 in the same number as the answer, so test for it before using the
  // result as a flag or a maximum. entry_width is 0, since no buffer takes part.
  kScalar,
  // Takes two calls, the first with a null buffer for the count. If that answers 5, the second
  // call needs 5 x 4 = 20 bytes.
  kValueList,
  // The fields have a fixed width, so name i starts at i x entry_width however short the names
  // before it are: with 24-byte fields name 2 starts at byte 48. Step by the width, not to the
  // next NUL.
  kNameList,
  // Used by capability 12 alone. Each entry is one CapsPaperSize, so 10 papers need 80 bytes.
  kPaperSizes,
  // First 2100 and second 2970 give (2970 << 16) | 2100 = 194644020. The mask on the first value
  // matters for negative numbers, whose sign bits would otherwise overwrite the second.
  kShortPair,
  // Two 32-bit values do not fit into the 32-bit result, so they travel in an 8-byte buffer and
  // the result only tells that they were written.
  kLongPair,
  // The value is split in two: -50 answers 50 with 0 in the buffer, and 50 answers 50 with 1. A
  // value of 0 also puts 0 in the buffer, so that 0 alone does not mean negative.
  kMagnitude,
  // A bound of a signed 16-bit setting, answered as its low 16 bits (0 to
  // 65535) the way the colour adjustments keep it: a caller reads the
  // answer back as a signed 16-bit number (65486 is -50).
  kBound16,
};

// Disabled ids have a row as well, so a lookup can tell a disabled id (a row with kNone and no
// name) from an unknown one (no row at all).
struct CapsDescriptor {
  // Has to be unique in the table: the lookup stops at the first match, so a repeated id would
  // hide the later row.
  uint32_t id;
  const char* name;  // nullptr for the disabled ids 58, 59 and 68
  CapsForm form;
  // A list's buffer is its count x this width: 12 names of 64 bytes take 768. The list widths
  // stand a second time in kAllCapsFields, so a change has to be made in both tables. It is 0 for
  // kNone, kScalar and kBound16.
  uint16_t entry_width;  // bytes per entry of a list; the buffer size of a pair or magnitude
};

// Ids 1-148, 257-282, then the three listed ids.
inline constexpr CapsDescriptor kCapsDescriptors[] = {
    {1, "CAP_SETTING_FILE", CapsForm::kScalar, 0},
    {2, "CAP_INPUT_TRAY_IDS", CapsForm::kValueList, 4},
    {3, "CAP_INPUT_TRAY_NAMES", CapsForm::kNameList, 24},
    {4, "CAP_MEDIA_TYPE_IDS", CapsForm::kValueList, 4},
    {5, "CAP_MEDIA_TYPE_NAMES", CapsForm::kNameList, 64},
    {6, "CAP_OUTPUT_TRAY_IDS", CapsForm::kValueList, 4},
    {7, "CAP_OUTPUT_TRAY_NAMES", CapsForm::kNameList, 64},
    {8, "CAP_COLOR_SELECTABLE", CapsForm::kScalar, 0},
    {9, "CAP_LANDSCAPE", CapsForm::kScalar, 0},
    {10, "CAP_PAPER_IDS", CapsForm::kValueList, 4},
    {11, "CAP_PAPER_NAMES", CapsForm::kNameList, 64},
    {12, "CAP_PAPER_SIZES", CapsForm::kPaperSizes, 8},
    {13, "CAP_MAX_EXTENT", CapsForm::kShortPair, 4},
    {14, "CAP_MIN_EXTENT", CapsForm::kShortPair, 4},
    {15, "CAP_OUTPUT_PAPER_IDS", CapsForm::kValueList, 4},
    {16, "CAP_OUTPUT_PAPER_NAMES", CapsForm::kNameList, 64},
    {17, "CAP_MAX_COPIES", CapsForm::kScalar, 0},
    {18, "CAP_PRINT_METHODS", CapsForm::kValueList, 4},
    {19, "CAP_SCALE_SELECTABLE", CapsForm::kScalar, 0},
    {20, "CAP_SCALE_MAX", CapsForm::kShortPair, 4},
    {21, "CAP_SCALE_MIN", CapsForm::kShortPair, 4},
    {22, "CAP_COVER_SORTABLE", CapsForm::kScalar, 0},
    {23, "CAP_MARK_PAPER", CapsForm::kScalar, 0},
    {24, "CAP_NUP", CapsForm::kScalar, 0},
    {25, "CAP_DUPLEX", CapsForm::kScalar, 0},
    {26, "CAP_ODD_MARGIN_MAX", CapsForm::kScalar, 0},
    {27, "CAP_ODD_MARGIN_MIN", CapsForm::kScalar, 0},
    {28, "CAP_EVEN_MARGIN_MAX", CapsForm::kScalar, 0},
    {29, "CAP_EVEN_MARGIN_MIN", CapsForm::kScalar, 0},
    {30, "CAP_WATERMARK_KINDS", CapsForm::kValueList, 4},
    {31, "CAP_WATERMARK", CapsForm::kScalar, 0},
    {32, "CAP_STAMP_IDS", CapsForm::kValueList, 4},
    {33, "CAP_STAMP_NAMES", CapsForm::kNameList, 64},
    {34, "CAP_SHIFT_RANGE", CapsForm::kScalar, 0},
    {35, "CAP_SHIFT_X_MAX", CapsForm::kScalar, 0},
    {36, "CAP_SHIFT_X_MIN", CapsForm::kScalar, 0},
    {37, "CAP_SHIFT_Y_MAX", CapsForm::kScalar, 0},
    {38, "CAP_SHIFT_Y_MIN", CapsForm::kScalar, 0},
    {39, "CAP_SORT_TYPE_IDS", CapsForm::kValueList, 4},
    {40, "CAP_STAPLE_TYPE_IDS", CapsForm::kValueList, 4},
    {41, "CAP_PUNCH_TYPE_IDS", CapsForm::kValueList, 4},
    {42, "CAP_OUTPUT_DIRECTION", CapsForm::kScalar, 0},
    {43, "CAP_OUTPUT_ORDERLY", CapsForm::kScalar, 0},
    {44, "CAP_WHITE_PAPER", CapsForm::kScalar, 0},
    {45, "CAP_EMULATIONS", CapsForm::kValueList, 4},
    {46, "CAP_USER_ID", CapsForm::kScalar, 0},
    {47, "CAP_PRINT_AREA_CODES", CapsForm::kValueList, 4},
    {48, "CAP_PAPER_ROTATION", CapsForm::kScalar, 0},
    {49, "CAP_JOB_MERGE_PLUGIN", CapsForm::kScalar, 0},
    {50, "CAP_PROOF_STORAGE", CapsForm::kScalar, 0},
    {51, "CAP_LOCKED_PRINT_STORAGE", CapsForm::kScalar, 0},
    {52, "CAP_STORED_PRINT", CapsForm::kScalar, 0},
    {53, "CAP_OVERLAY_PRINT", CapsForm::kScalar, 0},
    {54, "CAP_RESOLUTION_CODES", CapsForm::kValueList, 4},
    {55, "CAP_CMYK_PLANES", CapsForm::kScalar, 0},
    {56, "CAP_MARK_PAPER_TYPES", CapsForm::kValueList, 4},
    {57, "CAP_API_FUNC_BIT2", CapsForm::kScalar, 0},
    {58, nullptr, CapsForm::kNone, 0},
    {59, nullptr, CapsForm::kNone, 0},
    {60, "CAP_ADJUST_MODE", CapsForm::kScalar, 0},
    {61, "CAP_COLOR_MODE_CODES", CapsForm::kValueList, 4},
    {62, "CAP_BRIGHTNESS", CapsForm::kScalar, 0},
    {63, "CAP_CONTRAST", CapsForm::kScalar, 0},
    {64, "CAP_SATURATION", CapsForm::kScalar, 0},
    {65, "CAP_COLOR_BALANCE", CapsForm::kScalar, 0},
    {66, "CAP_STAPLE_TYPE_CODES", CapsForm::kValueList, 4},
    {67, "CAP_PUNCH_TYPE_CODES", CapsForm::kValueList, 4},
    {68, nullptr, CapsForm::kNone, 0},
    {69, "CAP_A4_FIT", CapsForm::kScalar, 0},
    {70, "CAP_COLOR_REVISION", CapsForm::kScalar, 0},
    {71, "CAP_HEADER_FOOTER", CapsForm::kScalar, 0},
    {72, "CAP_EMF_SPOOL", CapsForm::kScalar, 0},
    {73, "CAP_IMAGE_PRINT", CapsForm::kScalar, 0},
    {74, "CAP_API_VERSION_10", CapsForm::kScalar, 0},
    {75, "CAP_FOLD_TYPES", CapsForm::kValueList, 4},
    {76, "CAP_SEPARATION_CYCLE_MAX", CapsForm::kScalar, 0},
    {77, "CAP_TWO_PLANE_STAMP_KINDS", CapsForm::kValueList, 4},
    {78, "CAP_WATERMARK_ORDER", CapsForm::kScalar, 0},
    {79, "CAP_HEADER_FOOTER_ORDER", CapsForm::kScalar, 0},
    {80, "CAP_JOB_COMPLETE_NOTICE", CapsForm::kScalar, 0},
    {81, "CAP_JOB_ERROR_NOTICE", CapsForm::kScalar, 0},
    {82, "CAP_AUTHENTICATION", CapsForm::kScalar, 0},
    {83, "CAP_JOB_PASSWORD_LENGTH", CapsForm::kScalar, 0},
    {84, "CAP_COPY_PROTECT", CapsForm::kScalar, 0},
    {85, "CAP_PRESET_IDS", CapsForm::kValueList, 4},
    {86, "CAP_PRESET_NAMES", CapsForm::kNameList, 64},
    {87, "CAP_PREVIEW", CapsForm::kScalar, 0},
    {88, "CAP_MANUAL_TRAY_ORIENTATION", CapsForm::kScalar, 0},
    {89, "CAP_AUTHENTICATION_MODE", CapsForm::kScalar, 0},
    {90, "CAP_USER_NAME_LENGTH", CapsForm::kScalar, 0},
    {91, "CAP_PASSWORD_LENGTH", CapsForm::kScalar, 0},
    {92, "CAP_AUTHENTICATION_MODES", CapsForm::kValueList, 4},
    {93, "CAP_LOAD_SHARE_MODES", CapsForm::kValueList, 4},
    {94, "CAP_INDEX_ROTATION", CapsForm::kScalar, 0},
    {95, "CAP_API_VERSION_13", CapsForm::kScalar, 0},
    {96, "CAP_BACK_COVER", CapsForm::kScalar, 0},
    {97, "CAP_REVERSE_COVER", CapsForm::kScalar, 0},
    {98, "CAP_SPECIAL_MEDIA", CapsForm::kScalar, 0},
    {99, "CAP_CHAPTER", CapsForm::kScalar, 0},
    {100, "CAP_CHAPTER_MAX", CapsForm::kScalar, 0},
    {101, "CAP_NUP_LAYOUT", CapsForm::kScalar, 0},
    {102, "CAP_BOOK_LAYOUT", CapsForm::kScalar, 0},
    {103, "CAP_DUPLEX_TYPE_IDS", CapsForm::kValueList, 4},
    {104, "CAP_DUPLEX_TYPE_CODES", CapsForm::kValueList, 4},
    {105, "CAP_NUP_TYPE_IDS", CapsForm::kValueList, 4},
    {106, "CAP_NUP_TYPE_CODES", CapsForm::kValueList, 4},
    {107, "CAP_COLOR_IDS", CapsForm::kValueList, 4},
    {108, "CAP_EDGE_CORNER", CapsForm::kScalar, 0},
    {109, "CAP_CORNER_POSITIONS", CapsForm::kValueList, 4},
    {110, "CAP_MARGIN_OVERLAP", CapsForm::kScalar, 0},
    {111, "CAP_CROP_MARKS", CapsForm::kScalar, 0},
    {112, "CAP_CREEP", CapsForm::kScalar, 0},
    {113, "CAP_CREEP_INSIDE_MAX", CapsForm::kScalar, 0},
    {114, "CAP_CREEP_INSIDE_MIN", CapsForm::kScalar, 0},
    {115, "CAP_CREEP_OUTSIDE_MAX", CapsForm::kScalar, 0},
    {116, "CAP_CREEP_OUTSIDE_MIN", CapsForm::kScalar, 0},
    {117, "CAP_PAPER_FACE", CapsForm::kScalar, 0},
    {118, "CAP_API_FUNC_BIT9", CapsForm::kScalar, 0},
    {119, "CAP_NEAR_STANDARD", CapsForm::kScalar, 0},
    {120, "CAP_REDUCE_FONT", CapsForm::kScalar, 0},
    {121, "CAP_PAUSE_PRINT", CapsForm::kScalar, 0},
    {122, "CAP_SAVE_PRINT", CapsForm::kScalar, 0},
    {123, "CAP_PRINT_AND_SAVE", CapsForm::kScalar, 0},
    {124, "CAP_MAX_PAPER_EXTENT", CapsForm::kLongPair, 8},
    {125, "CAP_MIN_PAPER_EXTENT", CapsForm::kLongPair, 8},
    {126, "CAP_FOLDING_UNIT", CapsForm::kScalar, 0},
    {127, "CAP_MEDIA_TYPE_LONG_NAMES", CapsForm::kNameList, 260},
    {128, "CAP_PERFECT_BIND", CapsForm::kScalar, 0},
    {129, "CAP_BODY_PRINT_IDS", CapsForm::kValueList, 4},
    {130, "CAP_BIND_TRAY_IDS", CapsForm::kValueList, 4},
    {131, "CAP_ADJUST_VERTICAL_MAX", CapsForm::kMagnitude, 4},
    {132, "CAP_ADJUST_VERTICAL_MIN", CapsForm::kMagnitude, 4},
    {133, "CAP_ADJUST_HORIZONTAL_MAX", CapsForm::kMagnitude, 4},
    {134, "CAP_ADJUST_HORIZONTAL_MIN", CapsForm::kMagnitude, 4},
    {135, "CAP_CUT_HEAD_MAX", CapsForm::kMagnitude, 4},
    {136, "CAP_CUT_HEAD_MIN", CapsForm::kMagnitude, 4},
    {137, "CAP_CUT_TAIL_MAX", CapsForm::kMagnitude, 4},
    {138, "CAP_CUT_TAIL_MIN", CapsForm::kMagnitude, 4},
    {139, "CAP_CUT_FORE_MAX", CapsForm::kMagnitude, 4},
    {140, "CAP_CUT_FORE_MIN", CapsForm::kMagnitude, 4},
    {141, "CAP_CUT_WIDTH_MAX", CapsForm::kMagnitude, 4},
    {142, "CAP_CUT_WIDTH_MIN", CapsForm::kMagnitude, 4},
    {143, "CAP_CUT_ADJUST_MAX", CapsForm::kMagnitude, 4},
    {144, "CAP_CUT_ADJUST_MIN", CapsForm::kMagnitude, 4},
    {145, "CAP_CUT_FORE_EDGE", CapsForm::kScalar, 0},
    {146, "CAP_CUT_FORE_EDGE_MAX", CapsForm::kMagnitude, 4},
    {147, "CAP_CUT_FORE_EDGE_MIN", CapsForm::kMagnitude, 4},
    {148, "CAP_FOLD", CapsForm::kScalar, 0},
    {257, "CAP_ADJUST_OBJECT", CapsForm::kScalar, 0},
    {258, "CAP_BRIGHTNESS_MAX", CapsForm::kBound16, 0},
    {259, "CAP_BRIGHTNESS_MIN", CapsForm::kBound16, 0},
    {260, "CAP_CONTRAST_MAX", CapsForm::kBound16, 0},
    {261, "CAP_CONTRAST_MIN", CapsForm::kBound16, 0},
    {262, "CAP_SATURATION_MAX", CapsForm::kBound16, 0},
    {263, "CAP_SATURATION_MIN", CapsForm::kBound16, 0},
    {264, "CAP_COLOR_BALANCE_MAX", CapsForm::kBound16, 0},
    {265, "CAP_COLOR_BALANCE_MIN", CapsForm::kBound16, 0},
    {266, "CAP_PRINT_MACRO_CODES", CapsForm::kValueList, 4},
    {267, "CAP_PRINT_MACRO_NAMES", CapsForm::kNameList, 64},
    {268, "CAP_BALANCE_MACRO_CODES", CapsForm::kValueList, 4},
    {269, "CAP_BALANCE_MACRO_NAMES", CapsForm::kNameList, 64},
    {270, "CAP_USER_MACRO", CapsForm::kScalar, 0},
    {271, "CAP_QUALITY_SET_IDS", CapsForm::kValueList, 4},
    {272, "CAP_QUALITY_SET_NAMES", CapsForm::kNameList, 64},
    {273, "CAP_ECO_COLOR", CapsForm::kScalar, 0},
    {274, "CAP_TONER_SAVE_PAGE", CapsForm::kScalar, 0},
    {275, "CAP_TONER_SAVE_CODES", CapsForm::kValueList, 4},
    {276, "CAP_COLOR_MATCHING", CapsForm::kScalar, 0},
    {277, "CAP_ICM_TYPE_CODES", CapsForm::kValueList, 4},
    {278, "CAP_ICM_INTENT_CODES", CapsForm::kValueList, 4},
    {279, "CAP_ICM_INTENT_NAMES", CapsForm::kNameList, 64},
    {280, "CAP_PRINTER_SIDE", CapsForm::kScalar, 0},
    {281, "CAP_MATCHING_MODE_CODES", CapsForm::kValueList, 4},
    {282, "CAP_MATCHING_MODE_NAMES", CapsForm::kNameList, 64},
    {0x30000, "CAP_COLOR_MACHINE", CapsForm::kScalar, 0},
    {0x40000, "CAP_API_FUNC_BIT10", CapsForm::kScalar, 0},
    {0x50000, "CAP_HEADER_FOOTER_LOCKED", CapsForm::kScalar, 0},
};
// 148 + 26 + 3 = 177 rows. The check notices a row lost or added by accident, but not a wrong id,
// form or width.
static_assert(std::size(kCapsDescriptors) == 177);

// The descriptor of an id, or nullptr.
constexpr const CapsDescriptor* FindCapsDescriptor(uint32_t id) {
  // Bound by reference, because the returned pointer has to lead to the row in the static table
  // and not to a loop copy that ends with its iteration. The table is an inline variable, so a row
  // has the same address in every source file that includes this header.
  for (const CapsDescriptor& descriptor : kCapsDescriptors) {
    // The ids have gaps, so they are compared rather than used as an index. Id 10 sits at index 9,
    // and that pattern holds up to 148, but id 257 sits at index 148.
    if (descriptor.id == id) return &descriptor;
  }
  // Reached for ids without a row, such as 149 to 256. Capability 0, the status bitmap, has no
  // descriptor either, although AllCapsRecord has a field for it.
  return nullptr;
}
// The descriptor of a name ("CAP_PAPER_IDS"), or nullptr.
constexpr const CapsDescriptor* FindCapsDescriptorByName(std::string_view name) {
  for (const CapsDescriptor& descriptor : kCapsDescriptors) {
    // The null test must come first: comparing a string_view with a null char pointer would
    // measure a text through null. It passes over ids 58, 59 and 68. The whole name has to match,
    // case included, so "cap_paper_ids" and "CAP_PAPER" find nothing.
    if (descriptor.name != nullptr && name == descriptor.name) return &descriptor;
  }
  // An empty name ends here too, since no row has an empty one.
  return nullptr;
}

// One entry of a paper-size list.
struct CapsPaperSize {
  // An A4 sheet of 210 x 297 mm is {2100, 2970}.
  int32_t width;
  int32_t length;
};
// The size has to equal the entry width 8 that both tables give capability 12. A third member
// would put each entry after the first at the wrong address for a reader that steps by 8.
static_assert(sizeof(CapsPaperSize) == 8);

// With 4-byte pointers the fields after status_bitmap would move, setting_file from 8 to 4. A
// program that reads the record must therefore be a 64-bit process too.
static_assert(sizeof(void*) == 8, "the capability record holds 64-bit pointers");

// The aggregate record: 1248 bytes. A scalar field holds the capability's
// answer (0 and -1 included); a list is a count and a pointer to a block of
// count entries (count 0 and null when the capability answered 0); a pair
// holds both values; a magnitude field only the magnitude. A field whose
// status is not supported or whose version is above the active one stays
// 0. The record and every block belong to the driver until CAP_FREE_ALL.
struct AllCapsRecord {
  // 32 bytes hold 256 bits, for ids 0 to 255, but kAllCapsFields uses status ids from 257 to 269,
  // which need the 64-byte form. A reader has to know which size it got before testing such a bit.
  // No row of that table fills this pointer.
  uint8_t* status_bitmap;  // 0: answer of capability 0: the status-id bitmap (32 or 64 bytes)
  // A 0 in an answer field has several meanings: the capability answered 0, its status bit is
  // clear, or the active version is too low. Look at the bitmap and the version before taking 0 as
  // an answer.
  int32_t setting_file;  // 8
  // This count stands at 12, so the pointer can follow directly at 16. A count at a multiple of 8
  // has a reserved field behind it instead.
  int32_t input_tray_ids_count;  // 12
  int32_t* input_tray_ids;  // 16
  // Names and ids are separate questions, each with its own count and its own block. Name i
  // belongs to entry i of input_tray_ids and starts 24 x i bytes into the names block.
  int32_t input_tray_names_count;  // 24
  // Padding written out: the count ends at 28, but an 8-byte pointer has to start at a multiple of
  // 8, here 32. Naming the gap shows the layout in the source and lets its offset be checked like
  // that of a real field. No row of kAllCapsFields refers to a reserved field.
  int32_t reserved_28;  // 28
  char* input_tray_names;  // 32
  // Status 3 opens these ids, their 64-byte names and the 260-byte names at 1136. The long names
  // also need version 16, so they can be 0 while the other two lists are filled.
  int32_t media_type_ids_count;  // 40
  int32_t reserved_44;  // 44
  int32_t* media_type_ids;  // 48
  int32_t media_type_names_count;  // 56
  int32_t reserved_60;  // 60
  // A field leaves 63 bytes for the text and one for the NUL; media_type_long_names has room for
  // 259 bytes of text.
  char* media_type_names;  // 64
  int32_t output_tray_ids_count;  // 72
  int32_t reserved_76;  // 76
  int32_t* output_tray_ids;  // 80
  // The width is 64 here but 24 for the input tray names, so the two tray lists cannot be walked
  // with one stride.
  int32_t output_tray_names_count;  // 88
  int32_t reserved_92;  // 92
  char* output_tray_names;  // 96
  // Shares status 5 with the color_ids list at 1032, but that list needs version 14. Below it,
  // this answer is the only field that status fills.
  int32_t color_selectable;  // 104
  int32_t landscape;  // 108
  // One status bit, 7, opens seven rows: paper ids, names and sizes, the two short extents and the
  // two long ones. A clear bit leaves them all 0.
  int32_t paper_ids_count;  // 112
  int32_t reserved_116;  // 116
  int32_t* paper_ids;  // 120
  int32_t paper_names_count;  // 128
  int32_t reserved_132;  // 132
  char* paper_names;  // 136
  int32_t paper_sizes_count;  // 144
  int32_t reserved_148;  // 148
  // The block takes paper_sizes_count x 8 bytes, so 40 entries make 320 bytes.
  CapsPaperSize* paper_sizes;  // 152
  // The table names only this first half, at 160, and kShortPair takes two i16 from there, so the
  // second half must follow directly. The packed answer 194644020 splits into 194644020 & 0xFFFF =
  // 2100 and 194644020 >> 16 = 2970.
  int16_t max_extent_first;  // 160
  int16_t max_extent_second;  // 162
  // An i16 ends at 32767. The 32-bit extents at 1112 to 1124 can hold larger values, but they are
  // filled only from version 16 on.
  int16_t min_extent_first;  // 164
  int16_t min_extent_second;  // 166
  // The output papers have status 8, not the 7 of paper_ids, so one group can be filled while the
  // other stays 0.
  int32_t output_paper_ids_count;  // 168
  int32_t reserved_172;  // 172
  int32_t* output_paper_ids;  // 176
  int32_t output_paper_names_count;  // 184
  int32_t reserved_188;  // 188
  char* output_paper_names;  // 192
  int32_t max_copies;  // 200
  // Status 10 opens this list from version 1 and also job_password_length at 756, from version 6.
  int32_t print_methods_count;  // 204
  int32_t* print_methods;  // 208
  // No row makes the scale limits depend on this answer: the four i16 after it can be filled even
  // where it is 0. They share its status 11 and version 1, nothing more.
  int32_t scale_selectable;  // 216
  int16_t scale_max_first;  // 220
  int16_t scale_max_second;  // 222
  int16_t scale_min_first;  // 224
  int16_t scale_min_second;  // 226
  int32_t cover_sortable;  // 228
  // The list that goes with it, mark_paper_types, stands far off at 452 but has the same status 13
  // and version 1.
  int32_t mark_paper;  // 232
  // The lists nup_type_ids and nup_type_codes have the same status 14 and also need version 14.
  // The equal numbers are a coincidence: one is a bitmap bit, the other an API version.
  int32_t nup;  // 236
  // This answer and the four margins after it share status 15 without a dependency, so a 0 here
  // does not keep the margins from being asked.
  int32_t duplex;  // 240
  int32_t odd_margin_max;  // 244
  int32_t odd_margin_min;  // 248
  int32_t even_margin_max;  // 252
  int32_t even_margin_min;  // 256
  // This list has status 16 while the watermark answer after it has 17, so either can be filled
  // without the other.
  int32_t watermark_kinds_count;  // 260
  int32_t* watermark_kinds;  // 264
  // The two stamp lists wait for a nonzero answer here, through depends_on 31. For that, this row
  // has to stand before theirs in kAllCapsFields.
  int32_t watermark;  // 272
  // An empty list has one possible cause more here than for most lists: the watermark capability
  // answered 0 and the stamps were not asked for.
  int32_t stamp_ids_count;  // 276
  int32_t* stamp_ids;  // 280
  int32_t stamp_names_count;  // 288
  int32_t reserved_292;  // 292
  char* stamp_names;  // 296
  // The four limits after it depend on this capability, 34. When it answers 0 they stay 0 without
  // being asked, so four zeros then mean that there is no range, not that the range is 0 to 0.
  int32_t shift_range;  // 304
  int32_t shift_x_max;  // 308
  int32_t shift_x_min;  // 312
  int32_t shift_y_max;  // 316
  int32_t shift_y_min;  // 320
  // Status 19 also opens separation_cycle_max at 720, from version 6.
  int32_t sort_type_ids_count;  // 324
  int32_t* sort_type_ids;  // 328
  // Version 1 is enough for these ids, but staple_type_codes, under the same status 20, needs
  // version 6. At versions 1 to 5 a reader therefore gets the ids without the codes.
  int32_t staple_type_ids_count;  // 336
  int32_t reserved_340;  // 340
  int32_t* staple_type_ids;  // 344
  // Split in the same way as stapling: status 21 opens the ids from version 1 and the codes at 480
  // from version 6.
  int32_t punch_type_ids_count;  // 352
  int32_t reserved_356;  // 356
  int32_t* punch_type_ids;  // 360
  int32_t output_direction;  // 368
  int32_t output_orderly;  // 372
  int32_t white_paper;  // 376
  int32_t emulations_count;  // 380
  int32_t* emulations;  // 384
  int32_t user_id;  // 392
  int32_t print_area_codes_count;  // 396
  int32_t* print_area_codes;  // 400
  // Status 28 opens nup_layout and book_layout as well, but these stand at 956 and 960 and need
  // version 14.
  int32_t paper_rotation;  // 408
  int32_t job_merge_plugin;  // 412
  int32_t proof_storage;  // 416
  int32_t locked_print_storage;  // 420
  int32_t stored_print;  // 424
  int32_t overlay_print;  // 428
  int32_t resolution_codes_count;  // 432
  int32_t reserved_436;  // 436
  int32_t* resolution_codes;  // 440
  int32_t cmyk_planes;  // 448
  int32_t mark_paper_types_count;  // 452
  int32_t* mark_paper_types;  // 456
  // The last field that the collection reaches below version 6: its row is number 67 in
  // kAllCapsFields. Fields of later rows stay 0 there.
  int32_t api_func_bit2;  // 464
  int32_t staple_type_codes_count;  // 468
  int32_t* staple_type_codes;  // 472
  int32_t punch_type_codes_count;  // 480
  int32_t reserved_484;  // 484
  int32_t* punch_type_codes;  // 488
  // The fields from here to color_balance_min have rows of version 6, so at lower versions the
  // bytes 496 to 567 stay 0.
  int32_t adjust_mode;  // 496
  // Capability 257 stands here between 60 and 61: the record is not sorted by id, and it does not
  // follow the order of collection either. Find a field through its offset in kAllCapsFields, not
  // by counting.
  int32_t adjust_object;  // 500
  int32_t color_mode_codes_count;  // 504
  int32_t reserved_508;  // 508
  int32_t* color_mode_codes;  // 512
  int32_t brightness;  // 520
  // The bound is a kBound16 answer kept in 32 bits without its sign, from 0 to 65535. Pass it
  // through a signed 16-bit type: 50 stays 50, and 65486 becomes 65486 - 65536 = -50.
  int32_t brightness_max;  // 524
  // Read as a plain int32_t, a minimum can look greater than its maximum, such as 65486 against
  // 50. Convert both before comparing a setting with them.
  int32_t brightness_min;  // 528
  // Each adjustment has one status for its answer and both bounds: 40 for brightness, 41 for
  // contrast, 42 for saturation, 43 for colour balance. The bounds have no depends_on, so they are
  // asked even where the answer before them is 0.
  int32_t contrast;  // 532
  int32_t contrast_max;  // 536
  int32_t contrast_min;  // 540
  int32_t saturation;  // 544
  int32_t saturation_max;  // 548
  int32_t saturation_min;  // 552
  int32_t color_balance;  // 556
  int32_t color_balance_max;  // 560
  int32_t color_balance_min;  // 564
  // The codes and names of the print macros share status 259, those of the balance macros status
  // 260. Both ids lie beyond a 32-byte bitmap.
  int32_t print_macro_codes_count;  // 568
  int32_t reserved_572;  // 572
  int32_t* print_macro_codes;  // 576
  int32_t print_macro_names_count;  // 584
  int32_t reserved_588;  // 588
  char* print_macro_names;  // 592
  int32_t balance_macro_codes_count;  // 600
  int32_t reserved_604;  // 604
  int32_t* balance_macro_codes;  // 608
  int32_t balance_macro_names_count;  // 616
  int32_t reserved_620;  // 620
  char* balance_macro_names;  // 624
  // Collected before the four macro lists although it is stored after them. It has a status of its
  // own, 258, so it does not tell whether those lists were filled.
  int32_t user_macro;  // 632
  // Names pair with these ids by index: the name of quality_set_ids[3] starts at byte 3 x 64 = 192
  // of quality_set_names.
  int32_t quality_set_ids_count;  // 636
  int32_t* quality_set_ids;  // 640
  int32_t quality_set_names_count;  // 648
  int32_t reserved_652;  // 652
  char* quality_set_names;  // 656
  int32_t a4_fit;  // 664
  int32_t eco_color;  // 668
  // This answer and toner_save_codes share status 264, but the codes have no depends_on and are
  // asked even when this is 0.
  int32_t toner_save_page;  // 672
  int32_t toner_save_codes_count;  // 676
  int32_t* toner_save_codes;  // 680
  int32_t color_revision;  // 688
  // Status 47 also opens header_footer_order at 740. Both need version 6, and neither waits for
  // the other.
  int32_t header_footer;  // 692
  int32_t emf_spool;  // 696
  int32_t image_print;  // 700
  // The 10 in the name is not the version limit: the row fills this field from version 6 on, and
  // so does the row of api_version_13 at 932.
  int32_t api_version_10;  // 704
  int32_t fold_types_count;  // 708
  int32_t* fold_types;  // 712
  int32_t separation_cycle_max;  // 720
  // This list and watermark_order reuse status 16 of watermark_kinds but need version 6. At
  // versions 1 to 5 the kinds can be filled while these two stay 0.
  int32_t two_plane_stamp_kinds_count;  // 724
  int32_t* two_plane_stamp_kinds;  // 728
  int32_t watermark_order;  // 736
  int32_t header_footer_order;  // 740
  int32_t job_complete_notice;  // 744
  int32_t job_error_notice;  // 748
  int32_t authentication;  // 752
  // Capability 83 is collected after 123, yet it is stored here between 82 and 276. It hangs on
  // status 10, that of print_methods, and not on status 54 of the authentication field next to it.
  int32_t job_password_length;  // 756
  // Matching, type codes, intents and printer_side have the separate status ids 265, 266, 267 and
  // 268, so each can be 0 on its own. Only the intent codes and intent names share one.
  int32_t color_matching;  // 760
  int32_t icm_type_codes_count;  // 764
  int32_t* icm_type_codes;  // 768
  int32_t icm_intent_codes_count;  // 776
  int32_t reserved_780;  // 780
  int32_t* icm_intent_codes;  // 784
  int32_t icm_intent_names_count;  // 792
  int32_t reserved_796;  // 796
  char* icm_intent_names;  // 800
  int32_t printer_side;  // 808
  // Status 269 is the highest in the table. With eight ids to a byte it lies in byte 269 / 8 = 33,
  // past the end of a 32-byte bitmap.
  int32_t matching_mode_codes_count;  // 812
  int32_t* matching_mode_codes;  // 816
  int32_t matching_mode_names_count;  // 824
  int32_t reserved_828;  // 828
  char* matching_mode_names;  // 832
  int32_t preset_ids_count;  // 840
  int32_t reserved_844;  // 844
  int32_t* preset_ids;  // 848
  int32_t preset_names_count;  // 856
  int32_t reserved_860;  // 860
  char* preset_names;  // 864
  int32_t copy_protect;  // 872
  int32_t preview;  // 876
  int32_t manual_tray_orientation;  // 880
  // Shares status 59 with user_name_length and password_length. The list of modes after them has
  // status 60, and the authentication field at 752 has 54, so three bits have to be tested to
  // judge the whole group.
  int32_t authentication_mode;  // 884
  int32_t user_name_length;  // 888
  int32_t password_length;  // 892
  int32_t authentication_modes_count;  // 896
  int32_t reserved_900;  // 900
  int32_t* authentication_modes;  // 904
  int32_t load_share_modes_count;  // 912
  int32_t reserved_916;  // 916
  int32_t* load_share_modes;  // 920
  int32_t index_rotation;  // 928
  int32_t api_version_13;  // 932
  int32_t back_cover;  // 936
  int32_t reverse_cover;  // 940
  int32_t special_media;  // 944
  // chapter_max is asked under the same status 67 even when this is 0. Only the stamp, shift,
  // creep, binding and fore-edge fields wait for another capability's answer.
  int32_t chapter;  // 948
  int32_t chapter_max;  // 952
  // From here through color_ids the rows need version 14, so the bytes 956 to 1039 stay 0 at lower
  // versions.
  int32_t nup_layout;  // 956
  int32_t book_layout;  // 960
  int32_t duplex_type_ids_count;  // 964
  int32_t* duplex_type_ids;  // 968
  int32_t duplex_type_codes_count;  // 976
  int32_t reserved_980;  // 980
  int32_t* duplex_type_codes;  // 984
  int32_t nup_type_ids_count;  // 992
  int32_t reserved_996;  // 996
  int32_t* nup_type_ids;  // 1000
  int32_t nup_type_codes_count;  // 1008
  int32_t reserved_1012;  // 1012
  int32_t* nup_type_codes;  // 1016
  // Collected as the tenth row, right after color_selectable, yet stored here. The table keeps
  // related capabilities together, while the record has its own fixed order.
  int32_t color_ids_count;  // 1024
  int32_t reserved_1028;  // 1028
  int32_t* color_ids;  // 1032
  // From here to print_and_save the rows need only version 6 again. Fields of a lower version can
  // thus follow fields of a higher one, and a run of zeros does not mark the end of the filled
  // part.
  int32_t edge_corner;  // 1040
  int32_t corner_positions_count;  // 1044
  int32_t* corner_positions;  // 1048
  int32_t margin_overlap;  // 1056
  int32_t crop_marks;  // 1060
  // A 0 here keeps the four limits after it at 0, since their rows have depends_on 112. A nonzero
  // answer lets all four be asked.
  int32_t creep;  // 1064
  int32_t creep_inside_max;  // 1068
  int32_t creep_inside_min;  // 1072
  int32_t creep_outside_max;  // 1076
  int32_t creep_outside_min;  // 1080
  int32_t paper_face;  // 1084
  int32_t api_func_bit9;  // 1088
  int32_t near_standard;  // 1092
  int32_t reduce_font;  // 1096
  int32_t pause_print;  // 1100
  int32_t save_print;  // 1104
  int32_t print_and_save;  // 1108
  // One kLongPair row fills both values: it names offset 1112, and the length goes to 1112 + 4 =
  // 1116. If the two fields were moved apart, the length would land in whatever field came next.
  int32_t max_paper_extent_width;  // 1112
  int32_t max_paper_extent_length;  // 1116
  int32_t min_paper_extent_width;  // 1120
  int32_t min_paper_extent_length;  // 1124
  // A version 6 row between fields of version 16: at versions 6 to 15 it can be filled while its
  // neighbours on both sides stay 0.
  int32_t folding_unit;  // 1128
  // The block takes count x 260 bytes: 20 types make 5200 bytes, against 1280 for the 64-byte
  // names.
  int32_t media_type_long_names_count;  // 1132
  char* media_type_long_names;  // 1136
  // The switch for the 16 fields after it up to cut_adjust_min, two lists and fourteen magnitudes,
  // whose rows all have depends_on 128. They also share its status 80 and version 19, so when this
  // is 0 there is nothing to read in them.
  int32_t perfect_bind;  // 1144
  // This list and bind_tray_ids are collected after the fourteen magnitudes, although they stand
  // before them in the record.
  int32_t body_print_ids_count;  // 1148
  int32_t* body_print_ids;  // 1152
  int32_t bind_tray_ids_count;  // 1160
  int32_t reserved_1164;  // 1164
  int32_t* bind_tray_ids;  // 1168
  // Asked without a buffer, so the sign is lost: a limit of -50 is kept as 50 and looks the same
  // as +50. To learn the sign, ask the capability directly with a 4-byte buffer. The same holds
  // for the other magnitude fields.
  int32_t adjust_vertical_max;  // 1176
  int32_t adjust_vertical_min;  // 1180
  int32_t adjust_horizontal_max;  // 1184
  int32_t adjust_horizontal_min;  // 1188
  int32_t cut_head_max;  // 1192
  int32_t cut_head_min;  // 1196
  int32_t cut_tail_max;  // 1200
  int32_t cut_tail_min;  // 1204
  int32_t cut_fore_max;  // 1208
  int32_t cut_fore_min;  // 1212
  int32_t cut_width_max;  // 1216
  int32_t cut_width_min;  // 1220
  int32_t cut_adjust_max;  // 1224
  int32_t cut_adjust_min;  // 1228
  // A switch of its own, with status 81 and version 21, so it does not wait for perfect_bind. The
  // two magnitudes after it have depends_on 145.
  int32_t cut_fore_edge;  // 1232
  int32_t cut_fore_edge_max;  // 1236
  int32_t cut_fore_edge_min;  // 1240
  // Ends at 1244 + 4 = 1248, a multiple of the record's alignment of 8, so no hidden padding
  // follows.
  int32_t fold;  // 1244
};
// Programs compiled against this header read the record at fixed offsets, so a new size or order
// would break them without a message. The size alone would not show two swapped i32 fields, which
// is why the offset of each field is checked as well.
static_assert(sizeof(AllCapsRecord) == 1248);
// offsetof can be relied on because the record has only plain public members. Keep it so: a
// virtual function, for example, would usually put a hidden pointer in front of this field and
// move the rest.
static_assert(offsetof(AllCapsRecord, status_bitmap) == 0);
static_assert(offsetof(AllCapsRecord, setting_file) == 8);
static_assert(offsetof(AllCapsRecord, input_tray_ids_count) == 12);
static_assert(offsetof(AllCapsRecord, input_tray_ids) == 16);
static_assert(offsetof(AllCapsRecord, input_tray_names_count) == 24);
// The gaps are checked too: a reserved field replaced by something wider would move the pointer
// after it, and the build stops here instead.
static_assert(offsetof(AllCapsRecord, reserved_28) == 28);
static_assert(offsetof(AllCapsRecord, input_tray_names) == 32);
static_assert(offsetof(AllCapsRecord, media_type_ids_count) == 40);
static_assert(offsetof(AllCapsRecord, reserved_44) == 44);
static_assert(offsetof(AllCapsRecord, media_type_ids) == 48);
static_assert(offsetof(AllCapsRecord, media_type_names_count) == 56);
static_assert(offsetof(AllCapsRecord, reserved_60) == 60);
static_assert(offsetof(AllCapsRecord, media_type_names) == 64);
static_assert(offsetof(AllCapsRecord, output_tray_ids_count) == 72);
static_assert(offsetof(AllCapsRecord, reserved_76) == 76);
static_assert(offsetof(AllCapsRecord, output_tray_ids) == 80);
static_assert(offsetof(AllCapsRecord, output_tray_names_count) == 88);
static_assert(offsetof(AllCapsRecord, reserved_92) == 92);
static_assert(offsetof(AllCapsRecord, output_tray_names) == 96);
static_assert(offsetof(AllCapsRecord, color_selectable) == 104);
static_assert(offsetof(AllCapsRecord, landscape) == 108);
static_assert(offsetof(AllCapsRecord, paper_ids_count) == 112);
static_assert(offsetof(AllCapsRecord, reserved_116) == 116);
static_assert(offsetof(AllCapsRecord, paper_ids) == 120);
static_assert(offsetof(AllCapsRecord, paper_names_count) == 128);
static_assert(offsetof(AllCapsRecord, reserved_132) == 132);
static_assert(offsetof(AllCapsRecord, paper_names) == 136);
static_assert(offsetof(AllCapsRecord, paper_sizes_count) == 144);
static_assert(offsetof(AllCapsRecord, reserved_148) == 148);
static_assert(offsetof(AllCapsRecord, paper_sizes) == 152);
// The four i16 take 160 to 167, 8 bytes together, so the count after them starts at 168, again a
// multiple of 8, and needs a filler before its pointer.
static_assert(offsetof(AllCapsRecord, max_extent_first) == 160);
static_assert(offsetof(AllCapsRecord, max_extent_second) == 162);
static_assert(offsetof(AllCapsRecord, min_extent_first) == 164);
static_assert(offsetof(AllCapsRecord, min_extent_second) == 166);
static_assert(offsetof(AllCapsRecord, output_paper_ids_count) == 168);
static_assert(offsetof(AllCapsRecord, reserved_172) == 172);
static_assert(offsetof(AllCapsRecord, output_paper_ids) == 176);
static_assert(offsetof(AllCapsRecord, output_paper_names_count) == 184);
static_assert(offsetof(AllCapsRecord, reserved_188) == 188);
static_assert(offsetof(AllCapsRecord, output_paper_names) == 192);
static_assert(offsetof(AllCapsRecord, max_copies) == 200);
static_assert(offsetof(AllCapsRecord, print_methods_count) == 204);
static_assert(offsetof(AllCapsRecord, print_methods) == 208);
static_assert(offsetof(AllCapsRecord, scale_selectable) == 216);
static_assert(offsetof(AllCapsRecord, scale_max_first) == 220);
static_assert(offsetof(AllCapsRecord, scale_max_second) == 222);
static_assert(offsetof(AllCapsRecord, scale_min_first) == 224);
// The two scale pairs fill 220 to 227, as much as two i32, so cover_sortable follows at 228
// without a gap.
static_assert(offsetof(AllCapsRecord, scale_min_second) == 226);
static_assert(offsetof(AllCapsRecord, cover_sortable) == 228);
static_assert(offsetof(AllCapsRecord, mark_paper) == 232);
static_assert(offsetof(AllCapsRecord, nup) == 236);
static_assert(offsetof(AllCapsRecord, duplex) == 240);
static_assert(offsetof(AllCapsRecord, odd_margin_max) == 244);
static_assert(offsetof(AllCapsRecord, odd_margin_min) == 248);
static_assert(offsetof(AllCapsRecord, even_margin_max) == 252);
static_assert(offsetof(AllCapsRecord, even_margin_min) == 256);
static_assert(offsetof(AllCapsRecord, watermark_kinds_count) == 260);
static_assert(offsetof(AllCapsRecord, watermark_kinds) == 264);
static_assert(offsetof(AllCapsRecord, watermark) == 272);
static_assert(offsetof(AllCapsRecord, stamp_ids_count) == 276);
static_assert(offsetof(AllCapsRecord, stamp_ids) == 280);
static_assert(offsetof(AllCapsRecord, stamp_names_count) == 288);
static_assert(offsetof(AllCapsRecord, reserved_292) == 292);
static_assert(offsetof(AllCapsRecord, stamp_names) == 296);
static_assert(offsetof(AllCapsRecord, shift_range) == 304);
static_assert(offsetof(AllCapsRecord, shift_x_max) == 308);
static_assert(offsetof(AllCapsRecord, shift_x_min) == 312);
static_assert(offsetof(AllCapsRecord, shift_y_max) == 316);
static_assert(offsetof(AllCapsRecord, shift_y_min) == 320);
static_assert(offsetof(AllCapsRecord, sort_type_ids_count) == 324);
static_assert(offsetof(AllCapsRecord, sort_type_ids) == 328);
static_assert(offsetof(AllCapsRecord, staple_type_ids_count) == 336);
static_assert(offsetof(AllCapsRecord, reserved_340) == 340);
static_assert(offsetof(AllCapsRecord, staple_type_ids) == 344);
static_assert(offsetof(AllCapsRecord, punch_type_ids_count) == 352);
static_assert(offsetof(AllCapsRecord, reserved_356) == 356);
static_assert(offsetof(AllCapsRecord, punch_type_ids) == 360);
static_assert(offsetof(AllCapsRecord, output_direction) == 368);
static_assert(offsetof(AllCapsRecord, output_orderly) == 372);
static_assert(offsetof(AllCapsRecord, white_paper) == 376);
static_assert(offsetof(AllCapsRecord, emulations_count) == 380);
static_assert(offsetof(AllCapsRecord, emulations) == 384);
static_assert(offsetof(AllCapsRecord, user_id) == 392);
static_assert(offsetof(AllCapsRecord, print_area_codes_count) == 396);
static_assert(offsetof(AllCapsRecord, print_area_codes) == 400);
static_assert(offsetof(AllCapsRecord, paper_rotation) == 408);
static_assert(offsetof(AllCapsRecord, job_merge_plugin) == 412);
static_assert(offsetof(AllCapsRecord, proof_storage) == 416);
static_assert(offsetof(AllCapsRecord, locked_print_storage) == 420);
static_assert(offsetof(AllCapsRecord, stored_print) == 424);
static_assert(offsetof(AllCapsRecord, overlay_print) == 428);
static_assert(offsetof(AllCapsRecord, resolution_codes_count) == 432);
static_assert(offsetof(AllCapsRecord, reserved_436) == 436);
static_assert(offsetof(AllCapsRecord, resolution_codes) == 440);
static_assert(offsetof(AllCapsRecord, cmyk_planes) == 448);
static_assert(offsetof(AllCapsRecord, mark_paper_types_count) == 452);
static_assert(offsetof(AllCapsRecord, mark_paper_types) == 456);
static_assert(offsetof(AllCapsRecord, api_func_bit2) == 464);
static_assert(offsetof(AllCapsRecord, staple_type_codes_count) == 468);
static_assert(offsetof(AllCapsRecord, staple_type_codes) == 472);
static_assert(offsetof(AllCapsRecord, punch_type_codes_count) == 480);
static_assert(offsetof(AllCapsRecord, reserved_484) == 484);
static_assert(offsetof(AllCapsRecord, punch_type_codes) == 488);
static_assert(offsetof(AllCapsRecord, adjust_mode) == 496);
static_assert(offsetof(AllCapsRecord, adjust_object) == 500);
static_assert(offsetof(AllCapsRecord, color_mode_codes_count) == 504);
static_assert(offsetof(AllCapsRecord, reserved_508) == 508);
static_assert(offsetof(AllCapsRecord, color_mode_codes) == 512);
static_assert(offsetof(AllCapsRecord, brightness) == 520);
// The maximum comes before the minimum in each group, and a group takes 12 bytes: brightness
// starts at 520, contrast at 532, saturation at 544, colour balance at 556. The next field starts
// at 568.
static_assert(offsetof(AllCapsRecord, brightness_max) == 524);
static_assert(offsetof(AllCapsRecord, brightness_min) == 528);
static_assert(offsetof(AllCapsRecord, contrast) == 532);
static_assert(offsetof(AllCapsRecord, contrast_max) == 536);
static_assert(offsetof(AllCapsRecord, contrast_min) == 540);
static_assert(offsetof(AllCapsRecord, saturation) == 544);
static_assert(offsetof(AllCapsRecord, saturation_max) == 548);
static_assert(offsetof(AllCapsRecord, saturation_min) == 552);
static_assert(offsetof(AllCapsRecord, color_balance) == 556);
static_assert(offsetof(AllCapsRecord, color_balance_max) == 560);
static_assert(offsetof(AllCapsRecord, color_balance_min) == 564);
// Four lists start at multiples of 8 here and take 16 bytes each with their filler: 568, 584, 600
// and 616, ending at 632.
static_assert(offsetof(AllCapsRecord, print_macro_codes_count) == 568);
static_assert(offsetof(AllCapsRecord, reserved_572) == 572);
static_assert(offsetof(AllCapsRecord, print_macro_codes) == 576);
static_assert(offsetof(AllCapsRecord, print_macro_names_count) == 584);
static_assert(offsetof(AllCapsRecord, reserved_588) == 588);
static_assert(offsetof(AllCapsRecord, print_macro_names) == 592);
static_assert(offsetof(AllCapsRecord, balance_macro_codes_count) == 600);
static_assert(offsetof(AllCapsRecord, reserved_604) == 604);
static_assert(offsetof(AllCapsRecord, balance_macro_codes) == 608);
static_assert(offsetof(AllCapsRecord, balance_macro_names_count) == 616);
static_assert(offsetof(AllCapsRecord, reserved_620) == 620);
static_assert(offsetof(AllCapsRecord, balance_macro_names) == 624);
static_assert(offsetof(AllCapsRecord, user_macro) == 632);
static_assert(offsetof(AllCapsRecord, quality_set_ids_count) == 636);
static_assert(offsetof(AllCapsRecord, quality_set_ids) == 640);
static_assert(offsetof(AllCapsRecord, quality_set_names_count) == 648);
static_assert(offsetof(AllCapsRecord, reserved_652) == 652);
static_assert(offsetof(AllCapsRecord, quality_set_names) == 656);
static_assert(offsetof(AllCapsRecord, a4_fit) == 664);
static_assert(offsetof(AllCapsRecord, eco_color) == 668);
static_assert(offsetof(AllCapsRecord, toner_save_page) == 672);
static_assert(offsetof(AllCapsRecord, toner_save_codes_count) == 676);
static_assert(offsetof(AllCapsRecord, toner_save_codes) == 680);
static_assert(offsetof(AllCapsRecord, color_revision) == 688);
static_assert(offsetof(AllCapsRecord, header_footer) == 692);
static_assert(offsetof(AllCapsRecord, emf_spool) == 696);
static_assert(offsetof(AllCapsRecord, image_print) == 700);
static_assert(offsetof(AllCapsRecord, api_version_10) == 704);
static_assert(offsetof(AllCapsRecord, fold_types_count) == 708);
static_assert(offsetof(AllCapsRecord, fold_types) == 712);
static_assert(offsetof(AllCapsRecord, separation_cycle_max) == 720);
static_assert(offsetof(AllCapsRecord, two_plane_stamp_kinds_count) == 724);
static_assert(offsetof(AllCapsRecord, two_plane_stamp_kinds) == 728);
static_assert(offsetof(AllCapsRecord, watermark_order) == 736);
static_assert(offsetof(AllCapsRecord, header_footer_order) == 740);
static_assert(offsetof(AllCapsRecord, job_complete_notice) == 744);
static_assert(offsetof(AllCapsRecord, job_error_notice) == 748);
static_assert(offsetof(AllCapsRecord, authentication) == 752);
static_assert(offsetof(AllCapsRecord, job_password_length) == 756);
static_assert(offsetof(AllCapsRecord, color_matching) == 760);
static_assert(offsetof(AllCapsRecord, icm_type_codes_count) == 764);
static_assert(offsetof(AllCapsRecord, icm_type_codes) == 768);
static_assert(offsetof(AllCapsRecord, icm_intent_codes_count) == 776);
static_assert(offsetof(AllCapsRecord, reserved_780) == 780);
static_assert(offsetof(AllCapsRecord, icm_intent_codes) == 784);
static_assert(offsetof(AllCapsRecord, icm_intent_names_count) == 792);
static_assert(offsetof(AllCapsRecord, reserved_796) == 796);
static_assert(offsetof(AllCapsRecord, icm_intent_names) == 800);
static_assert(offsetof(AllCapsRecord, printer_side) == 808);
static_assert(offsetof(AllCapsRecord, matching_mode_codes_count) == 812);
static_assert(offsetof(AllCapsRecord, matching_mode_codes) == 816);
static_assert(offsetof(AllCapsRecord, matching_mode_names_count) == 824);
static_assert(offsetof(AllCapsRecord, reserved_828) == 828);
static_assert(offsetof(AllCapsRecord, matching_mode_names) == 832);
static_assert(offsetof(AllCapsRecord, preset_ids_count) == 840);
static_assert(offsetof(AllCapsRecord, reserved_844) == 844);
static_assert(offsetof(AllCapsRecord, preset_ids) == 848);
static_assert(offsetof(AllCapsRecord, preset_names_count) == 856);
static_assert(offsetof(AllCapsRecord, reserved_860) == 860);
static_assert(offsetof(AllCapsRecord, preset_names) == 864);
static_assert(offsetof(AllCapsRecord, copy_protect) == 872);
static_assert(offsetof(AllCapsRecord, preview) == 876);
static_assert(offsetof(AllCapsRecord, manual_tray_orientation) == 880);
static_assert(offsetof(AllCapsRecord, authentication_mode) == 884);
static_assert(offsetof(AllCapsRecord, user_name_length) == 888);
static_assert(offsetof(AllCapsRecord, password_length) == 892);
static_assert(offsetof(AllCapsRecord, authentication_modes_count) == 896);
static_assert(offsetof(AllCapsRecord, reserved_900) == 900);
static_assert(offsetof(AllCapsRecord, authentication_modes) == 904);
static_assert(offsetof(AllCapsRecord, load_share_modes_count) == 912);
static_assert(offsetof(AllCapsRecord, reserved_916) == 916);
static_assert(offsetof(AllCapsRecord, load_share_modes) == 920);
static_assert(offsetof(AllCapsRecord, index_rotation) == 928);
static_assert(offsetof(AllCapsRecord, api_version_13) == 932);
static_assert(offsetof(AllCapsRecord, back_cover) == 936);
static_assert(offsetof(AllCapsRecord, reverse_cover) == 940);
static_assert(offsetof(AllCapsRecord, special_media) == 944);
static_assert(offsetof(AllCapsRecord, chapter) == 948);
static_assert(offsetof(AllCapsRecord, chapter_max) == 952);
static_assert(offsetof(AllCapsRecord, nup_layout) == 956);
static_assert(offsetof(AllCapsRecord, book_layout) == 960);
// A list that starts 4 past a multiple of 8 takes 12 bytes, 964 to 975; the next starts at a
// multiple of 8 and takes 16 with its filler, 976 to 991.
static_assert(offsetof(AllCapsRecord, duplex_type_ids_count) == 964);
static_assert(offsetof(AllCapsRecord, duplex_type_ids) == 968);
static_assert(offsetof(AllCapsRecord, duplex_type_codes_count) == 976);
static_assert(offsetof(AllCapsRecord, reserved_980) == 980);
static_assert(offsetof(AllCapsRecord, duplex_type_codes) == 984);
static_assert(offsetof(AllCapsRecord, nup_type_ids_count) == 992);
static_assert(offsetof(AllCapsRecord, reserved_996) == 996);
static_assert(offsetof(AllCapsRecord, nup_type_ids) == 1000);
static_assert(offsetof(AllCapsRecord, nup_type_codes_count) == 1008);
static_assert(offsetof(AllCapsRecord, reserved_1012) == 1012);
static_assert(offsetof(AllCapsRecord, nup_type_codes) == 1016);
static_assert(offsetof(AllCapsRecord, color_ids_count) == 1024);
static_assert(offsetof(AllCapsRecord, reserved_1028) == 1028);
static_assert(offsetof(AllCapsRecord, color_ids) == 1032);
static_assert(offsetof(AllCapsRecord, edge_corner) == 1040);
static_assert(offsetof(AllCapsRecord, corner_positions_count) == 1044);
static_assert(offsetof(AllCapsRecord, corner_positions) == 1048);
static_assert(offsetof(AllCapsRecord, margin_overlap) == 1056);
static_assert(offsetof(AllCapsRecord, crop_marks) == 1060);
static_assert(offsetof(AllCapsRecord, creep) == 1064);
static_assert(offsetof(AllCapsRecord, creep_inside_max) == 1068);
static_assert(offsetof(AllCapsRecord, creep_inside_min) == 1072);
static_assert(offsetof(AllCapsRecord, creep_outside_max) == 1076);
static_assert(offsetof(AllCapsRecord, creep_outside_min) == 1080);
static_assert(offsetof(AllCapsRecord, paper_face) == 1084);
static_assert(offsetof(AllCapsRecord, api_func_bit9) == 1088);
static_assert(offsetof(AllCapsRecord, near_standard) == 1092);
static_assert(offsetof(AllCapsRecord, reduce_font) == 1096);
static_assert(offsetof(AllCapsRecord, pause_print) == 1100);
static_assert(offsetof(AllCapsRecord, save_print) == 1104);
static_assert(offsetof(AllCapsRecord, print_and_save) == 1108);
// The kLongPair rows rely on the second value standing 4 bytes after the first: 1112 and 1116,
// then 1120 and 1124.
static_assert(offsetof(AllCapsRecord, max_paper_extent_width) == 1112);
static_assert(offsetof(AllCapsRecord, max_paper_extent_length) == 1116);
static_assert(offsetof(AllCapsRecord, min_paper_extent_width) == 1120);
static_assert(offsetof(AllCapsRecord, min_paper_extent_length) == 1124);
static_assert(offsetof(AllCapsRecord, folding_unit) == 1128);
static_assert(offsetof(AllCapsRecord, media_type_long_names_count) == 1132);
static_assert(offsetof(AllCapsRecord, media_type_long_names) == 1136);
static_assert(offsetof(AllCapsRecord, perfect_bind) == 1144);
static_assert(offsetof(AllCapsRecord, body_print_ids_count) == 1148);
static_assert(offsetof(AllCapsRecord, body_print_ids) == 1152);
static_assert(offsetof(AllCapsRecord, bind_tray_ids_count) == 1160);
static_assert(offsetof(AllCapsRecord, reserved_1164) == 1164);
static_assert(offsetof(AllCapsRecord, bind_tray_ids) == 1168);
// Fourteen magnitudes follow one another from here in steps of 4: 1176 + 14 x 4 = 1232, where
// cut_fore_edge starts.
static_assert(offsetof(AllCapsRecord, adjust_vertical_max) == 1176);
static_assert(offsetof(AllCapsRecord, adjust_vertical_min) == 1180);
static_assert(offsetof(AllCapsRecord, adjust_horizontal_max) == 1184);
static_assert(offsetof(AllCapsRecord, adjust_horizontal_min) == 1188);
static_assert(offsetof(AllCapsRecord, cut_head_max) == 1192);
static_assert(offsetof(AllCapsRecord, cut_head_min) == 1196);
static_assert(offsetof(AllCapsRecord, cut_tail_max) == 1200);
static_assert(offsetof(AllCapsRecord, cut_tail_min) == 1204);
static_assert(offsetof(AllCapsRecord, cut_fore_max) == 1208);
static_assert(offsetof(AllCapsRecord, cut_fore_min) == 1212);
static_assert(offsetof(AllCapsRecord, cut_width_max) == 1216);
static_assert(offsetof(AllCapsRecord, cut_width_min) == 1220);
static_assert(offsetof(AllCapsRecord, cut_adjust_max) == 1224);
static_assert(offsetof(AllCapsRecord, cut_adjust_min) == 1228);
static_assert(offsetof(AllCapsRecord, cut_fore_edge) == 1232);
static_assert(offsetof(AllCapsRecord, cut_fore_edge_max) == 1236);
static_assert(offsetof(AllCapsRecord, cut_fore_edge_min) == 1240);
// A field added at the end would start at 1248. It would need a new size in the first check, an
// offset check of its own, a row in kAllCapsFields and a new row count there.
static_assert(offsetof(AllCapsRecord, fold) == 1244);

// How a capability's answer is kept in the record.
enum class CapsFieldKind : uint8_t {
  // Keeps kScalar and kBound16 answers as they come, so a failure of -1 is stored as -1.
  kAnswer,     // i32 answer at `offset`
  // The only kind whose rows use block_offset and entry_width; the others leave both 0.
  kList,       // i32 count at `offset`, block pointer at `block_offset`
  // The second i16 has no offset in the row; it goes to offset + 2.
  kShortPair,  // two i16 from `offset`
  // The second value goes to offset + 4, so both fields must stay adjacent in the record.
  kLongPair,   // two i32 from `offset`
  // Rows of this kind have entry_width 0 although the descriptor says 4, because the 4 bytes are
  // the sign buffer, which is not passed here.
  kMagnitude,  // i32 magnitude at `offset` (asked without a buffer)
};

struct AllCapsField {
  // Stands in one row only, which ControllingCapability relies on when it stops at the first
  // match.
  uint32_t capability;
  // Not the same numbering as the capabilities: capability 8 has status 5. Several rows can share
  // a status, as the seven paper rows do with 7.
  int32_t status;   // the status id whose bitmap bit must be set
  // Needed in each row besides the cut at version 6: ten of the first 67 rows have 14 or 16 here
  // and must still be left out at version 6.
  int32_t version;  // the lowest active API version that fills it
  CapsFieldKind kind;
  // 16 bits are enough for a record of 1248 bytes. The rows are brace-initialised from constants,
  // so an offset above 65535 would be refused by the compiler rather than cut short.
  uint16_t offset;
  // 0 can stand for no block, because offset 0 belongs to status_bitmap, which no row fills.
  uint16_t block_offset;
  // For a list it has to equal the entry width of the same capability in kCapsDescriptors, since
  // count x width is the size of the block.
  uint16_t entry_width;  // bytes per list entry
  // Dependencies are one level deep: the capabilities named here are 31, 34, 112, 128 and 145, and
  // their own rows have 0. Each stands before the rows that depend on it, with the same status and
  // version, so its answer can be known when they are reached.
  uint32_t depends_on;   // asked only when this capability answered nonzero; 0 for none
};

// Every field in the order the record is collected; below API version 6 the
// collection ends after the first kAllCapsFieldsBelowVersion6.
inline constexpr AllCapsField kAllCapsFields[] = {
    {1, 1, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, setting_file), 0, 0, 0},
    {2, 2, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, input_tray_ids_count), offsetof(AllCapsRecord, input_tray_ids), 4, 0},
    {3, 2, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, input_tray_names_count), offsetof(AllCapsRecord, input_tray_names), 24, 0},
    {4, 3, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, media_type_ids_count), offsetof(AllCapsRecord, media_type_ids), 4, 0},
    {5, 3, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, media_type_names_count), offsetof(AllCapsRecord, media_type_names), 64, 0},
    {127, 3, 16, CapsFieldKind::kList, offsetof(AllCapsRecord, media_type_long_names_count), offsetof(AllCapsRecord, media_type_long_names), 260, 0},
    {6, 4, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, output_tray_ids_count), offsetof(AllCapsRecord, output_tray_ids), 4, 0},
    {7, 4, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, output_tray_names_count), offsetof(AllCapsRecord, output_tray_names), 64, 0},
    {8, 5, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, color_selectable), 0, 0, 0},
    {107, 5, 14, CapsFieldKind::kList, offsetof(AllCapsRecord, color_ids_count), offsetof(AllCapsRecord, color_ids), 4, 0},
    {9, 6, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, landscape), 0, 0, 0},
    {10, 7, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, paper_ids_count), offsetof(AllCapsRecord, paper_ids), 4, 0},
    {11, 7, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, paper_names_count), offsetof(AllCapsRecord, paper_names), 64, 0},
    {12, 7, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, paper_sizes_count), offsetof(AllCapsRecord, paper_sizes), 8, 0},
    {13, 7, 1, CapsFieldKind::kShortPair, offsetof(AllCapsRecord, max_extent_first), 0, 0, 0},
    {14, 7, 1, CapsFieldKind::kShortPair, offsetof(AllCapsRecord, min_extent_first), 0, 0, 0},
    {124, 7, 16, CapsFieldKind::kLongPair, offsetof(AllCapsRecord, max_paper_extent_width), 0, 0, 0},
    {125, 7, 16, CapsFieldKind::kLongPair, offsetof(AllCapsRecord, min_paper_extent_width), 0, 0, 0},
    {15, 8, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, output_paper_ids_count), offsetof(AllCapsRecord, output_paper_ids), 4, 0},
    {16, 8, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, output_paper_names_count), offsetof(AllCapsRecord, output_paper_names), 64, 0},
    {17, 9, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, max_copies), 0, 0, 0},
    {18, 10, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, print_methods_count), offsetof(AllCapsRecord, print_methods), 4, 0},
    {19, 11, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, scale_selectable), 0, 0, 0},
    {20, 11, 1, CapsFieldKind::kShortPair, offsetof(AllCapsRecord, scale_max_first), 0, 0, 0},
    {21, 11, 1, CapsFieldKind::kShortPair, offsetof(AllCapsRecord, scale_min_first), 0, 0, 0},
    {22, 12, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, cover_sortable), 0, 0, 0},
    {23, 13, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, mark_paper), 0, 0, 0},
    {24, 14, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, nup), 0, 0, 0},
    {105, 14, 14, CapsFieldKind::kList, offsetof(AllCapsRecord, nup_type_ids_count), offsetof(AllCapsRecord, nup_type_ids), 4, 0},
    {106, 14, 14, CapsFieldKind::kList, offsetof(AllCapsRecord, nup_type_codes_count), offsetof(AllCapsRecord, nup_type_codes), 4, 0},
    {25, 15, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, duplex), 0, 0, 0},
    {26, 15, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, odd_margin_max), 0, 0, 0},
    {27, 15, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, odd_margin_min), 0, 0, 0},
    {28, 15, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, even_margin_max), 0, 0, 0},
    {29, 15, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, even_margin_min), 0, 0, 0},
    {103, 15, 14, CapsFieldKind::kList, offsetof(AllCapsRecord, duplex_type_ids_count), offsetof(AllCapsRecord, duplex_type_ids), 4, 0},
    {104, 15, 14, CapsFieldKind::kList, offsetof(AllCapsRecord, duplex_type_codes_count), offsetof(AllCapsRecord, duplex_type_codes), 4, 0},
    {30, 16, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, watermark_kinds_count), offsetof(AllCapsRecord, watermark_kinds), 4, 0},
    {31, 17, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, watermark), 0, 0, 0},
    {32, 17, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, stamp_ids_count), offsetof(AllCapsRecord, stamp_ids), 4, 31},
    {33, 17, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, stamp_names_count), offsetof(AllCapsRecord, stamp_names), 64, 31},
    {34, 18, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, shift_range), 0, 0, 0},
    {35, 18, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, shift_x_max), 0, 0, 34},
    {36, 18, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, shift_x_min), 0, 0, 34},
    {37, 18, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, shift_y_max), 0, 0, 34},
    {38, 18, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, shift_y_min), 0, 0, 34},
    {39, 19, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, sort_type_ids_count), offsetof(AllCapsRecord, sort_type_ids), 4, 0},
    {40, 20, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, staple_type_ids_count), offsetof(AllCapsRecord, staple_type_ids), 4, 0},
    {41, 21, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, punch_type_ids_count), offsetof(AllCapsRecord, punch_type_ids), 4, 0},
    {42, 22, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, output_direction), 0, 0, 0},
    {43, 23, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, output_orderly), 0, 0, 0},
    {44, 24, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, white_paper), 0, 0, 0},
    {45, 25, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, emulations_count), offsetof(AllCapsRecord, emulations), 4, 0},
    {46, 26, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, user_id), 0, 0, 0},
    {47, 27, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, print_area_codes_count), offsetof(AllCapsRecord, print_area_codes), 4, 0},
    {48, 28, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, paper_rotation), 0, 0, 0},
    {101, 28, 14, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, nup_layout), 0, 0, 0},
    {102, 28, 14, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, book_layout), 0, 0, 0},
    {49, 29, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, job_merge_plugin), 0, 0, 0},
    {50, 30, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, proof_storage), 0, 0, 0},
    {51, 31, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, locked_print_storage), 0, 0, 0},
    {52, 32, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, stored_print), 0, 0, 0},
    {53, 33, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, overlay_print), 0, 0, 0},
    {54, 34, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, resolution_codes_count), offsetof(AllCapsRecord, resolution_codes), 4, 0},
    {55, 35, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, cmyk_planes), 0, 0, 0},
    {56, 13, 1, CapsFieldKind::kList, offsetof(AllCapsRecord, mark_paper_types_count), offsetof(AllCapsRecord, mark_paper_types), 4, 0},
    {57, 36, 1, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, api_func_bit2), 0, 0, 0},
    {66, 20, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, staple_type_codes_count), offsetof(AllCapsRecord, staple_type_codes), 4, 0},
    {67, 21, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, punch_type_codes_count), offsetof(AllCapsRecord, punch_type_codes), 4, 0},
    {60, 38, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, adjust_mode), 0, 0, 0},
    {257, 257, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, adjust_object), 0, 0, 0},
    {61, 39, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, color_mode_codes_count), offsetof(AllCapsRecord, color_mode_codes), 4, 0},
    {62, 40, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, brightness), 0, 0, 0},
    {258, 40, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, brightness_max), 0, 0, 0},
    {259, 40, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, brightness_min), 0, 0, 0},
    {63, 41, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, contrast), 0, 0, 0},
    {260, 41, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, contrast_max), 0, 0, 0},
    {261, 41, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, contrast_min), 0, 0, 0},
    {64, 42, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, saturation), 0, 0, 0},
    {262, 42, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, saturation_max), 0, 0, 0},
    {263, 42, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, saturation_min), 0, 0, 0},
    {65, 43, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, color_balance), 0, 0, 0},
    {264, 43, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, color_balance_max), 0, 0, 0},
    {265, 43, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, color_balance_min), 0, 0, 0},
    {270, 258, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, user_macro), 0, 0, 0},
    {266, 259, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, print_macro_codes_count), offsetof(AllCapsRecord, print_macro_codes), 4, 0},
    {267, 259, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, print_macro_names_count), offsetof(AllCapsRecord, print_macro_names), 64, 0},
    {268, 260, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, balance_macro_codes_count), offsetof(AllCapsRecord, balance_macro_codes), 4, 0},
    {269, 260, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, balance_macro_names_count), offsetof(AllCapsRecord, balance_macro_names), 64, 0},
    {271, 261, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, quality_set_ids_count), offsetof(AllCapsRecord, quality_set_ids), 4, 0},
    {272, 261, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, quality_set_names_count), offsetof(AllCapsRecord, quality_set_names), 64, 0},
    {69, 45, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, a4_fit), 0, 0, 0},
    {273, 263, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, eco_color), 0, 0, 0},
    {274, 264, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, toner_save_page), 0, 0, 0},
    {275, 264, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, toner_save_codes_count), offsetof(AllCapsRecord, toner_save_codes), 4, 0},
    {70, 46, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, color_revision), 0, 0, 0},
    {71, 47, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, header_footer), 0, 0, 0},
    {72, 48, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, emf_spool), 0, 0, 0},
    {73, 49, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, image_print), 0, 0, 0},
    {74, 50, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, api_version_10), 0, 0, 0},
    {75, 51, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, fold_types_count), offsetof(AllCapsRecord, fold_types), 4, 0},
    {76, 19, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, separation_cycle_max), 0, 0, 0},
    {77, 16, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, two_plane_stamp_kinds_count), offsetof(AllCapsRecord, two_plane_stamp_kinds), 4, 0},
    {78, 16, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, watermark_order), 0, 0, 0},
    {79, 47, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, header_footer_order), 0, 0, 0},
    {80, 52, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, job_complete_notice), 0, 0, 0},
    {81, 53, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, job_error_notice), 0, 0, 0},
    {82, 54, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, authentication), 0, 0, 0},
    {84, 55, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, copy_protect), 0, 0, 0},
    {85, 56, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, preset_ids_count), offsetof(AllCapsRecord, preset_ids), 4, 0},
    {86, 56, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, preset_names_count), offsetof(AllCapsRecord, preset_names), 64, 0},
    {87, 57, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, preview), 0, 0, 0},
    {88, 58, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, manual_tray_orientation), 0, 0, 0},
    {89, 59, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, authentication_mode), 0, 0, 0},
    {90, 59, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, user_name_length), 0, 0, 0},
    {91, 59, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, password_length), 0, 0, 0},
    {92, 60, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, authentication_modes_count), offsetof(AllCapsRecord, authentication_modes), 4, 0},
    {93, 61, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, load_share_modes_count), offsetof(AllCapsRecord, load_share_modes), 4, 0},
    {94, 62, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, index_rotation), 0, 0, 0},
    {95, 63, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, api_version_13), 0, 0, 0},
    {96, 64, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, back_cover), 0, 0, 0},
    {97, 65, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, reverse_cover), 0, 0, 0},
    {98, 66, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, special_media), 0, 0, 0},
    {99, 67, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, chapter), 0, 0, 0},
    {100, 67, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, chapter_max), 0, 0, 0},
    {108, 68, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, edge_corner), 0, 0, 0},
    {109, 68, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, corner_positions_count), offsetof(AllCapsRecord, corner_positions), 4, 0},
    {110, 69, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, margin_overlap), 0, 0, 0},
    {111, 70, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, crop_marks), 0, 0, 0},
    {112, 71, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, creep), 0, 0, 0},
    {113, 71, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, creep_inside_max), 0, 0, 112},
    {114, 71, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, creep_inside_min), 0, 0, 112},
    {115, 71, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, creep_outside_max), 0, 0, 112},
    {116, 71, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, creep_outside_min), 0, 0, 112},
    {117, 72, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, paper_face), 0, 0, 0},
    {118, 73, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, api_func_bit9), 0, 0, 0},
    {119, 74, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, near_standard), 0, 0, 0},
    {120, 75, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, reduce_font), 0, 0, 0},
    {121, 76, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, pause_print), 0, 0, 0},
    {122, 77, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, save_print), 0, 0, 0},
    {123, 78, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, print_and_save), 0, 0, 0},
    {83, 10, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, job_password_length), 0, 0, 0},
    {276, 265, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, color_matching), 0, 0, 0},
    {277, 266, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, icm_type_codes_count), offsetof(AllCapsRecord, icm_type_codes), 4, 0},
    {278, 267, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, icm_intent_codes_count), offsetof(AllCapsRecord, icm_intent_codes), 4, 0},
    {279, 267, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, icm_intent_names_count), offsetof(AllCapsRecord, icm_intent_names), 64, 0},
    {280, 268, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, printer_side), 0, 0, 0},
    {281, 269, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, matching_mode_codes_count), offsetof(AllCapsRecord, matching_mode_codes), 4, 0},
    {282, 269, 6, CapsFieldKind::kList, offsetof(AllCapsRecord, matching_mode_names_count), offsetof(AllCapsRecord, matching_mode_names), 64, 0},
    {126, 79, 6, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, folding_unit), 0, 0, 0},
    {128, 80, 19, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, perfect_bind), 0, 0, 0},
    {131, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, adjust_vertical_max), 0, 0, 128},
    {132, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, adjust_vertical_min), 0, 0, 128},
    {133, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, adjust_horizontal_max), 0, 0, 128},
    {134, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, adjust_horizontal_min), 0, 0, 128},
    {135, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_head_max), 0, 0, 128},
    {136, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_head_min), 0, 0, 128},
    {137, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_tail_max), 0, 0, 128},
    {138, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_tail_min), 0, 0, 128},
    {139, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_fore_max), 0, 0, 128},
    {140, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_fore_min), 0, 0, 128},
    {141, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_width_max), 0, 0, 128},
    {142, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_width_min), 0, 0, 128},
    {143, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_adjust_max), 0, 0, 128},
    {144, 80, 19, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_adjust_min), 0, 0, 128},
    {129, 80, 19, CapsFieldKind::kList, offsetof(AllCapsRecord, body_print_ids_count), offsetof(AllCapsRecord, body_print_ids), 4, 128},
    {130, 80, 19, CapsFieldKind::kList, offsetof(AllCapsRecord, bind_tray_ids_count), offsetof(AllCapsRecord, bind_tray_ids), 4, 128},
    {145, 81, 21, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, cut_fore_edge), 0, 0, 0},
    {146, 81, 21, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_fore_edge_max), 0, 0, 145},
    {147, 81, 21, CapsFieldKind::kMagnitude, offsetof(AllCapsRecord, cut_fore_edge_min), 0, 0, 145},
    {148, 82, 21, CapsFieldKind::kAnswer, offsetof(AllCapsRecord, fold), 0, 0, 0},
};
// Counts the rows up to and including capability 57; the next row, for 66, is the first with
// version 6. A row inserted before that point needs this number raised, or the last row of the
// first part drops out at versions below 6.
inline constexpr size_t kAllCapsFieldsBelowVersion6 = 67;
// The 177 descriptors less the 3 disabled ids and less 0x30000, 0x40000 and 0x50000 make 171: each
// other capability has one row here.
static_assert(std::size(kAllCapsFields) == 171);

// The capability whose nonzero answer `capability` waits for, from the
// record's dependent fields: the record leaves the field 0 while that
// capability answers 0, and a direct question answers 0 alike (a cut range
// of a printer that cannot bind). 0 for none.
constexpr uint32_t ControllingCapability(uint32_t capability) {
  for (const AllCapsField& field : kAllCapsFields) {
    // The first match is final, also when its depends_on is 0: capability 113 gives 112, 131 gives
    // 128, and 112 itself gives 0, so one call is enough to find what to ask first.
    if (field.capability == capability) return field.depends_on;
  }
  // Also reached for ids that have no field row, such as 58 or 0x30000, so a 0 does not show that
  // the capability exists.
  return 0;
}

}  // namespace tqdxdrv
