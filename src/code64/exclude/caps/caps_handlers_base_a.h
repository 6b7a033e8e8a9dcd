// The capability handlers of ids 1 to 50 of the driver settings API: the
// trays, media types, papers and their names, the colour, copies, print
// method and scaling answers, the finishing and margin ranges, the
// watermark kinds and stored stamps, and the presence of the output
// functions. Each handler answers for the handle's context as the
// dispatcher calls it (gates passed, printer open); -1 on failure.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// The capability ids.
inline constexpr uint32_t CAP_SETTING_FILE = 1;
inline constexpr uint32_t CAP_INPUT_TRAY_IDS = 2;
// Fields are 24 bytes wide here, while the media type, output tray, paper and stamp names use 64,
// so a caller must step through this list differently.
inline constexpr uint32_t CAP_INPUT_TRAY_NAMES = 3;
inline constexpr uint32_t CAP_MEDIA_TYPE_IDS = 4;
inline constexpr uint32_t CAP_MEDIA_TYPE_NAMES = 5;
inline constexpr uint32_t CAP_OUTPUT_TRAY_IDS = 6;
inline constexpr uint32_t CAP_OUTPUT_TRAY_NAMES = 7;
inline constexpr uint32_t CAP_COLOR_SELECTABLE = 8;
inline constexpr uint32_t CAP_LANDSCAPE = 9;
inline constexpr uint32_t CAP_PAPER_IDS = 10;
// The fill answers -1 at the first name that needs more than 63 ANSI bytes, with the names before
// it already written.
inline constexpr uint32_t CAP_PAPER_NAMES = 11;
inline constexpr uint32_t CAP_PAPER_SIZES = 12;
inline constexpr uint32_t CAP_MAX_EXTENT = 13;
inline constexpr uint32_t CAP_MIN_EXTENT = 14;
inline constexpr uint32_t CAP_OUTPUT_PAPER_IDS = 15;
inline constexpr uint32_t CAP_OUTPUT_PAPER_NAMES = 16;
inline constexpr uint32_t CAP_MAX_COPIES = 17;
// A query with a side effect: it renews the plug-in marks in the context before it reads the list,
// with or without a buffer.
inline constexpr uint32_t CAP_PRINT_METHODS = 18;
// Answers a flag, but -1 when no scaling code is enabled, so a caller should compare with 1 rather
// than test for nonzero.
inline constexpr uint32_t CAP_SCALE_SELECTABLE = 19;
// The result packs the pair with the second value in the upper 16 bits, and a buffer receives the
// same two values as 16-bit numbers.
inline constexpr uint32_t CAP_SCALE_MAX = 20;
inline constexpr uint32_t CAP_SCALE_MIN = 21;
inline constexpr uint32_t CAP_COVER_SORTABLE = 22;
inline constexpr uint32_t CAP_MARK_PAPER = 23;
inline constexpr uint32_t CAP_NUP = 24;
inline constexpr uint32_t CAP_DUPLEX = 25;
// Ids 26 to 29 and 35 to 38 give their bound in the result and do not write to the buffer.
inline constexpr uint32_t CAP_ODD_MARGIN_MAX = 26;
inline constexpr uint32_t CAP_ODD_MARGIN_MIN = 27;
inline constexpr uint32_t CAP_EVEN_MARGIN_MAX = 28;
inline constexpr uint32_t CAP_EVEN_MARGIN_MIN = 29;
// Depends on capability 31, as the two stamp lists do: while that answers 0, these answer 0 as
// well.
inline constexpr uint32_t CAP_WATERMARK_KINDS = 30;
inline constexpr uint32_t CAP_WATERMARK = 31;
// The id is also the key of the remembered count, so the count given for the stamp ids and the one
// given for their names are kept apart.
inline constexpr uint32_t CAP_STAMP_IDS = 32;
inline constexpr uint32_t CAP_STAMP_NAMES = 33;
// Answers whether a vertical maximum can be read, not a range; the bounds themselves have the four
// ids that follow.
inline constexpr uint32_t CAP_SHIFT_RANGE = 34;
inline constexpr uint32_t CAP_SHIFT_X_MAX = 35;
inline constexpr uint32_t CAP_SHIFT_X_MIN = 36;
inline constexpr uint32_t CAP_SHIFT_Y_MAX = 37;
inline constexpr uint32_t CAP_SHIFT_Y_MIN = 38;
inline constexpr uint32_t CAP_SORT_TYPE_IDS = 39;
inline constexpr uint32_t CAP_STAPLE_TYPE_IDS = 40;
inline constexpr uint32_t CAP_PUNCH_TYPE_IDS = 41;
// Ids 42, 44, 46 and 48 ask only whether their item is present, while 43 applies the exclusion
// test.
inline constexpr uint32_t CAP_OUTPUT_DIRECTION = 42;
inline constexpr uint32_t CAP_OUTPUT_ORDERLY = 43;
inline constexpr uint32_t CAP_WHITE_PAPER = 44;
// One model variant is refused here with -1 and an error code in the context instead of a list.
inline constexpr uint32_t CAP_EMULATIONS = 45;
inline constexpr uint32_t CAP_USER_ID = 46;
inline constexpr uint32_t CAP_PRINT_AREA_CODES = 47;
inline constexpr uint32_t CAP_PAPER_ROTATION = 48;
inline constexpr uint32_t CAP_JOB_MERGE_PLUGIN = 49;
inline constexpr uint32_t CAP_PROOF_STORAGE = 50;

