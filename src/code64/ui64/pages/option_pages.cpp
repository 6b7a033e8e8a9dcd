// Page 1011, the installable options: the option check list (2164), whose
// entries toggle option rows, and the input-tray table (2166), an
// owner-drawn report of the installed trays whose selected tray the paper,
// media, orientation and lock controls below it edit. The rows, the tray
// table and the installed bits are the common library's
// (installable_options.h); this file keeps what touches windows.
#include "code64/ui64/pages/option_pages.h"

#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/installable_options.h"
#include "code64/ui64/pages/general_dialog_pages.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/pictures.h"
#include "code64/ui64/sheet/value_lists.h"
#include "item_numbers.h"
#include "platform/user/commctrl.h"
#include "platform/user/property_sheets.h"
#include "platform/user/user.h"

namespace {

// Controls of the page.
constexpr uint16_t kOptionList = 2164;       // ZKP_IDC_OPTION_CHOICE_OPTION
constexpr uint16_t kTrayTable = 2166;        // ZKP_IDC_OPTION_CHOICE_SOURCE
constexpr uint16_t kTrayPaper = 2168;        // ZKP_IDC_OPTION_CHOICE_PAPERSIZE
constexpr uint16_t kTrayMedia = 2170;        // ZKP_IDC_OPTION_CHOICE_PAPERMEDIA
constexpr uint16_t kFeedFirst = 2173;        // ZKP_RADIOLIST_5: orientation 0
constexpr uint16_t kFeedSecond = 2175;       // ZKP_RADIOLIST_5: orientation 1
constexpr uint16_t kTrayLock = 2551;         // ZKP_IDC_OPTION_CHOICE_TRAYLOCK
constexpr uint16_t kMemory = 2617;           // ZKP_IDC_OPTION_CHOICE_TOTALRAM
constexpr uint16_t kDefaultButton = 2176;    // ZKP_IDC_OPTION_BUTTON_DEFAULT
constexpr uint16_t kQueryButton = 3206;      // asks the printer what it has installed

// The selection-change notification of a list or combo box.
constexpr WORD kSelectionChanged = 1;
constexpr WPARAM kSpace = 32;

// Check-box pictures of the option list: off, off greyed, on, on greyed.
constexpr uint16_t kOptionOff = 7001;
constexpr uint16_t kOptionOffGreyed = 7002;
constexpr uint16_t kOptionOn = 7003;
constexpr uint16_t kOptionOnGreyed = 7004;
// Orientation pictures of the tray table.
constexpr uint16_t kOrientationPicture = 6193;
constexpr uint16_t kOrientationPictureOther = 6194;
// Placement of the pictures: over what the entry's background shows.
constexpr uint32_t kPlaceOverBackground = kPictureOverDrawn;

// Column headings of the tray table: tray, paper size, orientation, media.
constexpr UINT kFirstColumnHeading = 6001;
constexpr int kTrayColumns = 4;
constexpr int kPaperColumn = 1;
constexpr int kOrientationColumn = 2;
constexpr int kMediaColumn = 3;

// The table's value before the first allowed tray is known: the tray value
// of the first tray.
constexpr ItemValue kFirstTrayValue = 2;

// The name a tray's paper, media or the printer's memory shows under while
// the printer has not reported it (a value without a name of its own).
constexpr UINT kNotKnownText = 14550;

// Option keys without a row that grey while no remote output option is
// installed.
constexpr ULONG_PTR kFirstRemoteOptionKey = 285;
constexpr ULONG_PTR kLastRemoteOptionKey = 288;

// The machine feeds the other way round: the orientation pictures swap.
constexpr ItemValue kFeedTypeSwapped = 1;

bool IsGreyed(const DialogItem* control) { return (control->state & kDialogItemGreyedMask) != 0; }

DialogItem* ControlOf(DriverContext* context, PageDescriptor* page, uint16_t control_id) {
  return FindDialogItem(context, page, control_id);
}

bool DrawsContent(const DRAWITEMSTRUCT* item) { return (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0; }

void DrawFocusIfAsked(const DRAWITEMSTRUCT* item) {
  if ((item->itemAction & ODA_FOCUS) != 0 || (item->itemState & ODS_FOCUS) != 0) {
    RECT area = item->rcItem;
    DrawFocusRect(item->hDC, &area);
  }
}

int VerticalCentre(const RECT& area, int text_height) { return (area.bottom - area.top - text_height) / 2 + area.top; }

// A text drawn clipped and opaque into its cell, vertically centred, at x.
void DrawCellText(HDC dc, const RECT& cell, int x, const WCHAR* text) {
  SIZE extent{};
  MeasureText(dc, text, &extent);
  ExtTextOutW(dc, x, VerticalCentre(cell, extent.cy), ETO_CLIPPED | ETO_OPAQUE, &cell, text,
              static_cast<UINT>(std::char_traits<char16_t>::length(text)), nullptr);
}

// Tells the sheet around the page that the settings changed; a page run
// as a dialog of its own has no sheet to tell.
void MarkSheetChanged(const PageDescriptor* page) {
  if (page->window == nullptr || page->modal != 0) return;
  SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

void Repaint(const DialogItem* control) {
  if (control != nullptr && control->window != nullptr) InvalidateRect(control->window, nullptr, FALSE);
}

// ---------------------------------------------------------------- the selected tray

// The tray index of the table's value.
uint32_t SelectedTray(DriverContext* context, PageDescriptor* page) {
  DialogItem* table = ControlOf(context, page, kTrayTable);
  return table != nullptr ? GetListedTrayIndex(context, GetDialogItemValue(context, table)) : 0;
}

ItemNumber SelectedTrayItem(DriverContext* context, PageDescriptor* page, TrayField field) {
  return GetTrayItem(field, SelectedTray(context, page));
}

void SetControlValue(DriverContext* context, PageDescriptor* page, uint16_t control_id, ItemValue value) {
  if (DialogItem* control = ControlOf(context, page, control_id)) SetDialogItemValue(context, control, value);
}

// A combo box whose value none of its entries holds (a tray's paper or
// media, or the memory, that the printer has not reported) gets an entry
// of its own for it, which the box then shows: the value's name, or "Not known" while the
// printer has not reported it (stored 0) or the value has no name.
// Otherwise the box would show nothing at all.
void ShowUnlistedValue(DriverContext* context, HWND combo, ItemValue value, bool reported) {
  if (combo == nullptr) return;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (static_cast<uint32_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) ==
        static_cast<uint32_t>(value)) {
      return;
    }
  }
  WCHAR* label = context->state->scratch;
  label[0] = 0;
  if (reported && value != 0) LoadResourceString(context, static_cast<UINT>(value), label, kScratchTextChars, 0);
  if (label[0] == 0) LoadResourceString(context, kNotKnownText, label, kScratchTextChars, 0);
  const LRESULT entry = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
  if (entry < 0) return;
  SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(entry), static_cast<LPARAM>(value));
  if (SendMessageW(combo, CB_GETCURSEL, 0, 0) < 0) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
}

