#include "code64/common/store/devmode_setup.h"

#include <cstring>

#include "code64/common/core/environment.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/heap_block.h"
#include "code64/common/core/host_services.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/devmode/devmode_convert.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/devmode/field_handlers.h"
#include "code64/common/devmode/public_devmode.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/paper_geometry.h"
#include "code64/common/store/common_area.h"
#include "code64/common/store/custom_sizes.h"
#include "code64/common/store/field_merge.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/store/plugin_registry.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/sheet_commit.h"
#include "code64/common/store/user_codes.h"
#include "item_numbers.h"

namespace {

// ---------------------------------------------------------------- helpers

constexpr uint32_t kDevmodeBytes = kOutwardDevmodeSize;
constexpr uint32_t kPrivateBytes = kPrivateDevmodeExtra;
constexpr int32_t kWatermarkFeature = 8;
constexpr int32_t kUiControlFeature = 10;
constexpr uint32_t kEventLocksChanged = 60;
constexpr uint32_t kEventLockPageRefresh = 59;
constexpr uint32_t kEventMerged = 52;
constexpr int16_t kOutPaperSameAsDocument = 1024;
constexpr uint8_t kNupPostKindWatermarkA = 10;
constexpr uint8_t kNupPostKindWatermarkB = 11;
constexpr ItemValue kPortrait = 1;  // dmOrientation

// The values of the context's DEVMODE that a merge carries over.
struct CarriedValues {
  uint8_t call_src, os_kind, batch_inst, print_log, bi_direct, no_permission, server_client_mode, property_type, tse,
      admin, bidi_func;
  uint8_t lock_prn_method;
  bool keep_header_footer;
  uint8_t hf_select, hf_date_posi, hf_date_form, hf_page_form, hf_str_posi, hf_str_form;
  char hf_string[kHFStringBytes];
  uint32_t front_func;
  uint32_t support_func2;
};

CarriedValues ReadCarriedValues(DriverContext* context, const DEVMODEW* devmode, uint32_t flags) {
  CarriedValues v{};
  v.call_src = GetDevmodeCallSrc(devmode);
  v.os_kind = GetDevmodeOSKind(devmode);
  v.batch_inst = GetDevmodeBatchInst(devmode);
  v.print_log = GetDevmodePrintLog(devmode);
  v.bi_direct = GetDevmodeBiDirect(devmode);
  v.no_permission = GetDevmodeNoPermission(devmode);
  v.server_client_mode = GetDevmodeServerClientMode(devmode);
  v.property_type = GetDevmodePropertyType(devmode);
  v.tse = GetDevmodeTSE(devmode);
  v.admin = GetDevmodeAdmin(devmode);
  v.bidi_func = GetDevmodeBidiFunc(devmode);
  v.lock_prn_method = GetDevmodeLockPrnMethod(devmode);
  v.keep_header_footer = (flags & kMergeKeepHeaderFooter) != 0 && IsHeaderFooterLocked(context) != 0;
  if (v.keep_header_footer) {
    v.hf_select = GetDevmodeHFFuncSelect(devmode);
    v.hf_date_posi = GetDevmodeHFDatePosi(devmode);
    v.hf_date_form = GetDevmodeHFDateForm(devmode);
    v.hf_page_form = GetDevmodeHFPageForm(devmode);
    v.hf_str_posi = GetDevmodeHFStrPosi(devmode);
    v.hf_str_form = GetDevmodeHFStrForm(devmode);
    GetDevmodeHFString(devmode, v.hf_string);
  }
  v.front_func = GetDevmodeFrontFunc(devmode);
  v.support_func2 = GetDevmodeSupportFunc2(devmode);
  return v;
}

void WriteBackCarriedValues(DriverContext* context, DEVMODEW* devmode, const CarriedValues& v, uint32_t flags) {
  SetDevmodeCallSrc(devmode, v.call_src);
  SetDevmodeOSKind(devmode, v.os_kind);
  SetDevmodeBatchInst(devmode, v.batch_inst);
  SetDevmodePrintLog(devmode, v.print_log);
  SetDevmodeBiDirect(devmode, v.bi_direct);
  SetDevmodeNoPermission(devmode, v.no_permission);
  SetDevmodeServerClientMode(devmode, v.server_client_mode);
  SetDevmodePropertyType(devmode, v.property_type);
  SetDevmodeTSE(devmode, v.tse);
  SetDevmodeAdmin(devmode, v.admin);
  SetDevmodeBidiFunc(devmode, v.bidi_func);

  // The locked print method holds unless a preview asked for another, and
  // the graphics DLL's enable takes the document's own.
  if (IsPrintTypeLocked(context) != 0 && GetItemValue(context, items::tdmFunc2SelectPreviewFlag) == 0 &&
      (flags & kMergeRenderPdev) == 0) {
    SetDevmodeLockPrnMethod(devmode, v.lock_prn_method);
  }
  if (v.keep_header_footer) {
    SetDevmodeHFFuncSelect(devmode, v.hf_select);
    SetDevmodeHFDatePosi(devmode, v.hf_date_posi);
    SetDevmodeHFDateForm(devmode, v.hf_date_form);
    SetDevmodeHFPageForm(devmode, v.hf_page_form);
    SetDevmodeHFStrPosi(devmode, v.hf_str_posi);
    SetDevmodeHFStrForm(devmode, v.hf_str_form);
    char text[kHFStringBytes + 1] = {};
    std::memcpy(text, v.hf_string, kHFStringBytes);
    SetDevmodeHFString(devmode, text);
  }
  SetDevmodeFrontFunc(devmode, v.front_func);
  if ((flags & kMergeKeepNotify) != 0) {
    SetDevmodeSelectJobComplete(devmode, v.support_func2);
    SetDevmodeSelectJobErr(devmode, v.support_func2);
  }
}

// Step 4 for a DEVMODE of the model with an older minor version: the
// conversion runs on the context's DEVMODE, so the context's is saved
// around it and the converted bytes go back into the scratch.
bool ConvertScratch(DriverContext* context, uint8_t* scratch) {
  HeapBlock saved(kDevmodeBytes);
  if (!saved.ok()) return false;
  uint8_t* own = GetContextDevmode(context);
  std::memcpy(saved.get(), own, kDevmodeBytes);
  std::memcpy(own, scratch, kDevmodeBytes);
  UpgradeDevmodeVersion(AsDevmode(scratch), context);
  std::memcpy(scratch, own, kDevmodeBytes);
  std::memcpy(own, saved.get(), kDevmodeBytes);
  return true;
}

void RefreshWatermarkState(DriverContext* context, uint32_t flags) {
  if (HasModelFeature(kWatermarkFeature) == 0 || (flags & kMergeMaskA) == 0) return;
  const bool enabled = IsWatermarkPluginEnabled(context) != 0;
  const bool installed = FindWatermarkPluginPath(context, nullptr) != 0;
  SetWatermarkState(context, enabled, installed);
  if (!(enabled && installed)) {
    SetItemValue(context, items::tdmFunc2SelectTintBlockUI, 0);
    return;
  }
  SetItemValue(context, items::tdmFunc2SelectTintBlockUI, 1);
  SetItemValue(context, items::tdmFuncSelectCopyProtect, 1);
  SetItemValue(context, items::tdmFuncSelectWaterMark, 0);
  SetItemValue(context, items::tdmFuncSelectTonerSave, 0);
  const ItemValue post_kind = GetItemValue(context, items::tdmNUPPOSTKind);
  if (post_kind == kNupPostKindWatermarkA || post_kind == kNupPostKindWatermarkB) {
    SetItemValue(context, items::tdmFuncSelectNup, 0);
    SetItemValue(context, items::tdmNUPPOSTKind, 1);
    SetItemValue(context, items::tdmNUPType, GetItemValue(context, items::dmOrientation) == kPortrait ? 1 : 3);
  }
}

// Step 24 without a common area or prompt: a slot paper takes its slot's
// size, then the output paper's geometry follows item 46.
void RefreshPaperGeometry(DriverContext* context) {
  DEVMODEW* devmode = AsDevmode(GetContextDevmode(context));
  const int32_t paper = devmode->dmPaperSize;
  if (IsPaperInSlotTable(paper, context) != 0) {
    InitCustomSizeSlots(context);
    const int32_t slot = GetPaperSlotIndex(paper, context);
    CaptureFreeSizeSlot(context, paper, slot);
    CopyCustomSizeSlotToSourceItems(context, slot);
  }
  UpdateOutputPaper(static_cast<int16_t>(GetItemValue(context, items::tdmOutPaperSize)), items::tdmOutPaperSize,
                    context, GetContextDevmode(context));
}

}  // namespace

