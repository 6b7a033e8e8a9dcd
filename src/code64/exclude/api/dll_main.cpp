#include "code64/common/core/module_state.h"
#include "code64/common/driver_export.h"
#include "code64/exclude/modules/module_table.h"

TQDX_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  // The feature modules' rows that answer without windows.
  if (reason == DLL_PROCESS_ATTACH) InstallConstraintModuleTable();
  const BOOL answer = HandleDllMain(instance, reason, DriverDllKind::kConstraint, reserved);
  if (reason == DLL_PROCESS_DETACH) UninstallConstraintModuleTable();
  return answer;
}
