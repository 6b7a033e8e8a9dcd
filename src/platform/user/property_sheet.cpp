// Property sheets: page handles, the sheet frame built from a template of
// its own (tab control, OK, Cancel, Apply Now, Help), pages created the
// first time they are shown, and the notifications and messages between the
// sheet and its pages.

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/dialog_template.h"
#include "platform/user/ui_texts.h"
#include "platform/user/property_sheet_internal.h"
#include "platform/user/user_internal.h"

using namespace standin::ui::detail;

// A page handle: a copy of the caller's description (its dwSize bytes, and
// never less than the whole structure so every field can be read).
struct HPROPSHEETPAGE__ {
  std::vector<BYTE> bytes;
  // Valid until the page is deleted, as the bytes are sized once, at creation.
  PROPSHEETPAGEW* description() { return reinterpret_cast<PROPSHEETPAGEW*>(bytes.data()); }
};

namespace {

// A description may carry the caller's own data after the structure; more
// than this is refused as nonsense.
constexpr DWORD kMaxPageDescription = 0x10000;
// In-memory page templates carry no size; they are read up to this bound,
// as the dialog manager reads them.
constexpr size_t kIndirectTemplateBound = 0x10000;
// Counted against the header's nPages.
constexpr UINT kMaxPages = 100;

// Allocated once and never destroyed, so pages can still be created or freed during shutdown.
std::mutex& PagesMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

// The handles given out and not yet freed. Callers hold PagesMutex while they touch the set.
std::set<HPROPSHEETPAGE>& LivePages() {
  static auto* pages = new std::set<HPROPSHEETPAGE>();
  return *pages;
}

// Compares the handle by value without following it, so it can be asked about a pointer that was
// freed or never was a page.
bool IsLive(HPROPSHEETPAGE page) {
  std::lock_guard lock(PagesMutex());
  return LivePages().count(page) != 0;
}

void FreePage(HPROPSHEETPAGE page) {
  {
    std::lock_guard lock(PagesMutex());
    // Leaving the set decides who frees the page: of two calls for one handle, only the first goes
    // on to the callback and the delete.
    if (LivePages().erase(page) == 0) return;
  }
  PROPSHEETPAGEW* description = page->description();
  // The callback runs outside the lock, since it may create or destroy pages and std::mutex cannot
  // be taken twice by one thread. The description is still alive because the delete comes last.
  if ((description->dwFlags & PSP_USECALLBACK) && description->pfnCallback != nullptr) {
    description->pfnCallback(nullptr, PSPCB_RELEASE, description);
  }
  delete page;
}

// Text fields hold either a string or a resource number packed into the pointer. A number is
// loaded from the module, up to 255 characters; null or a failed load gives an empty string.
std::u16string ResourceText(HINSTANCE instance, LPCWSTR text) {
  if (text == nullptr) return {};
  if (IS_INTRESOURCE(text)) {
    WCHAR buffer[256] = {};
    const int length =
        LoadStringW(instance, static_cast<UINT>(reinterpret_cast<uintptr_t>(text)), buffer, 256);
    return std::u16string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
  }
  return std::u16string(text);
}

// The template of a page: the caller's memory, or a dialog resource of the
// page's module with its size.
std::span<const BYTE> PageTemplate(const PROPSHEETPAGEW& page) {
  if (page.dwFlags & PSP_DLGINDIRECT) {
    if (page.pResource == nullptr) return {};
    return std::span<const BYTE>(reinterpret_cast<const BYTE*>(page.pResource), kIndirectTemplateBound);
  }
  // An empty span is the one answer for every failure: no template name, no such resource, or a
  // resource without bytes.
  if (page.pszTemplate == nullptr) return {};
  HRSRC resource = FindResourceW(page.hInstance, page.pszTemplate, RT_DIALOG);
  if (resource == nullptr) return {};
  const void* bytes = LockResource(LoadResource(page.hInstance, resource));
  const DWORD size = SizeofResource(page.hInstance, resource);
  if (bytes == nullptr || size == 0) return {};
  return std::span<const BYTE>(static_cast<const BYTE*>(bytes), size);
}

// A page starts with no window and not failed. EnsurePage settles it once, by filling in either
// the window or the failed flag.
struct SheetPage {
  HPROPSHEETPAGE handle = nullptr;
  HWND window = nullptr;
  bool failed = false;  // could not be created; never tried again
  std::u16string title;
};

// The state of one run. It lives on the stack of PropertySheetW for the whole modal run, and
// SheetProc reaches it through DWLP_USER.
struct Sheet {
  DWORD flags = 0;
  HWND window = nullptr;
  HWND tab = nullptr;
  HWND ok = nullptr;
  HWND cancel = nullptr;
  HWND apply = nullptr;
  HWND help = nullptr;
  std::vector<SheetPage> pages;
  size_t start = 0;
  // Index into pages, or -1 until the first page has been activated.
  int current = -1;
  RECT page_area{};  // dialog units inside the sheet's client area
  int rows_height = 0;  // pixels the tab rows past the first take
  // Set by Close or at the end of PropertySheetW. The button actions do nothing once it is true.
  bool closed = false;
  // A successful apply cannot be undone, so a later Cancel still returns 1.
  bool applied = false;
  bool reset_sent = false;
  // Collects the restart and reboot bits pages ask for; if not 0, it becomes the result of OK.
  INT_PTR restart = 0;
  INT_PTR result = 0;
  // Page windows with unsaved changes. As a set it counts a page once however often it reports,
  // and Apply is enabled while it is not empty.
  std::set<HWND> changed;
  // Above 0 while a command is being passed to a page, so that the page handing it back does not
  // start a loop.
  int forwarding = 0;
};

// Null until WM_INITDIALOG has stored the pointer; SheetProc leaves messages that come earlier
// unhandled.
Sheet* SheetOf(HWND dialog) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

// A dialog procedure returns TRUE for a handled message and leaves the real answer in
// DWLP_MSGRESULT, where the sender's SendMessage picks it up.
INT_PTR Answer(HWND dialog, LRESULT value) {
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, value);
  return TRUE;
}

