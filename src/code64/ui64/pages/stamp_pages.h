// The stamp editor and font lists (module 1): the stamp list of the Edit
// page, the stamp sub-dialogs, the font-name lists and the margin dialogs.
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR StampItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                       UINT_PTR wparam, LONG_PTR lparam, void* private_data);
int32_t StampEvents(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

// The control messages of the margin and header/footer dialog (page 1024)
// and of the perfect-binding dialog (page 4035): a typed length refreshes
// the whole page; the header/footer font list and its Default button. 1
// when the message was handled.
LONG_PTR MarginDialogItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                              UINT_PTR wparam, LONG_PTR lparam);
// The control messages of the anti-copy pattern dialog (page 4017): its
// font list and the list's Default button. 1 when the message was handled.
LONG_PTR CopyPatternFontItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                 UINT_PTR wparam, LONG_PTR lparam);
