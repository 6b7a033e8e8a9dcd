// The colour-profile list and the print-quality pages (module 2): what the
// pages do beyond the engine's own control behaviour. The list itself and
// the module's actions and events are the colour-profile store's
// (common/store/colour_profiles); this file fills the colour-matching list,
// draws the user quality sets, follows the per-object and quality-set
// buttons, and gives the store the steps that touch windows.
#pragma once

#include "code64/common/core/driver_context.h"

LONG_PTR ColorProfileItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                              UINT_PTR wparam, LONG_PTR lparam, void* private_data);

// The list of user quality sets on the print-quality page (control 2134,
// called by ColorProfileItemHook for page 1006): its drawing, selection,
// the tick box of the user set and the save button. 1 when the message was
// taken.
LONG_PTR QualityListItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                             UINT_PTR wparam, LONG_PTR lparam);

// Registers / unregisters the page services of the colour-profile actions
// (ColorProfilePageServices) for the process.
void RegisterColorProfilePageServices();
void UnregisterColorProfilePageServices();
