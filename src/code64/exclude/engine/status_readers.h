// The read operations of the status items: each fills the caller's record
// from the context's current settings and answers the record's size, or
// answers only the size when the caller passed no record. A read never
// writes past the size of the record version it serves, and leaves the
// bytes its layout does not list as the caller had them.
//
// Every operation has the StatusReadOperation form (context, status id,
// record or null, asked record version) and answers the size or -1; the
// engine has preset error 100, which a -1 without a code of its own keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/model_tables.h"

// Last-error codes of the read operations beyond the engine's.
inline constexpr int32_t kReadErrorNoStamp = 9;
inline constexpr int32_t kReadErrorBadFile = 10;
inline constexpr int32_t kReadErrorNotAvailable = 13;
inline constexpr int32_t kReadErrorForeignFile = 1001;

// ---------------------------------------------------------------- families

// A value behind a gate (statuses 52, 53, 57, 73, 265, 266, 268): -1 while
// the gate's capability does not offer (73: bit 0x200 of the API option
// flags); 57 first reads tdmPreviewPrint back from the settings ini.
int32_t ReadGatedValueStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);
// A value with its function switch (statuses 12, 13, 20, 21, 51, 68, 264).
int32_t ReadSwitchedValueStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);
// A colour adjustment with its text, line and image variants (statuses
// 39-42, 46; 267 and 269 behind their capabilities).
int32_t ReadAdjustStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);
// Status 43: the general, text, line and image colour balances.
int32_t ReadColorBalanceStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);

// ---------------------------------------------------------------- per status

int32_t ReadPaperSizeStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);        // 7
int32_t ReadOutputPaperSizeStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);  // 8
int32_t ReadScaleStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);            // 11
int32_t ReadNupStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);              // 14
int32_t ReadDuplexStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);           // 15
int32_t ReadWatermarkChoiceStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);  // 17
int32_t ReadMarginShiftStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);      // 18
int32_t ReadSortStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);             // 19
int32_t ReadPaperRotationStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);    // 28
int32_t ReadResolutionStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);       // 34
int32_t ReadCmykPlanesStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);       // 35
int32_t ReadHeaderFooterStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);     // 47
int32_t ReadAuthenticationStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);   // 54, 59, 60
int32_t ReadCopyProtectStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);      // 55
int32_t ReadManualTrayStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);       // 58
int32_t ReadLoadShareStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);        // 61
int32_t ReadIndexRotationStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);    // 62
int32_t ReadBackCoverStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);        // 64
int32_t ReadReverseCoverStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);     // 65
int32_t ReadCropMarksStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);        // 70
int32_t ReadCreepMarginStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);      // 71
int32_t ReadFoldingStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);          // 79
int32_t ReadPerfectBindStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);      // 80
int32_t ReadCutForeEdgeStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);      // 81
int32_t ReadFoldOptionsStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);      // 82
int32_t ReadUserMacroStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);        // 262

// Files, jobs and stored lists (status_read_jobs.cpp).
int32_t ReadSettingFileStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);       // 1
int32_t ReadJobTypeStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);           // 10
int32_t ReadUserIdStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);            // 26
int32_t ReadExtendedCommandStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);   // 50
int32_t ReadPresetStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);            // 56

// Stamps, trays and chapters (status_read_lists.cpp).
int32_t ReadWatermarkDefinitionStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);  // 16
int32_t ReadTrayInfoStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);              // 63
int32_t ReadChapterStatus(DriverContext* context, int32_t status_id, void* record, uint32_t version);              // 67

// ---------------------------------------------------------------- parts shared with tests

// The custom-size limits of one tray as status 63 reports them: the rows
// of `table` (ended by a row of tray 0) of this tray are walked in order;
// with `jump_to_alternate` the walk first moves two rows on to the tray's
// alternate pair (once, and never past the end row; without such a row
// nothing is filled). A row of platform 2 or 3 with orientation 1 fills
// `orientation1` (when not yet filled), one with another orientation fills
// `other`, each as the row's four metric limits passed through
// `to_display`; the walk ends when both are filled. Answers which of the
// two were filled (bit 0 orientation 1, bit 1 the other).
using LengthConverter = int32_t (*)(DriverContext* context, int32_t value);
int32_t WalkTrayLimitRows(DriverContext* context, const FreeSizeLimitRow* table, int32_t tray, bool jump_to_alternate,
                          LengthConverter to_display, int32_t orientation1[4], int32_t other[4]);

// The largest number of bytes status 50 command 248 answers for the punch
// choices (mode 0); a longer list is refused.
inline constexpr uint32_t kPunchChoiceListLimit = 0x10000;
