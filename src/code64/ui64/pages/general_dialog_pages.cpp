#include "code64/ui64/pages/general_dialog_pages.h"

#include <string>
#include <string_view>

#include "code64/common/core/extension_modules.h"
#include "code64/common/services/general_dialogs.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/store/job_control_host.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/bidi_query.h"
#include "code64/common/store/setting_files.h"
#include "code64/ui64/entry/bidi_services.h"
#include "code64/ui64/pages/stamp_pages.h"
#include "code64/ui64/pages/summary_pages.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/dialog_template_texts.h"
#include "code64/ui64/sheet/dialog_hook.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/static_controls.h"
#include "code64/ui64/sheet/sub_dialogs.h"
#include "code64/ui64/sheet/value_labels.h"
#include "item_numbers.h"

namespace {

constexpr uint32_t kBackspace = 0x08;
constexpr uint32_t kDelete = 0x7F;
// With this model feature the billing code takes only alphanumerics and
// hyphens.
constexpr int32_t kFeatureStrictBillingCode = 22;

// What a control takes, typed or pasted.
enum class CharClass : uint8_t {
  kAny,          // no check
  kNone,         // nothing (pasting only)
  kNoQuote,      // anything but the double quote
  kName,         // IsValidInputChar kind 1
  kPassword,     // IsValidInputChar kind 2
  kAscii,        // 32-126 or backspace
  kAlphanumeric,
  kBillingCode,  // typed: the feature's strict form or the loose one
};

struct ControlFilter {
  uint16_t page;
  uint16_t control;
  CharClass typed;
  CharClass pasted;
  uint16_t paste_bytes;  // bytes of the clipboard text looked at
};

constexpr ControlFilter kFilters[] = {
    // Print type.
    {kPagePrintType, 2241, CharClass::kAny, CharClass::kAlphanumeric, 8},     // user ID
    {kPagePrintType, 2423, CharClass::kNoQuote, CharClass::kNoQuote, 16},     // owner
    {kPagePrintType, 2532, CharClass::kNoQuote, CharClass::kNoQuote, 17},     // document names
    {kPagePrintType, 3058, CharClass::kNoQuote, CharClass::kNoQuote, 17},
    {kPagePrintType, 3059, CharClass::kNoQuote, CharClass::kNoQuote, 17},
    {kPagePrintType, 3107, CharClass::kNoQuote, CharClass::kNoQuote, 17},
    {kPagePrintType, 2243, CharClass::kNoQuote, CharClass::kNoQuote, 65},     // merge-file name
    {kPagePrintType, 2245, CharClass::kAny, CharClass::kNone, 0},             // passwords
    {kPagePrintType, 2533, CharClass::kAny, CharClass::kNone, 0},
    {kPagePrintType, 3060, CharClass::kAny, CharClass::kNone, 0},
    {kPagePrintType, 3108, CharClass::kAny, CharClass::kNone, 0},
    {kPagePrintType, 3235, CharClass::kBillingCode, CharClass::kBillingCode, 32},
    // Initial settings: the user ID.
    {kPageInit, 2241, CharClass::kAny, CharClass::kAlphanumeric, 8},
    // Authentication and its re-entry.
    {kPageAuthentication, 3003, CharClass::kName, CharClass::kName, 128},
    {kPageAuthentication, 3006, CharClass::kPassword, CharClass::kNone, 0},
    {kPagePasswordReentry, 2996, CharClass::kPassword, CharClass::kAny, 0},
    // Network key and its re-entry.
    {kPageAdvanced, 2988, CharClass::kAscii, CharClass::kNone, 0},
    {kPageNetworkKeyReentry, 2999, CharClass::kAscii, CharClass::kAny, 0},
    // Pop-ups when printing.
    {kPagePopupBillingCode, 3367, CharClass::kBillingCode, CharClass::kBillingCode, 32},
    {kPagePopupAuthentication, 3370, CharClass::kName, CharClass::kName, 128},
    {kPagePopupAuthentication, 3373, CharClass::kPassword, CharClass::kNone, 0},
    // Disk limit.
    {kPageDiskLimit, kControlDiskLimit, CharClass::kAny, CharClass::kNone, 0},
};

const ControlFilter* FindFilter(uint16_t page_id, uint16_t control_id) {
  for (const ControlFilter& filter : kFilters) {
    if (filter.page == page_id && filter.control == control_id) return &filter;
  }
  return nullptr;
}

bool IsAlphanumeric(uint32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool StrictBillingCode() { return HasModelFeature(kFeatureStrictBillingCode) != 0; }

bool TypedAllowed(CharClass kind, uint32_t c) {
  switch (kind) {
    case CharClass::kAny: return true;
    case CharClass::kNone: return false;
    case CharClass::kNoQuote: return c != '"';
    case CharClass::kName: return IsValidInputChar(c, 1) != 0;
    case CharClass::kPassword: return IsValidInputChar(c, 2) != 0;
    case CharClass::kAscii: return (c >= 32 && c <= 126) || c == kBackspace;
    case CharClass::kAlphanumeric: return IsAlphanumeric(c);
    case CharClass::kBillingCode:
      if (StrictBillingCode()) return IsAlphanumeric(c) || c == kBackspace || c == '-' || c == kDelete;
      if (c == kBackspace) return true;
      return c >= 32 && c <= 255 && c != '"';
  }
  return false;
}

// One pasted byte. A class check sees the byte as a signed 8-bit value, so
// bytes 128-255 fail the name and password classes; a byte that leads a
// double-byte character fails every class check.
bool PastedByteAllowed(CharClass kind, char byte) {
  const auto unsigned_byte = static_cast<BYTE>(byte);
  const auto as_signed = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(byte)));
  switch (kind) {
    case CharClass::kAny: return true;
    case CharClass::kNone: return false;
    case CharClass::kNoQuote: return byte != '"';  // double-byte characters pass
    case CharClass::kBillingCode:
      if (!StrictBillingCode()) return byte != '"' && IsDBCSLeadByte(unsigned_byte) == FALSE;
      if (IsDBCSLeadByte(unsigned_byte) != FALSE) return false;
      return IsAlphanumeric(as_signed) || byte == '-';
    case CharClass::kAlphanumeric:
      return IsDBCSLeadByte(unsigned_byte) == FALSE && IsAlphanumeric(as_signed);
    case CharClass::kName:
    case CharClass::kPassword:
    case CharClass::kAscii:
      return IsDBCSLeadByte(unsigned_byte) == FALSE && TypedAllowed(kind, as_signed);
  }
  return false;
}

