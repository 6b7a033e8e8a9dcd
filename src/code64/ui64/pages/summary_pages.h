// The settings-summary module (module 7) and the painting of the summary
// controls: the composed text goes into the edit control when it changed.
#pragma once

#include "code64/common/core/driver_context.h"

// Composes the control's summary (or, without a summary list, its item's
// text) and sets it into the control when it differs from what it shows.
void ComposeSettingsSummary(DriverContext* context, PageDescriptor* page, DialogItem* control);

LONG_PTR SettingsSummaryHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                             UINT_PTR wparam, LONG_PTR lparam, void* private_data);