// ---------------------------------------------------------------- set-up

uint8_t* InitSessionDevmode(DriverContext* context, uint16_t kind) {
  if (context == nullptr) return nullptr;
  auto* buffer = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, GetDevmodeBufferSize()));
  if (buffer == nullptr) return nullptr;
  ResetMergeState(context);

  uint8_t* previous = context->devmode;
  context->devmode = buffer;
  if (kind != kContextDefaultsOnly && LoadPrinterDevmode(context) != 0) {
    WriteSectionOffsets(AsDevmode(buffer));
    if (!IsGraphicsBuild()) SetWorkSectionDefaults(context);
    if (kind == kContextDescriptionAndDevmode) SyncDerivedFields(AsDevmode(buffer), context, 1);
  } else {
    SetDevmodeDefaults(context);
    AdoptPrinterDevmode(context);
  }
  context->devmode = previous;
  return buffer;
}

void ResetDevmodeKeepingPrinterSettings(DriverContext* context) {
  if (GetContextDevmode(context) == nullptr) return;
  SetDevmodeDefaults(context);
  LoadPrinterDataScope(context->printer, 2, context);
  LoadLockData(context->printer, context);
}

// ---------------------------------------------------------------- merge

int32_t MergeDevmode(DriverContext* context, const DEVMODEW* input, uint32_t flags, size_t input_size) {
  if ((flags & (kMergeInBuffer | kMergeSheet)) == 0) return 1;
  uint8_t* own = GetContextDevmode(context);
  if (own == nullptr) return 1;
  DEVMODEW* devmode = AsDevmode(own);
  const bool graphics = IsGraphicsBuild();
  const bool constraint = IsConstraintBuild();

  SetMergeFlags(context, flags);
  if ((flags & kMergeSettingFile) == 0) SetItemValue(context, items::wdmCtrlWorkPrompt, (flags & kMergeInPrompt) ? 1 : 0);

  HeapBlock scratch_block(kDevmodeBytes);
  uint8_t* scratch = scratch_block.get();
  if (!scratch_block.ok()) return 0;
  std::memcpy(scratch, own, kDevmodeBytes);

  if (input != nullptr && IsIncomingDevmodeSound(input, input_size) != 0) {
    ConvertDevModeForMerge(input, AsDevmode(scratch), input_size);
    switch (ClassifyIncomingDevmode(AsDevmode(scratch))) {
      case kPrivatePartConvert:
        if (!ConvertScratch(context, scratch)) return 0;
        break;
      case kPrivatePartReplace:
        std::memcpy(scratch + kPublicDevmodeSize, own + kPublicDevmodeSize, kPrivateBytes);
        break;
      default:
        break;
    }
  }

  // The constraint DLL never applies the caller's common settings block.
  if (!graphics && !constraint) {
    ApplyCommonArea(context, AsDevmode(scratch));
    if ((GetMergeFlags(context) & kMergeCommonApplied) != 0) flags |= kMergeCommonApplied;
  }

  const CarriedValues carried = ReadCarriedValues(context, devmode, flags);
  std::memcpy(own + kPublicDevmodeSize, scratch + kPublicDevmodeSize, kPrivateBytes);
  WriteBackCarriedValues(context, devmode, carried, flags);

  SetItemValue(context, items::tdmQualityFuncTextBitmapSupport,
               GetItemDefaultValue(items::tdmQualityFuncTextBitmapSupport, context) != 0 ? 1 : 0);
  if (GetItemDefaultValue(items::wdmCustomFunc1, context) != 0) SetItemValue(context, items::tdmHidden2Func7, 1);

  if ((flags & kMergeRenderStartDoc) != 0 && GetItemValue(context, items::wdmImageFormJob) != 0) {
    SetItemValue(context, items::tdmFuncSelectScale, 0);
    SetItemValue(context, items::tdmOutPaperSize, static_cast<ItemValue>(kOutPaperSameAsDocument));
    SetItemValue(context, items::tdmExtOutput2A4Fit, 0);
  }

  RefreshWatermarkState(context, flags);

  const bool server_locks = IsRemotePrinter(context) != 0 && (flags & kMergeMaskC) != 0;
  // A document started on a local printer reloads its locks; the constraint
  // DLL starts no documents and loads locks only for a server's printer.
  // The graphics DLL loads them already when it enables its device: the
  // surface is drawn at the resolution of that merge, and the job header,
  // composed after the start of the document, sends the locked one, so both
  // must be the locked resolution.
  const bool document_locks = !constraint && (flags & (kMergeRenderStartDoc | kMergeRenderPdev)) != 0 &&
                              IsRemotePrinter(context) == 0;
  if (server_locks) {
    LoadLockData(context->printer, context);
    BroadcastEvent(context, kEventLocksChanged, nullptr);
    BroadcastEvent(context, kEventLockPageRefresh, nullptr);
  }
  if (document_locks) LoadLockData(context->printer, context);

  MergePublicFields(devmode, AsDevmode(scratch), context);

  if (!graphics) {
    SetPluginInstallMarks(context);
    RefreshUserCodeProvider(context);
    // Only a dialog the user sees takes the job items from the job-control
    // plug-in; the constraint DLL shows none.
    if (!constraint && (flags & kMergeInPrompt) != 0) ReadJobItemsOnce(context, kMergeJobItemMask);
  }
  if ((flags & kMergeSettingFile) == 0 && (flags & kMergeMaskC) != 0) {
    LoadPrinterDataClass(context->printer, context, kStorageClassDocument, kLoadPassNormal);
  }
  LoadUserCodeSettings(context);
  if (HasModelFeature(kUiControlFeature) != 0 && (flags & kMergeMaskD) != 0) ProbeUiControlPlugins(context);

  MergePrivateFields(devmode, AsDevmode(scratch), context);
  // The field merges derive items from the caller's public fields (dmDuplex
  // switches duplex printing off, dmDefaultSource and dmColor are taken as
  // they are): the locked values are applied once more so that they hold
  // whatever the caller's DEVMODE asked for.
  if (server_locks || document_locks) LoadLockData(context->printer, context);

  uint32_t event_flags = flags;
  BroadcastEvent(context, kEventMerged, &event_flags);
  SetItemValue(context, items::tdmExtOutputEMFSpool, 1);
  SetItemValue(context, items::wdmUIStart, 0);

  if ((flags & kMergeMaskE) != 0) {
    RunAllItemActions(context);
    // The item actions follow the document's choices (a predefined quality
    // sets its resolution): the locked values are applied after them too,
    // so that a lock holds over what the document chose.
    if (server_locks || document_locks) LoadLockData(context->printer, context);
  }

  if ((GetMergeFlags(context) & kMergeCommonApplied) != 0 || (flags & kMergeInPrompt) != 0) {
    SyncPublicFieldsFromItems(devmode, context, 2);
  } else {
    RefreshPaperGeometry(context);
  }
  return 1;
}
