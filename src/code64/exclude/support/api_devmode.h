// The DEVMODE services of the driver settings API: the DEVMODE export in its
// three sources (driver defaults, stored settings, current settings) and
// the merge of a caller's DEVMODE, the quality-data snapshot of a handle,
// and the paper, duplex and shift steps those share with the status set
// operations. Every function works on the context of one open handle; the
// export that calls it has opened the context's printer and closes it
// afterwards.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/exclude/support/api_queries.h"

// Flags of GetApiDevmode.
inline constexpr uint32_t kApiDevmodeDefaults = 0x1;     // the driver's defaults
inline constexpr uint32_t kApiDevmodeStored = 0x2;       // the printer's stored settings
inline constexpr uint32_t kApiDevmodeCurrent = 0x4;      // the handle's current settings
inline constexpr uint32_t kApiDevmodeMergeSource = 0x8;  // the handle's settings merged with a source (alone)
inline constexpr uint32_t kApiDevmodeRefreshBidi = 0x10;
inline constexpr uint32_t kApiDevmodeAskNotification = 0x20;  // from API version 10
inline constexpr uint32_t kApiDevmodePrunePresets = 0x40;     // from API version 11

// Last-error codes GetApiDevmode sets.
inline constexpr int32_t kApiErrorNone = 0;
inline constexpr int32_t kApiErrorBadFlags = 1;
inline constexpr int32_t kApiErrorBadSource = 5;
inline constexpr int32_t kApiErrorPrinter = 100;

// The DEVMODE export. Flags holding 1, 2 or 4 serve the first of them in
// that order (with the modifiers 0x10, 0x20 and 0x40). The answer is the
// size of the DEVMODE handed out (GetDevmodeSize, 1236), copied into
// `buffer` when one is given; -1 on failure with the last error: 100 when
// the context has no printer open, 1 for no known flag (flag 8 included).
int32_t GetApiDevmode(DriverContext* context, uint32_t flags, uint8_t* buffer);
// The extended DEVMODE export: flags holding 1, 2 or 4 as GetApiDevmode;
// flags exactly 8 merge `source` into the handle's settings, with error 5
// for a missing source or one whose header fails the merge's structural
// check; any other flags error 1.
int32_t GetApiDevmodeEx(DriverContext* context, uint32_t flags, uint8_t* buffer, const uint8_t* source);

// tdmUIModeChange and tdmPresentUIMode := 0, the pending event 0x4000000
// is dropped; without flag 4: flag 1 clears the user quality set, flag 2
// below API version 6 takes over the CMYK plane choice of the user quality
// set in use (ApplyQualitySetPlanes); then the paper items are updated.
void ApplyQuickDevmodeFlags(DriverContext* context, uint32_t flags);
// Only while tdmUseUserMacro is 1 and tdmUserPrintMacro is 32 to 39: the
// four plane items of that quality set replace the context's, nothing else.
void ApplyQualitySetPlanes(DriverContext* context);

// Merges `source` (or, without one, the context's own DEVMODE section) into
// the context's settings keeping the duplex, staple, punch and fold types
// whose switches the rules grey, and sets dmCollate from tdmFuncSelectSort.
// `source` must have passed IsIncomingDevmodeSound.
void ReapplyDuplexStapleState(DriverContext* context, const DEVMODEW* source);
// The merge of the constraint DLL with a custom paper size of the source
// kept as it was given; 1 done, 0 when a scratch copy or the merge failed.
int32_t MergeDevmodeKeepingPaper(DriverContext* context, const DEVMODEW* source);

// tdmShiftDir and tdmShiftMarginX take their description defaults unless
// the shift capability says the shift is kept.
void ResetShiftDefaults(DriverContext* context);
// tdmShiftDir takes its default; the margin, edge, crop and creep items
// become 0.
void ResetShiftItems(DriverContext* context);

// The paper items derived again from the public DEVMODE fields (print
// quality, source paper by its dimensions or its size code, output paper);
// then 1 at 600 dpi, else 1 when the output and the source paper, as the
// layout prints it (zoomed, or a poster N-up grid), are at most 30708 dots
// each way.
int32_t IsPaperWithinLimits(DriverContext* context);
// The same derivation; then the paper-limit condition 886 (1: the paper
// size is refused).
int32_t SyncPaperItemsAndTestLimit(DriverContext* context);
// The model 130 needs 600 dpi: the paper does not fit, or duplex on a
// memory configuration that cannot hold the resolution code 4.
int32_t NeedsFixedResolution600(DriverContext* context);
// tdmDstResolutionBoth's actions with wdmCtrlWorkPrompt set for them.
void RunDstResolutionActions(DriverContext* context);

// The handle's quality-data snapshot (the session block's copy of the
// whole private DEVMODE, allocated with the session). Save: 1 after
// copying the context's buffer into it, 0 without a session block or
// snapshot.
// Restore: 1 after writing back every quality-set item and the three macro
// items from it, 0 without a session block or snapshot.
int32_t SaveApiQualityData(DriverContext* context);
int32_t RestoreApiQualityData(DriverContext* context);
// The item's value as the snapshot (GetDevmodeBufferSize bytes) holds it,
// the field located by the snapshot's own section starts: integers and bits
// by type, texts and blocks as the address of the field in the snapshot; 0
// for an item of no section or a field that does not lie in the snapshot.
uint64_t ReadQualityField(const uint8_t* snapshot, const ItemDescriptor* descriptor);
// Wipes and frees the session block's snapshot (at disable).
void FreeApiQualityData(DriverContext* context);
// Frees a DEVMODE-sized block after overwriting it: snapshots and scratch
// copies hold job passwords.
void WipeAndFreeDevmodeBlock(uint8_t* block, size_t size);
