/*
 * Answers which status and capability ids a version of the API knows, and which item and functions
 * stand behind a status id. A status row lookup takes a version, the active one in the short form,
 * reads that version's id limits, and only then indexes the base or the extended table. Both
 * tables are indexed by position, so a row's place has to agree with its id. The bitmap helpers
 * and the implemented-id masks share one bit layout. The tables are constant and need no lock; the
 * active version comes from the API's process state, which has its own.
 */
#include "code64/exclude/frame/api_tables.h"

#include <algorithm>

#include "code64/exclude/engine/status_file_setters.h"
#include "code64/exclude/engine/status_readers.h"
#include "code64/exclude/engine/status_setters.h"
#include "code64/exclude/engine/status_values.h"
#include "code64/exclude/engine/status_verify.h"
#include "code64/exclude/frame/api_state.h"
#include "item_numbers.h"

// The row index is the version; the columns are the last base and last extended status id, then
// the same pair for capabilities. Up to version 5 the extended limit equals the base one, so no id
// of 257 or more passes; from version 6 the two part. Row 0 lets no id through. The array's size
// follows kNewestApiVersion, so raising that without adding a row leaves a zero row that refuses
// every id.
const std::array<ApiVersionIdLimitRow, kNewestApiVersion + 1> ApiVersionIdLimits = {{
    {0, 0, 0, 0},        // 0
    {35, 35, 55, 55},    // 1
    {35, 35, 56, 56},    // 2
    {35, 35, 56, 56},    // 3
    {36, 36, 57, 57},    // 4
    {36, 36, 57, 57},    // 5
    {45, 264, 69, 275},  // 6
    {46, 264, 70, 275},  // 7
    {47, 264, 71, 275},  // 8
    {47, 264, 71, 275},  // 9
    {54, 269, 83, 282},  // 10
    {56, 269, 86, 282},  // 11
    {60, 269, 92, 282},  // 12
    {67, 269, 100, 282}, // 13
    {72, 269, 117, 282}, // 14
    {78, 269, 123, 282}, // 15
    {79, 269, 127, 282}, // 16
    {79, 269, 127, 282}, // 17
    {79, 269, 127, 282}, // 18
    {80, 269, 144, 282}, // 19
    {80, 269, 144, 282}, // 20
    {82, 269, 148, 282}, // 21
}};

const ApiVersionIdLimitRow& GetApiVersionIdLimits(int32_t version) {
  // A negative version reads row 0, which knows no ids, and a version past the newest reads the
  // last row, so the index stays inside the array.
  const int32_t row = std::clamp(version, 0, kNewestApiVersion);
  return ApiVersionIdLimits[static_cast<size_t>(row)];
}

// For version 10 the base column gives 54 and the extended one 269. An unknown column answers 0, a
// limit that no id from 1 up can meet.
int32_t GetStatusIdLimitAt(int32_t version, int32_t column) {
  const ApiVersionIdLimitRow& row = GetApiVersionIdLimits(version);
  if (column == kBaseIdLimit) return row.last_status_id;
  if (column == kExtendedIdLimit) return row.last_extended_status_id;
  return 0;
}

// Version 10 gives 83 and 282 here. Unlike the status form, a column that is neither of the two
// answers kListedCapsRowCount, the same for every version, so a wrong column does not show up as a
// zero limit.
int32_t GetCapsIdLimitAt(int32_t version, int32_t column) {
  const ApiVersionIdLimitRow& row = GetApiVersionIdLimits(version);
  if (column == kBaseIdLimit) return row.last_caps_id;
  if (column == kExtendedIdLimit) return row.last_extended_caps_id;
  return kListedCapsRowCount;
}

// The active version is read anew on each call, so two calls can answer for different versions if
// another thread changes it in between. Where several limits have to agree, read the version once
// and use the At forms.
int32_t GetStatusIdLimit(int32_t column) { return GetStatusIdLimitAt(GetActiveApiVersion(), column); }
int32_t GetCapsIdLimit(int32_t column) { return GetCapsIdLimitAt(GetActiveApiVersion(), column); }

// The answer is in bytes; n bytes have room for ids 1 to 8n, so the length also bounds the ids a
// bitmap can show.
int32_t StatusBitmapLengthFor(int32_t version) {
  return version < kWideBitmapApiVersion ? kNarrowBitmapBytes : kWideBitmapBytes;
}