// The paper or media control shows the selected tray's value.
void ShowTrayValue(DriverContext* context, PageDescriptor* page, uint16_t control_id, TrayField field) {
  DialogItem* control = ControlOf(context, page, control_id);
  if (control == nullptr) return;
  const ItemNumber item = SelectedTrayItem(context, page, field);
  const ItemValue value = GetItemValueMapped(context, item);
  SetDialogItemValue(context, control, value);
  ShowUnlistedValue(context, control->window, value, GetItemValue(context, item) != 0);
}

// The selected tray's values go to the paper, media, orientation and lock
// controls.
void ShowSelectedTray(DriverContext* context, PageDescriptor* page) {
  const uint32_t tray = SelectedTray(context, page);
  ShowTrayValue(context, page, kTrayPaper, TrayField::kPaper);
  ShowTrayValue(context, page, kTrayMedia, TrayField::kMedia);
  const bool second = GetItemValue(context, GetTrayItem(TrayField::kOrientation, tray)) != 0;
  SetControlValue(context, page, kFeedFirst, second ? kFeedSecond : kFeedFirst);
  SetControlValue(context, page, kTrayLock, GetItemValue(context, GetTrayItem(TrayField::kLock, tray)));
}

// ---------------------------------------------------------------- the tray table

bool HasColumns(HWND table) {
  WCHAR heading[2] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = heading;
  column.cchTextMax = 2;
  return SendMessageW(table, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&column)) != FALSE;
}

