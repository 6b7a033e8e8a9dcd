// The condition-evaluation stack a context's state holds while the rules
// are evaluated.
#pragma once

#include <cstddef>

#include "code64/common/core/driver_context.h"

// The condition-evaluation stack of a context: 256 32-bit entries.
inline constexpr size_t kConditionStackBytes = 1024;

// The context's condition-evaluation stack (kConditionStackBytes,
// zero-filled) with depth 0: 0, or -1 when it cannot be allocated.
int AllocConditionStack(DriverContext* context);
void FreeConditionStack(DriverContext* context);
