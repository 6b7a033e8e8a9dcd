#include "code64/ui64/entry/dll_lifecycle.h"

#include "code64/common/core/module_state.h"

BOOL HandleInterfaceDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return HandleDllMain(instance, reason, DriverDllKind::kInterface, reserved);
}