void InsertColumns(DriverContext* context, HWND table) {
  RECT client{};
  GetClientRect(table, &client);
  const int width = (client.right - client.left) / kTrayColumns;
  WCHAR* heading = context->state->scratch;
  for (int i = 0; i < kTrayColumns; ++i) {
    LoadResourceString(context, kFirstColumnHeading + static_cast<UINT>(i), heading, kScratchTextChars, 0);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = width;
    column.pszText = heading;
    column.iSubItem = i;
    SendMessageW(table, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
}

void InsertTrayRow(DriverContext* context, HWND table, uint16_t tray_value, bool selected) {
  WCHAR* text = context->state->scratch;
  LoadResourceString(context, tray_value, text, kScratchTextChars, 0);
  LVITEMW row{};
  row.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
  row.iItem = static_cast<int>(SendMessageW(table, LVM_GETITEMCOUNT, 0, 0));
  row.pszText = text;
  row.lParam = tray_value;
  row.state = selected ? LVIS_SELECTED : 0;
  row.stateMask = LVIS_SELECTED;
  SendMessageW(table, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&row));
}

// WM_INITDIALOG of the table: the columns, one row per allowed tray (the
// first selected), the installed bits and the selected tray's values. The
// trays are the values of the table's list, each named by its own string.
// The engine never fills the table itself, so the message is always taken.
LONG_PTR BuildTrayTable(DriverContext* context, PageDescriptor* page, DialogItem* table) {
  HWND window = table->window;
  if (window == nullptr || context->state->engine.refresh_guard != 0 ||
      SendMessageW(window, LVM_GETITEMCOUNT, 0, 0) > 0) {
    return 1;
  }
  // A table emptied for a rebuild keeps its columns.
  if (!HasColumns(window)) InsertColumns(context, window);
  SetDialogItemValue(context, table,
                     table->descriptor != nullptr ? MapItemValue(context, table->descriptor, kFirstTrayValue)
                                                  : kFirstTrayValue);
  const ItemNode* list = table->node != nullptr ? table->node : GetTrayListNode(context);
  const std::vector<uint16_t> trays = UpdateInstalledTrays(context, list);
  if (!trays.empty()) SetDialogItemValue(context, table, trays.front());
  const auto selected = static_cast<uint16_t>(GetDialogItemValue(context, table));
  for (const uint16_t tray_value : trays) InsertTrayRow(context, window, tray_value, tray_value == selected);
  ShowSelectedTray(context, page);
  return 1;
}

// Empties the table and lets the engine build it again.
void RebuildTrayTable(DriverContext* context, PageDescriptor* page) {
  DialogItem* table = ControlOf(context, page, kTrayTable);
  if (table == nullptr || table->window == nullptr) return;
  SendMessageW(table->window, LVM_DELETEALLITEMS, 0, 0);
  InitControlByType(context, page, table);
}

// The name of a tray's paper size or media type: the string of the item's
// UI value.
void LoadTrayValueName(DriverContext* context, ItemNumber item, WCHAR* text) {
  LoadResourceString(context, static_cast<UINT>(GetItemValueMapped(context, item)), text, kScratchTextChars, 0);
}

uint16_t OrientationPicture(DriverContext* context, uint32_t tray) {
  const bool turned = GetItemValue(context, GetTrayItem(TrayField::kOrientation, tray)) != 0;
  const bool swapped = GetItemValue(context, items::tdmMachineTypeFeed) == kFeedTypeSwapped;
  return turned == swapped ? kOrientationPictureOther : kOrientationPicture;
}

LONG_PTR DrawTrayRow(DriverContext* context, PageDescriptor* page, DialogItem* table, const DRAWITEMSTRUCT* item) {
  if (DrawsContent(item)) {
    HDC dc = item->hDC;
    const EntryColours colours = OwnerDrawColours(IsGreyed(table), (item->itemState & ODS_SELECTED) != 0);
    const COLORREF background = GetSysColor(colours.background);
    const COLORREF previous_background = SetBkColor(dc, background);
    const COLORREF previous_text = SetTextColor(dc, GetSysColor(colours.foreground));
    const uint32_t tray = GetListedTrayIndex(context, static_cast<ItemValue>(item->itemData));
    WCHAR* text = context->state->scratch;
    int left = item->rcItem.left;
    for (int column = 0; column < kTrayColumns; ++column) {
      const auto width = static_cast<int>(SendMessageW(table->window, LVM_GETCOLUMNWIDTH, column, 0));
      const RECT cell{left, item->rcItem.top, left + width, item->rcItem.bottom};
      left += width;
      text[0] = 0;
      if (column == kOrientationColumn) {
        FillSolidRect(dc, &cell, background);
        RECT area = cell;
        DrawPictureBitmap(context, page, table, dc, &area, 0, 0, OrientationPicture(context, tray),
                          kPlaceOverBackground, 1);
        continue;
      }
      if (column == kPaperColumn) {
        LoadTrayValueName(context, GetTrayItem(TrayField::kPaper, tray), text);
      } else if (column == kMediaColumn) {
        LoadTrayValueName(context, GetTrayItem(TrayField::kMedia, tray), text);
      } else {
        LVITEMW row{};
        row.iSubItem = 0;
        row.pszText = text;
        row.cchTextMax = kScratchTextChars;
        SendMessageW(table->window, LVM_GETITEMTEXTW, item->itemID, reinterpret_cast<LPARAM>(&row));
      }
      DrawCellText(dc, cell, cell.left, text);
    }
    SetTextColor(dc, previous_text);
    SetBkColor(dc, previous_background);
  }
  DrawFocusIfAsked(item);
  return 1;
}

// LVN_ITEMCHANGED: the chapters check their trays again; a newly selected
// tray becomes the table's value and its values are shown.
LONG_PTR OnTrayChanged(DriverContext* context, PageDescriptor* page, DialogItem* table, const NMLISTVIEW* change) {
  SendChapterRecheckEvent(context);
  if ((change->uNewState & LVIS_SELECTED) == 0) return 1;
  const auto tray_value = static_cast<ItemValue>(static_cast<uint64_t>(change->lParam));
  if (tray_value == GetDialogItemValue(context, table)) return 1;
  SetDialogItemValue(context, table, tray_value);
  ShowSelectedTray(context, page);
  RefreshPageControls(context, page, 0);
  return 1;
}

// ---------------------------------------------------------------- the option list

// The list box ends its own click (it lets the mouse go) before the
// release is taken from it.
void EndListClick(const DialogItem* list, UINT message, UINT_PTR wparam, LONG_PTR lparam) {
  if (message != WM_LBUTTONUP || list->window == nullptr) return;
  WNDPROC next = list->saved_window_procedure;
  if (next == nullptr) next = reinterpret_cast<WNDPROC>(GetClassLongPtrW(list->window, GCLP_WNDPROC));
  if (next != nullptr) CallWindowProcW(next, list->window, message, wparam, lparam);
}

// The option list: one entry per row of the option table in use that the
// model describes, its key as item data. The list binds no item, so the engine only subclasses it.
LONG_PTR FillOptionList(DriverContext* context, DialogItem* list) {
  if (list->window == nullptr) return 0;
  SendMessageW(list->window, LB_RESETCONTENT, 0, 0);
  const OptionRow* table = GetListedOptionRowTable();
  WCHAR* label = context->state->scratch;
  for (const OptionRow* row = table; row != nullptr && row->key != 0; ++row) {
    if (!IsOptionRowListed(context, row)) continue;
    LoadResourceString(context, row->key, label, kScratchTextChars, 0);
    const LRESULT entry = SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
    if (entry >= 0) SendMessageW(list->window, LB_SETITEMDATA, static_cast<WPARAM>(entry), row->key);
  }
  return 0;
}

// A click or the space key on the option list toggles the selected entry's
// row; the list's selection change then runs as the engine's, and the sheet
// learns of a change, whether or not anything was toggled.
LONG_PTR ToggleSelectedOption(DriverContext* context, PageDescriptor* page, DialogItem* list) {
  const LRESULT selected = list->window != nullptr ? SendMessageW(list->window, LB_GETCURSEL, 0, 0) : LB_ERR;
  const auto key = selected >= 0 ? static_cast<uint32_t>(SendMessageW(list->window, LB_GETITEMDATA,
                                                                      static_cast<WPARAM>(selected), 0))
                                 : 0u;
  if (key != 0 && !IsGreyed(list)) {
    const int flags = ToggleListedOption(context, key);
    if (flags > 0 && (flags & kOptionRepaintList) != 0) Repaint(list);
    if (flags > 0 && (flags & kOptionRebuildTrays) != 0) RebuildTrayTable(context, page);
  }
  SetItemValue(context, items::wdmItem1633, 0);
  DispatchControlCommand(context, page, list, MAKEWPARAM(list->control_id, kSelectionChanged),
                         reinterpret_cast<LPARAM>(list->window));
  MarkSheetChanged(page);
  RefreshPageControls(context, page, 0);
  return 1;
}

uint16_t OptionPicture(bool on, bool greyed) {
  if (on) return greyed ? kOptionOnGreyed : kOptionOn;
  return greyed ? kOptionOffGreyed : kOptionOff;
}

LONG_PTR DrawOptionRow(DriverContext* context, PageDescriptor* page, DialogItem* list, const DRAWITEMSTRUCT* item) {
  if (DrawsContent(item) && item->itemData != 0) {
    HDC dc = item->hDC;
    bool greyed = IsGreyed(list);
    bool on = false;
    if (const OptionRow* row = FindListedOptionRow(static_cast<uint32_t>(item->itemData))) {
      greyed = greyed || IsOptionRowGreyed(context, row, UsesConditionalOptionRows());
      on = IsOptionRowOn(context, row);
    } else if (item->itemData >= kFirstRemoteOptionKey && item->itemData <= kLastRemoteOptionKey) {
      greyed = greyed || GetItemValue(context, items::tdmOutputOptionTypeRemote) == 0;
    }
    const EntryColours colours = OwnerDrawColours(greyed, false);
    const COLORREF background = GetSysColor(colours.background);
    RECT area = item->rcItem;
    FillSolidRect(dc, &area, background);
    const COLORREF previous_background = SetBkColor(dc, background);
    const COLORREF previous_text = SetTextColor(dc, GetSysColor(colours.foreground));

    WCHAR* label = context->state->scratch;
    LoadResourceString(context, static_cast<UINT>(item->itemData), label, kScratchTextChars, 0);
    SIZE extent{};
    MeasureText(dc, label, &extent);
    DrawCellText(dc, area, area.left + 2 * extent.cy, label);
    DrawPictureBitmap(context, page, list, dc, &area, 0, 0, OptionPicture(on, greyed), kPlaceOverBackground, 1);

    SetTextColor(dc, previous_text);
    SetBkColor(dc, previous_background);
  }
  DrawFocusIfAsked(item);
  return 1;
}

// ---------------------------------------------------------------- the selected tray's controls


// The paper-size and media lists of the selected tray: the model's paper
// sizes and media types, whatever the rules of the document say of them;
// the entry of the control's value is selected. The engine has no list of
// its own for them, so the message is taken.
LONG_PTR FillTrayChoice(DriverContext* context, PageDescriptor* page, DialogItem* control, const ItemNode* list,
                        TrayField field) {
  HWND combo = control->window;
  if (combo == nullptr) return 1;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  const ItemValue current = GetDialogItemValue(context, control);
  WCHAR* label = context->state->scratch;
  for (const void* record = GetNodeValueRecords(list); record != nullptr; record = GetNextValueRecord(list, record)) {
    const int32_t value = GetValueRecordValue(list, record, nullptr);
    if (value == 0) break;
    LoadResourceString(context, static_cast<UINT>(value), label, kScratchTextChars, 0);
    const LRESULT entry = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
    if (entry < 0) continue;
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(entry), value);
    if (static_cast<ItemValue>(value) == current) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  }
  ShowUnlistedValue(context, combo, current, GetItemValue(context, SelectedTrayItem(context, page, field)) != 0);
  return 1;
}

