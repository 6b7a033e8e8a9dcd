// The combo box: a selection field (an edit child with CBS_SIMPLE and
// CBS_DROPDOWN, drawn by the combo box with CBS_DROPDOWNLIST) over a list
// box that holds the entries. A simple combo box shows its list below the
// field; the other kinds drop it down as a popup ("ComboLBox") under the
// combo box, where it follows the pointer and holds the capture until the
// user chooses an entry or presses outside.
//
// CBN_SELCHANGE follows the user's choices only (a click in the list, the
// arrow keys, type-ahead); CB_SETCURSEL and the other messages change the
// selection silently.
//
// Painting: a drop-down combo box sinks its field into a 3-D edge with the
// arrow button at its right (pressed while the list is dropped); a
// drop-down list shows its chosen entry in the field, on the highlight
// with the focus rectangle while it has the focus and its list is closed,
// grey when disabled. The edit of the other kinds paints itself.

#include <algorithm>
#include <memory>
#include <string>

#include "platform/user/controls/control_classes.h"
#include "platform/user/controls/control_paint.h"
#include "platform/user/controls/list_controls.h"

namespace standin::ui::controls {
namespace {

// Implements the combo box as a coordinator over two helper windows, with one Combo per window
// holding the shared state. Handle receives the window's messages and passes CB_ ones to
// ComboMessage, which mostly relays them to the list; ComboEditProc sees the edit's messages
// first, and the ComboList functions at the end let the list report back. Choices meet in
// UserSelected or CloseUp, which refresh the field and then notify the owner. The list's own
// selection may run ahead of the committed one while dropped. SendCommand runs owner code that may
// destroy the window, so Alive is tested before work continues.
constexpr int kListId = 1000;
constexpr int kEditId = 1001;
// The field's frame around its item: 3 pixels on each side.
constexpr int kFieldInset = 3;
// The largest height accepted for the field or for a list entry; measured heights are clamped to
// 1..255, while CB_SETITEMHEIGHT refuses a field height outside that range.
constexpr int kMaxItemHeight = 255;

enum class Kind { kSimple, kDropDown, kDropDownList };
// How a dropped list ends: kChosen keeps the list's selection and commits it, kCancelled restores
// the committed one, and kQuiet restores it too but sends neither CBN_SELENDOK nor
// CBN_SELENDCANCEL.
enum class Closing { kChosen, kCancelled, kQuiet };

struct Combo {
  HWND self = nullptr;
  // Null for a drop-down list, so a null test on this field is how the code tells a drawn field
  // from an edited one.
  HWND edit = nullptr;
  // A child window for a simple combo box, an owned popup for the others. Null until OnCreate
  // makes it and again after WM_DESTROY.
  HWND list = nullptr;
  WNDPROC edit_procedure = nullptr;  // the edit's own procedure (subclassed)
  // Height of the field without its frame, kept apart from the heights of the list's entries.
  // FieldHeight, and through it the whole layout, derives from it.
  int field_item_height = kListItemHeight;
  int dropped_height = 0;  // the dropped list's height: the creation height less the field
  // A minimum only: the list is never narrower than the combo box, so 0 means the combo box's own
  // width.
  int dropped_width = 0;   // CB_SETDROPPEDWIDTH
  // Index of the entry, or -1 for none. It must move along when entries are inserted or deleted
  // before it, and it is what a drawn field shows and what a cancelled list returns to.
  int committed = -1;      // the selection the owner knows of
  bool dropped = false;
  bool extended_ui = false;
  // True while the focus is in the combo box as a whole; moves between its own windows leave it
  // set.
  bool focused = false;
  // While set, WM_COMMAND drops the edit's notifications, so the owner hears of typing only and
  // not of text written by the program.
  bool setting_text = false;  // the combo box writes its edit's text itself
  HFONT font = nullptr;
};

DWORD StyleOf(const Combo& c) { return static_cast<DWORD>(GetWindowLongW(c.self, GWL_STYLE)); }
// The window lives (not destroyed by a call out of it).
bool Alive(const Combo& c) { return IsWindow(c.self) != FALSE; }

// The kind sits in the low two bits as a number, not as separate flags: CBS_DROPDOWNLIST is 3,
// which is CBS_SIMPLE and CBS_DROPDOWN together, so testing single bits would confuse them. A
// style with neither bit counts as simple.
Kind KindOf(DWORD style) {
  switch (style & 3) {
    case CBS_DROPDOWN: return Kind::kDropDown;
    case CBS_DROPDOWNLIST: return Kind::kDropDownList;
    default: return Kind::kSimple;
  }
}

bool OwnerDrawn(DWORD style) { return (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
// The top bit of the key state means the key is down; the low bit is only its toggle state.
bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// Without a list the answer is LB_ERR, which is -1, so callers that read a selection, count or
// search result see "none" and need no null test of their own.
LRESULT ToList(const Combo& c, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return c.list != nullptr ? SendMessageW(c.list, message, wParam, lParam) : LB_ERR;
}

// For example, an item height of 16 gives a field of 16 + 2 * 3 = 22 pixels.
int FieldHeight(const Combo& c) { return c.field_item_height + 2 * kFieldInset; }
int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

RECT ButtonRect(const Combo& c) {
  const RECT client = ClientRect(c.self);
  // A simple combo box has no button: an empty rectangle at the right edge, which no point can
  // hit.
  if (KindOf(StyleOf(c)) == Kind::kSimple) return RECT{client.right, 0, client.right, 0};
  // With a client width of 120 and a button 17 wide, the button spans 103 to 120. The lower bound
  // of 0 keeps it inside a window narrower than the button.
  return RECT{std::max<LONG>(0, client.right - ButtonWidth()), 0, client.right, FieldHeight(c)};
}

// The field's item: the edit of a combo box that has one, the drawn entry
// of a drop-down list.
RECT FieldRect(const Combo& c) {
  const RECT client = ClientRect(c.self);
  const RECT button = ButtonRect(c);
  if (KindOf(StyleOf(c)) == Kind::kSimple) return RECT{0, 0, client.right, FieldHeight(c)};
  // Continuing with a button that starts at 103, the item spans 3 to 100. In a very narrow window
  // the right edge stops at the left one, so the width becomes 0 and never negative.
  return RECT{kFieldInset, kFieldInset, std::max(static_cast<LONG>(kFieldInset), button.left - kFieldInset),
              kFieldInset + c.field_item_height};
}

void Layout(Combo& c) {
  const RECT client = ClientRect(c.self);
  if (c.edit != nullptr) {
    const RECT field = FieldRect(c);
    MoveWindow(c.edit, field.left, field.top, field.right - field.left, field.bottom - field.top, TRUE);
  }
  // Only the simple list is a child that follows the window's size; a popup list is placed by
  // DropDown each time it opens.
  if (c.list != nullptr && KindOf(StyleOf(c)) == Kind::kSimple) {
    MoveWindow(c.list, 0, FieldHeight(c), client.right, std::max<LONG>(0, client.bottom - FieldHeight(c)), TRUE);
  }
}

// The text of entry `index`; empty for none and for entries without strings.
std::u16string EntryText(const Combo& c, int index) {
  const DWORD style = StyleOf(c);
  // Owner-drawn entries without CBS_HASSTRINGS store a caller's value in place of text, and
  // LB_GETTEXT would copy that value into the buffer as if it were characters.
  if (index < 0 || (OwnerDrawn(style) && (style & CBS_HASSTRINGS) == 0)) return {};
  const LRESULT length = ToList(c, LB_GETTEXTLEN, static_cast<WPARAM>(index));
  // Covers both an empty entry and LB_ERR for an index the list does not have.
  if (length <= 0) return {};
  // One character more than the length, because LB_GETTEXT also writes the terminator; the resize
  // below cuts it off again and turns a failed copy into an empty string.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const LRESULT copied = ToList(c, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(std::clamp<LRESULT>(copied, 0, length)));
  return text;
}

// The field shows entry `index`: an edit takes its text, a drawn field is
// drawn again.
void ShowInField(Combo& c, int index) {
  if (c.edit == nullptr) {
    InvalidateRect(c.self, nullptr, FALSE);
    return;
  }
  const std::u16string text = EntryText(c, index);
  // SetWindowTextW makes the edit send its change notifications before it returns, so the flag has
  // to surround exactly this call.
  c.setting_text = true;
  SetWindowTextW(c.edit, text.c_str());
  c.setting_text = false;
  // With the focus inside, the whole text is selected so that typing replaces it.
  if (Alive(c) && c.focused) SendMessageW(c.edit, EM_SETSEL, 0, -1);
}

// The user chose entry `index` (keys, type-ahead, a simple list's click).
void UserSelected(Combo& c, int index) {
  ShowInField(c, index);
  // An unchanged entry refreshes the field but sends nothing, so choosing the same entry twice
  // notifies the owner once.
  if (!Alive(c) || index == c.committed) return;
  // Committed before the notifications, so that an owner who asks for the text inside its
  // CBN_SELCHANGE handler already gets the new entry.
  c.committed = index;
  // A simple list has no closing step to report the end of a selection, so CBN_SELENDOK is sent
  // here; a dropped list sends it from CloseUp.
  if (KindOf(StyleOf(c)) == Kind::kSimple) {
    SendCommand(c.self, CBN_SELENDOK);
    if (!Alive(c)) return;
  }
  SendCommand(c.self, CBN_SELCHANGE);
}

// ---------------------------------------------------------------------------
// Dropping down and closing.

RECT WorkArea() {
  RECT work{};
  // If the work area cannot be read or is empty, the whole primary screen takes its place.
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) || IsRectEmpty(&work))
    SetRect(&work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  return work;
}

// Where the dropped list goes: under the combo box (above it when the work
// area has no room below), as wide as the combo box or the dropped width,
// as high as its entries up to the dropped height.
RECT DroppedListRect(const Combo& c) {
  RECT combo{};
  GetWindowRect(c.self, &combo);
  RECT frame{};
  RECT inner{};
  GetWindowRect(c.list, &frame);
  GetClientRect(c.list, &inner);
  // The client rectangle starts at 0, so its bottom is its height, and the difference is what the
  // borders take from the window.
  const int frame_height = std::max(0, static_cast<int>(frame.bottom - frame.top - inner.bottom));
  const int count = static_cast<int>(std::max<LRESULT>(0, ToList(c, LB_GETCOUNT)));
  const int first_height = static_cast<int>(std::max<LRESULT>(1, ToList(c, LB_GETITEMHEIGHT, 0)));
  // The limit is at least one entry high, which also keeps the clamp below valid, as its lower
  // bound may not exceed its upper one.
  const int limit = std::max(c.dropped_height - frame_height, first_height);
  int content = 0;
  if ((StyleOf(c) & CBS_OWNERDRAWVARIABLE) != 0) {
    // Entries of differing height are summed one by one, and the loop stops once the limit is
    // reached, so a long list does not cost a message for each entry.
    for (int i = 0; i < count && content < limit; ++i)
      content += static_cast<int>(std::max<LRESULT>(1, ToList(c, LB_GETITEMHEIGHT, static_cast<WPARAM>(i))));
  } else {
    content = count * first_height;
  }
  // An empty list still gets the height of one entry. With 10 entries of 16, a dropped height of
  // 100 and a frame of 2, the limit is 98 and the content of 160 is cut to 98; rounding to whole
  // entries makes it 6 * 16 = 96, and the frame brings the window to 98.
  int height = std::clamp(content, first_height, limit);
  if ((StyleOf(c) & (CBS_NOINTEGRALHEIGHT | CBS_OWNERDRAWVARIABLE)) == 0)
    height = std::max(1, height / first_height) * first_height;
  height += frame_height;
  const int width = std::max(static_cast<int>(combo.right - combo.left), c.dropped_width);
  const RECT work = WorkArea();
  int y = combo.bottom;
  // Moves above only if the list fits there. A combo box from 900 to 924 with a list of 98 and a
  // work area ending at 1000 would reach 1022, so the list starts at 802. When neither side has
  // room it stays below.
  if (y + height > work.bottom && combo.top - height >= work.top) y = combo.top - height;
  int x = combo.left;
  // A list too wide for the space at the right is shifted left, but not past the left edge of the
  // work area.
  if (x + width > work.right) x = std::max(static_cast<int>(work.left), static_cast<int>(work.right) - width);
  return RECT{x, y, x + width, y + height};
}

void DropDown(Combo& c) {
  if (c.dropped || c.list == nullptr || KindOf(StyleOf(c)) == Kind::kSimple) return;
  // Sent before anything is measured, so an owner that fills the list in its CBN_DROPDOWN handler
  // gets a list sized for the new entries.
  SendCommand(c.self, CBN_DROPDOWN);
  // The handler may have destroyed the window or opened the list itself, for instance with
  // CB_SHOWDROPDOWN; going on would then open it twice.
  if (!Alive(c) || c.dropped) return;
  const RECT rect = DroppedListRect(c);
  c.dropped = true;
  // Taken at opening as the point to return to: a later cancel selects this entry again, and a
  // later choice is compared with it.
  c.committed = static_cast<int>(ToList(c, LB_GETCURSEL));
  SetWindowPos(c.list, HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
  if (c.committed >= 0) ToList(c, LB_SETCARETINDEX, static_cast<WPARAM>(c.committed));
  // Showing the list and moving its caret can run other code. Capturing for a list that has closed
  // meanwhile would leave the mouse with a hidden window.
  if (!Alive(c) || !c.dropped) return;
  SetCapture(c.list);
  InvalidateRect(c.self, nullptr, FALSE);
}

void CloseUp(Combo& c, Closing how) {
  if (!c.dropped) return;
  // Cleared before any message goes out. Hiding the list or releasing the capture can lead back
  // here through ComboListLostCapture, and that nested call must find nothing left to close.
  c.dropped = false;
  if (how != Closing::kQuiet) {
    SendCommand(c.self, how == Closing::kChosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (!Alive(c)) return;
  }
  // A cancelled list goes back to the selection the owner knows of.
  if (how != Closing::kChosen) ToList(c, LB_SETCURSEL, static_cast<WPARAM>(static_cast<INT_PTR>(c.committed)));
  ShowWindow(c.list, SW_HIDE);
  // The capture is released only if the list still has it, as another window may have taken it,
  // which can be the very reason for closing.
  if (GetCapture() == c.list) ReleaseCapture();
  if (!Alive(c)) return;
  SendCommand(c.self, CBN_CLOSEUP);
  if (!Alive(c)) return;
  InvalidateRect(c.self, nullptr, FALSE);
  // The owner hears CBN_SELENDOK, then CBN_CLOSEUP, and CBN_SELCHANGE last, when the field already
  // shows the entry. If arrow keys already committed the entry while the list was open, the
  // comparison below prevents a second CBN_SELCHANGE.
  if (how == Closing::kChosen) {
    const int chosen = static_cast<int>(ToList(c, LB_GETCURSEL));
    ShowInField(c, chosen);
    if (!Alive(c) || chosen == c.committed) return;
    c.committed = chosen;
    SendCommand(c.self, CBN_SELCHANGE);
  }
}

// ---------------------------------------------------------------------------
// Focus and keys.

void GotFocus(Combo& c) {
  // Both the combo box and its edit report here, so the flag makes one CBN_SETFOCUS out of several
  // focus messages.
  if (c.focused) return;
  c.focused = true;
  InvalidateRect(c.self, nullptr, FALSE);
  SendCommand(c.self, CBN_SETFOCUS);
}

void LostFocus(Combo& c, HWND to) {
  // Focus passing between the combo box, its edit and its list is not a loss. Without this test,
  // handing the focus on to the edit in WM_SETFOCUS could close the list and send CBN_KILLFOCUS.
  if (to != nullptr && (to == c.self || to == c.edit || to == c.list)) return;
  if (!c.focused) return;
  // Closed while still marked as focused, so the owner gets the closing notifications before
  // CBN_KILLFOCUS.
  CloseUp(c, Closing::kCancelled);
  if (!Alive(c)) return;
  c.focused = false;
  InvalidateRect(c.self, nullptr, FALSE);
  SendCommand(c.self, CBN_KILLFOCUS);
}

// Keys of the combo box (or of its edit); true when taken.
bool OnKey(Combo& c, UINT key) {
  const Kind kind = KindOf(StyleOf(c));
  const bool alt = KeyHeld(VK_MENU);
  // F4 toggles the list, and closing it this way accepts the current entry. With the extended
  // interface, Down opens a closed list instead of moving the selection, and moves it again once
  // the list is open.
  if (kind != Kind::kSimple &&
      (key == VK_F4 || ((key == VK_UP || key == VK_DOWN) && alt) || (key == VK_DOWN && c.extended_ui && !c.dropped))) {
    if (c.dropped) {
      CloseUp(c, Closing::kChosen);
    } else {
      DropDown(c);
    }
    return true;
  }
  if (c.dropped && key == VK_RETURN) {
    CloseUp(c, Closing::kChosen);
    return true;
  }
  if (c.dropped && key == VK_ESCAPE) {
    CloseUp(c, Closing::kCancelled);
    return true;
  }
  // With an edit, Left, Right, Home and End belong to the text caret and are left to it; a
  // drop-down list has no caret and uses them to move through the entries.
  const bool list_keys = kind == Kind::kDropDownList;
  int step = 0;
  bool to_end = false;
  switch (key) {
    case VK_UP: step = -1; break;
    case VK_DOWN: step = 1; break;
    case VK_LEFT:
      if (!list_keys) return false;
      step = -1;
      break;
    case VK_RIGHT:
      if (!list_keys) return false;
      step = 1;
      break;
    case VK_PRIOR: step = -8; break;
    case VK_NEXT: step = 8; break;
    case VK_HOME:
      if (!list_keys) return false;
      step = -1;
      to_end = true;
      break;
    case VK_END:
      if (!list_keys) return false;
      step = 1;
      to_end = true;
      break;
    default: return false;
  }
  const int count = static_cast<int>(ToList(c, LB_GETCOUNT));
  // The key counts as taken even with nothing to select, so an edit does not act on it either.
  if (count <= 0) return true;
  const int current = static_cast<int>(ToList(c, LB_GETCURSEL));
  // From entry 2 of 20, Page Down goes to 10; of only 5 entries, the target is clamped to 4. With
  // no selection, a stepping key in either direction picks entry 0.
  int target = to_end ? (step < 0 ? 0 : count - 1) : (current < 0 ? 0 : current + step);
  target = std::clamp(target, 0, count - 1);
  // At the first or last entry a further step changes nothing and sends no notification.
  if (target == current) return true;
  ToList(c, LB_SETCURSEL, static_cast<WPARAM>(target));
  if (Alive(c)) UserSelected(c, target);
  return true;
}

// Type-ahead in a drop-down list: the next entry starting with the character.
void OnChar(Combo& c, char16_t ch) {
  // Control characters such as Enter, Escape and Backspace are below the space and start no
  // search.
  if (KindOf(StyleOf(c)) != Kind::kDropDownList || ch < u' ') return;
  const char16_t text[2] = {ch, 0};
  const int current = static_cast<int>(ToList(c, LB_GETCURSEL));
  // The search starts after the current entry and wraps round, so repeating a letter walks through
  // the entries that begin with it. With no selection, -1 starts it at the top.
  const LRESULT found =
      ToList(c, LB_FINDSTRING, static_cast<WPARAM>(static_cast<INT_PTR>(current)), reinterpret_cast<LPARAM>(text));
  if (found < 0 || found == current) return;
  ToList(c, LB_SETCURSEL, static_cast<WPARAM>(found));
  if (Alive(c)) UserSelected(c, static_cast<int>(found));
}

// The edit of a combo box runs through here first: the combo box takes
// its list keys and follows its focus.
LRESULT CALLBACK ComboEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  // Holding the shared pointer keeps the Combo valid through this call, even when a notification
  // destroys the window.
  std::shared_ptr<Combo> combo = StateOf<Combo>(GetParent(edit));
  // The saved procedure is used only if this edit is the one the Combo knows. Otherwise, as when
  // the state is already gone, the class's procedure steps in; the test against ComboEditProc
  // rules out endless recursion.
  WNDPROC own = combo != nullptr && combo->edit == edit ? combo->edit_procedure : nullptr;
  if (own == nullptr) own = reinterpret_cast<WNDPROC>(GetClassLongPtrW(edit, GCLP_WNDPROC));
  if (own == nullptr || own == ComboEditProc) return DefWindowProcW(edit, message, wParam, lParam);
  if (combo == nullptr || combo->edit != edit) return CallWindowProcW(own, edit, message, wParam, lParam);
  switch (message) {
    case WM_KEYDOWN:
      if (OnKey(*combo, static_cast<UINT>(wParam))) return 0;
      break;
    case WM_CHAR:
      // Enter and Escape of a dropped list were taken at their key down.
      if (combo->dropped && (wParam == u'\r' || wParam == 0x1B)) return 0;
      break;
    case WM_GETDLGCODE: {
      LRESULT code = CallWindowProcW(own, edit, message, wParam, lParam);
      // In a dialog, Enter and Escape would press a button or close it. Claiming all keys while
      // the list is open brings them to OnKey instead.
      if (combo->dropped) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS: {
      // The edit handles the focus change first; the owner's notification comes after it, because
      // that may destroy both windows.
      const LRESULT result = CallWindowProcW(own, edit, message, wParam, lParam);
      if (Alive(*combo)) GotFocus(*combo);
      return result;
    }
    case WM_KILLFOCUS: {
      const LRESULT result = CallWindowProcW(own, edit, message, wParam, lParam);
      if (Alive(*combo)) LostFocus(*combo, reinterpret_cast<HWND>(wParam));
      return result;
    }
    default: break;
  }
  return CallWindowProcW(own, edit, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Creation.

LRESULT OnCreate(Combo& c, const CREATESTRUCTW* create) {
  const DWORD style = StyleOf(c);
  const Kind kind = KindOf(style);
  // The field is measured before the list exists, because its height decides where a simple list
  // starts and how much height remains for a dropped one. Item -1 stands for the field.
  if (OwnerDrawn(style)) {
    UINT width = static_cast<UINT>(std::max(0, create->cx));
    UINT height = kListItemHeight;
    SendMeasureItem(c.self, ODT_COMBOBOX, static_cast<UINT>(-1), 0, &width, &height);
    if (!Alive(c)) return -1;
    c.field_item_height = std::clamp(static_cast<int>(height), 1, kMaxItemHeight);
  }
  DWORD list_style = WS_VSCROLL | LBS_COMBOBOX | LBS_NOTIFY;
  if ((style & CBS_OWNERDRAWFIXED) != 0) list_style |= LBS_OWNERDRAWFIXED;
  if ((style & CBS_OWNERDRAWVARIABLE) != 0) list_style |= LBS_OWNERDRAWVARIABLE;
  if ((style & CBS_HASSTRINGS) != 0) list_style |= LBS_HASSTRINGS;
  if ((style & CBS_SORT) != 0) list_style |= LBS_SORT;
  if ((style & CBS_NOINTEGRALHEIGHT) != 0) list_style |= LBS_NOINTEGRALHEIGHT;
  if ((style & CBS_DISABLENOSCROLL) != 0) list_style |= LBS_DISABLENOSCROLL;
  const int field = FieldHeight(c);
  if (kind == Kind::kSimple) {
    c.list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_COMBOLBOX, nullptr, list_style | WS_CHILD | WS_VISIBLE, 0, field,
                             std::max(0, create->cx), std::max(0, create->cy - field), c.self,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(kListId)), create->hInstance, c.self);
  } else {
    // A popup can extend past the combo box and its parent. It is created hidden, and its
    // no-activate style keeps the owner's window active when the list is clicked.
    c.list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, WC_COMBOLBOX, nullptr,
                             list_style | WS_POPUP | WS_BORDER, 0, 0, std::max(0, create->cx),
                             std::max(field, create->cy - field), c.self, nullptr, create->hInstance, c.self);
  }
  // Returning -1 from WM_CREATE makes the creation of the window fail.
  if (c.list == nullptr || !Alive(c)) return -1;
  // With a fixed height one question about entry 0 serves the whole list; its answer is
  // independent of the field's height measured above.
  if ((style & CBS_OWNERDRAWFIXED) != 0) {
    UINT width = static_cast<UINT>(std::max(0, create->cx));
    UINT height = kListItemHeight;
    SendMeasureItem(c.self, ODT_COMBOBOX, 0, 0, &width, &height);
    if (!Alive(c)) return -1;
    ToList(c, LB_SETITEMHEIGHT, 0,
           MAKELPARAM(static_cast<WORD>(std::clamp(static_cast<int>(height), 1, kMaxItemHeight)), 0));
  }
  if (kind != Kind::kDropDownList) {
    DWORD edit_style = WS_CHILD | WS_VISIBLE;
    if ((style & CBS_AUTOHSCROLL) != 0) edit_style |= ES_AUTOHSCROLL;
    if ((style & CBS_UPPERCASE) != 0) edit_style |= ES_UPPERCASE;
    if ((style & CBS_LOWERCASE) != 0) edit_style |= ES_LOWERCASE;
    if ((style & CBS_OEMCONVERT) != 0) edit_style |= ES_OEMCONVERT;
    // Created with no size; the Layout call at the end places it.
    c.edit = CreateWindowExW(0, WC_EDIT, nullptr, edit_style, 0, 0, 0, 0, c.self,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(kEditId)), create->hInstance, nullptr);
    if (c.edit == nullptr || !Alive(c)) return -1;
    c.edit_procedure =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(c.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ComboEditProc)));
  }
  if (kind != Kind::kSimple) {
    // The creation height is the height of the combo box with its list
    // dropped; the window itself keeps the field's height.
    c.dropped_height = std::max(0, create->cy - field);
    // The height passed equals FieldHeight, so WM_WINDOWPOSCHANGING leaves the dropped height just
    // stored alone. A creation height of 200 with a field of 22 gives a window of 22 and a list of
    // up to 178.
    SetWindowPos(c.self, nullptr, 0, 0, std::max(0, create->cx), field, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  Layout(c);
  return 0;
}

// ---------------------------------------------------------------------------
// Messages.

LRESULT GetText(Combo& c, WPARAM capacity, LPARAM buffer) {
  if (c.edit != nullptr) return SendMessageW(c.edit, WM_GETTEXT, capacity, buffer);
  // Uses the committed entry, not the list's selection, which may be following the pointer while
  // the list is open. The capacity is capped because a larger value would turn negative as an int.
  return CopyText(EntryText(c, c.committed), reinterpret_cast<LPWSTR>(buffer),
                  static_cast<int>(std::min<WPARAM>(capacity, 0x7FFFFFFF)));
}

LRESULT ComboMessage(Combo& c, UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD style = StyleOf(c);
  switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      const LRESULT position = ToList(c, message == CB_ADDSTRING ? LB_ADDSTRING : LB_INSERTSTRING, wParam, lParam);
      // An entry that lands at or before the committed one pushes it down: with 3 committed, an
      // insertion at 1 makes it 4. In a sorted list CB_ADDSTRING can do this too. With nothing
      // committed, -1 is below any position and stays.
      if (position >= 0 && c.committed >= position) ++c.committed;
      return position;
    }
    case CB_DELETESTRING: {
      const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
      const LRESULT result = ToList(c, LB_DELETESTRING, wParam);
      if (result < 0 || !Alive(c)) return result;
      // Deleting the committed entry leaves none committed; a drawn field goes blank, while an
      // edit keeps its text. Deleting entry 1 with 3 committed makes it 2, the same entry at its
      // new index.
      if (index == c.committed) {
        c.committed = -1;
        if (c.edit == nullptr) ShowInField(c, -1);
      } else if (index < c.committed) {
        --c.committed;
      }
      return result;
    }
    case CB_RESETCONTENT:
      ToList(c, LB_RESETCONTENT);
      c.committed = -1;
      if (Alive(c)) ShowInField(c, -1);
      return CB_OKAY;
    case CB_GETCOUNT: return ToList(c, LB_GETCOUNT);
    case CB_GETCURSEL: return ToList(c, LB_GETCURSEL);
    case CB_SETCURSEL: {
      const LRESULT result = ToList(c, LB_SETCURSEL, wParam);
      // Read back from the list instead of taken from wParam, so that an index the list refuses is
      // not committed.
      c.committed = static_cast<int>(ToList(c, LB_GETCURSEL));
      ShowInField(c, c.committed);
      return result;
    }
    case CB_SELECTSTRING: {
      const LRESULT found = ToList(c, LB_FINDSTRING, wParam, lParam);
      if (found < 0) return CB_ERR;
      ToList(c, LB_SETCURSEL, static_cast<WPARAM>(found));
      c.committed = static_cast<int>(found);
      ShowInField(c, c.committed);
      return found;
    }
    case CB_GETLBTEXT: return ToList(c, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return ToList(c, LB_GETTEXTLEN, wParam, lParam);
    case CB_FINDSTRING: return ToList(c, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return ToList(c, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_GETITEMDATA: return ToList(c, LB_GETITEMDATA, wParam, lParam);
    case CB_SETITEMDATA: return ToList(c, LB_SETITEMDATA, wParam, lParam);
    case CB_GETTOPINDEX: return ToList(c, LB_GETTOPINDEX);
    case CB_SETTOPINDEX: return ToList(c, LB_SETTOPINDEX, wParam);
    case CB_INITSTORAGE: return ToList(c, LB_INITSTORAGE, wParam, lParam);
    case CB_SETLOCALE: return ToList(c, LB_SETLOCALE, wParam);
    case CB_GETLOCALE: return ToList(c, LB_GETLOCALE);
    case CB_GETHORIZONTALEXTENT: return ToList(c, LB_GETHORIZONTALEXTENT);
    case CB_SETHORIZONTALEXTENT: return ToList(c, LB_SETHORIZONTALEXTENT, wParam);
    case CB_SETITEMHEIGHT: {
      const int height = static_cast<int>(LOWORD(static_cast<uintptr_t>(lParam)));
      // Index -1 addresses the field; other indexes are entries and go to the list.
      if (static_cast<int>(static_cast<INT_PTR>(wParam)) != -1) return ToList(c, LB_SETITEMHEIGHT, wParam, lParam);
      if (height <= 0 || height > kMaxItemHeight) return CB_ERR;
      // Stored before the window is resized. WM_WINDOWPOSCHANGING compares the new height with
      // FieldHeight, and with the old value it would take this resize for a new dropped height.
      c.field_item_height = height;
      if (KindOf(style) != Kind::kSimple) {
        RECT window{};
        GetWindowRect(c.self, &window);
        SetWindowPos(c.self, nullptr, 0, 0, window.right - window.left, FieldHeight(c),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      Layout(c);
      return CB_OKAY;
    }
    case CB_GETITEMHEIGHT:
      if (static_cast<int>(static_cast<INT_PTR>(wParam)) == -1) return c.field_item_height;
      return ToList(c, LB_GETITEMHEIGHT, wParam);
    case CB_SHOWDROPDOWN:
      if (wParam != 0) {
        DropDown(c);
      } else {
        CloseUp(c, Closing::kQuiet);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE: return c.dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      // The combo box in its dropped-down state: the field and the list.
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr) return FALSE;
      RECT combo{};
      GetWindowRect(c.self, &combo);
      if (KindOf(style) == Kind::kSimple) {
        *rect = combo;
        return TRUE;
      }
      RECT list{};
      if (c.dropped) {
        GetWindowRect(c.list, &list);
      } else {
        // A closed list has no current position, so its place is worked out: directly below, with
        // the full dropped height, without fitting it to the entries or the work area as
        // DroppedListRect does.
        list = RECT{combo.left, combo.bottom,
                    combo.left + std::max(static_cast<int>(combo.right - combo.left), c.dropped_width),
                    combo.bottom + c.dropped_height};
      }
      UnionRect(rect, &combo, &list);
      return TRUE;
    }
    case CB_SETEXTENDEDUI: c.extended_ui = wParam != 0; return CB_OKAY;
    case CB_GETEXTENDEDUI: return c.extended_ui ? TRUE : FALSE;
    case CB_LIMITTEXT:
      if (c.edit == nullptr) return CB_ERR;
      SendMessageW(c.edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (c.edit == nullptr) return CB_ERR;
      return SendMessageW(c.edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
      if (c.edit == nullptr) return CB_ERR;
      // Both halves are sign-extended, so 0xFFFF reaches the edit as -1, which has a special
      // meaning there, and not as position 65535.
      SendMessageW(c.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<INT_PTR>(static_cast<SHORT>(LOWORD(lParam)))),
                   static_cast<LPARAM>(static_cast<SHORT>(HIWORD(lParam))));
      return TRUE;
    case CB_SETDROPPEDWIDTH: {
      // The stored width is capped at 32767; the answer is the width that takes effect, so a small
      // value returns the combo box's own width.
      c.dropped_width = static_cast<int>(std::min<WPARAM>(wParam, 0x7FFF));
      const RECT client = ClientRect(c.self);
      return std::max(static_cast<int>(client.right), c.dropped_width);
    }
    case CB_GETDROPPEDWIDTH: {
      RECT combo{};
      GetWindowRect(c.self, &combo);
      return std::max(static_cast<int>(combo.right - combo.left), c.dropped_width);
    }
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
      if (info == nullptr || info->cbSize < sizeof(COMBOBOXINFO)) return FALSE;
      info->rcItem = FieldRect(c);
      info->rcButton = ButtonRect(c);
      info->stateButton = 0;
      info->hwndCombo = c.self;
      // A drawn field has no window of its own, so the combo box itself is named.
      info->hwndItem = c.edit != nullptr ? c.edit : c.self;
      info->hwndList = c.list;
      return TRUE;
    }
    case CB_DIR:
    default: return CB_ERR;
  }
}

void Paint(Combo& c) {
  // The owner draws an owner-drawn field with the DC as it comes.
  HFONT font = OwnerDrawn(StyleOf(c)) ? nullptr : c.font;
  PaintControl(c.self, WM_CTLCOLOREDIT, font, [&c](HDC dc, const RECT& client, HBRUSH brush) {
    const DWORD style = StyleOf(c);
    const bool enabled = Enabled(c.self);
    const RECT field_box{client.left, client.top, client.right, std::min<LONG>(client.bottom, FieldHeight(c))};
    if (KindOf(style) != Kind::kSimple) {
      FillWith(dc, DrawEdgeOf(dc, field_box, Edge::kSunken), brush);
      // The button is drawn 2 pixels inside its rectangle at the top, right and bottom, leaving
      // the sunken edge visible; clicks are tested against the full rectangle.
      const RECT button = ButtonRect(c);
      DrawArrowButton(dc, RECT{button.left, button.top + 2, button.right - 2, button.bottom - 2}, Arrow::kDown,
                      enabled, c.dropped);
    }
    if (c.edit != nullptr) return;
    const RECT field = FieldRect(c);
    // While the list is open it carries the highlight, so the field is drawn plain.
    const bool highlighted = c.focused && !c.dropped;
    if (!OwnerDrawn(style)) {
      const std::u16string text = EntryText(c, c.committed);
      const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT;
      if (highlighted && enabled) {
        DrawSelectedLabel(dc, field, text, format);
        DrawFocus(dc, field);
      } else {
        DrawLabel(dc, field, text, format, enabled);
      }
      return;
    }
    // An owner-drawn drop-down list asks its owner to draw the field.
    DrawRequest request;
    request.type = ODT_COMBOBOX;
    // With nothing committed the item becomes the UINT form of -1, and its data is 0.
    request.item = static_cast<UINT>(c.committed);
    request.action = ODA_DRAWENTIRE;
    request.state = ODS_COMBOBOXEDIT;
    if (highlighted) request.state |= ODS_SELECTED | ODS_FOCUS;
    if (!enabled) request.state |= ODS_DISABLED;
    request.dc = dc;
    request.rect = field;
    request.data =
        c.committed >= 0 ? static_cast<ULONG_PTR>(ToList(c, LB_GETITEMDATA, static_cast<WPARAM>(c.committed))) : 0;
    SendDrawItem(c.self, request);
  });
}

LRESULT Handle(Combo& c, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= CB_GETEDITSEL && message <= CB_GETCOMBOBOXINFO) return ComboMessage(c, message, wParam, lParam);
  switch (message) {
    case WM_NCCREATE: {
      // The scroll bars of a combo box's style belong to its list.
      const LONG style = GetWindowLongW(c.self, GWL_STYLE);
      // Removed before the window is created in full, so that the combo box gets no scroll bars of
      // its own; OnCreate gives the list WS_VSCROLL in any case.
      if ((style & static_cast<LONG>(WS_VSCROLL | WS_HSCROLL)) != 0)
        SetWindowLongW(c.self, GWL_STYLE, style & ~static_cast<LONG>(WS_VSCROLL | WS_HSCROLL));
      break;
    }
    case WM_CREATE: return OnCreate(c, reinterpret_cast<const CREATESTRUCTW*>(lParam));
    case WM_DESTROY:
      // Cleared first, so that calls from the list during its destruction find nothing to close
      // and notify nobody.
      c.dropped = false;
      // The popup is owned, not a child, and is destroyed here explicitly; a simple list goes with
      // the other children.
      if (c.list != nullptr && KindOf(StyleOf(c)) != Kind::kSimple && IsWindow(c.list)) DestroyWindow(c.list);
      c.list = nullptr;
      return 0;
    case WM_SIZE: Layout(c); return 0;
    case WM_WINDOWPOSCHANGING: {
      // A new height of a drop-down combo box is its dropped height; the
      // window keeps the field's height.
      auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
      // Setting a height of 200 on a combo box with a field of 22 stores 178 for the list and
      // changes the request to 22. Requests that already carry the field's height, such as the
      // combo box's own, leave the stored value as it is.
      if (position != nullptr && (position->flags & SWP_NOSIZE) == 0 && KindOf(StyleOf(c)) != Kind::kSimple &&
          position->cy != FieldHeight(c)) {
        c.dropped_height = std::max(0, position->cy - FieldHeight(c));
        position->cy = FieldHeight(c);
      }
      return DefWindowProcW(c.self, message, wParam, lParam);
    }
    case WM_PAINT: Paint(c); return 0;
    case WM_SETFOCUS:
      if (c.edit != nullptr) {
        // The combo box keeps no focus when it has an edit; ComboEditProc then calls GotFocus when
        // the edit receives it.
        SetFocus(c.edit);
        if (Alive(c)) SendMessageW(c.edit, EM_SETSEL, 0, -1);
      } else {
        GotFocus(c);
      }
      return 0;
    case WM_KILLFOCUS: LostFocus(c, reinterpret_cast<HWND>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const Kind kind = KindOf(StyleOf(c));
      if (kind == Kind::kSimple) return 0;
      HWND focus = c.edit != nullptr ? c.edit : c.self;
      // The focus moves before the list opens, because the change can send notifications and
      // LostFocus closes an open list.
      if (GetFocus() != focus) SetFocus(focus);
      if (!Alive(c)) return 0;
      // A drop-down list reacts to a press anywhere on it; with an edit only the button counts. A
      // double click is treated as a second press, so it toggles again.
      if (kind == Kind::kDropDownList || Contains(ButtonRect(c), PointOf(lParam))) {
        if (c.dropped) {
          CloseUp(c, Closing::kCancelled);
        } else {
          DropDown(c);
        }
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (!OnKey(c, static_cast<UINT>(wParam))) break;
      return 0;
    case WM_CHAR: OnChar(c, static_cast<char16_t>(wParam)); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (c.dropped ? DLGC_WANTALLKEYS : 0);
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) == c.edit && c.edit != nullptr) {
        const WORD code = HIWORD(wParam);
        // Text written by the combo box itself is not reported as an edit by the user.
        if (c.setting_text) return 0;
        if (code == EN_UPDATE) SendCommand(c.self, CBN_EDITUPDATE);
        if (code == EN_CHANGE) {
          if (c.dropped) {
            // The dropped list shows the first entry the typed text begins.
            std::u16string text(static_cast<size_t>(std::max(0, GetWindowTextLengthW(c.edit))) + 1, u'\0');
            text.resize(static_cast<size_t>(GetWindowTextW(c.edit, text.data(), static_cast<int>(text.size()))));
            const LRESULT found = text.empty() ? LB_ERR
                                               : ToList(c, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                                        reinterpret_cast<LPARAM>(text.c_str()));
            // Only the list's selection moves here, not the committed one. Escape therefore
            // returns to the old entry, while Enter takes the match and reports it as a change.
            if (found >= 0) ToList(c, LB_SETCURSEL, static_cast<WPARAM>(found));
          }
          if (Alive(c)) SendCommand(c.self, CBN_EDITCHANGE);
        }
        return 0;
      }
      break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      // Colour requests from the edit and the list are passed to the parent, so one handler there
      // can colour all parts of the combo box.
      if (GetParent(c.self) != nullptr) return SendMessageW(GetParent(c.self), message, wParam, lParam);
      break;
    case WM_SETTEXT:
      if (c.edit != nullptr) {
        c.setting_text = true;
        const BOOL done = SetWindowTextW(c.edit, reinterpret_cast<LPCWSTR>(lParam));
        c.setting_text = false;
        return done;
      } else {
        // A drawn field can show only what the list holds, so setting its text selects the entry
        // that matches as a whole; without a match nothing changes.
        const LRESULT found = lParam != 0 ? ToList(c, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam) : LB_ERR;
        if (found < 0) return CB_ERR;
        ToList(c, LB_SETCURSEL, static_cast<WPARAM>(found));
        c.committed = static_cast<int>(found);
        InvalidateRect(c.self, nullptr, FALSE);
        return TRUE;
      }
    case WM_GETTEXT: return GetText(c, wParam, lParam);
    case WM_GETTEXTLENGTH: {
      if (c.edit != nullptr) return SendMessageW(c.edit, WM_GETTEXTLENGTH, 0, 0);
      if (c.committed < 0 || (OwnerDrawn(StyleOf(c)) && (StyleOf(c) & CBS_HASSTRINGS) == 0)) return 0;
      return std::max<LRESULT>(0, ToList(c, LB_GETTEXTLEN, static_cast<WPARAM>(c.committed)));
    }
    case WM_SETFONT:
      if (c.edit != nullptr) SendMessageW(c.edit, WM_SETFONT, wParam, lParam);
      if (c.list != nullptr) SendMessageW(c.list, WM_SETFONT, wParam, lParam);
      break;
    case WM_ENABLE:
      // An open list is closed before its windows are disabled, which also gives up the capture.
      if (wParam == 0) CloseUp(c, Closing::kCancelled);
      if (!Alive(c)) return 0;
      if (c.edit != nullptr) EnableWindow(c.edit, wParam != 0);
      if (c.list != nullptr) EnableWindow(c.list, wParam != 0);
      InvalidateRect(c.self, nullptr, FALSE);
      return 0;
    default: break;
  }
  return DefControlProc(c.self, &c.font, message, wParam, lParam);
}

}  // namespace

// ---------------------------------------------------------------------------
// Calls of the combo box's list.

void ComboListChose(HWND combo, int index) {
  std::shared_ptr<Combo> c = StateOf<Combo>(combo);
  if (c == nullptr || !c->dropped) return;
  // The chosen entry is made the list's selection first, because CloseUp reads the choice from
  // there.
  if (static_cast<int>(ToList(*c, LB_GETCURSEL)) != index) ToList(*c, LB_SETCURSEL, static_cast<WPARAM>(index));
  CloseUp(*c, Closing::kChosen);
}

void ComboListSelectionChanged(HWND combo) {
  std::shared_ptr<Combo> c = StateOf<Combo>(combo);
  // While dropped, a moving selection is only a preview and is settled by CloseUp; so this path
  // serves a list that is always in view.
  if (c == nullptr || c->dropped) return;
  UserSelected(*c, static_cast<int>(ToList(*c, LB_GETCURSEL)));
}

void ComboListDoubleClicked(HWND combo) {
  std::shared_ptr<Combo> c = StateOf<Combo>(combo);
  if (c != nullptr) SendCommand(combo, CBN_DBLCLK);
}

void ComboListPressedOutside(HWND combo) {
  std::shared_ptr<Combo> c = StateOf<Combo>(combo);
  if (c != nullptr) CloseUp(*c, Closing::kCancelled);
}

void ComboListLostCapture(HWND combo) {
  std::shared_ptr<Combo> c = StateOf<Combo>(combo);
  // Also reached when CloseUp itself gives up the capture; dropped is false by then and the call
  // does nothing.
  if (c != nullptr) CloseUp(*c, Closing::kCancelled);
}

bool ComboIsDropped(HWND combo) {
  std::shared_ptr<Combo> c = StateOf<Combo>(combo);
  return c != nullptr && c->dropped;
}

}  // namespace standin::ui::controls

namespace standin::ui {

void RegisterComboBoxClass() {
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive; Handle relies on it to treat the second
  // of two quick presses like the first.
  controls::RegisterListControlClass<controls::Combo, controls::Handle>(WC_COMBOBOX, CS_DBLCLKS | CS_PARENTDC);
}

}  // namespace standin::ui
