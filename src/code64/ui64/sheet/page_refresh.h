// Brings the controls of one page in line with the items and the rules:
// hidden, greyed, notice icons, refills and shown values.
#pragma once

#include "code64/common/core/driver_context.h"

// full = 1 treats every item as changed.
void RefreshPageControls(DriverContext* context, PageDescriptor* page, int full);
int AnyItemChanged(DriverContext* context);
int ClearItemChangedBits(DriverContext* context);

// The settings the refresh last saw while a preset was chosen are
// forgotten: a sheet that opens starts without them.
void ForgetPresetSettings(DriverContext* context);
