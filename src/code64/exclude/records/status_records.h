// The status records of the driver settings API: one record in the caller's
// memory per status id, filled by the caller for TQDXDrvSetStatus and by the
// driver for TQDXDrvGetStatus. Outside programs compile against this header,
// so it needs nothing but the standard library, and every width, offset and
// signedness below is fixed: the static_asserts keep the host structures
// identical to the little-endian records.
//
// Conventions of every record:
// - Offset 0 is the u32 `StatusRecordVersion`: on a set the record version the
//   caller wrote the record for; on a read the driver writes it after filling
//   the record.
// - Text fields are 8-bit ANSI text ended by a NUL inside the field, so a
//   field of n bytes holds at most n - 1 characters.
// - Bytes that a layout does not name (reserved, padding) are neither read by
//   a set nor written by a read.
// - A record version that is newer than the first one only adds fields at the
//   end or fills fields that the older version leaves unused; the size of each
//   version is given below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The status records are little-endian records; this header maps them onto host structures."
#endif

namespace tqdxdrv {

// The status ids. Ids 36, 37, 44 and 258 to 261 carry no record and no name.
enum class StatusId : int32_t {
  SettingFileLoad = 1,
  DefaultSource = 2,
  MediaType = 3,
  OutputTray = 4,
  Color = 5,
  Orientation = 6,
  PaperSize = 7,
  OutputPaperSize = 8,
  Copies = 9,
  JobType = 10,
  Scale = 11,
  FrontCover = 12,
  MarkPaper = 13,
  Nup = 14,
  Duplex = 15,
  WatermarkDefinition = 16,
  Watermark = 17,
  MarginShift = 18,
  Sort = 19,
  Staple = 20,
  Punch = 21,
  OutputDirection = 22,
  OutputOrderly = 23,
  WhitePaper = 24,
  Emulation = 25,
  UserId = 26,
  PrintArea = 27,
  PaperRotation = 28,
  ActionMarge = 29,
  ActionProof = 30,
  ActionSecurity = 31,
  ActionStored = 32,
  ActionOverlay = 33,
  Resolution = 34,
  CmykPlanes = 35,
  AdjustMode = 38,
  ColorMode = 39,
  Brightness = 40,
  Contrast = 41,
  Saturation = 42,
  ColorBalance = 43,
  A4Fit = 45,
  ColorRevision = 46,
  HeaderFooter = 47,
  EmfSpool = 48,
  ImagePrint = 49,
  ExtendedCommand = 50,
  Fold = 51,
  JobCompleteNotice = 52,
  JobErrorNotice = 53,
  AuthenticationState = 54,
  CopyProtect = 55,
  Preset = 56,
  PreviewPrint = 57,
  ManualTrayOrientation = 58,
  AuthenticationUser = 59,
  AuthenticationMode = 60,
  LoadShare = 61,
  IndexRotation = 62,
  TrayInfo = 63,
  BackCover = 64,
  ReverseCover = 65,
  CoverMediaType = 66,
  Chapter = 67,
  EdgeCorner = 68,
  MarginOverlap = 69,
  CropMarks = 70,
  CreepMargin = 71,
  PaperFace = 72,
  PageSeparation = 73,
  NearStandard = 74,
  ReduceFont = 75,
  ActionPause = 76,
  ActionSave = 77,
  ActionPrintAndSave = 78,
  Folding = 79,
  PerfectBind = 80,
  CutForeEdge = 81,
  FoldOptions = 82,
  AdjustObject = 257,
  UserMacro = 262,
  EcoColor = 263,
  TonerSave = 264,
  ColorMatching = 265,
  IcmType = 266,
  IcmIntent = 267,
  PrinterSide = 268,
  ColorMatchingMode = 269,
};

// Record versions and sizes. The statuses not named here have one record
// version (1); most records are 32 bytes.
inline constexpr uint32_t kSmallRecordSize = 32;

// Newest record version of each status with more than one.
inline constexpr uint32_t kPaperSizeRecordVersion = 2;        // status 7
inline constexpr uint32_t kOutputPaperSizeRecordVersion = 3;  // status 8
inline constexpr uint32_t kJobTypeRecordVersion = 3;          // status 10
inline constexpr uint32_t kScaleRecordVersion = 2;            // status 11
inline constexpr uint32_t kNupRecordVersion = 2;              // status 14
inline constexpr uint32_t kWatermarkRecordVersion = 3;        // status 16
inline constexpr uint32_t kSortRecordVersion = 2;             // status 19
inline constexpr uint32_t kPaperRotationRecordVersion = 3;    // status 28
inline constexpr uint32_t kHeaderFooterRecordVersion = 2;     // status 47
inline constexpr uint32_t kPresetRecordVersion = 2;           // status 56 (it has no version 1)
inline constexpr uint32_t kChapterRecordVersion = 2;          // status 67

// Sizes of the records whose size changes with the version.
inline constexpr uint32_t kJobTypeRecordSizeV1 = 392;  // also the size of status 26's record
inline constexpr uint32_t kJobTypeRecordSizeV2 = 408;
inline constexpr uint32_t kJobTypeRecordSizeV3 = 484;
inline constexpr uint32_t kWatermarkRecordSizeV1 = 372;
inline constexpr uint32_t kWatermarkRecordSizeV2 = 412;
inline constexpr uint32_t kWatermarkRecordSizeV3 = 420;
inline constexpr uint32_t kHeaderFooterRecordSizeV1 = 104;
inline constexpr uint32_t kHeaderFooterRecordSizeV2 = 108;
inline constexpr uint32_t kChapterRecordSizeV1 = 36;
inline constexpr uint32_t kChapterRecordSizeV2 = 40;

// Sizes of the other records longer than 32 bytes.
inline constexpr uint32_t kExtendedCommandRecordSize = 300;
inline constexpr uint32_t kCopyProtectRecordSize = 172;
inline constexpr uint32_t kPresetRecordSize = 824;
inline constexpr uint32_t kAuthenticationUserRecordSize = 524;
inline constexpr uint32_t kAuthenticationModeRecordSize = 44;
inline constexpr uint32_t kTrayInfoRecordSize = 56;
inline constexpr uint32_t kPerfectBindRecordSize = 56;

// ---------------------------------------------------------------------------
// Shared 32-byte layouts

// One item's value (statuses 2-6, 9, 22-25, 27, 29-34, 38, 45, 48, 49, 52-54,
// 57, 61, 62, 66, 69, 72-78, 257, 263, 265, 266, 268).
struct ValueRecord {
  uint32_t StatusRecordVersion;
  int32_t value;
  uint8_t reserved_8[24];
};

// A value with the status's function switch (statuses 20, 21, 51, 68, 264).
struct SwitchValueRecord {
  uint32_t StatusRecordVersion;
  int32_t value;
  uint8_t reserved_8[20];
  int32_t function_switch;  // 0 off, nonzero on
};

// A colour adjustment that may differ per object kind (statuses 39-42, 46,
// 267, 269). A set reads only `value`; a read fills all four.
struct AdjustRecord {
  uint32_t StatusRecordVersion;
  uint8_t reserved_4[4];
  int16_t value;        // set: the value to store; read: the general value
  int16_t text_value;   // read only
  int16_t line_value;   // read only
  int16_t image_value;  // read only
  uint8_t reserved_16[16];
};

struct ColorBalanceTriple {
  int16_t red;
  int16_t green;
  int16_t blue;
};

// Status 43. A set reads `general`; a read fills all four triples.
struct ColorBalanceRecord {
  uint32_t StatusRecordVersion;
  uint8_t reserved_4[4];
  ColorBalanceTriple general;
  ColorBalanceTriple text;
  ColorBalanceTriple line;
  ColorBalanceTriple image;
};

// ---------------------------------------------------------------------------
// Per-status 32-byte layouts. "Version n" marks fields that only records
// of that version or later carry.

// Status 7. Width and length are display lengths.
struct PaperSizeRecord {
  uint32_t StatusRecordVersion;
  int32_t paper_size;  // 256 = custom size
  int32_t width;
  int32_t length;
  int32_t custom_orientation;  // version 2
  uint8_t reserved_20[12];
};

// Status 8. Width and length are display lengths.
struct OutputPaperSizeRecord {
  uint32_t StatusRecordVersion;
  int32_t output_size;  // 1024 same as the document, 448 free size, 384-393 registered sizes
  int32_t width;        // version 2
  int32_t length;       // version 2
  int32_t free_size_orientation;  // version 3
  uint8_t reserved_20[12];
};

// Status 11.
struct ScaleRecord {
  uint32_t StatusRecordVersion;
  int32_t scale_type;
  int32_t horizontal_scale;
  int32_t vertical_scale;
  int32_t centering;  // version 2
  uint8_t reserved_20[8];
  int32_t function_switch;
};

// Status 12.
struct FrontCoverRecord {
  uint32_t StatusRecordVersion;
  int32_t cover_type;
  int32_t cover_tray;
  uint8_t reserved_12[16];
  int32_t function_switch;
};

// Status 13.
struct MarkPaperRecord {
  uint32_t StatusRecordVersion;
  int32_t paper_type;
  int32_t tray;
  uint8_t reserved_12[16];
  int32_t function_switch;
};

// Status 14.
struct NupRecord {
  uint32_t StatusRecordVersion;
  uint32_t layout;
  int32_t separating_line;  // version 2, layouts below 32769
  uint8_t reserved_12[16];
  int32_t function_switch;
};

// Status 15. The binding margins are 0.1 mm lengths.
struct DuplexRecord {
  uint32_t StatusRecordVersion;
  int32_t duplex_type;
  int32_t odd_binding_margin;
  int32_t even_binding_margin;
  uint8_t reserved_16[12];
  int32_t function_switch;
};

// Status 17.
struct WatermarkChoiceRecord {
  uint32_t StatusRecordVersion;
  int32_t watermark_number;  // 1-based, 256 = the user-macro watermark
  uint8_t reserved_8[20];
  int32_t function_switch;
};

// Status 18. The shifts are 0.1 mm lengths.
struct MarginShiftRecord {
  uint32_t StatusRecordVersion;
  int32_t direction;
  int32_t horizontal_shift;
  int32_t vertical_shift;
  uint8_t reserved_16[16];
};

// Status 19.
struct SortRecord {
  uint32_t StatusRecordVersion;
  int32_t sort_type;
  int32_t separation_sheet;        // version 2
  int32_t separation_sheet_cycle;  // version 2
  uint8_t reserved_16[12];
  int32_t function_switch;
};

// Status 28.
struct PaperRotationRecord {
  uint32_t StatusRecordVersion;
  int32_t rotation;
  int32_t rotation_mode;         // version 2: 1 printer, 2 emulation
  int32_t nup_layout_rotation;   // version 3: 1 natural, 2 shrink, 3 new page
  int32_t book_layout_rotation;  // version 3: 1 natural, 2 shrink
  uint8_t reserved_20[12];
};

// Status 35: plane use of each colour.
struct CmykPlanesRecord {
  uint32_t StatusRecordVersion;
  int32_t cyan;
  int32_t magenta;
  int32_t yellow;
  int32_t black;
  uint8_t reserved_20[12];
};

// Status 58.
struct ManualTrayOrientationRecord {
  uint32_t StatusRecordVersion;
  int32_t function_value;  // 0 off
  int32_t orientation;
  uint8_t reserved_12[20];
};

// Status 64.
struct BackCoverRecord {
  uint32_t StatusRecordVersion;
  int32_t kind;  // 0 off, 1, 2, 3
  int32_t tray;
  int32_t reverse_cover_outside;
  uint8_t reserved_16[16];
};

// Status 65.
struct ReverseCoverRecord {
  uint32_t StatusRecordVersion;
  int32_t kind;  // 0 off, 1, 2
  int32_t tray;
  int32_t reverse_cover_outside;
  uint8_t reserved_16[16];
};

// Status 70.
struct CropMarksRecord {
  uint32_t StatusRecordVersion;
  int32_t crop_marks;
  int32_t crop_marks_first;
  uint8_t reserved_12[20];
};

// Status 71. The creeps are 0.1 mm lengths.
struct CreepMarginRecord {
  uint32_t StatusRecordVersion;
  int32_t inside_creep;
  int32_t outside_creep;
  uint8_t reserved_12[20];
};

// Status 79.
inline constexpr uint32_t kFoldingPunchFlag = 0x1;
inline constexpr uint32_t kFoldingCornerFlag = 0x2;

struct FoldingRecord {
  uint32_t StatusRecordVersion;
  int32_t folding_type;  // 255 = folding off
  int32_t sub_type;      // for folding types 5, 6 and 7
  uint32_t flags;        // kFoldingPunchFlag, kFoldingCornerFlag
  uint8_t reserved_16[16];
};

// Status 81. The cut position is a 0.1 mm length.
struct CutForeEdgeRecord {
  uint32_t StatusRecordVersion;
  int32_t function_switch;
  int32_t cut_position;
  uint8_t reserved_12[20];
};

// Status 82.
struct FoldOptionsRecord {
  uint32_t StatusRecordVersion;
  int32_t function_switch;
  int32_t fold_stamp;
  int32_t fold_type;
  int32_t ping_fold;
  uint8_t reserved_20[12];
};

// Status 262.
struct UserMacroRecord {
  uint32_t StatusRecordVersion;
  int32_t print_macro;
  int32_t balance_macro;
  int32_t user_print_macro;
  uint8_t reserved_16[12];
  int32_t use_user_macro;
};

// ---------------------------------------------------------------------------
// Longer layouts

// Status 10 (status 26 uses the first kJobTypeRecordSizeV1 bytes: the flags
// and the user id). `field_flags` says which fields the caller gives (set) or
// the driver filled (read).
inline constexpr uint32_t kJobFieldUserId = 0x1;
inline constexpr uint32_t kJobFieldJobPassword = 0x2;
inline constexpr uint32_t kJobFieldStoredPassword = 0x4;
inline constexpr uint32_t kJobFieldOwnerName = 0x8;
inline constexpr uint32_t kJobFieldDocumentName = 0x10;
inline constexpr uint32_t kJobFieldMergeFileName = 0x20;
inline constexpr uint32_t kJobFieldOverlayFile = 0x40;
inline constexpr uint32_t kJobFieldLongJobPassword = 0x80;
inline constexpr uint32_t kJobFieldLongStoredPassword = 0x100;
inline constexpr uint32_t kJobFieldHoldDocumentName = 0x200;
inline constexpr uint32_t kJobFieldSaveDocumentName = 0x400;
inline constexpr uint32_t kJobFieldSaveStoredPassword = 0x800;
inline constexpr uint32_t kJobFieldPrintSaveDocumentName = 0x1000;
inline constexpr uint32_t kJobFieldPrintSaveStoredPassword = 0x2000;
inline constexpr uint32_t kJobFieldSharedPrinterData = 0x4000;

struct JobTypeRecord {
  uint32_t StatusRecordVersion;
  int32_t job_type;  // 0 normal, 1 locked, 2 proof, 3 stored, 5 merge, 7 overlay, 8 hold, 9 save, 10 print and save
  uint32_t field_flags;
  char user_id[9];
  char job_password[5];     // 4 digits
  char stored_password[5];  // 4 digits
  char owner_name[17];
  char document_name[17];
  char merge_file_name[65];
  char overlay_file[260];
  // Version 2 (bytes 390-391 of a version 1 record are padding).
  char long_job_password[9];     // 4 to 8 digits
  char long_stored_password[9];  // 4 to 8 digits
  // Version 3; the texts are filled by a read only.
  char hold_document_name[17];
  char save_document_name[17];
  char save_stored_password[9];
  char print_save_document_name[17];
  char print_save_stored_password[9];
  uint8_t padding_477[3];
  int32_t shared_printer_data;
};

// Status 16: the definition of the current watermark.
inline constexpr uint32_t kWatermarkTileRotatedFlag = 0x1;

struct WatermarkRecord {
  uint32_t StatusRecordVersion;
  int32_t kind;  // 0 off, 1 text, 2 image, 3 overlay, 128 secure pattern
  int32_t position;
  int32_t opaque;  // 0 or 1
  int32_t pages;   // 0 or 1
  int32_t font_style;
  int32_t effect;
  int32_t color_id;  // 0-6
  int32_t density;   // 0-100
  int32_t size;      // font point for a text, scale for an image
  int32_t angle;
  char text[33];
  char font_name[32];
  char image_file[260];
  uint8_t padding_369[3];
  // Version 2: the secure pattern with a text.
  int32_t line_pitch;
  int32_t text_pattern;
  int32_t tile_pattern;
  int32_t tile_color_id;
  int32_t tile_density;  // 0-100
  int32_t tile_mask;
  uint32_t tile_flags;  // kWatermarkTileRotatedFlag
  int32_t secure_pattern;
  uint8_t reserved_404[8];  // read as 0
  // Version 3.
  int32_t two_plane_print;  // 0 or 1
  int32_t print_order;      // 0 or 1
};

// Status 47.
inline constexpr uint32_t kHeaderFooterDateFlag = 0x1;
inline constexpr uint32_t kHeaderFooterPageFlag = 0x2;
inline constexpr uint32_t kHeaderFooterStringFlag = 0x4;

struct HeaderFooterRecord {
  uint32_t StatusRecordVersion;
  uint32_t flags;  // kHeaderFooterDateFlag, kHeaderFooterPageFlag, kHeaderFooterStringFlag
  char font_name[32];
  int32_t font_point;
  int32_t date_position;
  int32_t date_form;
  int32_t page_position;
  int32_t page_form;
  int32_t string_position;
  int32_t string_form;  // 2 = `text`
  char text[33];
  uint8_t padding_101[3];
  int32_t print_order;  // version 2
};

// Status 50. Bytes 8-39 hold either the driver version text (command 0,
// read) or the values of commands 245-256.
struct ExtendedCommandValues {
  uint8_t reserved_8[16];
  int32_t value;         // record offset 24
  int32_t second_value;  // record offset 28: commands 245 and 248
  uint8_t reserved_32[8];
};

union ExtendedCommandBody {
  char driver_version[32];
  ExtendedCommandValues values;
};

struct ExtendedCommandRecord {
  uint32_t StatusRecordVersion;
  int32_t command;  // 0, 245-254, 256
  ExtendedCommandBody body;
  char text[260];  // command 0 the core version, 246 the user code, 256 the tracking id
};

// Status 55.
struct CopyProtectRecord {
  uint32_t StatusRecordVersion;
  int32_t kind;  // 0 off, 1 copy guard only, 2 pattern, 3 pattern with copy guard
  int32_t color;
  int32_t density;
  int32_t tile_mask;       // 0 = no mask
  int32_t switch_pattern;  // 0 or 1
  char text[65];
  char font_name[32];
  uint8_t padding_121[3];
  int32_t font_point;
  int32_t font_style;
  int32_t angle;
  int32_t position;  // 64 = repeated over the page
  int32_t line_pitch;
  int32_t reversed;  // 0 or 1
  int32_t edge;      // 0 none, 3 outline, 255 white background
  uint8_t reserved_152[20];
};

// Statuses 1 and 56.
struct PresetRecord {
  uint32_t StatusRecordVersion;
  char setting_file[260];  // status 1
  char name[37];
  char comment[513];  // line breaks as CR LF
  uint8_t padding_814[2];
  int32_t preset_number;  // status 56: 1-based; a read gives 0 for the current preset
  uint8_t padding_820[4];
};

// Status 59.
struct AuthenticationUserRecord {
  uint32_t StatusRecordVersion;
  int32_t mode;  // read: 0, 1, 2 as status 54
  char user_name[257];
  char password[259];
};

// Status 60.
struct AuthenticationModeRecord {
  uint32_t StatusRecordVersion;
  int32_t mode;  // 0 off, 1 on, 2 on and secure
  char network_key[33];  // mode 2 only
  uint8_t padding_41[3];
};

// Custom-size limits of a tray for one orientation, display lengths.
struct TrayCustomSizeLimits {
  int32_t max_length;
  int32_t min_length;
  int32_t max_width;
  int32_t min_width;
};

// Status 63 (read only).
struct TrayInfoRecord {
  uint32_t StatusRecordVersion;
  int32_t tray;  // input: a dmDefaultSource value
  int32_t paper;
  int32_t orientation;
  int32_t media;
  int32_t lock;
  TrayCustomSizeLimits orientation1_limits;
  TrayCustomSizeLimits other_limits;
};

// Status 67.
struct ChapterStatusRecord {
  uint32_t StatusRecordVersion;
  int32_t chapter_switch;  // 0 or 1
  int32_t operation;       // set: 0 switch only, 1 add, 2 delete, 3 delete all
  int32_t chapter_count;   // read
  int32_t chapter_number;  // 1-based (delete; read: 0 = none)
  int32_t start_page;      // 1-30000
  int32_t kind;            // 0, 1 or 3
  int32_t tray;
  int32_t print;     // 0, 1 or 2
  int32_t end_page;  // version 2: end of a page range (kind 3)
};

// Status 80. Offsets 28-52 are display lengths.
struct PerfectBindRecord {
  uint32_t StatusRecordVersion;
  int32_t function_switch;
  int32_t body_print;
  int32_t binding_position;
  int32_t cut_option;  // 1 fore edge, 2 width, 3 head, tail and fore edge, 4 finishing size
  int32_t finishing_size;
  int32_t tray;
  int32_t vertical_adjustment;
  int32_t horizontal_adjustment;
  int32_t head_cut;
  int32_t tail_cut;
  int32_t fore_edge_cut;
  int32_t cut_width;
  int32_t cut_adjustment;
};

// ---------------------------------------------------------------------------
// The layouts as the records fix them.

#define TQDX_RECORD_FIELD(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)

static_assert(sizeof(ValueRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(ValueRecord, StatusRecordVersion, 0);
TQDX_RECORD_FIELD(ValueRecord, value, 4);

static_assert(sizeof(SwitchValueRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(SwitchValueRecord, value, 4);
TQDX_RECORD_FIELD(SwitchValueRecord, function_switch, 28);

static_assert(sizeof(AdjustRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(AdjustRecord, value, 8);
TQDX_RECORD_FIELD(AdjustRecord, text_value, 10);
TQDX_RECORD_FIELD(AdjustRecord, line_value, 12);
TQDX_RECORD_FIELD(AdjustRecord, image_value, 14);

static_assert(sizeof(ColorBalanceTriple) == 6);
static_assert(sizeof(ColorBalanceRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(ColorBalanceRecord, general, 8);
TQDX_RECORD_FIELD(ColorBalanceRecord, text, 14);
TQDX_RECORD_FIELD(ColorBalanceRecord, line, 20);
TQDX_RECORD_FIELD(ColorBalanceRecord, image, 26);

static_assert(sizeof(PaperSizeRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(PaperSizeRecord, paper_size, 4);
TQDX_RECORD_FIELD(PaperSizeRecord, width, 8);
TQDX_RECORD_FIELD(PaperSizeRecord, length, 12);
TQDX_RECORD_FIELD(PaperSizeRecord, custom_orientation, 16);

static_assert(sizeof(OutputPaperSizeRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(OutputPaperSizeRecord, output_size, 4);
TQDX_RECORD_FIELD(OutputPaperSizeRecord, width, 8);
TQDX_RECORD_FIELD(OutputPaperSizeRecord, length, 12);
TQDX_RECORD_FIELD(OutputPaperSizeRecord, free_size_orientation, 16);

static_assert(sizeof(ScaleRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(ScaleRecord, scale_type, 4);
TQDX_RECORD_FIELD(ScaleRecord, horizontal_scale, 8);
TQDX_RECORD_FIELD(ScaleRecord, vertical_scale, 12);
TQDX_RECORD_FIELD(ScaleRecord, centering, 16);
TQDX_RECORD_FIELD(ScaleRecord, function_switch, 28);

static_assert(sizeof(FrontCoverRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(FrontCoverRecord, cover_type, 4);
TQDX_RECORD_FIELD(FrontCoverRecord, cover_tray, 8);
TQDX_RECORD_FIELD(FrontCoverRecord, function_switch, 28);

static_assert(sizeof(MarkPaperRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(MarkPaperRecord, paper_type, 4);
TQDX_RECORD_FIELD(MarkPaperRecord, tray, 8);
TQDX_RECORD_FIELD(MarkPaperRecord, function_switch, 28);

static_assert(sizeof(NupRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(NupRecord, layout, 4);
TQDX_RECORD_FIELD(NupRecord, separating_line, 8);
TQDX_RECORD_FIELD(NupRecord, function_switch, 28);

static_assert(sizeof(DuplexRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(DuplexRecord, duplex_type, 4);
TQDX_RECORD_FIELD(DuplexRecord, odd_binding_margin, 8);
TQDX_RECORD_FIELD(DuplexRecord, even_binding_margin, 12);
TQDX_RECORD_FIELD(DuplexRecord, function_switch, 28);

static_assert(sizeof(WatermarkChoiceRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(WatermarkChoiceRecord, watermark_number, 4);
TQDX_RECORD_FIELD(WatermarkChoiceRecord, function_switch, 28);

static_assert(sizeof(MarginShiftRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(MarginShiftRecord, direction, 4);
TQDX_RECORD_FIELD(MarginShiftRecord, horizontal_shift, 8);
TQDX_RECORD_FIELD(MarginShiftRecord, vertical_shift, 12);

static_assert(sizeof(SortRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(SortRecord, sort_type, 4);
TQDX_RECORD_FIELD(SortRecord, separation_sheet, 8);
TQDX_RECORD_FIELD(SortRecord, separation_sheet_cycle, 12);
TQDX_RECORD_FIELD(SortRecord, function_switch, 28);

static_assert(sizeof(PaperRotationRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(PaperRotationRecord, rotation, 4);
TQDX_RECORD_FIELD(PaperRotationRecord, rotation_mode, 8);
TQDX_RECORD_FIELD(PaperRotationRecord, nup_layout_rotation, 12);
TQDX_RECORD_FIELD(PaperRotationRecord, book_layout_rotation, 16);

static_assert(sizeof(CmykPlanesRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(CmykPlanesRecord, cyan, 4);
TQDX_RECORD_FIELD(CmykPlanesRecord, magenta, 8);
TQDX_RECORD_FIELD(CmykPlanesRecord, yellow, 12);
TQDX_RECORD_FIELD(CmykPlanesRecord, black, 16);

static_assert(sizeof(ManualTrayOrientationRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(ManualTrayOrientationRecord, function_value, 4);
TQDX_RECORD_FIELD(ManualTrayOrientationRecord, orientation, 8);

static_assert(sizeof(BackCoverRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(BackCoverRecord, kind, 4);
TQDX_RECORD_FIELD(BackCoverRecord, tray, 8);
TQDX_RECORD_FIELD(BackCoverRecord, reverse_cover_outside, 12);

static_assert(sizeof(ReverseCoverRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(ReverseCoverRecord, kind, 4);
TQDX_RECORD_FIELD(ReverseCoverRecord, tray, 8);
TQDX_RECORD_FIELD(ReverseCoverRecord, reverse_cover_outside, 12);

static_assert(sizeof(CropMarksRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(CropMarksRecord, crop_marks, 4);
TQDX_RECORD_FIELD(CropMarksRecord, crop_marks_first, 8);

static_assert(sizeof(CreepMarginRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(CreepMarginRecord, inside_creep, 4);
TQDX_RECORD_FIELD(CreepMarginRecord, outside_creep, 8);

static_assert(sizeof(FoldingRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(FoldingRecord, folding_type, 4);
TQDX_RECORD_FIELD(FoldingRecord, sub_type, 8);
TQDX_RECORD_FIELD(FoldingRecord, flags, 12);

static_assert(sizeof(CutForeEdgeRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(CutForeEdgeRecord, function_switch, 4);
TQDX_RECORD_FIELD(CutForeEdgeRecord, cut_position, 8);

static_assert(sizeof(FoldOptionsRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(FoldOptionsRecord, function_switch, 4);
TQDX_RECORD_FIELD(FoldOptionsRecord, fold_stamp, 8);
TQDX_RECORD_FIELD(FoldOptionsRecord, fold_type, 12);
TQDX_RECORD_FIELD(FoldOptionsRecord, ping_fold, 16);

static_assert(sizeof(UserMacroRecord) == kSmallRecordSize);
TQDX_RECORD_FIELD(UserMacroRecord, print_macro, 4);
TQDX_RECORD_FIELD(UserMacroRecord, balance_macro, 8);
TQDX_RECORD_FIELD(UserMacroRecord, user_print_macro, 12);
TQDX_RECORD_FIELD(UserMacroRecord, use_user_macro, 28);

static_assert(sizeof(JobTypeRecord) == kJobTypeRecordSizeV3);
TQDX_RECORD_FIELD(JobTypeRecord, job_type, 4);
TQDX_RECORD_FIELD(JobTypeRecord, field_flags, 8);
TQDX_RECORD_FIELD(JobTypeRecord, user_id, 12);
TQDX_RECORD_FIELD(JobTypeRecord, job_password, 21);
TQDX_RECORD_FIELD(JobTypeRecord, stored_password, 26);
TQDX_RECORD_FIELD(JobTypeRecord, owner_name, 31);
TQDX_RECORD_FIELD(JobTypeRecord, document_name, 48);
TQDX_RECORD_FIELD(JobTypeRecord, merge_file_name, 65);
TQDX_RECORD_FIELD(JobTypeRecord, overlay_file, 130);
TQDX_RECORD_FIELD(JobTypeRecord, long_job_password, 390);
TQDX_RECORD_FIELD(JobTypeRecord, long_stored_password, 399);
TQDX_RECORD_FIELD(JobTypeRecord, hold_document_name, 408);
TQDX_RECORD_FIELD(JobTypeRecord, save_document_name, 425);
TQDX_RECORD_FIELD(JobTypeRecord, save_stored_password, 442);
TQDX_RECORD_FIELD(JobTypeRecord, print_save_document_name, 451);
TQDX_RECORD_FIELD(JobTypeRecord, print_save_stored_password, 468);
TQDX_RECORD_FIELD(JobTypeRecord, shared_printer_data, 480);
static_assert(offsetof(JobTypeRecord, overlay_file) + sizeof(JobTypeRecord::overlay_file) + 2 == kJobTypeRecordSizeV1);
static_assert(offsetof(JobTypeRecord, hold_document_name) == kJobTypeRecordSizeV2);

static_assert(sizeof(WatermarkRecord) == kWatermarkRecordSizeV3);
TQDX_RECORD_FIELD(WatermarkRecord, kind, 4);
TQDX_RECORD_FIELD(WatermarkRecord, position, 8);
TQDX_RECORD_FIELD(WatermarkRecord, opaque, 12);
TQDX_RECORD_FIELD(WatermarkRecord, pages, 16);
TQDX_RECORD_FIELD(WatermarkRecord, font_style, 20);
TQDX_RECORD_FIELD(WatermarkRecord, effect, 24);
TQDX_RECORD_FIELD(WatermarkRecord, color_id, 28);
TQDX_RECORD_FIELD(WatermarkRecord, density, 32);
TQDX_RECORD_FIELD(WatermarkRecord, size, 36);
TQDX_RECORD_FIELD(WatermarkRecord, angle, 40);
TQDX_RECORD_FIELD(WatermarkRecord, text, 44);
TQDX_RECORD_FIELD(WatermarkRecord, font_name, 77);
TQDX_RECORD_FIELD(WatermarkRecord, image_file, 109);
TQDX_RECORD_FIELD(WatermarkRecord, line_pitch, kWatermarkRecordSizeV1);
TQDX_RECORD_FIELD(WatermarkRecord, text_pattern, 376);
TQDX_RECORD_FIELD(WatermarkRecord, tile_pattern, 380);
TQDX_RECORD_FIELD(WatermarkRecord, tile_color_id, 384);
TQDX_RECORD_FIELD(WatermarkRecord, tile_density, 388);
TQDX_RECORD_FIELD(WatermarkRecord, tile_mask, 392);
TQDX_RECORD_FIELD(WatermarkRecord, tile_flags, 396);
TQDX_RECORD_FIELD(WatermarkRecord, secure_pattern, 400);
TQDX_RECORD_FIELD(WatermarkRecord, reserved_404, 404);
TQDX_RECORD_FIELD(WatermarkRecord, two_plane_print, kWatermarkRecordSizeV2);
TQDX_RECORD_FIELD(WatermarkRecord, print_order, 416);

static_assert(sizeof(HeaderFooterRecord) == kHeaderFooterRecordSizeV2);
TQDX_RECORD_FIELD(HeaderFooterRecord, flags, 4);
TQDX_RECORD_FIELD(HeaderFooterRecord, font_name, 8);
TQDX_RECORD_FIELD(HeaderFooterRecord, font_point, 40);
TQDX_RECORD_FIELD(HeaderFooterRecord, date_position, 44);
TQDX_RECORD_FIELD(HeaderFooterRecord, date_form, 48);
TQDX_RECORD_FIELD(HeaderFooterRecord, page_position, 52);
TQDX_RECORD_FIELD(HeaderFooterRecord, page_form, 56);
TQDX_RECORD_FIELD(HeaderFooterRecord, string_position, 60);
TQDX_RECORD_FIELD(HeaderFooterRecord, string_form, 64);
TQDX_RECORD_FIELD(HeaderFooterRecord, text, 68);
TQDX_RECORD_FIELD(HeaderFooterRecord, print_order, kHeaderFooterRecordSizeV1);

static_assert(sizeof(ExtendedCommandValues) == 32);
static_assert(offsetof(ExtendedCommandValues, value) == 16);
static_assert(offsetof(ExtendedCommandValues, second_value) == 20);
static_assert(sizeof(ExtendedCommandBody) == 32);
static_assert(sizeof(ExtendedCommandRecord) == kExtendedCommandRecordSize);
TQDX_RECORD_FIELD(ExtendedCommandRecord, command, 4);
TQDX_RECORD_FIELD(ExtendedCommandRecord, body, 8);
TQDX_RECORD_FIELD(ExtendedCommandRecord, text, 40);

static_assert(sizeof(CopyProtectRecord) == kCopyProtectRecordSize);
TQDX_RECORD_FIELD(CopyProtectRecord, kind, 4);
TQDX_RECORD_FIELD(CopyProtectRecord, color, 8);
TQDX_RECORD_FIELD(CopyProtectRecord, density, 12);
TQDX_RECORD_FIELD(CopyProtectRecord, tile_mask, 16);
TQDX_RECORD_FIELD(CopyProtectRecord, switch_pattern, 20);
TQDX_RECORD_FIELD(CopyProtectRecord, text, 24);
TQDX_RECORD_FIELD(CopyProtectRecord, font_name, 89);
TQDX_RECORD_FIELD(CopyProtectRecord, font_point, 124);
TQDX_RECORD_FIELD(CopyProtectRecord, font_style, 128);
TQDX_RECORD_FIELD(CopyProtectRecord, angle, 132);
TQDX_RECORD_FIELD(CopyProtectRecord, position, 136);
TQDX_RECORD_FIELD(CopyProtectRecord, line_pitch, 140);
TQDX_RECORD_FIELD(CopyProtectRecord, reversed, 144);
TQDX_RECORD_FIELD(CopyProtectRecord, edge, 148);
TQDX_RECORD_FIELD(CopyProtectRecord, reserved_152, 152);

static_assert(sizeof(PresetRecord) == kPresetRecordSize);
TQDX_RECORD_FIELD(PresetRecord, setting_file, 4);
TQDX_RECORD_FIELD(PresetRecord, name, 264);
TQDX_RECORD_FIELD(PresetRecord, comment, 301);
TQDX_RECORD_FIELD(PresetRecord, preset_number, 816);

static_assert(sizeof(AuthenticationUserRecord) == kAuthenticationUserRecordSize);
TQDX_RECORD_FIELD(AuthenticationUserRecord, mode, 4);
TQDX_RECORD_FIELD(AuthenticationUserRecord, user_name, 8);
TQDX_RECORD_FIELD(AuthenticationUserRecord, password, 265);

static_assert(sizeof(AuthenticationModeRecord) == kAuthenticationModeRecordSize);
TQDX_RECORD_FIELD(AuthenticationModeRecord, mode, 4);
TQDX_RECORD_FIELD(AuthenticationModeRecord, network_key, 8);

static_assert(sizeof(TrayCustomSizeLimits) == 16);
static_assert(sizeof(TrayInfoRecord) == kTrayInfoRecordSize);
TQDX_RECORD_FIELD(TrayInfoRecord, tray, 4);
TQDX_RECORD_FIELD(TrayInfoRecord, paper, 8);
TQDX_RECORD_FIELD(TrayInfoRecord, orientation, 12);
TQDX_RECORD_FIELD(TrayInfoRecord, media, 16);
TQDX_RECORD_FIELD(TrayInfoRecord, lock, 20);
TQDX_RECORD_FIELD(TrayInfoRecord, orientation1_limits, 24);
TQDX_RECORD_FIELD(TrayInfoRecord, other_limits, 40);

static_assert(sizeof(ChapterStatusRecord) == kChapterRecordSizeV2);
TQDX_RECORD_FIELD(ChapterStatusRecord, chapter_switch, 4);
TQDX_RECORD_FIELD(ChapterStatusRecord, operation, 8);
TQDX_RECORD_FIELD(ChapterStatusRecord, chapter_count, 12);
TQDX_RECORD_FIELD(ChapterStatusRecord, chapter_number, 16);
TQDX_RECORD_FIELD(ChapterStatusRecord, start_page, 20);
TQDX_RECORD_FIELD(ChapterStatusRecord, kind, 24);
TQDX_RECORD_FIELD(ChapterStatusRecord, tray, 28);
TQDX_RECORD_FIELD(ChapterStatusRecord, print, 32);
TQDX_RECORD_FIELD(ChapterStatusRecord, end_page, kChapterRecordSizeV1);

static_assert(sizeof(PerfectBindRecord) == kPerfectBindRecordSize);
TQDX_RECORD_FIELD(PerfectBindRecord, function_switch, 4);
TQDX_RECORD_FIELD(PerfectBindRecord, body_print, 8);
TQDX_RECORD_FIELD(PerfectBindRecord, binding_position, 12);
TQDX_RECORD_FIELD(PerfectBindRecord, cut_option, 16);
TQDX_RECORD_FIELD(PerfectBindRecord, finishing_size, 20);
TQDX_RECORD_FIELD(PerfectBindRecord, tray, 24);
TQDX_RECORD_FIELD(PerfectBindRecord, vertical_adjustment, 28);
TQDX_RECORD_FIELD(PerfectBindRecord, horizontal_adjustment, 32);
TQDX_RECORD_FIELD(PerfectBindRecord, head_cut, 36);
TQDX_RECORD_FIELD(PerfectBindRecord, tail_cut, 40);
TQDX_RECORD_FIELD(PerfectBindRecord, fore_edge_cut, 44);
TQDX_RECORD_FIELD(PerfectBindRecord, cut_width, 48);
TQDX_RECORD_FIELD(PerfectBindRecord, cut_adjustment, 52);

#undef TQDX_RECORD_FIELD

// ---------------------------------------------------------------------------
// The names of the status ids, as callers and tools spell them. Ids without
// a record carry no name.

struct StatusIdName {
  StatusId id;
  const char* name;
};

inline constexpr StatusIdName kStatusIdNames[] = {
    {StatusId::SettingFileLoad, "SettingFileLoad"},
    {StatusId::DefaultSource, "DefaultSource"},
    {StatusId::MediaType, "MediaType"},
    {StatusId::OutputTray, "OutputTray"},
    {StatusId::Color, "Color"},
    {StatusId::Orientation, "Orientation"},
    {StatusId::PaperSize, "PaperSize"},
    {StatusId::OutputPaperSize, "OutputPaperSize"},
    {StatusId::Copies, "Copies"},
    {StatusId::JobType, "JobType"},
    {StatusId::Scale, "Scale"},
    {StatusId::FrontCover, "FrontCover"},
    {StatusId::MarkPaper, "MarkPaper"},
    {StatusId::Nup, "Nup"},
    {StatusId::Duplex, "Duplex"},
    {StatusId::WatermarkDefinition, "WatermarkDefinition"},
    {StatusId::Watermark, "Watermark"},
    {StatusId::MarginShift, "MarginShift"},
    {StatusId::Sort, "Sort"},
    {StatusId::Staple, "Staple"},
    {StatusId::Punch, "Punch"},
    {StatusId::OutputDirection, "OutputDirection"},
    {StatusId::OutputOrderly, "OutputOrderly"},
    {StatusId::WhitePaper, "WhitePaper"},
    {StatusId::Emulation, "Emulation"},
    {StatusId::UserId, "UserId"},
    {StatusId::PrintArea, "PrintArea"},
    {StatusId::PaperRotation, "PaperRotation"},
    {StatusId::ActionMarge, "ActionMarge"},
    {StatusId::ActionProof, "ActionProof"},
    {StatusId::ActionSecurity, "ActionSecurity"},
    {StatusId::ActionStored, "ActionStored"},
    {StatusId::ActionOverlay, "ActionOverlay"},
    {StatusId::Resolution, "Resolution"},
    {StatusId::CmykPlanes, "CmykPlanes"},
    {StatusId::AdjustMode, "AdjustMode"},
    {StatusId::ColorMode, "ColorMode"},
    {StatusId::Brightness, "Brightness"},
    {StatusId::Contrast, "Contrast"},
    {StatusId::Saturation, "Saturation"},
    {StatusId::ColorBalance, "ColorBalance"},
    {StatusId::A4Fit, "A4Fit"},
    {StatusId::ColorRevision, "ColorRevision"},
    {StatusId::HeaderFooter, "HeaderFooter"},
    {StatusId::EmfSpool, "EmfSpool"},
    {StatusId::ImagePrint, "ImagePrint"},
    {StatusId::ExtendedCommand, "ExtendedCommand"},
    {StatusId::Fold, "Fold"},
    {StatusId::JobCompleteNotice, "JobCompleteNotice"},
    {StatusId::JobErrorNotice, "JobErrorNotice"},
    {StatusId::AuthenticationState, "AuthenticationState"},
    {StatusId::CopyProtect, "CopyProtect"},
    {StatusId::Preset, "Preset"},
    {StatusId::PreviewPrint, "PreviewPrint"},
    {StatusId::ManualTrayOrientation, "ManualTrayOrientation"},
    {StatusId::AuthenticationUser, "AuthenticationUser"},
    {StatusId::AuthenticationMode, "AuthenticationMode"},
    {StatusId::LoadShare, "LoadShare"},
    {StatusId::IndexRotation, "IndexRotation"},
    {StatusId::TrayInfo, "TrayInfo"},
    {StatusId::BackCover, "BackCover"},
    {StatusId::ReverseCover, "ReverseCover"},
    {StatusId::CoverMediaType, "CoverMediaType"},
    {StatusId::Chapter, "Chapter"},
    {StatusId::EdgeCorner, "EdgeCorner"},
    {StatusId::MarginOverlap, "MarginOverlap"},
    {StatusId::CropMarks, "CropMarks"},
    {StatusId::CreepMargin, "CreepMargin"},
    {StatusId::PaperFace, "PaperFace"},
    {StatusId::PageSeparation, "PageSeparation"},
    {StatusId::NearStandard, "NearStandard"},
    {StatusId::ReduceFont, "ReduceFont"},
    {StatusId::ActionPause, "ActionPause"},
    {StatusId::ActionSave, "ActionSave"},
    {StatusId::ActionPrintAndSave, "ActionPrintAndSave"},
    {StatusId::Folding, "Folding"},
    {StatusId::PerfectBind, "PerfectBind"},
    {StatusId::CutForeEdge, "CutForeEdge"},
    {StatusId::FoldOptions, "FoldOptions"},
    {StatusId::AdjustObject, "AdjustObject"},
    {StatusId::UserMacro, "UserMacro"},
    {StatusId::EcoColor, "EcoColor"},
    {StatusId::TonerSave, "TonerSave"},
    {StatusId::ColorMatching, "ColorMatching"},
    {StatusId::IcmType, "IcmType"},
    {StatusId::IcmIntent, "IcmIntent"},
    {StatusId::PrinterSide, "PrinterSide"},
    {StatusId::ColorMatchingMode, "ColorMatchingMode"},
};

// The statuses whose records have the shared 32-byte layouts: ValueRecord,
// SwitchValueRecord and AdjustRecord.
inline constexpr StatusId kValueRecordStatuses[] = {
    StatusId::DefaultSource, StatusId::MediaType, StatusId::OutputTray, StatusId::Color, StatusId::Orientation,
    StatusId::Copies, StatusId::OutputDirection, StatusId::OutputOrderly, StatusId::WhitePaper,
    StatusId::Emulation, StatusId::PrintArea, StatusId::ActionMarge, StatusId::ActionProof,
    StatusId::ActionSecurity, StatusId::ActionStored, StatusId::ActionOverlay, StatusId::Resolution,
    StatusId::AdjustMode, StatusId::A4Fit, StatusId::EmfSpool, StatusId::ImagePrint, StatusId::JobCompleteNotice,
    StatusId::JobErrorNotice, StatusId::AuthenticationState, StatusId::PreviewPrint, StatusId::LoadShare,
    StatusId::IndexRotation, StatusId::CoverMediaType, StatusId::MarginOverlap, StatusId::PaperFace,
    StatusId::PageSeparation, StatusId::NearStandard, StatusId::ReduceFont, StatusId::ActionPause,
    StatusId::ActionSave, StatusId::ActionPrintAndSave, StatusId::AdjustObject, StatusId::EcoColor,
    StatusId::ColorMatching, StatusId::IcmType, StatusId::PrinterSide
};
inline constexpr StatusId kSwitchValueRecordStatuses[] = {
    StatusId::Staple, StatusId::Punch, StatusId::Fold, StatusId::EdgeCorner, StatusId::TonerSave
};
inline constexpr StatusId kAdjustRecordStatuses[] = {
    StatusId::ColorMode, StatusId::Brightness, StatusId::Contrast, StatusId::Saturation, StatusId::ColorRevision,
    StatusId::IcmIntent, StatusId::ColorMatchingMode
};

// The name of a status id; nullptr for an id without one.
constexpr const char* StatusIdNameOf(StatusId id) {
  for (const StatusIdName& entry : kStatusIdNames) {
    if (entry.id == id) return entry.name;
  }
  return nullptr;
}

// The status id whose name is exactly `name` (case-sensitive); false when no
// id has that name, and for an empty name.
constexpr bool FindStatusIdByName(std::string_view name, StatusId* id) {
  if (name.empty()) return false;
  for (const StatusIdName& entry : kStatusIdNames) {
    if (name == entry.name) {
      *id = entry.id;
      return true;
    }
  }
  return false;
}


}  // namespace tqdxdrv
