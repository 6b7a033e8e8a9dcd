/*
 * Holds the capability rows, turns a capability id into its row and the row into an answer. Base
 * and extended ids are found by arithmetic; just the listed rows at the end are searched.
 * GetCapsRowAt applies the id limits of an API version before it indexes, and GetCapsRow supplies
 * the active version. AskCapabilityRow builds on that to call the row's handler, and
 * CapabilityRowOffers reduces the answer to yes or no. The row order is therefore part of the
 * lookup: a row removed or inserted in the middle shifts the ids behind it onto wrong rows.
 */
#include "code64/exclude/frame/capability_table.h"

#include <algorithm>

#include "code64/exclude/caps/caps_handlers_base_a.h"
#include "code64/exclude/caps/caps_handlers_base_b.h"
#include "code64/exclude/caps/caps_handlers_extended.h"
#include "code64/exclude/frame/api_state.h"
#include "code64/exclude/frame/api_tables.h"
#include "item_numbers.h"

// Every enabled row has its capability family's handler; the disabled rows
// (58, 59 and 68) have none and answer 0.
const std::array<CapabilityRow, kCapabilityRowCount> CapabilityTable = {{
    {1, 1, 1, 0, CapSettingFile, "CAP_SETTING_FILE"},
    {2, 1, 1, 0, CapInputTrayIds, "CAP_INPUT_TRAY_IDS"},
    {3, 1, 1, 0, CapInputTrayNames, "CAP_INPUT_TRAY_NAMES"},
    {4, 1, 1, 0, CapMediaTypeIds, "CAP_MEDIA_TYPE_IDS"},
    {5, 1, 1, 0, CapMediaTypeNames, "CAP_MEDIA_TYPE_NAMES"},
    {6, 1, 1, 0, CapOutputTrayIds, "CAP_OUTPUT_TRAY_IDS"},
    {7, 1, 1, 0, CapOutputTrayNames, "CAP_OUTPUT_TRAY_NAMES"},
    {8, 1, 1, items::dmColor, CapColorSelectable, "CAP_COLOR_SELECTABLE"},
    {9, 1, 1, 0, CapLandscape, "CAP_LANDSCAPE"},
    {10, 1, 1, 0, CapPaperIds, "CAP_PAPER_IDS"},
    {11, 1, 1, 0, CapPaperNames, "CAP_PAPER_NAMES"},
    {12, 1, 1, 0, CapPaperSizes, "CAP_PAPER_SIZES"},
    {13, 1, 1, 0, CapMaxExtent, "CAP_MAX_EXTENT"},
    {14, 1, 1, 0, CapMinExtent, "CAP_MIN_EXTENT"},
    {15, 1, 1, 0, CapOutputPaperIds, "CAP_OUTPUT_PAPER_IDS"},
    {16, 1, 1, 0, CapOutputPaperNames, "CAP_OUTPUT_PAPER_NAMES"},
    {17, 1, 1, 0, CapMaxCopies, "CAP_MAX_COPIES"},
    {18, 1, 1, 0, CapPrintMethods, "CAP_PRINT_METHODS"},
    {19, 1, 1, 0, CapScaleSelectable, "CAP_SCALE_SELECTABLE"},
    {20, 1, 1, 0, CapScaleMax, "CAP_SCALE_MAX"},
    {21, 1, 1, 0, CapScaleMin, "CAP_SCALE_MIN"},
    {22, 1, 1, 0, CapCoverSortable, "CAP_COVER_SORTABLE"},
    {23, 1, 1, 0, CapMarkPaper, "CAP_MARK_PAPER"},
    {24, 1, 1, 0, CapNup, "CAP_NUP"},
    {25, 1, 1, 0, CapDuplex, "CAP_DUPLEX"},
    {26, 1, 1, 0, CapOddMarginMax, "CAP_ODD_MARGIN_MAX"},
    {27, 1, 1, 0, CapOddMarginMin, "CAP_ODD_MARGIN_MIN"},
    {28, 1, 1, 0, CapEvenMarginMax, "CAP_EVEN_MARGIN_MAX"},
    {29, 1, 1, 0, CapEvenMarginMin, "CAP_EVEN_MARGIN_MIN"},
    {30, 1, 1, 0, CapWatermarkKinds, "CAP_WATERMARK_KINDS"},
    {31, 1, 1, 0, CapWatermark, "CAP_WATERMARK"},
    {32, 1, 1, 0, CapStampIds, "CAP_STAMP_IDS"},
    {33, 1, 1, 0, CapStampNames, "CAP_STAMP_NAMES"},
    {34, 1, 1, 0, CapShiftRange, "CAP_SHIFT_RANGE"},
    {35, 1, 1, 0, CapShiftXMax, "CAP_SHIFT_X_MAX"},
    {36, 1, 1, 0, CapShiftXMin, "CAP_SHIFT_X_MIN"},
    {37, 1, 1, 0, CapShiftYMax, "CAP_SHIFT_Y_MAX"},
    {38, 1, 1, 0, CapShiftYMin, "CAP_SHIFT_Y_MIN"},
    {39, 1, 1, 0, CapSortTypeIds, "CAP_SORT_TYPE_IDS"},
    {40, 1, 1, 0, CapStapleTypeIds, "CAP_STAPLE_TYPE_IDS"},
    {41, 1, 1, 0, CapPunchTypeIds, "CAP_PUNCH_TYPE_IDS"},
    {42, 1, 1, 0, CapOutputDirection, "CAP_OUTPUT_DIRECTION"},
    {43, 1, 1, 0, CapOutputOrderly, "CAP_OUTPUT_ORDERLY"},
    {44, 1, 1, 0, CapWhitePaper, "CAP_WHITE_PAPER"},
    {45, 1, 1, 0, CapEmulations, "CAP_EMULATIONS"},
    {46, 1, 1, 0, CapUserId, "CAP_USER_ID"},
    {47, 1, 1, 0, CapPrintAreaCodes, "CAP_PRINT_AREA_CODES"},
    {48, 1, 1, 0, CapPaperRotation, "CAP_PAPER_ROTATION"},
    {49, 1, 1, 0, CapJobMergePlugin, "CAP_JOB_MERGE_PLUGIN"},
    {50, 1, 1, 0, CapProofStorage, "CAP_PROOF_STORAGE"},
    {51, 1, 1, 0, CapLockedPrintStorage, "CAP_LOCKED_PRINT_STORAGE"},
    {52, 1, 1, 0, CapStoredPrint, "CAP_STORED_PRINT"},
    {53, 1, 1, 0, CapOverlayPrint, "CAP_OVERLAY_PRINT"},
    {54, 1, 1, 0, CapResolutionCodes, "CAP_RESOLUTION_CODES"},
    {55, 1, 1, items::tdmPlaneUseCMYKCyan, CapCmykPlanes, "CAP_CMYK_PLANES"},
    {56, 1, 1, 0, CapMarkPaperTypes, "CAP_MARK_PAPER_TYPES"},
    {57, 1, 1, 0, CapApiFuncBit2, "CAP_API_FUNC_BIT2"},
    {58, 0, 1, 0, nullptr, nullptr},
    {59, 0, 1, 0, nullptr, nullptr},
    {60, 1, 1, 0, CapAdjustMode, "CAP_ADJUST_MODE"},
    {61, 1, 1, items::tdmColorMode, CapColorModeCodes, "CAP_COLOR_MODE_CODES"},
    {62, 1, 1, 0, CapBrightness, "CAP_BRIGHTNESS"},
    {63, 1, 1, 0, CapContrast, "CAP_CONTRAST"},
    {64, 1, 1, items::tdmSaturation, CapSaturation, "CAP_SATURATION"},
    {65, 1, 1, items::tdmColorBalanceR, CapColorBalance, "CAP_COLOR_BALANCE"},
    {66, 1, 1, 0, CapStapleTypeCodes, "CAP_STAPLE_TYPE_CODES"},
    {67, 1, 1, 0, CapPunchTypeCodes, "CAP_PUNCH_TYPE_CODES"},
    {68, 0, 1, 0, nullptr, nullptr},
    {69, 1, 1, 0, CapA4Fit, "CAP_A4_FIT"},
    {70, 1, 1, items::tdmQualityFuncColorRevision, CapColorRevision, "CAP_COLOR_REVISION"},
    {71, 1, 1, 0, CapHeaderFooter, "CAP_HEADER_FOOTER"},
    {72, 1, 1, items::tdmExtOutputEMFSpool, CapEmfSpool, "CAP_EMF_SPOOL"},
    {73, 1, 1, 0, CapImagePrint, "CAP_IMAGE_PRINT"},
    {74, 1, 1, 0, CapApiVersion10, "CAP_API_VERSION_10"},
    {75, 1, 1, items::tdmFuncSelectFold, CapFoldTypes, "CAP_FOLD_TYPES"},
    {76, 1, 1, 0, CapSeparationCycleMax, "CAP_SEPARATION_CYCLE_MAX"},
    {77, 1, 1, 0, CapTwoPlaneStampKinds, "CAP_TWO_PLANE_STAMP_KINDS"},
    {78, 1, 1, 0, CapWatermarkOrder, "CAP_WATERMARK_ORDER"},
    {79, 1, 1, 0, CapHeaderFooterOrder, "CAP_HEADER_FOOTER_ORDER"},
    {80, 1, 1, 0, CapJobCompleteNotice, "CAP_JOB_COMPLETE_NOTICE"},
    {81, 1, 1, 0, CapJobErrorNotice, "CAP_JOB_ERROR_NOTICE"},
    {82, 1, 1, 0, CapAuthentication, "CAP_AUTHENTICATION"},
    {83, 1, 1, 0, CapJobPasswordLength, "CAP_JOB_PASSWORD_LENGTH"},
    {84, 1, 1, 0, CapCopyProtect, "CAP_COPY_PROTECT"},
    {85, 1, 1, 0, CapPresetIds, "CAP_PRESET_IDS"},
    {86, 1, 1, 0, CapPresetNames, "CAP_PRESET_NAMES"},
    {87, 1, 1, 0, CapPreview, "CAP_PREVIEW"},
    {88, 1, 1, 0, CapManualTrayOrientation, "CAP_MANUAL_TRAY_ORIENTATION"},
    {89, 1, 1, 0, CapAuthenticationMode, "CAP_AUTHENTICATION_MODE"},
    {90, 1, 1, 0, CapUserNameLength, "CAP_USER_NAME_LENGTH"},
    {91, 1, 1, 0, CapPasswordLength, "CAP_PASSWORD_LENGTH"},
    {92, 1, 1, 0, CapAuthenticationModes, "CAP_AUTHENTICATION_MODES"},
    {93, 1, 1, 0, CapLoadShareModes, "CAP_LOAD_SHARE_MODES"},
    {94, 1, 1, 0, CapIndexRotation, "CAP_INDEX_ROTATION"},
    {95, 1, 1, 0, CapApiVersion13, "CAP_API_VERSION_13"},
    {96, 1, 1, 0, CapBackCover, "CAP_BACK_COVER"},
    {97, 1, 1, 0, CapReverseCover, "CAP_REVERSE_COVER"},
    {98, 1, 1, 0, CapSpecialMedia, "CAP_SPECIAL_MEDIA"},
    {99, 1, 1, 0, CapChapter, "CAP_CHAPTER"},
    {100, 1, 1, 0, CapChapterMax, "CAP_CHAPTER_MAX"},
    {101, 1, 1, 0, CapNupLayout, "CAP_NUP_LAYOUT"},
    {102, 1, 1, 0, CapBookLayout, "CAP_BOOK_LAYOUT"},
    {103, 1, 1, 0, CapDuplexTypeIds, "CAP_DUPLEX_TYPE_IDS"},
    {104, 1, 1, 0, CapDuplexTypeCodes, "CAP_DUPLEX_TYPE_CODES"},
    {105, 1, 1, 0, CapNupTypeIds, "CAP_NUP_TYPE_IDS"},
    {106, 1, 1, 0, CapNupTypeCodes, "CAP_NUP_TYPE_CODES"},
    {107, 1, 1, 0, CapColorIds, "CAP_COLOR_IDS"},
    {108, 1, 1, 0, CapEdgeCorner, "CAP_EDGE_CORNER"},
    {109, 1, 1, 0, CapCornerPositions, "CAP_CORNER_POSITIONS"},
    {110, 1, 1, 0, CapMarginOverlap, "CAP_MARGIN_OVERLAP"},
    {111, 1, 1, 0, CapCropMarks, "CAP_CROP_MARKS"},
    {112, 1, 1, 0, CapCreep, "CAP_CREEP"},
    {113, 1, 1, 0, CapCreepInsideMax, "CAP_CREEP_INSIDE_MAX"},
    {114, 1, 1, 0, CapCreepInsideMin, "CAP_CREEP_INSIDE_MIN"},
    {115, 1, 1, 0, CapCreepOutsideMax, "CAP_CREEP_OUTSIDE_MAX"},
    {116, 1, 1, 0, CapCreepOutsideMin, "CAP_CREEP_OUTSIDE_MIN"},
    {117, 1, 1, 0, CapPaperFace, "CAP_PAPER_FACE"},
    {118, 1, 1, 0, CapApiFuncBit9, "CAP_API_FUNC_BIT9"},
    {119, 1, 1, 0, CapNearStandard, "CAP_NEAR_STANDARD"},
    {120, 1, 1, 0, CapReduceFont, "CAP_REDUCE_FONT"},
    {121, 1, 1, 0, CapPausePrint, "CAP_PAUSE_PRINT"},
    {122, 1, 1, 0, CapSavePrint, "CAP_SAVE_PRINT"},
    {123, 1, 1, 0, CapPrintAndSave, "CAP_PRINT_AND_SAVE"},
    {124, 1, 1, 0, CapMaxPaperExtent, "CAP_MAX_PAPER_EXTENT"},
    {125, 1, 1, 0, CapMinPaperExtent, "CAP_MIN_PAPER_EXTENT"},
    {126, 1, 1, items::tdmFunc2SelectFolding, CapFoldingUnit, "CAP_FOLDING_UNIT"},
    {127, 1, 1, 0, CapMediaTypeLongNames, "CAP_MEDIA_TYPE_LONG_NAMES"},
    {128, 1, 1, items::tdmFunc2SelectPerfectBind, CapPerfectBind, "CAP_PERFECT_BIND"},
    {129, 1, 1, 0, CapBodyPrintIds, "CAP_BODY_PRINT_IDS"},
    {130, 1, 1, 0, CapBindTrayIds, "CAP_BIND_TRAY_IDS"},
    {131, 1, 1, 0, CapAdjustVerticalMax, "CAP_ADJUST_VERTICAL_MAX"},
    {132, 1, 1, 0, CapAdjustVerticalMin, "CAP_ADJUST_VERTICAL_MIN"},
    {133, 1, 1, 0, CapAdjustHorizontalMax, "CAP_ADJUST_HORIZONTAL_MAX"},
    {134, 1, 1, 0, CapAdjustHorizontalMin, "CAP_ADJUST_HORIZONTAL_MIN"},
    {135, 1, 1, 0, CapCutHeadMax, "CAP_CUT_HEAD_MAX"},
    {136, 1, 1, 0, CapCutHeadMin, "CAP_CUT_HEAD_MIN"},
    {137, 1, 1, 0, CapCutTailMax, "CAP_CUT_TAIL_MAX"},
    {138, 1, 1, 0, CapCutTailMin, "CAP_CUT_TAIL_MIN"},
    {139, 1, 1, 0, CapCutForeMax, "CAP_CUT_FORE_MAX"},
    {140, 1, 1, 0, CapCutForeMin, "CAP_CUT_FORE_MIN"},
    {141, 1, 1, 0, CapCutWidthMax, "CAP_CUT_WIDTH_MAX"},
    {142, 1, 1, 0, CapCutWidthMin, "CAP_CUT_WIDTH_MIN"},
    {143, 1, 1, 0, CapCutAdjustMax, "CAP_CUT_ADJUST_MAX"},
    {144, 1, 1, 0, CapCutAdjustMin, "CAP_CUT_ADJUST_MIN"},
    {145, 1, 1, items::tdmFunc2SelectCutForeEdge, CapCutForeEdge, "CAP_CUT_FORE_EDGE"},
    {146, 1, 1, 0, CapCutForeEdgeMax, "CAP_CUT_FORE_EDGE_MAX"},
    {147, 1, 1, 0, CapCutForeEdgeMin, "CAP_CUT_FORE_EDGE_MIN"},
    {148, 1, 1, items::tdmFuncSelectFold, CapFold, "CAP_FOLD"},
    {257, 1, 1, 0, CapAdjustObject, "CAP_ADJUST_OBJECT"},
    {258, 1, 1, 0, CapColourAdjustBound, "CAP_BRIGHTNESS_MAX"},
    {259, 1, 1, 0, CapColourAdjustBound, "CAP_BRIGHTNESS_MIN"},
    {260, 1, 1, 0, CapColourAdjustBound, "CAP_CONTRAST_MAX"},
    {261, 1, 1, 0, CapColourAdjustBound, "CAP_CONTRAST_MIN"},
    {262, 1, 1, items::tdmSaturation, CapColourAdjustBound, "CAP_SATURATION_MAX"},
    {263, 1, 1, items::tdmSaturation, CapColourAdjustBound, "CAP_SATURATION_MIN"},
    {264, 1, 1, items::tdmColorBalanceR, CapColourAdjustBound, "CAP_COLOR_BALANCE_MAX"},
    {265, 1, 1, items::tdmColorBalanceR, CapColourAdjustBound, "CAP_COLOR_BALANCE_MIN"},
    {266, 1, 1, items::tdmPrintMacro, CapPrintMacroCodes, "CAP_PRINT_MACRO_CODES"},
    {267, 1, 1, items::tdmPrintMacro, CapPrintMacroNames, "CAP_PRINT_MACRO_NAMES"},
    {268, 1, 1, items::tdmBalanceMacro, CapBalanceMacroCodes, "CAP_BALANCE_MACRO_CODES"},
    {269, 1, 1, items::tdmBalanceMacro, CapBalanceMacroNames, "CAP_BALANCE_MACRO_NAMES"},
    {270, 1, 1, 0, CapUserMacro, "CAP_USER_MACRO"},
    {271, 1, 1, 0, CapQualitySetIds, "CAP_QUALITY_SET_IDS"},
    {272, 1, 1, 0, CapQualitySetNames, "CAP_QUALITY_SET_NAMES"},
    {273, 1, 1, 0, CapEcoColor, "CAP_ECO_COLOR"},
    {274, 1, 1, 0, CapTonerSavePage, "CAP_TONER_SAVE_PAGE"},
    {275, 1, 1, 0, CapTonerSaveCodes, "CAP_TONER_SAVE_CODES"},
    {276, 1, 1, 0, CapColorMatching, "CAP_COLOR_MATCHING"},
    {277, 1, 1, 0, CapIcmTypeCodes, "CAP_ICM_TYPE_CODES"},
    {278, 1, 1, 0, CapIcmIntentCodes, "CAP_ICM_INTENT_CODES"},
    {279, 1, 1, 0, CapIcmIntentNames, "CAP_ICM_INTENT_NAMES"},
    {280, 1, 1, 0, CapPrinterSide, "CAP_PRINTER_SIDE"},
    {281, 1, 1, 0, CapMatchingModeCodes, "CAP_MATCHING_MODE_CODES"},
    {282, 1, 1, 0, CapMatchingModeNames, "CAP_MATCHING_MODE_NAMES"},
    {0x30000, 1, 1, 0, CapColorMachine, "CAP_COLOR_MACHINE"},
    {0x40000, 1, 1, 0, CapApiFuncBit10, "CAP_API_FUNC_BIT10"},
    {0x50000, 1, 1, 0, CapHeaderFooterLocked, "CAP_HEADER_FOOTER_LOCKED"},
}};

