/*
 * Draws the pieces controls are made of, from labels, edges and marks up to scroll bars and a
 * window's whole non-client area, in system colours. Bigger pieces are put together from smaller
 * ones, and a function that draws an edge or a button face returns the rectangle left inside it,
 * where the caller carries on. Scroll bars are first laid out as distances along the bar and then
 * painted from that layout, so one calculation serves both directions. Where a function changes
 * the text colour, background mode or selected object of the DC it was given, it puts the old one
 * back.
 */
#include "platform/user/controls/control_paint.h"

#include <algorithm>
#include <cstdint>

#include "platform/user/user_internal.h"

namespace standin::ui::controls {

namespace {

using standin::gdi::UnrecordedDrawing;

// The width of the tick of a check box, in pixels, and the rows each of its
// columns covers from the top of the tick (three pixels each).
constexpr int kTickSize = 7;
// The tick falls from row 2 to row 4 and climbs to row 0. At three pixels a column its lowest
// pixel is in row 6, so it fills a square of kTickSize.
constexpr int kTickTop[kTickSize] = {2, 3, 4, 3, 2, 1, 0};

// The shortest thumb of a scroll bar with a page.
constexpr int kMinThumb = 8;

// `colour` is a COLOR_* index, not a COLORREF. Right and bottom are exclusive, and an empty or
// inverted span draws nothing, so callers need not check small sizes.
void Span(HDC dc, int left, int top, int right, int bottom, int colour) {
  if (right <= left || bottom <= top) return;
  const RECT rect{left, top, right, bottom};
  FillRect(dc, &rect, GetSysColorBrush(colour));
}

// The upper-left and lower-right lines of one pixel ring of a frame.
void Ring(HDC dc, const RECT& r, int upper_left, int lower_right) {
  // The upper and left lines stop one pixel short, which gives the top right and bottom left
  // corners to the lower-right colour. In a 10 by 10 ring the top line covers x 0 to 8 and the
  // right line y 0 to 9.
  Span(dc, r.left, r.top, r.right - 1, r.top + 1, upper_left);
  Span(dc, r.left, r.top, r.left + 1, r.bottom - 1, upper_left);
  Span(dc, r.left, r.bottom - 1, r.right, r.bottom, lower_right);
  Span(dc, r.right - 1, r.top, r.right, r.bottom, lower_right);
}

// A rectangle no wider than twice `by` comes out empty or inverted; IsRectEmpty and Span both
// treat that as nothing to draw.
RECT Shrunk(RECT rect, int by) {
  InflateRect(&rect, -by, -by);
  return rect;
}

// A filled disc `diameter` pixels across from (left, top): the pixels whose
// centres lie inside the circle, as one span per row.
void Disc(HDC dc, int left, int top, int diameter, int colour) {
  // Halves are kept so that an even diameter has its centre between pixels. For a diameter of 4,
  // row 0 has dy = -1.5: column 0 gives 4.5, over the limit of 4, and column 1 gives 2.5, so the
  // span is columns 1 and 2. Row 1 spans all four. A diameter of 0 draws nothing.
  const double radius = diameter / 2.0;
  for (int row = 0; row < diameter; ++row) {
    const double dy = row + 0.5 - radius;
    int first = 0;
    for (; first < diameter; ++first) {
      const double dx = first + 0.5 - radius;
      if (dx * dx + dy * dy <= radius * radius) break;
    }
    // The right end mirrors the left one, so only the first column inside the circle has to be
    // searched for.
    if (first < diameter) Span(dc, left + first, top + row, left + diameter - first, top + row + 1, colour);
  }
}

}  // namespace

std::u16string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  // One character more than the length, for the terminator GetWindowTextW writes. The resize below
  // drops it again and also fits a text that became shorter between the two calls.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  const int copied = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(copied, 0)));
  return text;
}

void FillWith(HDC dc, const RECT& rect, HBRUSH brush) {
  // A null brush means leave the area as it is; PaintControl passes one on when it has no colour
  // message.
  if (brush == nullptr || IsRectEmpty(&rect)) return;
  UnrecordedDrawing quiet;
  FillRect(dc, &rect, brush);
}

