// The tree view: items under items, each row of the expanded tree as high
// as a list row, indented by level, its label as wide as its text in the
// fixed metrics. Item handles come from one counter of the process and are
// never handed out twice, so a handle of a deleted item is refused and
// cannot reach another item.
//
// The parent hears of every change of the selected item (TVN_SELCHANGINGW,
// which may refuse it, then TVN_SELCHANGEDW, with how it came about) and of
// expanding and collapsing (TVN_ITEMEXPANDINGW, which may refuse, then
// TVN_ITEMEXPANDEDW): always when the user does it, and for TVM_EXPAND only
// until the item has been expanded once.
//
// Painting: the background colour (TVM_SETBKCOLOR, else the window colour),
// then each row in view: its expand button (a box with a plus or a minus),
// its check box with TVS_CHECKBOXES and its label in the control's font, the
// selected item on the highlight while the control has the focus (in the
// face colour otherwise with TVS_SHOWSELALWAYS), and the focus rectangle
// around the caret item's label while it has the focus.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/user/controls/control_classes.h"
#include "platform/user/controls/control_paint.h"
#include "platform/user/controls/list_controls.h"

namespace standin::ui::controls {
namespace {

// Width in pixels of one indent step until TVM_SETINDENT changes it.
constexpr int kDefaultIndent = 19;
constexpr int kImageWidth = 16;
// Applied on both sides of the text, so a label is 4 pixels wider than its measured text.
constexpr int kLabelPadding = 2;
constexpr int kChildrenUnset = -2;  // the children the item really has
// The number of an item's state image sits in its state word from bit 12 up: state image 2 is
// 0x2000.
constexpr UINT kStateImageShift = 12;
constexpr WPARAM kImageListNormal = 0;
constexpr WPARAM kImageListState = 2;

// One item. Tree::nodes owns it, while `parent` and `children` are plain pointers, so an item must
// be unlinked from its parent before it is freed. The root is a Node too, with handle 0, and walks
// towards the root stop at that 0.
struct Node {
  uintptr_t handle = 0;
  Node* parent = nullptr;
  std::vector<Node*> children;
  std::u16string text;
  // While this is set `text` is empty and TextOf asks the parent. Code that reads `text` directly,
  // such as LayRow's width, the sorting and OnChar, then sees an empty string.
  bool text_callback = false;
  // TVIS_ bits together with the state image number. ReadItem keeps callers away from
  // TVIS_SELECTED, which has to agree with Tree::caret.
  UINT state = 0;
  int image = 0;
  int selected_image = 0;
  int children_flag = kChildrenUnset;
  // ReadItem keeps this at 1 or more.
  int integral = 1;
  LPARAM param = 0;
};

// Starts above 0 because handle 0 means "no item" and marks the root. It is atomic so that trees
// on different threads still draw distinct handles.
std::atomic<uintptr_t> g_next_item{0x1000};

// The state of one control. Items are remembered by handle and not by pointer, because a
// notification can make the parent delete items. After each call that may reach the parent, the
// code checks Alive and looks the handle up again before it touches a Node.
struct Tree {
  HWND self = nullptr;
  Node root;  // holds the top-level items
  // Owns the items and resolves their handles. The root is not in here, so the size of the map is
  // the item count and no handle leads to the root.
  std::unordered_map<uintptr_t, std::unique_ptr<Node>> nodes;
  // The selected item, 0 for none. Select and Delete are what change it, and Select moves
  // TVIS_SELECTED along with it.
  uintptr_t caret = 0;
  // The drop target, 0 for none. Its item carries TVIS_DROPHILITED, set by TVM_SELECTITEM.
  uintptr_t drop = 0;
  uintptr_t pressed = 0;  // the item under a left press, for NM_CLICK
  // An index into Rows(). SetTop keeps it between 0 and the number of rows less the rows that fit.
  int top = 0;            // the first visible row
  int indent = kDefaultIndent;
  int row_height = kListItemHeight;
  // -1 means that no colour was set, and Paint then takes the system window colour.
  COLORREF back_color = static_cast<COLORREF>(-1);
  COLORREF text_color = static_cast<COLORREF>(-1);
  // Setting a list also opens a column of kImageWidth in each row. TVM_SETIMAGELIST hands the
  // previous list back to the caller and does not destroy it.
  HIMAGELIST images = nullptr;
  HIMAGELIST state_images = nullptr;
  HFONT font = nullptr;
};

DWORD StyleOf(const Tree& t) { return static_cast<DWORD>(GetWindowLongW(t.self, GWL_STYLE)); }
// The window lives (not destroyed by a call out of it).
bool Alive(const Tree& t) { return IsWindow(t.self) != FALSE; }
HTREEITEM ToHandle(uintptr_t value) { return reinterpret_cast<HTREEITEM>(value); }
uintptr_t FromHandle(HTREEITEM item) { return reinterpret_cast<uintptr_t>(item); }

// Gives nullptr for 0, for TVI_ROOT and for the handle of a deleted item. Callers that accept the
// root have to test for it first.
Node* Find(Tree& t, uintptr_t handle) {
  auto found = t.nodes.find(handle);
  return found == t.nodes.end() ? nullptr : found->second.get();
}
Node* Find(Tree& t, HTREEITEM item) { return Find(t, FromHandle(item)); }

// Counts the ancestors below the root: a top-level item has level 0, its child level 1.
int Level(const Node* node) {
  int level = 0;
  for (const Node* up = node->parent; up != nullptr && up->handle != 0; up = up->parent) ++level;
  return level;
}

// A non-zero flag gives an item an expand button before it has children, so that the parent can
// insert them when it is expanded. A flag of 0 does not hide children that exist.
bool HasChildren(const Node* node) {
  if (node->children_flag == kChildrenUnset) return !node->children.empty();
  return node->children_flag != 0 || !node->children.empty();
}

bool Expanded(const Node* node) { return (node->state & TVIS_EXPANDED) != 0; }

// Every ancestor expanded.
bool Shown(const Node* node) {
  for (const Node* up = node->parent; up != nullptr && up->handle != 0; up = up->parent) {
    if (!Expanded(up)) return false;
  }
  return true;
}

// An item does not count as its own descendant, and a null `node` gives false.
bool IsDescendant(const Node* node, const Node* ancestor) {
  for (const Node* up = node != nullptr ? node->parent : nullptr; up != nullptr; up = up->parent) {
    if (up == ancestor) return true;
  }
  return false;
}

// The rows of the tree as shown: items whose ancestors are all expanded.
void CollectRows(const Node* parent, std::vector<Node*>* rows) {
  // Parents come before their children, in display order. A collapsed item hides its whole
  // subtree, even parts marked expanded: with A open, B closed under it holding C, and then D, the
  // rows are A, B, D.
  for (Node* child : parent->children) {
    rows->push_back(child);
    if (Expanded(child)) CollectRows(child, rows);
  }
}

// Built afresh on each call, so its cost grows with the rows shown. The pointers hold until an
// item is deleted, which any notification may cause.
std::vector<Node*> Rows(const Tree& t) {
  std::vector<Node*> rows;
  CollectRows(&t.root, &rows);
  return rows;
}

// Gives -1 for a null node and for an item under a collapsed ancestor.
int RowOf(const std::vector<Node*>& rows, const Node* node) {
  auto found = std::find(rows.begin(), rows.end(), node);
  return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

// Counts whole rows: a client height of 100 with rows of 18 gives 5, and the cut-off sixth row
// does not count. The result is at least 1, so a tiny window can still scroll and page.
int VisibleCount(const Tree& t) {
  return std::max(1, static_cast<int>(ClientRect(t.self).bottom / std::max(1, t.row_height)));
}

// ---------------------------------------------------------------------------
// Geometry of a row.

struct RowLayout {
  RECT line{};    // the whole row
  RECT button{};  // the expand button (empty without one)
  RECT state{};   // the state image (check box)
  RECT icon{};    // the image
  RECT label{};   // the text
};

// Lays the columns out from left to right: indent with button, state image, image, label. For a
// child of a top-level item with TVS_LINESATROOT, buttons, check boxes, images and an indent of
// 19, the button spans 19 to 38, the check box 38 to 54, the image 54 to 70, and the label starts
// at 70. HitTest and Paint both use this, so clicks match the drawing.
RowLayout LayRow(const Tree& t, const Node* node, int row) {
  const DWORD style = StyleOf(t);
  const RECT client = ClientRect(t.self);
  RowLayout layout;
  // Relative to the first visible row, so rows scrolled off the top get a negative y.
  const int y = (row - t.top) * t.row_height;
  layout.line = RECT{0, y, client.right, y + t.row_height};
  // TVS_LINESATROOT shifts the whole tree by one step. Without it a top-level item has no room to
  // its left and so gets no button.
  const int level = Level(node) + ((style & TVS_LINESATROOT) != 0 ? 1 : 0);
  int x = level * t.indent;
  if ((style & TVS_HASBUTTONS) != 0 && level > 0 && HasChildren(node))
    layout.button = RECT{x - t.indent, y, x, y + t.row_height};
  // Starts with zero width. The column takes space when check boxes or a state image list are in
  // use, otherwise the next column moves up against the indent.
  layout.state = RECT{x, y, x, y + t.row_height};
  if ((style & TVS_CHECKBOXES) != 0 || t.state_images != nullptr) {
    layout.state.right += kImageWidth;
    x += kImageWidth;
  }
  layout.icon = RECT{x, y, x, y + t.row_height};
  if (t.images != nullptr) {
    layout.icon.right += kImageWidth;
    x += kImageWidth;
  }
  // Measured from the stored text in the fixed metrics, so a callback item gets just the padding
  // here. Paint widens the label to what the font draws.
  layout.label = RECT{x, y, x + TextWidth(node->text) + 2 * kLabelPadding, y + t.row_height};
  return layout;
}

// Must run after a change to the rows, the row height or the top row. SetTop does this on each
// call.
void UpdateScrollBar(Tree& t) {
  if ((StyleOf(t) & (WS_VSCROLL)) == 0 || (StyleOf(t) & TVS_NOSCROLL) != 0) return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The range is inclusive, hence the -1. With 20 rows and a page of 5 the bar runs from 0 to 19
  // and its last position is 15, the same limit that SetTop applies.
  info.nMax = std::max(0, static_cast<int>(Rows(t).size()) - 1);
  info.nPage = static_cast<UINT>(VisibleCount(t));
  info.nPos = t.top;
  SetScrollInfo(t.self, SB_VERT, &info, TRUE);
}

void SetTop(Tree& t, int top) {
  const int rows = static_cast<int>(Rows(t).size());
  // The last page stays full: with 20 rows of which 5 fit, a request for 18 becomes 15. When all
  // rows fit, the limit is 0.
  top = std::clamp(top, 0, std::max(0, rows - VisibleCount(t)));
  if (top != t.top) {
    t.top = top;
    InvalidateRect(t.self, nullptr, TRUE);
  }
  // Needed even when the top row stays, because the number of rows or the page size may have
  // changed.
  UpdateScrollBar(t);
}

// To be called after anything that alters the rows or their height. Setting the same top row again
// pulls it back into range when the tree has become shorter, and the repaint follows even if
// nothing scrolled.
void Changed(Tree& t) {
  SetTop(t, t.top);
  InvalidateRect(t.self, nullptr, TRUE);
}

// Scrolls by the least amount that brings the item into view. With top row 0 and 5 rows fitting,
// row 7 makes the top 3, while row 4 moves nothing. An item under a collapsed ancestor has no row
// and is left alone.
void ScrollTo(Tree& t, const Node* node) {
  const int row = RowOf(Rows(t), node);
  if (row < 0) return;
  if (row < t.top) {
    SetTop(t, row);
  } else if (row >= t.top + VisibleCount(t)) {
    SetTop(t, row - VisibleCount(t) + 1);
  }
}

// ---------------------------------------------------------------------------
// Notifications.

void Describe(const Node* node, TVITEMW* item) {
  *item = TVITEMW{};
  // A null node leaves the item all zero, which tells the parent that there is no old or no new
  // item.
  if (node == nullptr) return;
  // The text is left out of the mask, so the parent has to ask for it with TVM_GETITEMW.
  item->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  item->hItem = ToHandle(node->handle);
  item->state = node->state;
  item->stateMask = 0xFFFF;
  item->lParam = node->param;
}

// Sends the notice at once and returns the parent's answer, which for the two -ING codes means a
// refusal when it is not 0. The parent may delete items or destroy the window meanwhile, so node
// pointers held by the caller are stale afterwards.
LRESULT NotifyItems(Tree& t, UINT code, UINT action, Node* old_node, Node* new_node) {
  NMTREEVIEWW notice{};
  notice.action = action;
  Describe(old_node, &notice.itemOld);
  Describe(new_node, &notice.itemNew);
  return SendNotify(t.self, code, &notice.hdr);
}

// Declared early because the functions call each other: Select opens ancestors through Expand, and
// Expand passes the selection on through Select and removes children through Delete.
bool Expand(Tree& t, uintptr_t handle, UINT code, bool by_user, UINT cause);
bool Delete(Tree& t, HTREEITEM item);

// Makes `handle` (0: none) the selected item; false when the parent refused.
bool Select(Tree& t, uintptr_t handle, UINT cause) {
  Node* node = handle != 0 ? Find(t, handle) : nullptr;
  if (handle != 0 && node == nullptr) return false;
  // Selecting the current item again just scrolls to it. The parent is neither asked nor told.
  if (handle == t.caret) {
    if (node != nullptr) ScrollTo(t, node);
    return true;
  }
  const uintptr_t old = t.caret;
  // Asked before anything changes, so a refusal leaves the selection and the expanded items as
  // they were.
  if (NotifyItems(t, TVN_SELCHANGINGW, cause, Find(t, old), node) != 0 || !Alive(t)) return false;
  // The parent may have deleted the new item while it was being asked.
  node = handle != 0 ? Find(t, handle) : nullptr;
  if (handle != 0 && node == nullptr) return false;
  // The ancestors of the new item are opened so that it shows.
  std::vector<uintptr_t> closed;
  for (Node* up = node != nullptr ? node->parent : nullptr; up != nullptr && up->handle != 0; up = up->parent) {
    if (!Expanded(up)) closed.push_back(up->handle);
  }
  // The list runs from the innermost ancestor outwards, so it is walked backwards to open the
  // outermost first. It holds handles because each Expand may notify the parent. A refused
  // expansion does not stop the selection.
  for (auto it = closed.rbegin(); it != closed.rend() && Alive(t); ++it) Expand(t, *it, TVE_EXPAND, false, TVC_UNKNOWN);
  if (!Alive(t)) return false;
  node = handle != 0 ? Find(t, handle) : nullptr;
  if (handle != 0 && node == nullptr) return false;
  // Reads t.caret again instead of using `old`, since a handler may have changed or deleted the
  // selected item in the meantime.
  if (Node* previous = Find(t, t.caret)) previous->state &= ~TVIS_SELECTED;
  t.caret = handle;
  if (node != nullptr) {
    node->state |= TVIS_SELECTED;
    ScrollTo(t, node);
  }
  InvalidateRect(t.self, nullptr, TRUE);
  // If the old item is gone by now, Find gives null and itemOld goes out empty. The window may be
  // destroyed during this call, so callers check Alive after Select.
  NotifyItems(t, TVN_SELCHANGEDW, cause, Find(t, old), node);
  return true;
}

// Expands, collapses or toggles an item; true when its state changed.
bool Expand(Tree& t, uintptr_t handle, UINT code, bool by_user, UINT cause) {
  Node* node = Find(t, handle);
  if (node == nullptr) return false;
  const bool expanded = Expanded(node);
  bool want = expanded;
  // TVE_TOGGLE has both the collapse and the expand bit, so it serves as the mask that cuts off
  // further flags such as TVE_COLLAPSERESET. A code with neither bit does nothing.
  switch (code & TVE_TOGGLE) {
    case TVE_EXPAND: want = true; break;
    case TVE_COLLAPSE: want = false; break;
    case TVE_TOGGLE: want = !expanded; break;
    default: return false;
  }
  // A reset also deletes the children, so it goes ahead on an item that is already collapsed.
  const bool reset = !want && (code & TVE_COLLAPSERESET) != 0;
  if (want == expanded && !reset) return false;
  // HasChildren also accepts an item that is merely flagged as having children. That lets the
  // parent insert them while it handles TVN_ITEMEXPANDINGW.
  if (want && !HasChildren(node)) return false;
  // Worked out before the state changes, since expanding sets TVIS_EXPANDEDONCE below. The same
  // value decides on the closing notice, so the parent gets both notices or neither, unless it
  // refuses or the item or window goes away in between.
  const bool notify = want != expanded && (by_user || (node->state & TVIS_EXPANDEDONCE) == 0);
  const UINT action = want ? TVE_EXPAND : TVE_COLLAPSE;
  if (notify) {
    if (NotifyItems(t, TVN_ITEMEXPANDINGW, action, nullptr, node) != 0 || !Alive(t)) return false;
    node = Find(t, handle);
    if (node == nullptr) return false;
  }
  if (want) {
    node->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    node->state &= ~TVIS_EXPANDED;
    // With this bit cleared, the next TVM_EXPAND notifies the parent again, which can then fill
    // the item anew.
    if (reset) node->state &= ~TVIS_EXPANDEDONCE;
  }
  Changed(t);
  if (reset) {
    std::vector<uintptr_t> children;
    // The handles are copied first because Delete edits node->children and calls the parent
    // between one child and the next.
    for (const Node* child : node->children) children.push_back(child->handle);
    for (uintptr_t child : children) {
      // The item is already collapsed, so the answer stays true although the window is gone.
      if (!Alive(t)) return true;
      Delete(t, ToHandle(child));
    }
    node = Find(t, handle);
    if (node == nullptr) return true;
  }
  // A selected item hidden by the collapse passes the selection to the item.
  if (!want && IsDescendant(Find(t, t.caret), node)) {
    // This can notify the parent twice, hence the fresh checks before the node is used again.
    Select(t, handle, cause);
    if (!Alive(t)) return true;
    node = Find(t, handle);
    if (node == nullptr) return true;
  }
  // Sent last, when the rows and the selection have already settled.
  if (notify) NotifyItems(t, TVN_ITEMEXPANDEDW, action, nullptr, node);
  return true;
}

// ---------------------------------------------------------------------------
// Items.

void ReadItem(Node* node, const TVITEMW& item, bool has_integral, int integral) {
  if ((item.mask & TVIF_TEXT) != 0) {
    // LPSTR_TEXTCALLBACKW is a marker and not an address, so it has to be recognised before the
    // text is read.
    node->text_callback = item.pszText == LPSTR_TEXTCALLBACKW;
    node->text = node->text_callback ? std::u16string() : std::u16string(standin::WideView(item.pszText));
  }
  if ((item.mask & TVIF_IMAGE) != 0) node->image = item.iImage;
  if ((item.mask & TVIF_SELECTEDIMAGE) != 0) node->selected_image = item.iSelectedImage;
  if ((item.mask & TVIF_PARAM) != 0) node->param = item.lParam;
  if ((item.mask & TVIF_CHILDREN) != 0) node->children_flag = item.cChildren;
  if ((item.mask & TVIF_STATE) != 0) {
    // The selection belongs to TVM_SELECTITEM.
    const UINT mask = item.stateMask & ~static_cast<UINT>(TVIS_SELECTED);
    // Bits outside the mask survive: a state of 0x1020 with mask 0xF000 and new state 0x2000
    // becomes 0x2020, which changes the check mark and leaves the item expanded.
    node->state = (node->state & ~mask) | (item.state & mask);
  }
  if (has_integral) node->integral = std::max(1, integral);
}

// A null parent or TVI_ROOT inserts at the top level. An unknown parent handle is refused with
// nullptr, before a handle is drawn from the counter.
HTREEITEM Insert(Tree& t, const TVINSERTSTRUCTW* insert) {
  if (insert == nullptr) return nullptr;
  Node* parent = insert->hParent == nullptr || insert->hParent == TVI_ROOT ? &t.root : Find(t, insert->hParent);
  if (parent == nullptr) return nullptr;
  auto node = std::make_unique<Node>();
  node->handle = g_next_item.fetch_add(1);
  node->parent = parent;
  const TVITEMW& item = insert->item;
  ReadItem(node.get(), item, (item.mask & TVIF_INTEGRAL) != 0, insert->itemex.iIntegral);
  std::vector<Node*>& siblings = parent->children;
  size_t position = siblings.size();
  if (insert->hInsertAfter == TVI_FIRST) {
    position = 0;
  } else if (insert->hInsertAfter == TVI_SORT) {
    // Goes behind every leading sibling that compares lower or equal, so equal texts keep the
    // order of insertion: "b" put into a, b, c lands at position 2. The scan stops at the first
    // greater text and so relies on the siblings being sorted already.
    position = 0;
    while (position < siblings.size() && lstrcmpiW(siblings[position]->text.c_str(), node->text.c_str()) <= 0)
      ++position;
  } else if (insert->hInsertAfter != TVI_LAST && insert->hInsertAfter != nullptr) {
    // After a sibling; an item that is not one of them counts as the last.
    for (size_t i = 0; i < siblings.size(); ++i) {
      // The position just behind the named sibling.
      if (siblings[i]->handle == FromHandle(insert->hInsertAfter)) position = i + 1;
    }
  }
  // Kept because the unique_ptr is moved into the map below, while the sibling list needs the
  // plain pointer.
  Node* raw = node.get();
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(position), raw);
  t.nodes.emplace(raw->handle, std::move(node));
  Changed(t);
  return ToHandle(raw->handle);
}

// Lists children before their parent: for A holding B (with C inside) and D, the order is C, B, D,
// A.
void CollectSubtree(Node* node, std::vector<Node*>* out) {
  for (Node* child : node->children) CollectSubtree(child, out);
  out->push_back(node);
}

// Deletes an item with its children (children first), or all items for
// TVI_ROOT; the parent hears TVN_DELETEITEMW for each once they are gone.
bool Delete(Tree& t, HTREEITEM item) {
  std::vector<Node*> doomed;
  Node* top = nullptr;
  if (item == nullptr || item == TVI_ROOT) {
    for (Node* child : t.root.children) CollectSubtree(child, &doomed);
    // The links go first, so that no later walk over the rows can reach an item that is about to
    // be freed.
    t.root.children.clear();
  } else {
    top = Find(t, item);
    if (top == nullptr) return false;
    CollectSubtree(top, &doomed);
    std::vector<Node*>& siblings = top->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), top), siblings.end());
  }
  // Keeps the deleted items alive until the parent has been told, since their handle and param are
  // still read below. Their handles are already out of the map, so a handler that uses one is
  // refused.
  std::vector<std::unique_ptr<Node>> removed;
  removed.reserve(doomed.size());
  for (Node* node : doomed) {
    auto found = t.nodes.find(node->handle);
    if (found == t.nodes.end()) continue;
    // Handles kept in the Tree are cleared together with the item. The selection simply becomes
    // empty, with no selection notice from here.
    if (node->handle == t.caret) t.caret = 0;
    if (node->handle == t.drop) t.drop = 0;
    if (node->handle == t.pressed) t.pressed = 0;
    removed.push_back(std::move(found->second));
    t.nodes.erase(found);
  }
  // The tree is consistent again before the first notice, so a handler may insert, delete or query
  // items. The loop below walks a local list that such calls do not touch.
  Changed(t);
  for (const auto& node : removed) {
    if (!Alive(t)) break;
    NMTREEVIEWW notice{};
    notice.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    notice.itemOld.hItem = ToHandle(node->handle);
    notice.itemOld.lParam = node->param;
    SendNotify(t.self, TVN_DELETEITEMW, &notice.hdr);
  }
  return true;
}

