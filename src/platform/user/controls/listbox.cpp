// The list box: strings or item data in order (sorted with LBS_SORT), none,
// one or many selected, rows of the fixed metrics or measured by the owner,
// in one column or many. The same procedure runs the list of a combo box
// ("ComboLBox"), which reports the user's choices to its combo box instead
// of notifying a parent.
//
// Selection notifications (LBN_SELCHANGE, with LBS_NOTIFY) follow the
// user's clicks and keys only; LB_SETCURSEL, LB_SETSEL and the other
// messages change the selection silently.
//
// Painting: the list fills itself with the brush its owner gives
// (WM_CTLCOLORLISTBOX) and shows the entries in view in its font, selected
// ones in the highlight colours, grey when disabled, and the focus
// rectangle on the caret entry while it has the focus. Owner-drawn entries
// are drawn by the owner (WM_DRAWITEM).

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/user/controls/control_classes.h"
#include "platform/user/controls/control_paint.h"
#include "platform/user/controls/list_controls.h"

namespace standin::ui::controls {
namespace {

// Upper bound for entry heights: Measure clamps the owner's answer to 1 through 255, and
// LB_SETITEMHEIGHT refuses anything outside that range. The lower bound matters as much, because
// item_height is a divisor in RowsPerColumn, EntryAt and NearestEntry.
constexpr int kMaxItemHeight = 255;
constexpr int kDefaultColumnWidth = 15 * kCharWidth;
// Reservations of LB_INITSTORAGE beyond this many items are not made.
constexpr WPARAM kMaxReservation = 1 << 16;

// One entry. In a list without strings the text stays empty and data holds the value the entry was
// added with; in a list with strings data starts at 0 until LB_SETITEMDATA. The height is read
// only when the style gives each entry its own height (see Variable).
struct Item {
  std::u16string text;
  ULONG_PTR data = 0;
  bool selected = false;  // multiple-selection lists
  int height = kListItemHeight;
};

// State of one list. Selection, caret, anchor and top are indexes into items, so code that inserts
// or removes entries has to adjust them. Selection and anchor use -1 for none, while the caret
// rests at 0 in an empty list. Calls to the owner can change or destroy the list, so after such a
// call Alive and Valid are tested again before the state is used.
struct ListBox {
  HWND self = nullptr;
  HWND combo = nullptr;  // the combo box of a "ComboLBox"
  std::vector<Item> items;
  // Not used when the style is LBS_MULTIPLESEL or LBS_EXTENDEDSEL; there the selected flag of each
  // entry counts instead. IsSelected picks the right one.
  int selection = -1;  // single-selection lists
  int caret = 0;       // the item with the focus rectangle
  int anchor = -1;     // where a Shift range starts
  int top = 0;
  int item_height = kListItemHeight;
  int column_width = kDefaultColumnWidth;
  int horizontal_extent = 0;
  // Handed to the owner in COMPAREITEMSTRUCT when it orders entries without strings.
  DWORD locale = 0;
  HFONT font = nullptr;
  bool focused = false;
  // Cleared by WM_SETREDRAW with 0. State still changes while it is false, but Invalidate and
  // RedrawItem do nothing; setting it again invalidates the whole list, which shows what was held
  // back.
  bool redraw = true;
  bool tracking = false;  // the left button is held since a press on an entry
};

// ---------------------------------------------------------------------------
// Styles and geometry.

DWORD StyleOf(const ListBox& s) { return static_cast<DWORD>(GetWindowLongW(s.self, GWL_STYLE)); }
// The window lives (not destroyed by a call out of it).
bool Alive(const ListBox& s) { return IsWindow(s.self) != FALSE; }
int Count(const ListBox& s) { return static_cast<int>(s.items.size()); }
// False for -1, so callers can pass "no selection" or an outdated index to RedrawItem and DrawItem
// without testing it first.
bool Valid(const ListBox& s, int index) { return index >= 0 && index < Count(s); }

bool OwnerDrawn(DWORD style) { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// LBS_MULTICOLUMN overrides LBS_OWNERDRAWVARIABLE: columns form a grid that is computed by
// division, which needs one height for all entries.
bool Variable(DWORD style) { return (style & LBS_OWNERDRAWVARIABLE) != 0 && (style & LBS_MULTICOLUMN) == 0; }
// Decides how the lParam of the adding and finding messages is read: as a string pointer when
// true, as plain item data when false.
bool HasStrings(DWORD style) { return !OwnerDrawn(style) || (style & LBS_HASSTRINGS) != 0; }
bool MultiColumn(DWORD style) { return (style & LBS_MULTICOLUMN) != 0; }
bool Multiple(DWORD style) { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
// True for the popup list of a combo box. The list of a simple combo box also has a combo, but it
// is a WS_CHILD window and behaves like an ordinary list for clicks and drags.
bool DroppedList(const ListBox& s) { return s.combo != nullptr && (StyleOf(s) & WS_CHILD) == 0; }

SIZE ClientSize(const ListBox& s) {
  RECT rect{};
  GetClientRect(s.self, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// An index outside the list gets the common height, so ItemRect can still answer for index 0 of an
// empty list.
int HeightOf(const ListBox& s, DWORD style, int index) {
  if (Variable(style) && Valid(s, index)) return s.items[static_cast<size_t>(index)].height;
  return s.item_height;
}

// Counts whole rows only: a client height of 100 with entries of 16 gives 6. The minimum of 1
// keeps the result usable as a divisor when the client area is lower than one entry or empty.
int RowsPerColumn(const ListBox& s) { return std::max(1, static_cast<int>(ClientSize(s).cy / s.item_height)); }
int ColumnWidth(const ListBox& s) { return std::max(1, s.column_width); }
int VisibleColumns(const ListBox& s) { return std::max(1, static_cast<int>(ClientSize(s).cx / ColumnWidth(s))); }

// The items that fit in the client area from the top index on (at least 1).
int PageSize(const ListBox& s, DWORD style) {
  if (MultiColumn(style)) return RowsPerColumn(s) * VisibleColumns(s);
  if (!Variable(style)) return RowsPerColumn(s);
  const int height = ClientSize(s).cy;
  int used = 0;
  int rows = 0;
  // Adds real heights until one no longer fits. In a view of 100 with entries of 40 the sums are
  // 40, 80 and 120, so the page is 2.
  for (int i = s.top; i < Count(s); ++i) {
    used += HeightOf(s, style, i);
    if (used > height) break;
    ++rows;
  }
  return std::max(1, rows);
}

// The rectangle in client coordinates relative to the top index. It may lie wholly outside the
// client area, with negative coordinates for entries before the top; callers that draw test for
// that themselves.
RECT ItemRect(const ListBox& s, DWORD style, int index) {
  const SIZE client = ClientSize(s);
  if (MultiColumn(style)) {
    const int rows = RowsPerColumn(s);
    // Both divisions are needed to get the column on screen. With 5 rows and top 10, entry 13 is
    // in column 2 - 2 = 0, row 3, while entry 7 is in column 1 - 2 = -1, left of the view.
    const int column = index / rows - s.top / rows;
    const int row = index % rows;
    const int width = ColumnWidth(s);
    return RECT{column * width, row * s.item_height, column * width + width, (row + 1) * s.item_height};
  }
  int y = 0;
  if (Variable(style)) {
    if (index >= s.top) {
      for (int i = s.top; i < index; ++i) y += HeightOf(s, style, i);
    } else {
      // An entry above the top starts at minus the sum of the heights from it up to the top, so
      // its bottom edge meets the entry that follows it.
      for (int i = index; i < s.top; ++i) y -= HeightOf(s, style, i);
    }
  } else {
    y = (index - s.top) * s.item_height;
  }
  return RECT{0, y, client.cx, y + HeightOf(s, style, index)};
}

// The entry at a client point: -1 when the point is on no entry.
int EntryAt(const ListBox& s, DWORD style, int x, int y) {
  const SIZE client = ClientSize(s);
  if (x < 0 || y < 0 || x >= client.cx || y >= client.cy) return -1;
  if (MultiColumn(style)) {
    const int rows = RowsPerColumn(s);
    const int row = y / s.item_height;
    // The strip under the last whole row belongs to no entry. With height 100 and entries of 16
    // there are 6 rows covering 96 pixels; y = 98 gives row 6, which would otherwise be taken for
    // the first entry of the next column.
    if (row >= rows) return -1;
    const int index = s.top + (x / ColumnWidth(s)) * rows + row;
    return Valid(s, index) ? index : -1;
  }
  int top = 0;
  for (int i = s.top; i < Count(s); ++i) {
    const int bottom = top + HeightOf(s, style, i);
    if (y < bottom) return i;
    top = bottom;
    if (top >= client.cy) break;
  }
  return -1;
}

// The entry nearest to a client point, for LB_ITEMFROMPOINT and for drags
// that leave the list.
int NearestEntry(const ListBox& s, DWORD style, int x, int y) {
  // An empty list answers 0, which is not a valid index; Choose rejects it, and OnMouseMove stops
  // earlier when there are no entries.
  if (Count(s) == 0) return 0;
  const SIZE client = ClientSize(s);
  // The point is moved to the closest pixel inside the client area. The inner max keeps the upper
  // bound from falling below 0 when the client area is empty, since std::clamp requires ordered
  // bounds.
  const int cx = std::clamp(x, 0, std::max(0, static_cast<int>(client.cx) - 1));
  const int cy = std::clamp(y, 0, std::max(0, static_cast<int>(client.cy) - 1));
  if (MultiColumn(style)) {
    const int rows = RowsPerColumn(s);
    // Unlike EntryAt, the strip under the last whole row counts as that last row.
    const int row = std::min(rows - 1, cy / s.item_height);
    return std::clamp(s.top + (cx / ColumnWidth(s)) * rows + row, 0, Count(s) - 1);
  }
  int top = 0;
  // Follows the loop, so a point below the final entry yields that entry rather than none.
  int last = s.top;
  for (int i = s.top; i < Count(s); ++i) {
    const int bottom = top + HeightOf(s, style, i);
    last = i;
    if (cy < bottom) break;
    top = bottom;
  }
  return std::clamp(last, 0, Count(s) - 1);
}

// The largest top index that still leaves the end of the list filling the view. SetTop clamps to
// it, and so do the places that shrink the list or change heights.
int MaxTop(const ListBox& s, DWORD style) {
  const int count = Count(s);
  if (count == 0) return 0;
  if (MultiColumn(style)) {
    const int rows = RowsPerColumn(s);
    // Rounds up so that a partly filled last column counts. With 23 entries and 5 rows this is 27
    // / 5 = 5 columns; if 2 are visible, the last top index is (5 - 2) * 5 = 15.
    const int columns = (count + rows - 1) / rows;
    return std::max(0, columns - VisibleColumns(s)) * rows;
  }
  if (Variable(style)) {
    const int height = ClientSize(s).cy;
    int used = 0;
    int first = count;
    // Collects entries from the end while they fit whole. Five entries of 40 in a view of 100 take
    // the last two, so the result is 3.
    while (first > 0 && used + HeightOf(s, style, first - 1) <= height) {
      used += HeightOf(s, style, first - 1);
      --first;
    }
    // When even the last entry is taller than the view, the loop takes nothing and first is still
    // count; the last entry itself then becomes the top.
    return std::min(first, count - 1);
  }
  return std::max(0, count - RowsPerColumn(s));
}

// Describes the list to the scroll bar in entries, or in columns for a multi-column list. The
// range is inclusive, so the largest position the bar allows is nMax - nPage + 1: with 20 entries
// and a page of 6 that is 14, the same as MaxTop.
void UpdateScrollBar(ListBox& s, DWORD style) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if ((style & LBS_DISABLENOSCROLL) != 0) info.fMask |= SIF_DISABLENOSCROLL;
  if (MultiColumn(style)) {
    if ((style & WS_HSCROLL) == 0) return;
    const int rows = RowsPerColumn(s);
    // The number of the last column, counting from 0. An empty list would give -1, which the max
    // turns into 0.
    info.nMax = std::max(0, (Count(s) + rows - 1) / rows - 1);
    info.nPage = static_cast<UINT>(VisibleColumns(s));
    info.nPos = s.top / rows;
    SetScrollInfo(s.self, SB_HORZ, &info, s.redraw);
    return;
  }
  if ((style & WS_VSCROLL) == 0) return;
  info.nMax = std::max(0, Count(s) - 1);
  info.nPage = static_cast<UINT>(PageSize(s, style));
  info.nPos = s.top;
  SetScrollInfo(s.self, SB_VERT, &info, s.redraw);
}

void Invalidate(ListBox& s) {
  if (s.redraw) InvalidateRect(s.self, nullptr, TRUE);
}

// Scrolls to an index after bringing it into range, so callers may pass values below 0 or past the
// end, as the mouse wheel does.
void SetTop(ListBox& s, DWORD style, int top) {
  top = std::clamp(top, 0, MaxTop(s, style));
  // In a multi-column list the top is the first entry of a column. With 5 rows, 13 becomes 10;
  // ItemRect and EntryAt count on this alignment when they turn positions into indexes.
  if (MultiColumn(style)) top -= top % RowsPerColumn(s);
  if (top != s.top) {
    s.top = top;
    Invalidate(s);
  }
  // Done even when the top stays the same, because callers such as WM_SIZE and LB_SETCOLUMNWIDTH
  // come here after the page size has changed.
  UpdateScrollBar(s, style);
}

// Scrolls no further than needed: an entry before the view becomes the top, one after the view
// becomes the last that fits, and one already whole in view leaves the list alone.
void EnsureVisible(ListBox& s, DWORD style, int index) {
  if (!Valid(s, index)) return;
  if (index < s.top) {
    SetTop(s, style, index);
    return;
  }
  if (MultiColumn(style)) {
    const int rows = RowsPerColumn(s);
    const int column = index / rows;
    const int last_visible = s.top / rows + VisibleColumns(s) - 1;
    // Puts the wanted column at the right edge. With 5 rows, 2 visible columns and top 0, entry 17
    // is in column 3, so the top becomes (3 - 2 + 1) * 5 = 10 and columns 2 and 3 show.
    if (column > last_visible) SetTop(s, style, (column - VisibleColumns(s) + 1) * rows);
    return;
  }
  const int height = ClientSize(s).cy;
  int top = s.top;
  int used = 0;
  for (int i = top; i <= index; ++i) used += HeightOf(s, style, i);
  // Drops entries from the top until the wanted one fits whole. In a view of 100 with entries of
  // 40, going from top 0 to entry 3 starts at 160, drops two, and ends at 80 with top 2. The test
  // against index stops at an entry taller than the view, which then starts at the upper edge.
  while (used > height && top < index) {
    used -= HeightOf(s, style, top);
    ++top;
  }
  if (top != s.top) SetTop(s, style, top);
}

// ---------------------------------------------------------------------------
// The owner hears of owner-drawn entries as items of the control it knows:
// the list box itself, or the combo box of a combo box's list.

HWND OwnerControl(const ListBox& s) { return s.combo != nullptr ? s.combo : s.self; }
UINT OwnerType(const ListBox& s) { return s.combo != nullptr ? ODT_COMBOBOX : ODT_LISTBOX; }
UINT OwnerId(const ListBox& s) { return static_cast<UINT>(GetDlgCtrlID(OwnerControl(s))); }

// Asks the owner for a height, offering the client width and the current common height as starting
// values. The width that comes back is ignored. Owner code runs here, so callers check that the
// window, and for a single entry the index, still exist.
int Measure(const ListBox& s, UINT item, ULONG_PTR data) {
  UINT width = static_cast<UINT>(ClientSize(s).cx);
  UINT height = static_cast<UINT>(s.item_height);
  SendMeasureItem(OwnerControl(s), OwnerType(s), item, data, &width, &height);
  return std::clamp(static_cast<int>(height), 1, kMaxItemHeight);
}

// Called after the entry has left the list, so index is its former position and data is a copy
// taken before. The message goes to the parent of the control the owner knows, and is dropped when
// there is no parent.
void SendDeleteItem(const ListBox& s, int index, ULONG_PTR data) {
  HWND owner = GetParent(OwnerControl(s));
  if (owner == nullptr) return;
  DELETEITEMSTRUCT deleted{OwnerType(s), OwnerId(s), static_cast<UINT>(index), OwnerControl(s), data};
  SendMessageW(owner, WM_DELETEITEM, deleted.CtlID, reinterpret_cast<LPARAM>(&deleted));
}

// Items whose removal the owner hears of: any of an owner-drawn list, and
// those with item data.
bool TellsDeletion(DWORD style, const Item& item) { return OwnerDrawn(style) || item.data != 0; }

bool IsSelected(const ListBox& s, DWORD style, int index) {
  if (!Valid(s, index)) return false;
  return Multiple(style) ? s.items[static_cast<size_t>(index)].selected : s.selection == index;
}

// Builds the ODS_ flags from the state as it is now, which is why SetCaret and SelectOnly store
// the new index before they redraw the old and the new entry.
UINT ItemState(const ListBox& s, DWORD style, int index) {
  UINT state = 0;
  if (IsSelected(s, style, index)) state |= ODS_SELECTED;
  if (s.focused && s.caret == index) state |= ODS_FOCUS;
  if (!IsWindowEnabled(s.self)) state |= ODS_DISABLED;
  return state;
}

void DrawItem(const ListBox& s, DWORD style, HDC dc, int index, UINT action) {
  if (!Valid(s, index)) return;
  DrawRequest request;
  request.type = OwnerType(s);
  request.item = static_cast<UINT>(index);
  request.action = action;
  request.state = ItemState(s, style, index);
  request.dc = dc;
  request.rect = ItemRect(s, style, index);
  request.data = s.items[static_cast<size_t>(index)].data;
  SendDrawItem(OwnerControl(s), request);
}

// Shows a change of one entry: an owner-drawn entry is drawn at once with the
// action, another one's rectangle is invalidated.
void RedrawItem(ListBox& s, int index, UINT action) {
  // The index may be -1 or outdated. Hidden windows and lists with redrawing off are skipped here,
  // entries outside the client area a few lines below, so the owner gets no draw request for them.
  if (!s.redraw || !Valid(s, index) || !IsWindowVisible(s.self)) return;
  const DWORD style = StyleOf(s);
  RECT rect = ItemRect(s, style, index);
  const SIZE client = ClientSize(s);
  if (rect.bottom <= 0 || rect.top >= client.cy || rect.right <= 0 || rect.left >= client.cx) return;
  if (!OwnerDrawn(style)) {
    InvalidateRect(s.self, &rect, TRUE);
    return;
  }
  HDC dc = GetDC(s.self);
  if (dc == nullptr) return;
  DrawItem(s, style, dc, index, action);
  // The owner's drawing code may have destroyed the window, in which case there is nothing left to
  // release the device context to.
  if (IsWindow(s.self)) ReleaseDC(s.self, dc);
}

// The entries in view of a list that draws its own, over the owner's brush.
void PaintEntries(const ListBox& s, DWORD style, HDC dc, const RECT& client, HBRUSH brush) {
  FillWith(dc, client, brush);
  const bool enabled = IsWindowEnabled(s.self) != FALSE;
  // DT_NOPREFIX keeps an ampersand in an entry visible instead of underlining the character after
  // it.
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  if (style & LBS_USETABSTOPS) format |= DT_EXPANDTABS;
  for (int i = s.top; i < Count(s); ++i) {
    const RECT rect = ItemRect(s, style, i);
    // Entries are visited in order, so the first one below the view (one column) or right of it
    // (several columns) ends the loop.
    if (rect.top >= client.bottom || rect.left >= client.right) break;
    RECT text_box = rect;
    // The text is set in by 2 pixels, while the highlight and the focus rectangle use the full
    // rectangle.
    text_box.left += 2;
    const std::u16string& text = s.items[static_cast<size_t>(i)].text;
    // In a disabled list a selected entry gets no highlight and is drawn like the others, in the
    // disabled look of DrawLabel.
    if (enabled && IsSelected(s, style, i)) {
      FillSystem(dc, rect, COLOR_HIGHLIGHT);
      DrawSelectedLabel(dc, RECT{text_box.left, rect.top, rect.right, rect.bottom}, text, format);
    } else {
      DrawLabel(dc, text_box, text, format, enabled);
    }
    if (s.focused && s.caret == i) DrawFocus(dc, rect);
  }
}

// The owner is asked for the list's colours (a combo box's list asks the
// combo box's parent), then the entries in view are drawn: owner-drawn ones
// by the owner, the others by the list.
void Paint(ListBox& s) {
  DrawNonClient(s.self);
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(s.self, &paint);
  if (dc == nullptr) return;
  HWND owner = GetParent(OwnerControl(s));
  HBRUSH brush = nullptr;
  if (owner != nullptr) {
    brush = reinterpret_cast<HBRUSH>(
        SendMessageW(owner, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(s.self)));
  }
  // Used when the list has no parent or the parent returned no brush.
  if (brush == nullptr) brush = GetSysColorBrush(COLOR_WINDOW);
  const DWORD style = StyleOf(s);
  if (OwnerDrawn(style)) {
    // Each entry is drawn by owner code that may destroy the window or remove entries, so both the
    // window and the count are looked at again on every turn.
    for (int i = s.top; Alive(s) && i < Count(s); ++i) {
      const RECT rect = ItemRect(s, style, i);
      const SIZE client = ClientSize(s);
      if (rect.top >= client.cy || rect.left >= client.cx) break;
      DrawItem(s, style, dc, i, ODA_DRAWENTIRE);
    }
  } else if (Alive(s)) {
    if (s.font != nullptr) SelectObject(dc, s.font);
    PaintEntries(s, style, dc, ClientRect(s.self), brush);
  }
  if (IsWindow(s.self)) EndPaint(s.self, &paint);
}

// ---------------------------------------------------------------------------
// Selection.

void SetCaret(ListBox& s, int index) {
  if (index == s.caret) return;
  const int old = s.caret;
  s.caret = index;
  // Without the focus no rectangle is shown, so moving the caret changes nothing on screen.
  if (s.focused) {
    RedrawItem(s, old, ODA_FOCUS);
    RedrawItem(s, index, ODA_FOCUS);
  }
}

// Single selection; true when it changed.
bool SelectOnly(ListBox& s, int index) {
  // An index of -1 clears the selection. The return value lets callers notify only on a real
  // change, so choosing the selected entry again stays silent.
  if (index == s.selection) return false;
  const int old = s.selection;
  s.selection = index;
  RedrawItem(s, old, ODA_SELECT);
  RedrawItem(s, index, ODA_SELECT);
  return true;
}

// Multiple selection: sets the selected flags of [first, last] to `on` and,
// with `others_off`, clears every other; true when a flag changed.
bool SelectRange(ListBox& s, int first, int last, bool on, bool others_off) {
  // Callers give the ends in either order: a Shift selection from anchor 7 up to entry 3 covers 3
  // through 7.
  if (first > last) std::swap(first, last);
  bool changed = false;
  // Changed entries are collected first and redrawn after the loop. An owner-drawn entry is drawn
  // at once by owner code, which may send messages back; by then every flag is final, and
  // RedrawItem checks each index again.
  std::vector<int> redraw;
  for (int i = 0; i < Count(s); ++i) {
    const bool inside = i >= first && i <= last;
    if (!inside && !others_off) continue;
    const bool want = inside ? on : false;
    Item& item = s.items[static_cast<size_t>(i)];
    if (item.selected != want) {
      item.selected = want;
      changed = true;
      redraw.push_back(i);
    }
  }
  for (int index : redraw) RedrawItem(s, index, ODA_SELECT);
  return changed;
}

// For user actions only. A combo box's list reports to its combo box whatever LBS_NOTIFY says; a
// plain list needs that style.
void NotifySelectionChange(ListBox& s) {
  if (s.combo != nullptr) {
    ComboListSelectionChanged(s.combo);
    return;
  }
  if ((StyleOf(s) & LBS_NOTIFY) != 0) SendCommand(s.self, LBN_SELCHANGE);
}

// Moves the caret to `index` as the user does, selecting as the list's
// style says: `toggle` for a click (and Space), which flips an entry of a
// multiple-selection list and, with Ctrl, of an extended one; Shift
// extends an extended selection from the anchor. True when the selection
// changed.
bool Choose(ListBox& s, DWORD style, int index, bool shift, bool ctrl, bool toggle) {
  if (!Valid(s, index)) return false;
  bool changed = false;
  if ((style & LBS_NOSEL) != 0) {
    // Nothing is ever selected.
  } else if ((style & LBS_MULTIPLESEL) != 0) {
    // In an LBS_MULTIPLESEL list, moves without toggle, such as the arrow keys, shift only the
    // caret and leave flags and anchor as they are.
    if (toggle) {
      changed = SelectRange(s, index, index, !s.items[static_cast<size_t>(index)].selected, false);
      s.anchor = index;
    }
  } else if ((style & LBS_EXTENDEDSEL) != 0) {
    if (shift) {
      // The anchor is set here only if there was none, and otherwise stays put, so further Shift
      // moves start from the same entry. With anchor 3, Shift to 6 selects 3 through 6, and Shift
      // to 4 then leaves 3 and 4. Holding Ctrl as well keeps the entries outside the range.
      if (s.anchor < 0) s.anchor = index;
      changed = SelectRange(s, s.anchor, index, true, !ctrl);
    } else if (!ctrl) {
      changed = SelectRange(s, index, index, true, true);
      s.anchor = index;
    } else if (toggle) {
      changed = SelectRange(s, index, index, !s.items[static_cast<size_t>(index)].selected, false);
      s.anchor = index;
    }
  } else {
    changed = SelectOnly(s, index);
    s.anchor = index;
  }
  // Redrawing above can run owner code that destroys the window; the change is still returned, and
  // callers test Alive before they notify.
  if (!Alive(s)) return changed;
  SetCaret(s, index);
  EnsureVisible(s, style, index);
  return changed;
}

// ---------------------------------------------------------------------------
// Adding and removing.

int InsertAt(ListBox& s, DWORD style, int position, LPARAM value) {
  // Expects position to be between 0 and the count, which both callers ensure. Sorting plays no
  // part here.
  Item item;
  if (HasStrings(style)) {
    item.text = std::u16string(standin::WideView(reinterpret_cast<LPCWSTR>(value)));
  } else {
    item.data = static_cast<ULONG_PTR>(value);
  }
  // The caret of an empty list is already 0, the index of the first entry. Shifting it as for
  // later insertions would put it at 1, past the end.
  const bool first_item = s.items.empty();
  s.items.insert(s.items.begin() + position, std::move(item));
  // Indexes at or after the new entry move with their entries: with entry 3 selected, an insertion
  // at 1 makes the selection 4. The value -1 is below any position and so stays.
  if (s.selection >= position) ++s.selection;
  if (s.caret >= position && !first_item) ++s.caret;
  if (s.anchor >= position) ++s.anchor;
  if (Variable(style)) {
    const ULONG_PTR data = s.items[static_cast<size_t>(position)].data;
    const int height = Measure(s, static_cast<UINT>(position), data);
    // While being asked for the height, the owner may have destroyed the window or removed
    // entries.
    if (!Alive(s) || !Valid(s, position)) return position;
    s.items[static_cast<size_t>(position)].height = height;
  }
  UpdateScrollBar(s, style);
  Invalidate(s);
  return position;
}

// Where LB_ADDSTRING puts an entry: the end, or its place by the sort.
int SortedPosition(ListBox& s, DWORD style, LPARAM value) {
  if ((style & LBS_SORT) == 0) return Count(s);
  if (HasStrings(style)) {
    auto text = reinterpret_cast<LPCWSTR>(value);
    for (int i = 0; i < Count(s); ++i) {
      // Stops at the first entry that sorts after the new one, so a new entry equal to existing
      // ones lands behind them. The scan goes entry by entry and still finds a place when
      // LB_INSERTSTRING has put entries out of order.
      if (lstrcmpiW(s.items[static_cast<size_t>(i)].text.c_str(), text) > 0) return i;
    }
    return Count(s);
  }
  // Entries without strings are ordered by the owner (WM_COMPAREITEM).
  HWND owner = GetParent(OwnerControl(s));
  if (owner == nullptr) return Count(s);
  // The owner's answers may change the list; the entries there were at the
  // start are compared at most once each.
  const int count = Count(s);
  for (int i = 0; i < count && i < Count(s); ++i) {
    // The existing entry is item 1 and the new one item 2, with index -1 because it has no place
    // yet. A positive answer means the existing entry comes after the new one, so the new one goes
    // in front of it.
    COMPAREITEMSTRUCT compare{OwnerType(s),
                              OwnerId(s),
                              OwnerControl(s),
                              static_cast<UINT>(i),
                              s.items[static_cast<size_t>(i)].data,
                              static_cast<UINT>(-1),
                              static_cast<ULONG_PTR>(value),
                              s.locale};
    const LRESULT order = SendMessageW(owner, WM_COMPAREITEM, compare.CtlID, reinterpret_cast<LPARAM>(&compare));
    // The value -1 tells LB_ADDSTRING that the window is gone and nothing may be inserted.
    if (!Alive(s)) return -1;
    if (order > 0) return std::min(i, Count(s));
  }
  return Count(s);
}

LRESULT DeleteAt(ListBox& s, DWORD style, int index) {
  if (!Valid(s, index)) return LB_ERR;
  // Moved out before the erase, because the data is still needed for WM_DELETEITEM at the end.
  Item removed = std::move(s.items[static_cast<size_t>(index)]);
  s.items.erase(s.items.begin() + index);
  if (s.selection == index) {
    s.selection = -1;
  } else if (s.selection > index) {
    --s.selection;
  }
  if (s.caret > index) --s.caret;
  // If the caret's own entry goes, the caret keeps its number and so lands on the next entry. When
  // that was the last of five, caret 4 becomes 3; an empty list ends at 0.
  s.caret = std::clamp(s.caret, 0, std::max(0, Count(s) - 1));
  if (s.anchor == index) {
    s.anchor = -1;
  } else if (s.anchor > index) {
    --s.anchor;
  }
  // Removing an entry above the view shifts the top along, so the same entries stay in view,
  // unless the clamp below has to pull the list back to fill it.
  if (s.top > index) --s.top;
  s.top = std::clamp(s.top, 0, MaxTop(s, style));
  UpdateScrollBar(s, style);
  Invalidate(s);
  // Sent last, when indexes and scroll bar already match the shorter list, since the owner may
  // send messages to the list from its handler.
  if (TellsDeletion(style, removed)) SendDeleteItem(s, index, removed.data);
  return Alive(s) ? Count(s) : LB_ERR;
}

void DeleteAll(ListBox& s, DWORD style, bool tell) {
  std::vector<Item> removed;
  // The list is emptied before the owner hears of any entry. If a handler destroys the window,
  // WM_DESTROY then finds no entries, and none is reported twice.
  removed.swap(s.items);
  s.selection = -1;
  s.caret = 0;
  s.anchor = -1;
  s.top = 0;
  if (Alive(s)) {
    UpdateScrollBar(s, style);
    Invalidate(s);
  }
  if (!tell) return;
  for (size_t i = 0; i < removed.size(); ++i) {
    if (TellsDeletion(style, removed[i])) SendDeleteItem(s, static_cast<int>(i), removed[i].data);
  }
}

// Searching: from the entry after `start` to the end, then from the first.
int Find(const ListBox& s, DWORD style, WPARAM start, LPARAM value, bool exact) {
  const int count = Count(s);
  if (count == 0) return LB_ERR;
  int first = static_cast<int>(static_cast<INT_PTR>(start));
  // A start of -1 or one outside the list makes the search begin at entry 0.
  if (first < -1 || first >= count) first = -1;
  const bool strings = HasStrings(style);
  const std::u16string_view wanted =
      strings ? standin::WideView(reinterpret_cast<LPCWSTR>(value)) : std::u16string_view{};
  for (int step = 1; step <= count; ++step) {
    // With 5 entries and start 3 the order is 4, 0, 1, 2, 3: the start entry comes last, so it is
    // found when nothing else matches.
    const int i = (first + step) % count;
    const Item& item = s.items[static_cast<size_t>(i)];
    if (!strings) {
      // Without strings the value is compared with the item data, and exact makes no difference.
      if (item.data == static_cast<ULONG_PTR>(value)) return i;
      continue;
    }
    if (exact) {
      if (standin::EqualsNoCase(item.text, wanted)) return i;
    } else if (item.text.size() >= wanted.size() &&
               standin::EqualsNoCase(std::u16string_view(item.text).substr(0, wanted.size()), wanted)) {
      return i;
    }
  }
  return LB_ERR;
}

// ---------------------------------------------------------------------------
// Input.

bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// In a dropped list a press only highlights; the choice is made on release, in OnButtonUp. In
// other lists the press takes the focus, starts tracking, selects, and then notifies, each step
// after a check that the window still lives.
void OnButtonDown(ListBox& s, int x, int y, WPARAM keys, bool double_click) {
  const DWORD style = StyleOf(s);
  if (DroppedList(s)) {
    if (!Contains(ClientRect(s.self), POINT{x, y})) {
      ComboListPressedOutside(s.combo);
      return;
    }
    const int index = EntryAt(s, style, x, y);
    if (index >= 0) {
      SelectOnly(s, index);
      if (Alive(s)) SetCaret(s, index);
    }
    return;
  }
  if (s.combo != nullptr) {
    // The focus of a simple combo box stays with the combo box or with one of its direct children;
    // the list does not take it for itself.
    if (GetFocus() != s.combo && GetParent(GetFocus()) != s.combo) SetFocus(s.combo);
  } else if (GetFocus() != s.self) {
    SetFocus(s.self);
  }
  if (!Alive(s)) return;
  const int index = EntryAt(s, style, x, y);
  // A press on the empty area below the entries sets the focus but neither selects nor starts a
  // drag.
  if (index < 0) return;
  SetCapture(s.self);
  s.tracking = true;
  // The second press of a double click comes through here too, so in an LBS_MULTIPLESEL list a
  // double click flips the entry twice and leaves its state as before.
  const bool changed = Choose(s, style, index, (keys & MK_SHIFT) != 0, (keys & MK_CONTROL) != 0, true);
  if (!Alive(s)) return;
  if (changed) NotifySelectionChange(s);
  // The double click is reported after any selection change, so the owner can already read the new
  // selection.
  if (!Alive(s) || !double_click) return;
  if (s.combo != nullptr) {
    ComboListDoubleClicked(s.combo);
  } else if ((style & LBS_NOTIFY) != 0) {
    SendCommand(s.self, LBN_DBLCLK);
  }
}

void OnMouseMove(ListBox& s, int x, int y) {
  const DWORD style = StyleOf(s);
  if (DroppedList(s)) {
    // The dropped list follows the pointer.
    const int index = EntryAt(s, style, x, y);
    // While the pointer is on no entry, the last highlighted one stays.
    if (index >= 0) {
      SelectOnly(s, index);
      if (Alive(s)) SetCaret(s, index);
    }
    return;
  }
  // Dragging does nothing in an LBS_MULTIPLESEL list, where each click flips one entry.
  if (!s.tracking || (style & LBS_MULTIPLESEL) != 0 || Count(s) == 0) return;
  const int index = NearestEntry(s, style, x, y);
  if (index == s.caret) return;
  // A drag in an extended list counts as Shift: it extends from the anchor set by the press and
  // clears entries outside the range. In a single-selection list the selection follows the
  // pointer.
  const bool changed = Choose(s, style, index, (style & LBS_EXTENDEDSEL) != 0, false, false);
  if (changed && Alive(s)) NotifySelectionChange(s);
}

void OnButtonUp(ListBox& s, int x, int y) {
  if (DroppedList(s)) {
    const int index = EntryAt(s, StyleOf(s), x, y);
    // A release on no entry reports nothing to the combo box, so the button can be let go outside
    // the list without choosing.
    if (index >= 0) ComboListChose(s.combo, index);
    return;
  }
  if (s.tracking) {
    // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED back
    // to this window.
    s.tracking = false;
    if (GetCapture() == s.self) ReleaseCapture();
  }
}

void OnKeyDown(ListBox& s, UINT key) {
  const DWORD style = StyleOf(s);
  int target = -1;
  if ((style & LBS_WANTKEYBOARDINPUT) != 0 && s.combo == nullptr) {
    const LRESULT answer =
        SendMessageW(GetParent(s.self), WM_VKEYTOITEM, MAKEWPARAM(static_cast<WORD>(key), static_cast<WORD>(s.caret)),
                     reinterpret_cast<LPARAM>(s.self));
    // An answer of -2 means the owner dealt with the key. An index of 0 or more becomes the target
    // in place of the key's own move, and other negative answers leave the key to the switch
    // below.
    if (!Alive(s) || answer == -2) return;
    if (answer >= 0) target = static_cast<int>(answer);
  }
  const int count = Count(s);
  if (count == 0) return;
  const bool shift = KeyHeld(VK_SHIFT);
  const bool ctrl = KeyHeld(VK_CONTROL);
  const int caret = std::clamp(s.caret, 0, count - 1);
  // Paging moves one entry less than a page, which keeps one entry of the old view in sight; the
  // minimum of 1 makes sure the key still moves.
  const int page = std::max(1, PageSize(s, style) - 1);
  // Left and Right jump a whole column in a multi-column list, and act like Up and Down elsewhere.
  const int rows = MultiColumn(style) ? RowsPerColumn(s) : 1;
  if (target < 0) {
    switch (key) {
      case VK_UP: target = caret - 1; break;
      case VK_DOWN: target = caret + 1; break;
      case VK_LEFT: target = caret - rows; break;
      case VK_RIGHT: target = caret + rows; break;
      case VK_PRIOR: target = caret - page; break;
      case VK_NEXT: target = caret + page; break;
      case VK_HOME: target = 0; break;
      case VK_END: target = count - 1; break;
      case VK_SPACE: {
        // Space flips or selects the caret entry only where several can be selected. Shift is not
        // passed on, so Space does not extend a range.
        if (!Multiple(style)) return;
        const bool changed = Choose(s, style, caret, false, ctrl, true);
        if (changed && Alive(s)) NotifySelectionChange(s);
        return;
      }
      default: return;
    }
  }
  // Brings moves past either end, and an owner's answer that is too large, back into the list:
  // Page Up from entry 2 by 5 gives -3 and becomes 0.
  target = std::clamp(target, 0, count - 1);
  const bool changed = Choose(s, style, target, shift, ctrl, false);
  if (changed && Alive(s)) NotifySelectionChange(s);
}

void OnChar(ListBox& s, char16_t ch) {
  const DWORD style = StyleOf(s);
  int target = -1;
  if ((style & LBS_WANTKEYBOARDINPUT) != 0 && !HasStrings(style) && s.combo == nullptr) {
    const LRESULT answer =
        SendMessageW(GetParent(s.self), WM_CHARTOITEM, MAKEWPARAM(static_cast<WORD>(ch), static_cast<WORD>(s.caret)),
                     reinterpret_cast<LPARAM>(s.self));
    // Any negative answer ends the handling, since a list without strings has no text for
    // type-ahead.
    if (!Alive(s) || answer < 0) return;
    target = static_cast<int>(answer);
  } else if (HasStrings(style) && ch >= u' ' && !(ch == u' ' && Multiple(style))) {
    // Type-ahead: the next entry starting with the character.
    const int count = Count(s);
    const char16_t wanted = standin::FoldCase(ch);
    for (int step = 1; step <= count && target < 0; ++step) {
      // Starts behind the caret and wraps, so typing the same letter steps through the matches.
      // With Apple, Avocado, Banana and the caret on 0, "a" goes to 1, and a second "a" passes
      // Banana and returns to 0.
      const int i = (std::max(0, s.caret) + step) % count;
      const std::u16string& text = s.items[static_cast<size_t>(i)].text;
      if (!text.empty() && standin::FoldCase(text[0]) == wanted) target = i;
    }
  }
  if (!Valid(s, target)) return;
  const bool changed = Choose(s, style, target, false, false, false);
  if (changed && Alive(s)) NotifySelectionChange(s);
}

void OnScroll(ListBox& s, bool horizontal, WORD code) {
  const DWORD style = StyleOf(s);
  // The horizontal bar of a multi-column list counts columns, while top counts entries, so one
  // step is a column's worth of rows. With 10 rows, a thumb at position 2 means entry 20.
  const int step = horizontal && MultiColumn(style) ? RowsPerColumn(s) : 1;
  const int page = horizontal && MultiColumn(style) ? step * VisibleColumns(s) : PageSize(s, style);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_TRACKPOS;
  // The thumb position is read from the scroll bar itself because the scroll code passed in does
  // not carry it.
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) GetScrollInfo(s.self, horizontal ? SB_HORZ : SB_VERT, &info);
  int top = s.top;
  if (ScrollTarget(code, s.top, step, page, Count(s), info.nTrackPos * step, &top)) SetTop(s, style, top);
}

// ---------------------------------------------------------------------------
// Messages.

LRESULT OnCreate(ListBox& s) {
  const DWORD style = StyleOf(s);
  // With LBS_OWNERDRAWFIXED the owner is asked once, for a height all entries share. With a
  // variable height InsertAt asks for each entry instead.
  if ((style & LBS_OWNERDRAWFIXED) != 0 && s.combo == nullptr) {
    s.item_height = Measure(s, 0, 0);
    // A result of -1 from WM_CREATE reports that creation failed; here the owner has destroyed the
    // window while measuring.
    if (!Alive(s)) return -1;
  }
  UpdateScrollBar(s, style);
  return 0;
}

LRESULT ListMessage(ListBox& s, UINT message, WPARAM wParam, LPARAM lParam) {
  const DWORD style = StyleOf(s);
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case LB_ADDSTRING: {
      const int position = SortedPosition(s, style, lParam);
      if (position < 0 || !Alive(s)) return LB_ERR;
      // The position is limited to the current count, as the owner's comparisons may have removed
      // entries since.
      return InsertAt(s, style, std::min(position, Count(s)), lParam);
    }
    case LB_INSERTSTRING: {
      // The count itself is allowed and appends, as does -1. The place is taken as given even with
      // LBS_SORT.
      if (index < -1 || index > Count(s)) return LB_ERR;
      return InsertAt(s, style, index == -1 ? Count(s) : index, lParam);
    }
    case LB_DELETESTRING: return DeleteAt(s, style, index);
    case LB_RESETCONTENT: DeleteAll(s, style, true); return LB_OKAY;
    case LB_GETCOUNT: return Count(s);
    case LB_GETTEXT: {
      if (!Valid(s, index) || lParam == 0) return LB_ERR;
      const Item& item = s.items[static_cast<size_t>(index)];
      if (!HasStrings(style)) {
        // An entry without a string reads as its item data.
        std::memcpy(reinterpret_cast<void*>(lParam), &item.data, sizeof(item.data));
        return static_cast<LRESULT>(sizeof(item.data));
      }
      // The caller's buffer holds LB_GETTEXTLEN + 1 characters.
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      item.text.copy(buffer, item.text.size());
      buffer[item.text.size()] = 0;
      return static_cast<LRESULT>(item.text.size());
    }
    case LB_GETTEXTLEN:
      if (!Valid(s, index)) return LB_ERR;
      if (!HasStrings(style)) return static_cast<LRESULT>(sizeof(ULONG_PTR));
      return static_cast<LRESULT>(s.items[static_cast<size_t>(index)].text.size());
    case LB_GETITEMDATA:
      if (!Valid(s, index)) return LB_ERR;
      return static_cast<LRESULT>(s.items[static_cast<size_t>(index)].data);
    case LB_SETITEMDATA:
      if (!Valid(s, index)) return LB_ERR;
      s.items[static_cast<size_t>(index)].data = static_cast<ULONG_PTR>(lParam);
      return LB_OKAY;
    case LB_SETCURSEL: {
      if (Multiple(style)) return LB_ERR;
      if (index == -1) {
        SelectOnly(s, -1);
        // Clearing the selection succeeds and still returns LB_ERR, as Windows defines for an
        // index of -1.
        return LB_ERR;
      }
      if (!Valid(s, index)) return LB_ERR;
      if ((style & LBS_NOSEL) == 0) SelectOnly(s, index);
      if (!Alive(s)) return LB_ERR;
      SetCaret(s, index);
      s.anchor = index;
      EnsureVisible(s, style, index);
      return index;
    }
    case LB_GETCURSEL:
      // With multiple selection there is no single selected entry, so the caret's index is
      // returned.
      if (Multiple(style)) return Count(s) > 0 ? s.caret : LB_ERR;
      return s.selection;
    case LB_SETSEL: {
      const int target = static_cast<int>(static_cast<INT_PTR>(lParam));
      if (!Multiple(style) || target < -1 || target >= Count(s)) return LB_ERR;
      // A target of -1 sets or clears every entry at once and leaves caret and anchor where they
      // are.
      if (target == -1) {
        SelectRange(s, 0, Count(s) - 1, wParam != 0, false);
        return LB_OKAY;
      }
      SelectRange(s, target, target, wParam != 0, false);
      if (!Alive(s)) return LB_ERR;
      SetCaret(s, target);
      s.anchor = target;
      return LB_OKAY;
    }
    case LB_GETSEL:
      if (!Valid(s, index)) return LB_ERR;
      return IsSelected(s, style, index) ? 1 : 0;
    case LB_GETSELCOUNT: {
      if (!Multiple(style)) return LB_ERR;
      return std::count_if(s.items.begin(), s.items.end(), [](const Item& item) { return item.selected; });
    }
    case LB_GETSELITEMS: {
      if (!Multiple(style)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lParam);
      const int capacity = static_cast<int>(static_cast<INT_PTR>(wParam));
      if (out == nullptr || capacity <= 0) return 0;
      int written = 0;
      for (int i = 0; i < Count(s) && written < capacity; ++i) {
        if (s.items[static_cast<size_t>(i)].selected) out[written++] = i;
      }
      return written;
    }
    case LB_SELITEMRANGE: {
      if (!Multiple(style) || Count(s) == 0) return LB_ERR;
      // The low word holds the first entry and the high word the last. Both are limited to the
      // list, so a last entry beyond the end means up to the end.
      const int first = std::clamp(static_cast<int>(LOWORD(static_cast<uintptr_t>(lParam))), 0, Count(s) - 1);
      const int last = std::clamp(static_cast<int>(HIWORD(static_cast<uintptr_t>(lParam))), 0, Count(s) - 1);
      SelectRange(s, first, last, wParam != 0, false);
      return LB_OKAY;
    }
    case LB_SELITEMRANGEEX: {
      if (!Multiple(style) || Count(s) == 0) return LB_ERR;
      const int first = static_cast<int>(static_cast<INT_PTR>(wParam));
      const int last = static_cast<int>(lParam);
      // The order of the ends carries the meaning: 2 and 5 select entries 2 through 5, while 5 and
      // 2 clear the same entries.
      const bool on = first <= last;
      SelectRange(s, std::clamp(first, 0, Count(s) - 1), std::clamp(last, 0, Count(s) - 1), on, false);
      return LB_OKAY;
    }
    case LB_SETTOPINDEX:
      // Index 0 is accepted for an empty list, so a caller can reset the top without checking the
      // count; LB_GETITEMRECT makes the same exception.
      if (index < 0 || (index >= Count(s) && !(index == 0 && Count(s) == 0))) return LB_ERR;
      SetTop(s, style, index);
      return LB_OKAY;
    case LB_GETTOPINDEX: return s.top;
    case LB_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr || (!Valid(s, index) && !(index == 0 && Count(s) == 0))) return LB_ERR;
      *rect = ItemRect(s, style, index);
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      const int x = GET_X_LPARAM(lParam);
      const int y = GET_Y_LPARAM(lParam);
      const SIZE client = ClientSize(s);
      // The nearest entry, and whether the point lies outside the client area.
      const bool outside = x < 0 || y < 0 || x >= client.cx || y >= client.cy;
      const int nearest = NearestEntry(s, style, x, y);
      // The low word is the nearest entry; the high word is 1 when the point lies outside the
      // client area.
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(nearest), outside ? 1 : 0));
    }
    case LB_FINDSTRING: return Find(s, style, wParam, lParam, false);
    case LB_FINDSTRINGEXACT: return Find(s, style, wParam, lParam, true);
    case LB_SELECTSTRING: {
      const int found = Find(s, style, wParam, lParam, false);
      if (found < 0) return LB_ERR;
      if (Multiple(style)) {
        SelectRange(s, found, found, true, false);
      } else if ((style & LBS_NOSEL) == 0) {
        SelectOnly(s, found);
      }
      if (!Alive(s)) return LB_ERR;
      SetCaret(s, found);
      EnsureVisible(s, style, found);
      return found;
    }
    case LB_SETITEMHEIGHT: {
      const int height = static_cast<int>(LOWORD(static_cast<uintptr_t>(lParam)));
      if (height <= 0 || height > kMaxItemHeight) return LB_ERR;
      // With variable heights the message changes one entry; otherwise wParam is ignored and the
      // height applies to all.
      if (Variable(style)) {
        if (!Valid(s, index)) return LB_ERR;
        s.items[static_cast<size_t>(index)].height = height;
      } else {
        s.item_height = height;
      }
      // Taller or shorter entries change how many fit, so the old top may now lie beyond the last
      // useful one.
      s.top = std::clamp(s.top, 0, MaxTop(s, style));
      UpdateScrollBar(s, style);
      Invalidate(s);
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT:
      if (Variable(style)) return Valid(s, index) ? s.items[static_cast<size_t>(index)].height : LB_ERR;
      return s.item_height;
    case LB_SETCOLUMNWIDTH:
      if (static_cast<int>(wParam) <= 0) return LB_ERR;
      s.column_width = static_cast<int>(std::min<WPARAM>(wParam, 0x7FFF));
      // Passing the current top again clamps it for the new number of visible columns and
      // refreshes the scroll bar.
      SetTop(s, style, s.top);
      Invalidate(s);
      return LB_OKAY;
    case LB_SETCARETINDEX:
      if (!Valid(s, index)) return LB_ERR;
      SetCaret(s, index);
      if (Alive(s)) EnsureVisible(s, style, index);
      return LB_OKAY;
    case LB_GETCARETINDEX: return s.caret;
    case LB_SETANCHORINDEX:
      if (!Valid(s, index)) return LB_ERR;
      s.anchor = index;
      return LB_OKAY;
    case LB_GETANCHORINDEX: return s.anchor;
    case LB_SETHORIZONTALEXTENT: s.horizontal_extent = static_cast<int>(std::min<WPARAM>(wParam, 0x7FFF)); return 0;
    case LB_GETHORIZONTALEXTENT: return s.horizontal_extent;
    case LB_GETLISTBOXINFO: return MultiColumn(style) ? RowsPerColumn(s) : 0;
    case LB_INITSTORAGE:
      s.items.reserve(s.items.size() + std::min(wParam, kMaxReservation));
      return static_cast<LRESULT>(s.items.capacity());
    case LB_SETTABSTOPS: return TRUE;
    case LB_SETLOCALE: {
      const DWORD old = s.locale;
      s.locale = static_cast<DWORD>(wParam);
      return old;
    }
    case LB_GETLOCALE: return s.locale;
    case LB_SETCOUNT:
    case LB_DIR:
    case LB_ADDFILE: return LB_ERR;
    default: return DefWindowProcW(s.self, message, wParam, lParam);
  }
}

