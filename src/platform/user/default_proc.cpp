// The default window procedure: text, the non-client area and its hit
// test, the cursor, activation and closing, painting, colours of controls,
// context menus and help passed up to the parent, and the scroll bars of a
// window.

#include <algorithm>
#include <cstring>

#include "platform/user/controls/control_paint.h"
#include "platform/user/user_internal.h"

using namespace standin::ui::detail;

namespace {

// The right and bottom edges are outside, so of two rectangles set side by side just one contains
// a point on the shared edge, and an empty rectangle contains none.
bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

bool IsPress(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
}

// Works in screen coordinates and returns the first zone that fits. The scroll bars are strips 17
// pixels wide just outside the client area. Whatever part of the window no test claims, such as
// the corner where the two bars meet, comes out as HTBORDER.
LRESULT HitTest(const WindowPtr& window, POINT screen) {
  Lock lock;
  const RECT outer = ScreenRect(*window);
  if (!Contains(outer, screen)) return HTNOWHERE;
  const RECT client = ScreenClient(*window);
  if (Contains(client, screen)) return HTCLIENT;
  if ((window->style & WS_VSCROLL) && screen.x >= client.right && screen.x < client.right + 17 &&
      screen.y >= client.top && screen.y < client.bottom) {
    return HTVSCROLL;
  }
  if ((window->style & WS_HSCROLL) && screen.y >= client.bottom && screen.y < client.bottom + 17 &&
      screen.x >= client.left && screen.x < client.right) {
    return HTHSCROLL;
  }
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so both must be compared; a plain
  // & would also accept a window with a border alone.
  if ((window->style & WS_CAPTION) == WS_CAPTION && screen.y < client.top && screen.x >= client.left &&
      screen.x < client.right) {
    return HTCAPTION;
  }
  return HTBORDER;
}

// A press on a window's own scroll bar: one line at an arrow, a page
// elsewhere, then SB_ENDSCROLL.
void ScrollBarPress(HWND handle, const WindowPtr& window, LRESULT hit, POINT screen) {
  WORD code;
  {
    // This scope ends before the sends below, so the window's procedure is not entered while this
    // lock is held.
    Lock lock;
    const RECT client = ScreenClient(*window);
    if (hit == HTVSCROLL) {
      // With a client area from 100 to 300, a press at 110 is a line up, at 290 a line down, at
      // 150 a page up and at 250 a page down. The halves of the bar decide the direction of a
      // page, not the position of the thumb.
      if (screen.y < client.top + 17) {
        code = SB_LINEUP;
      } else if (screen.y >= client.bottom - 17) {
        code = SB_LINEDOWN;
      } else {
        code = screen.y < (client.top + client.bottom) / 2 ? SB_PAGEUP : SB_PAGEDOWN;
      }
    } else {
      if (screen.x < client.left + 17) {
        code = SB_LINELEFT;
      } else if (screen.x >= client.right - 17) {
        code = SB_LINERIGHT;
      } else {
        code = screen.x < (client.left + client.right) / 2 ? SB_PAGELEFT : SB_PAGERIGHT;
      }
    }
    const ScrollBarState& bar = hit == HTVSCROLL ? window->vscroll : window->hscroll;
    // SB_LINELEFT and SB_PAGELEFT have the same values as SB_LINEUP and SB_PAGEUP, so this serves
    // the horizontal bar too. A disabled arrow also silences the page area on its side, and then
    // not even SB_ENDSCROLL is sent.
    const bool at_start = code == SB_LINEUP || code == SB_PAGEUP;
    if ((bar.disabled_arrows & (at_start ? ESB_DISABLE_LTUP : ESB_DISABLE_RTDN)) != 0) return;
  }
  const UINT message = hit == HTVSCROLL ? WM_VSCROLL : WM_HSCROLL;
  Send(handle, message, MAKEWPARAM(code, 0), 0);
  Send(handle, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

}  // namespace

extern "C" LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowPtr self = Lookup(window);
  if (self == nullptr) return 0;
  switch (message) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      // The name can be null, an integer id in the form of a pointer, or a resource reference that
      // begins with 0xFFFF. None of these is text to copy, so the window's text stays as it was
      // and creation still goes on.
      if (create != nullptr && create->lpszName != nullptr && !IS_INTRESOURCE(create->lpszName) &&
          create->lpszName[0] != 0xFFFF) {
        Lock lock;
        self->text = create->lpszName;
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (rect != nullptr) {
        Lock lock;
        const RECT insets = FrameInsets(self->style, self->ex_style);
        rect->left += insets.left;
        rect->top += insets.top;
        // The clamp gives a window smaller than its frame an empty client area and not an inverted
        // one: with insets of 4 on both sides, a rectangle from 0 to 6 gets left 4 and right
        // max(4, 2) = 4.
        rect->right = std::max(rect->left, rect->right - insets.right);
        rect->bottom = std::max(rect->top, rect->bottom - insets.bottom);
      }
      return 0;
    }
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<LPCWSTR>(lParam);
      Lock lock;
      self->text = text != nullptr ? std::u16string(text) : std::u16string();
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      Lock lock;
      // wParam counts the terminating zero: for a text of 8 units and wParam 5, 4 units are copied
      // and the zero goes to index 4. The return on wParam 0 above keeps the subtraction from
      // wrapping.
      const size_t count = std::min(self->text.size(), static_cast<size_t>(wParam - 1));
      self->text.copy(buffer, count);
      buffer[count] = 0;
      return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH: {
      Lock lock;
      return static_cast<LRESULT>(self->text.size());
    }
    case WM_NCHITTEST: return HitTest(self, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_SETCURSOR: {
      HWND parent;
      HCURSOR cursor;
      {
        Lock lock;
        parent = (self->style & WS_CHILD) ? self->parent : nullptr;
        cursor = self->cls->cursor;
      }
      // A child asks its parent first, and a nonzero answer ends the matter before the child's own
      // class cursor is applied.
      if (parent != nullptr && Send(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      // Hit codes can be negative: HTERROR is -2, which would read as 65534 and never match
      // without the signed cast.
      const auto hit = static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam)));
      if (hit == HTERROR) {
        if (!IsPress(HIWORD(static_cast<uintptr_t>(lParam)))) return FALSE;
        MessageBeep(0);
        return TRUE;
      }
      if (hit == HTCLIENT && cursor != nullptr) SetCursor(cursor);
      return FALSE;
    }
    case WM_MOUSEACTIVATE: {
      HWND parent;
      {
        Lock lock;
        parent = (self->style & WS_CHILD) ? self->parent : nullptr;
      }
      if (parent != nullptr) {
        // The parent's nonzero answer wins; a top-level window, or a child whose parent answers 0,
        // falls through to MA_ACTIVATE.
        const LRESULT answer = Send(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (answer != 0) return answer;
      }
      return MA_ACTIVATE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(window)) SetFocus(window);
      return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are reserved for the system and are masked off, so 0xF063
      // still counts as SC_CLOSE (0xF060). Sending WM_CLOSE lets the window's own procedure decide
      // before anything is destroyed.
      if ((wParam & 0xFFF0) == SC_CLOSE) Send(window, WM_CLOSE);
      return 0;
    case WM_NCPAINT:
      standin::ui::controls::DrawNonClient(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // The pair runs although nothing is drawn, because BeginPaint is what validates the update
      // region; a region left invalid would keep asking for WM_PAINT.
      if (BeginPaint(window, &paint) != nullptr) EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      Lock lock;
      return self->cls->background != nullptr ? 1 : 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case WM_CTLCOLORSCROLLBAR: return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
    case WM_WINDOWPOSCHANGED: {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (pos == nullptr) return 0;
      RECT client;
      POINT origin;
      {
        // Both values are copied before the sends, so WM_MOVE reports the origin as it stood
        // before any WM_SIZE handler ran.
        Lock lock;
        client = self->client;
        origin = POINT{self->rect.left + client.left, self->rect.top + client.top};
      }
      if (!(pos->flags & SWP_NOSIZE)) {
        Send(window, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(static_cast<WORD>(client.right - client.left), static_cast<WORD>(client.bottom - client.top)));
      }
      if (!(pos->flags & SWP_NOMOVE)) Send(window, WM_MOVE, 0, PointToLParam(origin.x, origin.y));
      return 0;
    }
    case WM_RBUTTONUP: {
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // WM_RBUTTONUP carries client coordinates and WM_CONTEXTMENU expects screen ones. The
      // non-client case below passes lParam on unchanged because it is in screen coordinates
      // already.
      ClientToScreen(window, &point);
      Send(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), PointToLParam(point.x, point.y));
      return 0;
    }
    case WM_NCRBUTTONUP:
      Send(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), lParam);
      return 0;
    case WM_CONTEXTMENU:
    case WM_HELP:
    case WM_MOUSEWHEEL: {
      HWND parent;
      {
        Lock lock;
        parent = (self->style & WS_CHILD) ? self->parent : nullptr;
      }
      // Each parent that leaves the message to this procedure passes it on again, so it climbs
      // until some window handles it or a window without WS_CHILD answers 0.
      if (parent != nullptr) return Send(parent, message, wParam, lParam);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_F1) {
        // The record lives on this stack frame, so a WM_HELP handler may use the pointer only
        // until it returns.
        HELPINFO help{};
        help.cbSize = sizeof help;
        help.iContextType = HELPINFO_WINDOW;
        help.iCtrlId = GetDlgCtrlID(window);
        help.hItemHandle = window;
        GetCursorPos(&help.MousePos);
        Send(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
      }
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL)) {
        ScrollBarPress(window, self, static_cast<LRESULT>(wParam), POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      }
      return 0;
    case WM_CANCELMODE:
      // Capture held by another window is left alone.
      if (GetCapture() == window) ReleaseCapture();
      return 0;
    case WM_SHOWWINDOW:
    case WM_GETDLGCODE:
    case WM_GETFONT:
    case WM_SETFONT:
    default: return 0;
  }
}
