// The printer-interface DLL's extension-module rows: the common rows with
// the feature pages' item callbacks and the event callbacks that touch
// dialog items. Installed at process attach; tests that drive the pages
// install them too.
#pragma once

#include "code64/common/core/extension_modules.h"

// The ten rows of this DLL.
const ExtensionModule* GetInterfaceModuleTable();
// Makes new contexts copy this DLL's rows / the common rows again.
void InstallInterfaceModuleTable();
void UninstallInterfaceModuleTable();