namespace {

// Index of the first listed row: 148 base rows plus 26 extended rows give 174, so 0x30000 sits at
// index 174 and 0x50000 at 176. The two counts must match the rows actually written in the table,
// or the indexing and the search below both start at the wrong place.
constexpr size_t kFirstListedRow = kBaseCapsRowCount + kExtendedCapsRowCount;

}  // namespace

// Searches the tail of the table only, so an id of the base or extended block is not found here
// although it has a row: 100 gives nullptr. GetCapsRowAt relies on this, since it ends here with
// ids beyond a version's limits, and a search of the whole table would hand out their rows after
// all.
const CapabilityRow* FindListedCapsRow(uint32_t id) {
  const auto first = CapabilityTable.begin() + static_cast<std::ptrdiff_t>(kFirstListedRow);
  const auto found = std::find_if(first, CapabilityTable.end(),
                                  [id](const CapabilityRow& row) { return static_cast<uint32_t>(row.id) == id; });
  // The pointer goes into the constant table itself, so it stays valid for the whole run and is
  // not to be freed.
  return found != CapabilityTable.end() ? &*found : nullptr;
}

// Tries the base block, then the extended block, then the listed rows. With limits 148 and 282, id
// 148 gives index 147, id 257 gives 148 and id 282 gives 173, while id 200 fits neither block and
// ends as nullptr. A row that is found may still be a disabled one: id 58 gives the row at index
// 57, whose handler is null, so callers check enabled and handler before a call.
const CapabilityRow* GetCapsRowAt(int32_t version, uint32_t id) {
  // Id 0 would turn id - 1 below into the largest unsigned value, far outside the table.
  if (id == 0) return nullptr;
  // The limits are signed and the id is not. Without the clamp a negative limit such as -1 would
  // become 4294967295 in the cast and admit every id; clamped to 0 it admits none.
  const auto base_limit = static_cast<uint32_t>(std::max(GetCapsIdLimitAt(version, kBaseIdLimit), 0));
  const auto extended_limit = static_cast<uint32_t>(std::max(GetCapsIdLimitAt(version, kExtendedIdLimit), 0));
  // The second test bounds the index on its own, so a limit above 148 could not make a base id
  // reach into the extended block. The index is id - 1 because the base rows run from 1 without a
  // gap; the disabled rows 58, 59 and 68 keep their places for that reason.
  if (id <= base_limit && id <= kBaseCapsRowCount) return &CapabilityTable[id - 1];
  // The lower bound is tested first so that the subtraction cannot wrap below zero. For a version
  // without extended ids the limit lies below 257, the range is empty and the id falls through.
  // The last test keeps the index inside the block whatever the limit says.
  if (id >= static_cast<uint32_t>(kFirstExtendedId) && id <= extended_limit &&
      id - static_cast<uint32_t>(kFirstExtendedId) < kExtendedCapsRowCount) {
    // Id 260 has offset 3 and so index 151, behind the 148 base rows and three extended ones.
    return &CapabilityTable[kBaseCapsRowCount + (id - static_cast<uint32_t>(kFirstExtendedId))];
  }
  // The listed ids reach this at every version, since no limit applies to them; other ids that
  // failed both ranges get nullptr here.
  return FindListedCapsRow(id);
}

