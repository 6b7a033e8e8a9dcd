#include "code64/ui64/entry/document_events.h"

#include "code64/common/core/environment.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/ui64/entry/entry_contexts.h"
#include "code64/ui64/entry/refresh_gate.h"
#include "code64/ui64/sheet/file_dialog_pages.h"
#include "code64/ui64/sheet/string_table.h"
#include "item_numbers.h"

namespace {

// Model feature: the pop-ups chosen by "UserCustomizePopup".
constexpr int32_t kFeaturePrintTimePopups = 24;

// The pop-ups' pages (each runs on its own as a modal dialog box).
constexpr uint16_t kBillingCodePage = 4042;
constexpr uint16_t kAuthenticationPage = 4043;

// Job items of the pop-ups: the billing code; the authentication user name
// and password.
constexpr uint32_t kBillingCodeJobItems = 0x4000;
constexpr uint32_t kAuthenticationJobItems = 0x1800;

constexpr int kSettingsIniValueChars = 260;

void StartOfDocument(HANDLE printer, HDC dc) {
  // Every step is silent: the document prints whatever they do.
  RefreshPrinterSetupByHandle(printer);
  SendStringTableToRenderer(printer, dc);
  if (HasModelFeature(kFeaturePrintTimePopups) == 0) return;
  DWORD popups = 0;
  if (ReadUserCustomizePopup(printer, &popups) != 0) RunPrintTimePopups(printer, popups);
}

}  // namespace

int DrvDocumentEventBody(HANDLE printer, HDC dc, int event, ULONG /*in_size*/, PVOID /*in*/, ULONG /*out_size*/,
                         PVOID /*out*/) {
  // The event is an unsigned 16-bit number: only the low word of what the
  // caller passed names it.
  switch (static_cast<uint16_t>(event)) {
    case DOCUMENTEVENT_CREATEDCPRE:
    case DOCUMENTEVENT_CREATEDCPOST:
    case DOCUMENTEVENT_STARTDOCPOST:
      return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_STARTDOC:
      StartOfDocument(printer, dc);
      return DOCUMENTEVENT_SUCCESS;
    case DOCUMENTEVENT_STARTPAGE:
      RefreshPrinterSetupByHandle(printer);
      return DOCUMENTEVENT_SUCCESS;
    default:
      return DOCUMENTEVENT_UNSUPPORTED;
  }
}

int32_t IsMergeOrOverlayPrintMethodForUser(HANDLE printer) {
  const ItemDescriptor* method = FindItem(nullptr, items::tdmPrnMethod);
  if (method == nullptr || method->key == nullptr) return 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
  if (info == nullptr) return 0;
  int32_t answer = 0;
  WCHAR path[MAX_PATH] = {};
  const int32_t mode = IsSharedEnvironment(printer) != 0 ? 1 : 0;
  if (info->pPrinterName != nullptr && BuildSettingsIniPathFromInfo(path, MAX_PATH, mode, printer, info)) {
    WCHAR value[kSettingsIniValueChars] = {};
    ReadIniString(info->pPrinterName, method->key, u"", value, kSettingsIniValueChars, path);
    answer = value[0] == u'5' || value[0] == u'7' ? 1 : 0;
  }
  HeapFree(GetProcessHeap(), 0, info);
  return answer;
}

int32_t RunPrintTimePopups(HANDLE printer, DWORD bits) {
  if (IsMergeOrOverlayPrintMethodForUser(printer) != 0) return 0;
  DriverContext* context = OpenEntryContext(EntryKind::kPrinterService, printer, 0, nullptr);
  if (context == nullptr) return 0;
  uint32_t mask = 0;
  if ((bits & kPopupBillingCode) != 0) mask |= kBillingCodeJobItems;
  if ((bits & kPopupAuthentication) != 0) mask |= kAuthenticationJobItems;
  // The plug-in's stored values fill the items first.
  if (mask != 0) ReadJobItemsOnce(context, mask);
  bool shown = false;
  if ((bits & kPopupBillingCode) != 0) shown |= RunSubDialog(context, kSubDialogModal, kBillingCodePage, nullptr) > 0;
  if ((bits & kPopupAuthentication) != 0) {
    shown |= RunSubDialog(context, kSubDialogModal, kAuthenticationPage, nullptr) > 0;
  }
  // What was entered goes back to the plug-in, accepted or not; when no
  // dialog opened nothing was entered, and the plug-in's values are left
  // as they are.
  if (shown) {
    OpenJobControl(context);
    WriteJobItemsToPlugin(context, mask);
    CloseJobControl(context);
  }
  CloseEntryContext(EntryKind::kPrinterService, context);
  return 1;
}