void FillSystem(HDC dc, const RECT& rect, int colour) { FillWith(dc, rect, GetSysColorBrush(colour)); }

void FrameSystem(HDC dc, const RECT& rect, int colour) {
  if (IsRectEmpty(&rect)) return;
  UnrecordedDrawing quiet;
  FrameRect(dc, &rect, GetSysColorBrush(colour));
}

// Returns the area inside the edge: 2 pixels less on each side, or 1 for kThin, so a 20 by 20 box
// leaves 16 by 16 or 18 by 18. An empty rectangle comes back unchanged.
RECT DrawEdgeOf(HDC dc, RECT rect, Edge edge) {
  if (IsRectEmpty(&rect)) return rect;
  UnrecordedDrawing quiet;
  switch (edge) {
    // Dark lines at the upper left and light ones at the lower right read as sunken, with light
    // falling from the upper left; the raised edge turns this round.
    case Edge::kSunken:
      Ring(dc, rect, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
      Ring(dc, Shrunk(rect, 1), COLOR_3DDKSHADOW, COLOR_3DLIGHT);
      return Shrunk(rect, 2);
    case Edge::kRaised:
      Ring(dc, rect, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
      Ring(dc, Shrunk(rect, 1), COLOR_3DHIGHLIGHT, COLOR_3DSHADOW);
      return Shrunk(rect, 2);
    // The inner ring swaps the colours of the outer one, which makes the line look like a groove.
    case Edge::kEtched:
      Ring(dc, rect, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
      Ring(dc, Shrunk(rect, 1), COLOR_3DHIGHLIGHT, COLOR_3DSHADOW);
      return Shrunk(rect, 2);
    case Edge::kThin:
      Ring(dc, rect, COLOR_3DSHADOW, COLOR_3DHIGHLIGHT);
      return Shrunk(rect, 1);
  }
  return rect;
}

void DrawLabel(HDC dc, RECT rect, std::u16string_view text, UINT format, bool enabled) {
  if (text.empty() || IsRectEmpty(&rect)) return;
  UnrecordedDrawing quiet;
  const int mode = SetBkMode(dc, TRANSPARENT);
  // An enabled label is drawn in whatever text colour the DC already has, so a colour set by the
  // parent or by DrawSelectedLabel takes effect. Only the disabled case changes the colour, and
  // only it restores one.
  const COLORREF colour = enabled ? GetTextColor(dc) : SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format);
  if (!enabled) SetTextColor(dc, colour);
  SetBkMode(dc, mode);
}

RECT LabelBounds(HDC dc, const RECT& rect, std::u16string_view text, UINT format) {
  RECT box = rect;
  // DT_CALCRECT measures without drawing. The box is then moved to where the alignment flags put
  // the text: with a rectangle of 0 to 100 and a text 40 wide, centring moves it by 30 and right
  // alignment by 60.
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &box, format | DT_CALCRECT);
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  if (format & DT_CENTER) OffsetRect(&box, (rect.right - rect.left - width) / 2, 0);
  if (format & DT_RIGHT) OffsetRect(&box, rect.right - box.right, 0);
  // DrawTextW honours DT_VCENTER and DT_BOTTOM only together with DT_SINGLELINE, so the bounds
  // follow the same condition.
  if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) OffsetRect(&box, 0, (rect.bottom - rect.top - height) / 2);
  if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) OffsetRect(&box, 0, rect.bottom - box.bottom);
  return box;
}

void DrawSelectedLabel(HDC dc, const RECT& rect, std::u16string_view text, UINT format) {
  if (IsRectEmpty(&rect)) return;
  UnrecordedDrawing quiet;
  FillRect(dc, &rect, GetSysColorBrush(COLOR_HIGHLIGHT));
  // DrawLabel is called as enabled to make it use this colour. An empty text still leaves the
  // highlight bar filled.
  const COLORREF colour = SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  DrawLabel(dc, rect, text, format, true);
  SetTextColor(dc, colour);
}

