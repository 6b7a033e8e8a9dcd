#include "code64/ui64/entry/property_sheets.h"
#include "code64/common/rules/rule_evaluation.h"

#include <cstring>
#include <optional>
#include <string>

#include "code64/common/core/environment.h"
#include "code64/common/core/host_services.h"
#include "code64/common/store/user_codes.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/job_items.h"
#include "code64/common/core/language_services.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/store/bidi_state.h"
#include "code64/common/core/plugin_install.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/registration_values.h"
#include "code64/common/store/setting_files.h"
#include "code64/common/store/setting_sections.h"
#include "code64/common/store/sheet_commit.h"
#include "code64/ui64/entry/document_properties.h"
#include "code64/ui64/entry/entry_contexts.h"
#include "code64/ui64/entry/plugins.h"
#include "code64/ui64/entry/preset_pruning.h"
#include "code64/ui64/entry/refresh_gate.h"
#include "code64/ui64/entry/remote_config.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/static_controls.h"
#include "item_numbers.h"
#include "platform/kernel/modules.h"
#include "platform/shell/shell.h"

namespace {

// Model feature: the watermark plug-in's page on the printer properties.
constexpr int32_t kFeatureWatermarkPage = 8;
// Feature groups the sheets test.
constexpr int32_t kGroupAuthentication = 0;
constexpr int32_t kGroupPrintNotification = 1;
constexpr int32_t kGroupWatermark = 3;

// Merge flags of the document sheet once the print-notification probe ran.
constexpr uint32_t kMergeSheetAfterNotification = 0x2400000;

// Job items each sheet hands the job-control plug-in when it closes
// accepted: the document sheet's owner, job password, user id, document
// name, stored password and billing code (all of them without the
// authentication group); the authentication password alone.
constexpr uint32_t kDocumentCloseJobItems = 0x409E;
constexpr uint32_t kDocumentCloseJobItemsWithoutGroup = 0x789E;
constexpr uint32_t kJobItemAuthenticationPassword = 0x1000;
// The plug-in's stored value of the authentication user name.
constexpr int32_t kJobCodeAuthenticationUserName = 9;
// GetFilledAuthFields bits: user name, password.
constexpr uint32_t kFilledUserName = 0x1;
constexpr uint32_t kFilledPassword = 0x2;

// SavePrinterSectionFields flags of the closing sheets.
constexpr uint32_t kSaveDeviceSetupFlags = 8;

// The header flags of both sheets: no Apply Now button, the printer's name
// as "<name> Properties" (in the sheet's language when its module words the
// title: then the title is taken as it stands).
constexpr WORD kSheetHeaderFlags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
// The sheet title's wording with the printer's name ("%s Properties").
constexpr UINT kStringSheetTitle = 17500;
constexpr size_t kSheetTitleChars = 512;

// Keys of the first-use preferences file.
constexpr char16_t kInstallDoneKey[] = u"TqdxInstDone";
constexpr const char16_t* kDisplayLanguageKey = kFirstUseLanguageKey;

uint8_t Flag(bool value) { return value ? 1 : 0; }

ContextState* StateOf(DriverContext* context) { return context != nullptr ? context->state : nullptr; }

DriverContext* SheetContext(PPROPSHEETUI_INFO info) { return reinterpret_cast<DriverContext*>(info->UserData); }

// A sheet's context is freed, never parked: a parked context keeps its
// DEVMODE as the sheet left it (changes the user cancelled, or one
// application's document settings), and the next sheet or entry point of
// the same kind that took it over would start from them.
void DiscardSheetContext(DriverContext* context) { DestroyDriverContext(context, kReleaseFree); }

// A parked context of another entry point (the print-time pop-ups run
// their dialogs on one) keeps what its dialogs left in the engine's
// fields; a sheet starts from none of it: no page is current or
// committing, no dialog was accepted, no guard is up and no window of a
// closed dialog is still named.
void ResetSheetEngine(DriverContext* context) {
  ContextState* state = StateOf(context);
  if (state == nullptr) return;
  SheetEngineState& engine = state->engine;
  engine.current_page_id = 0;
  engine.first_page_id = 0;
  engine.dialog_result = 0;
  engine.applying = 0;
  engine.layout_pending = 0;
  engine.lock_changed = 0;
  engine.last_command_id = 0;
  engine.file_dialog_command_id = 0;
  engine.refresh_guard = 0;
  engine.hide_cancel = 0;
  engine.pending_alert = 0;
  engine.pending_alert_node = nullptr;
  engine.context_menu_window = nullptr;
  ForgetPresetSettings(context);
  if (context->pages != nullptr && context->pages->pages != nullptr) {
    for (int16_t i = 0; i < context->pages->count; ++i) {
      PageDescriptor& page = context->pages->pages[i];
      page.window = nullptr;
      page.modal = 0;
      for (int16_t j = 0; page.items != nullptr && j < page.item_count; ++j) page.items[j].window = nullptr;
    }
  }
  SheetCall& sheet = state->sheet;
  sheet.result = 0;
  sheet.applied = 0;
  if (sheet.devmode_snapshot != nullptr) HeapFree(GetProcessHeap(), 0, sheet.devmode_snapshot);
  sheet.devmode_snapshot = nullptr;
}

// The environment bytes both sheets set from the printer and the caller:
// the shared environment and the administrator test.
void SetPrinterEnvironmentBytes(DriverContext* context) {
  SetTSE(context, Flag(IsSharedEnvironment(context->printer) != 0));
  SetAdmin(context, Flag(IsAdminForContext(context) != 0));
}

// Whether the device's default trays are taken over for this sheet: they
// were reported ("BidiFlag" of the bidirectional ini for a local printer
// that has one, else of the printer data) and not yet taken over.
bool TakesDeviceTrays(DriverContext* context) {
  if (IsBidiExFlagSet(context) != 0) return false;
  const bool from_ini = GetServerClientMode(context) != 1 && HasBidiIniFlag(context) != 0;
  const int32_t reported = from_ini ? IsBidiIniFlagSet(context) : IsBidiPrinterDataFlagSet(context->printer);
  return reported == 1;
}

void ReportSheetResult(PPROPSHEETUI_INFO info, DriverContext* context, LONG result) {
  info->Result = static_cast<ULONG_PTR>(result);
  if (context != nullptr && context->state != nullptr) context->state->sheet.result = static_cast<DWORD>(result);
  if (result == CPSUI_OK && info->pfnComPropSheet != nullptr) {
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
  }
}

LONG FillInfoHeader(DriverContext* context, LPARAM lparam, LPWSTR title) {
  auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lparam);
  if (header == nullptr) return -1;
  header->Flags = kSheetHeaderFlags;
  header->pTitle = title;
  // The sheet's own language words its title; the common sheet would add
  // the system's word to the name.
  WCHAR format[kSheetTitleChars] = {};
  if (context != nullptr && title != nullptr) LoadResourceString(context, kStringSheetTitle, format, kSheetTitleChars, 0);
  if (format[0] != 0) {
    // The sheet reads its caption after this answer: the text stays until
    // the next sheet of this thread asks.
    static thread_local WCHAR worded[kSheetTitleChars];
    const FormatArgument name[] = {{title, 0}};
    FormatTextArguments(format, name, 1, worded, kSheetTitleChars);
    header->pTitle = worded;
    header->Flags = static_cast<WORD>(header->Flags | PSUIHDRF_EXACT_PTITLE);
  }
  header->hInst = GetDriverModule();
  header->IconID = kSheetIconId;
  return 1;
}

