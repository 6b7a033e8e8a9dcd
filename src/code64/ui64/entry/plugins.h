// The security-watermark plug-in's page of the printer-properties sheet:
// the plug-in found through the plug-in registry (plugin_registry.h) is
// loaded when the sheet builds its pages and held until the sheet ends,
// because its page runs inside the sheet.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/plugin_registry.h"
#include "platform/modules/plugins/plugin_interfaces.h"

// Loads the watermark plug-in enabled for the printer and hands its page to
// the sheet through the sheet function kept in the context; 1 when the page
// was added. Any failure releases the plug-in and answers 0.
int32_t LoadTbuiPlugin(DriverContext* context);
// Releases the plug-in the context holds (its instance, its interface,
// then the module); nothing when none is loaded.
void UnloadTbuiPlugin(DriverContext* context);

// The request the plug-in's page is built from (printer name, permission,
// colour machine, authentication mode, the model's identification words).
TbuiPageRequest BuildTbuiPageRequest(DriverContext* context);
