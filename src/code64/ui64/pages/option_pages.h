// The installable-option module (module 5): the option check list and the
// input-tray table of page 1011.
#pragma once

#include "code64/common/core/driver_context.h"

// The module's item callback: page 1011's messages go to
// OptionListItemHook, other pages' are not answered (0).
LONG_PTR OptionListHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        UINT_PTR wparam, LONG_PTR lparam, void* private_data);
// Page 1011: toggling and drawing the option list, building, drawing and
// following the tray table and keeping the selected tray's paper, media,
// orientation and lock. 1 when it took the message.
LONG_PTR OptionListItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                            UINT_PTR wparam, LONG_PTR lparam);
