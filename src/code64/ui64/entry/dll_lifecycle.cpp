#include "code64/ui64/entry/dll_lifecycle.h"

#include "code64/common/core/module_state.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/ui64/sheet/change_path.h"

BOOL HandleInterfaceDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    // The rules' built-in functions (assignments to wdmBuiltInFunc) are
    // the property-sheet engine's.
    RegisterRuleActionRunner();
  }
  const BOOL answer = HandleDllMain(instance, reason, DriverDllKind::kInterface, reserved);
  // The runner's code goes with the DLL.
  if (reason == DLL_PROCESS_DETACH) SetRuleActionHandler(nullptr);
  return answer;
}