// The text of an item, asking the parent for a callback text.
std::u16string TextOf(Tree& t, Node* node) {
  if (!node->text_callback) return node->text;
  // Room for 259 characters and the terminator.
  std::u16string buffer(260, u'\0');
  NMTVDISPINFOW info{};
  info.item.mask = TVIF_TEXT;
  info.item.hItem = ToHandle(node->handle);
  info.item.state = node->state;
  info.item.lParam = node->param;
  info.item.pszText = buffer.data();
  info.item.cchTextMax = static_cast<int>(buffer.size());
  // `node` must not be used after this, as the parent may delete the item while answering.
  SendNotify(t.self, TVN_GETDISPINFOW, &info.hdr);
  // The parent answers either by writing into the buffer or by pointing pszText at a string of its
  // own. In the first case the last character is forced to 0, so that a completely filled buffer
  // still ends.
  if (info.item.pszText == buffer.data()) {
    buffer.back() = 0;
    return std::u16string(standin::WideView(buffer.c_str()));
  }
  // Copied at once because the string belongs to the parent. The answer is not stored in the item,
  // so the next call asks again.
  return std::u16string(standin::WideView(info.item.pszText));
}

// Fills just the fields named in the mask and leaves the others as the caller had them.
BOOL GetItem(Tree& t, TVITEMW* item) {
  if (item == nullptr) return FALSE;
  Node* node = Find(t, item->hItem);
  if (node == nullptr) return FALSE;
  // Remembered because TextOf may ask the parent, which can delete the item. The lookup afterwards
  // finds that out.
  const uintptr_t handle = node->handle;
  if ((item->mask & TVIF_TEXT) != 0) {
    const std::u16string text = TextOf(t, node);
    node = Find(t, handle);
    if (node == nullptr) return FALSE;
    CopyText(text, item->pszText, item->cchTextMax);
  }
  if ((item->mask & TVIF_STATE) != 0) item->state = node->state & item->stateMask;
  if ((item->mask & TVIF_IMAGE) != 0) item->iImage = node->image;
  if ((item->mask & TVIF_SELECTEDIMAGE) != 0) item->iSelectedImage = node->selected_image;
  if ((item->mask & TVIF_PARAM) != 0) item->lParam = node->param;
  if ((item->mask & TVIF_CHILDREN) != 0)
    item->cChildren = node->children_flag == kChildrenUnset ? (node->children.empty() ? 0 : 1) : node->children_flag;
  // The integral height lies behind the fields of TVITEMW, so a caller that sets TVIF_INTEGRAL has
  // to pass the longer TVITEMEXW.
  if ((item->mask & TVIF_INTEGRAL) != 0) reinterpret_cast<TVITEMEXW*>(item)->iIntegral = node->integral;
  return TRUE;
}

