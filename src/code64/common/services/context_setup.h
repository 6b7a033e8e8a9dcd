// The steps of context creation and release that other parts of the
// settings library carry out: loading the compiled description, setting up
// the working DEVMODE, the first-use installer step and the font-list
// buffers.
#pragma once

#include "code64/common/core/driver_context.h"

// Kinds 0-3: loads the compiled description into the context; false fails
// the creation.
bool LoadContextDescription(DriverContext* context);

// Kinds 0-3: builds the working DEVMODE (from the printer or defaults) and,
// for kind 0 or with the reload flag, reads the printer-wide settings.
bool SetUpContextDevmode(DriverContext* context, uint16_t flags);

// Kind 0, interface DLL only: the installer ini's "DrvInstSet" hand-over
// to the job-control plug-in (nothing in the graphics and constraint DLLs).
void RunFirstUseInstallerStep(DriverContext* context);

// Releases the font-list buffers of items 10005, 10007 and 10009 of the
// working DEVMODE, and the font table saved with the DEVMODE history.
void FreeFontTables(DriverContext* context);
void FreeHistoryFontTable(DriverContext* context);
