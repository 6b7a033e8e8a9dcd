#include "code64/ui64/entry/preset_pruning.h"

#include "code64/common/core/environment.h"
#include "code64/common/core/host_services.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/sub_dialogs.h"
#include "item_numbers.h"

namespace {

// Keys of the printer's section of the settings ini and the printer data.
constexpr char16_t kPackInstallDoneKey[] = u"PackInstallDone";
constexpr char16_t kPresetRefreshKey[] = u"PresetRefresh";

// The built-in option that switches the one-time refresh on.
constexpr int32_t kOptionPresetRefresh = 1;

// The refresh's message and the installable-options page.
constexpr UINT kMessagePresetRefresh = 7004;

void MarkRefreshDone(DriverContext* context) {
  WriteIniString(GetPrinterSectionName(context), kPresetRefreshKey, u"1", GetSettingsIniPath(context));
  const DWORD done = 1;
  SetPrinterDataValue(context->printer, &done, sizeof done, kPresetRefreshKey);
}

}  // namespace

int32_t RunPresetRefreshOnce(DriverContext* context, int32_t mode) {
  if (context == nullptr || context->state == nullptr) return 1;
  if (IsBuiltInOptionOn(kOptionPresetRefresh) == 0) return 1;
  const WCHAR* ini = GetSettingsIniPath(context);
  const WCHAR* section = GetPrinterSectionName(context);
  const UINT pack = ReadIniInt(section, kPackInstallDoneKey, 0, ini);
  if (mode == kPresetRefreshDeviceSheet && pack == 1) return 1;
  if (mode == kPresetRefreshAsk && (GetItemValue(context, items::tdmBiDirect) == 1 || pack == 1)) {
    mode = kPresetRefreshCommit;
  }
  if (ReadIniInt(section, kPresetRefreshKey, 0, ini) != 0) return 1;

  switch (mode) {
    case kPresetRefreshAsk: {
      if (IsSharedEnvironment(context->printer) != 0) return 1;
      ContextState& state = *context->state;
      // Page 1011 runs on its own for the refresh: its Cancel is hidden.
      state.install.preset_refresh_page = 1;
      ShowStyledMessage(context, nullptr, kMessagePresetRefresh, MB_ICONINFORMATION, MB_OK);
      state.engine.dialog_result = 0;
      RunSubDialog(context, kSubDialogModal, kPageOption, nullptr);
      state.install.preset_refresh_page = 0;
      // Not confirmed: the refresh is offered again at the next open.
      if (state.engine.dialog_result != 1) return 1;
      // The installable options confirmed on the page are stored first.
      SavePrinterDataFields(context->printer, context, kStorageClassDevice, 0);
      PrunePresetList(context, 0);
      break;
    }
    case kPresetRefreshCommit:
      PrunePresetList(context, 0);
      break;
    case kPresetRefreshDeviceSheet:
      if (IsSharedEnvironment(context->printer) != 0) return 1;
      ShowStyledMessage(context, nullptr, kMessagePresetRefresh, MB_ICONINFORMATION, MB_OK);
      PrunePresetList(context, 0);
      break;
    default:
      return 1;
  }
  MarkRefreshDone(context);
  return 1;
}

void RegisterPresetRefresh() { SetPresetRefreshHandler(&RunPresetRefreshOnce); }
void UnregisterPresetRefresh() { SetPresetRefreshHandler(nullptr); }