// Codes that need no starting item are answered first, the rest start from `item`. The result is
// null when there is no such neighbour.
HTREEITEM NextItem(Tree& t, UINT code, HTREEITEM item) {
  if (code == TVGN_ROOT) return t.root.children.empty() ? nullptr : ToHandle(t.root.children.front()->handle);
  if (code == TVGN_CARET) return ToHandle(t.caret);
  if (code == TVGN_DROPHILITE) return ToHandle(t.drop);
  const std::vector<Node*> rows = Rows(t);
  if (code == TVGN_FIRSTVISIBLE)
    return t.top < static_cast<int>(rows.size()) ? ToHandle(rows[static_cast<size_t>(t.top)]->handle) : nullptr;
  // This is the last row of the expanded tree, which may lie below the window.
  if (code == TVGN_LASTVISIBLE) return rows.empty() ? nullptr : ToHandle(rows.back()->handle);
  // Null or TVI_ROOT is accepted as a start for TVGN_CHILD alone, where it gives the first
  // top-level item.
  Node* node = item == nullptr || item == TVI_ROOT ? (code == TVGN_CHILD ? &t.root : nullptr) : Find(t, item);
  if (node == nullptr) return nullptr;
  switch (code) {
    case TVGN_CHILD: return node->children.empty() ? nullptr : ToHandle(node->children.front()->handle);
    // The parent of a top-level item is the root, whose handle 0 becomes null.
    case TVGN_PARENT: return node->parent != nullptr ? ToHandle(node->parent->handle) : nullptr;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      // `node` cannot be the root here, because the root is let through for TVGN_CHILD alone, so
      // its parent is set.
      const std::vector<Node*>& siblings = node->parent->children;
      const auto at = std::find(siblings.begin(), siblings.end(), node) - siblings.begin();
      const auto next = code == TVGN_NEXT ? at + 1 : at - 1;
      if (next < 0 || next >= static_cast<std::ptrdiff_t>(siblings.size())) return nullptr;
      return ToHandle(siblings[static_cast<size_t>(next)]->handle);
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const int row = RowOf(rows, node);
      // An item under a collapsed ancestor has no row and therefore no visible neighbours.
      if (row < 0) return nullptr;
      const int next = code == TVGN_NEXTVISIBLE ? row + 1 : row - 1;
      if (next < 0 || next >= static_cast<int>(rows.size())) return nullptr;
      return ToHandle(rows[static_cast<size_t>(next)]->handle);
    }
    default: return nullptr;
  }
}