// The memory list: the engine fills it from the sizes the model offers;
// a size the printer has not reported is shown as such.
LONG_PTR FillMemoryChoice(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  FillValueCombo(context, page, control);
  ShowUnlistedValue(context, control->window, GetDialogItemValue(context, control),
                    GetItemValue(context, items::tdmPrinterMemory) != 0);
  return 1;
}

LONG_PTR OnInitControl(DriverContext* context, PageDescriptor* page, DialogItem* control) {
  switch (control->control_id) {
    case kTrayTable: return BuildTrayTable(context, page, control);
    case kOptionList: return FillOptionList(context, control);
    case kTrayPaper: return FillTrayChoice(context, page, control, GetTrayPaperListNode(context), TrayField::kPaper);
    case kTrayMedia: return FillTrayChoice(context, page, control, GetTrayMediaListNode(context), TrayField::kMedia);
    case kMemory: return FillMemoryChoice(context, page, control);
    default: return 0;
  }
}

// Paper size or media type: the engine takes the choice, then the tray
// keeps it.
LONG_PTR OnTrayChoice(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                      LONG_PTR lparam, TrayField field) {
  if (HIWORD(wparam) != kSelectionChanged) return 0;
  DispatchControlCommand(context, page, control, wparam, lparam);
  SetItemValueMapped(context, SelectedTrayItem(context, page, field), GetDialogItemValue(context, control));
  Repaint(ControlOf(context, page, kTrayTable));
  return 1;
}

