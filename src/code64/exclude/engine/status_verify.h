// The verify operations of the status set engine: after a set and its
// propagation each compares the fields of the caller's record with the
// items that now hold them. 1 when every compared field holds, -1 at the
// first that does not.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Statuses whose set cannot be compared afterwards (1, 16, 17, 26, 34, 59,
// 66): always 1.
int32_t VerifyNothing(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// The row's primary item against the record's value at offset 4 (2-4, 6,
// 9, 10, 22-25, 27, 29-33, 38, 45, 48, 49, 52, 53, 57, 69, 72-74, 76-78,
// 257, 263, 265, 266, 268).
int32_t VerifyPrimaryValue(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 5: dmColor, and tdmColor where the model drives it.
int32_t VerifyColour(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Statuses 15, 20, 21, 51: the function switch only (its field at offset 28).
int32_t VerifySwitchOnly(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 18: the margin switch only. The record has no switch field and its
// set always turns the margin on, so the switch item must be on.
int32_t VerifyMarginShift(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 47: the date, page and string switches (flag bits 0-2), the
// position and form of each one on (and the string text for form 2), the
// font name and point when any is on, and from version 2 the print order
// where the printer offers it.
int32_t VerifyHeaderFooter(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 55: the switch (the kind at offset 4), then the copy-guard and
// pattern items the asked kind writes.
int32_t VerifyCopyProtect(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 80: the switch (offset 4), then body print, position, tray, cut
// option, adjustments and the cut positions of the asked cut option.
int32_t VerifyPerfectBind(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Statuses 12 and 13: the switch, then the paper type and tray.
int32_t VerifyCoverPaper(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 35: the four plane items.
int32_t VerifyCmykPlanes(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 56: tdmPresetNo is the record's preset number minus 1.
int32_t VerifyPreset(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 58: the manual-tray switch, and when on its orientation.
int32_t VerifyManualTrayOrientation(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                    int32_t mode);
// Status 68: when on, the edge-corner switch is on and the corner matches.
int32_t VerifyEdgeCorner(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 70: the crop marks, and when 1 the first-page crop marks.
int32_t VerifyCropMarks(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 71: the two creep margins in tenths of a millimetre.
int32_t VerifyCreepMargins(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 79: folding off passes; otherwise the folding switch must be on.
int32_t VerifyFolding(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 81: the switch (offset 4), then the fore-edge cut position.
int32_t VerifyCutForeEdge(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 82: the switch (offset 4), then fold stamp, fold type and ping fold.
int32_t VerifyFoldOptions(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 264: when on, the toner-save switch and level.
int32_t VerifyTonerSave(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Statuses 60 and 62: an item pair against the asked mode (0 both off, 1
// first on and second off, 2 both on; other modes pass).
int32_t VerifyModePair(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 7: the paper size; for the custom size the public and free-size
// lengths, and from record version 2 the free-size orientation.
int32_t VerifyPaperSize(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 8: the output paper size; for the free size its lengths (version
// 2) and orientation (version 3).
int32_t VerifyOutputPaperSize(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 11: the switch, the scale type and the scales it uses, and from
// version 2 the centering.
int32_t VerifyScale(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 14: the switch, and from version 2 the separating line of the
// layouts that have one.
int32_t VerifyNup(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 19: the switch, and from version 2 the separation sheet where the
// printer offers it.
int32_t VerifySort(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 28: the rotation items by record version.
int32_t VerifyPaperRotation(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Statuses 39-42, 46, 267, 269: the adjusted colour item as a signed
// 16-bit value; 43 the three balance items.
int32_t VerifyAdjustedColour(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Statuses 64 and 65: the back or reverse cover by the asked kind, its tray
// and where usable the reverse-cover-outside output.
int32_t VerifyCoverKind(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 262: the macros the user-macro switch selects, then the switch.
int32_t VerifyUserMacro(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 50: for command 254 from API version 12 on, the job-clasp item
// against the record's value; any other command holds.
int32_t VerifyExtendedCommand(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
// Status 61: tdmLoadShare against the kind of the asked load-share row,
// where the handle found that row available.
int32_t VerifyLoadShare(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