// ---------------------------------------------------------------- id bitmaps

namespace {

// Turns an id into its byte and mask: ids count from 1, and bits from the top of each byte. Id 1
// is byte 0, mask 0x80; id 8 is byte 0, mask 0x01; id 9 is byte 1, mask 0x80; id 82 is byte 10,
// mask 0x40. On false neither output is written, so a caller must test the result before using
// them.
bool BitPosition(size_t length, int32_t id, size_t* byte, uint8_t* mask) {
  if (id < 1) return false;
  const auto index = static_cast<size_t>(id - 1);
  if (index / 8 >= length) return false;
  *byte = index / 8;
  *mask = static_cast<uint8_t>(0x80u >> (index % 8));
  return true;
}

struct IdRange {
  int32_t first;
  int32_t last;
};

// Builds a bitmap from id ranges, both ends included. The ranges are not checked as BitPosition
// checks ids, so they have to stay between 1 and the bitmap's last id. Overlapping ranges do no
// harm, since bits are only added.
template <size_t N>
constexpr IdBitmap MaskOf(const IdRange (&ranges)[N]) {
  IdBitmap mask{};
  for (const IdRange& range : ranges) {
    for (int32_t id = range.first; id <= range.last; ++id) {
      const auto index = static_cast<size_t>(id - 1);
      // The same layout as BitPosition; if one changed alone, TestIdBit would look at the wrong
      // bits of these masks. In the status mask, byte 4 covers ids 33 to 40 and becomes 0xF7, with
      // only id 37 clear, and byte 5 becomes 0xEF, with only id 44 clear.
      mask[index / 8] = static_cast<uint8_t>(mask[index / 8] | (0x80u >> (index % 8)));
    }
  }
  return mask;
}

// Ids 58, 59, 68 and 273 are left out, as is the stretch from 149 to 256. The ranges end at 148
// and 282, the version 21 limits; if a later version raises those, the new ids stay clear in the
// mask until a range covers them.
constexpr IdRange kImplementedCaps[] = {{1, 57}, {60, 67}, {69, 148}, {257, 272}, {274, 282}};
// Ids 37, 44 and 263 are left out. A set bit does not promise an operation: 36 and 258 to 261 are
// inside the ranges although their rows hold null functions, and 54, 63 and 75 can be read but not
// set, so the pointers need their own test.
constexpr IdRange kImplementedStatuses[] = {{1, 36}, {38, 43}, {45, 82}, {257, 262}, {264, 269}};

}  // namespace

bool TestIdBit(const uint8_t* bitmap, size_t length, int32_t id) {
  size_t byte = 0;
  uint8_t mask = 0;
  // The null and range tests come first, so the byte is read only at a position inside the bitmap;
  // failing either counts as not set.
  return bitmap != nullptr && BitPosition(length, id, &byte, &mask) && (bitmap[byte] & mask) != 0;
}

// Only adds bits: the byte's other ids keep their value, and setting an id twice changes nothing.
// A null bitmap or an id past its length is ignored without a sign to the caller.
void SetIdBit(uint8_t* bitmap, size_t length, int32_t id) {
  size_t byte = 0;
  uint8_t mask = 0;
  if (bitmap != nullptr && BitPosition(length, id, &byte, &mask)) bitmap[byte] = static_cast<uint8_t>(bitmap[byte] | mask);
}

// Both masks come from constant ranges and do not depend on the active version. A set bit
// therefore says nothing about a version's limits: capability 148 is set here, but version 20 ends
// at 144.
const IdBitmap ImplementedCapsIdMask = MaskOf(kImplementedCaps);
const IdBitmap ImplementedStatusIdMask = MaskOf(kImplementedStatuses);

// ---------------------------------------------------------------- status rows

