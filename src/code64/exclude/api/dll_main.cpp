#include "code64/common/core/module_state.h"
#include "code64/common/services/process_attach.h"
#include "code64/common/driver_export.h"
#include "code64/exclude/exc/exc_handle.h"
#include "code64/exclude/frame/api_handles.h"
#include "code64/exclude/modules/module_table.h"
#include "code64/exclude/other/device_configuration.h"

TQDX_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    // The feature modules' rows that answer without windows.
    InstallConstraintModuleTable();
    // The device query the settings library asks for runs here too, without
    // a window: the settings API's refresh of the device's configuration.
    RegisterConstraintHostServices();
  }
  // A program that unloads the DLL with handles of either API still open
  // leaves no context behind: they go before the parked contexts, the
  // description cache and the locks. A process that is ending takes its
  // memory back by itself.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    FreeAllExcHandles();
    CloseAllApiHandles();
  }
  const BOOL answer = HandleDllMain(instance, reason, DriverDllKind::kConstraint, reserved);
  if (reason == DLL_PROCESS_DETACH) {
    UnregisterConstraintHostServices();
    UninstallConstraintModuleTable();
  }
  return answer;
}
