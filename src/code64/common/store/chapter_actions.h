// The covers, slip-sheet and chapter module's UI-free part (module 4): its
// actions and events, which every DLL's table runs.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

int32_t ChapterAction(DriverContext* context, uint16_t action, void* private_data);
int32_t ChapterEventHook(DriverContext* context, uint32_t event_code, void* argument, void* private_data);