LONG_PTR OnTrayLock(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                    LONG_PTR lparam) {
  DispatchControlCommand(context, page, control, wparam, lparam);
  SetItemValue(context, SelectedTrayItem(context, page, TrayField::kLock), GetDialogItemValue(context, control));
  Repaint(ControlOf(context, page, kTrayTable));
  return 1;
}

// The feed radios: the chosen radio is the selected tray's orientation. A
// command takes the engine's handling first and always stores it; a paint
// stores it only when it differs. A radio value that names neither radio
// (the table was never built) leaves the tray alone.
LONG_PTR OnFeedRadio(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message, UINT_PTR wparam,
                     LONG_PTR lparam) {
  const bool command = message == WM_COMMAND;
  if (command) DispatchControlCommand(context, page, control, wparam, lparam);
  const ItemValue chosen = GetDialogItemValue(context, control);
  if (chosen == kFeedFirst || chosen == kFeedSecond) {
    const ItemNumber item = SelectedTrayItem(context, page, TrayField::kOrientation);
    const ItemValue orientation = chosen == kFeedFirst ? 0 : 1;
    if (command || GetItemValue(context, item) != orientation) {
      SetItemValue(context, item, orientation);
      Repaint(ControlOf(context, page, kTrayTable));
    }
  }
  if (!command) return 0;
  MarkSheetChanged(page);
  RefreshPageControls(context, page, 1);
  return 1;
}

