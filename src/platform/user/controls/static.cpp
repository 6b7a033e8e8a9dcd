// The static control: text, frames, icons and bitmaps that only show. A
// static lets the mouse through to the window beneath (HTTRANSPARENT)
// unless it has SS_NOTIFY; then it takes clicks and tells its parent
// (STN_CLICKED, STN_DBLCLK, STN_ENABLE, STN_DISABLE). An owner-drawn static
// asks its parent to draw it (WM_DRAWITEM) when it paints.
//
// Painting: a text static fills itself with the brush its parent gives
// (WM_CTLCOLORSTATIC) and shows its text aligned as its style says, broken
// between words unless SS_LEFTNOWORDWRAP or SS_SIMPLE, grey when disabled;
// rectangles and frames take the window frame, shadow or window colour;
// etched lines and SS_SUNKEN take 3-D edges; a bitmap static shows its
// bitmap at its upper left (centred with SS_CENTERIMAGE).
#include "platform/kernel/modules.h"
#include "platform/user/controls/control_classes.h"
#include "platform/user/controls/control_common.h"
#include "platform/user/controls/control_paint.h"

namespace standin::ui {
namespace {

using namespace controls;

struct StaticState {
  HFONT font = nullptr;
  HICON icon = nullptr;
  HANDLE image = nullptr;  // SS_BITMAP / SS_ENHMETAFILE, or the icon again
  UINT image_type = IMAGE_BITMAP;
};

DWORD TypeOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & SS_TYPEMASK; }

// The resource an SS_ICON or SS_BITMAP static names in its creation text:
// an ordinal pointer, the template form of an ordinal (0xFFFF, id) or a
// name; null for an empty text.
LPCWSTR ImageName(LPCWSTR text) {
  if (text == nullptr || IS_INTRESOURCE(text)) return text;
  if (text[0] == 0xFFFF) return text[1] != 0 ? MAKEINTRESOURCEW(text[1]) : nullptr;
  return text[0] != 0 ? text : nullptr;
}

void LoadNamedImage(StaticState& state, DWORD type, HINSTANCE instance, LPCWSTR name) {
  if (name == nullptr) return;
  if (type == SS_ICON) {
    state.icon = LoadIconW(instance, name);
    state.image = state.icon;
    state.image_type = IMAGE_ICON;
  } else if (type == SS_BITMAP) {
    state.image = LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
    state.image_type = IMAGE_BITMAP;
  }
}

// Creation: a static that shows an icon or a bitmap loads the one its
// creation text names; an ordinal name is not the window's text.
LRESULT OnCreate(HWND window, StaticState& state, WPARAM wParam, LPARAM lParam) {
  if (lParam == 0) return FALSE;
  CREATESTRUCTW create = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
  const DWORD type = static_cast<DWORD>(create.style) & SS_TYPEMASK;
  if (type == SS_ICON || type == SS_BITMAP) {
    LoadNamedImage(state, type, create.hInstance, ImageName(create.lpszName));
    if (create.lpszName != nullptr && (IS_INTRESOURCE(create.lpszName) || create.lpszName[0] == 0xFFFF)) {
      create.lpszName = u"";
    }
  }
  return DefWindowProcW(window, WM_NCCREATE, wParam, reinterpret_cast<LPARAM>(&create));
}

// The colour of the rectangle and frame types (SS_BLACKRECT ...).
int ShapeColour(DWORD type) {
  switch (type) {
    case SS_BLACKRECT:
    case SS_BLACKFRAME: return COLOR_WINDOWFRAME;
    case SS_GRAYRECT:
    case SS_GRAYFRAME: return COLOR_3DSHADOW;
    default: return COLOR_WINDOW;
  }
}

UINT TextFormat(DWORD style) {
  UINT format = DT_EXPANDTABS;
  switch (style & SS_TYPEMASK) {
    case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_LEFT: format |= DT_WORDBREAK; break;
    default: format |= DT_SINGLELINE; break;  // SS_SIMPLE, SS_LEFTNOWORDWRAP
  }
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  if ((style & SS_CENTERIMAGE) && !(format & DT_WORDBREAK)) format |= DT_VCENTER;
  if ((style & SS_WORDELLIPSIS) != 0) format |= DT_END_ELLIPSIS;
  return format;
}

void Paint(HWND window, const StaticState& state, DWORD style) {
  const DWORD type = style & SS_TYPEMASK;
  PaintControl(window, WM_CTLCOLORSTATIC, state.font, [&](HDC dc, const RECT& client, HBRUSH brush) {
    RECT inside = client;
    if (style & SS_SUNKEN) inside = DrawEdgeOf(dc, client, Edge::kThin);
    switch (type) {
      case SS_BLACKRECT:
      case SS_GRAYRECT:
      case SS_WHITERECT: FillSystem(dc, inside, ShapeColour(type)); return;
      case SS_BLACKFRAME:
      case SS_GRAYFRAME:
      case SS_WHITEFRAME: FrameSystem(dc, inside, ShapeColour(type)); return;
      case SS_ETCHEDFRAME: DrawEdgeOf(dc, client, Edge::kEtched); return;
      case SS_ETCHEDHORZ: {
        // A groove along the top: shadow over highlight.
        FillSystem(dc, RECT{client.left, client.top, client.right, client.top + 1}, COLOR_3DSHADOW);
        FillSystem(dc, RECT{client.left, client.top + 1, client.right, client.top + 2}, COLOR_3DHIGHLIGHT);
        return;
      }
      case SS_ETCHEDVERT: {
        FillSystem(dc, RECT{client.left, client.top, client.left + 1, client.bottom}, COLOR_3DSHADOW);
        FillSystem(dc, RECT{client.left + 1, client.top, client.left + 2, client.bottom}, COLOR_3DHIGHLIGHT);
        return;
      }
      case SS_BITMAP:
        FillWith(dc, inside, brush);
        if (state.image_type == IMAGE_BITMAP) {
          DrawBitmapIn(dc, inside, static_cast<HBITMAP>(state.image), (style & SS_CENTERIMAGE) != 0);
        }
        return;
      case SS_ICON:
        FillWith(dc, inside, brush);
        DrawIconIn(dc, inside, state.icon, (style & SS_CENTERIMAGE) != 0);
        return;
      case SS_ENHMETAFILE:
      case SS_USERITEM: FillWith(dc, inside, brush); return;
      default:
        FillWith(dc, inside, brush);
        DrawLabel(dc, inside, WindowText(window), TextFormat(style), Enabled(window));
        return;
    }
  });
}

LRESULT HandleStatic(HWND window, const std::shared_ptr<StaticState>& state, UINT message, WPARAM wParam,
                     LPARAM lParam) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const bool notify = (style & SS_NOTIFY) != 0;

