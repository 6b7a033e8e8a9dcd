#include "code64/common/core/context_setup_steps.h"

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/job_items.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/model/description_cache.h"
#include "item_numbers.h"

// The image belongs to the process cache of compiled descriptions: the
// context only refers to it and never frees it.
bool LoadContextDescription(DriverContext* context) {
  context->description = LoadCompiledDescription(context);
  return context->description != nullptr;
}

// The working DEVMODE from the printer's stored DEVMODE or the model's
// defaults; then the printer-wide settings, always for a full context and
// for kinds 1-3 on request.
bool SetUpContextDevmode(DriverContext* context, uint16_t flags) {
  context->devmode = InitSessionDevmode(context, context->state->kind);
  if (context->devmode == nullptr) return false;
  if (context->state->kind == kContextFull || (flags & kContextReloadPrinterSettings) != 0) {
    ReloadPrinterSettings(context);
  }
  return true;
}

// An installer that imported identity values marks the printer's section of
// the system's "TQDX.ini" with "DrvInstSet": the first full context of the
// printer in the interface DLL hands the values stored in printer data to
// the job-control plug-in once, the user code too when it is stored, and
// clears the mark.
void RunFirstUseInstallerStep(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || GetDriverDllKind() != DriverDllKind::kInterface) return;
  const WCHAR* installer_ini = GetSystemInstallIniPath(context);
  const WCHAR* section = GetPrinterSectionName(context);
  if (installer_ini == nullptr || installer_ini[0] == 0 || section == nullptr || section[0] == 0 ||
      IsDrvInstSet(installer_ini, section) == 0)
    return;
  constexpr uint32_t kInstalledJobItems = 0x789E;
  LoadJobItemsFromPrinterData(context, kInstalledJobItems);
  WriteJobItemsOnce(context, kInstalledJobItems);
  if (ReadFieldByAltName(context->printer, context, FindItem(context, items::tdmUserCode)) != 0)
    WriteJobItemsOnce(context, kJobItemUserCode);
  WriteDrvInstSet(installer_ini, section, 0);
}