LONG TakeSetResult(PPROPSHEETUI_INFO info, LPARAM lparam) {
  const auto* set_result = reinterpret_cast<const SETRESULT_INFO*>(lparam);
  if (set_result == nullptr) return -1;
  info->Result = static_cast<ULONG_PTR>(set_result->Result);
  return 1;
}

// The reasons both sheets answer alike: the info header titled with the
// printer's name, the result the host hands on, no icon of their own, and
// 1 for any other reason.
LONG AnswerCommonReason(PPROPSHEETUI_INFO info, DriverContext* context, LPARAM lparam, LPWSTR printer_name) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER: return FillInfoHeader(context, lparam, printer_name);
    case PROPSHEETUI_REASON_SET_RESULT: return TakeSetResult(info, lparam);
    case PROPSHEETUI_REASON_GET_ICON: return -1;
    default: return 1;
  }
}

// Every reason but the closing one passes the entry gate (kept in `gate`
// for the call): the closing sheet always gets its commit and its context
// released, whatever the printer's set-up refresh would answer now.
bool PassSheetGate(const PROPSHEETUI_INFO& info, HANDLE printer, std::optional<EntryGate>& gate) {
  if (info.Reason == PROPSHEETUI_REASON_DESTROY) return true;
  gate.emplace(printer);
  return gate->passed();
}

