// The tab control: a row of tabs (rows with TCS_MULTILINE) along the top of
// a display area. A tab is as wide as its text in the fixed metrics plus
// its padding (TCS_FIXEDWIDTH: the item size), never narrower than the
// text in the control's font (so the selected tab's focus frame stays
// clear of its last letter), and a row is as high as a
// line of text plus its padding; TCM_ADJUSTRECT maps between the window and
// the display area with the same numbers.
//
// A click or an arrow key on another tab asks the parent with
// TCN_SELCHANGING (a TRUE answer keeps the old tab), then selects and
// tells TCN_SELCHANGE; TCM_SETCURSEL selects silently.
//
// Painting: the tab strip in the face colour, each tab raised with its text
// in the control's font (grey when disabled), the selected tab standing
// out above its row and joined to the display area, a face with a raised
// frame (the windows shown there stand above the control and, with
// WS_CLIPSIBLINGS, keep their pixels). The focused tab shows the focus rectangle while the control
// has the focus. Owner-drawn tabs are drawn by the parent.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/text.h"
#include "platform/user/controls/control_classes.h"
#include "platform/user/controls/control_paint.h"
#include "platform/user/controls/list_controls.h"

namespace standin::ui::controls {
namespace {

constexpr int kMargin = 2;        // around the tab rows
constexpr int kDisplayInset = 4;  // the display area's frame
constexpr int kDefaultPaddingX = 6;
constexpr int kImageGap = 3;      // between a tab's picture and its text
constexpr int kDefaultPaddingY = 3;
constexpr int kDefaultFixedWidth = 96;

struct Tab {
  std::u16string text;
  DWORD state = 0;
  int image = -1;
  LPARAM param = 0;
};

struct TabControl {
  HWND self = nullptr;
  std::vector<Tab> tabs;
  int selected = -1;
  int focus = -1;
  int pressed = -1;  // the tab under a left press, for NM_CLICK
  int item_width = kDefaultFixedWidth;
  int item_height = 0;  // 0: a line of text and the padding
  int padding_x = kDefaultPaddingX;
  int padding_y = kDefaultPaddingY;
  int min_width = 0;
  DWORD ex_style = 0;
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
};

DWORD StyleOf(const TabControl& t) { return static_cast<DWORD>(GetWindowLongW(t.self, GWL_STYLE)); }
// The window lives (not destroyed by a call out of it).
bool Alive(const TabControl& t) { return IsWindow(t.self) != FALSE; }
int Count(const TabControl& t) { return static_cast<int>(t.tabs.size()); }
bool Valid(const TabControl& t, int index) { return index >= 0 && index < Count(t); }

int RowHeight(const TabControl& t) { return t.item_height > 0 ? t.item_height : kLineHeight + 2 * t.padding_y + 1; }

// The room a tab's picture takes before its text: the image list's width
// and a gap; none without a list or a picture.
int ImageRoom(const TabControl& t, const Tab& tab) {
  int cx = 0;
  int cy = 0;
  if (tab.image < 0 || !ImageList_GetIconSize(t.images, &cx, &cy)) return 0;
  return cx + kImageGap;
}

// A tab's picture at the left of its rectangle, and its text beside it.
void DrawTabFace(const TabControl& t, HDC dc, const Tab& tab, RECT rect, UINT format, bool enabled) {
  const int room = ImageRoom(t, tab);
  if (room > 0) {
    const int left = rect.left + t.padding_x;
    DrawListImage(dc, t.images, tab.image, RECT{left, rect.top, left + room - kImageGap, rect.bottom});
    rect.left += room;
  }
  DrawLabel(dc, rect, tab.text, format, enabled);
}

// The width of a tab's text in the control's font (the fixed metrics
// without a DC), so that a wide font never cuts the text.
int TabTextWidth(const TabControl& t, const Tab& tab) {
  int width = TextWidth(tab.text);
  if (tab.text.empty()) return width;
  HDC dc = GetDC(t.self);
  if (dc == nullptr) return width;
  HGDIOBJ old = t.font != nullptr ? SelectObject(dc, t.font) : nullptr;
  SIZE size{};
  if (GetTextExtentPoint32W(dc, tab.text.data(), static_cast<int>(tab.text.size()), &size)) {
    width = std::max(width, static_cast<int>(size.cx));
  }
  if (old != nullptr) SelectObject(dc, old);
  ReleaseDC(t.self, dc);
  return width;
}

int TabWidth(const TabControl& t, DWORD style, const Tab& tab) {
  if ((style & TCS_FIXEDWIDTH) != 0) return t.item_width;
  return std::max(t.min_width, TabTextWidth(t, tab) + 2 * t.padding_x + ImageRoom(t, tab));
}

// The rectangles of all tabs, in client coordinates, and the number of rows.
std::vector<RECT> LayTabs(const TabControl& t, int* rows) {
  const DWORD style = StyleOf(t);
  const RECT client = ClientRect(t.self);
  const int height = RowHeight(t);
  const bool wrap = (style & TCS_MULTILINE) != 0;
  std::vector<RECT> rects;
  rects.reserve(t.tabs.size());
  int x = kMargin;
  int row = 0;
  for (const Tab& tab : t.tabs) {
    const int width = TabWidth(t, style, tab);
    if (wrap && x > kMargin && x + width > client.right - kMargin) {
      ++row;
      x = kMargin;
    }
    const int top = kMargin + row * height;
    rects.push_back(RECT{x, top, x + width, top + height});
    x += width;
  }
  if (rows != nullptr) *rows = t.tabs.empty() ? 1 : row + 1;
  return rects;
}

int RowCount(const TabControl& t) {
  int rows = 1;
  LayTabs(t, &rows);
  return rows;
}

int HitTest(const TabControl& t, POINT point) {
  const std::vector<RECT> rects = LayTabs(t, nullptr);
  for (size_t i = 0; i < rects.size(); ++i) {
    if (Contains(rects[i], point)) return static_cast<int>(i);
  }
  return -1;
}

// Selects a tab for the user: TCN_SELCHANGING may keep the old one.
bool UserSelect(TabControl& t, int index) {
  if (!Valid(t, index) || index == t.selected) return false;
  const LRESULT veto = NotifyCode(t.self, TCN_SELCHANGING);
  if (!Alive(t) || veto != 0 || !Valid(t, index)) return false;
  t.selected = index;
  t.focus = index;
  InvalidateRect(t.self, nullptr, TRUE);
  NotifyCode(t.self, TCN_SELCHANGE);
  return true;
}

void ReadItem(Tab& tab, const TCITEMW& item) {
  if ((item.mask & TCIF_TEXT) != 0) tab.text = std::u16string(standin::WideView(item.pszText));
  if ((item.mask & TCIF_IMAGE) != 0) tab.image = item.iImage;
  if ((item.mask & TCIF_PARAM) != 0) tab.param = item.lParam;
  if ((item.mask & TCIF_STATE) != 0) tab.state = (tab.state & ~item.dwStateMask) | (item.dwState & item.dwStateMask);
}

void WriteItem(const Tab& tab, TCITEMW& item) {
  if ((item.mask & TCIF_TEXT) != 0) CopyText(tab.text, item.pszText, item.cchTextMax);
  if ((item.mask & TCIF_IMAGE) != 0) item.iImage = tab.image;
  if ((item.mask & TCIF_PARAM) != 0) item.lParam = tab.param;
  if ((item.mask & TCIF_STATE) != 0) item.dwState = tab.state & item.dwStateMask;
}

void AdjustRect(const TabControl& t, bool larger, RECT* rect) {
  const int tabs = kDisplayInset + RowCount(t) * RowHeight(t);
  const int sign = larger ? -1 : 1;
  rect->left += sign * kDisplayInset;
  rect->top += sign * tabs;
  rect->right -= sign * kDisplayInset;
  rect->bottom -= sign * kDisplayInset;
}

// One tab: raised on its left, top and right, open at the bottom.
void DrawTabShape(HDC dc, const RECT& r) {
  FillSystem(dc, r, COLOR_3DFACE);
  FillSystem(dc, RECT{r.left, r.top + 2, r.left + 1, r.bottom}, COLOR_3DHIGHLIGHT);
  FillSystem(dc, RECT{r.left + 2, r.top, r.right - 2, r.top + 1}, COLOR_3DHIGHLIGHT);
  FillSystem(dc, RECT{r.left + 1, r.top + 1, r.left + 2, r.top + 2}, COLOR_3DHIGHLIGHT);
  FillSystem(dc, RECT{r.right - 2, r.top + 2, r.right - 1, r.bottom}, COLOR_3DSHADOW);
  FillSystem(dc, RECT{r.right - 1, r.top + 2, r.right, r.bottom}, COLOR_3DDKSHADOW);
  FillSystem(dc, RECT{r.right - 2, r.top + 1, r.right - 1, r.top + 2}, COLOR_3DDKSHADOW);
}

void PaintTabs(const TabControl& t, HDC dc, const RECT& client, const std::vector<RECT>& rects, int rows) {
  const int strip = kMargin + rows * RowHeight(t);
  FillSystem(dc, RECT{client.left, client.top, client.right, std::min<LONG>(client.bottom, strip)}, COLOR_3DFACE);
  FillSystem(dc, DrawEdgeOf(dc, RECT{client.left, strip, client.right, client.bottom}, Edge::kRaised), COLOR_3DFACE);
  const bool enabled = Enabled(t.self);
  const bool focused = GetFocus() == t.self;
  const UINT format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
  for (size_t i = 0; i < rects.size() && i < t.tabs.size(); ++i) {
    if (static_cast<int>(i) == t.selected) continue;
    DrawTabShape(dc, rects[i]);
    DrawTabFace(t, dc, t.tabs[i], rects[i], format, enabled);
  }
  if (!Valid(t, t.selected) || static_cast<size_t>(t.selected) >= rects.size()) return;
  // The selected tab stands two pixels out and covers the frame beneath it.
  RECT chosen = rects[static_cast<size_t>(t.selected)];
  InflateRect(&chosen, 2, 0);
  chosen.top -= 2;
  chosen.bottom += 2;
  chosen.top = std::max(chosen.top, client.top);
  DrawTabShape(dc, chosen);
  RECT label = rects[static_cast<size_t>(t.selected)];
  OffsetRect(&label, 0, -1);
  DrawTabFace(t, dc, t.tabs[static_cast<size_t>(t.selected)], label, format, enabled);
  const int focus = t.focus >= 0 ? t.focus : t.selected;
  if (focused && Valid(t, focus) && static_cast<size_t>(focus) < rects.size()) {
    RECT box = rects[static_cast<size_t>(focus)];
    InflateRect(&box, -3, -3);
    DrawFocus(dc, box);
  }
}

void Paint(TabControl& t) {
  const bool owner_drawn = (StyleOf(t) & TCS_OWNERDRAWFIXED) != 0;
  PaintControl(t.self, 0, owner_drawn ? nullptr : t.font, [&t, owner_drawn](HDC dc, const RECT& client, HBRUSH) {
    int rows = 1;
    const std::vector<RECT> rects = LayTabs(t, &rows);
    if (!owner_drawn) {
      PaintTabs(t, dc, client, rects, rows);
      return;
    }
    for (size_t i = 0; i < rects.size() && Alive(t) && i < t.tabs.size(); ++i) {
      DrawRequest request;
      request.type = ODT_TAB;
      request.item = static_cast<UINT>(i);
      request.state = static_cast<int>(i) == t.selected ? ODS_SELECTED : 0;
      if (!Enabled(t.self)) request.state |= ODS_DISABLED;
      request.dc = dc;
      request.rect = rects[i];
      request.data = static_cast<ULONG_PTR>(t.tabs[i].param);
      SendDrawItem(t.self, request);
    }
  });
}

void OnKey(TabControl& t, UINT key, LPARAM flags) {
  NMTCKEYDOWN down{};
  down.wVKey = static_cast<WORD>(key);
  down.flags = static_cast<UINT>(flags);
  SendNotify(t.self, TCN_KEYDOWN, &down.hdr);
  if (!Alive(t) || t.tabs.empty()) return;
  const int current = t.focus >= 0 ? t.focus : std::max(0, t.selected);
  int target = current;
  switch (key) {
    case VK_LEFT: target = current - 1; break;
    case VK_RIGHT: target = current + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = Count(t) - 1; break;
    default: return;
  }
  target = std::clamp(target, 0, Count(t) - 1);
  if ((StyleOf(t) & TCS_BUTTONS) != 0) {
    t.focus = target;
    InvalidateRect(t.self, nullptr, TRUE);
    return;
  }
  UserSelect(t, target);
}

LRESULT TabMessage(TabControl& t, UINT message, WPARAM wParam, LPARAM lParam) {
  const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
  switch (message) {
    case TCM_GETITEMCOUNT: return Count(t);
    case TCM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (item == nullptr || index < 0) return -1;
      const int position = std::min(index, Count(t));
      Tab tab;
      ReadItem(tab, *item);
      t.tabs.insert(t.tabs.begin() + position, std::move(tab));
      if (t.selected >= position) ++t.selected;
      if (t.focus >= position) ++t.focus;
      // The first tab of an empty control is the selected one.
      if (Count(t) == 1) t.selected = t.focus = 0;
      InvalidateRect(t.self, nullptr, TRUE);
      return position;
    }
    case TCM_DELETEITEM:
      if (!Valid(t, index)) return FALSE;
      t.tabs.erase(t.tabs.begin() + index);
      if (t.selected == index) {
        t.selected = -1;
      } else if (t.selected > index) {
        --t.selected;
      }
      if (t.focus == index) {
        t.focus = -1;
      } else if (t.focus > index) {
        --t.focus;
      }
      InvalidateRect(t.self, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      t.tabs.clear();
      t.selected = t.focus = t.pressed = -1;
      InvalidateRect(t.self, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMW: {
      auto* item = reinterpret_cast<TCITEMW*>(lParam);
      if (item == nullptr || !Valid(t, index)) return FALSE;
      WriteItem(t.tabs[static_cast<size_t>(index)], *item);
      return TRUE;
    }
    case TCM_SETITEMW: {
      const auto* item = reinterpret_cast<const TCITEMW*>(lParam);
      if (item == nullptr || !Valid(t, index)) return FALSE;
      ReadItem(t.tabs[static_cast<size_t>(index)], *item);
      InvalidateRect(t.self, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETCURSEL: return t.selected;
    case TCM_SETCURSEL: {
      if (!Valid(t, index)) return -1;
      const int previous = t.selected;
      t.selected = t.focus = index;
      InvalidateRect(t.self, nullptr, TRUE);
      return previous;
    }
    case TCM_GETCURFOCUS: return t.focus;
    case TCM_SETCURFOCUS:
      if (!Valid(t, index)) return 0;
      if ((StyleOf(t) & TCS_BUTTONS) != 0) {
        t.focus = index;
        InvalidateRect(t.self, nullptr, TRUE);
      } else {
        UserSelect(t, index);
      }
      return 0;
    case TCM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect == nullptr || !Valid(t, index)) return FALSE;
      *rect = LayTabs(t, nullptr)[static_cast<size_t>(index)];
      return TRUE;
    }
    case TCM_HITTEST: {
      auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam);
      if (info == nullptr) return -1;
      const int hit = HitTest(t, info->pt);
      info->flags = hit >= 0 ? TCHT_ONITEM : TCHT_NOWHERE;
      return hit;
    }
    case TCM_ADJUSTRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect != nullptr) AdjustRect(t, wParam != 0, rect);
      return 0;
    }
    case TCM_SETITEMSIZE: {
      const LRESULT old = MAKELONG(static_cast<WORD>(t.item_width), static_cast<WORD>(RowHeight(t)));
      const int width = static_cast<int>(LOWORD(static_cast<uintptr_t>(lParam)));
      const int height = static_cast<int>(HIWORD(static_cast<uintptr_t>(lParam)));
      if (width > 0) t.item_width = width;
      if (height > 0) t.item_height = height;
      InvalidateRect(t.self, nullptr, TRUE);
      return old;
    }
    case TCM_SETPADDING:
      t.padding_x = static_cast<int>(LOWORD(static_cast<uintptr_t>(lParam)));
      t.padding_y = static_cast<int>(HIWORD(static_cast<uintptr_t>(lParam)));
      InvalidateRect(t.self, nullptr, TRUE);
      return 0;
    case TCM_GETROWCOUNT: return RowCount(t);
    case TCM_SETMINTABWIDTH: {
      const int old = t.min_width;
      t.min_width = std::clamp(static_cast<int>(lParam), 0, 0x7FFF);
      return old;
    }
    case TCM_DESELECTALL:
      for (size_t i = 0; i < t.tabs.size(); ++i) {
        if (wParam != 0 && static_cast<int>(i) == t.selected) continue;
        t.tabs[i].state &= ~TCIS_BUTTONPRESSED;
      }
      InvalidateRect(t.self, nullptr, TRUE);
      return 0;
    case TCM_HIGHLIGHTITEM:
      if (!Valid(t, index)) return FALSE;
      if (LOWORD(static_cast<uintptr_t>(lParam)) != 0) {
        t.tabs[static_cast<size_t>(index)].state |= TCIS_HIGHLIGHTED;
      } else {
        t.tabs[static_cast<size_t>(index)].state &= ~TCIS_HIGHLIGHTED;
      }
      return TRUE;
    case TCM_SETEXTENDEDSTYLE: {
      const DWORD old = t.ex_style;
      const DWORD mask = wParam != 0 ? static_cast<DWORD>(wParam) : 0xFFFFFFFF;
      t.ex_style = (t.ex_style & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return old;
    }
    case TCM_GETEXTENDEDSTYLE: return t.ex_style;
    case TCM_GETIMAGELIST: return reinterpret_cast<LRESULT>(t.images);
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = t.images;
      t.images = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    // Only the application value fits in a tab (no further extra bytes).
    case TCM_SETITEMEXTRA: return t.tabs.empty() && wParam <= sizeof(LPARAM) ? TRUE : FALSE;
    case TCM_REMOVEIMAGE: return 0;
    default: return DefWindowProcW(t.self, message, wParam, lParam);
  }
}

LRESULT Handle(TabControl& t, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= TCM_FIRST && message < TCM_FIRST + 0x100) return TabMessage(t, message, wParam, lParam);
  switch (message) {
    case WM_PAINT: Paint(t); return 0;
    case WM_LBUTTONDOWN: {
      const int hit = HitTest(t, PointOf(lParam));
      t.pressed = hit;
      if (hit < 0) return 0;
      if ((StyleOf(t) & TCS_FOCUSONBUTTONDOWN) != 0 && GetFocus() != t.self) {
        SetFocus(t.self);
        if (!Alive(t)) return 0;
      }
      UserSelect(t, hit);
      return 0;
    }
    case WM_LBUTTONUP: {
      const int pressed = t.pressed;
      t.pressed = -1;
      if (pressed >= 0 && HitTest(t, PointOf(lParam)) == pressed) NotifyCode(t.self, NM_CLICK);
      return 0;
    }
    case WM_RBUTTONUP:
      // Unless the parent takes the click, the context menu follows.
      if (NotifyCode(t.self, NM_RCLICK) != 0 || !Alive(t)) return 0;
      break;
    case WM_KEYDOWN: OnKey(t, static_cast<UINT>(wParam), lParam); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SIZE: InvalidateRect(t.self, nullptr, TRUE); return 0;
    default: break;
  }
  return DefControlProc(t.self, &t.font, message, wParam, lParam);
}

}  // namespace
}  // namespace standin::ui::controls

namespace standin::ui {

void RegisterTabClass() {
  controls::RegisterListControlClass<controls::TabControl, controls::Handle>(WC_TABCONTROLW,
                                                                             CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
}

}  // namespace standin::ui
