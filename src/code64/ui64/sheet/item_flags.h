// The one-time preparation of a context's item and page tables for the
// property sheet: item attribute and event bits, control behaviour bits,
// rebinding of controls to other controls' items, storage views and the
// process-wide copies of two extra records.
#pragma once

#include "code64/common/core/driver_context.h"

void InitItemFlags(DriverContext* context);

// Value map of tdmPresetNo: stored -1 -> 118 (current settings), stored
// 0..15 -> 119..134, ended by UI value 0.
const ValueMapRow* GetPresetValueMap();