// Ids 37 and 44 are disabled; 36 and 258-261 have no operations; 263 is
// outside the implemented ids. A row without a set or read operation has
// none by design: the engine refuses a set without one (100) and a read
// without one (-1).
const std::array<StatusItemRow, kBaseStatusRowCount> BaseStatusItemTable = {{
    {1, 1, 1, 0, {0, 0}, SetSettingFileStatus, VerifyNothing, ReadSettingFileStatus, {}},
    {2, 1, 1, items::dmDefaultSource, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::dmDefaultSource}},
    {3, 1, 1, items::tdmMediaType, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmMediaType}},
    {4, 1, 1, items::tdmOutputTrayID, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmOutputTrayID}},
    {5, 1, 1, items::dmColor, {0, 0}, SetPlainValueStatus, VerifyColour, ReadPlainValueStatus, {items::dmColor}},
    {6, 1, 1, items::dmOrientation, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::dmOrientation}},
    {7, 1, 2, items::dmPaperSize, {0, 0}, SetPaperSizeStatus, VerifyPaperSize, ReadPaperSizeStatus, {items::dmPaperSize, items::dmPaperWidth, items::dmPaperLength}},
    {8, 1, 3, items::tdmOutPaperSize, {0, 0}, SetOutputPaperSizeStatus, VerifyOutputPaperSize, ReadOutputPaperSizeStatus, {items::tdmOutPaperSize}},
    {9, 1, 1, items::dmCopies, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::dmCopies}},
    {10, 1, 3, items::tdmPrnMethod, {0, 0}, SetJobTypeStatus, VerifyPrimaryValue, ReadJobTypeStatus, {items::tdmPrnMethod, items::tdmUserID, items::tdmJOBPassword, items::tdmStoredPassword, items::tdmOwnerName, items::tdmDocumentName, items::tdmMergeFileName, items::wdmOvlPath}},
    {11, 1, 2, items::tdmFuncSelectScale, {0, 0}, SetScaleStatus, VerifyScale, ReadScaleStatus, {items::tdmFuncSelectScale, items::tdmScaleType, items::tdmScaleH, items::tdmScaleV}},
    {12, 1, 1, items::tdmFuncSelectCover, {0, 0}, SetFrontCoverStatus, VerifyCoverPaper, ReadSwitchedValueStatus, {items::tdmFuncSelectCover, items::tdmCoverType, items::tdmCoverInputTray}},
    {13, 1, 1, items::tdmFuncSelectMark, {0, 0}, SetMarkPaperStatus, VerifyCoverPaper, ReadSwitchedValueStatus, {items::tdmFuncSelectMark, items::tdmMarkPaperType, items::tdmMPInputTray}},
    {14, 1, 2, items::tdmFuncSelectNup, {0, 0}, SetNupStatus, VerifyNup, ReadNupStatus, {items::tdmFuncSelectNup, items::tdmNUPPOSTKind, items::tdmNUPType}},
    {15, 1, 1, items::tdmFuncSelectDuplex, {0, 0}, SetDuplexStatus, VerifySwitchOnly, ReadDuplexStatus, {items::tdmFuncSelectDuplex, items::tdmDuplexType}},
    {16, 1, 3, items::tdmWmKind, {0, 0}, SetWatermarkDefinitionStatus, VerifyNothing, ReadWatermarkDefinitionStatus, {}},
    {17, 1, 1, items::tdmFuncSelectWaterMark, {0, 0}, SetWatermarkChoiceStatus, VerifyNothing, ReadWatermarkChoiceStatus, {items::tdmFuncSelectWaterMark, items::tdmWmID}},
    {18, 1, 1, items::tdmFuncSelectMargin, {0, 0}, SetMarginShiftStatus, VerifyMarginShift, ReadMarginShiftStatus, {items::tdmFuncSelectMargin, items::tdmShiftDir}},
    {19, 1, 2, items::tdmFuncSelectSort, {0, 0}, SetSortStatus, VerifySort, ReadSortStatus, {items::tdmFuncSelectSort, items::tdmSortType, items::tdmExtOutput2SeparationSheet, items::tdmSeparationSheetCycle}},
    {20, 1, 1, items::tdmFuncSelectStaple, {0, 0}, SetSwitchedValueStatus, VerifySwitchOnly, ReadSwitchedValueStatus, {items::tdmFuncSelectStaple, items::tdmStapleType}},
    {21, 1, 1, items::tdmFuncSelectPunch, {0, 0}, SetSwitchedValueStatus, VerifySwitchOnly, ReadSwitchedValueStatus, {items::tdmFuncSelectPunch, items::tdmPunchType}},
    {22, 1, 1, items::tdmExtOutputDirection, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmExtOutputDirection}},
    {23, 1, 1, items::tdmExtOutputOrderly, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmExtOutputOrderly}},
    {24, 1, 1, items::tdmExtOutputWhitePaper, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmExtOutputWhitePaper}},
    {25, 1, 1, items::tdmEmulation, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmEmulation}},
    {26, 1, 1, items::tdmUserID, {0, 0}, SetUserIdStatus, VerifyNothing, ReadUserIdStatus, {items::tdmUserID}},
    {27, 1, 1, items::tdmExtPrintArea, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmExtPrintArea}},
    {28, 1, 3, items::tdmExtOutputPaperRotation, {0, 0}, SetPaperRotationStatus, VerifyPaperRotation, ReadPaperRotationStatus, {items::tdmExtOutputPaperRotation, items::tdmRotationMode, items::tdmNupLayout, items::tdmBookLayout}},
    {29, 1, 1, items::tdmActionMarge, {0, 0}, SetActionStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmActionMarge}},
    {30, 1, 1, items::tdmActionProof, {0, 0}, SetActionStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmActionProof}},
    {31, 1, 1, items::tdmActionSecurity, {0, 0}, SetActionStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmActionSecurity}},
    {32, 1, 1, items::tdmActionStored, {0, 0}, SetActionStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmActionStored}},
    {33, 1, 1, items::tdmActionOverlay, {0, 0}, SetActionStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmActionOverlay}},
    {34, 1, 1, items::tdmDstResolutionW, {0, 0}, SetResolutionStatus, VerifyNothing, ReadResolutionStatus, {items::tdmDstResolutionW, items::tdmDstResolutionBoth}},
    {35, 1, 1, items::tdmPlaneUseCMYKCyan, {0, 0}, SetCmykPlanesStatus, VerifyCmykPlanes, ReadCmykPlanesStatus, {items::tdmPlaneUseCMYKCyan, items::tdmPlaneUseCMYKMagenta, items::tdmPlaneUseCMYKYellow, items::tdmPlaneUseCMYKBlack}},
    {36, 1, 1, 0, {0, 0}, nullptr, nullptr, nullptr, {}},
    {37, 0, 1, 0, {0, 0}, nullptr, nullptr, nullptr, {}},
    {38, 1, 1, items::tdmAdjustMode, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmAdjustMode}},
    {39, 1, 1, items::tdmColorMode, {0, 0}, SetAdjustedColourStatus, VerifyAdjustedColour, ReadAdjustStatus, {items::tdmColorMode}},
    {40, 1, 1, items::tdmBrightness, {0, 0}, SetAdjustedColourStatus, VerifyAdjustedColour, ReadAdjustStatus, {items::tdmBrightness}},
    {41, 1, 1, items::tdmContrast, {0, 0}, SetAdjustedColourStatus, VerifyAdjustedColour, ReadAdjustStatus, {items::tdmContrast}},
    {42, 1, 1, items::tdmSaturation, {0, 0}, SetAdjustedColourStatus, VerifyAdjustedColour, ReadAdjustStatus, {items::tdmSaturation}},
    {43, 1, 1, items::tdmColorBalanceR, {0, 0}, SetColourBalanceStatus, VerifyAdjustedColour, ReadColorBalanceStatus, {items::tdmColorBalanceR, items::tdmColorBalanceG, items::tdmColorBalanceB}},
    {44, 0, 1, 0, {0, 0}, nullptr, nullptr, nullptr, {}},
    {45, 1, 1, items::tdmExtOutput2A4Fit, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmExtOutput2A4Fit}},
    {46, 1, 1, items::tdmQualityFuncColorRevision, {0, 0}, SetAdjustedColourStatus, VerifyAdjustedColour, ReadAdjustStatus, {items::tdmQualityFuncColorRevision}},
    {47, 1, 2, items::tdmHFFuncSelectDate, {0, 0}, SetHeaderFooterStatus, VerifyHeaderFooter, ReadHeaderFooterStatus, {items::tdmHFFuncSelectDate, items::tdmHFFuncSelectPage, items::tdmHFFuncSelectString, items::tdmHFDatePosi, items::tdmHFPagePosi, items::tdmHFStrPosi, items::tdmHFFuncSelectOrder, items::tdmHFString}},
    {48, 1, 1, items::tdmExtOutputEMFSpool, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmExtOutputEMFSpool}},
    {49, 1, 1, items::tdmImagePrint, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmImagePrint}},
    {50, 1, 1, 0, {0, 0}, SetExtendedCommandStatus, VerifyExtendedCommand, ReadExtendedCommandStatus, {}},
    {51, 1, 1, items::tdmFuncSelectFold, {0, 0}, SetSwitchedValueStatus, VerifySwitchOnly, ReadSwitchedValueStatus, {items::tdmFuncSelectFold, items::tdmFoldType}},
    {52, 1, 1, items::tdmFunc2SelectJobComplete, {0, 0}, SetGatedValueStatus, VerifyPrimaryValue, ReadGatedValueStatus, {items::tdmFunc2SelectJobComplete}},
    {53, 1, 1, items::tdmFunc2SelectJobErr, {0, 0}, SetGatedValueStatus, VerifyPrimaryValue, ReadGatedValueStatus, {items::tdmFunc2SelectJobErr}},
    {54, 1, 1, items::tdmPrnFuncAuthenticationMode, {0, 0}, nullptr, nullptr, ReadAuthenticationStatus, {items::tdmPrnFuncAuthenticationMode, items::tdmPrnFuncAuthenticationSecureMode}},
    {55, 1, 1, items::tdmFuncSelectCopyProtect, {0, 0}, SetCopyProtectStatus, VerifyCopyProtect, ReadCopyProtectStatus, {items::tdmFuncSelectCopyProtect}},
    {56, 1, 2, items::tdmPresetNo, {0, 0}, SetPresetStatus, VerifyPreset, ReadPresetStatus, {items::tdmPresetNo}},
    {57, 1, 1, items::tdmPreviewPrint, {0, 0}, SetGatedValueStatus, VerifyPrimaryValue, ReadGatedValueStatus, {items::tdmPreviewPrint}},
    {58, 1, 1, items::tdmExtOutput2OrientationManualTray, {0, 0}, SetManualTrayOrientationStatus, VerifyManualTrayOrientation, ReadManualTrayStatus, {items::tdmExtOutput2OrientationManualTray, items::tdmOrientationManualTray}},
    {59, 1, 1, items::tdmPrnFuncAuthenticationMode, {0, 0}, SetAuthenticationUserStatus, VerifyNothing, ReadAuthenticationStatus, {items::tdmPrnFuncAuthenticationMode, items::tdmPrnFuncAuthenticationSecureMode, items::wdmAuthenticationUserName, items::wdmAuthenticationPassword}},
    {60, 1, 1, items::tdmPrnFuncAuthenticationMode, {0, 0}, SetAuthenticationModeStatus, VerifyModePair, ReadAuthenticationStatus, {items::tdmPrnFuncAuthenticationMode, items::tdmPrnFuncAuthenticationSecureMode, items::wdmAuthenticationNetworkKey}},
    {61, 1, 1, items::tdmLoadShare, {0, 0}, SetLoadShareStatus, VerifyLoadShare, ReadLoadShareStatus, {items::tdmLoadShare}},
    {62, 1, 1, items::tdmExtOutputIndexRotation, {0, 0}, SetIndexRotationStatus, VerifyModePair, ReadIndexRotationStatus, {items::tdmExtOutputIndexRotation, items::tdmExtOutputShiftPrint}},
    {63, 1, 1, 0, {0, 0}, nullptr, nullptr, ReadTrayInfoStatus, {}},
    {64, 1, 1, items::tdmFuncSelectBack, {0, 0}, SetBackCoverStatus, VerifyCoverKind, ReadBackCoverStatus, {items::tdmFuncSelectBack, items::tdmBackCoverType, items::tdmBackCoverInputTray}},
    {65, 1, 1, items::tdmFuncSelectReverseCover, {0, 0}, SetReverseCoverStatus, VerifyCoverKind, ReadReverseCoverStatus, {items::tdmFuncSelectReverseCover, items::tdmReverseCoverType, items::tdmReverseCoverInputTray}},
    {66, 1, 1, 0, {0, 0}, SetCoverMediaTypeStatus, VerifyNothing, ReadPlainValueStatus, {items::tdmCoverMediaType, items::tdmBackCoverMediaType, items::tdmMPInputMediaType, items::tdmChapterMediaType, items::tdmReverseCoverMediaType}},
    {67, 1, 2, items::tdmFuncSelectChapter, {0, 0}, SetChapterStatus, VerifyChapterStatus, ReadChapterStatus, {items::tdmFuncSelectChapter, items::wdmChapterUseTray1, items::wdmChapterUseTray2, items::wdmChapterUseTray3, items::wdmChapterUseTray4, items::wdmChapterUseTray5, items::wdmChapterUseTray6, items::wdmChapterUseTray7}},
    {68, 1, 1, items::tdmFunc2SelectEdgeCorner, {0, 0}, SetMarginGroupStatus, VerifyEdgeCorner, ReadSwitchedValueStatus, {items::tdmFunc2SelectEdgeCorner, items::tdmCornerPosi}},
    {69, 1, 1, items::tdmFuncSelectMarginOverlap, {0, 0}, SetMarginGroupStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmFuncSelectMarginOverlap}},
    {70, 1, 1, items::tdmFuncSelectCrops, {0, 0}, SetMarginGroupStatus, VerifyCropMarks, ReadCropMarksStatus, {items::tdmFuncSelectCrops, items::tdmFuncSelectCropsFirst}},
    {71, 1, 1, items::tdmCreepMarginInside, {0, 0}, SetMarginGroupStatus, VerifyCreepMargins, ReadCreepMarginStatus, {items::tdmCreepMarginInside, items::tdmCreepMarginOutside}},
    {72, 1, 1, items::tdmExtOutput2PaperFace, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmExtOutput2PaperFace}},
    {73, 1, 1, items::tdmFunc2SelectPageSeparation, {0, 0}, SetPageSeparationStatus, VerifyPrimaryValue, ReadGatedValueStatus, {items::tdmFunc2SelectPageSeparation}},
    {74, 1, 1, items::tdmExtOutput2NearStandard, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmExtOutput2NearStandard}},
    {75, 1, 1, items::tdmPrnFuncReduceFont, {0, 0}, nullptr, nullptr, ReadPlainValueStatus, {items::tdmPrnFuncReduceFont}},
    {76, 1, 1, items::tdmActionPause, {0, 0}, SetActionStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmActionPause}},
    {77, 1, 1, items::tdmActionSave, {0, 0}, SetActionStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmActionSave}},
    {78, 1, 1, items::tdmActionPrintAndSave, {0, 0}, SetActionStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmActionPrintAndSave}},
    {79, 1, 1, items::tdmFunc2SelectFolding, {0, 0}, SetFoldingStatus, VerifyFolding, ReadFoldingStatus, {items::tdmFunc2SelectFolding, items::tdmFunc2SelectFoldingPunch, items::tdmFunc2SelectFoldingCorner, items::tdmFoldingType, items::tdmFoldingLongFanType, items::tdmFoldingCustomType, items::tdmFoldingProgramType}},
    {80, 1, 1, items::tdmFunc2SelectPerfectBind, {0, 0}, SetPerfectBindStatus, VerifyPerfectBind, ReadPerfectBindStatus, {items::tdmFunc2SelectPerfectBind, items::tdmPerfectBindPos}},
    {81, 1, 1, items::tdmFunc2SelectCutForeEdge, {0, 0}, SetCutForeEdgeStatus, VerifyCutForeEdge, ReadCutForeEdgeStatus, {items::tdmFunc2SelectCutForeEdge}},
    {82, 1, 1, items::tdmFuncSelectFold, {0, 0}, SetFoldOptionsStatus, VerifyFoldOptions, ReadFoldOptionsStatus, {items::tdmFuncSelectFold}},
}};

