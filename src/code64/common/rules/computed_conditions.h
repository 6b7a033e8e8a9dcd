// Conditions computed from several settings, which the rules and the value
// maps ask by name.
#pragma once

#include "code64/common/core/driver_context.h"

// 1 when the printed sheet is landscape: with N-up layouts and duplex
// types that turn the sheet the orientation is inverted.
int IsEffectiveLandscape(DriverContext* context);