// A registered message has a number of its own, so it does not clash with private messages of the
// pages.
UINT PressButtonMessage() {
  static const UINT message = RegisterWindowMessageW(u"TQDX property sheet button");
  return message;
}

// Answers 0 for a page that is out of range, not created yet or destroyed. Callers read 0 as no
// objection, so such pages never block a switch, an apply or a cancel.
LRESULT NotifyPage(Sheet& sheet, int index, UINT code, LPARAM lParam = 0) {
  if (index < 0 || static_cast<size_t>(index) >= sheet.pages.size()) return 0;
  HWND page = sheet.pages[static_cast<size_t>(index)].window;
  if (page == nullptr || !IsWindow(page)) return 0;
  PSHNOTIFY notify{};
  notify.hdr.hwndFrom = sheet.window;
  notify.hdr.idFrom = 0;
  notify.hdr.code = code;
  notify.lParam = lParam;
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

// Creates a page at its first activation, as a child control of the sheet
// placed over the tab's display area.
bool EnsurePage(Sheet& sheet, size_t index) {
  SheetPage& page = sheet.pages[index];
  // A page whose window was destroyed is not created again.
  if (page.window != nullptr) return IsWindow(page.window);
  if (page.failed) return false;
  PROPSHEETPAGEW* description = page.handle->description();
  // A callback answering 0 to PSPCB_CREATE refuses the page.
  if ((description->dwFlags & PSP_USECALLBACK) && description->pfnCallback != nullptr &&
      description->pfnCallback(nullptr, PSPCB_CREATE, description) == 0) {
    page.failed = true;
    return false;
  }
  DialogStyleOverride style;
  // Templates are often written as captioned popups, so those styles are removed to make a child.
  // WS_VISIBLE goes too, so the page stays hidden until Activate shows it.
  style.clear = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
  style.set = WS_CHILD | DS_CONTROL | DS_3DLOOK;
  std::string reason;
  HWND window = CreateDialogFromTemplate(description->hInstance, PageTemplate(*description), sheet.window,
                                         description->pfnDlgProc, reinterpret_cast<LPARAM>(description), false,
                                         &reason, &style);
  // The page's own initialisation may destroy the whole sheet, so the sheet is checked as well as
  // the page.
  if (window == nullptr || !IsWindow(sheet.window)) {
    page.failed = true;
    return false;
  }
  page.window = window;
  RECT area = sheet.page_area;
  // The area is in dialog units and rows_height in pixels, so the height is added only after the
  // mapping.
  MapDialogRect(sheet.window, &area);
  SetWindowPos(window, HWND_TOP, area.left, area.top + sheet.rows_height, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  return true;
}

// Shows page `index`: the current page may keep itself (PSN_KILLACTIVE
// answering TRUE), the new one may refuse (PSN_SETACTIVE answering -1).
bool Activate(Sheet& sheet, size_t index, bool kill_current) {
  if (index >= sheet.pages.size()) return false;
  // Activating the current page succeeds without notifying anyone.
  if (sheet.current == static_cast<int>(index)) return true;
  // Callers pass false when the current page has already agreed to leave, or when there is none
  // yet.
  if (kill_current && sheet.current >= 0 && NotifyPage(sheet, sheet.current, PSN_KILLACTIVE) != 0) return false;
  if (!EnsurePage(sheet, index)) return false;
  // A refusal returns before anything is hidden, so the old page stays visible and current.
  if (NotifyPage(sheet, static_cast<int>(index), PSN_SETACTIVE) == -1) return false;
  // The page's handler may have destroyed the sheet, and everything below uses its windows.
  if (!IsWindow(sheet.window)) return false;
  HWND previous = sheet.current >= 0 ? sheet.pages[static_cast<size_t>(sheet.current)].window : nullptr;
  HWND shown = sheet.pages[index].window;
  ShowWindow(shown, SW_SHOW);
  // The old page is hidden after the new one is shown, so the area is not left bare in between.
  if (previous != nullptr && previous != shown && IsWindow(previous)) ShowWindow(previous, SW_HIDE);
  sheet.current = static_cast<int>(index);
  // Needed when the switch did not come from a click on the tab. TCM_SETCURSEL sends no selection
  // notifications, so this does not come back here.
  SendMessageW(sheet.tab, TCM_SETCURSEL, index, 0);
  if (sheet.help != nullptr) {
    // The Help button is there if the header or some page offers help, but it works only on pages
    // that do.
    EnableWindow(sheet.help, (sheet.pages[index].handle->description()->dwFlags & PSP_HASHELP) != 0);
  }
  return true;
}

void SetApplyEnabled(Sheet& sheet) {
  // There is no Apply button when the header asked for none.
  if (sheet.apply != nullptr) EnableWindow(sheet.apply, !sheet.changed.empty());
}

// PSN_APPLY to every created page in order; a refusal stops it and keeps
// the sheet open (on the refusing page for PSNRET_INVALID).
bool ApplyPages(Sheet& sheet, bool closing) {
  // The current page checks its input first; if it refuses, no page is told to apply.
  if (sheet.current >= 0 && NotifyPage(sheet, sheet.current, PSN_KILLACTIVE) != 0) return false;
  for (size_t index = 0; index < sheet.pages.size(); ++index) {
    // A page never shown has no window and nothing the user could have changed.
    if (sheet.pages[index].window == nullptr) continue;
    const LRESULT answer = NotifyPage(sheet, static_cast<int>(index), PSN_APPLY, closing ? TRUE : FALSE);
    // A handler may close or destroy the sheet, and then the remaining pages are not asked.
    if (!IsWindow(sheet.window) || sheet.closed) return false;
    if (answer == PSNRET_INVALID) {
      // The current page already agreed to leave at the top, so it is not asked again.
      Activate(sheet, index, false);
      return false;
    }
    if (answer == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  // Reached only when no page refused. Pages before a refusing one have already applied, but their
  // change marks are kept and applied stays as it was.
  sheet.applied = true;
  sheet.changed.clear();
  SetApplyEnabled(sheet);
  return true;
}

void SendReset(Sheet& sheet) {
  if (sheet.reset_sent) return;
  // Set before the loop, so a page that triggers another reset from its handler does not have the
  // others told twice.
  sheet.reset_sent = true;
  for (size_t index = 0; index < sheet.pages.size(); ++index) {
    NotifyPage(sheet, static_cast<int>(index), PSN_RESET, FALSE);
  }
}

void Close(Sheet& sheet, INT_PTR result) {
  sheet.closed = true;
  // Stored here because PropertySheetW returns this value, not the one given to EndDialog.
  sheet.result = result;
  EndDialog(sheet.window, result);
}

void PressOk(Sheet& sheet) {
  if (sheet.closed || !ApplyPages(sheet, true)) return;
  // A restart request replaces the plain 1 of a confirmed sheet.
  Close(sheet, sheet.restart != 0 ? sheet.restart : 1);
}

void PressCancel(Sheet& sheet) {
  if (sheet.closed) return;
  // Any answer other than 0 from the current page keeps the sheet open.
  if (NotifyPage(sheet, sheet.current, PSN_QUERYCANCEL) != 0) return;
  SendReset(sheet);
  Close(sheet, sheet.applied ? 1 : 0);
}

void PressApply(Sheet& sheet) {
  // Pages get FALSE in lParam, which tells them the sheet stays open after this apply.
  if (!sheet.closed) ApplyPages(sheet, false);
}

void PressHelp(Sheet& sheet) {
  if (!sheet.closed) NotifyPage(sheet, sheet.current, PSN_HELP);
}

// Moves a child window down by `dy` pixels, `grow` pixels taller.
void MoveChildDown(HWND parent, HWND child, int dy, int grow) {
  // Apply and Help may be absent.
  if (child == nullptr) return;
  RECT rect;
  GetWindowRect(child, &rect);
  POINT origin{rect.left, rect.top};
  // GetWindowRect answers in screen coordinates, while a child is positioned in its parent's
  // client coordinates.
  ScreenToClient(parent, &origin);
  SetWindowPos(child, nullptr, origin.x, origin.y + dy, rect.right - rect.left, rect.bottom - rect.top + grow,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Tabs that do not fit one row wrap onto more rows, so that every page
// keeps a tab a user can click; the pages, the buttons and the sheet's
// bottom edge move down by the height of the rows added.
void MakeRoomForTabRows(Sheet& sheet) {
  const auto rows = static_cast<int>(SendMessageW(sheet.tab, TCM_GETROWCOUNT, 0, 0));
  RECT first{};
  if (rows <= 1 || SendMessageW(sheet.tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)) == FALSE) return;
  // Three rows of tabs 20 pixels high add 40 pixels.
  sheet.rows_height = (rows - 1) * (first.bottom - first.top);
  // The tab control keeps its place and grows, while the buttons keep their size and move.
  MoveChildDown(sheet.window, sheet.tab, 0, sheet.rows_height);
  for (HWND button : {sheet.ok, sheet.cancel, sheet.apply, sheet.help}) {
    MoveChildDown(sheet.window, button, sheet.rows_height, 0);
  }
  RECT outer;
  GetWindowRect(sheet.window, &outer);
  SetWindowPos(sheet.window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + sheet.rows_height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Runs inside WM_INITDIALOG: finds the controls, inserts one tab per page, makes room for extra
// rows and shows the first page.
void InitSheet(HWND dialog, Sheet& sheet) {
  sheet.window = dialog;
  sheet.tab = GetDlgItem(dialog, kPropertySheetTabId);
  sheet.ok = GetDlgItem(dialog, IDOK);
  sheet.cancel = GetDlgItem(dialog, IDCANCEL);
  sheet.apply = GetDlgItem(dialog, kPropertySheetApplyId);
  sheet.help = GetDlgItem(dialog, IDHELP);
  for (size_t index = 0; index < sheet.pages.size(); ++index) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = sheet.pages[index].title.data();
    SendMessageW(sheet.tab, TCM_INSERTITEMW, index, reinterpret_cast<LPARAM>(&item));
  }
  // Must come before the first Activate, because EnsurePage places each page using rows_height.
  MakeRoomForTabRows(sheet);
  // The start page, else the first page that can be shown.
  if (Activate(sheet, sheet.start, false)) return;
  // Stops as soon as a page has destroyed the sheet.
  for (size_t index = 0; index < sheet.pages.size() && IsWindow(dialog); ++index) {
    if (Activate(sheet, index, false)) return;
  }
  // No page could be shown. PropertySheetW then finds the sheet closed, skips its loop and returns
  // -1.
  if (IsWindow(dialog)) Close(sheet, -1);
}

INT_PTR CALLBACK SheetProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored before InitSheet, because creating and activating pages can already send messages
    // back to the sheet.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    InitSheet(dialog, *reinterpret_cast<Sheet*>(lParam));
    return TRUE;
  }
  Sheet* found = SheetOf(dialog);
  if (found == nullptr) return FALSE;
  Sheet& sheet = *found;
  // The number is known only at run time, so it cannot be a case label below.
  if (message == PressButtonMessage()) {
    switch (static_cast<int>(wParam)) {
      case PSBTN_OK: PressOk(sheet); break;
      case PSBTN_CANCEL: PressCancel(sheet); break;
      case PSBTN_APPLYNOW: PressApply(sheet); break;
      case PSBTN_HELP: PressHelp(sheet); break;
      default: break;
    }
    return Answer(dialog, 0);
  }
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDOK) {
        PressOk(sheet);
      } else if (id == IDCANCEL) {
        PressCancel(sheet);
      } else if (id == kPropertySheetApplyId) {
        PressApply(sheet);
      } else if (id == IDHELP) {
        PressHelp(sheet);
      } else if (sheet.current >= 0 && sheet.forwarding == 0) {
        // Commands of the sheet's other controls (a relabelled button) are
        // the current page's to handle.
        HWND page = sheet.pages[static_cast<size_t>(sheet.current)].window;
        // A command sent by the page itself is not returned to it.
        if (page != nullptr && reinterpret_cast<HWND>(lParam) != page) {
          ++sheet.forwarding;
          SendMessageW(page, WM_COMMAND, wParam, lParam);
          --sheet.forwarding;
        }
      }
      return Answer(dialog, 0);
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Notifications of other controls are left unhandled.
      if (header == nullptr || header->hwndFrom != sheet.tab || sheet.tab == nullptr) return FALSE;
      if (header->code == TCN_SELCHANGING) {
        // TRUE stops the tab from changing, so a page that refuses PSN_KILLACTIVE keeps its tab
        // selected.
        return Answer(dialog, sheet.current >= 0 && NotifyPage(sheet, sheet.current, PSN_KILLACTIVE) != 0);
      }
      if (header->code == TCN_SELCHANGE) {
        const LRESULT chosen = SendMessageW(sheet.tab, TCM_GETCURSEL, 0, 0);
        // The old page was asked during TCN_SELCHANGING, so it is not asked again. If the new page
        // cannot be shown, the tab is set back to the one still visible.
        if (chosen < 0 || !Activate(sheet, static_cast<size_t>(chosen), false)) {
          SendMessageW(sheet.tab, TCM_SETCURSEL, static_cast<WPARAM>(sheet.current), 0);
        }
        return Answer(dialog, 0);
      }
      return FALSE;
    }
    case PSM_SETCURSEL: {
      size_t index = wParam;
      if (lParam != 0) {
        // A handle in lParam wins over the index. One that matches no page leaves the index at the
        // page count, for example 3 with three pages, which Activate rejects.
        index = sheet.pages.size();
        for (size_t each = 0; each < sheet.pages.size(); ++each) {
          if (sheet.pages[each].handle == reinterpret_cast<HPROPSHEETPAGE>(lParam)) index = each;
        }
      }
      return Answer(dialog, Activate(sheet, index, true) ? TRUE : FALSE);
    }
    case PSM_CHANGED:
      sheet.changed.insert(reinterpret_cast<HWND>(wParam));
      SetApplyEnabled(sheet);
      return Answer(dialog, TRUE);
    case PSM_UNCHANGED:
      sheet.changed.erase(reinterpret_cast<HWND>(wParam));
      SetApplyEnabled(sheet);
      return Answer(dialog, TRUE);
    // The values are combined as bits: restart is 2 and reboot is 3, so a reboot wins in either
    // order.
    case PSM_RESTARTWINDOWS: sheet.restart |= ID_PSRESTARTWINDOWS; return Answer(dialog, 0);
    case PSM_REBOOTSYSTEM: sheet.restart |= ID_PSREBOOTSYSTEM; return Answer(dialog, 0);
    case PSM_CANCELTOCLOSE:
      // Only the label changes; the button still goes through PressCancel.
      if (sheet.cancel != nullptr) SetWindowTextW(sheet.cancel, u"Close");
      return Answer(dialog, 0);
    case PSM_QUERYSIBLINGS:
      // Asks the created pages in order and stops at the first answer that is not 0.
      for (const SheetPage& page : sheet.pages) {
        if (page.window == nullptr) continue;
        const LRESULT answer = SendMessageW(page.window, PSM_QUERYSIBLINGS, wParam, lParam);
        if (answer != 0) return Answer(dialog, answer);
      }
      return Answer(dialog, 0);
    // Applies like the Apply button, but tells the caller whether all pages accepted.
    case PSM_APPLY: return Answer(dialog, !sheet.closed && ApplyPages(sheet, false) ? TRUE : FALSE);
    case PSM_PRESSBUTTON:
      // Pressed when the loop takes it, so a page may ask from inside its
      // own notification; OK is found by its role, whatever its id now is.
      PostMessageW(dialog, PressButtonMessage(), wParam, 0);
      return Answer(dialog, TRUE);
    case PSM_GETTABCONTROL: return Answer(dialog, reinterpret_cast<LRESULT>(sheet.tab));
    case PSM_GETCURRENTPAGEHWND:
      return Answer(dialog, sheet.closed || sheet.current < 0
                                ? 0
                                : reinterpret_cast<LRESULT>(sheet.pages[static_cast<size_t>(sheet.current)].window));
    case PSM_SETTITLEW: {
      std::u16string title = ResourceText(nullptr, reinterpret_cast<LPCWSTR>(lParam));
      if (wParam & PSH_PROPTITLE) title += u" Properties";
      SetWindowTextW(dialog, title.c_str());
      return Answer(dialog, 0);
    }
    case PSM_HWNDTOINDEX:
      for (size_t index = 0; index < sheet.pages.size(); ++index) {
        if (sheet.pages[index].window == reinterpret_cast<HWND>(wParam)) return Answer(dialog, static_cast<LRESULT>(index));
      }
      return Answer(dialog, -1);
    case PSM_INDEXTOHWND:
      // An index out of range and a page not created yet both give 0.
      return Answer(dialog, wParam < sheet.pages.size() ? reinterpret_cast<LRESULT>(sheet.pages[wParam].window) : 0);
    default: return FALSE;
  }
}

// The pages a header names, as handles the sheet owns from now on. Handles
// given by the caller that are not pages are dropped and fail the sheet.
bool CollectPages(const PROPSHEETHEADERW& header, std::vector<HPROPSHEETPAGE>* pages) {
  bool complete = true;
  if (header.dwFlags & PSH_PROPSHEETPAGE) {
    const auto* at = reinterpret_cast<const BYTE*>(header.ppsp);
    for (UINT index = 0; index < header.nPages && at != nullptr; ++index) {
      const auto* description = reinterpret_cast<const PROPSHEETPAGEW*>(at);
      HPROPSHEETPAGE page = CreatePropertySheetPageW(description);
      // Pages made so far stay in the list, and the caller frees them.
      if (page == nullptr) return false;
      pages->push_back(page);
      // The step is each description's own size, since callers may append data. Creation has just
      // accepted that size, so it is at least the smallest structure.
      at += description->dwSize;
    }
    return header.ppsp != nullptr;
  }
  if (header.phpage == nullptr) return false;
  for (UINT index = 0; index < header.nPages; ++index) {
    HPROPSHEETPAGE page = header.phpage[index];
    // A handle listed twice counts as an error, as two tabs cannot share one page.
    if (IsLive(page) && std::find(pages->begin(), pages->end(), page) == pages->end()) {
      pages->push_back(page);
    } else {
      // The loop goes on, so that the valid handles are still collected and the caller can free
      // them all.
      complete = false;
    }
  }
  return complete;
}

// Besides building the frame, this fills in each page's title and the sheet's page_area, which the
// start page search, InitSheet and EnsurePage rely on.
std::vector<BYTE> SheetTemplate(const PROPSHEETHEADERW& header, Sheet& sheet, const std::u16string& caption) {
  short width = 100;
  short height = 50;
  bool any_help = (header.dwFlags & PSH_HASHELP) != 0;
  for (SheetPage& page : sheet.pages) {
    const PROPSHEETPAGEW& description = *page.handle->description();
    if (description.dwFlags & PSP_HASHELP) any_help = true;
    standin::ui::DialogTemplate parsed;
    std::string why;
    const bool readable = standin::ui::ParseDialogTemplate(PageTemplate(description), &parsed, &why);
    if (readable) {
      // The frame fits the largest page; an unreadable template adds nothing to the size.
      width = std::max(width, parsed.cx);
      height = std::max(height, parsed.cy);
    }
    // Without PSP_USETITLE the tab takes the caption of the page's own template, or stays blank if
    // that cannot be read.
    page.title = (description.dwFlags & PSP_USETITLE) ? ResourceText(description.hInstance, description.pszTitle)
                                                      : (readable ? parsed.title : std::u16string());
  }
  // The cap keeps the sums below within a short: the largest sheet is 2016 by 2052 units.
  width = std::min<short>(width, 2000);
  height = std::min<short>(height, 2000);
  // For a page of 200 by 100 units, the area is (8,20,208,120), the sheet is 216 wide, the buttons
  // sit at 132 and the sheet is 152 high.
  sheet.page_area = RECT{8, 20, 8 + width, 20 + height};
  const short sheet_width = static_cast<short>(width + 16);
  const short buttons_y = static_cast<short>(height + 32);
  const short sheet_height = static_cast<short>(buttons_y + 20);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_CENTER;
  DWORD ex_style = WS_EX_CONTROLPARENT;
  if (!(header.dwFlags & PSH_NOCONTEXTHELP)) ex_style |= WS_EX_CONTEXTHELP;
  standin::ui::DialogTemplateBuilder builder(style, 0, 0, sheet_width, sheet_height, caption);
  builder.Font(8, u"MS Shell Dlg").ExStyle(ex_style);
  builder.Control(WC_TABCONTROLW, u"", kPropertySheetTabId,
                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | TCS_MULTILINE, 4,
                  4, static_cast<short>(width + 8), static_cast<short>(height + 24));
  const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  struct Button {
    const char16_t* text;
    int id;
    DWORD style;
  };
  // The buttons speak the thread's user-interface language.
  std::vector<Button> buttons{{PlatformText(UiText::kOk), IDOK, button | BS_DEFPUSHBUTTON},
                              {PlatformText(UiText::kCancel), IDCANCEL, button}};
  if (!(header.dwFlags & PSH_NOAPPLYNOW)) {
    // Starts disabled; the first PSM_CHANGED enables it.
    buttons.push_back({PlatformText(UiText::kApply), kPropertySheetApplyId, button | WS_DISABLED});
  }
  if (any_help) buttons.push_back({PlatformText(UiText::kHelp), IDHELP, button});
  // The row is aligned to the right, each button taking 50 units and a gap of 4. With a sheet 216
  // wide and three buttons, they start at 50, 104 and 158, and the last ends at 208.
  short x = static_cast<short>(sheet_width - 4 - 54 * static_cast<short>(buttons.size()));
  for (const Button& each : buttons) {
    builder.Control(0x80, each.text, static_cast<DWORD>(each.id), each.style, x, buttons_y, 50, 14);
    x = static_cast<short>(x + 54);
  }
  return builder.Extended();
}

}  // namespace

