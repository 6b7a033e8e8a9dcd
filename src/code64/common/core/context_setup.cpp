#include "code64/common/core/context_setup.h"

#include "code64/common/core/devmode_history.h"

// Until the description loader is built no description can be loaded, so
// contexts of kinds 0-3 are refused; the loader replaces this.
bool LoadContextDescription(DriverContext* /*context*/) { return false; }

// Completed by the DEVMODE set-up and the printer-data store; unreachable
// while no description loads.
bool SetUpContextDevmode(DriverContext* /*context*/, uint16_t /*flags*/) { return false; }

// Completed with the installer services and the job-control plug-in host.
void RunFirstUseInstallerStep(DriverContext* /*context*/) {}

// The font lists of the working DEVMODE, and those the DEVMODE history
// holds, lose the context's references; the store frees each buffer with
// its last reference.
void FreeFontTables(DriverContext* context) { ReleaseContextFontLists(context); }
void FreeHistoryFontTable(DriverContext* context) { ReleaseHistoryFontLists(context); }
