// The preset list module: what the preset pages do beyond the engine's own
// control behaviour. The list itself lives in the settings ini (the preset
// store, common/store/presets); the module rewrites it and asks the engine
// to fill and refresh the controls again. It keeps no state of its own.
#include "code64/ui64/pages/preset_pages.h"

#include <algorithm>
#include <string>
#include <vector>

#include "code64/common/core/environment.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/bidi_query.h"
#include "code64/common/store/preset_pruning.h"
#include "code64/common/store/presets.h"
#include "code64/ui64/pages/summary_pages.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/dialog_hook.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/file_dialogs.h"
#include "code64/ui64/sheet/hover_tooltips.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/sub_dialogs.h"
#include "item_numbers.h"

namespace {

// Controls of page 1001.
constexpr uint16_t kIconList = 2001;
constexpr uint16_t kMaintenanceButton = 2002;
constexpr uint16_t kChangeButton = 2003;
constexpr uint16_t kSecondChangeButton = 2004;
constexpr uint16_t kDefaultButton = 2034;
constexpr uint16_t kUtilityButton = 3010;
constexpr uint16_t kEditDefaultButton = 2093;
// Controls of page 1007.
constexpr uint16_t kMaintenanceList = 2139;
constexpr uint16_t kDeleteButton = 2140;
constexpr uint16_t kRefreshButton = 2141;
constexpr uint16_t kLoadButton = 2142;
constexpr uint16_t kMoveBackButton = 2143;
constexpr uint16_t kMoveNextButton = 2144;
constexpr uint16_t kNameField = 2145;
constexpr uint16_t kCommentField = 2146;
constexpr uint16_t kSummary = 2148;
constexpr uint16_t kSaveButton = 2705;
// Controls of page 1032.
constexpr uint16_t kSaveNameField = 2452;

// The preset choice lists, the name fields and the maintenance buttons of
// the settings pages.
constexpr uint16_t kChoiceLists[] = {2036, 2078, 2095, 2109, 2921, 3112, 2713};
constexpr uint16_t kNameFields[] = {2388, 2389, 2390, 2391, 2924, 3113, 2733};
constexpr uint16_t kMaintenanceButtons[] = {2002, 2037, 2079, 2096, 2114, 2922, 3114, 2714};

// The name field each page puts the focus back on after a refused save.
struct FocusRow {
  uint16_t page_id;
  uint16_t control_id;
};
constexpr FocusRow kNameFocus[] = {
    {kPageSavePreset, kSaveNameField}, {kPageBasic, 2388},       {kPageEdit, 2389},         {kPageFinish, 2390},
    {kPageOthers, 2391},               {kPageCoverMark, 2733},   {kPageMasterPrint, 2924}, {kPageMasterPrint2, 3113},
};

// Bits of the pending-event word.
constexpr uint32_t kPendingRuleRequest = 0x20000000;
constexpr uint32_t kPendingOverwriteButton = 0x40000000;
constexpr uint32_t kPendingNewPresetButton = 0x80000000;
constexpr uint32_t kPendingClearDialog = 0x10000000;

// Messages and resources.
constexpr UINT kStringNamePrefix = 564;
constexpr UINT kStringNameEmpty = 10031;
constexpr UINT kStringNameRepeated = 10052;
constexpr WORD kPresetMenu = 20001;
constexpr uint16_t kMenuChange = 20002;
constexpr uint16_t kMenuMaintenance = 20003;
constexpr int kPresetTextKeyChars = 32;  // a preset key loaded from its string

constexpr int32_t kFeatureQuietComment = 20;
constexpr int32_t kFeatureTerminatedSelection = 17;
constexpr int32_t kFeatureGroupNotification = 1;
constexpr DWORD kNotificationCapabilities = 1;
constexpr int32_t kSheetOfPresetPages = kSubDialogPresetEdit;
constexpr uint32_t kGreyedBits = 0x4;  // the state field's greyed value 1

template <size_t N>
bool IsOneOf(const uint16_t (&list)[N], uint16_t id) {
  return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

bool HasWindow(const DialogItem* control) { return control != nullptr && control->window != nullptr; }

bool IsGreyed(const DialogItem* control) {
  return control == nullptr || (control->state & kDialogItemGreyedMask) != 0 ||
         (control->window != nullptr && !IsWindowEnabled(control->window));
}

// A control of any page, with the page that holds it.
DialogItem* FindControlOnAnyPage(DriverContext* context, uint16_t control_id, PageDescriptor** page) {
  *page = nullptr;
  PageTable* table = context->pages;
  for (int p = 0; table != nullptr && table->pages != nullptr && p < table->count; ++p) {
    if (DialogItem* control = FindDialogItem(context, &table->pages[p], control_id)) {
      *page = &table->pages[p];
      return control;
    }
  }
  return nullptr;
}

// The rules of the preset icon list after the preset changed, wherever the
// list is.
void ApplyIconListChange(DriverContext* context) {
  PageDescriptor* page = nullptr;
  if (DialogItem* list = FindControlOnAnyPage(context, kIconList, &page)) ApplyControlChange(context, page, list, 0, 0);
}

// The preset a preset list's item stands for: 0 to 15, or -1 for no preset
// (118) and any value that names none.
int32_t ListPreset(DriverContext* context, DialogItem* list) {
  const auto value = static_cast<int32_t>(static_cast<uint16_t>(GetDialogItemValue(context, list)));
  return value >= kPresetNumberBase && value < kPresetNumberBase + kPresetMaxCount ? value - kPresetNumberBase : -1;
}

int32_t PresetNumber(DriverContext* context) {
  return static_cast<int32_t>(static_cast<uint16_t>(GetItemValueMapped(context, items::tdmPresetNo)));
}
void SetPresetNumber(DriverContext* context, int32_t number) {
  SetItemValueMapped(context, items::tdmPresetNo, static_cast<ItemValue>(number));
}

std::u16string PresetNameText(DriverContext* context) { return GetItemTextByNumber(context, items::wdmPresetName); }

void FocusControl(HWND page_window, uint16_t control_id) {
  if (page_window == nullptr) return;
  if (HWND control = GetDlgItem(page_window, control_id); control != nullptr) SetFocus(control);
}

LRESULT ListCount(const DialogItem* list) {
  return HasWindow(list) ? SendMessageW(list->window, LB_GETCOUNT, 0, 0) : 0;
}
int32_t ListSelection(const DialogItem* list) {
  return HasWindow(list) ? static_cast<int32_t>(SendMessageW(list->window, LB_GETCURSEL, 0, 0)) : -1;
}
void SelectListRow(const DialogItem* list, int32_t row) {
  if (HasWindow(list)) SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

// The text of a row of a list box, or empty.
std::u16string RowText(HWND list, int32_t row) {
  if (list == nullptr || row < 0) return {};
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(row), 0);
  if (length <= 0 || length >= kPresetTextKeyChars) return {};
  WCHAR text[kPresetTextKeyChars] = {};
  const LRESULT copied = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
  if (copied <= 0 || copied >= kPresetTextKeyChars) return {};
  text[copied] = 0;
  return text;
}

// The preset index a row of a preset list stands for: the index of the key
// its text is; the row itself when the text names no preset.
int32_t RowPreset(HWND list, int32_t row) {
  const int32_t index = FindPresetKeyIndex(RowText(list, row).c_str());
  return index >= 0 ? index : row;
}

// ---------------------------------------------------------------- choice lists

// A preset choice list (a combo bound to tdmPresetNo): filled with the
// stored presets' names, and a choice applies the preset.
LONG_PTR OnChoiceList(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message) {
  HWND combo = control->window;
  if (message == WM_INITDIALOG) {
    if (control->descriptor == nullptr || combo == nullptr) return 1;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const LRESULT count = GetPresetCount(context);
    std::vector<WCHAR> name(kScratchTextChars, 0);
    for (const void* record = GetNodeValueRecords(control->node); record != nullptr;
         record = GetNextValueRecord(control->node, record)) {
      if (SendMessageW(combo, CB_GETCOUNT, 0, 0) >= count) break;
      const int32_t value = GetValueRecordValue(control->node, record, nullptr);
      if (value == 0) break;
      // The string of a preset value is the preset's key.
      WCHAR key[kPresetTextKeyChars] = {};
      LoadResourceString(context, static_cast<UINT>(value), key, kPresetTextKeyChars, 0);
      ReadPresetKeyText(context, key, kPresetKindName, name.data(), name.size());
      const LRESULT entry = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.data()));
      if (entry >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(entry), static_cast<LPARAM>(value));
    }
    const int32_t selected = PresetNumber(context) - kPresetNumberBase;
    if (selected >= 0) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  if (combo == nullptr) return 1;
  const auto selected = static_cast<int32_t>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
  if (selected < 0 || selected >= kPresetMaxCount) return 1;
  const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0);
  if (data == CB_ERR || static_cast<ItemValue>(data) == GetDialogItemValue(context, control)) return 1;
  UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll);
  ApplyPresetByIndex(context, selected);
  SetDialogItemValue(context, control, static_cast<ItemValue>(data));
  ApplyIconListChange(context);
  RefreshPresetControls(context);
  RefreshPageControls(context, page, 1);
  if (page->window != nullptr) {
    SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
  }
  return 1;
}

