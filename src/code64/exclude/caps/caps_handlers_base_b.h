// Handlers of the base capability ids 51-148 of the driver settings API:
// storage and print actions, colour functions, finishing types, the
// authentication and preset lists, the duplex and N-up probes, the
// perfect-bind and cutting ranges. Each has the handler signature of the
// capability table (context, id, buffer or null) and answers -1 on
// failure; lists answer their count when the buffer is null.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Gives the answer of the proof-storage capability; the id passed in has no effect.
int32_t CapLockedPrintStorage(DriverContext* context, uint32_t id, void* buffer);
int32_t CapStoredPrint(DriverContext* context, uint32_t id, void* buffer);
int32_t CapOverlayPrint(DriverContext* context, uint32_t id, void* buffer);
// The count is at least 1, since the model's default resolution stands in for a missing list.
int32_t CapResolutionCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCmykPlanes(DriverContext* context, uint32_t id, void* buffer);
// Either 0 or a count that includes the closing 0, so a buffer of exactly that many entries is
// enough.
int32_t CapMarkPaperTypes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapApiFuncBit2(DriverContext* context, uint32_t id, void* buffer);
int32_t CapAdjustMode(DriverContext* context, uint32_t id, void* buffer);
// Besides the codes of the colour mode the list can end with 255, switched on by an ini flag;
// callers must be ready for that value.
int32_t CapColorModeCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapBrightness(DriverContext* context, uint32_t id, void* buffer);
int32_t CapContrast(DriverContext* context, uint32_t id, void* buffer);
int32_t CapSaturation(DriverContext* context, uint32_t id, void* buffer);
int32_t CapColorBalance(DriverContext* context, uint32_t id, void* buffer);
// Empty whenever the staple type ids are empty.
int32_t CapStapleTypeCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPunchTypeCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapA4Fit(DriverContext* context, uint32_t id, void* buffer);
int32_t CapColorRevision(DriverContext* context, uint32_t id, void* buffer);
int32_t CapHeaderFooter(DriverContext* context, uint32_t id, void* buffer);
int32_t CapEmfSpool(DriverContext* context, uint32_t id, void* buffer);
int32_t CapImagePrint(DriverContext* context, uint32_t id, void* buffer);
int32_t CapApiVersion10(DriverContext* context, uint32_t id, void* buffer);
// Has either one entry or four.
int32_t CapFoldTypes(DriverContext* context, uint32_t id, void* buffer);
// The bound itself is the return value and the buffer is ignored; 0 means that separation sheets
// are excluded.
int32_t CapSeparationCycleMax(DriverContext* context, uint32_t id, void* buffer);
// Holds 1 for the character stamp and 2 for the image stamp, with at most two entries.
int32_t CapTwoPlaneStampKinds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapWatermarkOrder(DriverContext* context, uint32_t id, void* buffer);
int32_t CapHeaderFooterOrder(DriverContext* context, uint32_t id, void* buffer);
int32_t CapJobCompleteNotice(DriverContext* context, uint32_t id, void* buffer);
int32_t CapJobErrorNotice(DriverContext* context, uint32_t id, void* buffer);
// 0 for no authentication, 1 for authentication without the secure mode, 2 with it.
int32_t CapAuthentication(DriverContext* context, uint32_t id, void* buffer);
// The longest password the rules allow, not the length of the one now set; 0 also when no string
// rule is found.
int32_t CapJobPasswordLength(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCopyProtect(DriverContext* context, uint32_t id, void* buffer);
// Count first with a null buffer, then fill: the count is remembered so that presets added in
// between do not overrun the buffer. The fill's return value, not the earlier count, says how many
// ids were written.
int32_t CapPresetIds(DriverContext* context, uint32_t id, void* buffer);
// Needs 64 bytes for each name counted, so three presets take 192 bytes. Field n belongs to the id
// n + 1 of the preset ids.
int32_t CapPresetNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPreview(DriverContext* context, uint32_t id, void* buffer);
int32_t CapManualTrayOrientation(DriverContext* context, uint32_t id, void* buffer);
// The mode in force now, where CapAuthenticationModes lists those that can be chosen.
int32_t CapAuthenticationMode(DriverContext* context, uint32_t id, void* buffer);
int32_t CapUserNameLength(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPasswordLength(DriverContext* context, uint32_t id, void* buffer);
int32_t CapAuthenticationModes(DriverContext* context, uint32_t id, void* buffer);
// Taken from the API session of the context; without one the list is empty.
int32_t CapLoadShareModes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapIndexRotation(DriverContext* context, uint32_t id, void* buffer);
int32_t CapApiVersion13(DriverContext* context, uint32_t id, void* buffer);
int32_t CapBackCover(DriverContext* context, uint32_t id, void* buffer);
int32_t CapReverseCover(DriverContext* context, uint32_t id, void* buffer);
// Answers 1 as soon as one of the cover, back cover, multi-purpose input, chapter or reverse cover
// media types is not excluded.
int32_t CapSpecialMedia(DriverContext* context, uint32_t id, void* buffer);
int32_t CapChapter(DriverContext* context, uint32_t id, void* buffer);
// 0 while chapters are excluded, otherwise the value of the chapter maximum item.
int32_t CapChapterMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapNupLayout(DriverContext* context, uint32_t id, void* buffer);
int32_t CapBookLayout(DriverContext* context, uint32_t id, void* buffer);
// Lists the types as they would be with duplex switched on, so the answer does not depend on
// duplex being on already; compare the codes below, which follow the present state.
int32_t CapDuplexTypeIds(DriverContext* context, uint32_t id, void* buffer);
// Starts with 0 for duplex off unless duplex is locked; that 0 appears once.
int32_t CapDuplexTypeCodes(DriverContext* context, uint32_t id, void* buffer);
// Layouts of the present N-up kind come first, then those of the postcard kind if the model has
// it.
int32_t CapNupTypeIds(DriverContext* context, uint32_t id, void* buffer);
// Goes through every N-up kind of the model. The same non-zero code can appear more than once if
// several kinds allow it.
int32_t CapNupTypeCodes(DriverContext* context, uint32_t id, void* buffer);
int32_t CapColorIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapEdgeCorner(DriverContext* context, uint32_t id, void* buffer);
// Empty when the edge and corner function is excluded.
int32_t CapCornerPositions(DriverContext* context, uint32_t id, void* buffer);
int32_t CapMarginOverlap(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCropMarks(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCreep(DriverContext* context, uint32_t id, void* buffer);
// The bound is the return value; the buffer is not used by the four creep limits.
int32_t CapCreepInsideMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCreepInsideMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCreepOutsideMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCreepOutsideMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPaperFace(DriverContext* context, uint32_t id, void* buffer);
// Needs API version 15 as well as its ini flag.
int32_t CapApiFuncBit9(DriverContext* context, uint32_t id, void* buffer);
int32_t CapNearStandard(DriverContext* context, uint32_t id, void* buffer);
int32_t CapReduceFont(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPausePrint(DriverContext* context, uint32_t id, void* buffer);
int32_t CapSavePrint(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPrintAndSave(DriverContext* context, uint32_t id, void* buffer);
// Answers a pair of numbers through the buffer, as the smallest extent does.
int32_t CapMaxPaperExtent(DriverContext* context, uint32_t id, void* buffer);
int32_t CapMinPaperExtent(DriverContext* context, uint32_t id, void* buffer);
// Depends on the options set in the context, not only on the model.
int32_t CapFoldingUnit(DriverContext* context, uint32_t id, void* buffer);
int32_t CapMediaTypeLongNames(DriverContext* context, uint32_t id, void* buffer);
int32_t CapPerfectBind(DriverContext* context, uint32_t id, void* buffer);
int32_t CapBodyPrintIds(DriverContext* context, uint32_t id, void* buffer);
int32_t CapBindTrayIds(DriverContext* context, uint32_t id, void* buffer);
// From here on the range limits hand the buffer to a shared helper, so their answers are not plain
// return values like the creep limits.
int32_t CapAdjustVerticalMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapAdjustVerticalMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapAdjustHorizontalMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapAdjustHorizontalMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutHeadMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutHeadMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutTailMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutTailMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutForeMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutForeMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutWidthMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutWidthMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutAdjustMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutAdjustMin(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutForeEdge(DriverContext* context, uint32_t id, void* buffer);
// Given in tenths, unlike the cut positions above.
int32_t CapCutForeEdgeMax(DriverContext* context, uint32_t id, void* buffer);
int32_t CapCutForeEdgeMin(DriverContext* context, uint32_t id, void* buffer);
// A greyed fold answers 0; exclusion by the rules is not tested.
int32_t CapFold(DriverContext* context, uint32_t id, void* buffer);