// Writes the item and the flags into `info` and returns the same item.
HTREEITEM HitTest(Tree& t, TVHITTESTINFO* info) {
  const RECT client = ClientRect(t.self);
  const POINT point = info->pt;
  info->hItem = nullptr;
  info->flags = 0;
  // Outside the client area the directions add up, so a point at -1, -1 is both above and to the
  // left, and no item is reported.
  if (point.y < 0) info->flags |= TVHT_ABOVE;
  if (point.y >= client.bottom) info->flags |= TVHT_BELOW;
  if (point.x < 0) info->flags |= TVHT_TOLEFT;
  if (point.x >= client.right) info->flags |= TVHT_TORIGHT;
  if (info->flags != 0) return nullptr;
  const std::vector<Node*> rows = Rows(t);
  // With top row 10 and rows of 18, a y of 40 falls on row 12.
  const int row = t.top + point.y / std::max(1, t.row_height);
  if (row < 0 || row >= static_cast<int>(rows.size())) {
    info->flags = TVHT_NOWHERE;
    return nullptr;
  }
  Node* node = rows[static_cast<size_t>(row)];
  const RowLayout layout = LayRow(t, node, row);
  // Sets exactly one flag inside a row, which is why OnButtonDown can compare with ==. Points
  // outside the four parts are told apart by the left edge of the label.
  if (Contains(layout.label, point)) {
    info->flags = TVHT_ONITEMLABEL;
  } else if (Contains(layout.icon, point)) {
    info->flags = TVHT_ONITEMICON;
  } else if (Contains(layout.state, point)) {
    info->flags = TVHT_ONITEMSTATEICON;
  } else if (Contains(layout.button, point)) {
    info->flags = TVHT_ONITEMBUTTON;
  } else if (point.x < layout.label.left) {
    info->flags = TVHT_ONITEMINDENT;
  } else {
    info->flags = TVHT_ONITEMRIGHT;
  }
  // Also set for the indent and for the space right of the label. Callers that want the item
  // itself have to look at the flags.
  info->hItem = ToHandle(node->handle);
  return info->hItem;
}