// ---------------------------------------------------------------- maintenance buttons

// A maintenance button: the maintenance dialog opens on the current
// preset; when it closes, the preset its list shows becomes the current one.
LONG_PTR OnMaintenanceButton(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                             LONG_PTR lparam) {
  PageDescriptor* list_page = nullptr;
  DialogItem* list = FindControlOnAnyPage(context, kMaintenanceList, &list_page);
  const int32_t current = PresetNumber(context);
  if (list != nullptr) SetDialogItemValue(context, list, static_cast<ItemValue>(current));
  ApplyPresetByIndex(context, current - kPresetNumberBase);
  ApplyIconListChange(context);

  DispatchControlCommand(context, page, control, wparam, lparam);

  if (RestoreSavedDeviceValues(context) != 0) {
    RefreshSourceTrayLists(context);
    RefreshOutputTrayLists(context);
    RefreshPaperSizeLists(context);
  }
  int32_t chosen = list != nullptr ? ListPreset(context, list) : current - kPresetNumberBase;
  // A list left on no preset or on one beyond the stored ones gives preset 0.
  if (chosen < 0 || chosen >= GetPresetCount(context)) chosen = 0;
  ApplyPresetByIndex(context, chosen);
  SetPresetNumber(context, chosen + kPresetNumberBase);
  ApplyIconListChange(context);
  RefreshPresetControls(context);
  RefreshPageControls(context, page, 1);
  return 1;
}

