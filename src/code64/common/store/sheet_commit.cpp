#include "code64/common/store/sheet_commit.h"

#include <cstring>
#include <string>

#include "code64/common/core/environment.h"
#include "code64/common/core/host_services.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/job_items.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/store/common_area.h"
#include "code64/common/devmode/devmode_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/public_devmode.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/user_codes.h"
#include "item_numbers.h"

namespace {

// The sync modes of the commits: the closing sheet (3), the document
// sheet's apply (4).
constexpr int32_t kSyncAtClose = 3;
constexpr int32_t kSyncDocumentApply = 4;

// The job items the document sheet hands the plug-in.
constexpr uint32_t kDocumentJobItems = 0x589E;
constexpr uint32_t kDocumentJobItemsWithoutGroup0 = 0x789E;

// Bit of GetFilledAuthFields: a network key is entered.
constexpr uint32_t kAuthNetworkKeyFilled = 0x4;

SheetCall* Sheet(DriverContext* context) { return context != nullptr && context->state != nullptr ? &context->state->sheet : nullptr; }

DEVMODEW* ContextDevmode(DriverContext* context) { return reinterpret_cast<DEVMODEW*>(GetContextDevmode(context)); }

// The collation fields of `devmode` from item 61 when the model collates,
// cleared when it does not.
void SetCollationFields(DriverContext* context, DEVMODEW* devmode) {
  if (IsCollateSupported(context) != 0) {
    devmode->dmFields |= DM_COLLATE;
    devmode->dmCollate = GetItemValue(context, items::tdmFuncSelectSort) != 0 ? 1 : 0;
  } else {
    devmode->dmFields &= ~DM_COLLATE;
    devmode->dmCollate = 0;
  }
}

// An application that asked for collation itself keeps what the copy gave
// it, except when the DEVMODE came from the driver's own call source on a
// system that handles collation.
bool KeepsCallerCollation(DriverContext* context, const DEVMODEW* devmode_in) {
  if (devmode_in == nullptr || (devmode_in->dmFields & DM_COLLATE) == 0) return false;
  return IsWindows2000BeforeSp4() != 0 || GetItemValue(context, items::tdmCallSrc) != 1;
}

void EmptyNetworkKeyControl(DriverContext* context) {
  PageDescriptor* page = FindDialogPage(context, kNetworkKeyPage);
  DialogItem* control = page != nullptr ? FindDialogItem(context, page, kNetworkKeyControl) : nullptr;
  if (control != nullptr && control->window != nullptr) SetWindowTextW(control->window, u"");
}

// Whether the user changed the user code or its switch since the sheet
// opened (or since its last apply).
bool IsUserCodeChanged(DriverContext* context) {
  for (const ItemNumber item : {items::tdmLogCodeUse, items::tdmLogCode}) {
    const ItemDescriptor* descriptor = FindItem(context, item);
    if (descriptor == nullptr) continue;
    const uint8_t* now = GetItemFieldAddress(context, descriptor);
    const uint8_t* then = GetOriginalFieldAddress(context, descriptor);
    if (now == nullptr || then == nullptr) return false;  // nothing to tell a change by
    if (std::memcmp(now, then, FieldSizeOf(descriptor->size_type)) != 0) return true;
  }
  return false;
}

// A user code typed on the device sheet, or switched off there, is what the
// next job carries: it is stored for the user where the job's load reads it
// (with the provider switch on, SaveUserCodeSettings has stored it already)
// and handed to the job-control plug-in, which the job asks first. A code
// the user left alone stays as the installer or the settings API set it.
void StoreChangedUserCode(DriverContext* context) {
  if (IsRemotePrinter(context) != 0 || !IsUserCodeChanged(context)) return;
  if (IsUserCodeProviderOn() == 0) SaveUserCodeToIni(context);
  const bool use = (GetItemValue(context, items::tdmLogCodeUse) & 0xFF) != 0;
  const std::u16string code = use ? GetItemTextByNumber(context, items::tdmLogCode) : std::u16string();
  SetItemTextByNumber(context, items::tdmUserCode, code.c_str());
  WriteJobItemsOnce(context, kJobItemUserCode);
}

}  // namespace

void CommitDeviceJobItems(DriverContext* context) {
  if (IsFeatureGroupEnabled(context, 0, 0) == 0) return;
  const uint32_t filled = GetFilledAuthFields(context, 4);
  OpenJobControl(context);
  if ((filled & kAuthNetworkKeyFilled) != 0) {
    WriteJobItemsToPlugin(context, kJobItemNetworkKey);
  } else {
    if (ItemDescriptor* key = FindItem(context, items::wdmAuthenticationNetworkKey)) SetItemText(context, key, u"");
    WriteJobItemsToPlugin(context, kJobItemNetworkKey);
    EmptyNetworkKeyControl(context);
  }
  if (GetItemValue(context, items::tdmPrnFuncAuthenticationMode) == 0) {
    SetItemValue(context, items::tdmPrnFuncAuthenticationSecureMode, 0);
  }
  CloseJobControl(context);
}

