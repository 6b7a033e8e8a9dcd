// The extension modules of the feature pages as the settings core reaches
// them: numbered events broadcast in table order until one module answers.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Event codes sent by the settings core.
inline constexpr uint32_t kEventDefaultOutputPaper = 54;  // answer 1 = the smaller paper

// Calls each module's event callback with the code and the caller's
// argument record until one answers; modules answer by writing into the
// record, so a field the caller prepared keeps its value when none does.
// Returns the number of module rows.
int32_t BroadcastEvent(DriverContext* context, uint32_t event_code, void* argument);

// Copies the extension-module rows into the context, and frees them again
// (broadcasting event 2) when the context is released.
bool LoadExtensionCallbacks(DriverContext* context);
void FreeExtensionCallbacks(DriverContext* context);