// The active version is read anew on each call, so the same id can have a row under one version
// and nullptr under a lower one. A result should not be kept across a version change.
const CapabilityRow* GetCapsRow(uint32_t id) { return GetCapsRowAt(GetActiveApiVersion(), id); }

// Calls the handler without a buffer, so only the returned answer counts. The row's primary_item
// is not looked at, so the item gate has no say in the result. An answer of 0 does not tell a
// missing or disabled row from a handler that answered 0 itself.
int32_t AskCapabilityRow(DriverContext* context, uint32_t id) {
  const CapabilityRow* row = GetCapsRow(id);
  // The row is tested before its fields are read, and the handler test keeps the call valid even
  // for a row enabled without one.
  if (row == nullptr || row->enabled == 0 || row->handler == nullptr) return 0;
  // The id goes along because rows can share a handler: 258 to 265 all use CapColourAdjustBound,
  // which can tell them apart only by the id.
  return row->handler(context, id, nullptr);
}

bool CapabilityRowOffers(DriverContext* context, uint32_t id) {
  const int32_t answer = AskCapabilityRow(context, id);
  // Every other value counts as offered, be it 1, 40 or -5. A capability for which 0 is a real
  // value therefore reads as not offered when it answers 0.
  return answer != -1 && answer != 0;
}