void DrawFocus(HDC dc, const RECT& rect) {
  if (IsRectEmpty(&rect)) return;
  UnrecordedDrawing quiet;
  // DrawFocusRect inverts pixels by XOR, so drawing the same rectangle a second time removes the
  // mark.
  DrawFocusRect(dc, &rect);
}

void DrawCheckBox(HDC dc, const RECT& box, UINT check, bool enabled, bool pushed) {
  UnrecordedDrawing quiet;
  const RECT inside = DrawEdgeOf(dc, box, Edge::kSunken);
  FillSystem(dc, inside, enabled && !pushed ? COLOR_WINDOW : COLOR_3DFACE);
  if (check == BST_UNCHECKED) return;
  // An indeterminate box shows its tick in grey.
  const int ink = !enabled || check == BST_INDETERMINATE ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT;
  // Centres the tick in what the edge left: a 13 by 13 box has 9 by 9 inside, so the tick starts 1
  // pixel in.
  const int left = inside.left + (inside.right - inside.left - kTickSize) / 2;
  const int top = inside.top + (inside.bottom - inside.top - kTickSize) / 2;
  for (int column = 0; column < kTickSize; ++column) {
    Span(dc, left + column, top + kTickTop[column], left + column + 1, top + kTickTop[column] + 3, ink);
  }
}

void DrawRadio(HDC dc, const RECT& box, bool checked, bool enabled, bool pushed) {
  UnrecordedDrawing quiet;
  const int size = std::min(box.right - box.left, box.bottom - box.top);
  // The innermost disc is 4 pixels smaller than the whole, so a smaller box has no room for both
  // rings.
  if (size < 4) return;
  const int left = box.left + (box.right - box.left - size) / 2;
  const int top = box.top + (box.bottom - box.top - size) / 2;
  // Each disc covers the middle of the one before, leaving rings one pixel wide. A size of 12
  // gives discs of 12, 10 and 8 and, when checked, a dot of 4 that starts 4 pixels in.
  Disc(dc, left, top, size, COLOR_3DSHADOW);
  Disc(dc, left + 1, top + 1, size - 2, COLOR_3DDKSHADOW);
  Disc(dc, left + 2, top + 2, size - 4, enabled && !pushed ? COLOR_WINDOW : COLOR_3DFACE);
  if (!checked) return;
  const int dot = std::max(2, size / 3);
  Disc(dc, left + (size - dot) / 2, top + (size - dot) / 2, dot, enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
}

RECT DrawPushFace(HDC dc, RECT rect, bool pushed, bool default_button) {
  if (IsRectEmpty(&rect)) return rect;
  UnrecordedDrawing quiet;
  // The default frame takes its pixel from the button itself: a 75 by 23 button has 73 by 21 left
  // for its edge.
  if (default_button) {
    FrameSystem(dc, rect, COLOR_WINDOWFRAME);
    rect = Shrunk(rect, 1);
  }
  RECT inside;
  if (pushed) {
    FrameSystem(dc, rect, COLOR_3DSHADOW);
    inside = Shrunk(rect, 1);
  } else {
    inside = DrawEdgeOf(dc, rect, Edge::kRaised);
  }
  FillSystem(dc, inside, COLOR_3DFACE);
  // Moves the returned area so that the label or arrow shifts with the press. It comes after the
  // fill, which would otherwise run over the frame at the lower right.
  if (pushed) OffsetRect(&inside, 1, 1);
  return inside;
}

void DrawArrow(HDC dc, const RECT& rect, Arrow arrow, bool enabled) {
  UnrecordedDrawing quiet;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // The size limit comes from the side across the arrow's direction: an up arrow in a box 6 wide
  // gets a depth of 2, with rows of 3 and 1 pixels.
  const bool vertical = arrow == Arrow::kUp || arrow == Arrow::kDown;
  // Rows of 7, 5, 3 and 1 pixels (fewer in a small box).
  const int depth = std::max(1, std::min(4, ((vertical ? width : height) - 2) / 2));
  const int cx = rect.left + width / 2;
  const int cy = rect.top + height / 2;
  const int ink = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
  for (int step = 0; step < depth; ++step) {
    const int half = depth - 1 - step;  // the widest row first
    switch (arrow) {
      case Arrow::kDown: {
        // At depth 4 the rows run from cy - 2 to cy + 1 with the widest on top, so the tip points
        // down. The up arrow starts at cy + 2 and climbs instead; left and right do the same with
        // columns.
        const int y = cy - depth / 2 + step;
        Span(dc, cx - half, y, cx + half + 1, y + 1, ink);
        break;
      }
      case Arrow::kUp: {
        const int y = cy + depth / 2 - step;
        Span(dc, cx - half, y, cx + half + 1, y + 1, ink);
        break;
      }
      case Arrow::kRight: {
        const int x = cx - depth / 2 + step;
        Span(dc, x, cy - half, x + 1, cy + half + 1, ink);
        break;
      }
      case Arrow::kLeft: {
        const int x = cx + depth / 2 - step;
        Span(dc, x, cy - half, x + 1, cy + half + 1, ink);
        break;
      }
    }
  }
}

void DrawArrowButton(HDC dc, const RECT& rect, Arrow arrow, bool enabled, bool pushed) {
  const RECT inside = DrawPushFace(dc, rect, pushed, false);
  DrawArrow(dc, inside, arrow, enabled);
}

void DrawBitmapIn(HDC dc, const RECT& rect, HBITMAP bitmap, bool centre) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0) return;
  HDC source = CreateCompatibleDC(dc);
  if (source == nullptr) return;
  HGDIOBJ previous = SelectObject(source, bitmap);
  int x = rect.left;
  int y = rect.top;
  if (centre) {
    // A bitmap larger than the rectangle gets a negative offset and hangs over both sides: 40
    // pixels in 30 start at -5.
    x += (rect.right - rect.left - info.bmWidth) / 2;
    y += (rect.bottom - rect.top - info.bmHeight) / 2;
  }
  {
    UnrecordedDrawing quiet;
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  }
  // The bitmap belongs to the caller and must be out of the memory DC before that DC is deleted,
  // or it could not be selected elsewhere.
  if (previous != nullptr) SelectObject(source, previous);
  DeleteDC(source);
}

