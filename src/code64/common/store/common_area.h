// The common settings area ("QCOMMON") of the private DEVMODE: two 32-byte
// blocks in a model-independent encoding. The capability block tells an
// outside program which common settings this printer offers; in the member
// block an outside program asks for settings (duplex, sort, punch, staple,
// output tray, resolution, print area, zoom, N-up, output paper) by small
// codes (0 = leave unchanged), or for defaults or a device query. The driver
// fills the capability block and clears the member block when it writes a
// DEVMODE back to its caller, and applies a member block found in an
// incoming DEVMODE at the start of every merge.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "platform/win32.h"

inline constexpr uint32_t kCommonBlockBytes = 32;

// Bytes of the member block.
namespace common_member {
inline constexpr uint32_t kKind = 0;   // 2 defaults, 3 device query, 4 both, else the codes
inline constexpr uint32_t kValid = 1;  // must be 1
inline constexpr uint32_t kDuplex = 2;
inline constexpr uint32_t kSort = 3;
inline constexpr uint32_t kPunch = 4;
inline constexpr uint32_t kStaple = 5;
inline constexpr uint32_t kOutputTray = 6;
inline constexpr uint32_t kResolution = 7;
inline constexpr uint32_t kPrintArea = 8;
inline constexpr uint32_t kZoom = 10;  // 16-bit, little-endian
inline constexpr uint32_t kNup = 12;
inline constexpr uint32_t kOutputPaper = 13;
}  // namespace common_member

inline constexpr uint8_t kCommonKindDefaults = 2;
inline constexpr uint8_t kCommonKindDeviceQuery = 3;
inline constexpr uint8_t kCommonKindDefaultsAndDevice = 4;

// Fills tdmQcomCaps from what the rules allow now and sets tdmQcomMember to
// zeros. 1, or 0 when a value list could not be allocated (the blocks are
// then left as they were).
int32_t BuildCommonArea(DriverContext* context);

// Applies the member block of `devmode` (the merge's scratch copy of an
// incoming DEVMODE, GetDevmodeSize() bytes of the layout) and rewrites that
// DEVMODE with the result. A block whose valid byte is not 1 leaves
// everything alone. Otherwise the context's merge flags get
// kMergeCommonApplied, and the block is spent: the DEVMODE's member block
// is zero on return, so a later merge of it applies nothing (and queries
// no device). 1 done or nothing to do; 0 when a device query failed or an
// allocation failed; 0 without a context.
int32_t ApplyCommonArea(DriverContext* context, DEVMODEW* devmode);

// The items the codes may write, in the order of their bits in the
// changed-items mask (tdmJobclasp bit 0 ... tdmExtPrintArea bit 18).
inline constexpr uint32_t kCommonItemCount = 19;
// Sets the item when it is one of those; the item's bit, or 0 (nothing
// set) for any other item.
uint32_t SetCommonItem(DriverContext* context, ItemNumber item, ItemValue value);
// Runs the conditional assignments of every listed item whose bit is in
// the mask and that has a description node, in list order.
void RunCommonItemActions(DriverContext* context, uint32_t mask);

// The output-tray values (stored values) of tdmOutputTrayID that the model
// lists and the rules do not exclude; the first `capacity` of them go into
// `buffer` when one is given. Their number, or -1 when the item has no
// PickOne node or no values, when a value has no enumerated-name row, or
// when every value is excluded.
int32_t ListOutputTrayValues(DriverContext* context, uint16_t* buffer, int32_t capacity);