// Index 0 is id 257, so the rows must stay consecutive. Rows 258 to 261 name one macro item each
// but have no functions; row 262 lists the same four items and carries the functions for them
// together. Row 263 can be read but has no set function.
const std::array<StatusItemRow, kExtendedStatusRowCount> ExtendedStatusItemTable = {{
    {257, 1, 1, items::tdmAdjustObject, {0, 0}, SetPlainValueStatus, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmAdjustObject}},
    {258, 1, 1, items::tdmUseUserMacro, {0, 0}, nullptr, nullptr, nullptr, {}},
    {259, 1, 1, items::tdmPrintMacro, {0, 0}, nullptr, nullptr, nullptr, {}},
    {260, 1, 1, items::tdmBalanceMacro, {0, 0}, nullptr, nullptr, nullptr, {}},
    {261, 1, 1, items::tdmUserPrintMacro, {0, 0}, nullptr, nullptr, nullptr, {}},
    {262, 1, 1, 0, {0, 0}, SetUserMacroStatus, VerifyUserMacro, ReadUserMacroStatus, {items::tdmUseUserMacro, items::tdmPrintMacro, items::tdmBalanceMacro, items::tdmUserPrintMacro}},
    {263, 1, 1, items::tdmQualityFuncEcoColor, {0, 0}, nullptr, VerifyPrimaryValue, ReadPlainValueStatus, {items::tdmQualityFuncEcoColor}},
    {264, 1, 1, items::tdmFuncSelectTonerSave, {0, 0}, SetTonerSaveStatus, VerifyTonerSave, ReadSwitchedValueStatus, {items::tdmFuncSelectTonerSave, items::tdmTonerSave}},
    {265, 1, 1, items::tdmColorMatching, {0, 0}, SetGatedValueStatus, VerifyPrimaryValue, ReadGatedValueStatus, {items::tdmColorMatching}},
    {266, 1, 1, items::tdmICMType, {0, 0}, SetGatedValueStatus, VerifyPrimaryValue, ReadGatedValueStatus, {items::tdmICMType}},
    {267, 1, 1, items::tdmICMIntent, {0, 0}, SetAdjustedColourStatus, VerifyAdjustedColour, ReadAdjustStatus, {items::tdmICMIntent}},
    {268, 1, 1, items::tdmExtOutputprinterSide, {0, 0}, SetGatedValueStatus, VerifyPrimaryValue, ReadGatedValueStatus, {items::tdmExtOutputprinterSide}},
    {269, 1, 1, items::tdmColorMatchingMode, {0, 0}, SetAdjustedColourStatus, VerifyAdjustedColour, ReadAdjustStatus, {items::tdmColorMatchingMode}},
}};

