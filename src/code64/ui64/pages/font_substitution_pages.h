// The TrueType substitution table (module 6): pages 1009 and 4004, which
// pair each TrueType face with the device font printed in its place.
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR FontSubstitutionDialogHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                    UINT_PTR wparam, LONG_PTR lparam, void* private_data);
int32_t FontSubstitutionEvents(DriverContext* context, uint32_t event_code, void* argument, void* private_data);
