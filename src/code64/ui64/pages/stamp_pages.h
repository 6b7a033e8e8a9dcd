// The stamp editor and font lists (module 1): the stamp list of the Edit
// page, the stamp sub-dialogs, the font-name lists and the margin dialogs.
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR StampItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                       UINT_PTR wparam, LONG_PTR lparam, void* private_data);
int32_t StampEvents(DriverContext* context, uint32_t event_code, void* argument, void* private_data);