// The clipboard's 8-bit text checked against the control's paste class;
// true when it is refused. Without a readable clipboard text the paste
// goes through unchecked, as the edit would take nothing anyway.
bool ClipboardPasteRefused(const PageDescriptor* page, const DialogItem* control, HWND window) {
  const ControlFilter* filter = FindFilter(page->page_id, control->control_id);
  if (filter == nullptr || filter->pasted == CharClass::kAny) return false;
  if (filter->pasted == CharClass::kNone) return true;
  if (!OpenClipboard(window)) return false;
  bool refused = false;
  if (HANDLE data = GetClipboardData(CF_TEXT); data != nullptr) {
    const SIZE_T bytes = GlobalSize(data);
    refused = IsPasteRefused(page->page_id, control->control_id, static_cast<const char*>(data), bytes);
  }
  CloseClipboard();
  return refused;
}

// ---------------------------------------------------------------- services

HWND CurrentPageWindow(DriverContext* context) {
  PageDescriptor* page = FindDialogPage(context, context->state->engine.current_page_id);
  return page != nullptr ? page->window : nullptr;
}

int32_t ServiceQueryVersions(DriverContext* context) {
  return QueryDeviceVersions(context, CurrentPageWindow(context));
}

void ServiceRerunLastAlert(DriverContext* context) {
  PageDescriptor* page = FindDialogPage(context, context->state->engine.current_page_id);
  if (page == nullptr) return;
  DialogItem* control = FindDialogItem(context, page, context->state->engine.last_command_id);
  if (control != nullptr && control->node != nullptr) RunControlAlert(context, page, control->node);
}

int32_t ServiceQueryConfiguration(DriverContext* context, HWND window) {
  return QueryDeviceConfigurationWithWait(context, window);
}

void ServiceRunHiddenFunctions(DriverContext* context, PageDescriptor* page) {
  HWND parent = page != nullptr ? page->window : CurrentPageWindow(context);
  if (RunSubDialog(context, kSubDialogModal, kPageHiddenFunctions, parent) != IDOK) return;
  HWND current = CurrentPageWindow(context);
  if (current != nullptr) SendMessageW(GetParent(current), PSM_CHANGED, reinterpret_cast<WPARAM>(current), 0);
}

constexpr GeneralDialogServices kServices{ServiceQueryVersions, ServiceRerunLastAlert, ServiceQueryConfiguration,
                                          ServiceRunHiddenFunctions};


// ---------------------------------------------------------------- shared steps

constexpr int32_t kPendingJobPassword = 1 << 27;  // a job password was typed on the print-type page

// Messages of the dialogs.
constexpr UINT kMessageJobPasswordsDiffer = 10034;
constexpr UINT kMessageAuthPasswordsDiffer = 12013;
constexpr UINT kMessageMergeFileExists = 10050;
constexpr UINT kMessageMergeNameForbidden = 10051;

// Re-entry dialogs.
constexpr ItemNumber kItemJobPasswordReentry = 1639;

// The job-control items the authentication writes.
constexpr int32_t kJobItemUserName = 9;
constexpr uint32_t kJobMaskUserName = 2048;
constexpr uint32_t kJobMaskPassword = 4096;
constexpr uint32_t kAuthCharsetUserName = 1;
constexpr uint32_t kAuthCharsetPassword = 2;

std::u16string ItemText(DriverContext* context, ItemNumber item) { return GetItemTextByNumber(context, item); }
void EmptyItem(DriverContext* context, ItemNumber item) { SetItemTextByNumber(context, item, u""); }

// The text of the item bound to the page's control; empty without one.
std::u16string ControlText(DriverContext* context, PageDescriptor* page, uint16_t control_id) {
  DialogItem* control = FindDialogItem(context, page, control_id);
  if (control == nullptr || control->descriptor == nullptr) return {};
  return ItemText(context, static_cast<ItemNumber>(control->descriptor->item));
}

// Empties the item bound to the control and its edit, and focuses the edit.
void EmptyAndFocus(DriverContext* context, PageDescriptor* page, uint16_t control_id) {
  DialogItem* control = FindDialogItem(context, page, control_id);
  if (control == nullptr) return;
  if (control->descriptor != nullptr) SetItemText(context, control->descriptor, u"");
  if (control->window != nullptr) {
    SetWindowTextW(control->window, u"");
    SetFocus(control->window);
  }
}

void Focus(DriverContext* context, PageDescriptor* page, uint16_t control_id) {
  DialogItem* control = FindDialogItem(context, page, control_id);
  if (control != nullptr && control->window != nullptr) SetFocus(control->window);
}

// Runs the rules of the page's OK button; true when they raised an alert.
bool OkRulesAlert(DriverContext* context, PageDescriptor* page) {
  DialogItem* ok = FindDialogItem(context, page, IDOK);
  return ok != nullptr && ok->node != nullptr && RunControlAlert(context, page, ok->node) != 0;
}

// Runs a re-entry dialog after emptying its item; true when it was accepted
// and the re-entered text equals `secret`. The re-entered text never
// outlives the check. A mismatch shows `mismatch`.
bool SecretConfirmed(DriverContext* context, PageDescriptor* page, uint16_t reentry_page, ItemNumber reentry_item,
                     const std::u16string& secret, UINT mismatch) {
  EmptyItem(context, reentry_item);
  const INT_PTR answer = RunSubDialog(context, kSubDialogModal, reentry_page, page->window);
  const bool same = ItemText(context, reentry_item) == secret;
  EmptyItem(context, reentry_item);
  if (answer != IDOK) return false;
  if (!same) ShowWarningMessage(context, page->window, mismatch);
  return same;
}

// ---------------------------------------------------------------- authentication

