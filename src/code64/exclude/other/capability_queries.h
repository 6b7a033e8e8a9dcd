// The constraint DLL's answers behind two families of capabilities: the
// model's paper extent as two 32-bit integers, and the value codes of a
// single-choice item that the rules leave enabled.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"

// The largest (`largest` non-zero) or smallest paper width and length in
// tenths of a millimetre within the custom-size limits
// (GetModelPaperExtent); written as two int32_t, width then length, when
// `extent` is given. Always 1.
int32_t GetPaperExtent(DriverContext* context, int32_t* extent, int32_t largest);

// The stored values (EnumNameTable) of the item's values in list order,
// leaving out those the rules exclude. The item must have a description
// node of UI type PickOne with at least one value. The answer is the full
// number of codes; at most `capacity` of them are written to `codes` (none
// without `codes` or with a capacity below 1), so a caller sizes its array
// by a first call and a short array is never overrun. -1, and nothing
// written, for an item that is not such a list, a value without a row or
// whose row is a named constant (kind 0), or when no value is left.
int32_t ListEnabledValueCodes(DriverContext* context, int32_t* codes, int32_t capacity, ItemNumber item);