// The printer is told that its published data may have changed; whether it
// is published or not, the sheet goes on.
void UpdatePublishedPrinter(HANDLE printer) {
  PRINTER_INFO_7W publish{nullptr, DSPRINT_UPDATE};
  SetPrinterW(printer, 7, reinterpret_cast<LPBYTE>(&publish), 0);
}

void SaveDeviceSetupWhenEnabled(DriverContext* context) {
  if (IsSaveDeviceSetupEnabled(context) == 0) return;
  SaveExtendedFieldsToDefaultFile(context);
  SavePrinterSectionFields(nullptr, kSaveDeviceSetupFlags, context);
}

// ---------------------------------------------------------------- device sheet

// The user code the device sheet shows is the one the printer's jobs carry.
// A job asks the job-control plug-in first: a code the plug-in holds for the
// printer is sent whatever the printer data says (the plug-in's value may
// come from another program or user of the printer); while the plug-in can
// be reached and holds none, a job sends only a code its own document
// settings carry, which is not the printer's: the switch shows off. Without
// the plug-in a job takes it from LoadJobUserCode: the user's own first-use
// preferences, or the printer data where the server imposes the code
// ("ServerUse"). The printer data's copy of the code is only that of the
// last user who set it, so it is not what this user's jobs carry. The code
// shown is the sheet's starting point: accepting the sheet without touching
// it stores nothing new.
void ShowJobUserCode(DriverContext* context) {
  std::u16string plugin_code;
  if (ReadPluginUserCode(context, &plugin_code)) {
    SetItemValue(context, items::tdmLogCodeUse, plugin_code.empty() ? 0 : 1);
    if (!plugin_code.empty()) SetItemTextByNumber(context, items::tdmLogCode, plugin_code.c_str());
  } else if (IsBuildFeatureOn() == 0 || LoadJobUserCode(context) == 0) {
    return;
  }
  for (const ItemNumber item : {items::tdmLogCodeUse, items::tdmLogCode, items::tdmDllLogCode, items::tdmUserCodeFIX}) {
    const ItemDescriptor* descriptor = FindItem(context, item);
    if (descriptor == nullptr) continue;
    const uint8_t* now = GetItemFieldAddress(context, descriptor);
    uint8_t* then = GetOriginalFieldAddress(context, descriptor);
    if (now != nullptr && then != nullptr) std::memcpy(then, now, FieldSizeOf(descriptor->size_type));
  }
}

