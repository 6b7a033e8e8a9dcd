// The colour-profile list and the print-quality pages (module 2). The
// module keeps no state of its own: the list lives in the settings ini
// (common/store/colour_profiles), the selections in the settings.
#include "code64/ui64/pages/colour_profile_pages.h"

#include <string>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/colour_profiles.h"
#include "code64/common/store/quality_sets.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/file_dialogs.h"
#include "code64/ui64/sheet/owner_drawn_lists.h"
#include "code64/ui64/sheet/page_dialog.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/pictures.h"
#include "item_numbers.h"

namespace {

// Controls.
constexpr uint16_t kUserQualityName = 2281;
constexpr uint16_t kSaveUserName = 2455;
constexpr uint16_t kSaveUserSlot = 2457;
constexpr uint16_t kBrowseButton = 2826;
constexpr uint16_t kUseUserSet = 2133;
constexpr uint16_t kSaveUserButton = 2136;
constexpr uint16_t kPrintMacroGroup = 2122;
constexpr uint16_t kPrintMacroChoices[] = {2126, 2127, 2128};

// The pending-event bit a rule sets to have the profile dialogs start
// empty.
constexpr uint32_t kPendingClearFields = 0x10000000;

// User quality sets: identifiers 135-142 of tdmUserPrintMacro, pictures
// from 6137 (6152 greyed) by entry, save slots shown as 6137 + slot.
constexpr int32_t kFirstSetIdentifier = 135;
constexpr int32_t kUserQualitySets = 8;
constexpr uint16_t kFirstSetPicture = 6137;
constexpr uint16_t kFirstGreyedSetPicture = 6152;
constexpr int32_t kFirstSlotIdentifier = 6137;
// The picture cell of an entry is the entry's height and this much more.
constexpr int kPictureMargin = 10;

// The warning of a quality set that could not be stored.
constexpr UINT kStringQualitySetNotSaved = 10096;

// The rule action that commits a dialog's changes.
constexpr uint16_t kRuleActionCommit = 1;

bool IsGreyed(const DialogItem* control) {
  return control == nullptr || (control->state & kDialogItemGreyedMask) != 0 ||
         (control->window != nullptr && !IsWindowEnabled(control->window));
}

void MarkChanged(ItemDescriptor* descriptor) {
  if (descriptor != nullptr) descriptor->state = (descriptor->state & ~kStateChangedMask) | kStateChanged;
}

int32_t Stored(DriverContext* context, ItemNumber item) { return static_cast<int32_t>(GetItemValue(context, item)); }

// The set a quality-list entry's item data names, or -1.
int32_t SetOfIdentifier(LRESULT data) {
  const LRESULT set = data - kFirstSetIdentifier;
  return set >= 0 && set < kUserQualitySets ? static_cast<int32_t>(set) : -1;
}

LRESULT ListSelection(const DialogItem* list) {
  return list != nullptr && list->window != nullptr ? SendMessageW(list->window, LB_GETCURSEL, 0, 0) : LB_ERR;
}
LRESULT ListData(const DialogItem* list, LRESULT entry) {
  return SendMessageW(list->window, LB_GETITEMDATA, static_cast<WPARAM>(entry), 0);
}

// ---------------------------------------------------------------- the colour-matching list

// Fills the list with the values the rules offer: the model's choices by
// their labels and the registered profiles by their names, in the order of
// the control's value list. A profile identifier past the list ends it.
LONG_PTR FillProfileList(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  if (control->descriptor == nullptr) return 1;
  HWND combo = control->window;
  if (combo != nullptr) SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const int32_t count = GetColorProfileCount(context);
  const ItemNode* node = control->node;
  for (const void* record = node != nullptr ? GetNodeValueRecords(node) : nullptr; combo != nullptr && record != nullptr;
       record = GetNextValueRecord(node, record)) {
    const void* conditions = nullptr;
    const int32_t value = GetValueRecordValue(node, record, &conditions);
    if (value == 0) break;
    // A registered profile is listed whatever the rules say of its value;
    // the first identifier past the list ends it, so that no entry offers
    // a value that names no profile.
    const bool profile = value >= kFirstProfileIdentifier && value <= kLastProfileIdentifier;
    if (!profile && conditions != nullptr && IsValueDisabled(node, static_cast<uint16_t>(value), context) != 0) continue;
    std::u16string label;
    if (profile) {
      const int32_t index = value - kFirstProfileIdentifier;
      if (index >= count) break;
      WCHAR name[kProfileTextChars] = {};
      ReadColorProfile(context, index, name, kProfileTextChars, nullptr, 0);
      label = name;
    } else {
      WCHAR* text = context->state->scratch;
      LoadResourceString(context, static_cast<UINT>(value), text, kScratchTextChars, 1);
      label = text;
    }
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), value);
  }
  BroadcastEvent(context, kEventRepairProfileSelections, nullptr);
  MarkChanged(control->descriptor);
  ShowControlValue(context, page, control);
  return 1;
}