// ---------------------------------------------------------------- page 1001

// The icon list of page 1001: its menu commands and clicks stand for the
// change and maintenance buttons. The engine's own handling goes on.
LONG_PTR OnIconList(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message, UINT_PTR wparam,
                    LONG_PTR lparam) {
  HWND page_window = page->window;
  if (message == WM_COMMAND) {
    if (page_window == nullptr) return 0;
    if (LOWORD(wparam) == kMenuChange) PostMessageW(page_window, WM_COMMAND, kChangeButton, 0);
    if (LOWORD(wparam) == kMenuMaintenance) PostMessageW(page_window, WM_COMMAND, kMaintenanceButton, 0);
    return 0;
  }
  if (message == WM_LBUTTONDBLCLK) {
    const DialogItem* change = FindDialogItem(context, page, kChangeButton);
    if (page_window != nullptr && HasWindow(change) && !IsGreyed(change)) {
      PostMessageW(page_window, WM_COMMAND, kChangeButton, 0);
    }
    return 0;
  }
  if (message != WM_RBUTTONDOWN || IsGreyed(control) || control->window == nullptr) return 0;
  // The row under the pointer is selected before the menu opens.
  SendMessageW(control->window, WM_LBUTTONDOWN, MK_LBUTTON, lparam);
  SendMessageW(control->window, WM_LBUTTONUP, 0, lparam);
  HMENU menu = LoadMenuW(GetResourceModule(context), MAKEINTRESOURCEW(kPresetMenu));
  if (menu == nullptr) return 0;
  if (HMENU entries = GetSubMenu(menu, 0); entries != nullptr) {
    if (IsGreyed(FindDialogItem(context, page, kMaintenanceButton))) {
      EnableMenuItem(entries, 0, MF_BYPOSITION | MF_GRAYED);
    }
    if (IsGreyed(FindDialogItem(context, page, kChangeButton))) EnableMenuItem(entries, 1, MF_BYPOSITION | MF_GRAYED);
    POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    ClientToScreen(control->window, &point);
    TrackPopupMenu(entries, TPM_LEFTBUTTON, point.x, point.y, 0, page_window, nullptr);
  }
  DestroyMenu(menu);
  return 0;
}