DriverContext* OpenDeviceSheetContext(const DEVICEPROPERTYHEADER* header, EntryGate& gate) {
  HANDLE printer = header->hPrinter;
  DriverContext* context = OpenEntryContext(EntryKind::kDeviceSheet, printer, 0, gate.info());
  if (context == nullptr) return nullptr;
  EnsureUsableDevmode(context);
  if (!gate.AfterContextOpened(context)) {
    DiscardSheetContext(context);
    return nullptr;
  }
  ResetSheetEngine(context);
  ReadFirstUsePreferences(context);
  SetPrinterEnvironmentBytes(context);
  if (GetServerClientMode(context) != 1 && IsBidiIniFlagSet(context) != 0) LoadBidiIniData(context);
  RequestDeviceQuery(context, nullptr);
  SetOSKind(context, IsOsVersion5OrLater() != 0 ? 2 : 1);
  SetCallSrc(context, 1);
  SetPropertyType(context, 1);
  SetNoPermission(context, Flag((header->Flags & DPS_NOPERMISSION) != 0));
  SetVXInstalled(context, Flag(IsPluginInstalled(kPluginJobMerge, context) != 0));
  SetPLInstalled(context, Flag(IsPluginInstalled(kPluginPreview, context) != 0));
  RefreshUserCodeProvider(context);
  if (IsFeatureGroupEnabled(context, kGroupAuthentication, 0) != 0) ReadJobItemsOnce(context, kJobItemNetworkKey);
  if (GetNoPermission(context) == 0 && GetBiDirect(context) == 0) {
    RefreshPresetsOnce(context, kPresetRefreshDeviceSheet);
  }
  if (MergeDevmode(context, nullptr, kMergeFlagsDeviceSheet) == 0) {
    DiscardSheetContext(context);
    return nullptr;
  }
  ShowJobUserCode(context);
  return context;
}

// The window system's own texts on the sheet (its buttons, message boxes,
// file dialogs) speak the sheet's language while it is open: the thread's
// user-interface language is the sheet's until the sheet closes.
void SpeakSheetLanguage(DriverContext* context) {
  uint16_t sub_language = 0;
  const uint8_t primary =
      GetLanguageLangIds(static_cast<int16_t>(GetItemValue(context, items::tdmLanguageID)), &sub_language);
  if (primary == 0) return;
  const auto language = static_cast<LANGID>(primary | ((sub_language != 0 ? sub_language : 1) << 10));
  const LANGID before = GetThreadUILanguage();
  if (language == before) return;
  context->state->sheet.ui_language_before = before;
  SetThreadUILanguage(language);
}

void RestoreThreadLanguage(DriverContext* context) {
  SheetCall& sheet = context->state->sheet;
  if (sheet.ui_language_before == 0) return;
  SetThreadUILanguage(sheet.ui_language_before);
  sheet.ui_language_before = 0;
}

LONG InitDeviceSheet(PPROPSHEETUI_INFO info, DriverContext* context, const DEVICEPROPERTYHEADER* header) {
  if (SheetNeedsHelpCom(context)) StartHelpCom(context);
  ApplyLocaleDefaultPaper(context);
  SetCallSrc(context, 1);
  SetPropertyType(context, 1);
  SetNoPermission(context, Flag((header->Flags & DPS_NOPERMISSION) != 0));
  SheetCall& sheet = context->state->sheet;
  sheet.com_prop_sheet = info->pfnComPropSheet;
  sheet.com_prop_sheet_handle = info->hComPropSheet;
  sheet.applied = 0;
  sheet.kind = kSheetDevice;
  SpeakSheetLanguage(context);
  AddPropertyPages(context, kSheetBitDevice);
  if (HasModelFeature(kFeatureWatermarkPage) != 0 && IsFeatureGroupEnabled(context, kGroupWatermark, 0) != 0) {
    LoadTbuiPlugin(context);
  }
  return 1;
}

