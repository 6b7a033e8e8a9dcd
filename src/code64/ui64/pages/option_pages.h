// The installable-option module (module 5): the option check list and the
// input-tray table of page 1011.
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR OptionListHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        UINT_PTR wparam, LONG_PTR lparam, void* private_data);
