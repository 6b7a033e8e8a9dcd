// The ten custom paper sizes: slots stored in the per-printer settings ini.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Loads custom size `slot` (0-9) from the settings ini into items 938-942
// and its per-slot items.
void ApplyCustomSize(DriverContext* context, int slot);

// For the custom-paper-size controls: their limits in 1/1200 inch and
// non-zero; 0 for other controls.
int GetFreeSizeControlLimits(DriverContext* context, const DialogItem* dialog_item, int32_t* maximum,
                             int32_t* minimum);