LONG DestroyDeviceSheet(PPROPSHEETUI_INFO info, DriverContext* context) {
  if (HasModelFeature(kFeatureWatermarkPage) != 0 && IsFeatureGroupEnabled(context, kGroupWatermark, 0) != 0) {
    UnloadTbuiPlugin(context);
  }
  const bool accepted = context->state->engine.dialog_result == 1;
  if (accepted) {
    CommitDeviceJobItems(context);
    CommitDeviceSettings(context);
    SaveDeviceSetupWhenEnabled(context);
    RefreshPresetsOnce(context, kPresetRefreshCommit);
    if (ProbeBidiPrinterData(context) != 0) ClearBidiIniSection(context);
    ReportSheetResult(info, context, CPSUI_OK);
  } else {
    ReportSheetResult(info, context, CPSUI_CANCEL);
  }
  if (SheetNeedsHelpCom(context)) StopHelpCom(context);
  RestoreThreadLanguage(context);
  DiscardSheetContext(context);
  info->UserData = 0;
  return 1;
}

// ---------------------------------------------------------------- document sheet

struct DocumentSheetOpen {
  DriverContext* context = nullptr;
  uint8_t* snapshot = nullptr;  // when the device's trays are taken over
};

// The input DEVMODE when it can be read; one that cannot counts as none,
// for the merge and for the layout handed back.
DEVMODEW* ReadableInput(const DOCUMENTPROPERTYHEADER* header) {
  return IsIncomingDevmodeSound(header->pdmIn) != 0 ? header->pdmIn : nullptr;
}

DocumentSheetOpen OpenDocumentSheetContext(const DOCUMENTPROPERTYHEADER* header, EntryGate& gate) {
  HANDLE printer = header->hPrinter;
  const DWORD fmode = header->fMode;
  DriverContext* context = OpenEntryContext(EntryKind::kDocumentSheet, printer, 0, gate.info());
  if (context == nullptr) return {};
  auto fail = [&](uint8_t* snapshot) {
    if (snapshot != nullptr) HeapFree(GetProcessHeap(), 0, snapshot);
    DiscardSheetContext(context);
    return DocumentSheetOpen{};
  };
  EnsureUsableDevmode(context);
  if (gate.name_changed()) HandlePrinterRename(context);
  if (HasModelFeature(kFeatureRemoteSyncSecond) != 0) ApplyRemoteConfiguration(context);
  if (gate.name_changed() && RefreshPrinterSetup(printer, kRefreshFull, gate.info()) != 1) return fail(nullptr);
  ResetSheetEngine(context);
  ReadFirstUsePreferences(context);
  SetPrinterEnvironmentBytes(context);

  uint32_t merge_flags = kMergeSheet;
  if (IsFeatureGroupEnabled(context, kGroupPrintNotification, 0) != 0 && GetPresentUIMode(context) == 0) {
    QueryPrintNotification(context, kPrintNotificationCapabilityOnly);
    merge_flags = kMergeSheetAfterNotification;
  }
  if (GetServerClientMode(context) != 1 && IsBidiIniFlagSet(context) != 0) LoadBidiIniData(context);
  EnsureDeviceConfiguration(context, nullptr);
  uint8_t* snapshot = nullptr;
  if (TakesDeviceTrays(context)) {
    ApplyDeviceDefaultTrays(context);
    snapshot = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, GetDevmodeBufferSize()));
    if (snapshot == nullptr) return fail(nullptr);
  }

  SetDocumentCallBytes(context, fmode);
  SetPropertyType(context, 0);
  SetNoPermission(context, Flag((fmode & DM_NOPERMISSION) != 0));
  const uint8_t job_merge_installed = Flag(IsPluginInstalled(kPluginJobMerge, context) != 0);
  const uint8_t preview_installed = Flag(IsPluginInstalled(kPluginPreview, context) != 0);
  SetVXInstalled(context, job_merge_installed);
  SetPLInstalled(context, preview_installed);
  RefreshUserCodeProvider(context);
  const uint8_t user_code = Flag(GetUserCodeGet(context) == 1);

  if (GetNoPermission(context) == 0) {
    if (IsWindows2000BeforeSp4() != 0) {
      ItemDescriptor* duplex_options = FindItem(context, items::tdmSourceOptionTypeDuplex);
      if (duplex_options != nullptr && WriteFieldToPrinterData(printer, context, duplex_options) != 0) {
        RefreshPresetsOnce(context, kPresetRefreshAsk);
      }
    } else if (GetCallSrc(context) == 1) {
      RefreshPresetsOnce(context, kPresetRefreshAsk);
    }
  }

  if (MergeDevmode(context, ReadableInput(header), fmode | merge_flags) == 0) return fail(snapshot);
  SetVXInstalled(context, job_merge_installed);
  SetPLInstalled(context, preview_installed);
  SetUserCodeGet(context, user_code);
  SetUserCodeDLL(context, user_code);
  return {context, snapshot};
}

