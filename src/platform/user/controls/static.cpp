// The static control: text, frames, icons and bitmaps that only show. A
// static lets the mouse through to the window beneath (HTTRANSPARENT)
// unless it has SS_NOTIFY; then it takes clicks and tells its parent
// (STN_CLICKED, STN_DBLCLK, STN_ENABLE, STN_DISABLE). An owner-drawn static
// asks its parent to draw it (WM_DRAWITEM) when it paints.
#include "platform/kernel/modules.h"
#include "platform/user/controls/control_classes.h"
#include "platform/user/controls/control_common.h"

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
        PaintControl(window, WM_CTLCOLORSTATIC);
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
