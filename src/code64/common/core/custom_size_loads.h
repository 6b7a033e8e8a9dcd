// The loads of the custom sizes from the per-printer settings ini that the
// public fields and the paper geometry ask for: each reads a "FreeSize"
// section through the setting-file reader, which runs the model's rules
// again, so the loads are the settings store's. The store defines them
// (store/custom_sizes.cpp), as the services define the extension modules'
// common table, and the layers below reach it only through these
// declarations; the slot table they fill is the basics'
// (core/custom_size_slots.h).
#pragma once

#include "code64/common/core/driver_context.h"

// Loads custom size `slot` (0-9) from the settings ini into items 938-942
// and its per-slot items.
void ApplyCustomSize(DriverContext* context, int slot);

// Loads the ten custom sizes into the slot table and their per-slot items,
// unless the context's pending events mark the table loaded; the mark is
// set before the sections are read, so a call that comes back during the
// load leaves the table as it is.
void InitCustomSizeSlots(DriverContext* context);