// The change button: the settings sheet of the preset pages opens on page
// 1003, offering to save over the current preset and/or as a new one.
LONG_PTR OnChangeButton(DriverContext* context, PageDescriptor* page, uint16_t button) {
  const int32_t count = GetPresetCount(context);
  const int32_t number = PresetNumber(context);
  uint32_t offers = kPendingNewPresetButton;
  if (IsPresetWritable(context, number - kPresetNumberBase) != 0) {
    offers = count >= kPresetMaxCount ? kPendingOverwriteButton : kPendingOverwriteButton | kPendingNewPresetButton;
  }
  MergePendingEvents(context, static_cast<int32_t>(offers));
  if (button == kSecondChangeButton) {
    MergePendingEvents(context, static_cast<int32_t>(kPendingRuleRequest | kEditDefaultButton));
  }
  if (number == kPresetNumberBase - 1) {
    if (const DialogItem* list = FindDialogItem(context, page, kIconList); list != nullptr) {
      ApplyControlRules(context, page, list->node, list->action_number);
    }
  }
  RunSubDialog(context, kSheetOfPresetPages, kPageEdit, page->window);
  if (context->state->engine.dialog_result == 0) RecheckSelectedStamp(context);
  const int32_t now = GetPresetCount(context);
  if (now == count + 1) {
    // A preset was saved as a new one: it becomes the current preset.
    ApplyPresetByIndex(context, now - 1);
    SetPresetNumber(context, now + kPresetNumberBase - 1);
    ApplyIconListChange(context);
  }
  if (HWND window = page->window != nullptr ? GetDlgItem(page->window, button) : nullptr; window != nullptr) {
    InvalidateRect(window, nullptr, TRUE);
  }
  return 1;
}

// The rules a control asked for through the pending-event word run on page
// 1001 at its next page-level message.
void RunPendingRuleRequest(DriverContext* context, PageDescriptor* page) {
  const auto pending = static_cast<uint32_t>(GetPendingEvents(context));
  if ((pending & kPendingRuleRequest) == 0) return;
  PageDescriptor* owner = nullptr;
  if (const DialogItem* control = FindControlOnAnyPage(context, static_cast<uint16_t>(pending & 0xFFFF), &owner)) {
    ApplyControlRules(context, page, control->node, control->action_number);
  }
  ClearPendingEvents(context, static_cast<int32_t>(kPendingRuleRequest));
}