// Finds a status row by arithmetic, not by search. At version 5, id 36 gives base index 35, and id
// 37 gives nullptr because the limit is 36. At version 10, id 263 fails the base limit of 54 but
// passes the extended 269 and gives extended index 6. The disabled ids 37 and 44 keep their rows
// so that later ids stay in place, and they are returned too once the version reaches them, so a
// found row is not yet a usable one.
const StatusItemRow* GetStatusRowAt(int32_t version, int32_t id) {
  // The size test stands beside the limit because limits and rows are kept in separate tables; a
  // limit raised ahead of its rows then ends in nullptr and not in a read past the array.
  if (id >= 1 && id <= GetStatusIdLimitAt(version, kBaseIdLimit) &&
      static_cast<size_t>(id) <= BaseStatusItemTable.size()) {
    return &BaseStatusItemTable[static_cast<size_t>(id - 1)];
  }
  if (id >= kFirstExtendedId && id <= GetStatusIdLimitAt(version, kExtendedIdLimit) &&
      static_cast<size_t>(id - kFirstExtendedId) < ExtendedStatusItemTable.size()) {
    return &ExtendedStatusItemTable[static_cast<size_t>(id - kFirstExtendedId)];
  }
  return nullptr;
}

// At the start-up version 3 the ids end at 35, so id 36 finds nothing until version 4 or higher
// becomes active. A pointer obtained earlier stays valid after a version change, since the rows
// are static.
const StatusItemRow* GetStatusRow(int32_t id) { return GetStatusRowAt(GetActiveApiVersion(), id); }

