// The computed items of the colour-profile page that the rules read. They
// judge the colour-profile list of the settings store, so the store defines
// them (store/colour_profiles.cpp), as the services define the extension
// modules' common table, and the computed conditions reach the store only
// through this declaration.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Items 1379..1394 of the colour-profile page: 1379 holds when the profile
// list names a model profile or none, 1380 when the list is full, 1381
// when the profile-file edit names a colour profile of this family; the
// others are 0.
int32_t GetColorProfileComputedItem(DriverContext* context, uint16_t item);
