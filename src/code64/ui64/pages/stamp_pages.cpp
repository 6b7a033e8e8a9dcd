// The stamp editor and font lists (module 1). The stamp list of the Edit
// page shows the stored stamps in store order (a stamp's position in the
// list is its index in the store); choosing one applies it, and every
// stamp created, edited or deleted is written to the store at once. The
// stamp sub-dialogs take their requests (run the Default button's rules,
// take a title) from the pending-event word. The font lists of the text
// stamp, header/footer and anti-copy dialogs list the TrueType faces. The
// module keeps no state of its own.
#include "code64/ui64/pages/stamp_pages.h"

#include <algorithm>
#include <string>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/quality_sets.h"
#include "code64/ui64/pages/font_lists.h"
#include "code64/ui64/pages/stamp_previews.h"
#include "code64/ui64/sheet/change_path.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/driver_messages.h"
#include "code64/ui64/sheet/illustration.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/sub_dialogs.h"
#include "item_numbers.h"
#include "platform/user/user.h"

namespace {

// Controls of page 1003.
constexpr uint16_t kStampCheck = 2088;
constexpr uint16_t kStampBox = 2089;
constexpr uint16_t kEditButton = 2090;
constexpr uint16_t kNewTextButton = 2091;
constexpr uint16_t kNewImageButton = 2092;
constexpr uint16_t kNewOverlayButton = 2407;
constexpr uint16_t kDeleteButton = 2406;
constexpr uint16_t kPageDefaultButton = 2093;

// Font lists and their Default buttons.
constexpr uint16_t kTextStampFont = 2314;
constexpr uint16_t kTextStampDefault = 2330;
constexpr uint16_t kHeaderFooterFont = 2647;
constexpr uint16_t kMarginDefault = 2357;
constexpr uint16_t kCopyPatternFont = 2948;
constexpr uint16_t kCopyPatternDefault = 2973;

// Lengths typed on the margin (1024) and perfect-binding (4035) dialogs.
constexpr uint16_t kLengthEdits[] = {2352, 2355, 2396, 2605, 3273, 3275, 3278, 3280, 3282, 3284, 3287};

// The margin dialog without feature 6: the anchor, the controls folded
// away onto it, the buttons moved up to it, and the unit button with the
// static whose top it takes.
constexpr uint16_t kMarginAnchor = 3199;
constexpr uint16_t kFoldedControls[] = {3181, 3182, 3183, 3184, 3185, 3186, 3187, 3188, 3189,
                                        3190, 3191, 3192, 3193, 3194, 3195, 3198, 3209};
constexpr uint16_t kMovedButtons[] = {IDOK, IDCANCEL, IDHELP, kMarginDefault};
constexpr uint16_t kUnitButton = 2505;
constexpr uint16_t kFormStatic = 2664;
constexpr int32_t kFeatureFullMargins = 6;

// The stamps: at most 32, the first five are kept.
constexpr int32_t kStampLimit = 32;
constexpr int32_t kKeptStamps = 5;

// Requests of the pending-event word: run a control's rules, take a title.
constexpr uint32_t kPendingRuleRequest = 0x20000000;
constexpr uint32_t kPendingTitleRequest = 0x02000000;
constexpr uint32_t kPendingParameter = 0xFFFF;

// The name and the text or file fields of the three stamp dialogs.
constexpr uint16_t kNameAndTextFields[] = {2310, 2339, 2584, 2312, 2341, 2586};

// Messages.
constexpr UINT kStringKeptStamp = 10041;
constexpr UINT kStringDeleteStamp = 10029;
constexpr UINT kStringDeleteStampOrOverlay = 10063;
constexpr char16_t kReadError[] = u"read error";

constexpr uint16_t kGreyedBits = 0x4;  // the state field's greyed value 1
constexpr uint16_t kExcludedState = 1;  // state bits 0-1: excluded by the rules

constexpr WORD kLengthKillFocus = EN_KILLFOCUS;  // 512
constexpr WORD kLengthChange = EN_CHANGE;        // 768

// The three kinds of stamp with their button, dialog, Default button, the
// title an edit gives the dialog and the item that names the stamp.
struct StampKind {
  ItemValue kind;
  uint16_t new_button;
  uint16_t page_id;
  uint16_t default_button;
  UINT edit_title;
  ItemNumber name_item;
};
constexpr StampKind kStampKinds[] = {
    {1, kNewTextButton, kPageTextStamp, kTextStampDefault, 5005, items::wdmWmCharName},
    {2, kNewImageButton, kPageImageStamp, 2347, 5006, items::wdmWmImageName},
    {3, kNewOverlayButton, kPageOverlay, 2581, 5007, items::wdmWmImageName},
};

const StampKind* KindOf(ItemValue kind) {
  for (const StampKind& each : kStampKinds) {
    if (each.kind == kind) return &each;
  }
  return nullptr;
}
const StampKind* KindOfButton(uint16_t button) {
  for (const StampKind& each : kStampKinds) {
    if (each.new_button == button) return &each;
  }
  return nullptr;
}

bool HasWindow(const DialogItem* control) { return control != nullptr && control->window != nullptr; }

int32_t BoxCount(const DialogItem* box) {
  return HasWindow(box) ? static_cast<int32_t>(SendMessageW(box->window, CB_GETCOUNT, 0, 0)) : 0;
}
int32_t BoxSelection(const DialogItem* box) {
  return HasWindow(box) ? static_cast<int32_t>(SendMessageW(box->window, CB_GETCURSEL, 0, 0)) : -1;
}
void SelectBoxEntry(const DialogItem* box, int32_t entry) {
  if (HasWindow(box)) SendMessageW(box->window, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
}
// Every entry's item data is its position: the stamp's index.
void NumberBoxEntries(const DialogItem* box) {
  const int32_t count = BoxCount(box);
  for (int32_t i = 0; i < count; ++i) SendMessageW(box->window, CB_SETITEMDATA, static_cast<WPARAM>(i), i);
}

void Repaint(const DialogItem* control) {
  if (HasWindow(control)) InvalidateRect(control->window, nullptr, TRUE);
}

// The name the list shows for the stamp whose items are loaded.
std::u16string LoadedStampName(DriverContext* context) {
  const StampKind* kind = KindOf(GetItemValue(context, items::tdmWmKind));
  return kind != nullptr ? GetItemTextByNumber(context, kind->name_item) : std::u16string(kReadError);
}

void SetGreyed(DialogItem* control, GreyedStateEventRecord* record) {
  control->state = static_cast<uint16_t>((control->state & ~kDialogItemGreyedMask) | kGreyedBits);
  record->handled = 1;
}

// ---------------------------------------------------------------- the stamp list

// Lists the stored stamps once per page instance. Loading each stamp
// changes the settings; the DEVMODE from before comes back afterwards.
LONG_PTR FillStampBox(DriverContext* context, DialogItem* box) {
  if (!HasWindow(box) || BoxCount(box) > 0) return 1;
  const int32_t count = GetStampCount(context);
  if (!PushDevmodeHistory(context)) return 1;
  for (int32_t i = 0; i < count; ++i) {
    ApplyStamp(context, i);
    SetDialogItemValue(context, box, static_cast<ItemValue>(i));
    const std::u16string name = LoadedStampName(context);
    const LRESULT entry = SendMessageW(box->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (entry >= 0) SendMessageW(box->window, CB_SETITEMDATA, static_cast<WPARAM>(entry), entry);
  }
  RestoreDevmodeHistory(context, 1);
  SelectBoxEntry(box, static_cast<int32_t>(GetDialogItemValue(context, box)));
  return 1;
}

LONG_PTR OnStampBox(DriverContext* context, PageDescriptor* page, DialogItem* box, UINT message, UINT_PTR wparam,
                    LONG_PTR lparam) {
  if (message == WM_INITDIALOG) return FillStampBox(context, box);
  if (message != WM_COMMAND || HIWORD(wparam) != CBN_SELCHANGE) return 0;
  const int32_t selected = BoxSelection(box);
  if (selected < 0) return 1;
  ApplyStamp(context, selected);
  SetDialogItemValue(context, box, static_cast<ItemValue>(selected));
  DispatchControlCommand(context, page, box, wparam, lparam);
  return 1;
}

// Stamp printing switched: switched on, the stamp the list shows is the
// one printed.
LONG_PTR OnStampCheck(DriverContext* context, PageDescriptor* page, DialogItem* check, UINT_PTR wparam,
                      LONG_PTR lparam) {
  if (!HasWindow(check)) return 0;
  const bool ticked = SendMessageW(check->window, BM_GETCHECK, 0, 0) == BST_CHECKED;
  const ItemValue value = GetDialogItemValue(context, check);
  if (!(ticked && value == 0) && !(!ticked && value == 1)) return 0;
  if (ticked) {
    DialogItem* box = FindDialogItem(context, page, kStampBox);
    const int32_t selected = BoxSelection(box);
    if (selected >= 0) {
      ApplyStamp(context, selected);
      SetDialogItemValue(context, box, static_cast<ItemValue>(selected));
    }
  }
  DispatchControlCommand(context, page, check, wparam, lparam);
  return 1;
}

// The page's Default button: its rules, then the stamp they name.
LONG_PTR OnPageDefault(DriverContext* context, PageDescriptor* page, DialogItem* button, UINT_PTR wparam,
                       LONG_PTR lparam) {
  DispatchControlCommand(context, page, button, wparam, lparam);
  // tdmWmID is unsigned: an index at or past the count names no stored stamp.
  const auto index = static_cast<int32_t>(GetItemValue(context, items::tdmWmID));
  if (index < GetStampCount(context)) ApplyStamp(context, index);
  return 1;
}

LONG_PTR OnDelete(DriverContext* context, PageDescriptor* page) {
  DialogItem* box = FindDialogItem(context, page, kStampBox);
  if (!HasWindow(box)) return 1;
  const int32_t selected = BoxSelection(box);
  if (selected < kKeptStamps) {
    ShowWarningMessage(context, page->window, kStringKeptStamp);
    return 1;
  }
  const DialogItem* overlay = FindDialogItem(context, page, kNewOverlayButton);
  const bool overlay_excluded = overlay != nullptr && (overlay->state & kDialogItemHiddenMask) == kExcludedState;
  const UINT question = overlay_excluded ? kStringDeleteStampOrOverlay : kStringDeleteStamp;
  if (ShowWarningWithButtons(context, page->window, question, MB_OKCANCEL) != IDOK) return 1;

  // The list follows the store: an entry the store could not delete stays.
  if (DeleteStamp(context, selected) == 0) return 1;
  SendMessageW(box->window, CB_DELETESTRING, static_cast<WPARAM>(selected), 0);
  NumberBoxEntries(box);

  // The stamp now at the index the list's item names, or the first.
  auto shown = static_cast<int32_t>(GetDialogItemValue(context, box));
  if (shown < 0 || shown >= BoxCount(box)) shown = 0;
  ApplyStamp(context, shown);
  SetDialogItemValue(context, box, static_cast<ItemValue>(shown));
  SelectBoxEntry(box, shown);
  Repaint(box);

  // The stamp printed is gone: stamp printing goes off.
  PageDescriptor* edit = FindDialogPage(context, kPageEdit);
  if (DialogItem* check = edit != nullptr ? FindDialogItem(context, edit, kStampCheck) : nullptr; check != nullptr) {
    SetDialogItemValue(context, check, 0);
  } else {
    SetItemValue(context, items::tdmFuncSelectWaterMark, 0);
  }
  return 1;
}

// Runs the stamp dialog of a kind; whether it was accepted.
bool RunStampDialog(DriverContext* context, PageDescriptor* page, const StampKind& kind) {
  RunSubDialog(context, kSubDialogModal, kind.page_id, page->window);
  return context->state->engine.dialog_result != 0;
}

// The new-stamp buttons and the edit button: the stamp's dialog opens, and
// what it accepted is stored at once (a new stamp last, an edited one in
// its place).
LONG_PTR OnNewOrEdit(DriverContext* context, PageDescriptor* page, uint16_t button) {
  DialogItem* box = FindDialogItem(context, page, kStampBox);
  if (!HasWindow(box)) return 0;
  int32_t selected = BoxSelection(box);
  int32_t count = BoxCount(box);
  bool accepted = false;

  if (button == kEditButton) {
    // Only a stamp of the list is edited: without a selection nothing is.
    if (selected >= 0 && selected < count) {
      // The settings may hold no stamp's items although the list shows
      // one chosen (a stamp stored by a sheet that was then cancelled):
      // the stamp the list shows is loaded, as choosing it does.
      if (KindOf(GetItemValue(context, items::tdmWmKind)) == nullptr) {
        ApplyStamp(context, selected);
        SetDialogItemValue(context, box, static_cast<ItemValue>(selected));
      }
      SetItemValue(context, items::wdmWorkFuncValidDefaultStamp, 1);
      if (const StampKind* kind = KindOf(GetItemValue(context, items::tdmWmKind)); kind != nullptr) {
        MergePendingEvents(context, static_cast<int32_t>(kPendingTitleRequest | kind->edit_title));
        accepted = RunStampDialog(context, page, *kind);
        if (accepted) {
          const std::u16string name = GetItemTextByNumber(context, kind->name_item);
          SendMessageW(box->window, CB_INSERTSTRING, static_cast<WPARAM>(selected),
                       reinterpret_cast<LPARAM>(name.c_str()));
          SendMessageW(box->window, CB_DELETESTRING, static_cast<WPARAM>(selected + 1), 0);
        }
      } else {
        // A stamp that could not be read opens no dialog.
        context->state->engine.dialog_result = 0;
      }
    }
  } else if (const StampKind* kind = KindOfButton(button); kind != nullptr && count < kStampLimit) {
    // A full list takes no new stamp, whatever the button's state.
    if (button == kNewTextButton) SetItemValue(context, items::wdmWorkFuncValidDefaultStamp, 0);
    MergePendingEvents(context, static_cast<int32_t>(kPendingRuleRequest | kind->default_button));
    accepted = RunStampDialog(context, page, *kind);
    if (accepted) {
      SetItemValue(context, items::tdmWmKind, kind->kind);
      const std::u16string name = GetItemTextByNumber(context, kind->name_item);
      const LRESULT entry = SendMessageW(box->window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      if (entry >= 0) {
        selected = static_cast<int32_t>(entry);
        SelectBoxEntry(box, selected);
        ++count;
      } else {
        accepted = false;
      }
    }
  }

  if (count > 0 && accepted && selected >= 0 && selected < count) {
    SetDialogItemValue(context, box, static_cast<ItemValue>(selected));
    SelectBoxEntry(box, selected);
    SaveStamp(context, selected);
    NumberBoxEntries(box);
  }
  for (uint16_t id : {kEditButton, kNewTextButton, kNewImageButton, kNewOverlayButton}) {
    Repaint(FindDialogItem(context, page, id));
  }
  return 1;
}

// The page's own WM_INITDIALOG: the requests the stamp buttons posted.
LONG_PTR StartStampDialog(DriverContext* context, PageDescriptor* page) {
  const auto pending = static_cast<uint32_t>(GetPendingEvents(context));
  if ((pending & kPendingRuleRequest) != 0) {
    ClearPendingEvents(context, static_cast<int32_t>(kPendingRuleRequest));
    // A new stamp starts from the Default button's rules, with empty
    // names, texts and files and the dialog's own face.
    if (const DialogItem* button = FindDialogItem(context, page, static_cast<uint16_t>(pending & kPendingParameter));
        button != nullptr) {
      ApplyControlRules(context, page, button->node, button->action_number);
    }
    for (uint16_t field : kNameAndTextFields) SetDialogItemText(context, field, u"");
    const auto font = page->window != nullptr
                          ? reinterpret_cast<HFONT>(SendMessageW(page->window, WM_GETFONT, 0, 0))
                          : nullptr;
    LOGFONTW face{};
    if (font != nullptr && GetObjectW(font, sizeof face, &face) == static_cast<int>(sizeof face)) {
      face.lfFaceName[LF_FACESIZE - 1] = 0;
      SetItemTextByNumber(context, items::wdmWmFontName, face.lfFaceName);
    }
  }
  if ((pending & kPendingTitleRequest) != 0) {
    ClearPendingEvents(context, static_cast<int32_t>(kPendingTitleRequest));
    WCHAR* title = context->state->scratch;
    title[0] = 0;
    LoadResourceString(context, pending & kPendingParameter, title, kScratchTextChars, 0);
    title[kScratchTextChars - 1] = 0;
    if (title[0] != 0 && page->window != nullptr) SetWindowTextW(page->window, title);
  }
  switch (page->page_id) {
    case kPageTextStamp: SetItemValue(context, items::tdmWmKind, 1); break;
    case kPageImageStamp: SetItemValue(context, items::tdmWmKind, 2); break;
    case kPageOverlay: SetItemValue(context, items::tdmWmKind, 3); break;
    default: break;
  }
  return 0;
}

LONG_PTR EditStamp(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message, UINT_PTR wparam,
                   LONG_PTR lparam) {
  if (control == nullptr) return message == WM_INITDIALOG ? StartStampDialog(context, page) : 0;
  const uint16_t id = control->control_id;
  const bool command = message == WM_COMMAND;
  if (command && LOWORD(wparam) != id) return 0;

  if (page->page_id == kPageTextStamp) {
    if (id == kTextStampFont) {
      if (message == WM_INITDIALOG) {
        FillFontNameList(context, page, control, items::wdmWmFontName);
        return 1;
      }
      if (!command) return 0;
      TakeSelectedFontName(context, page, control, items::wdmWmFontName);
      return 1;
    }
    if (id == kTextStampDefault && command) {
      DispatchControlCommand(context, page, control, wparam, lparam);
      SelectDefaultFontName(context, page, items::wdmWmFontName, kTextStampFont);
      return 1;
    }
    return 0;
  }
  if (page->page_id != kPageEdit) return 0;
  if (id == kStampBox) return OnStampBox(context, page, control, message, wparam, lparam);
  if (!command) return 0;
  switch (id) {
    case kStampCheck: return OnStampCheck(context, page, control, wparam, lparam);
    case kPageDefaultButton: return OnPageDefault(context, page, control, wparam, lparam);
    case kDeleteButton: return OnDelete(context, page);
    case kEditButton:
    case kNewTextButton:
    case kNewImageButton:
    case kNewOverlayButton: return OnNewOrEdit(context, page, id);
    default: return 0;
  }
}

// ---------------------------------------------------------------- margin dialog

// Without feature 6 the margin dialog has no edge, corner, crop-mark and
// creep settings: their controls fold onto the anchor and are hidden (their
// state says so too, so no refresh shows them again), the buttons move up
// to it and the dialog shrinks to end below them.
void CollapseMarginDialog(DriverContext* context, PageDescriptor* page) {
  HWND dialog = page->window;
  HWND anchor = GetDlgItem(dialog, kMarginAnchor);
  HWND ok = GetDlgItem(dialog, IDOK);
  if (anchor == nullptr || ok == nullptr) return;
  RECT anchor_screen{};
  GetWindowRect(anchor, &anchor_screen);
  RECT anchor_client = anchor_screen;
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&anchor_client), 2);
  RECT ok_screen{};
  GetWindowRect(ok, &ok_screen);
  const int ok_height = ok_screen.bottom - ok_screen.top;
  RECT dialog_rect{};
  GetWindowRect(dialog, &dialog_rect);

  for (uint16_t id : kFoldedControls) {
    if (HWND control = GetDlgItem(dialog, id); control != nullptr) {
      MoveWindow(control, anchor_client.left, anchor_client.top, 1, 1, TRUE);
      ShowWindow(control, SW_HIDE);
    }
    if (DialogItem* item = FindDialogItem(context, page, id); item != nullptr) {
      item->state = static_cast<uint16_t>((item->state & ~kDialogItemHiddenMask) | kExcludedState);
    }
  }
  auto client_rect = [dialog](HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  };
  for (uint16_t id : kMovedButtons) {
    HWND button = GetDlgItem(dialog, id);
    if (button == nullptr) continue;
    const RECT rect = client_rect(button);
    MoveWindow(button, rect.left, anchor_client.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  }
  HWND unit = GetDlgItem(dialog, kUnitButton);
  HWND form = GetDlgItem(dialog, kFormStatic);
  if (unit != nullptr && form != nullptr) {
    const RECT rect = client_rect(unit);
    MoveWindow(unit, rect.left, client_rect(form).top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  }
  // The dialog ends as far below the anchor as it ended below the OK
  // button; it moves to its parent's left, the OK button's height below
  // the parent's top.
  RECT parent_rect = dialog_rect;
  if (HWND parent = GetParent(dialog); parent != nullptr) GetWindowRect(parent, &parent_rect);
  const int height = (anchor_screen.bottom - dialog_rect.top) + (dialog_rect.bottom - ok_screen.top);
  MoveWindow(dialog, parent_rect.left, parent_rect.top + ok_height, dialog_rect.right - dialog_rect.left, height,
             TRUE);
}

// A font list with its Default button: the list is filled when it opens
// and a choice takes the face; the Default button runs its rules, then
// chooses the default face.
LONG_PTR OnFontListControl(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                           UINT_PTR wparam, LONG_PTR lparam, uint16_t list_id, uint16_t default_id,
                           ItemNumber name_item) {
  const uint16_t id = control->control_id;
  if (message == WM_COMMAND && LOWORD(wparam) != id) return 0;
  if (id == default_id) {
    if (message != WM_COMMAND) return 0;
    DispatchControlCommand(context, page, control, wparam, lparam);
    SelectDefaultFontName(context, page, name_item, list_id);
    return 1;
  }
  if (id != list_id) return 0;
  if (message == WM_INITDIALOG) {
    FillFontNameList(context, page, control, name_item);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  TakeSelectedFontName(context, page, control, name_item);
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- module callbacks

LONG_PTR MarginDialogItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                              UINT_PTR wparam, LONG_PTR lparam) {
  if (context == nullptr || context->state == nullptr || page == nullptr || control == nullptr) return 0;
  const uint16_t id = control->control_id;
  if (std::find(std::begin(kLengthEdits), std::end(kLengthEdits), id) != std::end(kLengthEdits)) {
    if (message != WM_COMMAND || LOWORD(wparam) != id) return 0;
    const WORD notification = HIWORD(wparam);
    if (notification != kLengthKillFocus && notification != kLengthChange) return 0;
    DispatchControlCommand(context, page, control, wparam, lparam);
    RefreshPageControls(context, page, 1);
    return 1;
  }
  return OnFontListControl(context, page, control, message, wparam, lparam, kHeaderFooterFont, kMarginDefault,
                           items::tdmHFFontName);
}

LONG_PTR CopyPatternFontItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                 UINT_PTR wparam, LONG_PTR lparam) {
  if (context == nullptr || context->state == nullptr || page == nullptr || control == nullptr) return 0;
  return OnFontListControl(context, page, control, message, wparam, lparam, kCopyPatternFont, kCopyPatternDefault,
                           items::tdmCopyProtectFontName);
}

LONG_PTR StampItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                       UINT_PTR wparam, LONG_PTR lparam, void* /*private_data*/) {
  if (context == nullptr || context->state == nullptr || page == nullptr) return 0;
  switch (page->page_id) {
    case kPageEdit:
    case kPageTextStamp:
    case kPageImageStamp:
    case kPageOverlay:
      return EditStamp(context, page, control, message, wparam, lparam);
    case kPageMargin:
      if (control != nullptr) {
        if (message == WM_COMMAND && LOWORD(wparam) != control->control_id) return 0;
        return MarginDialogItemHook(context, page, control, message, wparam, lparam);
      }
      if (message == WM_INITDIALOG && HasModelFeature(kFeatureFullMargins) == 0 && page->window != nullptr) {
        CollapseMarginDialog(context, page);
      }
      return 0;
    case kPageCopyPattern:
      if (control == nullptr || (message == WM_COMMAND && LOWORD(wparam) != control->control_id)) return 0;
      return CopyPatternFontItemHook(context, page, control, message, wparam, lparam) == 1 ? 1 : 0;
    default:
      return 0;
  }
}

int32_t StampEvents(DriverContext* context, uint32_t event_code, void* argument, void* /*private_data*/) {
  if (context == nullptr || argument == nullptr) return 0;
  if (event_code == kEventPictureMarks) {
    // Each preview draws only over a control that carries its record.
    auto* record = static_cast<PictureMarkEventRecord*>(argument);
    DrawWatermarkPreview(context, record->control, record->dc, record->target, record->x_offset, record->y_offset);
    DrawCopyPatternPreview(context, record->control, record->dc, record->target, record->x_offset, record->y_offset);
    return 1;
  }
  if (event_code != kEventGreyedState) return 0;
  auto* record = static_cast<GreyedStateEventRecord*>(argument);
  DialogItem* control = record->dialog_item;
  if (control == nullptr) return 0;
  const uint16_t id = control->control_id;
  // Stamp printing prints the stamp chosen in the list: while the printer
  // holds no stamp there is nothing to print, and the switch can only be
  // cleared (a DEVMODE may bring it in ticked).
  if (id == kStampCheck) {
    if (GetStampCount(context) > 0 || GetDialogItemValue(context, control) != 0) return 0;
    SetGreyed(control, record);
    return 1;
  }
  const bool deletes = id == kDeleteButton;
  const bool creates = KindOfButton(id) != nullptr;
  const bool edits = id == kEditButton;
  if (!deletes && !creates && !edits) return 0;
  const DialogItem* box = FindDialogItem(context, record->page, kStampBox);
  // The edit button edits the chosen stamp of the list: with no stamp
  // chosen (an empty list) it has nothing to open.
  if (edits) {
    if (!HasWindow(box) || BoxSelection(box) >= 0) return 0;
    SetGreyed(control, record);
    return 1;
  }
  // Without the list the rules decide; so they do while a deletable stamp
  // is chosen, or while the list has room.
  if (!HasWindow(box)) return 1;
  if (deletes ? BoxSelection(box) >= kKeptStamps : BoxCount(box) < kStampLimit) return 1;
  SetGreyed(control, record);
  return 1;
}
