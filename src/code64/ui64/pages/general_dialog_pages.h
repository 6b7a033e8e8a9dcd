// The general dialogs (module 9): authentication, billing code, print type, job merge, version and the other small dialogs.
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR GeneralDialogItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message, UINT_PTR wparam,
             LONG_PTR lparam, void* private_data);
