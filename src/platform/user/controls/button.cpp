// The button control: push buttons (plain and default), check boxes (two
// and three states), radio buttons, group boxes and owner-drawn buttons.
//
// A click is a press and a release inside the button (the mouse, or the
// space bar while it has the focus). Automatic buttons change their check
// first and then tell the parent (BN_CLICKED), so the parent reads the new
// state: an automatic check box toggles (an indeterminate one becomes
// unchecked), an automatic three-state box goes unchecked, checked,
// indeterminate, and an automatic radio button checks itself and unchecks
// every other radio button of its group (the siblings from the WS_GROUP
// control before it up to the next WS_GROUP control), disabled or hidden
// ones included. A group box is transparent to the mouse. An owner-drawn
// button asks its parent to draw it (WM_DRAWITEM) when it paints, when its
// pressed state changes (ODA_SELECT) and when it gains or loses the focus
// (ODA_FOCUS).
//
// Painting: a push button (and a check box or radio button with
// BS_PUSHLIKE) shows a raised face, sunk while pressed or checked, with the
// dark outline of the default button; check boxes and radio buttons fill
// themselves with the brush their parent gives (WM_CTLCOLORSTATIC) and show
// their box or circle beside the text; a group box draws an etched frame
// with its text in the top line. Text is grey when the button is disabled;
// the focused button shows the focus rectangle around its text (inside the
// face of a push button).
#include "platform/user/controls/control_classes.h"
#include "platform/user/controls/control_common.h"
#include "platform/user/controls/control_paint.h"