LONG InitDocumentSheet(PPROPSHEETUI_INFO info, DriverContext* context, const DOCUMENTPROPERTYHEADER* header,
                       uint8_t* snapshot) {
  if (SheetNeedsHelpCom(context)) StartHelpCom(context);
  ApplyLocaleDefaultPaper(context);
  if (snapshot != nullptr) {
    ApplyDeviceDefaultTrays(context);
    std::memcpy(snapshot, GetContextDevmode(context), GetDevmodeBufferSize());
  }
  SheetCall& sheet = context->state->sheet;
  sheet.devmode_in = ReadableInput(header);
  sheet.devmode_out = header->pdmOut;
  sheet.fmode = header->fMode;
  sheet.com_prop_sheet = info->pfnComPropSheet;
  sheet.com_prop_sheet_handle = info->hComPropSheet;
  sheet.applied = 0;
  sheet.kind = kSheetDocument;
  sheet.devmode_snapshot = snapshot;
  SpeakSheetLanguage(context);
  AddPropertyPages(context, kSheetBitDocument);
  return 1;
}

// The job items of an accepted document sheet go to the job-control
// plug-in; authentication values that were not entered are dropped there
// and in the settings.
void CommitDocumentJobItems(DriverContext* context) {
  OpenJobControl(context);
  if (IsFeatureGroupEnabled(context, kGroupAuthentication, 0) != 0) {
    WriteJobItemsToPlugin(context, kDocumentCloseJobItems);
    const uint32_t filled = GetFilledAuthFields(context, kFilledUserName | kFilledPassword);
    if ((filled & kFilledUserName) == 0) {
      DeleteJobControlValue(context, kJobCodeAuthenticationUserName);
      if (ItemDescriptor* name = FindItem(context, items::wdmAuthenticationUserName)) SetItemText(context, name, u"");
    }
    if ((filled & kFilledPassword) == 0) {
      if (ItemDescriptor* password = FindItem(context, items::wdmAuthenticationPassword)) {
        SetItemText(context, password, u"");
      }
      WriteJobItemsToPlugin(context, kJobItemAuthenticationPassword);
    }
  } else {
    WriteJobItemsToPlugin(context, kDocumentCloseJobItemsWithoutGroup);
  }
  ReadJobItemsFromPlugin(context, kJobItemUserCode);
  CloseJobControl(context);
}