int32_t ApplyDeviceSettings(DriverContext* context) {
  SheetCall* sheet = Sheet(context);
  if (sheet == nullptr || GetContextDevmode(context) == nullptr) return 0;
  const uint8_t ui_mode = GetPresentUIMode(context);
  sheet->applied = 1;
  const int32_t result = CommitSheetSettings(context);
  FreeOriginalDevmodeLists(context);
  SnapshotOriginalDevmode(context);
  ReadJobItemsOnce(context, kJobItemsAll);
  SetPresentUIMode(context, ui_mode);
  if (sheet->com_prop_sheet != nullptr) {
    if ((sheet->kind & kSheetDevice) != 0) {
      // Whether the printer is published in a directory or not, the sheet
      // goes on: the result is not examined.
      PRINTER_INFO_7W publish{nullptr, DSPRINT_UPDATE};
      SetPrinterW(context->printer, 7, reinterpret_cast<LPBYTE>(&publish), 0);
      sheet->com_prop_sheet(sheet->com_prop_sheet_handle, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
    } else if ((sheet->fmode & (DM_UPDATE | DM_COPY)) != 0) {
      sheet->com_prop_sheet(sheet->com_prop_sheet_handle, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
    }
  }
  return result;
}

int32_t CommitSheetSettings(DriverContext* context) {
  SheetCall* sheet = Sheet(context);
  if (sheet == nullptr) return 0;
  if ((sheet->kind & kSheetDevice) != 0) {
    CommitDeviceJobItems(context);
    RefreshPresetsOnce(context, 1);
    return CommitDeviceSettings(context);
  }
  OpenJobControl(context);
  WriteJobItemsToPlugin(context,
                        IsFeatureGroupEnabled(context, 0, 0) != 0 ? kDocumentJobItems : kDocumentJobItemsWithoutGroup0);
  ReadJobItemsFromPlugin(context, kJobItemUserCode);
  CloseJobControl(context);
  return CommitDocumentSheet(context, kSyncDocumentApply);
}

int32_t CommitDocumentSettings(DriverContext* context) { return CommitDocumentSheet(context, kSyncAtClose); }
int32_t CommitDeviceSettings(DriverContext* context) { return CommitDeviceSheet(context, kSyncAtClose); }

int32_t CommitDocumentSheet(DriverContext* context, int32_t sync_mode) {
  DEVMODEW* devmode = ContextDevmode(context);
  if (devmode == nullptr) return 0;
  SyncPublicFieldsFromItems(devmode, context, sync_mode);
  return WriteBackAndSaveDocument(context);
}

int32_t WriteBackAndSaveDocument(DriverContext* context) {
  const int32_t written = WriteBackCallerDevmode(context);
  const int32_t saved = SaveDocumentPrinterData(context->printer, context);
  return written != 0 && saved != 0 ? 1 : 0;
}

int32_t CommitDeviceSheet(DriverContext* context, int32_t sync_mode) {
  DEVMODEW* devmode = ContextDevmode(context);
  if (devmode == nullptr) return 0;
  SaveUserCodeSettings(context);
  StoreChangedUserCode(context);
  SyncPublicFieldsFromItems(devmode, context, sync_mode);
  return SaveDeviceSettingsData(context->printer, context);
}

int32_t WriteBackCallerDevmode(DriverContext* context) {
  SheetCall* sheet = Sheet(context);
  DEVMODEW* devmode = ContextDevmode(context);
  if (sheet == nullptr || devmode == nullptr) return 0;
  const DWORD fmode = sheet->fmode;
  if ((fmode & (DM_UPDATE | DM_COPY)) == 0) return 1;
  if ((fmode & DM_COPY) != 0 && IsBuildFeatureOn() != 0) BuildCommonArea(context);
  ClearJobItems(context, kJobItemsAll);

  DEVMODEW* out = sheet->devmode_out;
  int32_t result = 1;
  if ((fmode & DM_COPY) != 0 || (context->state->mode & kModeDocumentProperties) != 0) {
    if (CopyDevModeToOutput(devmode, sheet->devmode_in, out) == 0) result = 0;
    if (out != nullptr && !KeepsCallerCollation(context, sheet->devmode_in)) SetCollationFields(context, out);
  } else {
    if (out != nullptr && CopyDevModeToOutput(devmode, sheet->devmode_in, out) == 0) result = 0;
    SetCollationFields(context, devmode);
  }
  return result;
}

int32_t CopyPrinterDevmode(DriverContext* context) {
  uint8_t* target = GetContextDevmode(context);
  if (target == nullptr) return 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(context->printer, 2));
  if (info == nullptr) return 0;
  int32_t copied = 0;
  const DEVMODEW* stored = info->pDevMode;
  if (stored != nullptr && PublicDevmodeVersion(stored) != 0 && stored->dmSize == GetPublicDevmodeSize() &&
      stored->dmDriverExtra == GetPrivateDevmodeSize()) {
    std::memcpy(target, stored, GetDevmodeSize());
    copied = 1;
  }
  HeapFree(GetProcessHeap(), 0, info);
  return copied;
}

int32_t LoadPrinterDevmode(DriverContext* context) {
  if (CopyPrinterDevmode(context) == 0) return 0;
  return IsDevmodeOfModelSize(ContextDevmode(context), context) != 0 ? 1 : 0;
}

int32_t HasPrinterDevmode(HANDLE printer) {
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
  if (info == nullptr) return 0;
  const int32_t has = info->pDevMode != nullptr ? 1 : 0;
  HeapFree(GetProcessHeap(), 0, info);
  return has;
}
