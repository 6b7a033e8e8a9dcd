// The list view, laid out as a report: a header row of columns, then one
// row per item, each as high as a list row (LVS_OWNERDRAWFIXED: as the
// owner measures it when the control is created) and as wide as the
// columns. Other views are laid out the same way. Owner-drawn rows are
// drawn whole with WM_DRAWITEM (ODT_LISTVIEW, the item's lParam as item
// data).
//
// Every change of an item's state, by the user or by a message, asks the
// parent with LVN_ITEMCHANGING (TRUE refuses it) and tells LVN_ITEMCHANGED
// with the old and new states. One item at most has the focus, and with
// LVS_SINGLESEL one at most is selected.
//
// Painting: the header's column buttons, then the rows in view on the
// background colour in the text colour (LVM_SETBKCOLOR, LVM_SETTEXTCOLOR):
// check boxes with LVS_EX_CHECKBOXES, each cell's text aligned as its
// column says, selected rows on the highlight while the control has the
// focus (the face colour otherwise with LVS_SHOWSELALWAYS), and the focus
// rectangle around the focused row.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/user/controls/control_classes.h"
#include "platform/user/controls/control_paint.h"
#include "platform/user/controls/list_controls.h"

namespace standin::ui::controls {
namespace {

constexpr int kHeaderHeight = 20;
// One slot this wide is used for each step of indent, for the check box or state picture, and for
// the small picture. ItemRect adds the slots up to find where the label starts.
constexpr int kImageWidth = 16;
// AutoWidth adds this to the widest text, because painting takes 2 pixels from each side of a cell
// and a column as wide as its text alone would cut it off.
constexpr int kAutoSizePadding = 12;
// Bounds the row height an owner may answer in OnCreate; ItemRect multiplies the height by a
// distance in rows, so an unbounded one would overflow an int early.
constexpr int kMaxRowHeight = 0x7FFF;
// LVM_SETITEMCOUNT is only a hint to reserve memory, so it is capped at 65536 rows; a larger
// number costs no more, and more rows than that can still be inserted.
constexpr WPARAM kMaxReservation = 1 << 16;
constexpr int kImageLists = 3;  // normal, small, state
// The size in characters, terminator included, of the buffer offered to the parent for a callback
// text: 259 characters of text fit.
constexpr int kDefaultTextLimit = 260;
// The modifier keys of NMITEMACTIVATE's uKeyFlags.
constexpr UINT kKeyFlagControl = 0x0002;
constexpr UINT kKeyFlagShift = 0x0004;

// Columns lie left to right in the order of ListView::columns, each starting where the widths
// before it end. A column of width 0 is never hit by a point, because its span is empty.
struct Column {
  int format = LVCFMT_LEFT;
  int width = 0;
  std::u16string text;
  int subitem = 0;
  int image = -1;
  int order = 0;
};

// With `callback` set the stored text stays empty, and CellText asks the parent again on each read
// instead of keeping the answer.
struct Cell {
  std::u16string text;
  bool callback = false;  // the parent gives the text (LVN_GETDISPINFOW)
};

struct Row {
  // Identifies the row while its index moves. Code that calls out to the parent keeps the id and
  // looks the index up again afterwards.
  uint64_t id = 0;
  std::vector<Cell> cells;  // by subitem
  // LVIS_* bits. The bits of LVIS_STATEIMAGEMASK hold the number of the state picture, which
  // PaintRows reads for the check box.
  UINT state = 0;
  int image = 0;
  // Counted in steps of kImageWidth and clamped to 0..255 on the way in, so the widest indent is
  // 255 * 16 = 4080 pixels.
  int indent = 0;
  LPARAM param = 0;
};

// `top` and `mark` are row indexes, not ids, so whatever adds or removes rows has to correct them:
// Insert and Removed move the mark, DeleteAll resets both, and SetTop brings `top` back into
// range.
struct ListView {
  HWND self = nullptr;
  std::vector<Column> columns;
  std::vector<Row> rows;
  // Starts at 1 so that 0 can stand for no row in ClearOthers; numbers are not given out again
  // after a deletion.
  uint64_t next_id = 1;
  // The index of the first row in view, counted in rows, while `scroll_x` below is in pixels.
  // Change them through SetTop and SetScrollX, which clamp, repaint and move the scroll bars.
  int top = 0;
  int scroll_x = 0;
  int row_height = kListItemHeight;
  int mark = -1;  // the selection mark: where a Shift range starts
  // Set by a press among the rows, so that OnButtonUp reports a click only for a press that this
  // control saw.
  bool pressed = false;
  // The header column that is held down, -1 for none; a release over another column then gives no
  // LVN_COLUMNCLICK.
  int pressed_column = -1;
  DWORD ex_style = 0;
  UINT callback_mask = 0;
  // Indexed by the wParam of LVM_SETIMAGELIST. The handles are stored and handed back, and nothing
  // here destroys them.
  HIMAGELIST images[kImageLists] = {};
  COLORREF back_color = RGB(255, 255, 255);
  COLORREF text_color = RGB(0, 0, 0);
  COLORREF text_back_color = RGB(255, 255, 255);
  HFONT font = nullptr;
};

// Read afresh from the window on each call, so a style changed after creation takes effect without
// a copy to keep in step.
DWORD StyleOf(const ListView& v) { return static_cast<DWORD>(GetWindowLongW(v.self, GWL_STYLE)); }
// The window lives (not destroyed by a call out of it).
bool Alive(const ListView& v) { return IsWindow(v.self) != FALSE; }
int Count(const ListView& v) { return static_cast<int>(v.rows.size()); }
bool Valid(const ListView& v, int index) { return index >= 0 && index < Count(v); }

// Finds a row again after a call to the parent, which may have inserted, deleted or moved rows; -1
// means it is gone. The search is linear, so a loop over many ids costs the square of their
// number.
int IndexOf(const ListView& v, uint64_t id) {
  for (int i = 0; i < Count(v); ++i) {
    if (v.rows[static_cast<size_t>(i)].id == id) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Geometry.

int HeaderHeight(const ListView& v) { return (StyleOf(v) & LVS_NOCOLUMNHEADER) != 0 ? 0 : kHeaderHeight; }

int TotalWidth(const ListView& v) {
  int width = 0;
  for (const Column& column : v.columns) width += column.width;
  return width;
}

// Counts whole rows only: with 105 pixels below the header and rows of 20 the answer is 5, and the
// sixth, cut row is left out. It is at least 1, even in a window smaller than its header, so
// paging always moves.
int PerPage(const ListView& v) {
  const int height = static_cast<int>(ClientRect(v.self).bottom) - HeaderHeight(v);
  return std::max(1, height / std::max(1, v.row_height));
}

// The left and right edge of column `index`.
RECT ColumnSpan(const ListView& v, int index) {
  // With widths 50, 80 and 30 and a scroll of 20, column 2 starts at -20 + 50 + 80 = 110 and ends
  // at 140.
  int x = -v.scroll_x;
  for (int i = 0; i < index && i < static_cast<int>(v.columns.size()); ++i)
    x += v.columns[static_cast<size_t>(i)].width;
  // An index without a column gives an empty span, not an error; ItemRect relies on this when it
  // asks for column 0 of a list that has no columns.
  const int width =
      index >= 0 && index < static_cast<int>(v.columns.size()) ? v.columns[static_cast<size_t>(index)].width : 0;
  return RECT{x, 0, x + width, 0};
}

// An owner draws its rows whole, so for such a list the whole row is selected and hit, whatever
// the extended style says.
bool FullRow(const ListView& v) {
  return (v.ex_style & LVS_EX_FULLROWSELECT) != 0 || (StyleOf(v) & LVS_OWNERDRAWFIXED) != 0;
}

// Works for rows out of view too: a row above `top` gets a y over the header's edge, and one far
// down lies below the client area. An index without a row is laid out with no indent.
RECT ItemRect(const ListView& v, int index, int code) {
  const int y = HeaderHeight(v) + (index - v.top) * v.row_height;
  const RECT bounds{-v.scroll_x, y, -v.scroll_x + TotalWidth(v), y + v.row_height};
  const RECT first = ColumnSpan(v, 0);
  int x = first.left;
  if (Valid(v, index)) x += v.rows[static_cast<size_t>(index)].indent * kImageWidth;
  // The check box or state picture takes a slot before the icon. With column 0 being 100 wide,
  // indent 1, check boxes and a small image list, x is 16 + 16 = 32, the icon is 32..48 and the
  // label 48..100.
  if (v.images[2] != nullptr || (v.ex_style & LVS_EX_CHECKBOXES) != 0) x += kImageWidth;
  const RECT icon{x, y, x + (v.images[1] != nullptr ? kImageWidth : 0), y + v.row_height};
  // The label ends with column 0. When the slots alone are wider than that column, the maximum
  // leaves an empty label instead of one with its right edge before its left.
  const RECT label{icon.right, y, std::max(icon.right, first.right), y + v.row_height};
  switch (code) {
    case LVIR_ICON: return icon;
    case LVIR_LABEL: return label;
    // Without full-row selection the highlight covers the icon and label of column 0, but not the
    // slots before them.
    case LVIR_SELECTBOUNDS: return FullRow(v) ? bounds : RECT{icon.left, y, label.right, y + v.row_height};
    default: return bounds;
  }
}

// The item and column at a client point (-1 for none) with LVHT_* flags;
// with `whole_row` any column of a row finds it (a subitem hit test).
int HitTest(const ListView& v, POINT point, UINT* flags, int* column, bool whole_row = false) {
  const RECT client = ClientRect(v.self);
  *flags = 0;
  *column = -1;
  if (point.y < HeaderHeight(v)) *flags |= LVHT_ABOVE;
  if (point.y >= client.bottom) *flags |= LVHT_BELOW;
  if (point.x < 0) *flags |= LVHT_TOLEFT;
  if (point.x >= client.right) *flags |= LVHT_TORIGHT;
  // Leaving here for points outside the rows' area keeps the division below from seeing a negative
  // distance. A point on the header counts as above the items.
  if (*flags != 0) return -1;
  for (int i = 0; i < static_cast<int>(v.columns.size()); ++i) {
    const RECT span = ColumnSpan(v, i);
    if (point.x >= span.left && point.x < span.right) *column = i;
  }
  // With a header of 20, rows of 16 and `top` at 4, y = 75 gives 4 + 55 / 16 = 7.
  const int index = v.top + (point.y - HeaderHeight(v)) / std::max(1, v.row_height);
  if (!Valid(v, index)) {
    *flags = LVHT_NOWHERE;
    return -1;
  }
  // The label is tried first, and the full bounds count as the label when the whole row may be
  // hit. The space left of the icon, indent included, counts as the state icon in the tests after
  // it.
  if (Contains(ItemRect(v, index, LVIR_LABEL), point) ||
      ((FullRow(v) || whole_row) && Contains(ItemRect(v, index, LVIR_BOUNDS), point))) {
    *flags = LVHT_ONITEMLABEL;
  } else if (Contains(ItemRect(v, index, LVIR_ICON), point)) {
    *flags = LVHT_ONITEMICON;
  } else if (point.x < ItemRect(v, index, LVIR_ICON).left && point.x >= ColumnSpan(v, 0).left) {
    *flags = LVHT_ONITEMSTATEICON;
  } else {
    *flags = LVHT_NOWHERE;
    return -1;
  }
  return index;
}

// Looks at x alone, for presses on the header, which HitTest turns away as lying above the items.
int ColumnAt(const ListView& v, int x) {
  for (int i = 0; i < static_cast<int>(v.columns.size()); ++i) {
    const RECT span = ColumnSpan(v, i);
    if (x >= span.left && x < span.right) return i;
  }
  return -1;
}

// Has to follow each change of the row count, the widths, the client size or the scroll position;
// SetTop and SetScrollX end with it even when the position stayed the same.
void UpdateScrollBars(ListView& v) {
  const DWORD style = StyleOf(v);
  if ((style & LVS_NOSCROLL) != 0) return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  if ((style & WS_VSCROLL) != 0) {
    // A scroll bar's last position is nMax - nPage + 1. For 100 rows and 10 to a page that is 99 -
    // 10 + 1 = 90, the same limit that SetTop clamps to.
    info.nMax = std::max(0, Count(v) - 1);
    info.nPage = static_cast<UINT>(PerPage(v));
    info.nPos = v.top;
    SetScrollInfo(v.self, SB_VERT, &info, TRUE);
  }
  if ((style & WS_HSCROLL) != 0) {
    // The same sum in pixels: 300 of columns in 200 of client give 299 - 200 + 1 = 100, the limit
    // in SetScrollX.
    info.nMax = std::max(0, TotalWidth(v) - 1);
    info.nPage = static_cast<UINT>(std::max<LONG>(0, ClientRect(v.self).right));
    info.nPos = v.scroll_x;
    SetScrollInfo(v.self, SB_HORZ, &info, TRUE);
  }
}

void SetTop(ListView& v, int top) {
  // Callers pass the current `top` to bring it back into range after rows went away or the window
  // grew. A list shorter than a page stays at 0.
  top = std::clamp(top, 0, std::max(0, Count(v) - PerPage(v)));
  if (top != v.top) {
    v.top = top;
    InvalidateRect(v.self, nullptr, TRUE);
  }
  UpdateScrollBars(v);
}

void SetScrollX(ListView& v, int x) {
  x = std::clamp(x, 0, std::max(0, TotalWidth(v) - static_cast<int>(ClientRect(v.self).right)));
  if (x != v.scroll_x) {
    v.scroll_x = x;
    InvalidateRect(v.self, nullptr, TRUE);
  }
  UpdateScrollBars(v);
}

// Scrolls by as little as will do: a row above the view becomes the first one, a row below it the
// last whole one. An index without a row is ignored, so callers may pass the -1 of IndexOf.
void EnsureVisible(ListView& v, int index, bool partial_ok) {
  if (!Valid(v, index)) return;
  if (index < v.top) {
    SetTop(v, index);
  } else if (index >= v.top + PerPage(v)) {
    const RECT client = ClientRect(v.self);
    const RECT rect = ItemRect(v, index, LVIR_BOUNDS);
    // The row cut off by the bottom edge lies past PerPage but still starts inside the client
    // area, which is enough when a partial view will do.
    if (partial_ok && rect.top < client.bottom) return;
    // With 5 rows to a page, index 7 gives a `top` of 3, so rows 3 to 7 are in view.
    SetTop(v, index - PerPage(v) + 1);
  }
}

void InvalidateRow(ListView& v, int index) {
  RECT rect = ItemRect(v, index, LVIR_BOUNDS);
  rect.left = 0;
  rect.right = std::max(rect.right, ClientRect(v.self).right);
  InvalidateRect(v.self, &rect, TRUE);
}

// ---------------------------------------------------------------------------
// Item states.

// Changes the bits of `mask` of item `index` to `state`; false when the
// parent refused or the item went away.
bool SetState(ListView& v, int index, UINT state, UINT mask) {
  if (!Valid(v, index)) return false;
  // Taken before the parent is asked, since its handler may insert or delete rows and leave
  // `index` pointing at another one.
  const uint64_t id = v.rows[static_cast<size_t>(index)].id;
  const UINT old = v.rows[static_cast<size_t>(index)].state;
  const UINT now = (old & ~mask) | (state & mask);
  // No change means no notification, and counts as success.
  if (now == old) return true;
  NMLISTVIEW changing{};
  changing.iItem = index;
  changing.uNewState = now;
  changing.uOldState = old;
  changing.uChanged = LVIF_STATE;
  changing.lParam = v.rows[static_cast<size_t>(index)].param;
  // The parent may also destroy the window while it answers, so both its refusal and the window's
  // end stop the change before a row is touched.
  if (SendNotify(v.self, LVN_ITEMCHANGING, &changing.hdr) != 0 || !Alive(v)) return false;
  index = IndexOf(v, id);
  if (index < 0) return false;
  Row& row = v.rows[static_cast<size_t>(index)];
  // The handler may have changed this very row, so the new state is worked out again from the
  // current one; LVN_ITEMCHANGED then reports what really changed.
  const UINT before = row.state;
  row.state = (before & ~mask) | (state & mask);
  if (row.state == before) return true;
  InvalidateRow(v, index);
  NMLISTVIEW changed{};
  changed.iItem = index;
  changed.uNewState = row.state;
  changed.uOldState = before;
  changed.uChanged = LVIF_STATE;
  changed.lParam = row.param;
  // The last thing done with the row: after this call `row` may dangle and the window may be gone,
  // so callers test Alive before they go on.
  SendNotify(v.self, LVN_ITEMCHANGED, &changed.hdr);
  return true;
}

// Takes `bits` from every item but `keep` (-1: every item).
void ClearOthers(ListView& v, int keep, UINT bits) {
  // 0 is no row's id, so without a valid `keep` the comparison below spares none.
  const uint64_t kept = Valid(v, keep) ? v.rows[static_cast<size_t>(keep)].id : 0;
  // The ids are gathered first because SetState calls the parent, and a handler that changes
  // `rows` would break a loop running over them.
  std::vector<uint64_t> holders;
  for (const Row& row : v.rows) {
    if (row.id != kept && (row.state & bits) != 0) holders.push_back(row.id);
  }
  for (uint64_t id : holders) {
    if (!Alive(v)) return;
    const int index = IndexOf(v, id);
    if (index >= 0) SetState(v, index, 0, bits);
  }
}

// A state change of one item that keeps the rules: one focused item, one
// selected item with LVS_SINGLESEL (the others lose the bit first).
bool ChangeState(ListView& v, int index, UINT state, UINT mask) {
  if (!Valid(v, index)) return false;
  const uint64_t id = v.rows[static_cast<size_t>(index)].id;
  UINT exclusive = 0;
  // Only a bit that is being set is exclusive; taking the focus or selection from an item leaves
  // the others alone.
  if ((mask & state & LVIS_FOCUSED) != 0) exclusive |= LVIS_FOCUSED;
  if ((mask & state & LVIS_SELECTED) != 0 && (StyleOf(v) & LVS_SINGLESEL) != 0) exclusive |= LVIS_SELECTED;
  if (exclusive != 0) ClearOthers(v, index, exclusive);
  if (!Alive(v)) return false;
  const int now = IndexOf(v, id);
  return now >= 0 && SetState(v, now, state, mask);
}

int Focused(const ListView& v) {
  for (int i = 0; i < Count(v); ++i) {
    if ((v.rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) != 0) return i;
  }
  return -1;
}

// The user puts the focus on `index`, selecting as Ctrl and Shift say.
void UserSelect(ListView& v, int index, bool ctrl, bool shift) {
  if (!Valid(v, index)) return;
  const uint64_t id = v.rows[static_cast<size_t>(index)].id;
  const bool single = (StyleOf(v) & LVS_SINGLESEL) != 0;
  // A Shift range runs from the mark to `index` and leaves the mark where it is, so the next Shift
  // click spans anew from the same start. Without a valid mark, Shift is ignored and one of the
  // branches below applies.
  if (shift && !single && Valid(v, v.mark)) {
    const int first = std::min(v.mark, index);
    const int last = std::max(v.mark, index);
    // With the mark at 2 and `index` at 5, rows 2 to 5 are inside and the rest outside. Both lists
    // are fixed as ids before the first notification can shift the rows.
    std::vector<uint64_t> outside;
    std::vector<uint64_t> inside;
    for (int i = 0; i < Count(v); ++i)
      (i >= first && i <= last ? inside : outside).push_back(v.rows[static_cast<size_t>(i)].id);
    // Ctrl together with Shift adds the range to what is selected already.
    if (!ctrl) {
      for (uint64_t other : outside) {
        if (!Alive(v)) return;
        if (const int at = IndexOf(v, other); at >= 0) SetState(v, at, 0, LVIS_SELECTED);
      }
    }
    for (uint64_t item : inside) {
      if (!Alive(v)) return;
      if (const int at = IndexOf(v, item); at >= 0) SetState(v, at, LVIS_SELECTED, LVIS_SELECTED);
    }
    if (!Alive(v)) return;
    // Goes through ChangeState, not SetState, so that the row which had the focus loses it.
    if (const int at = IndexOf(v, id); at >= 0) ChangeState(v, at, LVIS_FOCUSED, LVIS_FOCUSED);
  } else if (ctrl && !single) {
    const bool selected = (v.rows[static_cast<size_t>(index)].state & LVIS_SELECTED) != 0;
    // Ctrl turns the selection of this row over and moves the focus to it in one change; other
    // rows keep their selection.
    ChangeState(v, index, (selected ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (Alive(v)) v.mark = IndexOf(v, id);
  } else {
    // Both bits go from the other rows first, so the parent hears of the old selection's end
    // before the new one begins.
    ClearOthers(v, index, LVIS_SELECTED | LVIS_FOCUSED);
    if (!Alive(v)) return;
    if (const int at = IndexOf(v, id); at >= 0) {
      SetState(v, at, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      v.mark = IndexOf(v, id);
    }
  }
  if (!Alive(v)) return;
  // Looked up once more, as the handlers may have moved the row; if they deleted it, EnsureVisible
  // ignores the -1.
  EnsureVisible(v, IndexOf(v, id), false);
}

// ---------------------------------------------------------------------------
// Items and columns.

Cell* CellOf(Row& row, int subitem, bool create) {
  // The upper bound limits how far one message can make the row grow. The pointer returned is good
  // until the row's cells are next resized.
  if (subitem < 0 || subitem > 0xFFFF) return nullptr;
  if (static_cast<size_t>(subitem) >= row.cells.size()) {
    if (!create) return nullptr;
    // Cells come into being when first written: setting subitem 3 of a row with one cell makes
    // four, with 1 and 2 empty.
    row.cells.resize(static_cast<size_t>(subitem) + 1);
  }
  return &row.cells[static_cast<size_t>(subitem)];
}

void SetCellText(Row& row, int subitem, LPCWSTR text) {
  Cell* cell = CellOf(row, subitem, true);
  if (cell == nullptr) return;
  // LPSTR_TEXTCALLBACKW is a marker value and not a string, so it is compared as a pointer and
  // never read.
  cell->callback = text == LPSTR_TEXTCALLBACKW;
  cell->text = cell->callback ? std::u16string() : std::u16string(standin::WideView(text));
}

// The index must be valid. For a callback cell this calls the parent, which may change the list or
// destroy the window, so callers check both before they use the row again.
std::u16string CellText(ListView& v, int index, int subitem) {
  Row& row = v.rows[static_cast<size_t>(index)];
  const Cell* cell = CellOf(row, subitem, false);
  if (cell == nullptr) return {};
  if (!cell->callback) return cell->text;
  std::u16string buffer(kDefaultTextLimit, u'\0');
  NMLVDISPINFOW info{};
  info.item.mask = LVIF_TEXT;
  info.item.iItem = index;
  info.item.iSubItem = subitem;
  info.item.pszText = buffer.data();
  info.item.cchTextMax = static_cast<int>(buffer.size());
  info.item.lParam = row.param;
  SendNotify(v.self, LVN_GETDISPINFOW, &info.hdr);
  // The parent either fills the buffer or puts its own pointer in pszText. The buffer's last
  // character is set to 0 in case a full one was left without an end; a pointer of the parent's is
  // copied at once.
  if (info.item.pszText == buffer.data()) {
    buffer.back() = 0;
    return std::u16string(standin::WideView(buffer.c_str()));
  }
  return std::u16string(standin::WideView(info.item.pszText));
}

// Gives the place for a new row by its first text, or -1 when the list is not sorted. The rows
// must be in order already, because the search stops at the first one that belongs after the new
// row.
int SortedPosition(const ListView& v, const Row& row) {
  const DWORD style = StyleOf(v);
  if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) == 0) return -1;
  const bool descending = (style & LVS_SORTDESCENDING) != 0;
  const std::u16string text = row.cells.empty() ? std::u16string() : row.cells.front().text;
  for (int i = 0; i < Count(v); ++i) {
    const Row& other = v.rows[static_cast<size_t>(i)];
    const int order = lstrcmpiW(other.cells.empty() ? u"" : other.cells.front().text.c_str(), text.c_str());
    // The strict comparison puts a new row behind its equals: inserting "c" ascending into a, c,
    // c, e stops at e and returns 3.
    if (descending ? order < 0 : order > 0) return i;
  }
  return Count(v);
}

int Insert(ListView& v, const LVITEMW* item) {
  if (item == nullptr || item->iSubItem != 0) return -1;
  Row row;
  row.id = v.next_id++;
  row.cells.resize(1);
  if ((item->mask & LVIF_TEXT) != 0) SetCellText(row, 0, item->pszText);
  if ((item->mask & LVIF_PARAM) != 0) row.param = item->lParam;
  if ((item->mask & LVIF_IMAGE) != 0) row.image = item->iImage;
  if ((item->mask & LVIF_INDENT) != 0) row.indent = std::clamp(item->iIndent, 0, 0xFF);
  if ((item->mask & LVIF_STATE) != 0) row.state = item->state & item->stateMask;
  // A sorting style overrides the position asked for. Otherwise iItem is clamped, so a very large
  // number appends.
  int position = SortedPosition(v, row);
  if (position < 0) position = std::clamp(item->iItem, 0, Count(v));
  // A new item with the focus (or the single selection) takes it from the others.
  for (Row& other : v.rows) {
    if ((row.state & LVIS_FOCUSED) != 0) other.state &= ~LVIS_FOCUSED;
    if ((row.state & LVIS_SELECTED) != 0 && (StyleOf(v) & LVS_SINGLESEL) != 0) other.state &= ~LVIS_SELECTED;
  }
  v.rows.insert(v.rows.begin() + position, std::move(row));
  // A mark at or after the new row moves along with the item it stood for; a mark of -1 is below
  // each position and stays.
  if (v.mark >= position) ++v.mark;
  UpdateScrollBars(v);
  InvalidateRect(v.self, nullptr, TRUE);
  NMLISTVIEW inserted{};
  inserted.iItem = position;
  SendNotify(v.self, LVN_INSERTITEM, &inserted.hdr);
  return position;
}

// Called after the erase with the index the row had. The mark is dropped with its own row and
// moves down by one when an earlier row went.
void Removed(ListView& v, int index) {
  if (v.mark == index) {
    v.mark = -1;
  } else if (v.mark > index) {
    --v.mark;
  }
  // With fewer rows the old `top` may lie past the last full page, so it is clamped again.
  SetTop(v, v.top);
  InvalidateRect(v.self, nullptr, TRUE);
}

bool DeleteItem(ListView& v, int index) {
  if (!Valid(v, index)) return false;
  const uint64_t id = v.rows[static_cast<size_t>(index)].id;
  NMLISTVIEW deleting{};
  deleting.iItem = index;
  deleting.lParam = v.rows[static_cast<size_t>(index)].param;
  SendNotify(v.self, LVN_DELETEITEM, &deleting.hdr);
  // The parent is told while the row still exists, so its handler can read the item. It may also
  // have deleted the row itself, in which case the search below fails and nothing is erased twice.
  if (!Alive(v)) return false;
  index = IndexOf(v, id);
  if (index < 0) return false;
  v.rows.erase(v.rows.begin() + index);
  Removed(v, index);
  return true;
}

void DeleteAll(ListView& v) {
  NMLISTVIEW all{};
  all.iItem = -1;
  // A nonzero answer means the parent wants no LVN_DELETEITEM for the single items.
  const bool quiet = SendNotify(v.self, LVN_DELETEALLITEMS, &all.hdr) != 0;
  if (!Alive(v)) return;
  std::vector<Row> removed;
  // The rows are moved out before the single notifications, so a handler sees an empty list, and
  // rows it inserts meanwhile are not lost. The indexes reported are those of the old list.
  removed.swap(v.rows);
  v.mark = -1;
  v.top = 0;
  UpdateScrollBars(v);
  InvalidateRect(v.self, nullptr, TRUE);
  if (quiet) return;
  for (size_t i = 0; i < removed.size() && Alive(v); ++i) {
    NMLISTVIEW deleting{};
    deleting.iItem = static_cast<int>(i);
    deleting.lParam = removed[i].param;
    SendNotify(v.self, LVN_DELETEITEM, &deleting.hdr);
  }
}

BOOL GetItem(ListView& v, LVITEMW* item) {
  if (item == nullptr || !Valid(v, item->iItem)) return FALSE;
  const int index = item->iItem;
  const uint64_t id = v.rows[static_cast<size_t>(index)].id;
  if ((item->mask & LVIF_TEXT) != 0) {
    const std::u16string text = CellText(v, index, item->iSubItem);
    // A callback text may have changed the list. If the same row no longer stands at this index,
    // the call fails rather than mix the text of one item with the fields of another.
    if (!Alive(v) || IndexOf(v, id) != index) return FALSE;
    CopyText(text, item->pszText, item->cchTextMax);
  }
  const Row& row = v.rows[static_cast<size_t>(index)];
  if ((item->mask & LVIF_STATE) != 0) item->state = row.state & item->stateMask;
  if ((item->mask & LVIF_PARAM) != 0) item->lParam = row.param;
  if ((item->mask & LVIF_IMAGE) != 0) item->iImage = row.image;
  if ((item->mask & LVIF_INDENT) != 0) item->iIndent = row.indent;
  return TRUE;
}

BOOL SetItem(ListView& v, const LVITEMW* item) {
  if (item == nullptr || !Valid(v, item->iItem)) return FALSE;
  const int index = item->iItem;
  Row& row = v.rows[static_cast<size_t>(index)];
  if (item->iSubItem != 0) {
    // A subitem has a text only.
    if (item->iSubItem < 0 || item->iSubItem >= static_cast<int>(std::max<size_t>(1, v.columns.size()))) return FALSE;
    if ((item->mask & LVIF_TEXT) != 0) SetCellText(row, item->iSubItem, item->pszText);
    InvalidateRow(v, index);
    return TRUE;
  }
  // The plain fields are written before the state, because `row` must not be used after
  // ChangeState has called the parent.
  if ((item->mask & LVIF_TEXT) != 0) SetCellText(row, 0, item->pszText);
  if ((item->mask & LVIF_PARAM) != 0) row.param = item->lParam;
  if ((item->mask & LVIF_IMAGE) != 0) row.image = item->iImage;
  if ((item->mask & LVIF_INDENT) != 0) row.indent = std::clamp(item->iIndent, 0, 0xFF);
  InvalidateRow(v, index);
  if ((item->mask & LVIF_STATE) != 0) return ChangeState(v, index, item->state, item->stateMask) ? TRUE : FALSE;
  return TRUE;
}

// Takes just the fields the mask names and leaves the others, which serves both a new column and a
// change of an old one.
void ReadColumn(Column& column, const LVCOLUMNW& source) {
  if ((source.mask & LVCF_FMT) != 0) column.format = source.fmt;
  if ((source.mask & LVCF_WIDTH) != 0) column.width = std::clamp(source.cx, 0, 0x7FFF);
  if ((source.mask & LVCF_TEXT) != 0) column.text = std::u16string(standin::WideView(source.pszText));
  if ((source.mask & LVCF_SUBITEM) != 0) column.subitem = std::clamp(source.iSubItem, 0, 0xFFFF);
  if ((source.mask & LVCF_IMAGE) != 0) column.image = source.iImage;
  if ((source.mask & LVCF_ORDER) != 0) column.order = source.iOrder;
}

// `index` must be a valid column. The header's title counts only with `use_header`; a row that has
// no cell for the subitem is passed over.
int AutoWidth(ListView& v, int index, bool use_header) {
  const Column& column = v.columns[static_cast<size_t>(index)];
  int width = use_header ? TextWidth(column.text) : 0;
  for (const Row& row : v.rows) {
    if (static_cast<size_t>(column.subitem) < row.cells.size())
      width = std::max(width, TextWidth(row.cells[static_cast<size_t>(column.subitem)].text));
  }
  return width + kAutoSizePadding;
}

int FindItem(ListView& v, int start, const LVFINDINFOW* find) {
  if (find == nullptr || Count(v) == 0) return -1;
  // The search begins after `start`, so passing the last hit finds the next one; -1 begins at row
  // 0.
  const int first = start < -1 || start >= Count(v) ? 0 : start + 1;
  // With 5 rows and `start` 2, wrapping visits 3, 4, 0, 1, 2, the start itself last; without it
  // only 3 and 4 are visited.
  const int span = (find->flags & LVFI_WRAP) != 0 ? Count(v) : Count(v) - first;
  const std::u16string_view wanted = standin::WideView(find->psz);
  for (int step = 0; step < span; ++step) {
    const int i = (first + step) % Count(v);
    const Row& row = v.rows[static_cast<size_t>(i)];
    // A search by lParam takes precedence: the text is not looked at even if string flags are set
    // too.
    if ((find->flags & LVFI_PARAM) != 0) {
      if (row.param == find->lParam) return i;
      continue;
    }
    if ((find->flags & (LVFI_STRING | LVFI_PARTIAL)) == 0) continue;
    const std::u16string_view text =
        row.cells.empty() ? std::u16string_view() : std::u16string_view(row.cells.front().text);
    if ((find->flags & LVFI_PARTIAL) != 0) {
      // A partial search compares the beginning of the text, without regard to case; a text
      // shorter than the one wanted cannot match.
      if (text.size() >= wanted.size() && standin::EqualsNoCase(text.substr(0, wanted.size()), wanted)) return i;
    } else if (standin::EqualsNoCase(text, wanted)) {
      return i;
    }
  }
  return -1;
}

int NextItem(const ListView& v, int start, UINT flags) {
  // The LVNI_* state flags have the same values as their LVIS_* bits, so they can be compared with
  // a row's state directly. With none given, the next row of any state matches.
  const UINT wanted = flags & (LVNI_SELECTED | LVNI_FOCUSED | LVIS_CUT | LVIS_DROPHILITED);
  if ((flags & (LVNI_TOLEFT | LVNI_TORIGHT)) != 0) return -1;
  const bool up = (flags & LVNI_ABOVE) != 0;
  // `start` itself is left out. A negative start begins at the first row, or at the last one when
  // searching upwards.
  int i = start < 0 ? (up ? Count(v) - 1 : 0) : (up ? start - 1 : start + 1);
  for (; Valid(v, i); i += up ? -1 : 1) {
    if ((v.rows[static_cast<size_t>(i)].state & wanted) == wanted) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Input.

void NotifyActivate(ListView& v, UINT code, POINT point) {
  UINT flags = 0;
  int column = -1;
  NMITEMACTIVATE activate{};
  // Hit-tested anew for each notification, since an earlier handler may have changed the rows. Off
  // the items iItem is -1, and the notification is still sent.
  activate.iItem = HitTest(v, point, &flags, &column);
  activate.iSubItem = std::max(0, column);
  activate.ptAction = point;
  if ((GetKeyState(VK_SHIFT) & 0x8000) != 0) activate.uKeyFlags |= kKeyFlagShift;
  if ((GetKeyState(VK_CONTROL) & 0x8000) != 0) activate.uKeyFlags |= kKeyFlagControl;
  if (Valid(v, activate.iItem)) activate.lParam = v.rows[static_cast<size_t>(activate.iItem)].param;
  SendNotify(v.self, code, &activate.hdr);
}

void OnButtonDown(ListView& v, POINT point, WPARAM keys, bool double_click) {
  // The focus comes first, so that the selection made below is drawn as that of a focused list.
  // Taking it notifies the parent, hence the check that the window is still there.
  if (GetFocus() != v.self) {
    SetFocus(v.self);
    if (!Alive(v)) return;
  }
  if (point.y < HeaderHeight(v)) {
    v.pressed_column = ColumnAt(v, point.x);
    return;
  }
  v.pressed = true;
  UINT flags = 0;
  int column = -1;
  const int index = HitTest(v, point, &flags, &column);
  if (index < 0) {
    // A press on empty space clears the selection but leaves the focused item; with Ctrl or Shift
    // held the selection stays too.
    if ((keys & (MK_CONTROL | MK_SHIFT)) == 0) ClearOthers(v, -1, LVIS_SELECTED);
  } else {
    UserSelect(v, index, (keys & MK_CONTROL) != 0, (keys & MK_SHIFT) != 0);
  }
  if (!Alive(v) || !double_click) return;
  NotifyActivate(v, NM_DBLCLK, point);
  // Activation needs an item under the pointer, while NM_DBLCLK goes out for empty space as well.
  if (Alive(v) && index >= 0) NotifyActivate(v, LVN_ITEMACTIVATE, point);
}

void OnButtonUp(ListView& v, POINT point) {
  if (v.pressed_column >= 0) {
    const int column = v.pressed_column;
    // Reset before the parent is told, so that a message its handler causes does not find the
    // column still held.
    v.pressed_column = -1;
    if (point.y < HeaderHeight(v) && ColumnAt(v, point.x) == column) {
      NMLISTVIEW click{};
      click.iItem = -1;
      click.iSubItem = column;
      SendNotify(v.self, LVN_COLUMNCLICK, &click.hdr);
    }
    return;
  }
  // A release without a press among the rows, such as one dragged in from another window, is no
  // click.
  if (!v.pressed) return;
  v.pressed = false;
  NotifyActivate(v, NM_CLICK, point);
}

void OnKey(ListView& v, UINT key, LPARAM flags) {
  NMLVKEYDOWN down{};
  down.wVKey = static_cast<WORD>(key);
  down.flags = static_cast<UINT>(flags);
  SendNotify(v.self, LVN_KEYDOWN, &down.hdr);
  // With no rows there is nothing to move to, and the clamp below would get an upper bound of -1.
  if (!Alive(v) || Count(v) == 0) return;
  const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const int focus = Focused(v);
  int target = focus;
  switch (key) {
    case VK_UP: target = focus < 0 ? 0 : focus - 1; break;
    case VK_DOWN: target = focus + 1; break;
    // A page step is one row less than a page, so one row of the old view stays in sight; with one
    // row to a page the step is still 1.
    case VK_PRIOR: target = focus - std::max(1, PerPage(v) - 1); break;
    case VK_NEXT: target = focus + std::max(1, PerPage(v) - 1); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = Count(v) - 1; break;
    case VK_SPACE:
      // Space selects the focused item alone, and Ctrl with Space turns its selection over.
      if (focus >= 0) UserSelect(v, focus, ctrl, false);
      return;
    case VK_RETURN: {
      NotifyCode(v.self, NM_RETURN);
      if (Alive(v) && focus >= 0) {
        NMITEMACTIVATE activate{};
        activate.iItem = focus;
        activate.lParam = v.rows[static_cast<size_t>(focus)].param;
        SendNotify(v.self, LVN_ITEMACTIVATE, &activate.hdr);
      }
      return;
    }
    default: return;
  }
  target = std::clamp(target, 0, Count(v) - 1);
  // Ctrl with a movement key moves the focus and leaves the selection, so that Ctrl with Space can
  // pick single items.
  if (ctrl && !shift) {
    ChangeState(v, target, LVIS_FOCUSED, LVIS_FOCUSED);
    if (Alive(v)) EnsureVisible(v, target, false);
    return;
  }
  UserSelect(v, target, false, shift);
}

void OnChar(ListView& v, char16_t ch) {
  // Control characters and the space are left out; OnKey has dealt with the space already.
  if (ch <= u' ' || Count(v) == 0) return;
  const char16_t wanted = standin::FoldCase(ch);
  const int start = std::max(0, Focused(v));
  // Starts behind the focused row and comes round to it last: with 5 rows and the focus on 3 the
  // order is 4, 0, 1, 2, 3. Typing one letter again thus steps through the rows beginning with it.
  for (int step = 1; step <= Count(v); ++step) {
    const int i = (start + step) % Count(v);
    const Row& row = v.rows[static_cast<size_t>(i)];
    if (!row.cells.empty() && !row.cells.front().text.empty() &&
        standin::FoldCase(row.cells.front().text[0]) == wanted) {
      UserSelect(v, i, false, false);
      return;
    }
  }
}

// The header of the columns: a raised button per column with its title.
void PaintHeader(const ListView& v, HDC dc, const RECT& client) {
  const int height = HeaderHeight(v);
  if (height == 0) return;
  FillSystem(dc, RECT{client.left, 0, client.right, height}, COLOR_3DFACE);
  for (size_t i = 0; i < v.columns.size(); ++i) {
    const RECT span = ColumnSpan(v, static_cast<int>(i));
    // Columns scrolled out of sight on either side are skipped; those cut by an edge are drawn in
    // full and clipped.
    if (span.right <= client.left || span.left >= client.right) continue;
    RECT button = DrawPushFace(dc, RECT{span.left, 0, span.right, height}, false, false);
    InflateRect(&button, -2, 0);
    DrawLabel(dc, button, v.columns[i].text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX, Enabled(v.self));
  }
}

// Left alignment needs no flag here, so a column without LVCFMT_RIGHT or LVCFMT_CENTER falls
// through to it.
UINT CellFormat(const Column& column) {
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  if ((column.format & LVCFMT_RIGHT) != 0) format |= DT_RIGHT;
  if ((column.format & LVCFMT_CENTER) != 0) format |= DT_CENTER;
  return format;
}

// The rows in view of a list view that draws its own: background, check
// boxes, the cells' texts, the selection and the focus rectangle.
void PaintRows(ListView& v, HDC dc, const RECT& client) {
  const DWORD style = StyleOf(v);
  const bool focused = GetFocus() == v.self;
  const bool enabled = Enabled(v.self);
  HBRUSH back = CreateSolidBrush(v.back_color);
  FillWith(dc, RECT{client.left, HeaderHeight(v), client.right, client.bottom}, back);
  DeleteObject(back);
  SetTextColor(dc, v.text_color);
  for (int i = v.top; i < Count(v); ++i) {
    const RECT bounds = ItemRect(v, i, LVIR_BOUNDS);
    if (bounds.top >= client.bottom) break;
    // The texts first: a callback text may change the list.
    std::vector<std::u16string> texts;
    const size_t columns = std::max<size_t>(1, v.columns.size());
    for (size_t c = 0; c < columns && Alive(v) && Valid(v, i); ++c) texts.push_back(CellText(v, i, static_cast<int>(c)));
    // The parent may have removed this row while giving its texts. Painting stops then, and only
    // after this check is the row referred to.
    if (!Alive(v) || !Valid(v, i)) return;
    const Row& row = v.rows[static_cast<size_t>(i)];
    // A disabled control shows no selection, though the rows keep their state.
    const bool selected = (row.state & LVIS_SELECTED) != 0 && enabled;
    const bool highlighted = selected && (focused || (style & LVS_SHOWSELALWAYS) != 0);
    const RECT select = ItemRect(v, i, LVIR_SELECTBOUNDS);
    if (highlighted) FillSystem(dc, select, focused ? COLOR_HIGHLIGHT : COLOR_3DFACE);
    if ((v.ex_style & LVS_EX_CHECKBOXES) != 0) {
      const RECT icon = ItemRect(v, i, LVIR_ICON);
      constexpr int kBox = 13;
      // The box is centred in the slot that ItemRect keeps before the icon: (16 - 13) / 2 = 1, so
      // it starts 15 pixels left of the icon.
      const int left = icon.left - kImageWidth + (kImageWidth - kBox) / 2;
      const int top = bounds.top + (bounds.bottom - bounds.top - kBox) / 2;
      // State picture 1 is the empty box and 2 the checked one: a state of 0x2000 shifted by 12
      // gives 2.
      const UINT image = (row.state & LVIS_STATEIMAGEMASK) >> 12;
      DrawCheckBox(dc, RECT{left, top, left + kBox, top + kBox}, image == 2 ? BST_CHECKED : BST_UNCHECKED, enabled,
                   false);
    }
    // The row's picture from the small image list, left of its label.
    if (v.images[1] != nullptr) DrawListImage(dc, v.images[1], row.image, ItemRect(v, i, LVIR_ICON));
    for (size_t c = 0; c < texts.size(); ++c) {
      // Column 0 uses the label rectangle, which leaves out the indent, check box and icon; other
      // columns use their full span. ColumnSpan sets no vertical edges, so they are taken from the
      // row.
      RECT cell = c == 0 ? ItemRect(v, i, LVIR_LABEL) : ColumnSpan(v, static_cast<int>(c));
      cell.top = bounds.top;
      cell.bottom = bounds.bottom;
      InflateRect(&cell, -2, 0);
      const UINT format = c < v.columns.size() ? CellFormat(v.columns[c]) : DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
      // Must agree with LVIR_SELECTBOUNDS: without full-row selection the highlight lies under
      // column 0 alone, and the other cells stay on the background colour and need the normal text
      // colour.
      const bool on_highlight = highlighted && focused && (c == 0 || FullRow(v));
      const COLORREF colour = on_highlight ? SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT)) : 0;
      DrawLabel(dc, cell, texts[c], format, enabled);
      if (on_highlight) SetTextColor(dc, colour);
    }
    if (focused && (row.state & LVIS_FOCUSED) != 0) DrawFocus(dc, select);
  }
}

void Paint(ListView& v) {
  const bool owner_drawn = (StyleOf(v) & LVS_OWNERDRAWFIXED) != 0;
  PaintControl(v.self, 0, owner_drawn ? nullptr : v.font, [&v, owner_drawn](HDC dc, const RECT& client, HBRUSH) {
    if (!owner_drawn) {
      PaintHeader(v, dc, client);
      PaintRows(v, dc, client);
      return;
    }
    // The header is the list's own also when its owner draws the rows:
    // its titles in the list's font, the owner's device context left as
    // it was.
    {
      HGDIOBJ previous = v.font != nullptr ? SelectObject(dc, v.font) : nullptr;
      PaintHeader(v, dc, client);
      if (previous != nullptr) SelectObject(dc, previous);
    }
    const bool focused = GetFocus() == v.self;
    // Drawing a row runs the owner's code, so the window and the count are tested again on each
    // turn.
    for (int i = v.top; Alive(v) && i < Count(v); ++i) {
      const RECT rect = ItemRect(v, i, LVIR_BOUNDS);
      if (rect.top >= client.bottom) break;
      const Row& row = v.rows[static_cast<size_t>(i)];
      DrawRequest request;
      request.type = ODT_LISTVIEW;
      request.item = static_cast<UINT>(i);
      if ((row.state & LVIS_SELECTED) != 0) request.state |= ODS_SELECTED;
      if ((row.state & LVIS_FOCUSED) != 0 && focused) request.state |= ODS_FOCUS;
      if (!Enabled(v.self)) request.state |= ODS_DISABLED;
      request.dc = dc;
      request.rect = rect;
      // The owner gets the item's lParam, by which it can find its own data without asking the
      // list.
      request.data = static_cast<ULONG_PTR>(row.param);
      SendDrawItem(v.self, request);
    }
  });
}

// ---------------------------------------------------------------------------
// Messages.

LRESULT OnCreate(ListView& v, const CREATESTRUCTW* create) {
  const DWORD style = StyleOf(v);
  if ((style & LVS_OWNERDRAWFIXED) != 0) {
    UINT width = static_cast<UINT>(std::max(0, create->cx));
    UINT height = static_cast<UINT>(v.row_height);
    SendMeasureItem(v.self, ODT_LISTVIEW, 0, 0, &width, &height);
    // Measuring calls the owner, which may destroy the window; -1 makes the creation fail.
    if (!Alive(v)) return -1;
    // The one place that sets the row height, so it holds for the control's whole life. The lower
    // bound of 1 keeps rows from collapsing onto each other.
    v.row_height = std::clamp(static_cast<int>(height), 1, kMaxRowHeight);
  }
  UpdateScrollBars(v);
  return 0;
}

LRESULT ColumnMessage(ListView& v, UINT message, WPARAM wParam, LPARAM lParam) {
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  const bool valid = index >= 0 && index < static_cast<int>(v.columns.size());
  switch (message) {
    case LVM_INSERTCOLUMNW: {
      const auto* source = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (source == nullptr || index < 0) return -1;
      // An index past the end appends: 99 with two columns becomes 2. The position really used is
      // returned.
      const int position = std::min(index, static_cast<int>(v.columns.size()));
      Column column;
      // Set before ReadColumn, so it stands unless the caller names a subitem of its own.
      column.subitem = position;
      ReadColumn(column, *source);
      v.columns.insert(v.columns.begin() + position, std::move(column));
      UpdateScrollBars(v);
      InvalidateRect(v.self, nullptr, TRUE);
      return position;
    }
    case LVM_GETCOLUMNW: {
      auto* target = reinterpret_cast<LVCOLUMNW*>(lParam);
      if (target == nullptr || !valid) return FALSE;
      const Column& column = v.columns[static_cast<size_t>(index)];
      if ((target->mask & LVCF_FMT) != 0) target->fmt = column.format;
      if ((target->mask & LVCF_WIDTH) != 0) target->cx = column.width;
      if ((target->mask & LVCF_TEXT) != 0) CopyText(column.text, target->pszText, target->cchTextMax);
      if ((target->mask & LVCF_SUBITEM) != 0) target->iSubItem = column.subitem;
      if ((target->mask & LVCF_IMAGE) != 0) target->iImage = column.image;
      if ((target->mask & LVCF_ORDER) != 0) target->iOrder = column.order;
      return TRUE;
    }
    case LVM_SETCOLUMNW: {
      const auto* source = reinterpret_cast<const LVCOLUMNW*>(lParam);
      if (source == nullptr || !valid) return FALSE;
      ReadColumn(v.columns[static_cast<size_t>(index)], *source);
      InvalidateRect(v.self, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETECOLUMN:
      if (!valid) return FALSE;
      v.columns.erase(v.columns.begin() + index);
      // The columns are narrower in total now, so the old scroll position may lie past the new
      // limit; the call also refreshes the scroll bar.
      SetScrollX(v, v.scroll_x);
      InvalidateRect(v.self, nullptr, TRUE);
      return TRUE;
    case LVM_GETCOLUMNWIDTH: return valid ? v.columns[static_cast<size_t>(index)].width : 0;
    case LVM_SETCOLUMNWIDTH: {
      if (!valid) return FALSE;
      // The width is a signed 16-bit value in the low word. Without the sign, LVSCW_AUTOSIZE (-1)
      // would arrive as 65535 and be taken for a width.
      const int width = static_cast<int>(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))));
      int& target = v.columns[static_cast<size_t>(index)].width;
      if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        target = AutoWidth(v, index, width == LVSCW_AUTOSIZE_USEHEADER);
      } else {
        target = std::clamp(width, 0, 0x7FFF);
      }
      SetScrollX(v, v.scroll_x);
      InvalidateRect(v.self, nullptr, TRUE);
      return TRUE;
    }
    default: return 0;
  }
}

LRESULT ListViewMessage(ListView& v, UINT message, WPARAM wParam, LPARAM lParam) {
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case LVM_INSERTCOLUMNW:
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW:
    case LVM_DELETECOLUMN:
    case LVM_GETCOLUMNWIDTH:
    case LVM_SETCOLUMNWIDTH: return ColumnMessage(v, message, wParam, lParam);
    case LVM_INSERTITEMW: return Insert(v, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_DELETEITEM: return DeleteItem(v, index) ? TRUE : FALSE;
    case LVM_DELETEALLITEMS: DeleteAll(v); return TRUE;
    case LVM_GETITEMCOUNT: return Count(v);
    case LVM_SETITEMCOUNT: v.rows.reserve(std::min(wParam, kMaxReservation)); return TRUE;
    case LVM_GETITEMW: return GetItem(v, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMW: return SetItem(v, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_SETITEMTEXTW: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (item == nullptr) return FALSE;
      // Works on a copy, since the message names the item in wParam and may leave the mask unset;
      // the caller's structure is not changed.
      LVITEMW text = *item;
      text.mask = LVIF_TEXT;
      text.iItem = index;
      return SetItem(v, &text);
    }
    case LVM_GETITEMTEXTW: {
      auto* item = reinterpret_cast<LVITEMW*>(lParam);
      if (item == nullptr || !Valid(v, index)) return 0;
      const std::u16string text = CellText(v, index, item->iSubItem);
      return CopyText(text, item->pszText, item->cchTextMax);
    }
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      if (item == nullptr) return FALSE;
      if (index == -1) {
        // Index -1 means all items. Their ids are gathered first, because each change lets the
        // parent alter the list.
        std::vector<uint64_t> ids;
        for (const Row& row : v.rows) ids.push_back(row.id);
        for (uint64_t id : ids) {
          if (!Alive(v)) break;
          if (const int at = IndexOf(v, id); at >= 0) SetState(v, at, item->state, item->stateMask);
        }
        return TRUE;
      }
      return ChangeState(v, index, item->state, item->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE:
      return Valid(v, index)
                 ? static_cast<LRESULT>(v.rows[static_cast<size_t>(index)].state & static_cast<UINT>(lParam))
                 : 0;
    case LVM_GETNEXTITEM: return NextItem(v, index, static_cast<UINT>(LOWORD(static_cast<uintptr_t>(lParam))));
    case LVM_GETITEMRECT: {
      // The rectangle carries the wanted LVIR_* code in its left field on entry and the answer on
      // return.
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr || !Valid(v, index)) return FALSE;
      *rect = ItemRect(v, index, rect->left);
      return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr || !Valid(v, index)) return FALSE;
      // On entry `top` holds the subitem and `left` the code, so both are read before the
      // rectangle is overwritten.
      const int subitem = rect->top;
      const int code = rect->left;
      if (subitem == 0) {
        *rect = ItemRect(v, index, code);
        return TRUE;
      }
      if (subitem < 0 || subitem >= static_cast<int>(v.columns.size())) return FALSE;
      const RECT row = ItemRect(v, index, LVIR_BOUNDS);
      const RECT span = ColumnSpan(v, subitem);
      *rect = RECT{span.left, row.top, span.right, row.bottom};
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      if (info == nullptr) return -1;
      int column = -1;
      info->iItem = HitTest(v, info->pt, &info->flags, &column, message == LVM_SUBITEMHITTEST);
      if (message == LVM_SUBITEMHITTEST) info->iSubItem = info->iItem >= 0 ? std::max(0, column) : -1;
      return info->iItem;
    }
    case LVM_ENSUREVISIBLE:
      if (!Valid(v, index)) return FALSE;
      EnsureVisible(v, index, lParam != 0);
      return TRUE;
    case LVM_SCROLL:
      SetScrollX(v, v.scroll_x + static_cast<int>(static_cast<INT_PTR>(wParam)));
      // The vertical distance comes in pixels but the list scrolls by whole rows: with rows of 20,
      // 50 moves two rows and 15 none.
      SetTop(v, v.top + static_cast<int>(lParam) / std::max(1, v.row_height));
      return TRUE;
    case LVM_GETTOPINDEX: return v.top;
    case LVM_GETCOUNTPERPAGE: return PerPage(v);
    case LVM_GETORIGIN: return FALSE;
    case LVM_GETVIEWRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr) return FALSE;
      *rect = RECT{-v.scroll_x, -v.top * v.row_height, TotalWidth(v) - v.scroll_x, (Count(v) - v.top) * v.row_height};
      return TRUE;
    }
    case LVM_GETITEMPOSITION: {
      auto* point = reinterpret_cast<POINT*>(lParam);
      if (point == nullptr || !Valid(v, index)) return FALSE;
      const RECT rect = ItemRect(v, index, LVIR_BOUNDS);
      *point = POINT{rect.left, rect.top};
      return TRUE;
    }
    case LVM_SETITEMPOSITION: return FALSE;
    case LVM_GETITEMSPACING: return MAKELONG(static_cast<WORD>(TotalWidth(v)), static_cast<WORD>(v.row_height));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(v.rows.begin(), v.rows.end(),
                           [](const Row& row) { return (row.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK: return v.mark;
    case LVM_SETSELECTIONMARK: {
      const int old = v.mark;
      const int mark = static_cast<int>(lParam);
      // Anything that is not a row clears the mark, so a later Shift click selects as if Shift
      // were not held.
      v.mark = Valid(v, mark) ? mark : -1;
      return old;
    }
    case LVM_FINDITEMW: return FindItem(v, index, reinterpret_cast<const LVFINDINFOW*>(lParam));
    case LVM_GETSTRINGWIDTHW: return TextWidth(standin::WideView(reinterpret_cast<LPCWSTR>(lParam)));
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = v.ex_style;
      // A mask of 0 means all bits. From 0x20, mask 4 with value 4 gives 0x24, while mask 0 with
      // value 4 gives 4.
      const DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
      v.ex_style = (v.ex_style & ~mask) | (static_cast<DWORD>(lParam) & mask);
      InvalidateRect(v.self, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return v.ex_style;
    case LVM_GETIMAGELIST: return index >= 0 && index < kImageLists ? reinterpret_cast<LRESULT>(v.images[index]) : 0;
    case LVM_SETIMAGELIST: {
      if (index < 0 || index >= kImageLists) return 0;
      HIMAGELIST old = v.images[index];
      v.images[index] = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(v.self, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETBKCOLOR: return v.back_color;
    case LVM_SETBKCOLOR: v.back_color = static_cast<COLORREF>(lParam); return TRUE;
    case LVM_GETTEXTCOLOR: return v.text_color;
    case LVM_SETTEXTCOLOR: v.text_color = static_cast<COLORREF>(lParam); return TRUE;
    case LVM_GETTEXTBKCOLOR: return v.text_back_color;
    case LVM_SETTEXTBKCOLOR: v.text_back_color = static_cast<COLORREF>(lParam); return TRUE;
    case LVM_GETCALLBACKMASK: return v.callback_mask;
    case LVM_SETCALLBACKMASK: v.callback_mask = static_cast<UINT>(wParam); return TRUE;
    case LVM_REDRAWITEMS:
    case LVM_UPDATE:
    case LVM_ARRANGE: InvalidateRect(v.self, nullptr, TRUE); return TRUE;
    // The header is painted by the list itself and is no window, so there is no handle to give.
    case LVM_GETHEADER:
    case LVM_GETEDITCONTROL:
    case LVM_EDITLABELW:
    case LVM_SORTITEMS: return 0;
    default: return DefWindowProcW(v.self, message, wParam, lParam);
  }
}

LRESULT Handle(ListView& v, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= LVM_FIRST && message < LVM_FIRST + 0x100) return ListViewMessage(v, message, wParam, lParam);
  switch (message) {
    case WM_CREATE: return OnCreate(v, reinterpret_cast<const CREATESTRUCTW*>(lParam));
    // Runs the normal deletion, so the parent gets its LVN_DELETEITEM for each item, unless it
    // declines them, and can free what the lParams refer to.
    case WM_DESTROY: DeleteAll(v); return 0;
    case WM_PAINT: Paint(v); return 0;
    case WM_SIZE:
      // A larger window may show more rows and columns than the old scroll positions allow for, so
      // both are clamped again, and the page sizes of the scroll bars follow.
      SetTop(v, v.top);
      SetScrollX(v, v.scroll_x);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The selection's colour and the focus rectangle depend on the focus, so the rows must be
      // drawn again whichever way it moves.
      InvalidateRect(v.self, nullptr, TRUE);
      NotifyCode(v.self, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    // Without these a dialog would take the arrow keys and letters for moving between its
    // controls, and OnKey and OnChar would not see them.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: OnButtonDown(v, PointOf(lParam), wParam, message == WM_LBUTTONDBLCLK); return 0;
    case WM_LBUTTONUP: OnButtonUp(v, PointOf(lParam)); return 0;
    case WM_RBUTTONDOWN: {
      if (GetFocus() != v.self) SetFocus(v.self);
      if (!Alive(v)) return 0;
      UINT flags = 0;
      int column = -1;
      const int index = HitTest(v, PointOf(lParam), &flags, &column);
      // An item already selected is left alone, so that a right click on one of several selected
      // items keeps them all for the menu that may follow.
      if (index >= 0 && (v.rows[static_cast<size_t>(index)].state & LVIS_SELECTED) == 0)
        UserSelect(v, index, false, false);
      return 0;
    }
    case WM_RBUTTONUP: {
      NMITEMACTIVATE click{};
      UINT flags = 0;
      int column = -1;
      click.ptAction = PointOf(lParam);
      click.iItem = HitTest(v, click.ptAction, &flags, &column);
      click.iSubItem = std::max(0, column);
      // A nonzero answer ends the message here; otherwise it goes on to the default handling.
      if (SendNotify(v.self, NM_RCLICK, &click.hdr) != 0 || !Alive(v)) return 0;
      break;
    }
    case WM_KEYDOWN: OnKey(v, static_cast<UINT>(wParam), lParam); return 0;
    case WM_CHAR: OnChar(v, static_cast<char16_t>(wParam)); return 0;
    case WM_VSCROLL: {
      int top = v.top;
      if (ScrollTarget(LOWORD(wParam), v.top, 1, PerPage(v), Count(v), HIWORD(wParam), &top)) SetTop(v, top);
      return 0;
    }
    case WM_HSCROLL: {
      int x = v.scroll_x;
      if (ScrollTarget(LOWORD(wParam), v.scroll_x, kCharWidth, static_cast<int>(ClientRect(v.self).right),
                       TotalWidth(v), HIWORD(wParam), &x))
        SetScrollX(v, x);
      return 0;
    }
    // Three rows for each full notch: a delta of -240 adds 6 to `top`. Less than a full notch
    // divides to 0 and moves nothing.
    case WM_MOUSEWHEEL: SetTop(v, v.top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3); return 0;
    default: break;
  }
  return DefControlProc(v.self, &v.font, message, wParam, lParam);
}

}  // namespace
}  // namespace standin::ui::controls

namespace standin::ui {

void RegisterListViewClass() {
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all; the redraw styles repaint the
  // whole control when its size changes.
  controls::RegisterListControlClass<controls::ListView, controls::Handle>(WC_LISTVIEWW,
                                                                           CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
}

}  // namespace standin::ui