LONG_PTR OnDefaultButton(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                         LONG_PTR lparam) {
  DispatchControlCommand(context, page, control, wparam, lparam);
  MarkSheetChanged(page);
  Repaint(ControlOf(context, page, kOptionList));
  RebuildTrayTable(context, page);
  RefreshPageControls(context, page, 1);
  return 1;
}

// Get configuration: the printer is asked which options and trays it has
// installed, as the Configuration page's button asks it, and the option
// list and tray table show its answer; after a failed query they stay as
// they were.
LONG_PTR OnQueryButton(DriverContext* context, PageDescriptor* page, UINT_PTR wparam) {
  if (HIWORD(wparam) != BN_CLICKED) return 0;
  if (!AskDeviceConfiguration(context, page->window)) return 1;
  MarkSheetChanged(page);
  Repaint(ControlOf(context, page, kOptionList));
  RebuildTrayTable(context, page);
  RefreshPageControls(context, page, 1);
  return 1;
}

LONG_PTR OnCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam,
                   LONG_PTR lparam) {
  switch (control->control_id) {
    case kTrayTable: return 1;
    case kTrayPaper: return OnTrayChoice(context, page, control, wparam, lparam, TrayField::kPaper);
    case kTrayMedia: return OnTrayChoice(context, page, control, wparam, lparam, TrayField::kMedia);
    case kTrayLock: return OnTrayLock(context, page, control, wparam, lparam);
    case kFeedFirst:
    case kFeedSecond: return OnFeedRadio(context, page, control, WM_COMMAND, wparam, lparam);
    case kDefaultButton: return OnDefaultButton(context, page, control, wparam, lparam);
    case kQueryButton: return OnQueryButton(context, page, wparam);
    default: return 0;
  }
}

}  // namespace

