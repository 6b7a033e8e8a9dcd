// The custom paper-size pages (module 3): the ten custom sizes of page 1017, page 1041 and the unit hook of page 1013.
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR FreeSizeItemCallback(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message, UINT_PTR wparam,
             LONG_PTR lparam, void* private_data);