LRESULT Handle(ListBox& s, UINT message, WPARAM wParam, LPARAM lParam) {
  // The list box messages are numbered in one run, so a range test sends them all to ListMessage,
  // which passes unknown ones to DefWindowProcW.
  if (message >= LB_ADDSTRING && message <= LB_GETLISTBOXINFO) return ListMessage(s, message, wParam, lParam);
  switch (message) {
    case WM_CREATE: return OnCreate(s);
    case WM_DESTROY: {
      const DWORD style = StyleOf(s);
      // The window handle is still valid during WM_DESTROY, so the owner can be found and told
      // about each entry.
      DeleteAll(s, style, true);
      return 0;
    }
    case WM_PAINT: Paint(s); return 0;
    case WM_SIZE: {
      const DWORD style = StyleOf(s);
      // A larger view lowers the last useful top index; setting the same top again pulls the list
      // back so that no space is left empty at its end.
      SetTop(s, style, s.top);
      return 0;
    }
    case WM_SETFOCUS:
      s.focused = true;
      RedrawItem(s, s.caret, ODA_FOCUS);
      if (Alive(s) && s.combo == nullptr) SendCommand(s.self, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      // Losing the focus in the middle of a drag ends the drag, so later mouse moves no longer
      // change the selection.
      if (s.tracking) {
        s.tracking = false;
        if (GetCapture() == s.self) ReleaseCapture();
      }
      if (!Alive(s)) return 0;
      RedrawItem(s, s.caret, ODA_FOCUS);
      if (Alive(s) && s.combo == nullptr) SendCommand(s.self, LBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_MOUSEACTIVATE:
      // Clicking the dropped list must not activate it, so the window that holds the combo box
      // stays active.
      if (DroppedList(s)) return MA_NOACTIVATE;
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      OnButtonDown(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), wParam, message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_RBUTTONDOWN:
      if (DroppedList(s)) {
        if (!Contains(ClientRect(s.self), PointOf(lParam))) ComboListPressedOutside(s.combo);
        return 0;
      }
      break;
    case WM_MOUSEMOVE: OnMouseMove(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_LBUTTONUP: OnButtonUp(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)); return 0;
    case WM_CAPTURECHANGED:
      s.tracking = false;
      // The lParam is the window that gains the capture. The combo box is told only if it still
      // counts the list as dropped and the capture went elsewhere.
      if (DroppedList(s) && reinterpret_cast<HWND>(lParam) != s.self && ComboIsDropped(s.combo))
        ComboListLostCapture(s.combo);
      return 0;
    case WM_KEYDOWN: OnKeyDown(s, static_cast<UINT>(wParam)); return 0;
    case WM_CHAR: OnChar(s, static_cast<char16_t>(wParam)); return 0;
    case WM_VSCROLL: OnScroll(s, false, LOWORD(wParam)); return 0;
    case WM_HSCROLL: OnScroll(s, true, LOWORD(wParam)); return 0;
    case WM_MOUSEWHEEL: {
      const DWORD style = StyleOf(s);
      // One notch forward is a delta of 120, which gives -3 and scrolls three entries towards the
      // start, or three columns in a multi-column list.
      const int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
      SetTop(s, style, s.top + lines * (MultiColumn(style) ? RowsPerColumn(s) : 1));
      return 0;
    }
    case WM_SETREDRAW:
      s.redraw = wParam != 0;
      if (s.redraw) Invalidate(s);
      return 0;
    case WM_ENABLE: Invalidate(s); return 0;
    default: break;
  }
  return DefControlProc(s.self, &s.font, message, wParam, lParam);
}

// A combo box's list learns its combo box from the creation parameter.
LRESULT HandleComboList(ListBox& s, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE comes before WM_CREATE, so the combo box is known by the time OnCreate decides
  // whether to ask the owner for a height.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (create != nullptr) s.combo = static_cast<HWND>(create->lpCreateParams);
  }
  return Handle(s, message, wParam, lParam);
}

}  // namespace
}  // namespace standin::ui::controls

namespace standin::ui {

// Both classes share the state type and differ only in the handler. CS_DBLCLKS is needed for
// WM_LBUTTONDBLCLK to arrive at all, and CS_SAVEBITS lets the system keep the screen under a
// dropped list and restore it when the list closes.
void RegisterListBoxClass() {
  controls::RegisterListControlClass<controls::ListBox, controls::Handle>(WC_LISTBOX, CS_DBLCLKS);
  controls::RegisterListControlClass<controls::ListBox, controls::HandleComboList>(WC_COMBOLBOX,
                                                                                   CS_DBLCLKS | CS_SAVEBITS);
}

}  // namespace standin::ui