void ToggleCheck(Tree& t, Node* node) {
  // State image 1 is unchecked, 2 checked.
  const UINT image = (node->state & TVIS_STATEIMAGEMASK) >> kStateImageShift;
  // Whatever is not 2 becomes 2, so an item without a state image gets checked by the first
  // toggle. The other state bits stay.
  node->state = (node->state & ~TVIS_STATEIMAGEMASK) | ((image == 2 ? 1u : 2u) << kStateImageShift);
  InvalidateRect(t.self, nullptr, TRUE);
}

// The sort is stable, so items with equal texts keep their order. Recursion goes into collapsed
// items as well. The caller has to call Changed.
void SortChildren(Node* node, bool recurse) {
  std::stable_sort(node->children.begin(), node->children.end(),
                   [](const Node* a, const Node* b) { return lstrcmpiW(a->text.c_str(), b->text.c_str()) < 0; });
  if (!recurse) return;
  for (Node* child : node->children) SortChildren(child, true);
}

// ---------------------------------------------------------------------------
// Input.

void OnButtonDown(Tree& t, POINT point, bool double_click) {
  // Taking the focus sends messages that may change the tree or destroy the window, so it comes
  // before the hit test.
  if (GetFocus() != t.self) {
    SetFocus(t.self);
    if (!Alive(t)) return;
  }
  TVHITTESTINFO hit{};
  hit.pt = point;
  HitTest(t, &hit);
  const uintptr_t handle = FromHandle(hit.hItem);
  // Remembered for WM_LBUTTONUP, which compares it with the item under the release. It is set
  // before any notice goes out, so Delete can clear it if the item disappears.
  t.pressed = handle;
  if (handle == 0) return;
  if (double_click) {
    // A non-zero answer from the parent suppresses the toggling.
    if (NotifyCode(t.self, NM_DBLCLK) != 0 || !Alive(t)) return;
    if ((hit.flags & (TVHT_ONITEM | TVHT_ONITEMBUTTON)) != 0) Expand(t, handle, TVE_TOGGLE, true, TVC_BYMOUSE);
    return;
  }
  // A click on the button opens or closes the item without selecting it.
  if (hit.flags == TVHT_ONITEMBUTTON) {
    Expand(t, handle, TVE_TOGGLE, true, TVC_BYMOUSE);
    return;
  }
  // Without TVS_CHECKBOXES a state image is just a picture, and a click on it selects the item,
  // since TVHT_ONITEM includes that flag.
  if (hit.flags == TVHT_ONITEMSTATEICON && (StyleOf(t) & TVS_CHECKBOXES) != 0) {
    if (Node* node = Find(t, handle)) ToggleCheck(t, node);
    return;
  }
  // With full row select, a click in the indent or right of the label selects too.
  const bool full_row = (StyleOf(t) & TVS_FULLROWSELECT) != 0;
  if ((hit.flags & TVHT_ONITEM) != 0 || full_row) Select(t, handle, TVC_BYMOUSE);
}

