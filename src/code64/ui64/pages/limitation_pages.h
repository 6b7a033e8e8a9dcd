// The setting-limitation module's pages (module 8): the administrator's
// limitation page 4031 and the limitation status page 4032.
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR LimitationItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                            UINT_PTR wparam, LONG_PTR lparam, void* private_data);
