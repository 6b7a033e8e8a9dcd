// The set operations of the statuses that work on setting items, and the
// questions several of them share: whether a custom paper size lies within
// the printer's extents, whether a value holds once its function is
// switched on, how the resolution is chosen, and whether the user macro is
// selected. Each set operation checks the caller's record against the
// option rules and the status's own limits and, when it accepts, writes the
// items: 1 accepted, -1 refused (the engine's preset error 7 stays unless
// the operation sets a code of its own). The engine snapshots and rolls
// back the DEVMODE and work sections around every set; the operations put
// back what they changed themselves only where a later check of the same
// set must not see a half-applied record.
#pragma once

#include <cstdint>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"

// Error codes the set operations set themselves.
inline constexpr int32_t kSetErrorFontNotInstalled = 8;
inline constexpr int32_t kSetErrorConflict = 15;
inline constexpr int32_t kSetErrorAllocation = 100;
inline constexpr int32_t kSetErrorMacroNotSelected = 1000;

// ---------------------------------------------------------------- shared questions

// 1 when tdmUseUserMacro is on and tdmUserPrintMacro shows the user macro
// (160), else 0.
int32_t IsUserMacroSelected(DriverContext* context);

// A capability's answer as the frame's capability rows give it, asked for
// the context with no buffer or with `buffer`; 0 for a row without a
// handler. The context's last error is left as it was.
int32_t AskSetCapability(DriverContext* context, uint32_t id, void* buffer);
// The capability answers neither -1 nor 0.
bool SetCapabilityOffers(DriverContext* context, uint32_t id);
// The value list of a capability (32-bit entries) into `values`: 1 with
// the entries (none when the count is 0 or negative), 0 when the working
// copy cannot be allocated or the two answers disagree.
int32_t ReadSetCapabilityList(DriverContext* context, uint32_t id, std::vector<int32_t>* values);

// Whether width and length (tenths of a millimetre, the unit of the
// extents) lie between the printer's smallest and largest paper extents:
// below API version 16 the 16-bit pairs of capabilities 13 (largest) and
// 14 (smallest), from 16 the 32-bit pairs of 124 and 125. 0 when either is
// 0 or a capability fails.
int32_t IsFreeSizeInRange(DriverContext* context, int32_t width, int32_t length);
// The comparison itself: 1 when minimum <= value <= maximum both ways.
int32_t IsSizeWithinExtents(int32_t width, int32_t length, int32_t min_width, int32_t min_length, int32_t max_width,
                            int32_t max_length);

// 1 at once when the switch item is on. Otherwise the switch and the value
// are tried on the context and the DEVMODE is then put back as it was: 1
// when, after the switch's rules ran and the DEVMODE was merged again, the
// switch is still on and the rules allow the value; 0 otherwise. Error 100
// and 0 when the working copy cannot be allocated.
int32_t TryValueWithSwitchOn(DriverContext* context, int32_t status_id, ItemNumber switch_item,
                             ItemNumber value_item, int32_t value);

// How the resolution status chooses the resolution: -1 when
// tdmDstResolutionW has no rule node or an unusable form; 0 by resolution
// code (a list item with values, or a numeric item with values); 1 by
// tdmDstResolutionBoth (a numeric item with a value set but no values).
int32_t GetResolutionItemKind(DriverContext* context);

// The administrator's setting locks are in force: the lock feature group
// is enabled and some setting is locked.
bool AreAdministratorLocksInForce(DriverContext* context);

// A length in 0.1 mm as the driver stores it (1/1200 inch), the sign kept.
int32_t TenthMillimetresToUnits(int32_t tenths);
// A display length (tenths of a millimetre or hundredths of an inch, as the
// printer shows lengths) in tenths of a millimetre, the unit of the public
// DEVMODE's paper width and length and of the paper extents; converted
// through the stored unit as the set stores it, the sign kept.
int32_t DisplayLengthToTenthMillimetres(DriverContext* context, int32_t display_length);

// ---------------------------------------------------------------- set operations

// Families: capability-gated values (52, 53, 57, 265, 266, 268), action
// words (29-33, 76-78), switched values (20, 21, 51), per-object colour
// values (39-42, 46, 267, 269) and the colour balance (43), and the margin
// group (68-71).
int32_t SetGatedValueStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetActionStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetSwitchedValueStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                               int32_t mode);
int32_t SetAdjustedColourStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                int32_t mode);
int32_t SetColourBalanceStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                               int32_t mode);
int32_t SetMarginGroupStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);

// One status each.
int32_t SetPaperSizeStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetOutputPaperSizeStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                 int32_t mode);
int32_t SetScaleStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetFrontCoverStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetMarkPaperStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetNupStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetDuplexStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetWatermarkChoiceStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                 int32_t mode);
int32_t SetMarginShiftStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetSortStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetPaperRotationStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                               int32_t mode);
int32_t SetResolutionStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetCmykPlanesStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetHeaderFooterStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetCopyProtectStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetManualTrayOrientationStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                       int32_t mode);
int32_t SetLoadShareStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetIndexRotationStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                               int32_t mode);
int32_t SetBackCoverStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetReverseCoverStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetCoverMediaTypeStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                int32_t mode);
int32_t SetPageSeparationStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                int32_t mode);
int32_t SetFoldingStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetPerfectBindStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetCutForeEdgeStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetFoldOptionsStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
int32_t SetTonerSaveStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);

// ---------------------------------------------------------------- records asking for what is held

// Whether a record asks for exactly what the items hold now, in the form
// the set would store it: the items the set writes already hold the
// record's values, the item descriptions hold those values and what the
// printer offers of the status whatever the other settings (its
// capabilities, the colour profiles) admits them. The rules are not asked:
// such a set changes nothing they could keep the caller from. Families as
// above; one status each for the colour balance (43), the CMYK planes (35),
// the manual tray's orientation (58), the media of the inserted sheets
// (66, all five of them) and the perfect binding (80).
bool GatedValueRecordHeld(DriverContext* context, int32_t status_id, const void* record);
bool SwitchedValueRecordHeld(DriverContext* context, int32_t status_id, const void* record);
bool AdjustedColourRecordHeld(DriverContext* context, int32_t status_id, const void* record);
bool ColourBalanceRecordHeld(DriverContext* context, const void* record);
bool CmykPlanesRecordHeld(DriverContext* context, const void* record);
bool ManualTrayOrientationRecordHeld(DriverContext* context, const void* record);
bool CoverMediaRecordHeld(DriverContext* context, const void* record);
bool PerfectBindRecordHeld(DriverContext* context, const void* record);

// The custom-size step of the paper-size set, once the size is accepted and
// dmPaperSize holds 256: a length shorter than the width is swapped with
// it (in the caller's record too), the free-size items take the record's
// display lengths and the public size the same lengths in tenths of a
// millimetre, and when the paper limit then refuses the
// size, everything it changed is put back (dmPaperSize to `previous_size`),
// error 15, -1. From record version 2 the custom orientation is stored. 1
// when applied.
int32_t ApplyCustomPaperSize(DriverContext* context, void* record, uint32_t record_version, int32_t previous_size);