constexpr uint16_t kControlAuthPassword = 3006;

// OK of page 4022. 1 keeps the dialog open: a rule alert, an unconfirmed
// password, or a job-control plug-in that failed to take the values (its
// first failure is shown as the system's error text).
LONG_PTR OnAuthenticationOk(DriverContext* context, PageDescriptor* page) {
  if (OkRulesAlert(context, page)) return 1;
  const std::u16string password = ItemText(context, items::wdmAuthenticationPassword);
  if (GetItemValue(context, items::tdmPrnFuncAuthenticationMode) != 0 && !password.empty() &&
      !SecretConfirmed(context, page, kPagePasswordReentry, items::wdmChkAuthenticationPassword, password,
                       kMessageAuthPasswordsDiffer)) {
    EmptyAndFocus(context, page, kControlAuthPassword);
    return 1;
  }
  if (const int32_t opened = OpenJobControl(context); opened != 0) {
    CloseJobControl(context);  // unloads what a failed open left
    ShowSystemErrorMessage(context, static_cast<DWORD>(opened), page->window);
    return 1;
  }
  int32_t failed = 0;
  const auto note = [&failed](int32_t result) {
    if (failed == 0) failed = result;
  };
  if (!ItemText(context, items::wdmAuthenticationUserName).empty()) {
    note(WriteJobItemsToPlugin(context, kJobMaskUserName));
    SetAuthCharsets(context, kAuthCharsetUserName);
  } else {
    note(DeleteJobControlValue(context, kJobItemUserName));
    EmptyItem(context, items::wdmAuthenticationUserName);
  }
  if (!password.empty()) {
    note(WriteJobItemsToPlugin(context, kJobMaskPassword));
    SetAuthCharsets(context, kAuthCharsetPassword);
  } else {
    EmptyItem(context, items::wdmAuthenticationPassword);
    note(WriteJobItemsToPlugin(context, kJobMaskPassword));
  }
  note(CloseJobControl(context));
  if (failed == 0) return 0;
  ShowSystemErrorMessage(context, static_cast<DWORD>(failed), page->window);
  return 1;
}

// ---------------------------------------------------------------- print type

constexpr uint16_t kPrintTypeMerge = 5;
constexpr uint16_t kControlMergeName = 2243;
constexpr uint16_t kUserIdEdit = 2241;

// The password edit of the print type.
uint16_t PasswordEditOf(int32_t print_type) {
  switch (print_type) {
    case 1: return 2245;
    case 3: return 2533;
    case 9: return 3060;
    default: return 3108;
  }
}

bool IsPrintTypePasswordEdit(uint16_t id) { return id == 2245 || id == 2533 || id == 3060 || id == 3108; }

// The text field whose content decides the job texts' character set.
bool PrintTypeTextEntered(DriverContext* context, PageDescriptor* page, int32_t print_type) {
  switch (print_type) {
    case 3: return !ControlText(context, page, 2423).empty() || !ControlText(context, page, 2532).empty();
    case kPrintTypeMerge: return !ControlText(context, page, kControlMergeName).empty();
    case 8: return !ControlText(context, page, 3058).empty();
    case 9: return !ControlText(context, page, 3059).empty();
    case 10: return !ControlText(context, page, 3107).empty();
    default: return false;
  }
}

// OK of page 1019. 1 keeps the dialog open.
LONG_PTR OnPrintTypeOk(DriverContext* context, PageDescriptor* page) {
  const auto print_type = static_cast<int32_t>(GetItemValue(context, items::tdmPrnMethod));
  if ((GetPendingEvents(context) & kPendingJobPassword) != 0) {
    const uint16_t edit = PasswordEditOf(print_type);
    if (OkRulesAlert(context, page)) return 1;
    const std::u16string password = ControlText(context, page, edit);
    if (!password.empty() && !SecretConfirmed(context, page, kPageJobPasswordReentry, kItemJobPasswordReentry, password,
                                              kMessageJobPasswordsDiffer)) {
      EmptyAndFocus(context, page, edit);
      return 1;
    }
    ClearPendingEvents(context, kPendingJobPassword);
  }
  // The merge file name is stored whatever print type is chosen, and a
  // later choice of job merge takes it as it stands: its characters are
  // checked always, the file it names when job merge is chosen.
  const std::u16string name = ControlText(context, page, kControlMergeName);
  UINT problem = 0;
  if (print_type == kPrintTypeMerge) {
    problem = CheckJobMergeFileName(context, name.c_str());
  } else if (!IsJobMergeNameText(name.c_str())) {
    problem = kMessageMergeNameForbidden;
  }
  if (problem != 0) {
    ShowWarningMessage(context, page->window, problem);
    Focus(context, page, kControlMergeName);
    return 1;
  }
  if (PrintTypeTextEntered(context, page, print_type)) SetItemToAnsiCharset(context, items::tdmCharSet);
  return 0;
}

// A change notification of a password edit: the engine's handling, then
// the pending bit when the password really changed.
LONG_PTR OnPrintTypePasswordChange(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                                   LONG_PTR lparam) {
  DispatchControlCommand(context, page, control, wparam, lparam);
  const bool changed = control->descriptor != nullptr && (control->descriptor->state & kStateChangedMask) != 0;
  const bool greyed = (control->state & kDialogItemGreyedMask) != 0;
  if (changed && !greyed) MergePendingEvents(context, kPendingJobPassword);
  return 1;
}

// ---------------------------------------------------------------- network key

constexpr int32_t kPendingNetworkKey = 1 << 22;  // the advanced page's network key was edited
constexpr UINT kMessageNetworkKeysDiffer = 12014;
constexpr uint16_t kControlNetworkKey = 2988;

// The sheet's current page, refreshed in full.
void RefreshCurrentPage(DriverContext* context) {
  PageDescriptor* current = FindDialogPage(context, context->state->engine.current_page_id);
  if (current != nullptr && current->window != nullptr) RefreshPageControls(context, current, 1);
}

