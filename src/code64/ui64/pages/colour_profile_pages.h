// The colour-profile list and the print-quality pages (module 2): the
// profile list and its add and modify dialogs, the quality-set lists.
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR ColorProfileItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                              UINT_PTR wparam, LONG_PTR lparam, void* private_data);
