// The constraint DLL's ten extension-module rows: the same order and private
// sizes as the printer-interface DLL's, with the callbacks that answer
// without windows, messages or questions.
#pragma once

#include "code64/common/core/extension_modules.h"

const ExtensionModule* GetConstraintModuleTable();

// Installs the rows at process attach; the uninstall goes back to the
// common rows at process detach.
void InstallConstraintModuleTable();
void UninstallConstraintModuleTable();
