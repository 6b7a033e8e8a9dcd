// Administrator locks of the settings: the actions that copy, restore and
// enforce locked values, and the events that carry the locks into the stored
// presets, quality sets and stamps and take the lock marks out of a settings
// package. UI-free: every DLL's module table runs them.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Module 8's action callback: 1 when it handled the action, else 0.
int32_t LimitationActions(DriverContext* context, uint16_t action, void* private_data);
// Module 8's event callback: events 59-64 answer 1, others 0.
int32_t LimitationEvents(DriverContext* context, uint32_t event_code, void* argument, void* private_data);

// The help-topic path of the first help-topic row with the id, or null.
const char16_t* GetHelpTopicPath(int32_t help_id);