namespace standin::ui::detail {

bool IsLivePropertySheetPage(HPROPSHEETPAGE page) { return IsLive(page); }

}  // namespace standin::ui::detail

extern "C" {

HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
  // The size is checked before anything is copied, because the caller's dwSize decides how many
  // bytes are read.
  if (page == nullptr || page->dwSize < PROPSHEETPAGEW_V1_SIZE || page->dwSize > kMaxPageDescription ||
      page->pfnDlgProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto created = std::make_unique<HPROPSHEETPAGE__>();
  // The zero fill covers what an older, shorter structure lacks, so those fields read as 0 or
  // null. Data appended after a full structure is kept.
  created->bytes.assign(std::max<size_t>(page->dwSize, sizeof(PROPSHEETPAGEW)), 0);
  std::memcpy(created->bytes.data(), page, page->dwSize);
  HPROPSHEETPAGE handle = created.release();
  {
    std::lock_guard lock(PagesMutex());
    LivePages().insert(handle);
  }
  PROPSHEETPAGEW* description = handle->description();
  // Pairs with PSPCB_RELEASE in FreePage. The callback gets the stored copy, and runs after the
  // lock is released.
  if ((description->dwFlags & PSP_USECALLBACK) && description->pfnCallback != nullptr) {
    description->pfnCallback(nullptr, PSPCB_ADDREF, description);
  }
  return handle;
}

// For pages that were not handed to a sheet. PropertySheetW frees the ones it took, so calling
// this on them afterwards fails with ERROR_INVALID_HANDLE.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!IsLive(page)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  FreePage(page);
  return TRUE;
}

INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) {
  if (header == nullptr || (header->dwSize != PROPSHEETHEADERW_V1_SIZE && header->dwSize != sizeof(PROPSHEETHEADERW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::vector<HPROPSHEETPAGE> handles;
  const bool complete = CollectPages(*header, &handles);
  // From here on the pages belong to this call, and each way out frees them, even when the sheet
  // is never shown.
  auto free_pages = [&handles] {
    for (HPROPSHEETPAGE page : handles) FreePage(page);
  };
  constexpr DWORD kUnsupported = PSH_WIZARD | PSH_MODELESS | 0x00002000 /* wizard 97 */ | 0x00004000 /* aero */;
  // Checked after collecting, so a rejected header still uses up its valid page handles.
  if (!complete || handles.empty() || header->nPages > kMaxPages || (header->dwFlags & kUnsupported)) {
    free_pages();
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }

  Sheet sheet;
  sheet.flags = header->dwFlags;
  for (HPROPSHEETPAGE page : handles) sheet.pages.push_back(SheetPage{page, nullptr, false, {}});
  std::u16string caption = ResourceText(header->hInstance, header->pszCaption);
  if (header->dwFlags & PSH_PROPTITLE) caption += u" Properties";
  const std::vector<BYTE> frame_template = SheetTemplate(*header, sheet, caption);
  if (header->dwFlags & PSH_USEPSTARTPAGE) {
    // The start page is found by its tab title, which SheetTemplate has just filled in. The first
    // match wins, and no match leaves page 0.
    const std::u16string wanted = ResourceText(header->hInstance, header->pStartPage);
    for (size_t index = 0; index < sheet.pages.size(); ++index) {
      if (sheet.pages[index].title == wanted) {
        sheet.start = index;
        break;
      }
    }
  } else if (header->nStartPage < sheet.pages.size()) {
    sheet.start = header->nStartPage;
  }

  // The owner may be given as a child control, but it is the top-level window that has to be
  // disabled.
  HWND owner = header->hwndParent != nullptr ? GetAncestor(header->hwndParent, GA_ROOT) : nullptr;
  std::string reason;
  // WM_INITDIALOG is handled inside this call, so by the time it returns the first page may be up
  // or the sheet already closed.
  HWND dialog = CreateDialogFromTemplate(header->hInstance, frame_template, owner, SheetProc,
                                         reinterpret_cast<LPARAM>(&sheet), true, &reason);
  if (dialog == nullptr) {
    free_pages();
    return -1;
  }
  // An owner that was already disabled is left so, and is not enabled at the end.
  const bool disable_owner = owner != nullptr && IsWindowEnabled(owner);
  if (!sheet.closed) {
    if (disable_owner) EnableWindow(owner, FALSE);
    ModalFrame frame;
    frame.kind = ModalFrame::Kind::kDialog;
    frame.window = dialog;
    ShowWindow(dialog, SW_SHOWNORMAL);
    RunModalLoop(frame, dialog);
    // Enabled again before the sheet is destroyed, so that activation can go back to the owner.
    if (disable_owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  }
  // A sheet that ended without OK or Cancel (a spent script, a failed run)
  // ends as Cancel: its pages are told.
  if (!sheet.closed) {
    SendReset(sheet);
    sheet.closed = true;
    // A failed run gives -1; otherwise the result is that of Cancel, which is 1 if something was
    // applied earlier.
    sheet.result = RunFailed() ? -1 : (sheet.applied ? 1 : 0);
  }
  // The windows go before the pages, because each page procedure was given a pointer to its
  // description, which free_pages deletes.
  if (IsWindow(dialog)) DestroyWindow(dialog);
  free_pages();
  return sheet.result;
}

}  // extern "C"
