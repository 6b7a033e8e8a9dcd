// Pages 1009 and 4004, the TrueType substitution table: the TrueType list
// (2385) shows each installed TrueType face with the device font printed in
// its place, the device-font list (2384) the printer's fonts. Choosing a
// device font for the selected face changes the table at once; on page
// 4004, and while the sheet edits a document's settings, the device list is
// greyed and only follows the TrueType selection. The entry texts and the
// table built from them are the common library's (font_substitution.h);
// this file keeps what touches windows.
#include "code64/ui64/pages/font_substitution_pages.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/store/printer_font_lists.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/page_ids.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/store/font_substitution.h"
#include "code64/ui64/pages/font_lists.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "platform/gdi/gdi32.h"
#include "platform/user/property_sheets.h"
#include "platform/user/user.h"

namespace {

// Controls of the pages (the lists have the same ids on both).
constexpr uint16_t kTrueTypeList = 2385;     // ZKP_IDC_TTF_CHOICE_TTF
constexpr uint16_t kDeviceFontList = 2384;   // ZKP_IDC_TTF_CHOICE_DEVICEFONT
constexpr uint16_t kSelectedFace = 2383;     // ZKP_IDC_TTF_SELECT_TTF, page 1009
constexpr uint16_t kUserSelectedFace = 2291;  // ZKP_IDC_USER_TTF_SELECT_TTF, page 4004
constexpr uint16_t kDefaultButton = 2386;    // ZKP_IDC_TTF_BUTTON_DEFAULT, page 1009

// Device fonts whose names begin with this are vertical variants.
constexpr char16_t kVerticalFacePrefix = u'@';

bool IsGreyed(const DialogItem* control) { return (control->state & kDialogItemGreyedMask) != 0; }

// A control's window, found in the page window: while the page starts,
// controls after the one being filled have no window in their records yet.
HWND WindowOf(DriverContext* context, PageDescriptor* page, uint16_t control_id) {
  if (page->window != nullptr) return GetDlgItem(page->window, control_id);
  const DialogItem* control = FindDialogItem(context, page, control_id);
  return control != nullptr ? control->window : nullptr;
}

// The text of a list entry; false when the list reports an error.
bool ReadEntry(HWND list, LRESULT index, std::u16string* text) {
  if (list == nullptr || index < 0) return false;
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return false;
  std::vector<WCHAR> buffer(static_cast<size_t>(length) + 1, 0);
  const LRESULT copied =
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  if (copied < 0) return false;
  text->assign(buffer.data(), static_cast<size_t>(copied < length ? copied : length));
  return true;
}

// The first entry whose text equals `text` exactly (case included), or -1.
LRESULT FindExactEntry(HWND list, std::u16string_view text) {
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  std::u16string entry;
  for (LRESULT i = 0; i < count; ++i) {
    if (ReadEntry(list, i, &entry) && entry == text) return i;
  }
  return -1;
}

// The selected-face edit of the page.
void ShowSelectedFace(DriverContext* context, PageDescriptor* page, std::u16string_view face_part) {
  const uint16_t edit_id = page->page_id == kPageUserSubstitution ? kUserSelectedFace : kSelectedFace;
  HWND edit = WindowOf(context, page, edit_id);
  if (edit == nullptr) return;
  const std::u16string text(face_part);
  SetWindowTextW(edit, text.c_str());
}

// Tells the sheet around the page that the settings changed; a page run
// as a dialog of its own has no sheet to tell (the sub-dialog's caller
// tells its sheet when the dialog is accepted).
void MarkSheetChanged(const PageDescriptor* page) {
  if (page->window == nullptr || page->modal != 0) return;
  SendMessageW(GetParent(page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(page->window), 0);
}

// ---------------------------------------------------------------- drawing

bool DrawsContent(const DRAWITEMSTRUCT* item) { return (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0; }

void DrawFocusIfAsked(const DRAWITEMSTRUCT* item) {
  if ((item->itemAction & ODA_FOCUS) != 0 || (item->itemState & ODS_FOCUS) != 0) {
    RECT area = item->rcItem;
    DrawFocusRect(item->hDC, &area);
  }
}

// A text drawn clipped and opaque into its cell at the cell's left,
// vertically centred.
void DrawCellText(HDC dc, const RECT& cell, std::u16string_view text) {
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &extent);
  const int y = (cell.bottom - cell.top - extent.cy) / 2 + cell.top;
  ExtTextOutW(dc, cell.left, y, ETO_CLIPPED | ETO_OPAQUE, &cell, text.data(), static_cast<UINT>(text.size()),
              nullptr);
}

void DrawLine(HDC dc, int from_x, int from_y, int to_x, int to_y) {
  MoveToEx(dc, from_x, from_y, nullptr);
  LineTo(dc, to_x, to_y);
}

// An entry of either list: the TrueType list shows the face part in the
// left half and the device font in the right half, divided by a vertical
// rule and underlined; the device list shows the name.
LONG_PTR DrawEntry(const DialogItem* control, const DRAWITEMSTRUCT* item) {
  std::u16string entry;
  if (DrawsContent(item) && ReadEntry(control->window, static_cast<LRESULT>(item->itemID), &entry)) {
    HDC dc = item->hDC;
    const RECT& area = item->rcItem;
    const EntryColours colours = OwnerDrawColours(IsGreyed(control), (item->itemState & ODS_SELECTED) != 0);
    const COLORREF previous_background = SetBkColor(dc, GetSysColor(colours.background));
    SetTextColor(dc, GetSysColor(colours.foreground));
    if (control->control_id == kTrueTypeList) {
      const int middle = (area.left + area.right) / 2;
      DrawCellText(dc, RECT{area.left, area.top, middle, area.bottom}, SubstitutionEntryFacePart(entry));
      DrawLine(dc, middle - 1, area.top, middle - 1, area.bottom);
      DrawCellText(dc, RECT{middle, area.top, area.right, area.bottom}, SubstitutionEntryDevice(entry));
      DrawLine(dc, area.left, area.bottom - 1, area.right, area.bottom - 1);
    } else {
      const std::u16string_view name(entry);
      DrawCellText(dc, area, name.substr(0, std::min(name.size(), kSubstitutionNameChars)));
    }
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    SetBkColor(dc, previous_background);
  }
  DrawFocusIfAsked(item);
  return 1;
}

// ---------------------------------------------------------------- the lists

// Fills the TrueType list from the TrueType families of the desktop, each
// entry naming the device font the table pairs with the face; the first
// entry is selected and shown, and the device list goes back to its top
// with nothing selected.
LONG_PTR FillTrueTypeList(DriverContext* context, PageDescriptor* page, DialogItem* list) {
  HWND window = list->window;
  if (window == nullptr) return 1;
  SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  SendMessageW(window, LB_RESETCONTENT, 0, 0);
  HWND desktop = GetDesktopWindow();
  if (HDC dc = GetDC(desktop); dc != nullptr) {
    FontEnumRecord record{};
    record.context = context;
    record.control = list;
    EnumFontFamiliesW(dc, nullptr, EnumTrueTypeFontProc, reinterpret_cast<LPARAM>(&record));
    ReleaseDC(desktop, dc);
  }
  SendMessageW(window, WM_SETREDRAW, TRUE, 0);
  SendMessageW(window, LB_SETCURSEL, 0, 0);
  std::u16string first;
  ReadEntry(window, 0, &first);
  ShowSelectedFace(context, page, SubstitutionEntryFacePart(first));
  if (HWND devices = WindowOf(context, page, kDeviceFontList); devices != nullptr) {
    SendMessageW(devices, LB_SETTOPINDEX, 0, 0);
    SendMessageW(devices, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  }
  InvalidateRect(window, nullptr, TRUE);
  return 1;
}

// Fills the device list with the device and option fonts, without the
// vertical variants.
LONG_PTR FillDeviceFontList(DriverContext* context, DialogItem* list) {
  HWND window = list->window;
  if (window == nullptr) return 1;
  SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  SendMessageW(window, LB_RESETCONTENT, 0, 0);
  const int32_t count = CountDeviceFonts(context);
  for (int32_t i = 0; i < count; ++i) {
    const std::u16string name = GetDeviceFontName(context, i);
    if (!name.empty() && name.front() == kVerticalFacePrefix) continue;
    SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
  SendMessageW(window, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(window, nullptr, TRUE);
  return 1;
}

// A new TrueType selection: its face goes to the edit and the device list
// selects the face's device font (scrolled to the top of a greyed list,
// which the user cannot scroll). A device font the list lacks leaves the
// device selection as it was.
LONG_PTR FollowSelectedFace(DriverContext* context, PageDescriptor* page, DialogItem* list) {
  std::u16string entry;
  if (!ReadEntry(list->window, SendMessageW(list->window, LB_GETCURSEL, 0, 0), &entry)) return 1;
  ShowSelectedFace(context, page, SubstitutionEntryFacePart(entry));
  const DialogItem* devices = FindDialogItem(context, page, kDeviceFontList);
  HWND device_window = WindowOf(context, page, kDeviceFontList);
  if (devices == nullptr || device_window == nullptr) return 1;
  const LRESULT match = FindExactEntry(device_window, SubstitutionEntryDevice(entry));
  if (match < 0) return 1;
  SendMessageW(device_window, LB_SETCURSEL, static_cast<WPARAM>(match), 0);
  if (IsGreyed(devices)) SendMessageW(device_window, LB_SETTOPINDEX, static_cast<WPARAM>(match), 0);
  return 1;
}

// Puts `text` in place of the entry at `index` and selects it again.
bool ReplaceEntry(HWND list, LRESULT index, const std::u16string& text) {
  if (SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str())) < 0) {
    return false;
  }
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(index + 1), 0);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  return true;
}

// A device font chosen for the selected face: the entry names it (put in
// place of the old entry, selected again), the table is rebuilt and the
// sheet learns of the change. A table that cannot be rebuilt stays, and so
// does the entry that shows it.
LONG_PTR PairSelectedFace(DriverContext* context, PageDescriptor* page, DialogItem* devices) {
  HWND list = WindowOf(context, page, kTrueTypeList);
  if (list == nullptr || devices->window == nullptr) return 1;
  const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  const LRESULT device = SendMessageW(devices->window, LB_GETCURSEL, 0, 0);
  std::u16string entry;
  std::u16string device_name;
  if (selected < 0 || device < 0 || !ReadEntry(list, selected, &entry) ||
      !ReadEntry(devices->window, device, &device_name)) {
    return 1;
  }
  if (!ReplaceEntry(list, selected, ReplaceSubstitutionEntryDevice(entry, device_name))) return 1;
  if (!BuildFontSubstitutionTable(context, list)) {
    ReplaceEntry(list, selected, entry);
    return 1;
  }
  MarkSheetChanged(page);
  return 1;
}

// Default: the model's table comes back (a table set without pairs is
// reloaded from printer data) and the TrueType list shows it.
LONG_PTR RestoreDefaultTable(DriverContext* context, PageDescriptor* page) {
  SetFontSubstitutionTable(context, 0, nullptr);
  if (DialogItem* list = FindDialogItem(context, page, kTrueTypeList); list != nullptr) {
    InitControlByType(context, page, list);
  }
  MarkSheetChanged(page);
  RefreshPageControls(context, page, 1);
  return 1;
}

LONG_PTR OnCommand(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT_PTR wparam) {
  const WORD notification = HIWORD(wparam);
  switch (control->control_id) {
    case kTrueTypeList:
      return notification == LBN_SELCHANGE ? FollowSelectedFace(context, page, control) : 0;
    case kDeviceFontList:
      return notification == LBN_SELCHANGE ? PairSelectedFace(context, page, control) : 0;
    case kDefaultButton:
      // Page 4004 cannot change the table.
      if (page->page_id != kPageSubstitution || notification != BN_CLICKED) return 0;
      return RestoreDefaultTable(context, page);
    default:
      return 0;
  }
}

}  // namespace

bool BuildFontSubstitutionTable(DriverContext* context, HWND list) {
  if (context == nullptr || list == nullptr) return false;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  if (count < 0) return false;
  std::vector<std::u16string> entries;
  std::u16string entry;
  for (LRESULT i = 0; i < count && ReadEntry(list, i, &entry); ++i) entries.push_back(entry);
  return StoreSubstitutionEntries(context, entries);
}

LONG_PTR FontSubstitutionItemHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                  UINT_PTR wparam, LONG_PTR lparam) {
  if (context == nullptr || context->state == nullptr || page == nullptr || control == nullptr) return 0;
  const uint16_t id = control->control_id;
  switch (message) {
    case WM_INITDIALOG:
      if (id == kTrueTypeList) return FillTrueTypeList(context, page, control);
      if (id == kDeviceFontList) return FillDeviceFontList(context, control);
      return 0;
    case WM_COMMAND:
      return LOWORD(wparam) == id ? OnCommand(context, page, control, wparam) : 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (item == nullptr || item->hDC == nullptr || item->CtlID != id) return 0;
      if (id != kTrueTypeList && id != kDeviceFontList) return 0;
      return DrawEntry(control, item);
    }
    default:
      return 0;
  }
}

LONG_PTR FontSubstitutionDialogHook(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                                    UINT_PTR wparam, LONG_PTR lparam, void* /*private_data*/) {
  if (page == nullptr || (page->page_id != kPageSubstitution && page->page_id != kPageUserSubstitution)) return 0;
  return FontSubstitutionItemHook(context, page, control, message, wparam, lparam);
}
