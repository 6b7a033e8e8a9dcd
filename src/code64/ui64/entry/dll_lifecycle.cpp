#include "code64/ui64/entry/dll_lifecycle.h"

#include "code64/common/core/message_handler.h"
#include "code64/common/core/module_state.h"
#include "code64/common/services/process_attach.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/bidi_query.h"
#include "code64/ui64/entry/bidi_services.h"
#include "code64/ui64/entry/preset_pruning.h"
#include "code64/ui64/entry/remote_config.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/dialog_hook.h"
#include "code64/ui64/sheet/driver_messages.h"

BOOL HandleInterfaceDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    // The rules' built-in functions (assignments to wdmBuiltInFunc) are
    // the property-sheet engine's.
    RegisterRuleActionRunner();
    // The built-in dialog hook heads the dialog-message chain.
    RegisterModelControlTexts();
    // The settings store's warnings show in the engine's message boxes.
    RegisterDriverMessageHandler();
    // The one-time preset refresh that the settings commit asks for.
    RegisterPresetRefresh();
    // The silent device query that the common area of a DEVMODE asks for,
    // and the wait window the device query shows.
    RegisterDeviceQueryHandler();
    RegisterBidiWaitWindow();
    // The remote-configuration downloads of printer initialisation and the
    // printer-data reads through their link.
    RegisterRemoteConfigHandlers();
    // The feature pages' rows with their dialog-item callbacks.
    InstallInterfaceModuleTable();
  }
  const BOOL answer = HandleDllMain(instance, reason, DriverDllKind::kInterface, reserved);
  // The runner's and the hook's code go with the DLL.
  if (reason == DLL_PROCESS_DETACH) {
    SetRuleActionHandler(nullptr);
    UnregisterModelControlTexts();
    SetWarningMessageHandler(nullptr);
    SetQuestionMessageHandler(nullptr);
    UnregisterPresetRefresh();
    UnregisterDeviceQueryHandler();
    UnregisterBidiWaitWindow();
    UnregisterRemoteConfigHandlers();
    UninstallInterfaceModuleTable();
  }
  return answer;
}