LONG DestroyDocumentSheet(PPROPSHEETUI_INFO info, DriverContext* context) {
  SheetCall& sheet = context->state->sheet;
  const bool takes_trays = TakesDeviceTrays(context);
  if (context->state->engine.dialog_result == 1) {
    CommitDocumentJobItems(context);
    if ((sheet.fmode & (DM_OUT_BUFFER | DM_OUT_DEFAULT)) != 0) CommitDocumentSettings(context);
    if (takes_trays) MarkBidiExFlag(context);
    SaveDeviceSetupWhenEnabled(context);
    ReportSheetResult(info, context, CPSUI_OK);
  } else if (IsOsVersion5OrLater() != 0 && sheet.applied != 0) {
    // Applied before it was cancelled: what the apply stored stands.
    if (takes_trays) MarkBidiExFlag(context);
    ReportSheetResult(info, context, CPSUI_OK);
  } else if (takes_trays) {
    // The device's trays taken over at the open are stored once, even when
    // the user cancels: the settings as they were then are committed.
    if (sheet.devmode_snapshot != nullptr) {
      std::memcpy(GetContextDevmode(context), sheet.devmode_snapshot, GetDevmodeBufferSize());
    }
    CommitDocumentSettings(context);
    MarkBidiExFlag(context);
    ReportSheetResult(info, context, CPSUI_OK);
  } else {
    ReportSheetResult(info, context, CPSUI_CANCEL);
  }
  if (sheet.devmode_snapshot != nullptr) HeapFree(GetProcessHeap(), 0, sheet.devmode_snapshot);
  sheet.devmode_snapshot = nullptr;
  if (SheetNeedsHelpCom(context)) StopHelpCom(context);
  RestoreThreadLanguage(context);
  DiscardSheetContext(context);
  info->UserData = 0;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- entry points

LONG DrvDocumentPropertySheetsBody(PPROPSHEETUI_INFO info, LPARAM lparam) {
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info != nullptr ? info->lParamInit : lparam);
  if (header == nullptr) return -1;
  if (info == nullptr) {
    if (header->fMode == 0 || header->pdmOut == nullptr) return DocumentPropertiesNoUi(header, nullptr, false);
    EntryGate gate(header->hPrinter);
    if (!gate.passed()) return -1;
    return DocumentPropertiesNoUi(header, gate.info(), gate.name_changed());
  }

  std::optional<EntryGate> gate;
  if (!PassSheetGate(*info, header->hPrinter, gate)) return -1;
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    if (SheetContext(info) != nullptr) return -1;  // one context per sheet
    DocumentSheetOpen opened = OpenDocumentSheetContext(header, *gate);
    if (opened.context == nullptr) return -1;
    info->UserData = reinterpret_cast<ULONG_PTR>(opened.context);
    return InitDocumentSheet(info, opened.context, header, opened.snapshot);
  }
  DriverContext* context = SheetContext(info);
  if (context == nullptr || context->state == nullptr) return -1;
  if (info->Reason == PROPSHEETUI_REASON_DESTROY) return DestroyDocumentSheet(info, context);
  return AnswerCommonReason(info, context, lparam, header->pszPrinterName);
}

LONG DrvDevicePropertySheetsBody(PPROPSHEETUI_INFO info, LPARAM lparam) {
  if (info == nullptr || info->lParamInit == 0) return -1;
  const auto* header = reinterpret_cast<const DEVICEPROPERTYHEADER*>(info->lParamInit);
  std::optional<EntryGate> gate;
  if (!PassSheetGate(*info, header->hPrinter, gate)) return -1;
  DriverContext* context = nullptr;
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    if (SheetContext(info) != nullptr) return -1;  // one context per sheet
    context = OpenDeviceSheetContext(header, *gate);
    if (context == nullptr) return -1;
    info->UserData = reinterpret_cast<ULONG_PTR>(context);
  } else {
    context = SheetContext(info);
    if (context == nullptr || context->state == nullptr) return -1;
  }
  UpdatePublishedPrinter(header->hPrinter);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: return InitDeviceSheet(info, context, header);
    case PROPSHEETUI_REASON_DESTROY: return DestroyDeviceSheet(info, context);
    default: return AnswerCommonReason(info, context, lparam, header->pszPrinterName);
  }
}

BOOL PrinterPropertiesBody(HWND window, HANDLE printer) {
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof header;
  header.hPrinter = printer;
  // A user who cannot write the printer's data sees the sheet read-only;
  // the write is tried again at every open.
  DWORD permission = 1;
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(u"Permission"), REG_DWORD, reinterpret_cast<LPBYTE>(&permission),
                      sizeof permission) != ERROR_SUCCESS) {
    header.Flags |= DPS_NOPERMISSION;
  }
  DWORD result = 1;
  const LONG answer =
      CallCommonPropertySheetUI(window, &DrvDevicePropertySheetsBody, reinterpret_cast<LPARAM>(&header), &result);
  // A sheet that could not be shown is no success, whatever the result word
  // was left holding.
  if (answer < 0) return FALSE;
  return result != 0 ? TRUE : FALSE;
}