void DrawIconIn(HDC dc, const RECT& rect, HICON icon, bool centre) {
  if (icon == nullptr) return;
  const SIZE size = standin::ui::detail::IconSize(icon);
  int x = rect.left;
  int y = rect.top;
  if (centre) {
    x += (rect.right - rect.left - size.cx) / 2;
    y += (rect.bottom - rect.top - size.cy) / 2;
  }
  DrawIconEx(dc, x, y, icon, size.cx, size.cy, 0, nullptr, DI_NORMAL);
}

int LastScrollPos(const ScrollValues& values) {
  // The last position is the one that shows the end of the range on the final page: 0 to 99 with a
  // page of 10 ends at 90, without a page at 99. A page beyond the range gives `min`. 64-bit
  // arithmetic keeps a very large page from overflowing.
  const int64_t page = values.page > 0 ? static_cast<int64_t>(values.page) - 1 : 0;
  return static_cast<int>(std::max<int64_t>(values.min, values.max - page));
}

ScrollBarParts LayScrollBar(int length, bool vertical, const ScrollValues& values, bool no_thumb) {
  ScrollBarParts parts;
  parts.length = std::max(length, 0);
  // On a short bar the arrows share the length: with a metric of 16 and a length of 20 each gets
  // 10, the track is 0 and no thumb is laid.
  parts.arrow = std::min(GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL), parts.length / 2);
  parts.track = parts.length - 2 * parts.arrow;
  const int64_t size = static_cast<int64_t>(values.max) - values.min + 1;
  if (parts.track <= 0 || size <= 1 || no_thumb) return parts;
  // The thumb takes the page's share of the track: a track of 100 and a page of 10 in a range of 0
  // to 99 give 10 pixels. Without a page the system's thumb size is used.
  int thumb = values.page > 0 ? static_cast<int>(parts.track * static_cast<int64_t>(values.page) / size)
                              : GetSystemMetrics(vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
  thumb = std::max(thumb, kMinThumb);
  // A thumb that would fill the track has nowhere to move, so none is laid.
  if (thumb >= parts.track) return parts;
  parts.thumb = thumb;
  const int64_t span = static_cast<int64_t>(LastScrollPos(values)) - values.min;
  // A position outside the range is held to its ends, which keeps the thumb between the arrows.
  const int64_t shown = std::clamp<int64_t>(values.pos, values.min, LastScrollPos(values));
  // Maps the scroll range onto the free part of the track. With a track of 100, a thumb of 10 and
  // a last position of 90, position 45 gives an offset of 45, and position 90 gives 90, where the
  // thumb touches the far arrow.
  const int64_t offset = span > 0 ? (parts.track - thumb) * (shown - values.min) / span : 0;
  parts.thumb_start = parts.arrow + static_cast<int>(offset);
  return parts;
}

