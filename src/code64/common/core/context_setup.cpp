#include "code64/common/core/context_setup.h"

// Until the description loader is built no description can be loaded, so
// contexts of kinds 0-3 are refused; the loader replaces this.
bool LoadContextDescription(DriverContext* /*context*/) { return false; }

// Completed by the DEVMODE set-up and the printer-data store; unreachable
// while no description loads.
bool SetUpContextDevmode(DriverContext* /*context*/, uint16_t /*flags*/) { return false; }

// Completed with the installer services and the job-control plug-in host.
void RunFirstUseInstallerStep(DriverContext* /*context*/) {}

// Completed with the font lists in printer data: no list buffers exist yet.
void FreeFontTables(DriverContext* /*context*/) {}
void FreeHistoryFontTable(DriverContext* /*context*/) {}
