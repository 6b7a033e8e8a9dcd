#include "code64/ui64/entry/document_properties.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "code64/common/core/environment.h"
#include "code64/common/core/host_services.h"
#include "code64/common/store/user_codes.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/core/plugin_install.h"
#include "code64/common/store/sheet_commit.h"
#include "code64/ui64/entry/entry_contexts.h"
#include "code64/ui64/entry/property_sheets.h"
#include "code64/ui64/entry/refresh_gate.h"
#include "code64/ui64/entry/remote_config.h"

LONG DrvDocumentPropertiesBody(HWND window, HANDLE printer, LPWSTR device_name, DEVMODEW* devmode_out,
                               DEVMODEW* devmode_in, DWORD fmode) {
  if (fmode == 0 || devmode_out == nullptr) return static_cast<LONG>(GetDevmodeSize());
  RefreshPrinterSetupByHandle(printer);
  const int result = ShowOrApplyDocumentProperties(window, printer, device_name, devmode_out, devmode_in, fmode);
  if (result > 0) return IDOK;
  if (result == 0) return IDCANCEL;
  return result;
}

LONG DrvAdvancedDocumentPropertiesBody(HWND window, HANDLE printer, LPWSTR device_name, DEVMODEW* devmode_out,
                                       DEVMODEW* devmode_in) {
  if (devmode_out == nullptr) return static_cast<LONG>(GetDevmodeSize());
  RefreshPrinterSetupByHandle(printer);
  const int result =
      ShowOrApplyDocumentProperties(window, printer, device_name, devmode_out, devmode_in, kAdvancedDocumentFmode);
  return result > 0 ? 1 : 0;
}

int ShowOrApplyDocumentProperties(HWND window, HANDLE printer, LPWSTR device_name, DEVMODEW* devmode_out,
                                  DEVMODEW* devmode_in, DWORD fmode) {
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = sizeof(DOCUMENTPROPERTYHEADER);
  header.hPrinter = printer;
  header.pszPrinterName = device_name;
  header.pdmIn = devmode_in;
  header.pdmOut = devmode_out;
  header.fMode = fmode;
  if ((fmode & DM_IN_PROMPT) != 0) {
    // The sheet host writes the result word only once it ran the sheet's
    // entry; a host that cannot be loaded leaves the word as it is set here,
    // so that request fails instead of answering an unwritten value.
    DWORD result = static_cast<DWORD>(-1);
    CallCommonPropertySheetUI(window, &DrvDocumentPropertySheetsBody, reinterpret_cast<LPARAM>(&header), &result);
    return static_cast<int>(static_cast<LONG>(result));
  }
  return DocumentPropertiesNoUi(&header, nullptr, true);
}

void SetDocumentCallBytes(DriverContext* context, DWORD fmode) {
  if (IsWindows2000BeforeSp4() != 0) {
    SetOSKind(context, 2);
    SetCallSrc(context, 1);
    return;
  }
  SetOSKind(context, IsOsVersion5OrLater() != 0 ? 2 : 1);
  uint8_t call_src = (fmode & DM_USER_DEFAULT) != 0 ? 1 : 0;
  if (call_src == 1 && IsWindows2000Sp4() != 0 && IsExplorerProcess() == 0) call_src = 0;
  SetCallSrc(context, call_src);
}

int DocumentPropertiesNoUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, bool name_changed) {
  if (header == nullptr) return -1;
  const int size = static_cast<int>(GetDevmodeSize());
  header->cbOut = static_cast<DWORD>(size);
  if (header->fMode == 0 || header->pdmOut == nullptr) return size;

  const DWORD fmode = header->fMode;
  DriverContext* context = OpenEntryContext(EntryKind::kDocumentProperties, header->hPrinter, fmode, info);
  if (context == nullptr) return -1;
  EnsureUsableDevmode(context);

  // The input DEVMODE also shapes the output (an older application gets
  // its own layout back); one that cannot be read is no input for either.
  DEVMODEW* input = (fmode & DM_IN_BUFFER) != 0 && IsIncomingDevmodeSound(header->pdmIn) != 0 ? header->pdmIn : nullptr;
  SheetCall& call = context->state->sheet;
  call.devmode_in = input;
  call.devmode_out = header->pdmOut;
  call.fmode = fmode;
  context->state->recorded_fmode = static_cast<int32_t>(fmode);

  if (name_changed) HandlePrinterRename(context);
  if (HasModelFeature(kFeatureRemoteSyncSecond) != 0) ApplyRemoteConfiguration(context);
  if (name_changed && info != nullptr && RefreshPrinterSetup(header->hPrinter, kRefreshFull, info) != 1) {
    CloseEntryContext(EntryKind::kDocumentProperties, context);
    return -1;
  }

  SetDocumentCallBytes(context, fmode);
  SetNoPermission(context, (fmode & DM_NOPERMISSION) != 0 ? 1 : 0);
  SetServerClientMode(context, IsRemotePrinter(context) != 0 ? 1 : 0);
  const uint8_t job_merge_installed = IsPluginInstalled(kPluginJobMerge, context) != 0 ? 1 : 0;
  const uint8_t preview_installed = IsPluginInstalled(kPluginPreview, context) != 0 ? 1 : 0;
  SetVXInstalled(context, job_merge_installed);
  SetPLInstalled(context, preview_installed);
  RefreshUserCodeProvider(context);
  const uint8_t user_code = GetUserCodeGet(context) == 1 ? 1 : 0;

  if (input != nullptr) {
    if (MergeDevmode(context, input, GetEntryMergeFlags(EntryKind::kDocumentProperties, fmode)) == 0) {
      CloseEntryContext(EntryKind::kDocumentProperties, context);
      return -1;
    }
    SetVXInstalled(context, job_merge_installed);
    SetPLInstalled(context, preview_installed);
    SetUserCodeGet(context, user_code);
    SetUserCodeDLL(context, user_code);
  }

  // The caller's output is written last, once every step has passed: the
  // DEVMODE is written back into a buffer of the driver's size first and
  // reaches the caller only when that succeeded, so a conversion into the
  // caller's layout that fails half-way leaves the caller's buffer as it was.
  int result = 1;
  if ((fmode & (DM_OUT_BUFFER | DM_OUT_DEFAULT)) != 0) {
    std::vector<uint8_t> written(GetDevmodeSize(), 0);
    call.devmode_out = reinterpret_cast<DEVMODEW*>(written.data());
    if (WriteBackCallerDevmode(context) == 0) {
      result = -1;
    } else {
      const auto* devmode = reinterpret_cast<const DEVMODEW*>(written.data());
      const size_t bytes = std::min(written.size(), static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra);
      std::memcpy(header->pdmOut, written.data(), bytes);
    }
    call.devmode_out = header->pdmOut;
  }
  CloseEntryContext(EntryKind::kDocumentProperties, context);
  return result;
}
