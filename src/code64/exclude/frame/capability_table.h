// The capability rows of the driver settings API: one row for each
// capability id 1-148 and 257-282 and three listed rows found by search
// (0x30000, 0x40000, 0x50000). A row carries whether it may answer, the
// item the dispatcher's item gate tests and the handler that computes the
// answer; a row without handler answers 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"

// A handler writes its answer for the context into `buffer` (when given and
// the answer has a buffer form) and returns the answer, -1 on failure.
using CapabilityHandler = int32_t (*)(DriverContext* context, uint32_t id, void* buffer);

struct CapabilityRow {
  int32_t id;
  int32_t enabled;  // 0 only for 58, 59 and 68, which always answer 0
  int32_t version;  // 1 in every row
  ItemNumber primary_item;  // the item gate's item; 0 without a gate
  CapabilityHandler handler;
  const char* name;  // nullptr for the disabled rows
};

inline constexpr size_t kBaseCapsRowCount = 148;     // ids 1-148
inline constexpr size_t kExtendedCapsRowCount = 26;  // ids 257-282
inline constexpr size_t kListedCapsRows = 3;
inline constexpr size_t kCapabilityRowCount = kBaseCapsRowCount + kExtendedCapsRowCount + kListedCapsRows;

// The listed capability ids, answered at every version.
inline constexpr uint32_t kCapsColorMachine = 0x30000;
inline constexpr uint32_t kCapsApiFuncBit10 = 0x40000;
inline constexpr uint32_t kCapsHeaderFooterLocked = 0x50000;

// Every row: the base rows, the extended rows, then the listed rows.
extern const std::array<CapabilityRow, kCapabilityRowCount> CapabilityTable;

// The listed row of the id; nullptr when it is not one of the three.
const CapabilityRow* FindListedCapsRow(uint32_t id);
// The row of a capability id within the limits of `version`, else the
// listed row of the id; nullptr for id 0 and when there is none.
const CapabilityRow* GetCapsRowAt(int32_t version, uint32_t id);
// The same at the active API version.
const CapabilityRow* GetCapsRow(uint32_t id);

// A capability's answer asked of its handler for the context directly (the
// row at the active API version); 0 without a row or handler.
int32_t AskCapabilityRow(DriverContext* context, uint32_t id);
// Whether that answer offers the capability: neither -1 nor 0.
bool CapabilityRowOffers(DriverContext* context, uint32_t id);