LONG_PTR OptionListItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                            UINT_PTR wparam, LONG_PTR lparam) {
  if (context == nullptr || context->state == nullptr || page == nullptr || control == nullptr) return 0;
  const uint16_t id = control->control_id;
  switch (message) {
    case WM_INITDIALOG:
      return OnInitControl(context, page, control);
    case WM_LBUTTONUP:
      if (id != kOptionList) return 0;
      EndListClick(control, message, wparam, lparam);
      return ToggleSelectedOption(context, page, control);
    case WM_CHAR:
      return id == kOptionList && wparam == kSpace ? ToggleSelectedOption(context, page, control) : 0;
    case WM_PAINT:
      return id == kFeedFirst || id == kFeedSecond ? OnFeedRadio(context, page, control, message, wparam, lparam) : 0;
    case WM_COMMAND:
      return LOWORD(wparam) == id ? OnCommand(context, page, control, wparam, lparam) : 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      if (LOWORD(wparam) != id || id != kTrayTable || header == nullptr || header->code != LVN_ITEMCHANGED) return 0;
      return OnTrayChanged(context, page, control, reinterpret_cast<const NMLISTVIEW*>(lparam));
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item == nullptr || item->hDC == nullptr || item->CtlID != id) return 0;
      if (id == kOptionList) return DrawOptionRow(context, page, control, item);
      if (id == kTrayTable) return DrawTrayRow(context, page, control, item);
      return 0;
    }
    default:
      return 0;
  }
}

LONG_PTR OptionListHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                        UINT_PTR wparam, LONG_PTR lparam, void* /*private_data*/) {
  if (page == nullptr || page->page_id != kPageOption) return 0;
  return OptionListItemHook(context, page, control, message, wparam, lparam);
}