void OnKey(Tree& t, UINT key, LPARAM flags) {
  NMTVKEYDOWN down{};
  down.wVKey = static_cast<WORD>(key);
  down.flags = static_cast<UINT>(flags);
  // The parent hears of the key first and may change the tree, so the rows and the caret are read
  // after this.
  SendNotify(t.self, TVN_KEYDOWN, &down.hdr);
  if (!Alive(t)) return;
  const std::vector<Node*> rows = Rows(t);
  if (rows.empty()) return;
  Node* caret = Find(t, t.caret);
  // -1 when nothing is selected or the selected item is hidden. Down then goes to the first row,
  // and so does Up through its own case.
  const int row = caret != nullptr ? RowOf(rows, caret) : -1;
  const int last = static_cast<int>(rows.size()) - 1;
  int target = -1;
  switch (key) {
    case VK_UP: target = row < 0 ? 0 : row - 1; break;
    case VK_DOWN: target = row + 1; break;
    // A page is one row less than what fits, so one row stays in view for orientation: with 6 rows
    // fitting, the caret moves by 5.
    case VK_PRIOR: target = row - std::max(1, VisibleCount(t) - 1); break;
    case VK_NEXT: target = row + std::max(1, VisibleCount(t) - 1); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = last; break;
    case VK_LEFT:
      if (caret == nullptr) return;
      // Left first closes an open item. On a closed item or one without children it moves to the
      // parent, and on a closed top-level item it does nothing.
      if (Expanded(caret) && HasChildren(caret)) {
        Expand(t, caret->handle, TVE_COLLAPSE, true, TVC_BYKEYBOARD);
      } else if (caret->parent != nullptr && caret->parent->handle != 0) {
        Select(t, caret->parent->handle, TVC_BYKEYBOARD);
      }
      return;
    case VK_RIGHT:
      if (caret == nullptr) return;
      // Right first opens the item, and pressed again moves to its first child.
      if (!Expanded(caret) && HasChildren(caret)) {
        Expand(t, caret->handle, TVE_EXPAND, true, TVC_BYKEYBOARD);
      } else if (Expanded(caret) && !caret->children.empty()) {
        Select(t, caret->children.front()->handle, TVC_BYKEYBOARD);
      }
      return;
    case VK_ADD:
      if (caret != nullptr) Expand(t, caret->handle, TVE_EXPAND, true, TVC_BYKEYBOARD);
      return;
    case VK_SUBTRACT:
      if (caret != nullptr) Expand(t, caret->handle, TVE_COLLAPSE, true, TVC_BYKEYBOARD);
      return;
    case VK_SPACE:
      if (caret != nullptr && (StyleOf(t) & TVS_CHECKBOXES) != 0) ToggleCheck(t, caret);
      return;
    case VK_RETURN: NotifyCode(t.self, NM_RETURN); return;
    default: return;
  }
  // Moves past either end stop at the first or last row. `last` is at least 0 because an empty
  // tree has already returned.
  target = std::clamp(target, 0, last);
  Select(t, rows[static_cast<size_t>(target)]->handle, TVC_BYKEYBOARD);
}

