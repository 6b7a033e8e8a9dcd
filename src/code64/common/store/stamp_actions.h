// The stamp editor's UI-free part: the actions every DLL's module table
// runs for the stamp list.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Module 1's action callback: 1 when it handled the action, else 0.
int32_t StampActions(DriverContext* context, uint16_t action, void* private_data);