LONG_PTR OnProfileList(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                       UINT_PTR wparam, LONG_PTR lparam) {
  switch (message) {
    case WM_INITDIALOG: return FillProfileList(context, page, control);
    case WM_COMMAND:
      DispatchControlCommand(context, page, control, wparam, lparam);
      // The fields follow the choice: a profile's name and file, or nothing
      // for a model choice.
      LoadColorProfileEntry(context, GetSelectedProfileIndex(context));
      return 1;
    default: return 0;
  }
}

// ---------------------------------------------------------------- pages 1021, 4011, 4012

// Page 1021 opens on the items of the adjustment it shows: all objects, or
// the object being edited.
void OnUserQualityOpened(DriverContext* context) {
  switch (Stored(context, items::tdmAdjustMode)) {
    case 0: ColorProfileActions(context, kActionEditAll, nullptr); break;
    case 1: {
      const int32_t object = Stored(context, items::tdmAdjustObject);
      if (object >= 0 && object <= 2) ColorProfileActions(context, static_cast<uint16_t>(kActionEditText + object), nullptr);
      break;
    }
    default: break;
  }
}

LONG_PTR OnProfileDialog(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                         UINT_PTR wparam, LONG_PTR lparam) {
  if (control == nullptr) {
    if ((static_cast<uint32_t>(GetPendingEvents(context)) & kPendingClearFields) != 0) {
      LoadColorProfileEntry(context, -1);
      ClearPendingEvents(context, static_cast<int32_t>(kPendingClearFields));
    }
    // OK registers the file the path field names, typed or browsed: one
    // the list cannot hold or that is no profile is refused with its
    // message, and the dialog stays open.
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
      if (const UINT refusal = CheckColorProfileField(context); refusal != 0) {
        ShowWarningMessage(context, page->window, refusal);
        return 1;
      }
    }
    return 0;
  }
  if (control->control_id != kBrowseButton || message != WM_COMMAND) return 0;
  // The browse button opens the file-reference page through the rules; in
  // the colour-profile mode that page is the profile file dialog.
  PageDescriptor* refer = FindDialogPage(context, kPageFileRefer);
  const uint16_t flags = refer != nullptr ? refer->flags : 0;
  if (refer != nullptr) refer->flags = static_cast<uint16_t>(flags | kFileDialogColorProfile);
  DispatchControlCommand(context, page, control, wparam, lparam);
  if (refer != nullptr) refer->flags = flags;
  return 1;
}

void FocusControl(PageDescriptor* page, uint16_t control_id) {
  if (page == nullptr || page->window == nullptr) return;
  if (HWND control = GetDlgItem(page->window, control_id); control != nullptr) SetFocus(control);
}

// ---------------------------------------------------------------- the quality list