// PSN_APPLY of page 4019 with the key edited. True when the apply is
// refused (the result is set here); false lets the engine go on.
bool NetworkKeyApplyRefused(DriverContext* context, PageDescriptor* page) {
  if ((GetPendingEvents(context) & kPendingNetworkKey) == 0) return false;
  const ItemNode* node = page->symbol_id != 0 ? FindItemNode(context, page->symbol_id) : nullptr;
  bool refused = node != nullptr && RunControlAlert(context, page, node) != 0;
  if (!refused) {
    const std::u16string key = ItemText(context, items::wdmAuthenticationNetworkKey);
    const bool both_on = GetItemValue(context, items::tdmPrnFuncAuthenticationMode) != 0 &&
                         GetItemValue(context, items::tdmPrnFuncAuthenticationSecureMode) != 0;
    if (both_on && !key.empty() &&
        !SecretConfirmed(context, page, kPageNetworkKeyReentry, items::wdmChkAuthenticationNetworkKey, key,
                         kMessageNetworkKeysDiffer)) {
      EmptyItem(context, items::wdmAuthenticationNetworkKey);
      DialogItem* edit = FindDialogItem(context, page, kControlNetworkKey);
      if (edit != nullptr && edit->window != nullptr) {
        SetWindowTextW(edit->window, u"");
        if (context->state->engine.current_page_id == page->page_id) SetFocus(edit->window);
      }
      refused = true;
    }
  }
  if (!refused) {
    ClearPendingEvents(context, kPendingNetworkKey);
    return false;
  }
  RefreshCurrentPage(context);
  if (page->window != nullptr) SetWindowLongPtrW(page->window, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
  return true;
}

// ---------------------------------------------------------------- print-post trays

constexpr uint16_t kFirstTrayNameEdit = 2193;
constexpr uint16_t kLastTrayNameEdit = 2209;

bool IsTrayNameEdit(uint16_t id) {
  return id >= kFirstTrayNameEdit && id <= kLastTrayNameEdit && (id - kFirstTrayNameEdit) % 2 == 0;
}

// The tray-name edits: the focused tray's number (1-9) while one has the
// focus; a typed name refreshes the output tray lists.
LONG_PTR OnTrayNameEdit(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                        LONG_PTR lparam) {
  switch (HIWORD(wparam)) {
    case EN_SETFOCUS:
    case EN_KILLFOCUS: {
      const int32_t tray = HIWORD(wparam) == EN_SETFOCUS ? (control->control_id - kFirstTrayNameEdit) / 2 + 1 : 0;
      SetItemValue(context, items::wdmPrintPostTrayNo, static_cast<ItemValue>(tray));
      RefreshPageControls(context, page, 0);
      return 0;
    }
    case EN_CHANGE:
      DispatchControlCommand(context, page, control, wparam, lparam);
      RefreshOutputTrayLists(context);
      return 1;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- initial settings

constexpr uint16_t kControlEmfSpool = 3541;       // ZKP_IDC_OTHERS_CHOICE_EMFSPOOL
constexpr uint16_t kControlQueryOptions = 2160;   // ZKP_IDC_INIT_BUTTON_OPTION
constexpr uint16_t kControlQueryVersions = 2112;  // ZKP_IDC_OTHERS_BUTTON_VERSION
constexpr uint16_t kControlSendLanguage = 2570;   // ZKP_IDC_INIT_BUTTON_USERCODE
constexpr uint16_t kControlPrintArea = 2152;      // ZKP_IDC_INIT_CHOICE_PRINTAREA
constexpr uint16_t kControlFitText = 2877;        // ZKP_IDC_INIT_CHOICE_A4FIT
constexpr uint16_t kControlOptionGroup = 2159;    // ZKP_IDC_INIT_GROUP_OPTION
// The tray labels inside the option group, which the group's own painting
// would cover.
constexpr uint16_t kOptionGroupLabels[] = {2410, 2411, 2412, 2413, 2538, 2566, 2770, 2539, 2540};
constexpr uint16_t kLabelMultiPurposeTray = 2411;
constexpr int kTrayLabelTextChars = 260;
constexpr uint16_t kLabelManualTray = 2540;

constexpr UINT kMessagePrintAreaChanged = 10056;
// The fit control's texts: the fit of paper-fit type 1, fit to Letter, fit
// to A4.
constexpr UINT kTextFitTypeOne = 13923;
constexpr UINT kTextFitLetter = 10101;
constexpr UINT kTextFitA4 = 10100;
constexpr int32_t kPaperFitTypeOne = 1;
constexpr int kFitTextChars = 256;

// Variant 140 of the model block shows the multi-purpose tray where the
// others show the manual tray.
constexpr int32_t kVariantSharedManualTray = 140;

// The device query of the options button; after a failed query the
// engine's own handling of the button is skipped.
LONG_PTR OnQueryOptions(DriverContext* context, PageDescriptor* page) {
  return AskDeviceConfiguration(context, page->window) ? 0 : 1;
}

// The language of the user interface goes to the job-control plug-in.
void SendLanguage(DriverContext* context) {
  if (OpenJobControl(context) == 0) SendLanguageToJobControl(context);
  CloseJobControl(context);  // also unloads what a failed open left
}

// The print-area choice: the engine takes the selection; when that changed
// the value, the user is told the print area changed.
LONG_PTR OnPrintAreaChoice(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                           LONG_PTR lparam) {
  const ItemValue before = GetDialogItemValue(context, control);
  DispatchControlCommand(context, page, control, wparam, lparam);
  if (GetDialogItemValue(context, control) != before) {
    ShowWarningMessage(context, page->window, kMessagePrintAreaChanged);
  }
  return 1;
}

// The fit control names the fit the settings give. Only a changed text is
// set, as setting one repaints the control.
void ShowFitText(DriverContext* context, const DialogItem* control) {
  if (control->window == nullptr) return;
  if ((static_cast<DWORD>(GetWindowLongW(control->window, GWL_STYLE)) & WS_VISIBLE) == 0) return;
  UINT text_id = kTextFitA4;
  if (GetItemValue(context, items::tdmPaperFitType) == kPaperFitTypeOne) {
    text_id = kTextFitTypeOne;
  } else if (UsesInchPaperDefaults(context)) {
    text_id = kTextFitLetter;
  }
  WCHAR text[kFitTextChars] = {};
  LoadResourceString(context, text_id, text, kFitTextChars, 0);
  WCHAR shown[kFitTextChars] = {};
  GetWindowTextW(control->window, shown, kFitTextChars);
  if (std::u16string_view(text) != std::u16string_view(shown)) SetWindowTextW(control->window, text);
}

// The paper source each tray label of the page names: tray 1, 2, 3, the
// bypass tray and the large-capacity tray.
struct TrayLabelSource {
  uint16_t label;
  ItemValue source;
};
constexpr TrayLabelSource kTrayLabelSources[] = {{2410, 1}, {2412, 3}, {2413, 2}, {2540, 4}, {2566, 11}};

// Whether the printer has the tray a label names: the model's paper-source
// list names it and offers it, as the rules decide from the trays the
// printer has.
bool IsTrayOffered(DriverContext* context, uint16_t label) {
  for (const TrayLabelSource& row : kTrayLabelSources) {
    if (row.label != label) continue;
    ItemDescriptor* descriptor = FindItem(context, items::dmDefaultSource);
    const ItemNode* node = GetItemNode(items::dmDefaultSource, context);
    if (descriptor == nullptr || node == nullptr) return true;
    if (IsValueInItemDescription(descriptor, items::dmDefaultSource, static_cast<uint32_t>(row.source), context) != 1) {
      return false;
    }
    const auto ui_value = static_cast<uint16_t>(MapItemValue(context, descriptor, row.source));
    return IsValueDisabled(node, ui_value, context) == 0;
  }
  return true;  // a label of another tray: the layout decides
}

// A tray label of the page names an installed tray with what it holds, as
// its own text, so that it reads whole ("Tray 1: Letter/Plain paper"), and
// is painted as that text; the label of a tray the printer does not have
// is hidden. The tray's name is the label's text in the page's layout.
void ShowTrayLabel(DriverContext* context, PageDescriptor* page, DialogItem* label, const TemplateTexts& texts) {
  const int32_t tray = TrayOfLabel(label->control_id);
  if (tray < 0 || label->window == nullptr) return;
  RECT area{};
  GetClientRect(label->window, &area);
  const bool shown = IsTrayOffered(context, label->control_id) && area.right > area.left;
  if (IsWindowVisible(label->window) != (shown ? TRUE : FALSE)) ShowWindow(label->window, shown ? SW_SHOW : SW_HIDE);
  if (!shown) return;
  std::u16string name;
  for (const TemplateControl& control : texts.controls) {
    if (control.id == label->control_id) name = control.text;
  }
  const std::u16string text = name + TrayStateText(context, tray);
  WCHAR current[kTrayLabelTextChars] = {};
  GetWindowTextW(label->window, current, kTrayLabelTextChars);
  if (std::u16string_view(current) != text) SetWindowTextW(label->window, text.c_str());
  PaintTrayLabelNameOnly(context, page, label, WM_PAINT, tray);
}

// The option group's tray labels are painted again over the group, only
// when the group itself is drawn: painting a label sends messages of its
// own (the page's font) that come back through this hook, so any other
// message, and any message offered while the labels are being painted,
// leaves them alone.
void PaintOptionGroupLabels(DriverContext* context, PageDescriptor* page, UINT message) {
  static thread_local bool painting = false;
  if ((message != WM_PAINT && message != WM_ERASEBKGND) || painting) return;
  painting = true;
  TemplateTexts texts;
  ReadTemplateTexts(context, page->page_id, &texts);
  for (uint16_t id : kOptionGroupLabels) {
    if (DialogItem* label = FindDialogItem(context, page, id); label != nullptr) {
      ShowTrayLabel(context, page, label, texts);
    }
  }
  painting = false;
}

// The control messages of the initial-settings page.
LONG_PTR OnInitPageControl(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                           UINT_PTR wparam, LONG_PTR lparam) {
  const uint16_t id = control->control_id;
  if (message == WM_COMMAND) {
    const UINT code = HIWORD(wparam);
    if (id == kControlQueryOptions && code == BN_CLICKED) return OnQueryOptions(context, page);
    if (id == kControlQueryVersions && code == BN_CLICKED) {
      GeneralDialogAction(context, kActionQueryVersions, nullptr);
      return 0;
    }
    if (id == kControlSendLanguage && code == BN_CLICKED) {
      SendLanguage(context);
      return 0;
    }
    if (id == kControlPrintArea && code == CBN_SELCHANGE) return OnPrintAreaChoice(context, page, control, wparam, lparam);
  }
  if (id == kControlFitText) {
    if (message == WM_PAINT) ShowFitText(context, control);
    return 0;
  }
  if (id == kControlOptionGroup) {
    PaintOptionGroupLabels(context, page, message);
    return 0;
  }
  if (TrayOfLabel(id) >= 0 && (message == WM_PAINT || message == WM_ERASEBKGND)) {
    PaintOptionGroupLabels(context, page, WM_PAINT);
    return 1;
  }
  return PaintTrayLabelByControlId(context, page, control, message);
}

// ---------------------------------------------------------------- preset, basic and finishing pages

// The choices of the preset and basic pages whose change other controls of
// the page follow: source tray, paper size, the two print sizes, scale type.
constexpr uint16_t kPaperChoices[] = {2007, 2017, 2023, 2053, 2070};
constexpr uint16_t kControlFinishingDefault = 2107;  // ZKP_IDC_FINISH_BUTTON_DEFAULT
constexpr uint16_t kControlStapleType = 2100;
constexpr uint16_t kControlPunchType = 2102;

// A paper choice: the engine takes it, the sheet learns that the settings
// changed, and the page's controls follow.
LONG_PTR OnPaperChoice(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                       LONG_PTR lparam) {
  DispatchControlCommand(context, page, control, wparam, lparam);
  // A page run as a dialog of its own has no sheet to tell.
  if (page->window != nullptr && page->modal == 0) {
    SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
  }
  RefreshPageControls(context, page, 0);
  return 1;
}

void RunControlActions(DriverContext* context, PageDescriptor* page, uint16_t control_id) {
  const DialogItem* control = FindDialogItem(context, page, control_id);
  if (control != nullptr && control->node != nullptr) RunItemActions(control->node, context);
}

// The finishing page's default button: the engine's handling, then, with
// the administrator's default lock on, the rule actions of the staple type
// and of the punch type for whichever of the two is switched on.
LONG_PTR OnFinishingDefault(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                            LONG_PTR lparam) {
  DispatchControlCommand(context, page, control, wparam, lparam);
  if (IsLockDefaultEnabled(context) != 0) {
    if (GetItemValue(context, items::tdmFuncSelectStaple) != 0) RunControlActions(context, page, kControlStapleType);
    if (GetItemValue(context, items::tdmFuncSelectPunch) != 0) RunControlActions(context, page, kControlPunchType);
  }
  return 1;
}

}  // namespace

void FollowStapleSwitch(DriverContext* context, PageDescriptor* page, bool was_on) {
  if (context == nullptr || page == nullptr || was_on || GetItemValue(context, items::tdmFuncSelectStaple) == 0 ||
      GetItemValue(context, items::tdmStapleType) != 0) {
    return;
  }
  DialogItem* positions = FindDialogItem(context, page, kControlStapleType);
  if (positions == nullptr || positions->node == nullptr || positions->descriptor == nullptr) return;
  const ItemNode* node = positions->node;
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = GetNextValueRecord(node, record)) {
    int32_t value = 0;
    const bool offered = IsRecordValueOffered(context, node, record, &value);
    if (value == 0) break;
    if (!offered || IsValueRefused(node, static_cast<uint16_t>(value), context) != 0) continue;
    if (UnmapItemValue(context, positions->descriptor, static_cast<ItemValue>(value)) == 0) continue;  // no staple
    ChangeControlValue(context, page, positions, static_cast<ItemValue>(value));
    break;
  }
  RefreshPageControls(context, page, 0);
}

namespace {

// ---------------------------------------------------------------- after a rule alert

// Alert messages whose field takes the focus.
constexpr uint16_t kAlertAuthUserNull = 410;        // ZKP_AuthenticationUserNullMessage
constexpr uint16_t kAlertAuthPasswordNull = 411;    // ZKP_AuthenticationPasswordNullMessage
constexpr uint16_t kAlertFirstUserIdNull = 412;     // ZKP_ProofUserIDNullMessage ...
constexpr uint16_t kAlertLastUserIdNull = 416;      // ... ZKP_PrnSaveUserIDNullMessage
constexpr uint16_t kAlertPopupBillingNull = 417;    // ZKP_PopupBillingCodeNullMessage

// A rule alert refused a change on the page: the field the alert is about
// takes the focus; on the print type any other alert empties the password.
void AfterRuleAlert(DriverContext* context, PageDescriptor* page, uint16_t alert) {
  switch (page->page_id) {
    case kPagePrintType:
      if (alert >= kAlertFirstUserIdNull && alert <= kAlertLastUserIdNull) {
        Focus(context, page, kUserIdEdit);
      } else {
        EmptyAndFocus(context, page, PasswordEditOf(static_cast<int32_t>(GetItemValue(context, items::tdmPrnMethod))));
      }
      return;
    case kPageAuthentication:
      if (alert == kAlertAuthUserNull) Focus(context, page, 3003);
      if (alert == kAlertAuthPasswordNull) Focus(context, page, kControlAuthPassword);
      return;
    case kPagePopupBillingCode:
      if (alert == kAlertPopupBillingNull) Focus(context, page, 3367);
      return;
    case kPagePopupAuthentication:
      if (alert == kAlertAuthUserNull) Focus(context, page, 3370);
      return;
    default:
      return;
  }
}

// ---------------------------------------------------------------- version dialogs

constexpr uint16_t kControlVersionSummary = 3086;  // ZKP_IDC_VERSION2_STATUS_LIST
constexpr DWORD kVersionChars = 9;  // 8 characters and the terminator

// Initialisation: a "DummyVersion" of the driver data file is shown in
// place of the real version, which is kept aside.
void ShowDummyVersion(DriverContext* context) {
  WCHAR* saved = context->state->saved_driver_version;
  saved[0] = 0;
  const WCHAR* file = GetDriverDataFilePath(context);
  WCHAR dummy[kVersionChars] = {};
  if (file == nullptr || !ReadIniStringIfPresent(u"common", u"DummyVersion", dummy, kVersionChars, file)) return;
  const std::u16string real = ItemText(context, items::wdmDriverVersion);
  const size_t kept = real.size() < kVersionChars - 1 ? real.size() : kVersionChars - 1;
  real.copy(saved, kept);
  saved[kept] = 0;
  // An empty real version has nothing to put back; the dummy is shown anyway.
  SetItemTextByNumber(context, items::wdmDriverVersion, dummy);
}

// OK or Cancel: the real version comes back.
void RestoreRealVersion(DriverContext* context) {
  WCHAR* saved = context->state->saved_driver_version;
  if (saved[0] == 0) return;
  SetItemTextByNumber(context, items::wdmDriverVersion, saved);
  saved[0] = 0;
}

// ---------------------------------------------------------------- hidden functions and disk limit

// Writes `value` as the REG_DWORD printer-data value `name`, or deletes the
// value when it is 0 and `delete_when_zero` is set. On failure the system's
// error text is shown and false answered.
bool WriteSwitchValue(DriverContext* context, HWND owner, const WCHAR* name, DWORD value, bool delete_when_zero) {
  DWORD error = ERROR_SUCCESS;
  if (delete_when_zero && value == 0) {
    error = DeletePrinterDataW(context->printer, const_cast<LPWSTR>(name));
    if (error == ERROR_FILE_NOT_FOUND) error = ERROR_SUCCESS;  // nothing to delete
  } else {
    error = SetPrinterDataW(context->printer, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<LPBYTE>(&value),
                            sizeof value);
  }
  if (error == ERROR_SUCCESS) return true;
  ShowSystemErrorMessage(context, error, owner);
  return false;
}

// OK of page 1065. 1 keeps the dialog open.
LONG_PTR OnHiddenFunctionsOk(DriverContext* context, PageDescriptor* page) {
  const auto zxf = static_cast<DWORD>(GetItemValue(context, items::tdmHidden2Func3));
  if (!WriteSwitchValue(context, page->window, u"ZXFSave", zxf, true)) return 1;
  const auto qdf = static_cast<DWORD>(GetItemValue(context, items::tdmHidden2Func4));
  if (!WriteSwitchValue(context, page->window, u"QDFSave", qdf, true)) return 1;
  if (GetItemValue(context, items::tdmHidden2Func5) != 0 &&
      RunSubDialog(context, kSubDialogModal, kPageDiskLimit, page->window) != IDOK) {
    RefreshPageControls(context, page, 0);
    return 1;
  }
  return 0;
}

// OK of page 4029. 1 keeps the dialog open: no limit typed, or the value
// could not be written.
LONG_PTR OnDiskLimitOk(DriverContext* context, PageDescriptor* page) {
  const auto limit = static_cast<int32_t>(GetItemValue(context, items::tdmDiskSpace));
  if (limit == -1) {
    DialogItem* edit = FindDialogItem(context, page, kControlDiskLimit);
    if (edit != nullptr && edit->window != nullptr) SetFocus(edit->window);
    return 1;
  }
  return WriteSwitchValue(context, page->window, u"DiskLimit", static_cast<DWORD>(limit), false) ? 0 : 1;
}

// Page-level messages (no control).
LONG_PTR OnPageMessage(DriverContext* context, PageDescriptor* page, UINT message, UINT_PTR wparam,
                       LONG_PTR lparam) {
  const uint16_t id = page->page_id;
  const bool version = id == kPageVersion || id == kPageVersion2;
  if (message == WM_INITDIALOG) {
    if (version) ShowDummyVersion(context);
    if (id == kPageInit) PlaceInitPageTrayLabels(page, GetStaticModelBlock()->variant);
    return 0;
  }
  if (message == kMessageChangeRefused) {
    AfterRuleAlert(context, page, static_cast<uint16_t>(wparam));
    return 0;
  }
  if (message == WM_NOTIFY && id == kPageAdvanced) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (header == nullptr) return 0;
    if (header->code == PSN_RESET) ClearPendingEvents(context, kPendingNetworkKey);
    return header->code == PSN_APPLY && NetworkKeyApplyRefused(context, page) ? 1 : 0;
  }
  if (message != WM_COMMAND) return 0;
  if (LOWORD(wparam) == IDCANCEL) {
    if (version) RestoreRealVersion(context);
    if (id == kPagePrintType) ClearPendingEvents(context, kPendingJobPassword);
    return 0;
  }
  if (LOWORD(wparam) != IDOK) return 0;
  if (version) {
    RestoreRealVersion(context);
    return 0;
  }
  switch (id) {
    case kPagePrintType: return OnPrintTypeOk(context, page);
    case kPageAuthentication: return OnAuthenticationOk(context, page);
    case kPageHiddenFunctions: return OnHiddenFunctionsOk(context, page);
    case kPageDiskLimit: return OnDiskLimitOk(context, page);
    case kPageUserCodeInput:
      // No in the confirmation keeps the input open.
      return RunSubDialog(context, kSubDialogModal, kPageUserCodeConfirmation, page->window) == IDNO ? 1 : 0;
    default: return 0;
  }
}

}  // namespace

