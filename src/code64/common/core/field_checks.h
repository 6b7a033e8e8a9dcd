// The checks the DEVMODE's field validators make on a value before the
// driver relies on it, which the paper geometry asks as well: whether the
// rules allow a paper now, and whether a paper is valid as the public
// field's value. The validators define them (devmode/field_validators.cpp),
// as the services define the extension modules' common table, so the rules
// reach the DEVMODE layer only through these declarations.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Answers of the rule-engine checks.
inline constexpr int32_t kFieldRefused = 0;
inline constexpr int32_t kFieldAccepted = 1;
inline constexpr int32_t kFieldNoSymbol = 2;  // no descriptor, or a descriptor without a symbol
inline constexpr int32_t kFieldNoNode = 3;    // the description has no node for the item

// 2, 3, else 1 when the rules allow the value now (or only grey it), 0
// otherwise. Never changes anything.
int32_t CheckFieldValue(ItemNumber item, int32_t value, DriverContext* context);

// 1 when the rule engine accepts the paper for dmPaperSize; 0 when it
// refuses it or does not describe the field.
int32_t IsPaperSizeValid(int32_t value, DriverContext* context);