LONG_PTR DrawQualityEntry(DriverContext* context, PageDescriptor* page, DialogItem* list, const DRAWITEMSTRUCT* item) {
  HDC dc = item->hDC;
  const bool draws = (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0;
  if (draws && item->itemData != 0 && item->itemID != static_cast<UINT>(-1)) {
    const bool greyed = IsGreyed(list);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const EntryColours colours = OwnerDrawColours(greyed, selected);
    const RECT& area = item->rcItem;
    FillSolidRect(dc, &area, GetSysColor(colours.background));

    // The set's picture in a cell at the entry's left.
    const int height = area.bottom - area.top;
    const RECT cell{area.left, area.top, area.left + height + kPictureMargin, area.bottom};
    const auto picture =
        static_cast<uint16_t>((greyed ? kFirstGreyedSetPicture : kFirstSetPicture) + static_cast<uint16_t>(item->itemID));
    SheetEngineState& engine = context->state->engine;
    const HDC saved = engine.paint_dc;
    engine.paint_dc = dc;
    DrawPreviewPicture(context, page, list, nullptr, &cell, picture, 0, 1);
    engine.paint_dc = saved;

    // A slot that holds no named set shows the slot's own name, so that no
    // entry is a picture without a text.
    std::u16string name = ReadQualitySetName(context, SetOfIdentifier(static_cast<LRESULT>(item->itemData)));
    if (name.empty()) {
      WCHAR slot[kScratchTextChars] = {};
      LoadResourceString(context, static_cast<UINT>(item->itemData), slot, kScratchTextChars, 1);
      name = slot;
    }
    const COLORREF old_background = SetBkColor(dc, GetSysColor(colours.background));
    SetTextColor(dc, GetSysColor(colours.foreground));
    RECT text_area{cell.right, area.top, area.right, area.bottom};
    DrawTextW(dc, name.c_str(), -1, &text_area, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dc, old_background);
  }
  if ((item->itemAction & ODA_FOCUS) != 0 || (item->itemState & ODS_FOCUS) != 0) {
    RECT area = item->rcItem;
    DrawFocusRect(dc, &area);
  }
  return 1;
}

LONG_PTR OnQualitySelected(DriverContext* context, PageDescriptor* page, DialogItem* list) {
  const LRESULT selected = ListSelection(list);
  if (selected < 0) return 1;
  const LRESULT data = ListData(list, selected);
  if (data == LB_ERR) return 1;
  if (const int32_t set = SetOfIdentifier(data); set >= 0) ApplyQualitySetByIndex(context, set);
  ChangeControlValue(context, page, list, static_cast<ItemValue>(data));
  BroadcastEvent(context, kEventRepairProfileSelections, nullptr);
  return 1;
}

// The user set's tick box: ticked, the set chosen in the list applies;
// cleared, the predefined choice's rules run again.
LONG_PTR OnUseUserSet(DriverContext* context, PageDescriptor* page, DialogItem* box, UINT_PTR wparam, LONG_PTR lparam) {
  if (box->window == nullptr) return 0;
  const bool ticked = SendMessageW(box->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
  if (ticked == (Stored(context, items::tdmUseUserMacro) != 0)) return 0;
  if (ticked) {
    DialogItem* list = FindDialogItem(context, page, kControlQualityList);
    const LRESULT selected = ListSelection(list);
    if (selected >= 0) {
      if (const int32_t set = SetOfIdentifier(ListData(list, selected)); set >= 0) ApplyQualitySetByIndex(context, set);
    }
  } else if (DialogItem* group = FindDialogItem(context, page, kPrintMacroGroup)) {
    DialogItem* choice = group;
    const auto value = static_cast<uint16_t>(GetDialogItemValue(context, group));
    for (uint16_t id : kPrintMacroChoices) {
      if (value != id) continue;
      if (DialogItem* radio = FindDialogItem(context, page, id)) choice = radio;
    }
    if (choice->node != nullptr) ApplyControlRules(context, page, choice->node, choice->action_number);
  }
  DispatchControlCommand(context, page, box, wparam, lparam);
  BroadcastEvent(context, kEventRepairProfileSelections, nullptr);
  return 1;
}

// The save slot the save dialog chose: its list's value, or the slot item
// when that list binds none; -1 when it names no slot.
int32_t ChosenSaveSlot(DriverContext* context) {
  PageDescriptor* dialog = FindDialogPage(context, kPageSaveUser);
  DialogItem* slots = dialog != nullptr ? FindDialogItem(context, dialog, kSaveUserSlot) : nullptr;
  const ItemValue value = slots != nullptr && slots->descriptor != nullptr
                              ? GetDialogItemValue(context, slots)
                              : GetItemValueMapped(context, items::wdmUserSetType);
  const int64_t slot = static_cast<int64_t>(value) - kFirstSlotIdentifier;
  return slot >= 0 && slot < kUserQualitySets ? static_cast<int32_t>(slot) : -1;
}

// The save button: the chosen set is applied, the rules open the save
// dialog, and an accepted dialog saves the settings into the slot it chose,
// which the list then selects.
LONG_PTR OnSaveUserSet(DriverContext* context, PageDescriptor* page, DialogItem* button, UINT_PTR wparam,
                       LONG_PTR lparam) {
  DialogItem* list = FindDialogItem(context, page, kControlQualityList);
  if (list == nullptr) return 1;
  // Without a selection (a printer that has no set yet) the dialog starts
  // from the settings as they are, so a first set can be saved.
  const LRESULT selected = ListSelection(list);
  // The selected set is applied for the save dialog to start from; the
  // settings as they were are kept aside first, so that a cancelled dialog
  // leaves them unchanged (the dialog itself only undoes what was changed
  // while it was open).
  // The dialog needs a free entry of its own too; without two, nothing is
  // applied and nothing opens.
  if (!HasFreeHistoryEntry(context)) return 1;
  PushDevmodeHistory(context);
  const int32_t own_depth = context->state->history_count;
  if (!HasFreeHistoryEntry(context)) {
    RestoreDevmodeHistory(context, 0);
    return 1;
  }
  if (selected >= 0) {
    if (const int32_t set = SetOfIdentifier(ListData(list, selected)); set >= 0) ApplyQualitySetByIndex(context, set);
  }
  SheetEngineState& engine = context->state->engine;
  // Only the dialog this button opens may count as accepted.
  engine.dialog_result = 0;
  DispatchControlCommand(context, page, button, wparam, lparam);
  const bool accepted = engine.dialog_result != 0;
  while (context->state->history_count > own_depth) RestoreDevmodeHistory(context, 0);
  if (context->state->history_count == own_depth) RestoreDevmodeHistory(context, accepted ? 0 : 1);
  if (!accepted) {
    RefreshPageControls(context, page, 0);
    return 1;
  }
  RunRuleAction(context, kRuleActionCommit);
  const int32_t slot = ChosenSaveSlot(context);
  if (slot < 0) return 1;
  // A slot that holds a set is saved over; an empty slot (at or past the
  // stored sets) gets a new set of its own at the end of the list, so the
  // list never has a gap. The list points at the set only once it is
  // stored; a save that fails is told.
  int32_t set = slot;
  if (slot >= GetQualityCount(context)) {
    set = AddUserQualitySet(context, kUserQualitySets);
  } else if (SaveQualitySetByIndex(context, slot) == 0) {
    set = -1;
  }
  if (set < 0) {
    ShowWarningMessage(context, page->window, kStringQualitySetNotSaved);
    return 1;
  }
  SetDialogItemValue(context, list, static_cast<ItemValue>(kFirstSetIdentifier + set));
  // A new set gets an entry of its own; the refilled list selects the set.
  FillOwnerDrawnList(context, page, list);
  if (list->window != nullptr) InvalidateRect(list->window, nullptr, TRUE);
  return 1;
}

// ---------------------------------------------------------------- page services

void SelectProfileValueOnPage(DriverContext* context, int32_t index) {
  DialogItem* list = GetProfileListControl(context);
  if (list == nullptr) return;
  ItemDescriptor* item =
      list->descriptor != nullptr ? list->descriptor : FindItemBySymbol(context, static_cast<uint16_t>(list->symbol_id));
  if (item == nullptr) return;
  if (index >= 0 && index < GetColorProfileCount(context)) {
    SetItemValue(context, static_cast<ItemNumber>(item->item), static_cast<ItemValue>(kFirstUserColorProfile + index));
    return;
  }
  if (list->window == nullptr || SendMessageW(list->window, CB_GETCOUNT, 0, 0) <= 0) return;
  const LRESULT first = SendMessageW(list->window, CB_GETITEMDATA, 0, 0);
  if (first != CB_ERR) SetItemValueByDescriptor(context, item, static_cast<ItemValue>(first));
}

void ClearChoiceOnPage(DriverContext* context, uint16_t control_id) {
  DialogItem* choice = FindDialogItem(context, nullptr, control_id);
  if (choice == nullptr) return;
  if (choice->descriptor != nullptr) {
    SetItemValue(context, static_cast<ItemNumber>(choice->descriptor->item), static_cast<ItemValue>(-1));
  }
  if (choice->window != nullptr) SendMessageW(choice->window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

void RefreshPageOnScreen(DriverContext* context, uint16_t page_id) {
  if (context == nullptr || context->state == nullptr) return;
  PageDescriptor* page = FindDialogPage(context, page_id != 0 ? page_id : context->state->engine.current_page_id);
  if (page != nullptr && page->window != nullptr) RefreshPageControls(context, page, 1);
}

void SelectQualitySetOnPage(DriverContext* context, int32_t set) {
  PageDescriptor* page = FindDialogPage(context, kPagePrintQuality);
  DialogItem* list = page != nullptr ? FindDialogItem(context, page, kControlQualityList) : nullptr;
  if (list == nullptr || list->window == nullptr) return;
  const LRESULT count = SendMessageW(list->window, LB_GETCOUNT, 0, 0);
  for (LRESULT entry = 0; entry < count; ++entry) {
    if (SetOfIdentifier(ListData(list, entry)) != set) continue;
    if (ListSelection(list) != entry) SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    return;
  }
}

// The pages whose colour-matching list (2256) offers the registered
// profiles: the colour-matching page and the user quality page.
void RefillProfileListsOnPages(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return;
  for (const uint16_t page_id : {kPageUserIcmMode, kPageUserQuality}) {
    PageDescriptor* page = FindDialogPage(context, page_id);
    if (page == nullptr || page->window == nullptr) continue;
    DialogItem* list = FindDialogItem(context, page, kControlProfileList);
    if (list != nullptr && list->window != nullptr) FillProfileList(context, page, list);
  }
}

constexpr ColorProfilePageServices kPageServices = {SelectProfileValueOnPage, ClearChoiceOnPage, RefreshPageOnScreen,
                                                    SelectQualitySetOnPage, RefillProfileListsOnPages};

}  // namespace

LONG_PTR QualityListItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                             UINT_PTR wparam, LONG_PTR lparam) {
  if (context == nullptr || context->state == nullptr || page == nullptr || control == nullptr) return 0;
  // The engine offers a page's command to each of its controls in turn: a
  // control takes only the commands it sent itself.
  if (message == WM_COMMAND && LOWORD(wparam) != control->control_id) return 0;
  switch (control->control_id) {
    case kControlQualityList:
      if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (item == nullptr || item->CtlID != kControlQualityList) return 0;
        return DrawQualityEntry(context, page, control, item);
      }
      if (message == WM_COMMAND && HIWORD(wparam) == LBN_SELCHANGE) return OnQualitySelected(context, page, control);
      return 0;
    case kUseUserSet: return message == WM_COMMAND ? OnUseUserSet(context, page, control, wparam, lparam) : 0;
    case kSaveUserButton: return message == WM_COMMAND ? OnSaveUserSet(context, page, control, wparam, lparam) : 0;
    default: return 0;
  }
}

LONG_PTR ColorProfileItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                              UINT_PTR wparam, LONG_PTR lparam, void* /*private_data*/) {
  if (message == WM_MEASUREITEM) {
    // The quality list's entries are twice the normal height.
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
    if (measure == nullptr || measure->CtlID != kControlQualityList) return 0;
    measure->itemHeight *= 2;
    return 1;
  }
  if (context == nullptr || context->state == nullptr || page == nullptr) return 0;
  // A control takes only the commands it sent itself (the engine offers a
  // page's command to each of its controls in turn).
  if (message == WM_COMMAND && control != nullptr && LOWORD(wparam) != control->control_id) return 0;
  if (message == kMessageChangeRefused) {
    // After a rule refused a change, the name field takes the focus.
    if (page->page_id == kPageUserQuality) {
      FocusControl(page, kUserQualityName);
      return 1;
    }
    if (page->page_id == kPageSaveUser) {
      FocusControl(page, kSaveUserName);
      return 1;
    }
    return 0;
  }
  switch (page->page_id) {
    case kPageUserIcmMode:
      if (control == nullptr || control->control_id != kControlProfileList) return 0;
      return OnProfileList(context, page, control, message, wparam, lparam);
    case kPagePrintQuality: return QualityListItemHook(context, page, control, message, wparam, lparam);
    case kPageUserQuality:
      if (control == nullptr && message == WM_INITDIALOG) OnUserQualityOpened(context);
      // The first page's colour-matching list offers what the colour
      // matching page's does: the model's choices and the registered
      // profiles, never an identifier that names no profile.
      if (control != nullptr && control->control_id == kControlProfileList && message == WM_INITDIALOG) {
        return FillProfileList(context, page, control);
      }
      return 0;
    case kPageAddProfile:
    case kPageModifyProfile: return OnProfileDialog(context, page, control, message, wparam, lparam);
    case kPageDensity:
      if (control == nullptr && message == WM_INITDIALOG) ColorProfileActions(context, kActionClearDensityType, nullptr);
      return 0;
    default: return 0;
  }
}

void RegisterColorProfilePageServices() { SetColorProfilePageServices(&kPageServices); }

void UnregisterColorProfilePageServices() { SetColorProfilePageServices(nullptr); }