bool ExpandJobMergeFolder(const WCHAR* setting, const WCHAR* windows_directory, WCHAR* folder, size_t capacity) {
  if (setting == nullptr || windows_directory == nullptr || folder == nullptr || capacity == 0) return false;
  const std::u16string_view value(setting);
  const std::u16string_view windows(windows_directory);
  std::u16string expanded;
  constexpr std::u16string_view kDrive = u"<OSDRIVE>";
  constexpr std::u16string_view kWindows = u"<OS>";
  if (value.starts_with(kDrive)) {
    expanded.assign(windows.substr(0, 2));
    expanded.append(value.substr(kDrive.size()));
  } else if (value.starts_with(kWindows)) {
    expanded.assign(windows);
    expanded.append(value.substr(kWindows.size()));
  } else {
    expanded.assign(value);
  }
  if (expanded.size() >= capacity) return false;
  expanded.copy(folder, expanded.size());
  folder[expanded.size()] = 0;
  return true;
}

UINT CheckJobMergeFileName(DriverContext* context, const WCHAR* name) {
  if (context == nullptr || name == nullptr || name[0] == 0) return 0;
  if (!IsJobMergeNameText(name)) return kMessageMergeNameForbidden;
  const WCHAR* ini = GetSettingsIniPath(context);
  const WCHAR* section = GetPrinterSectionName(context);
  WCHAR setting[MAX_PATH] = {};
  WCHAR extension[MAX_PATH] = {};
  ReadIniString(section, u"DrvDefJobMergePath", u"<OS>\\Temp\\Qmp", setting, MAX_PATH, ini);
  ReadIniString(section, u"DrvDefJobMergeFileExt", u"qmp", extension, MAX_PATH, ini);
  WCHAR windows[MAX_PATH] = {};
  const UINT windows_length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (windows_length == 0 || windows_length >= MAX_PATH) windows[0] = 0;
  WCHAR folder[MAX_PATH] = {};
  if (!ExpandJobMergeFolder(setting, windows, folder, MAX_PATH)) return kMessageMergeNameForbidden;
  std::u16string path(folder);
  path.append(u"\\").append(name).append(u".").append(extension);
  // A path the system cannot name is refused as a name it cannot take.
  if (path.size() >= MAX_PATH) return kMessageMergeNameForbidden;
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ? kMessageMergeFileExists : 0;
}