LONG CallCommonPropertySheetUI(HWND window, PFNPROPSHEETUI entry, LPARAM lparam, DWORD* result) {
  HMODULE module = LoadLibraryW(u"compstui.dll");
  if (module == nullptr) return -1;
  using Function = LONG (*)(HWND, PFNPROPSHEETUI, LPARAM, DWORD*);
  auto function =
      reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, "CommonPropertySheetUIW")));
  LONG answer = -1;
  if (function != nullptr) answer = function(window, entry, lparam, result);
  FreeLibrary(module);
  return answer;
}

std::vector<uint16_t> SheetPageIds(DriverContext* context, uint16_t sheet_bit) {
  std::vector<uint16_t> ids;
  if (context == nullptr || context->pages == nullptr || context->pages->pages == nullptr) return ids;
  for (int16_t i = 0; i < context->pages->count; ++i) {
    const PageDescriptor& page = context->pages->pages[i];
    if ((page.flags & sheet_bit) != 0 && IsItemExcludedById(context, page.symbol_id) == 0) ids.push_back(page.page_id);
  }
  return ids;
}

int AddPropertyPages(DriverContext* context, uint16_t sheet_bit) {
  ContextState* state = StateOf(context);
  if (state == nullptr) return 0;
  SheetCall& sheet = state->sheet;
  if (sheet.com_prop_sheet == nullptr || sheet.com_prop_sheet_handle == nullptr) return 0;
  state->engine.dialog_result = 0;
  HMODULE resources = GetResourceModule(context);
  int added = 0;
  for (uint16_t page_id : SheetPageIds(context, sheet_bit)) {
    PROPSHEETPAGEW description{};
    description.dwSize = sizeof description;
    description.dwFlags = PSP_HASHELP;
    description.hInstance = resources;
    description.pszTemplate = MAKEINTRESOURCEW(page_id);
    description.pfnDlgProc = &PropertyPageProc;
    description.lParam = reinterpret_cast<LPARAM>(context);
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&description);
    if (handle == nullptr) continue;
    if (sheet.com_prop_sheet(sheet.com_prop_sheet_handle, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(handle),
                             0) != 0) {
      ++added;
    } else {
      // A page the sheet did not take is still ours to free.
      DestroyPropertySheetPage(handle);
    }
  }
  return added;
}

void ReadFirstUsePreferences(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return;
  WCHAR path[MAX_PATH] = {};
  if (BuildDataRootPath(path, MAX_PATH, kFirstUsePreferencesFileName, context)[0] == 0) return;
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return;
  const WCHAR* printer_name = GetPrinterName(context);
  switch (ReadIniInt(printer_name, kInstallDoneKey, -1, path) & 0xFF) {
    case 1:
      // The installer chose the display language.
      SetItemValue(context, items::tdmLanguageID, ReadIniInt(printer_name, kDisplayLanguageKey, 0, path) & 0xFF);
      break;
    case 0:
      ApplyFirstUsePreferences(printer_name, context);
      break;
    default:
      break;
  }
}

bool SheetNeedsHelpCom(DriverContext* context) {
  return UsesHtmlHelp(context) != 0 && IsOsVersion6OrLater() == 0;
}

void StartHelpCom(DriverContext* context) {
  ContextState* state = StateOf(context);
  if (state == nullptr || state->sheet.com_initialized == 1) return;
  if (SUCCEEDED(CoInitialize(nullptr))) state->sheet.com_initialized = 1;
}

void StopHelpCom(DriverContext* context) {
  ContextState* state = StateOf(context);
  if (state == nullptr || state->sheet.com_initialized != 1) return;
  CoUninitialize();
  state->sheet.com_initialized = 0;
}