void DrawScrollBar(HDC dc, const RECT& rect, bool vertical, const ScrollBarParts& parts, HBRUSH track,
                   bool first_arrow, bool last_arrow) {
  // A rectangle along the bar from `from` to `to`, across it whole.
  auto along = [&](int from, int to) {
    return vertical ? RECT{rect.left, rect.top + from, rect.right, rect.top + to}
                    : RECT{rect.left + from, rect.top, rect.left + to, rect.bottom};
  };
  // The track is filled before the thumb, which is drawn over it at the end. A null `track` brush
  // leaves it unpainted.
  FillWith(dc, along(parts.arrow, parts.length - parts.arrow), track);
  DrawArrowButton(dc, along(0, parts.arrow), vertical ? Arrow::kUp : Arrow::kLeft, first_arrow, false);
  DrawArrowButton(dc, along(parts.length - parts.arrow, parts.length), vertical ? Arrow::kDown : Arrow::kRight,
                  last_arrow, false);
  if (parts.thumb > 0) DrawPushFace(dc, along(parts.thumb_start, parts.thumb_start + parts.thumb), false, false);
}

namespace {

// The thickness of the frame the styles give, edges not counted.
int FrameThickness(DWORD style, DWORD ex_style) {
  // The tests go from the strongest style to the weakest. WS_CAPTION contains the bits of both
  // WS_DLGFRAME and WS_BORDER, so a window with a caption and no thick frame gets the dialog
  // frame.
  if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
  if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME)) return GetSystemMetrics(SM_CXDLGFRAME);
  if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
  return 0;
}

// The caption bar: the window's text in the caption font, on the active
// or the inactive caption colour.
void DrawCaption(HWND window, HDC dc, const RECT& bar) {
  const bool active = GetActiveWindow() == window || GetForegroundWindow() == window;
  FillSystem(dc, bar, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  HGDIOBJ font = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  const COLORREF colour = SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
  RECT text = bar;
  InflateRect(&text, -4, 0);
  DrawLabel(dc, text, WindowText(window), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS, true);
  SetTextColor(dc, colour);
  if (font != nullptr) SelectObject(dc, font);
}

// One of the window's own scroll bars in `rect` (window coordinates).
void DrawOwnScrollBar(HWND window, HDC dc, const RECT& rect, int bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  if (!GetScrollInfo(window, bar, &info)) return;
  const bool vertical = bar == SB_VERT;
  const ScrollValues values{info.nMin, info.nMax, info.nPage, info.nPos};
  // A range the page covers whole leaves nothing to scroll: the bar shows
  // grey arrows and no thumb.
  const bool scrolls = IsWindowEnabled(window) && info.nMax > info.nMin &&
                       (info.nPage == 0 || static_cast<int64_t>(info.nPage) <=
                                               static_cast<int64_t>(info.nMax) - info.nMin);
  // With a range of 0 to 99, a page of 99 still scrolls, between positions 0 and 1; a page of 100
  // does not, and the thumb is left out.
  const ScrollBarParts parts =
      LayScrollBar(vertical ? rect.bottom - rect.top : rect.right - rect.left, vertical, values, !scrolls);
  DrawScrollBar(dc, rect, vertical, parts, GetSysColorBrush(COLOR_SCROLLBAR), scrolls, scrolls);
}

}  // namespace