bool IsTypedCharRefused(uint16_t page_id, uint16_t control_id, uint32_t character) {
  const ControlFilter* filter = FindFilter(page_id, control_id);
  return filter != nullptr && !TypedAllowed(filter->typed, character);
}

bool IsPasteRefused(uint16_t page_id, uint16_t control_id, const char* text, size_t length) {
  const ControlFilter* filter = FindFilter(page_id, control_id);
  if (filter == nullptr || filter->pasted == CharClass::kAny) return false;
  if (filter->pasted == CharClass::kNone) return true;
  if (text == nullptr) return false;
  const size_t limit = length < filter->paste_bytes ? length : filter->paste_bytes;
  for (size_t i = 0; i < limit && text[i] != 0; ++i) {
    if (!PastedByteAllowed(filter->pasted, text[i])) return true;
  }
  return false;
}

bool AskDeviceConfiguration(DriverContext* context, HWND window) {
  if (QueryDeviceConfigurationWithWait(context, window) != 0) return true;
  SetBiDirectOn(context);
  ShowDeviceQueryFailed(context, window);
  return false;
}

LONG_PTR GeneralDialogItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                               UINT_PTR wparam, LONG_PTR lparam, void* /*private_data*/) {
  if (context == nullptr || context->state == nullptr || page == nullptr) return 0;
  if (page->page_id == kPagePerfectBind && control != nullptr) {
    // The perfect-binding dialog is the margin dialog's.
    return MarginDialogItemHook(context, page, control, message, wparam, lparam) == 1 ? 1 : 0;
  }
  if (control == nullptr) return OnPageMessage(context, page, message, wparam, lparam);
  // A refused character or paste is swallowed: the control never sees it.
  if (message == WM_CHAR && IsTypedCharRefused(page->page_id, control->control_id, static_cast<uint32_t>(wparam))) {
    return 1;
  }
  if (message == WM_PASTE && ClipboardPasteRefused(page, control, control->window)) return 1;
  // A command counts only for the control that sent it.
  if (message == WM_COMMAND && LOWORD(wparam) != control->control_id) return 0;
  const uint16_t id = control->control_id;
  const UINT code = message == WM_COMMAND ? HIWORD(wparam) : 0;
  switch (page->page_id) {
    case kPageInit:
      return OnInitPageControl(context, page, control, message, wparam, lparam);
    case kPageOthers:
      // The Others page's Version button opens the same version page as the
      // Configuration page's: it asks the device first, so both show what
      // the printer reports rather than what the settings last held.
      if (message == WM_COMMAND && id == kControlQueryVersions && code == BN_CLICKED) {
        GeneralDialogAction(context, kActionQueryVersions, nullptr);
      }
      return 0;
    case kPagePreset:
    case kPageBasic:
      if (message != WM_COMMAND || code != CBN_SELCHANGE) return 0;
      for (uint16_t choice : kPaperChoices) {
        if (choice == id) return OnPaperChoice(context, page, control, wparam, lparam);
      }
      return 0;
    case kPageFinish:
      if (message != WM_COMMAND || code != BN_CLICKED) return 0;
      if (id != kControlFinishingDefault) return 0;
      return OnFinishingDefault(context, page, control, wparam, lparam);
    case kPageVersion2:
      if (message == WM_PAINT && id == kControlVersionSummary) ComposeSettingsSummary(context, page, control);
      return 0;  // the engine goes on painting the control
    case kPagePrintType:
      if (message != WM_COMMAND || !IsPrintTypePasswordEdit(id) || (code != EN_CHANGE && code != EN_UPDATE)) return 0;
      return OnPrintTypePasswordChange(context, page, control, wparam, lparam);
    case kPageAdvanced:
      if (message != WM_COMMAND || id != kControlNetworkKey) return 0;
      if (code == EN_SETFOCUS) MergePendingEvents(context, kPendingNetworkKey);
      if (code != EN_CHANGE && code != EN_UPDATE) return 0;
      DispatchControlCommand(context, page, control, wparam, lparam);
      return 1;
    case kPagePrintPost:
      if (message != WM_COMMAND || !IsTrayNameEdit(id)) return 0;
      return OnTrayNameEdit(context, page, control, wparam, lparam);
    default:
      return 0;
  }
}