  switch (message) {
    case WM_NCCREATE:
      return OnCreate(window, *state, wParam, lParam);
    case WM_NCHITTEST:
      return notify ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      if (notify) SendCommand(window, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (notify) SendCommand(window, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (notify) SendCommand(window, wParam != 0 ? STN_ENABLE : STN_DISABLE);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case STM_SETICON: {
      HICON previous = state->icon;
      state->icon = reinterpret_cast<HICON>(wParam);
      if (TypeOf(window) == SS_ICON) {
        state->image = state->icon;
        state->image_type = IMAGE_ICON;
      }
      InvalidateRect(window, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(state->icon);
    case STM_SETIMAGE: {
      if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON && wParam != IMAGE_CURSOR && wParam != IMAGE_ENHMETAFILE) {
        return 0;
      }
      HANDLE previous = state->image;
      state->image = reinterpret_cast<HANDLE>(lParam);
      state->image_type = static_cast<UINT>(wParam);
      if (wParam == IMAGE_ICON || wParam == IMAGE_CURSOR) state->icon = reinterpret_cast<HICON>(lParam);
      InvalidateRect(window, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETIMAGE:
      return static_cast<UINT>(wParam) == state->image_type ? reinterpret_cast<LRESULT>(state->image) : 0;
    case WM_PAINT:
      if ((style & SS_TYPEMASK) == SS_OWNERDRAW) {
        PaintOwnerDrawn(window, ODT_STATIC, Enabled(window) ? 0 : ODS_DISABLED);
      } else {
        Paint(window, *state, style);
      }
      return 0;
    default:
      return DefControlProc(window, &state->font, message, wParam, lParam);
  }
}

}  // namespace

void RegisterStaticClass() {
  RegisterControlClass(WC_STATIC, ControlProc<StaticState, HandleStatic>, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
}

}  // namespace standin::ui