// Jumps to the next row whose text starts with the typed character, regardless of case. Space and
// control characters are left to OnKey.
void OnChar(Tree& t, char16_t ch) {
  if (ch <= u' ') return;
  const std::vector<Node*> rows = Rows(t);
  if (rows.empty()) return;
  const int row = std::max(0, RowOf(rows, Find(t, t.caret)));
  const char16_t wanted = standin::FoldCase(ch);
  for (size_t step = 1; step <= rows.size(); ++step) {
    // Starts behind the caret, wraps round and tries the caret row last: with 4 rows and the caret
    // on row 2 the order is 3, 0, 1, 2. Typing the same letter again thus steps through the
    // matches.
    Node* node = rows[(static_cast<size_t>(row) + step) % rows.size()];
    if (!node->text.empty() && standin::FoldCase(node->text[0]) == wanted) {
      Select(t, node->handle, TVC_BYKEYBOARD);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Messages.

LRESULT TreeMessage(Tree& t, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TVM_INSERTITEMW: return reinterpret_cast<LRESULT>(Insert(t, reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)));
    case TVM_DELETEITEM: return Delete(t, reinterpret_cast<HTREEITEM>(lParam)) ? TRUE : FALSE;
    // Passed as not done by the user, so the parent is notified just until the item has been
    // expanded once.
    case TVM_EXPAND: return Expand(t, static_cast<uintptr_t>(lParam), static_cast<UINT>(wParam), false, TVC_UNKNOWN);
    case TVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr) return FALSE;
      HTREEITEM item = nullptr;
      // The caller passes the item handle in the first bytes of the RECT that receives the answer,
      // so it has to be read before the rectangle is written.
      std::memcpy(&item, rect, sizeof(item));
      Node* node = Find(t, item);
      if (node == nullptr || !Shown(node)) return FALSE;
      const int row = RowOf(Rows(t), node);
      if (row < 0) return FALSE;
      const RowLayout layout = LayRow(t, node, row);
      *rect = wParam != 0 ? layout.label : layout.line;
      return TRUE;
    }
    // Counts hidden items too.
    case TVM_GETCOUNT: return static_cast<LRESULT>(t.nodes.size());
    case TVM_GETINDENT: return t.indent;
    case TVM_SETINDENT:
      // The cast through a signed type keeps a negative width negative, so that it is clamped to
      // 0.
      t.indent = std::clamp(static_cast<int>(static_cast<INT_PTR>(wParam)), 0, 0x7FFF);
      InvalidateRect(t.self, nullptr, TRUE);
      return 0;
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(wParam == kImageListState ? t.state_images : t.images);
    case TVM_SETIMAGELIST: {
      HIMAGELIST& slot = wParam == kImageListState ? t.state_images : t.images;
      if (wParam != kImageListNormal && wParam != kImageListState) return 0;
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lParam);
      InvalidateRect(t.self, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(NextItem(t, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam)));
    case TVM_SELECTITEM: {
      const uintptr_t handle = static_cast<uintptr_t>(lParam);
      // Handle 0 is allowed and clears the selection or the drop target.
      if (handle != 0 && Find(t, handle) == nullptr) return FALSE;
      // The low byte holds the action, and flags in the higher bits are ignored.
      switch (wParam & 0xFF) {
        case TVGN_CARET: return Select(t, handle, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE:
          // At most one item carries the drop highlight, so it is taken from the old target before
          // the new one gets it.
          if (Node* old = Find(t, t.drop)) old->state &= ~TVIS_DROPHILITED;
          t.drop = handle;
          if (Node* node = Find(t, handle)) node->state |= TVIS_DROPHILITED;
          InvalidateRect(t.self, nullptr, TRUE);
          return TRUE;
        case TVGN_FIRSTVISIBLE: {
          Node* node = Find(t, handle);
          if (node == nullptr || !Shown(node)) return FALSE;
          // SetTop limits this, so an item near the end may not reach the top of the window.
          SetTop(t, RowOf(Rows(t), node));
          return TRUE;
        }
        default: return FALSE;
      }
    }
    case TVM_GETEDITCONTROL:
    case TVM_EDITLABELW: return 0;
    case TVM_ENDEDITLABELNOW: return FALSE;
    case TVM_GETVISIBLECOUNT: return VisibleCount(t);
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      return info != nullptr ? reinterpret_cast<LRESULT>(HitTest(t, info)) : 0;
    }
    case TVM_SORTCHILDREN: {
      Node* node = lParam == 0 || reinterpret_cast<HTREEITEM>(lParam) == TVI_ROOT
                       ? &t.root
                       : Find(t, reinterpret_cast<HTREEITEM>(lParam));
      if (node == nullptr) return FALSE;
      SortChildren(node, wParam != 0);
      Changed(t);
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
      const uintptr_t handle = static_cast<uintptr_t>(lParam);
      Node* node = Find(t, handle);
      if (node == nullptr) return FALSE;
      std::vector<uintptr_t> closed;
      for (Node* up = node->parent; up != nullptr && up->handle != 0; up = up->parent) {
        if (!Expanded(up)) closed.push_back(up->handle);
      }
      // Opens the outermost ancestor first, as Select does, but leaves the selection where it is.
      for (auto it = closed.rbegin(); it != closed.rend() && Alive(t); ++it)
        Expand(t, *it, TVE_EXPAND, false, TVC_UNKNOWN);
      if (!Alive(t)) return FALSE;
      node = Find(t, handle);
      // An ancestor whose expansion the parent refused keeps the item hidden, and the answer is
      // then FALSE.
      if (node == nullptr || !Shown(node)) return FALSE;
      ScrollTo(t, node);
      return TRUE;
    }
    case TVM_SETITEMHEIGHT: {
      const int old = t.row_height;
      // Read as a signed 16-bit value, so that -1 is recognised as the request for the default
      // height.
      int height = static_cast<int>(static_cast<SHORT>(LOWORD(wParam)));
      if (height == -1) height = kListItemHeight;
      height = std::clamp(height, 1, 0x7FFF);
      // Rounds down to an even height, 19 to 18. A height of 1 is kept, as it would become 0.
      if ((StyleOf(t) & TVS_NONEVENHEIGHT) == 0 && height > 1) height &= ~1;
      t.row_height = height;
      Changed(t);
      return old;
    }
    case TVM_GETITEMHEIGHT: return t.row_height;
    case TVM_SETBKCOLOR: {
      const COLORREF old = t.back_color;
      t.back_color = static_cast<COLORREF>(lParam);
      // The cast to int32_t extends the sign, so that "no colour set" comes back as -1 in a 64-bit
      // result too.
      return static_cast<LRESULT>(static_cast<int32_t>(old));
    }
    case TVM_SETTEXTCOLOR: {
      const COLORREF old = t.text_color;
      t.text_color = static_cast<COLORREF>(lParam);
      return static_cast<LRESULT>(static_cast<int32_t>(old));
    }
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(static_cast<int32_t>(t.back_color));
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(static_cast<int32_t>(t.text_color));
    case TVM_GETITEMSTATE: {
      Node* node = Find(t, reinterpret_cast<HTREEITEM>(wParam));
      return node != nullptr ? static_cast<LRESULT>(node->state & static_cast<UINT>(lParam)) : 0;
    }
    case TVM_GETITEMW: return GetItem(t, reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMW: {
      const auto* item = reinterpret_cast<const TVITEMW*>(lParam);
      if (item == nullptr) return FALSE;
      Node* node = Find(t, item->hItem);
      if (node == nullptr) return FALSE;
      const bool has_integral = (item->mask & TVIF_INTEGRAL) != 0;
      // The integral field is read just when the mask promises the longer TVITEMEXW, because a
      // plain TVITEMW ends before it.
      ReadItem(node, *item, has_integral, has_integral ? reinterpret_cast<const TVITEMEXW*>(item)->iIntegral : 1);
      Changed(t);
      return TRUE;
    }
    default: return DefWindowProcW(t.self, message, wParam, lParam);
  }
}

// The expand button of a row: a box with a plus (collapsed) or a minus.
void DrawExpandButton(HDC dc, const RECT& cell, bool expanded) {
  // An odd size gives the box a centre line: the bars are one pixel thick at offset 4 and run from
  // offset 2 to 7.
  constexpr int kBox = 9;
  // Centred in the button cell: in a cell 19 wide the box starts 5 pixels in.
  const int left = cell.left + (cell.right - cell.left - kBox) / 2;
  const int top = cell.top + (cell.bottom - cell.top - kBox) / 2;
  const RECT box{left, top, left + kBox, top + kBox};
  FillSystem(dc, box, COLOR_WINDOW);
  FrameSystem(dc, box, COLOR_3DSHADOW);
  FillSystem(dc, RECT{left + 2, top + kBox / 2, left + kBox - 2, top + kBox / 2 + 1}, COLOR_WINDOWTEXT);
  if (!expanded) FillSystem(dc, RECT{left + kBox / 2, top + 2, left + kBox / 2 + 1, top + kBox - 2}, COLOR_WINDOWTEXT);
}

