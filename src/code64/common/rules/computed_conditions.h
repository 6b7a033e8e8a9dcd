// Conditions computed from several settings, which the rules and the value
// maps ask by name.
#pragma once

#include "code64/common/core/driver_context.h"

// 1 when the printed sheet is landscape: with N-up layouts and duplex
// types that turn the sheet the orientation is inverted.
int IsEffectiveLandscape(DriverContext* context);

// The finishing, feed, paper and custom-media tests of items 746..937, as a
// rule condition reads them: 0 or 1; 0 for an item that is not one of them.
int32_t GetComputedCondition(DriverContext* context, uint16_t item);
// The judge hooks of items 1347..1506, answered by the feature pages'
// modules; 0 for an item no module computes.
int32_t GetModuleComputedItem(DriverContext* context, uint16_t item);