namespace standin::ui {
namespace {

using namespace controls;

struct ButtonState {
  HFONT font = nullptr;
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focus = false;
  bool tracking = false;  // a mouse press holds the capture
  bool space = false;     // the space bar is held
  bool clicking = false;  // BM_CLICK's press and release are running
  HANDLE bitmap = nullptr;
  HANDLE icon = nullptr;
  bool dont_click = false;
};

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }
DWORD TypeOf(DWORD style) { return style & BS_TYPEMASK; }

bool IsCheckBox(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }
bool IsGroupBox(DWORD type) { return type == BS_GROUPBOX; }
bool IsOwnerDraw(DWORD type) { return type == BS_OWNERDRAW; }
bool IsPush(DWORD type) {
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_USERBUTTON || type == BS_PUSHBOX;
}

UINT OwnerDrawState(HWND window, const ButtonState& state) {
  UINT result = 0;
  if (state.pushed) result |= ODS_SELECTED;
  if (state.focus) result |= ODS_FOCUS;
  if (!Enabled(window)) result |= ODS_DISABLED;
  return result;
}

void DrawOwnerNow(HWND window, const ButtonState& state, UINT action) {
  DrawRequest request;
  request.type = ODT_BUTTON;
  request.action = action;
  request.state = OwnerDrawState(window, state);
  request.rect = ClientRect(window);
  DrawItemNow(window, request);
}

void SetPushed(HWND window, ButtonState& state, bool pushed) {
  if (state.pushed == pushed || !IsWindow(window)) return;
  state.pushed = pushed;
  if (IsOwnerDraw(TypeOf(StyleOf(window)))) {
    DrawOwnerNow(window, state, ODA_SELECT);
  } else {
    InvalidateRect(window, nullptr, FALSE);
  }
}

// Unchecks the other radio buttons of the window's group. The walk is
// bounded so that a sibling list that changes under it cannot keep it going.
void UncheckGroup(HWND window) {
  constexpr int kMaxSiblings = 0x10000;
  HWND start = window;
  for (int i = 0; i < kMaxSiblings && (StyleOf(start) & WS_GROUP) == 0; ++i) {
    HWND previous = GetWindow(start, GW_HWNDPREV);
    if (previous == nullptr) break;
    start = previous;
  }
  HWND sibling = start;
  for (int i = 0; i < kMaxSiblings && sibling != nullptr; ++i) {
    if (sibling != start && (StyleOf(sibling) & WS_GROUP) != 0) break;
    HWND next = GetWindow(sibling, GW_HWNDNEXT);
    if (sibling != window && (SendMessageW(sibling, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0) {
      SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    sibling = next;
  }
}

// A completed click: automatic buttons change their check, then the parent
// hears BN_CLICKED.
void Click(HWND window, ButtonState& state) {
  const DWORD type = TypeOf(StyleOf(window));
  switch (type) {
    case BS_AUTOCHECKBOX:
      SendMessageW(window, BM_SETCHECK, state.check == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case BS_AUTO3STATE:
      SendMessageW(window, BM_SETCHECK, (state.check + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      SendMessageW(window, BM_SETCHECK, BST_CHECKED, 0);
      if (IsWindow(window) && GetParent(window) != nullptr) UncheckGroup(window);
      break;
    default:
      break;
  }
  if (IsWindow(window)) SendCommand(window, BN_CLICKED);
}

void EndMousePress(HWND window, ButtonState& state) {
  state.tracking = false;
  if (GetCapture() == window) ReleaseCapture();
  SetPushed(window, state, false);
}

LRESULT DialogCode(DWORD style) {
  const DWORD type = TypeOf(style);
  if (IsGroupBox(type)) return DLGC_STATIC;
  if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (IsPush(type)) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  return DLGC_BUTTON;
}

// The size of the box of a check box and of the circle of a radio button,
// and the gap between it and the text.
constexpr int kMarkSize = 13;
constexpr int kMarkGap = 4;

UINT TextFormatOf(DWORD style, UINT centred) {
  UINT format = 0;
  switch (style & BS_CENTER) {
    case BS_LEFT: format |= DT_LEFT; break;
    case BS_RIGHT: format |= DT_RIGHT; break;
    case BS_CENTER: format |= DT_CENTER; break;
    default: format |= centred; break;
  }
  if (style & BS_MULTILINE) return format | DT_WORDBREAK;
  format |= DT_SINGLELINE;
  switch (style & BS_VCENTER) {
    case BS_TOP: break;
    case BS_BOTTOM: format |= DT_BOTTOM; break;
    default: format |= DT_VCENTER; break;
  }
  return format;
}

void PaintPush(HDC dc, HWND window, const ButtonState& state, DWORD style, const RECT& client, bool sunk) {
  const bool default_button = TypeOf(style) == BS_DEFPUSHBUTTON;
  RECT face = DrawPushFace(dc, client, sunk, default_button);
  const std::u16string text = WindowText(window);
  InflateRect(&face, -1, -1);
  // A button that shows a picture shows it centred in place of its text.
  if ((style & BS_ICON) != 0 && state.icon != nullptr) {
    DrawIconIn(dc, face, static_cast<HICON>(state.icon), true);
  } else if ((style & BS_BITMAP) != 0 && state.bitmap != nullptr) {
    DrawBitmapIn(dc, face, static_cast<HBITMAP>(state.bitmap), true);
  } else {
    DrawLabel(dc, face, text, TextFormatOf(style, DT_CENTER), Enabled(window));
  }
  if (state.focus) DrawFocus(dc, face);
}

void PaintMarked(HDC dc, HWND window, const ButtonState& state, DWORD style, const RECT& client, HBRUSH brush) {
  FillWith(dc, client, brush);
  const bool left_text = (style & BS_LEFTTEXT) != 0;
  const int box_top = (style & BS_VCENTER) == BS_TOP      ? client.top
                      : (style & BS_VCENTER) == BS_BOTTOM ? client.bottom - kMarkSize
                                                          : client.top + (client.bottom - client.top - kMarkSize) / 2;
  const int box_left = left_text ? client.right - kMarkSize : client.left;
  const RECT box{box_left, box_top, box_left + kMarkSize, box_top + kMarkSize};
  const bool enabled = Enabled(window);
  if (IsRadio(TypeOf(style))) {
    DrawRadio(dc, box, state.check != BST_UNCHECKED, enabled, state.pushed);
  } else {
    DrawCheckBox(dc, box, state.check, enabled, state.pushed);
  }
  RECT text_box = client;
  if (left_text) {
    text_box.right = box.left - kMarkGap;
  } else {
    text_box.left = box.right + kMarkGap;
  }
  const std::u16string text = WindowText(window);
  const UINT format = TextFormatOf(style, DT_LEFT);
  DrawLabel(dc, text_box, text, format, enabled);
  if (state.focus && !text.empty()) {
    RECT focus = LabelBounds(dc, text_box, text, format);
    InflateRect(&focus, 1, 1);
    IntersectRect(&focus, &focus, &client);
    DrawFocus(dc, focus);
  }
}

void PaintGroupBox(HDC dc, HWND window, DWORD style, const RECT& client, HBRUSH brush) {
  const std::u16string text = WindowText(window);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int line = text.empty() ? 0 : metrics.tmHeight;
  RECT frame = client;
  frame.top += line / 2;
  DrawEdgeOf(dc, frame, Edge::kEtched);
  if (text.empty()) return;
  RECT label{client.left + 2 * kMarkGap, client.top, client.right - 2 * kMarkGap, client.top + line};
  const UINT format = TextFormatOf(style, DT_LEFT) & ~(DT_WORDBREAK | DT_VCENTER | DT_BOTTOM);
  RECT under = LabelBounds(dc, label, text, format | DT_SINGLELINE);
  InflateRect(&under, 2, 0);
  IntersectRect(&under, &under, &label);
  FillWith(dc, under, brush);
  DrawLabel(dc, label, text, format | DT_SINGLELINE, Enabled(window));
}

void Paint(HWND window, const ButtonState& state, DWORD style) {
  const DWORD type = TypeOf(style);
  const bool marked = IsCheckBox(type) || IsRadio(type);
  const UINT colour_message = marked || IsGroupBox(type) ? WM_CTLCOLORSTATIC : WM_CTLCOLORBTN;
  PaintControl(window, colour_message, state.font, [&](HDC dc, const RECT& client, HBRUSH brush) {
    if (IsGroupBox(type)) {
      PaintGroupBox(dc, window, style, client, brush);
    } else if (marked && (style & BS_PUSHLIKE) == 0) {
      PaintMarked(dc, window, state, style, client, brush);
    } else {
      PaintPush(dc, window, state, style, client, state.pushed || (marked && state.check != BST_UNCHECKED));
    }
  });
}

LRESULT HandleButton(HWND window, const std::shared_ptr<ButtonState>& state, UINT message, WPARAM wParam,
                     LPARAM lParam) {
  const DWORD style = StyleOf(window);
  const DWORD type = TypeOf(style);
  const bool inert = IsGroupBox(type);

  switch (message) {
    case WM_CREATE:
      // An owner-drawn button is measured by its parent as it is created,
      // as owner-drawn lists are; its size stays what it was created with.
      if (IsOwnerDraw(type)) {
        const RECT client = ClientRect(window);
        UINT width = static_cast<UINT>(client.right);
        UINT height = static_cast<UINT>(client.bottom);
        SendMeasureItem(window, ODT_BUTTON, 0, 0, &width, &height);
      }
      return IsWindow(window) ? 0 : -1;
    case WM_NCHITTEST:
      return inert ? HTTRANSPARENT : DefWindowProcW(window, message, wParam, lParam);
    case WM_GETDLGCODE:
      return DialogCode(style);

    case WM_LBUTTONDBLCLK:
      if (inert) return 0;
      // Radio and owner-drawn buttons (and any with BS_NOTIFY) report the
      // double click; the others take it as a second press.
      if (IsRadio(type) || IsOwnerDraw(type) || type == BS_USERBUTTON || (style & BS_NOTIFY) != 0) {
        SendCommand(window, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (inert || state->tracking) return 0;
      if (GetFocus() != window) {
        // Taking the focus may run a modal box (the edit that loses it
        // warns of its value); the mouse button let go while the box was
        // up ends this press unclicked, and no capture outlives it to eat
        // the user's next click.
        const bool held = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
        SetFocus(window);
        if (!IsWindow(window)) return 0;
        if (held && (GetKeyState(VK_LBUTTON) & 0x8000) == 0) return 0;
      }
      if (!IsWindow(window)) return 0;
      SetCapture(window);
      state->tracking = true;
      SetPushed(window, *state, true);
      return 0;
    case WM_MOUSEMOVE:
      if (state->tracking) {
        RECT client = ClientRect(window);
        SetPushed(window, *state, PtInRect(&client, PointOf(lParam)) != FALSE);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!state->tracking) return 0;
      RECT client = ClientRect(window);
      const bool inside = state->clicking || PtInRect(&client, PointOf(lParam)) != FALSE;
      EndMousePress(window, *state);
      if (inside && IsWindow(window)) Click(window, *state);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (state->tracking) {
        state->tracking = false;
        SetPushed(window, *state, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && !inert && !state->tracking && !state->space) {
        state->space = true;
        SetPushed(window, *state, true);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_KEYUP:
      if (wParam == VK_SPACE && state->space) {
        state->space = false;
        SetPushed(window, *state, false);
        if (IsWindow(window)) Click(window, *state);
        return 0;
      }
      return DefWindowProcW(window, message, wParam, lParam);

    case WM_SETFOCUS:
      state->focus = true;
      if (IsOwnerDraw(type)) {
        DrawOwnerNow(window, *state, ODA_FOCUS);
      } else {
        InvalidateRect(window, nullptr, FALSE);
      }
      if ((style & BS_NOTIFY) != 0 && IsWindow(window)) SendCommand(window, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      state->focus = false;
      state->space = false;
      if (state->tracking) {
        EndMousePress(window, *state);
      } else {
        SetPushed(window, *state, false);
      }
      if (!IsWindow(window)) return 0;
      if (IsOwnerDraw(type)) {
        DrawOwnerNow(window, *state, ODA_FOCUS);
      } else {
        InvalidateRect(window, nullptr, FALSE);
      }
      if ((style & BS_NOTIFY) != 0 && IsWindow(window)) SendCommand(window, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      if (wParam == 0) {
        state->space = false;
        if (state->tracking) {
          EndMousePress(window, *state);
        } else {
          SetPushed(window, *state, false);
        }
      }
      if (IsWindow(window)) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_CANCELMODE:
      if (state->tracking) EndMousePress(window, *state);
      return 0;

    case BM_GETCHECK:
      return IsCheckBox(type) || IsRadio(type) ? static_cast<LRESULT>(state->check) : BST_UNCHECKED;
    case BM_SETCHECK: {
      if (!IsCheckBox(type) && !IsRadio(type)) return 0;
      // Check boxes keep 0, 1 and 2 (indeterminate); radio buttons are
      // checked or not. Any other value counts as checked.
      UINT check = wParam == 0 ? BST_UNCHECKED : BST_CHECKED;
      if (IsCheckBox(type) && wParam == BST_INDETERMINATE) check = BST_INDETERMINATE;
      if (check != state->check) {
        state->check = check;
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    }
    case BM_GETSTATE: {
      LRESULT result = IsCheckBox(type) || IsRadio(type) ? static_cast<LRESULT>(state->check) : 0;
      if (state->pushed) result |= BST_PUSHED;
      if (state->focus) result |= BST_FOCUS;
      return result;
    }
    case BM_SETSTATE:
      SetPushed(window, *state, wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      // Changes the button's type; the other style bits stay.
      const DWORD new_style = (style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      if (new_style != style) SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(new_style));
      if (LOWORD(lParam) != 0 && IsWindow(window)) InvalidateRect(window, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      if (inert || !Enabled(window) || state->tracking || state->clicking) return 0;
      state->clicking = true;
      SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      if (IsWindow(window)) SendMessageW(window, WM_LBUTTONUP, 0, 0);
      state->clicking = false;
      return 0;
    case BM_SETIMAGE: {
      HANDLE* slot = wParam == IMAGE_BITMAP ? &state->bitmap : wParam == IMAGE_ICON ? &state->icon : nullptr;
      if (slot == nullptr) return 0;
      HANDLE previous = *slot;
      *slot = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(window, nullptr, FALSE);
      return reinterpret_cast<LRESULT>(previous);
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(wParam == IMAGE_BITMAP ? state->bitmap
                                       : wParam == IMAGE_ICON ? state->icon
                                                              : nullptr);
    case BM_SETDONTCLICK:
      state->dont_click = wParam != 0;
      return 0;

    case WM_PAINT:
      if (IsOwnerDraw(type)) {
        PaintOwnerDrawn(window, ODT_BUTTON, OwnerDrawState(window, *state));
      } else {
        Paint(window, *state, style);
      }
      return 0;
    default:
      return DefControlProc(window, &state->font, message, wParam, lParam);
  }
}

}  // namespace

void RegisterButtonClass() {
  RegisterControlClass(WC_BUTTON, ControlProc<ButtonState, HandleButton>,
                       CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, IDC_ARROW);
}

}  // namespace standin::ui
