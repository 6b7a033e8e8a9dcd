// The static tables of the driver settings API frame: the id limits of each
// API version, the ids this build implements, the id-bitmap layout, the
// status rows, and the small shared tables the capability and status
// handlers read (status-to-item map, colours, watermark kinds, load-share
// values).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"

// The newest API version this driver speaks; versions above it use its
// limits.
inline constexpr int32_t kNewestApiVersion = 21;
// API versions below this one use 32-byte status-id bitmaps, the others 64.
inline constexpr int32_t kWideBitmapApiVersion = 6;
inline constexpr int32_t kNarrowBitmapBytes = 32;
inline constexpr int32_t kWideBitmapBytes = 64;
// The highest ids any version knows, and the first extended id.
inline constexpr int32_t kLastStatusId = 269;
inline constexpr int32_t kLastCapsId = 282;
inline constexpr int32_t kFirstExtendedId = 257;
// Ids outside 1..kLastBitmapId have no bit in a 64-byte bitmap.
inline constexpr int32_t kLastBitmapId = 512;

// Column selectors of GetStatusIdLimit / GetCapsIdLimit.
inline constexpr int32_t kBaseIdLimit = 0;
inline constexpr int32_t kExtendedIdLimit = 1;
// GetCapsIdLimit's answer for any other column: the number of listed
// capability rows.
inline constexpr int32_t kListedCapsRowCount = 3;

// The last base and extended status and capability ids of one API version.
// Extended ids run from 257 to the extended value and exist only where it
// is above 256.
struct ApiVersionIdLimitRow {
  int32_t last_status_id;
  int32_t last_extended_status_id;
  int32_t last_caps_id;
  int32_t last_extended_caps_id;
};
// Indexed by API version 0..21.
extern const std::array<ApiVersionIdLimitRow, kNewestApiVersion + 1> ApiVersionIdLimits;

// The limit row of `version`: versions above 21 use row 21; a negative
// version counts as 0 (no ids).
const ApiVersionIdLimitRow& GetApiVersionIdLimits(int32_t version);
// Column `column` (kBaseIdLimit, kExtendedIdLimit) of the row of `version`;
// GetCapsIdLimitAt answers kListedCapsRowCount for any other column,
// GetStatusIdLimitAt 0.
int32_t GetStatusIdLimitAt(int32_t version, int32_t column);
int32_t GetCapsIdLimitAt(int32_t version, int32_t column);
// The same at the active API version.
int32_t GetStatusIdLimit(int32_t column);
int32_t GetCapsIdLimit(int32_t column);

// The status-id bitmap length of an API version: 32 bytes below version 6,
// else 64.
int32_t StatusBitmapLengthFor(int32_t version);

// ---------------------------------------------------------------- id bitmaps

// Id n (n >= 1) is bit 0x80 >> ((n - 1) mod 8) of byte (n - 1) / 8. Ids
// whose byte lies outside `length` are never set and test as clear.
bool TestIdBit(const uint8_t* bitmap, size_t length, int32_t id);
void SetIdBit(uint8_t* bitmap, size_t length, int32_t id);

using IdBitmap = std::array<uint8_t, kWideBitmapBytes>;

// The ids this build implements: capabilities 1-57, 60-67, 69-148, 257-272
// and 274-282; statuses 1-36, 38-43, 45-82, 257-262 and 264-269.
extern const IdBitmap ImplementedCapsIdMask;
extern const IdBitmap ImplementedStatusIdMask;

// ---------------------------------------------------------------- status rows

struct StatusItemRow;
using StatusSetOperation = int32_t (*)(DriverContext* context, int32_t status_id, void* record, uint8_t* changed,
                                       int32_t mode);
using StatusVerifyOperation = StatusSetOperation;
using StatusReadOperation = int32_t (*)(DriverContext* context, int32_t status_id, void* record, uint32_t version);

inline constexpr int32_t kStatusDependentItems = 8;

// One status id: whether it may be used, the newest record version the
// driver knows, the item its rule gates test, its three operations (null
// where none is built yet) and up to eight dependent items (the
// first 0 ends the list).
struct StatusItemRow {
  int32_t id;
  int32_t enabled;
  int32_t record_version;
  ItemNumber primary_item;
  int32_t reserved[2];
  StatusSetOperation set;
  StatusVerifyOperation verify;
  StatusReadOperation read;
  ItemNumber dependent_items[kStatusDependentItems];
};

inline constexpr size_t kBaseStatusRowCount = 82;      // ids 1-82
inline constexpr size_t kExtendedStatusRowCount = 13;  // ids 257-269
extern const std::array<StatusItemRow, kBaseStatusRowCount> BaseStatusItemTable;
extern const std::array<StatusItemRow, kExtendedStatusRowCount> ExtendedStatusItemTable;

// The row of a status id within the limits of `version`; nullptr for id 0
// and for ids beyond them.
const StatusItemRow* GetStatusRowAt(int32_t version, int32_t id);
// The same at the active API version.
const StatusItemRow* GetStatusRow(int32_t id);

// ---------------------------------------------------------------- small tables

// The on/off switch item of the function a status sets, with the flags
// the change propagation reads (1 and 2).
struct StatusItemMapRow {
  int32_t status_id;
  ItemNumber item;
  int32_t flags;
};
extern const std::array<StatusItemMapRow, 19> StatusItemMap;
// The item of the status's map row (0 when it has none); the row is
// stored in `row` when given (nullptr when there is none).
ItemNumber MapStatusToItem(int32_t status_id, const StatusItemMapRow** row);

struct ColourEntry {
  uint8_t colour_id;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};
extern const std::array<ColourEntry, 7> ColourTable;
// The entry of a colour id; nullptr when there is none.
const ColourEntry* FindColourEntry(int32_t colour_id);

// The watermark kinds a capability offers, in order.
extern const std::array<int32_t, 4> WatermarkKindList;
// The code list a status read handler translates through.
extern const std::array<int32_t, 32> StatusReadCodeList;

// A load-share row: its index (as the capability lists it) and the kind
// that selects a value of tdmLoadShare. Whether a row is available is kept
// per handle (ApiSessionBlock::load_share_available).
struct LoadShareValueRow {
  int32_t index;
  int32_t kind;
};
extern const std::array<LoadShareValueRow, 6> LoadShareValueTable;
// The tdmLoadShare value of a kind (0, 1, 2, 16, 17, 18); 0 for another.
int32_t LoadShareValueOfKind(int32_t kind);