void DrawNonClient(HWND window) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  // WS_CAPTION is two bits, so both must be set; a plain WS_BORDER would pass a test for nonzero.
  const bool caption = (style & WS_CAPTION) == WS_CAPTION;
  const bool client_edge = (ex_style & WS_EX_CLIENTEDGE) != 0;
  const bool static_edge = (ex_style & WS_EX_STATICEDGE) != 0;
  const bool vertical = (style & WS_VSCROLL) != 0;
  const bool horizontal = (style & WS_HSCROLL) != 0;
  const int frame = FrameThickness(style, ex_style);
  if (frame == 0 && !client_edge && !static_edge && !vertical && !horizontal) return;
  RECT box{};
  RECT client{};
  if (!GetWindowRect(window, &box) || !GetClientRect(window, &client)) return;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  // Moves the client rectangle into window coordinates: for a window at (100, 50) whose client
  // area starts at (103, 70) on the screen, by (3, 20). This has to come before `box` is moved to
  // the origin, since it reads the window's screen position from it.
  OffsetRect(&client, origin.x - box.left, origin.y - box.top);
  OffsetRect(&box, -box.left, -box.top);
  HDC dc = GetWindowDC(window);
  if (dc == nullptr) return;
  {
    UnrecordedDrawing quiet;
    if (frame == 1) {
      FrameSystem(dc, box, COLOR_WINDOWFRAME);
    } else if (frame > 1) {
      // A raised edge, then the face colour for the rest of the frame.
      const RECT face = DrawEdgeOf(dc, box, Edge::kRaised);
      // The raised edge used 2 pixels of the frame and one ring fills each of the rest: a frame of
      // 4 gets two rings, a frame of 2 none.
      for (int ring = 0; ring < frame - 2; ++ring) FrameSystem(dc, Shrunk(face, ring), COLOR_3DFACE);
    }
    // From here on `box` shrinks with each part drawn, so the order of frame, caption and edges is
    // also their order from the outside in.
    box = Shrunk(box, frame);
    if (caption) {
      const int height = GetSystemMetrics(SM_CYCAPTION);
      // The last row of the caption height is left to the face colour, as a line between the bar
      // and what lies below: a height of 19 gives 18 rows of bar.
      DrawCaption(window, dc, RECT{box.left, box.top, box.right, box.top + height - 1});
      FillSystem(dc, RECT{box.left, box.top + height - 1, box.right, box.top + height}, COLOR_3DFACE);
      box.top += height;
    }
    if (client_edge) box = DrawEdgeOf(dc, box, Edge::kSunken);
    if (static_edge) DrawEdgeOf(dc, box, Edge::kThin);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // The client rectangle leaves the scroll bars out, so they are placed directly against its
    // right and bottom sides.
    if (vertical) DrawOwnScrollBar(window, dc, RECT{client.right, client.top, client.right + bar, client.bottom}, SB_VERT);
    if (horizontal) {
      DrawOwnScrollBar(window, dc, RECT{client.left, client.bottom, client.right, client.bottom + bar}, SB_HORZ);
    }
    // The square where the two bars meet belongs to neither and would otherwise keep its old
    // pixels.
    if (vertical && horizontal) {
      FillSystem(dc, RECT{client.right, client.bottom, client.right + bar, client.bottom + bar}, COLOR_3DFACE);
    }
  }
  ReleaseDC(window, dc);
}

}  // namespace standin::ui::controls