LONG_PTR OnPresetPageControl(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                             UINT_PTR wparam, LONG_PTR lparam) {
  if (message != WM_COMMAND || LOWORD(wparam) != control->control_id) return 0;
  switch (control->control_id) {
    case kChangeButton:
    case kSecondChangeButton:
      return OnChangeButton(context, page, control->control_id);
    case kDefaultButton:
      ApplyPresetByIndex(context, 0);
      SetPresetNumber(context, kPresetNumberBase);
      ApplyIconListChange(context);
      RefreshPresetControls(context);
      RefreshPageControls(context, page, 1);
      return 0;
    case kUtilityButton:
      if (IsFeatureGroupEnabled(context, kFeatureGroupNotification, 0) == 0) return 0;
      QueryPrintNotification(context, kNotificationCapabilities);
      DispatchControlCommand(context, page, control, wparam, lparam);
      return 1;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------- page 1032

LONG_PTR OnSaveDialog(DriverContext* context, PageDescriptor* page, UINT message, UINT_PTR wparam) {
  if ((static_cast<uint32_t>(GetPendingEvents(context)) & kPendingClearDialog) != 0) {
    SetPresetNumber(context, kPresetNumberBase - 1);
    ClearPendingEvents(context, static_cast<int32_t>(kPendingClearDialog));
  }
  if (message == WM_INITDIALOG) {
    ProposePresetName(context);
    return 0;
  }
  if (message != WM_COMMAND || LOWORD(wparam) != IDOK) return 0;

  const std::u16string name = PresetNameText(context);
  // A preset is listed and found by its name: one without a name is not
  // stored, and the dialog stays open on the name field.
  if (name.empty()) {
    ShowWarningMessage(context, page->window, kStringNameEmpty);
    FocusControl(page->window, kSaveNameField);
    return 1;
  }
  const int32_t current = PresetNumber(context);
  const int32_t found = FindPresetByName(context, name.c_str(), current - kPresetNumberBase);
  const int32_t count = GetPresetCount(context);
  uint32_t writable = 0;
  for (int32_t n = 0; n < count; ++n) {
    if (IsPresetWritable(context, n) != 0) writable |= 1u << static_cast<uint32_t>(n);
  }
  int32_t target = -1;
  const int32_t message_id = DecidePresetSave(current, found, count, writable, &target);
  if (message_id == kPresetSaveAskOverwrite) {
    if (ShowWarningWithButtons(context, page->window, static_cast<UINT>(message_id), MB_YESNO) != IDYES) {
      FocusControl(page->window, kSaveNameField);
      return 1;
    }
  } else if (message_id != kPresetSaveAccepted) {
    ShowWarningMessage(context, page->window, static_cast<UINT>(message_id));
    FocusControl(page->window, kSaveNameField);
    return 1;
  }
  // The dialog closes and the engine saves into this preset (or a new one).
  SetPresetNumber(context, target >= 0 ? target + kPresetNumberBase : kPresetNumberBase - 1);
  return 0;
}

// ---------------------------------------------------------------- page 1007

// Makes row n the current preset of the maintenance page.
void SelectPresetRow(DriverContext* context, PageDescriptor* page, DialogItem* list, int32_t row) {
  const int32_t preset = RowPreset(list->window, row);
  ApplyPresetByIndex(context, preset);
  SetDialogItemValue(context, list, static_cast<ItemValue>(preset + kPresetNumberBase));
  ApplyControlChange(context, page, list, 0, 0);
  RefreshPageControls(context, page, 1);
}

// After a move or a delete: the name and comment fields show the new row's.
LONG_PTR ShowRowTexts(DriverContext* context, PageDescriptor* page, DialogItem* list, int32_t row, int refresh) {
  std::vector<WCHAR> text(kScratchTextChars, 0);
  ReadPresetEntryText(context, list->window, row, kPresetKindName, text.data());
  SetDialogItemText(context, kNameField, text.data());
  ReadPresetEntryText(context, list->window, row, kPresetKindComment, text.data());
  SetDialogItemText(context, kCommentField, text.data());
  RefreshPageControls(context, page, refresh);
  return 1;
}

LONG_PTR OnMove(DriverContext* context, PageDescriptor* page, DialogItem* list, bool back) {
  const int32_t selected = ListSelection(list);
  const auto rows = static_cast<int32_t>(ListCount(list));
  int32_t target = selected;
  if (back && selected > 0) target = selected - 1;
  if (!back && selected < rows - 1) target = selected + 1;
  // The first preset stays first.
  if (target == selected || selected < 1 || target < 1) return 1;
  SwapPresetRows(context, list->window, selected, target);
  RefreshPresetControls(context);
  SelectListRow(list, target);
  SetDialogItemValue(context, list, static_cast<ItemValue>(RowPreset(list->window, target) + kPresetNumberBase));
  return ShowRowTexts(context, page, list, target, 0);
}

LONG_PTR OnDelete(DriverContext* context, PageDescriptor* page, DialogItem* button, DialogItem* list) {
  const int32_t selected = ListSelection(list);
  if (selected <= 0) return 0;
  // Nothing goes without the button's question answered with OK.
  if (RunControlAlert(context, page, button->node) != IDOK) return 1;
  const auto rows = static_cast<int32_t>(ListCount(list));
  DeletePresetRow(context, list->window, selected);
  RefreshPresetControls(context);
  const int32_t next = selected >= rows - 1 ? rows - 2 : selected;
  SelectListRow(list, next);
  ApplyPresetByIndex(context, RowPreset(list->window, next));
  SetDialogItemValue(context, list, static_cast<ItemValue>(RowPreset(list->window, next) + kPresetNumberBase));
  ApplyControlChange(context, page, list, 0, 0);
  return ShowRowTexts(context, page, list, next, 1);
}

LONG_PTR OnLoad(DriverContext* context, PageDescriptor* page, DialogItem* button, DialogItem* list, UINT_PTR wparam,
                LONG_PTR lparam) {
  if (ListCount(list) >= kPresetMaxCount) return 1;
  context->state->engine.dialog_result = 0;
  DispatchControlCommand(context, page, button, wparam, lparam);
  if (context->state->engine.dialog_result != 0) {
    ImportPresetFiles(context, page, list);
    RefreshPageControls(context, page, 1);
  }
  return 1;
}

LONG_PTR OnRefresh(DriverContext* context, PageDescriptor* page, DialogItem* list) {
  QueryDeviceConfigurationWithWait(context, page->window);
  UpdateHoverTooltip(context, nullptr);
  CaptureSavedDeviceValues(context);
  PrunePresetList(context, 1);
  int32_t row = NotifyDuplicatePresetName(context, page->window, -1);
  if (row < 0) row = 0;
  RefreshPresetControls(context);
  SelectListRow(list, row);
  if (HWND name = page->window != nullptr ? GetDlgItem(page->window, kNameField) : nullptr; name != nullptr) {
    SetFocus(name);
    SendMessageW(name, EM_SETSEL, 0, -1);
  }
  SelectPresetRow(context, page, list, row);
  return 1;
}

LONG_PTR OnNameOrComment(DriverContext* context, PageDescriptor* page, DialogItem* field, DialogItem* list,
                         UINT_PTR wparam, LONG_PTR lparam) {
  const WORD notification = HIWORD(wparam);
  if (notification == EN_CHANGE) {
    DispatchControlCommand(context, page, field, wparam, lparam);
    return 1;
  }
  if (notification != EN_KILLFOCUS) return 0;
  DispatchControlCommand(context, page, field, wparam, lparam);
  const int32_t row = ListSelection(list);
  if (row > 0 && CheckPresetNameNotEmpty(context, page, list, row) == 0) {
    SavePresetByIndex(context, RowPreset(list->window, row));
  }
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- module callbacks

LONG_PTR PresetItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        UINT_PTR wparam, LONG_PTR lparam, void* /*private_data*/) {
  if (context == nullptr || context->state == nullptr) return 0;
  if (message == kMessageChangeRefused && page != nullptr) {
    for (const FocusRow& row : kNameFocus) {
      if (row.page_id != page->page_id) continue;
      FocusControl(page->window, row.control_id);
      return 1;
    }
  }
  if (page == nullptr) return 0;

  const bool command = message == WM_COMMAND;
  if (control != nullptr) {
    const uint16_t id = control->control_id;
    const bool own_command = !command || LOWORD(wparam) == id;
    if (IsOneOf(kChoiceLists, id)) {
      if (!own_command) return 0;
      return OnChoiceList(context, page, control, message);
    }
    if (IsOneOf(kNameFields, id)) {
      if (!command || !own_command || HIWORD(wparam) != EN_KILLFOCUS) return 0;
      DispatchControlCommand(context, page, control, wparam, lparam);
      RefreshPresetControls(context);
      return 1;
    }
    if (IsOneOf(kMaintenanceButtons, id)) {
      if (!command || !own_command) return 0;
      return OnMaintenanceButton(context, page, control, wparam, lparam);
    }
    if (id == kIconList && page->page_id == kPagePreset) return OnIconList(context, page, control, message, wparam, lparam);
  }

  switch (page->page_id) {
    case kPageMaintenance:
      return PresetPageHook(context, page, control, message, wparam, lparam);
    case kPageSavePreset:
      return control == nullptr ? OnSaveDialog(context, page, message, wparam) : 0;
    case kPagePreset:
      if (control != nullptr) return OnPresetPageControl(context, page, control, message, wparam, lparam);
      RunPendingRuleRequest(context, page);
      // The second change button is no dialog item of the page: its
      // command reaches the module only at page level.
      if (command && LOWORD(wparam) == kSecondChangeButton) return OnChangeButton(context, page, kSecondChangeButton);
      return 0;
    default:
      return 0;
  }
}

LONG_PTR PresetPageHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        UINT_PTR wparam, LONG_PTR lparam) {
  if (context == nullptr || context->state == nullptr || page == nullptr) return 0;
  DialogItem* list = FindDialogItem(context, page, kMaintenanceList);
  if (control == nullptr) {
    if (message == kMessagePresetDuplicate) {
      if (list == nullptr) return 0;
      ShowWarningMessage(context, page->window, kStringNameRepeated);
      FocusControl(page->window, kNameField);
      const auto row = static_cast<int32_t>(wparam);
      SelectListRow(list, row);
      SelectPresetRow(context, page, list, row);
      return 1;
    }
    if (message == WM_INITDIALOG) {
      // Values an earlier refresh set aside and nobody put back are freed.
      FreeSavedDeviceValues(context);
    }
    return 0;
  }
  const bool command = message == WM_COMMAND;
  if (command && LOWORD(wparam) != control->control_id) return 0;
  if (list == nullptr || control == list) return 0;
  switch (control->control_id) {
    case kMoveBackButton:
    case kMoveNextButton:
      if (!command || HIWORD(wparam) != BN_CLICKED) return 0;
      return OnMove(context, page, list, control->control_id == kMoveBackButton);
    case kDeleteButton:
      if (!command || HIWORD(wparam) != BN_CLICKED) return 0;
      return OnDelete(context, page, control, list);
    case kLoadButton:
      if (!command || HIWORD(wparam) != BN_CLICKED) return 0;
      return OnLoad(context, page, control, list, wparam, lparam);
    case kRefreshButton:
      if (!command || HIWORD(wparam) != BN_CLICKED) return 0;
      return OnRefresh(context, page, list);
    case kNameField:
    case kCommentField:
      if (!command) return 0;
      return OnNameOrComment(context, page, control, list, wparam, lparam);
    case kSummary:
      if (message == WM_PAINT) ComposeSettingsSummary(context, page, control);
      return 0;
    default:
      return 0;
  }
}

int32_t PresetEventHook(DriverContext* context, uint32_t event_code, void* argument, void* /*private_data*/) {
  if (event_code != kEventGreyedState || argument == nullptr || context == nullptr) return 0;
  auto* record = static_cast<GreyedStateEventRecord*>(argument);
  DialogItem* control = record->dialog_item;
  if (control == nullptr || record->page == nullptr) return 0;
  const uint16_t id = control->control_id;
  if (id == kUtilityButton) {
    // The utility button asks the device for its print notice, which only
    // models with the notification features have: elsewhere it is greyed.
    if (IsFeatureGroupEnabled(context, kFeatureGroupNotification, 0) != 0) return 0;
    control->state = static_cast<uint16_t>((control->state & ~kDialogItemGreyedMask) | kGreyedBits);
    record->handled = 1;
    return 1;
  }
  if (id != kMoveBackButton && id != kMoveNextButton && id != kDeleteButton && id != kLoadButton && id != kSaveButton) {
    return 0;
  }
  DialogItem* list = FindDialogItem(context, record->page, kMaintenanceList);
  if (list == nullptr || list->descriptor == nullptr) return 0;
  const int32_t v = ListPreset(context, list);
  const int32_t c = GetPresetCount(context);
  bool greyed = false;
  switch (id) {
    case kMoveBackButton: greyed = !(v >= 2 && v < c); break;
    case kMoveNextButton: greyed = !(v >= 1 && v < c - 1); break;
    case kDeleteButton: greyed = !(v >= 1 && v < c); break;
    case kLoadButton: greyed = (HasWindow(list) ? ListCount(list) : c) > kPresetMaxCount - 1; break;
    default: greyed = v < 0; break;
  }
  control->state = static_cast<uint16_t>((control->state & ~kDialogItemGreyedMask) | (greyed ? kGreyedBits : 0));
  record->handled = 1;
  return 1;
}

// ---------------------------------------------------------------- functions others call

int32_t ReadPresetEntryText(DriverContext* context, HWND list, int32_t row, int32_t part, WCHAR* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  if (context == nullptr) return 0;
  const std::u16string key = RowText(list, row);
  return ReadPresetKeyText(context, key.c_str(), part, out, kScratchTextChars);
}

int32_t SwapPresetRows(DriverContext* context, HWND list, int32_t i, int32_t j) {
  const int32_t a = FindPresetKeyIndex(RowText(list, i).c_str());
  const int32_t b = FindPresetKeyIndex(RowText(list, j).c_str());
  if (a < 0 || b < 0) return 0;
  return SwapPresetEntries(context, a, b);
}

int32_t DeletePresetRow(DriverContext* context, HWND list, int32_t row) {
  const int32_t index = FindPresetKeyIndex(RowText(list, row).c_str());
  if (index < 0) return 0;
  return RemovePresetEntry(context, index);
}

int32_t FindDuplicatePresetName(DriverContext* context, HWND dialog, int32_t index) {
  if (context == nullptr) return -1;
  std::vector<std::u16string> names;
  for (const PresetEntry& entry : ListPresets(context)) names.push_back(entry.name);
  std::u16string typed;
  if (index >= 0 && dialog != nullptr) {
    std::vector<WCHAR> text(kScratchTextChars, 0);
    GetDlgItemTextW(dialog, kNameField, text.data(), static_cast<int>(text.size()));
    text.back() = 0;
    typed = text.data();
  }
  return FindRepeatedPresetName(names, index, typed);
}

int NotifyDuplicatePresetName(DriverContext* context, HWND dialog, int32_t index) {
  const int32_t found = FindDuplicatePresetName(context, dialog, index);
  if (found >= 0 && dialog != nullptr) PostMessageW(dialog, kMessagePresetDuplicate, static_cast<WPARAM>(found), 0);
  return found;
}

int32_t CheckPresetNameNotEmpty(DriverContext* context, PageDescriptor* page, DialogItem* list, int32_t row) {
  if (context == nullptr || context->state == nullptr) return 0;
  const bool empty = PresetNameText(context).empty();
  if (HasModelFeature(kFeatureQuietComment) != 0 && context->state->engine.last_command_id != kNameField) {
    return empty ? 1 : 0;
  }
  if (!empty) return 0;
  // The box takes the focus, and the focus moves on after it: both make
  // the fields lose the focus again while the warning is being given. That
  // is no new user action, so the check stays quiet then (and refuses).
  SheetEngineState& engine = context->state->engine;
  if (engine.preset_name_warning != 0) return 1;
  engine.preset_name_warning = 1;
  HWND page_window = page != nullptr ? page->window : nullptr;
  ShowWarningMessage(context, page_window, kStringNameEmpty);
  // The check runs while a field loses the focus, so the focus change that
  // ran it is not over yet: the preset list takes the focus now (which
  // ends that change there, and keeps a closing button from getting it),
  // and the name field gets it, with its text selected, once it is over.
  if (HasWindow(list)) SetFocus(list->window);
  SelectListRow(list, row);
  if (HWND name = page_window != nullptr ? GetDlgItem(page_window, kNameField) : nullptr; name != nullptr) {
    PostMessageW(page_window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(name), TRUE);
  }
  engine.preset_name_warning = 0;
  return 1;
}

int32_t ImportPresetFiles(DriverContext* context, PageDescriptor* page, DialogItem* list) {
  if (context == nullptr || context->state == nullptr) return 0;
  const WCHAR* result = GetFileDialogResultPath(context);
  if (result == nullptr) return 0;
  // The dialog's buffer is copied first: the imports may run other dialogs.
  const std::vector<WCHAR> selection(result, result + kScratchTextChars);
  const bool terminated = HasModelFeature(kFeatureTerminatedSelection) != 0;
  const int32_t selected = GetSelectedFileCount(context);
  const std::vector<std::u16string> paths =
      SplitImportSelection(selection.data(), selection.size(), terminated, selected, GetFileDialogNameOffset(context));
  int32_t imported = 0;
  for (const std::u16string& path : paths) {
    // The list holds 16 presets: the rest of the selection is left out.
    if (GetPresetCount(context) >= kPresetMaxCount) break;
    if (ImportPresetFile(context, path.c_str()) >= 0) ++imported;
  }
  if (terminated && selected >= 2) ClearSelectedFileCount(context);
  if (imported == 0) return 0;

  const int32_t count = GetPresetCount(context);
  ApplyPresetByIndex(context, count - 1);
  if (list != nullptr) {
    SetDialogItemValue(context, list, static_cast<ItemValue>(count + kPresetNumberBase - 1));
    ApplyControlChange(context, page, list, 0, 0);
  }
  RefreshPresetControls(context);
  if (list != nullptr) SetDialogItemValue(context, list, static_cast<ItemValue>(count + kPresetNumberBase - 1));
  return imported;
}

void ProposePresetName(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  const std::u16string name = PresetNameText(context);
  if (FindPresetByName(context, name.c_str(), PresetNumber(context) - kPresetNumberBase) < 0) return;
  std::vector<WCHAR> prefix(kScratchTextChars, 0);
  LoadResourceString(context, kStringNamePrefix, prefix.data(), static_cast<int>(prefix.size()), 0);
  prefix.back() = 0;
  std::u16string proposed = prefix.data();
  proposed += name;
  // The name item holds 36 characters.
  const ItemDescriptor* descriptor = FindItem(context, items::wdmPresetName);
  const size_t limit = descriptor != nullptr && FieldSizeOf(descriptor->size_type) > 0
                           ? FieldSizeOf(descriptor->size_type) - 1
                           : proposed.size();
  if (proposed.size() > limit) proposed.resize(limit);
  SetDialogItemText(context, kSaveNameField, proposed.c_str());
}
