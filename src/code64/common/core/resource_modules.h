// The two resource modules of a context: the language module (one per
// user-interface language) and the language-neutral module of the driver
// directory. Each is loaded as data on its first use and kept until the
// context goes; a module that cannot be loaded is looked for again at the
// next use, so installing it later is enough.
#pragma once

#include "code64/common/core/driver_context.h"

// The language module (GetResourceDllPath), loaded as data when the context
// holds none; null when it cannot be loaded. The context owns the handle.
HMODULE GetResourceModule(DriverContext* context);
// The neutral module (GetNeutralResourceDllPath), the same way.
HMODULE GetNeutralResourceModule(DriverContext* context);
// Frees each module the context holds and clears both handles.
void FreeResourceModules(DriverContext* context);
