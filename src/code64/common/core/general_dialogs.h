// The general dialogs' UI-free part (module 9): the actions and events of
// the small dialogs that every DLL's table runs.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

int32_t GeneralDialogAction(DriverContext* context, uint16_t action, void* private_data);