// ---------------------------------------------------------------- small tables

const std::array<StatusItemMapRow, 19> StatusItemMap = {{
    {11, items::tdmFuncSelectScale, 0},
    {12, items::tdmFuncSelectCover, 3},
    {13, items::tdmFuncSelectMark, 2},
    {14, items::tdmFuncSelectNup, 0},
    {15, items::tdmFuncSelectDuplex, 0},
    {17, items::tdmFuncSelectWaterMark, 0},
    {18, items::tdmFuncSelectMargin, 0},
    {19, items::tdmFuncSelectSort, 0},
    {20, items::tdmFuncSelectStaple, 0},
    {21, items::tdmFuncSelectPunch, 0},
    {262, items::tdmUseUserMacro, 0},
    {264, items::tdmFuncSelectTonerSave, 0},
    {51, items::tdmFuncSelectFold, 0},
    {55, items::tdmFuncSelectCopyProtect, 0},
    {58, items::tdmExtOutput2OrientationManualTray, 0},
    {79, items::tdmFunc2SelectFolding, 0},
    {80, items::tdmFunc2SelectPerfectBind, 0},
    {81, items::tdmFunc2SelectCutForeEdge, 0},
    {82, items::tdmFuncSelectFold, 0},
}};

// A linear search, because the map is not sorted: 262 and 264 stand before 51. The active version
// plays no part, so 262 is found even at version 3. Ids 51 and 82 both lead to tdmFuncSelectFold,
// so an item does not always lead back to one status id. 0 means that the id has no row.
ItemNumber MapStatusToItem(int32_t status_id, const StatusItemMapRow** row) {
  const auto found = std::find_if(StatusItemMap.begin(), StatusItemMap.end(),
                                  [status_id](const StatusItemMapRow& entry) { return entry.status_id == status_id; });
  const StatusItemMapRow* match = found != StatusItemMap.end() ? &*found : nullptr;
  // Written on a miss too, as nullptr, so the caller is not left with an older pointer; a caller
  // that wants only the item passes null.
  if (row != nullptr) *row = match;
  return match != nullptr ? match->item : ItemNumber{0};
}