void Paint(Tree& t) {
  PaintControl(t.self, 0, t.font, [&t](HDC dc, const RECT& client, HBRUSH) {
    const DWORD style = StyleOf(t);
    HBRUSH back = t.back_color != static_cast<COLORREF>(-1) ? CreateSolidBrush(t.back_color) : nullptr;
    FillWith(dc, client, back != nullptr ? back : GetSysColorBrush(COLOR_WINDOW));
    // The brush made for a set colour is deleted here, while the system brush stays with the
    // system.
    if (back != nullptr) DeleteObject(back);
    if (t.text_color != static_cast<COLORREF>(-1)) SetTextColor(dc, t.text_color);
    // Handles of the rows in view: a callback text may change the tree.
    std::vector<uintptr_t> shown;
    const std::vector<Node*> rows = Rows(t);
    // The <= takes in one row more than fits completely, so that a partly visible row at the
    // bottom is painted.
    for (int row = std::max(0, t.top); row < static_cast<int>(rows.size()) && row <= t.top + VisibleCount(t); ++row) {
      shown.push_back(rows[static_cast<size_t>(row)]->handle);
    }
    const bool focused = GetFocus() == t.self;
    const bool enabled = Enabled(t.self);
    for (size_t i = 0; i < shown.size(); ++i) {
      Node* node = Find(t, shown[i]);
      if (node == nullptr) continue;
      // May call the parent in the middle of painting, so the window and the item are checked
      // again before the row is drawn.
      const std::u16string text = TextOf(t, node);
      if (!Alive(t)) return;
      node = Find(t, shown[i]);
      if (node == nullptr) continue;
      const RowLayout layout = LayRow(t, node, t.top + static_cast<int>(i));
      // LayRow leaves the button rectangle empty for items without a button.
      if (!IsRectEmpty(&layout.button)) DrawExpandButton(dc, layout.button, Expanded(node));
      if ((style & TVS_CHECKBOXES) != 0 && layout.state.right > layout.state.left) {
        const UINT image = (node->state & TVIS_STATEIMAGEMASK) >> kStateImageShift;
        constexpr int kBox = 13;
        const int left = layout.state.left + (layout.state.right - layout.state.left - kBox) / 2;
        const int top = layout.state.top + (layout.state.bottom - layout.state.top - kBox) / 2;
        DrawCheckBox(dc, RECT{left, top, left + kBox, top + kBox}, image == 2 ? BST_CHECKED : BST_UNCHECKED, enabled,
                     false);
      }
      const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT;
      // A drop target is drawn like a selected item, with the selected picture as well.
      const bool selected = (node->state & (TVIS_SELECTED | TVIS_DROPHILITED)) != 0;
      // The item's picture (its selected one while selected) from the image list.
      if (t.images != nullptr && layout.icon.right > layout.icon.left) {
        DrawListImage(dc, t.images, selected ? node->selected_image : node->image, layout.icon);
      }
      // The label covers the text as the font draws it, padded on both sides.
      RECT label = layout.label;
      // The text may run to the right edge of the window, whatever width LayRow measured.
      const RECT room{label.left + kLabelPadding, label.top, client.right, label.bottom};
      // Takes the wider of the fixed metrics and the real font, so the highlight covers the drawn
      // text and does not get narrower than the area that HitTest treats as the label.
      label.right = std::max<LONG>(label.right, LabelBounds(dc, room, text, format).right + kLabelPadding);
      if ((style & TVS_FULLROWSELECT) != 0) label.right = client.right;
      // The drop target keeps the highlight without the focus, as the focus may be elsewhere
      // during a drag.
      if (selected && enabled && (focused || (node->state & TVIS_DROPHILITED) != 0)) {
        FillSystem(dc, label, COLOR_HIGHLIGHT);
        const COLORREF colour = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        DrawLabel(dc, room, text, format, true);
        // Puts the former text colour back, which the following rows need.
        SetTextColor(dc, colour);
      } else {
        if (selected && (style & TVS_SHOWSELALWAYS) != 0) FillSystem(dc, label, COLOR_3DFACE);
        DrawLabel(dc, room, text, format, enabled);
      }
      if (focused && node->handle == t.caret) DrawFocus(dc, label);
    }
  });
}

// Messages from TV_FIRST up to TV_FIRST + 0xFF go to TreeMessage. What is not handled there or
// here ends in a default procedure.
LRESULT Handle(Tree& t, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= TV_FIRST && message < TV_FIRST + 0x100) return TreeMessage(t, message, wParam, lParam);
  switch (message) {
    // Empties the tree while the window is being destroyed, so that the parent can still hear
    // TVN_DELETEITEMW and release what it keeps in lParam.
    case WM_DESTROY: Delete(t, TVI_ROOT); return 0;
    case WM_PAINT: Paint(t); return 0;
    // More or fewer rows fit now, so the top row and the scroll bar have to be adjusted.
    case WM_SIZE: Changed(t); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The highlight and the focus rectangle depend on the focus.
      InvalidateRect(t.self, nullptr, TRUE);
      NotifyCode(t.self, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    // Keeps a dialog from taking the arrow keys and characters for its own navigation.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: OnButtonDown(t, PointOf(lParam), false); return 0;
    case WM_LBUTTONDBLCLK: OnButtonDown(t, PointOf(lParam), true); return 0;
    case WM_LBUTTONUP: {
      // Taken and cleared before the notice goes out. A click counts when press and release hit
      // the same item, and a press on empty space, stored as 0, gives none.
      const uintptr_t pressed = t.pressed;
      t.pressed = 0;
      TVHITTESTINFO hit{};
      hit.pt = PointOf(lParam);
      if (pressed != 0 && FromHandle(HitTest(t, &hit)) == pressed) NotifyCode(t.self, NM_CLICK);
      return 0;
    }
    case WM_RBUTTONUP:
      // Unless the parent takes the click, the context menu follows.
      if (NotifyCode(t.self, NM_RCLICK) != 0 || !Alive(t)) return 0;
      // Leads to the default handling after the switch.
      break;
    case WM_KEYDOWN: OnKey(t, static_cast<UINT>(wParam), lParam); return 0;
    case WM_CHAR: OnChar(t, static_cast<char16_t>(wParam)); return 0;
    case WM_VSCROLL: {
      int top = t.top;
      if (ScrollTarget(LOWORD(wParam), t.top, 1, VisibleCount(t), static_cast<int>(Rows(t).size()), HIWORD(wParam),
                       &top))
        SetTop(t, top);
      return 0;
    }
    // One notch of the wheel moves three rows: turning it forward by 120 takes the top row from 10
    // to 7, and SetTop stops at the ends.
    case WM_MOUSEWHEEL: SetTop(t, t.top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3); return 0;
    default: break;
  }
  return DefControlProc(t.self, &t.font, message, wParam, lParam);
}

}  // namespace
}  // namespace standin::ui::controls

namespace standin::ui {

void RegisterTreeViewClass() {
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all. The other two styles repaint the
  // whole control when its size changes.
  controls::RegisterListControlClass<controls::Tree, controls::Handle>(WC_TREEVIEWW,
                                                                       CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
}

}  // namespace standin::ui
