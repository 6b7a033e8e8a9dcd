#include "code64/common/core/module_state.h"
#include "code64/common/driver_export.h"

TQDX_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return HandleDllMain(instance, reason, DriverDllKind::kConstraint, reserved);
}