const std::array<ColourEntry, 7> ColourTable = {{
    {1, 255, 0, 0},
    {2, 0, 255, 0},
    {3, 0, 0, 255},
    {4, 0, 255, 255},
    {5, 255, 0, 255},
    {6, 255, 255, 0},
    {0, 0, 0, 0},
}};

// Id 4 gives 0, 255, 255. The last row, id 0, is a real entry and not an end mark, so id 0 finds
// the all-zero colour, and nullptr is left for ids without a row, such as 7 or -1. Test the
// pointer, not the components, to tell a miss.
const ColourEntry* FindColourEntry(int32_t colour_id) {
  const auto found = std::find_if(ColourTable.begin(), ColourTable.end(),
                                  [colour_id](const ColourEntry& entry) { return entry.colour_id == colour_id; });
  return found != ColourTable.end() ? &*found : nullptr;
}

// 128 stands apart from 1 to 3, so a kind has to be looked up in the list; a range test would let
// 4 to 127 through.
const std::array<int32_t, 4> WatermarkKindList = {1, 2, 3, 128};

// The zeros hold their places between the codes: 298 is at index 13 and 11 at index 25, and
// dropping a zero would shift what follows. The code 4 stands at both 27 and 28, so a code does
// not always lead back to one index.
const std::array<int32_t, 32> StatusReadCodeList = {1,   3,   2,   256, 261, 262, 263, 0, 0, 0, 0,   0,   0,   298, 295, 296,
                                                    287, 288, 289, 290, 0,   0,   0,   0, 0, 11, 0, 4, 4, 286, 0,   0};

// The second values are the same six numbers that LoadShareValueOfKind knows, each once. The first
// values 0 and 1 stand in two rows each, so they alone do not pick a row. The pairs follow no
// simple rule: 16 and 17 go with 0 and 1, but 18 goes with 3.
const std::array<LoadShareValueRow, 6> LoadShareValueTable = {{
    {0, 0},
    {0, 16},
    {1, 1},
    {1, 17},
    {2, 2},
    {3, 18},
}};

// The kinds have a gap from 3 to 15 while the results run on without one, so each is spelled out:
// 2 gives 2671 and 16 gives 2672. No known kind answers 0, which leaves 0 to mean an unknown kind.
int32_t LoadShareValueOfKind(int32_t kind) {
  switch (kind) {
    case 0: return 2669;
    case 1: return 2670;
    case 2: return 2671;
    case 16: return 2672;
    case 17: return 2673;
    case 18: return 2674;
    default: return 0;
  }
}
