// The custom paper-size module's UI-free part (module 3): the actions and
// the numeric-edit, spin and paper-size events every DLL's table runs.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

int32_t FreeSizeAction(DriverContext* context, uint16_t action, void* private_data);
int32_t FreeSizeEventHook(DriverContext* context, uint32_t event_code, void* argument, void* private_data);
