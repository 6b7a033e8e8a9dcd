// The preset list module (module 0): the preset choice lists and name
// fields of the settings pages, the preset page 1001, the maintenance
// sub-dialog 1007 and the save dialog 1032.
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR PresetItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        UINT_PTR wparam, LONG_PTR lparam, void* private_data);
int32_t PresetEventHook(DriverContext* context, uint32_t event_code, void* argument, void* private_data);
