// Reads of setting items as signed numbers, and the printed sheet's
// orientation that the item fields and the rules both ask.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// The stored value of a setting item as a signed 32-bit number (0 for an
// item the context does not know). The lookup is a direct index into the
// context's item table, so the tests below read items as often as they
// need without a cache of their own.
int32_t ReadSettingItem(DriverContext* context, ItemNumber item);

// 1 when the printed sheet is landscape: with N-up layouts and duplex
// types that turn the sheet the orientation is inverted.
int IsEffectiveLandscape(DriverContext* context);
