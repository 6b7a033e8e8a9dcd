// What the control classes share: their per-window state, notifications to
// the parent, owner-draw requests, the frame of their painting, the fixed text
// metrics every control lays itself out with, and the mouse-tracking loop
// of a control that holds the capture while a button is down.
//
// Everything here goes through the window system's public calls only, as
// a control class of any module would.
#pragma once

#include <functional>
#include <memory>

#include "platform/user/user.h"

namespace standin::ui::controls {

// Fixed text metrics: the average character of the dialog font is 6 pixels
// wide and a line of text 13 pixels high (the dialog base units); a list
// item is 16 pixels high unless owner draw measures it otherwise.
constexpr int kCharWidth = 6;
constexpr int kLineHeight = 13;
constexpr int kListItemHeight = 16;

// ---------------------------------------------------------------------------
// Per-window state. A control keeps its state from WM_NCCREATE to
// WM_NCDESTROY in a table of the control classes keyed by window handle
// (handles are never reused; a platform reset empties the table, as it
// drops the windows). StateOf hands out a shared reference, so a control
// whose window is destroyed while one of its own messages runs (a parent
// that destroys it from a notification) keeps its state until that message
// returns. Each entry records the state's type: a procedure called for a
// window of another class finds no state and leaves the message to
// DefWindowProcW. The table's lock is held only for the lookup.
namespace detail {
template <class T>
const void* StateKind() {
  static const char kind = 0;
  return &kind;
}
void StoreState(HWND window, const void* kind, std::shared_ptr<void> state);
std::shared_ptr<void> FindState(HWND window, const void* kind);
}  // namespace detail

// Creates the state of a window (at WM_NCCREATE), replacing any it had.
template <class T>
std::shared_ptr<T> AttachState(HWND window) {
  auto state = std::make_shared<T>();
  detail::StoreState(window, detail::StateKind<T>(), state);
  return state;
}

// The state of a window of this class, or null (another class, before
// WM_NCCREATE, after WM_NCDESTROY).
template <class T>
std::shared_ptr<T> StateOf(HWND window) {
  return std::static_pointer_cast<T>(detail::FindState(window, detail::StateKind<T>()));
}

// Drops the table's reference to the window's state (at WM_NCDESTROY).
void DetachState(HWND window);

// The window procedure of a control class whose messages `Handle` takes
// with the window's state: the state is made at WM_NCCREATE (before Handle
// sees it) and dropped after WM_NCDESTROY or a refused WM_NCCREATE; a
// window without this class's state goes to DefWindowProcW.
template <class State>
using ControlHandler = LRESULT (*)(HWND, const std::shared_ptr<State>&, UINT, WPARAM, LPARAM);

template <class State, ControlHandler<State> Handle>
LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) AttachState<State>(window);
  const std::shared_ptr<State> state = StateOf<State>(window);
  if (state == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  const LRESULT result = Handle(window, state, message, wParam, lParam);
  if (message == WM_NCDESTROY || (message == WM_NCCREATE && result == FALSE)) DetachState(window);
  return result;
}

// ---------------------------------------------------------------------------
// Registration of a control class as a global class of the system.
ATOM RegisterControlClass(LPCWSTR name, WNDPROC procedure, UINT style, LPCWSTR cursor);

// ---------------------------------------------------------------------------
// Notifications. Both go to the control's parent (nothing, and 0, for a
// control without one) and carry the control's id.
// WM_COMMAND with MAKEWPARAM(id, code) and the control in lParam.
LRESULT SendCommand(HWND control, WORD code);
// WM_NOTIFY with the header's hwndFrom, idFrom and code filled in.
LRESULT SendNotify(HWND control, UINT code, NMHDR* header);
// WM_HSCROLL (horizontal) or WM_VSCROLL with the control in lParam; the
// high word of wParam carries `position` (for the thumb codes).
void SendScroll(HWND control, bool vertical, WORD code, int position = 0);

// Where a scroll position goes for a code of WM_VSCROLL or WM_HSCROLL: by
// `line` or `page`, to the start or `end`, or to the thumb's position;
// false for a code that does not move it (SB_ENDSCROLL).
inline bool ScrollTarget(WORD code, int position, int line, int page, int end, int thumb, int* target) {
  switch (code) {
    case SB_LINEUP: *target = position - line; return true;
    case SB_LINEDOWN: *target = position + line; return true;
    case SB_PAGEUP: *target = position - page; return true;
    case SB_PAGEDOWN: *target = position + page; return true;
    case SB_TOP: *target = 0; return true;
    case SB_BOTTOM: *target = end; return true;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: *target = thumb; return true;
    default: return false;
  }
}