void PlaceInitPageTrayLabels(PageDescriptor* page, int32_t model_variant) {
  if (page == nullptr || page->window == nullptr || model_variant != kVariantSharedManualTray) return;
  HWND multi_purpose = GetDlgItem(page->window, kLabelMultiPurposeTray);
  HWND manual = GetDlgItem(page->window, kLabelManualTray);
  if (multi_purpose == nullptr || manual == nullptr) return;
  RECT area{};
  if (!GetWindowRect(manual, &area)) return;
  MapWindowPoints(nullptr, page->window, reinterpret_cast<POINT*>(&area), 2);
  MoveWindow(multi_purpose, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
}

void RegisterGeneralDialogServices() { SetGeneralDialogServices(&kServices); }

void UnregisterGeneralDialogServices() { SetGeneralDialogServices(nullptr); }

int32_t GeneralDialogPageEvents(DriverContext* context, uint32_t event_code, void* argument, void* private_data) {
  if (event_code == kEventGreyedState && context != nullptr && argument != nullptr) {
    auto* record = static_cast<GreyedStateEventRecord*>(argument);
    DialogItem* control = record->dialog_item;
    if (control != nullptr &&
        (control->control_id == kControlBasicWebPage || control->control_id == kControlPresetWebPage)) {
      // The printer's web-page button opens the address its device
      // reported: without a well-formed one it has nothing to open.
      char address[kWebPageAddressBytes] = {};
      const bool known = GetPrinterPortAddress(context, address, kWebPageAddressBytes) != 0 &&
                         IsPrinterWebHost(address, kWebPageAddressBytes - 1);
      constexpr uint16_t kGreyed = 0x4;  // the state field's greyed value 1
      control->state = static_cast<uint16_t>((control->state & ~kDialogItemGreyedMask) | (known ? 0 : kGreyed));
      record->handled = 1;
      return 1;
    }
    if (control != nullptr && control->control_id == kControlEmfSpool) {
      // Every merge of the settings spools as an enhanced metafile again:
      // the box shows that fixed format and takes no click, while the
      // setting itself stays offered with its own value to outside programs.
      constexpr uint16_t kGreyed = 0x4;  // the state field's greyed value 1
      control->state = static_cast<uint16_t>(control->state | kGreyed);
      record->handled = 1;
      return 1;
    }
  }
  return GeneralDialogEventHook(context, event_code, argument, private_data);
}
