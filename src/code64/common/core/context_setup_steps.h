// The steps of context creation that other layers of the settings library
// carry out: loading the compiled description (the model description's
// cache), setting up the working DEVMODE (the settings store) and the
// first-use installer step (the job-control host). Context creation in the
// basics calls them in order; the services define them
// (services/context_setup.cpp), as they fill in the extension modules'
// common table, so the basics reach the layers above only through these
// declarations.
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