// The handlers share one signature so that a single function type fits them all, and only the two
// stamp handlers make use of the id. No buffer size is passed: the caller must provide room for
// the count that a call without a buffer answered, at 4 bytes for each id or one field for each
// name. Ten paper names need 10 * 64 = 640 bytes.
int32_t CapSettingFile(DriverContext* context, uint32_t id, void* buffer);
int32_t CapInputTrayIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapInputTrayNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapMediaTypeIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapMediaTypeNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapOutputTrayIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapOutputTrayNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapColorSelectable(DriverContext* context, uint32_t id, void* buffer);
int32_t CapLandscape(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPaperIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPaperNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPaperSizes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapMaxExtent(DriverContext* context, uint32_t id, void* buffer);
int32_t CapMinExtent(DriverContext* context, uint32_t id, void* buffer);
int32_t CapOutputPaperIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapOutputPaperNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapMaxCopies(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPrintMethods(DriverContext* context, uint32_t id, void* buffer);
int32_t CapScaleSelectable(DriverContext* context, uint32_t id, void* buffer);
int32_t CapScaleMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapScaleMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCoverSortable(DriverContext* context, uint32_t id, void* buffer);
int32_t CapMarkPaper(DriverContext* context, uint32_t id, void* buffer);
// Answers 1 for every printer, as CapSettingFile does; neither looks at the context.
int32_t CapNup(DriverContext* context, uint32_t id, void* buffer);
int32_t CapDuplex(DriverContext* context, uint32_t id, void* buffer);
int32_t CapOddMarginMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapOddMarginMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapEvenMarginMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapEvenMarginMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapWatermarkKinds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapWatermark(DriverContext* context, uint32_t id, void* buffer);
int32_t CapStampIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapStampNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapShiftRange(DriverContext* context, uint32_t id, void* buffer);
int32_t CapShiftXMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapShiftXMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapShiftYMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapShiftYMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapSortTypeIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapStapleTypeIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPunchTypeIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapOutputDirection(DriverContext* context, uint32_t id, void* buffer);
int32_t CapOutputOrderly(DriverContext* context, uint32_t id, void* buffer);
int32_t CapWhitePaper(DriverContext* context, uint32_t id, void* buffer);
int32_t CapEmulations(DriverContext* context, uint32_t id, void* buffer);
int32_t CapUserId(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPrintAreaCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPaperRotation(DriverContext* context, uint32_t id, void* buffer);
int32_t CapJobMergePlugin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapProofStorage(DriverContext* context, uint32_t id, void* buffer);

// The stored stamps behind capabilities 32 and 33 (the handlers add the
// watermark gate): 256 and then each stamp's tdmWmID + 1; an empty field
// and then each stamp's text or image name (64-byte fields). Without a
// buffer the count, remembered for the handle's context and `id`; a fill
// writes at most that many entries. -1 when the stamps cannot be applied.
int32_t ListStoredStampIds(DriverContext* context, uint32_t id, int32_t* buffer);
// Entries line up with those of ListStoredStampIds. After a successful fill the first field holds
// the head's resource string, while a stamp with a missing section or a kind that has no name item
// keeps an empty field. The answer is also -1 when the head's string does not fit, although the
// stamp names are written by then.
int32_t ListStoredStampNames(DriverContext* context, uint32_t id, char* buffer);