// Owner draw: WM_DRAWITEM to the parent for one item of the control.
struct DrawRequest {
  UINT type = 0;  // ODT_*
  UINT item = 0;
  UINT action = ODA_DRAWENTIRE;
  UINT state = 0;
  HDC dc = nullptr;
  RECT rect{};
  ULONG_PTR data = 0;
};
LRESULT SendDrawItem(HWND control, const DrawRequest& request);
// WM_DRAWITEM with a DC of the control's own (GetDC), for a change of
// selection or focus outside WM_PAINT.
LRESULT DrawItemNow(HWND control, DrawRequest request);
// WM_MEASUREITEM to the parent; the parent's answer (or `height` as
// given) comes back in `height` and `width`.
void SendMeasureItem(HWND control, UINT type, UINT item, ULONG_PTR data, UINT* width, UINT* height);

// ---------------------------------------------------------------------------
// Painting. The control's border is drawn (control_paint.h), the parent
// is asked for the control's colours with `color_message` (WM_CTLCOLOR*,
// skipped when 0) as the platform's controls ask, and `paint` (when given)
// runs with the paint DC (`font` selected when given, the control's child
// windows clipped off), the client rectangle and the background brush: the
// one the parent answered, else the system colour the message stands for
// (null without a message). The update area is validated.
using PaintFunction = std::function<void(HDC, const RECT&, HBRUSH)>;
void PaintControl(HWND control, UINT color_message, HFONT font = nullptr, const PaintFunction& paint = {});

// The default procedure of the controls, for the messages a control leaves
// to it: the font it was given (WM_SETFONT, WM_GETFONT; kept in *font), a
// new text that repaints it, a background that painting leaves alone,
// WM_CANCELMODE releasing the capture, and a repaint when it is enabled or
// disabled or gains or loses the focus; everything else goes to
// DefWindowProcW.
LRESULT DefControlProc(HWND control, HFONT* font, UINT message, WPARAM wParam, LPARAM lParam);

// WM_PAINT of an owner-drawn control: its parent draws the whole control
// (ODA_DRAWENTIRE, ODT_* `type`, ODS_* `state`) on the paint DC.
void PaintOwnerDrawn(HWND control, UINT type, UINT state);

// Bars (scroll bars, track bars) and the keyboard: the scroll code of a
// key (the arrows, Page Up and Down, Home and End; SB_* and TB_* codes are
// the same numbers); false for another key.
bool BarKeyCode(UINT key, WORD* code);
// WM_KEYUP of a bar: when a key of the bar started a scroll (*key_scrolling),
// the parent hears its end (SB_ENDSCROLL, the number of TB_ENDTRACK).
LRESULT BarKeyUp(HWND control, bool vertical, bool* key_scrolling, WPARAM key, LPARAM lParam);

// True when the control should show itself as enabled.
bool Enabled(HWND control);

// A point of a mouse message's lParam.
POINT PointOf(LPARAM lParam);
RECT ClientRect(HWND window);

// ---------------------------------------------------------------------------
// Mouse tracking. A control that took the capture at a button press runs
// this loop until the left button goes up: it takes every message of the
// thread (scripted steps run at its idle point), hands the control's own
// mouse moves, its button-up and the WM_TIMER of `timer_id` to `handle`,
// and dispatches everything else. The loop also ends when the control loses
// the capture or its window, on WM_QUIT (posted again for the loops
// outside) and when the headless run cannot go on. The capture is released
// and the timer killed on the way out.
void TrackMouse(HWND control, UINT_PTR timer_id, const std::function<void(const MSG&)>& handle);

// A press that repeats while the button is held (a scroll arrow, a page
// area): `step` runs at once with the press point, then on a timer, first
// after kFirstRepeatDelay and then every kRepeatInterval milliseconds, with
// the pointer where it is then (client coordinates); the control decides
// whether the pointer still stands on what was pressed. Returns when the
// button goes up (the TrackMouse loop). The control must hold the capture.
constexpr UINT kFirstRepeatDelay = 250;
constexpr UINT kRepeatInterval = 50;
constexpr UINT_PTR kRepeatTimer = 0x7E01;
void RunHeldPress(HWND control, POINT pointer, const std::function<void(POINT)>& step);

}  // namespace standin::ui::controls
