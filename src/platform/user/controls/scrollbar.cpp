// The scroll-bar control: a range, a page and a position, two arrows, the
// page areas and a thumb. The control never moves itself: it tells its
// parent what the user does (WM_HSCROLL, or WM_VSCROLL with SBS_VERT, with
// the control in lParam) and the parent sets the position it wants.
//
// A press on an arrow sends SB_LINEUP / SB_LINEDOWN at once and again on a
// timer while the button stays down on that arrow; a press on a page area
// does the same with SB_PAGEUP / SB_PAGEDOWN until the thumb reaches the
// pointer. The press runs its own message loop until the button goes up,
// then SB_ENDSCROLL follows. Dragging the thumb sends SB_THUMBTRACK with
// each new position and SB_THUMBPOSITION at the release. Keys: the arrows,
// Page Up / Down, Home (SB_TOP) and End (SB_BOTTOM), then SB_ENDSCROLL when
// the key goes up. A disabled arrow (SBM_ENABLE_ARROWS) does nothing; with
// both disabled the bar takes no input.
//
// Painting: the track in the brush the parent gives (WM_CTLCOLORSCROLLBAR),
// an arrow button at each end (its arrow grey when disabled) and the thumb
// as a raised face where the layout puts it.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/user/controls/control_classes.h"
#include "platform/user/controls/control_common.h"
#include "platform/user/controls/control_paint.h"

namespace standin::ui {
namespace {

using namespace controls;

struct ScrollState {
  HFONT font = nullptr;
  // A scroll-bar control starts with an empty range.
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int track_pos = 0;
  UINT disabled = ESB_ENABLE_BOTH;
  bool tracking = false;  // a thumb drag runs
  bool key_scrolling = false;
};

bool IsVertical(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & SBS_VERT) != 0; }
bool IsSizeBox(HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & (SBS_SIZEBOX | SBS_SIZEGRIP)) != 0; }

int64_t RangeSize(const ScrollState& state) { return static_cast<int64_t>(state.max) - state.min + 1; }

// The largest position: the page ends at the end of the range.
int MaxPos(const ScrollState& state) { return LastScrollPos(ScrollValues{state.min, state.max, state.page, 0}); }

int Clamp(const ScrollState& state, int64_t pos) {
  return static_cast<int>(std::clamp<int64_t>(pos, state.min, MaxPos(state)));
}

// Keeps page and position within the range.
void Normalise(ScrollState& state) {
  const int64_t size = RangeSize(state);
  if (static_cast<int64_t>(state.page) > size) state.page = static_cast<UINT>(size);
  state.pos = Clamp(state, state.pos);
  if (!state.tracking) state.track_pos = state.pos;
}

// A range whose width does not fit a LONG is refused; a maximum below the
// minimum makes the range empty.
bool SetRange(ScrollState& state, int min, int max) {
  if (max < min) max = min;
  if (static_cast<int64_t>(max) - min > std::numeric_limits<LONG>::max()) return false;
  state.min = min;
  state.max = max;
  Normalise(state);
  return true;
}

// ---------------------------------------------------------------------------
// Layout along the bar (x for a horizontal bar, y for a vertical one).
enum class Part { kNone, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

using Layout = ScrollBarParts;

ScrollValues ValuesOf(const ScrollState& state) {
  return ScrollValues{state.min, state.max, state.page, state.tracking ? state.track_pos : state.pos};
}

Layout LayoutOf(HWND window, const ScrollState& state) {
  const RECT client = ClientRect(window);
  const bool vertical = IsVertical(window);
  return LayScrollBar(vertical ? client.bottom - client.top : client.right - client.left, vertical, ValuesOf(state),
                      state.disabled == ESB_DISABLE_BOTH);
}

int Along(HWND window, POINT point) { return IsVertical(window) ? point.y : point.x; }

Part PartAt(HWND window, const ScrollState& state, POINT point) {
  const RECT client = ClientRect(window);
  if (PtInRect(&client, point) == FALSE) return Part::kNone;
  const Layout layout = LayoutOf(window, state);
  const int at = Along(window, point);
  if (at < layout.arrow) return Part::kLineUp;
  if (at >= layout.length - layout.arrow) return Part::kLineDown;
  if (layout.thumb == 0) return Part::kNone;
  if (at < layout.thumb_start) return Part::kPageUp;
  if (at < layout.thumb_start + layout.thumb) return Part::kThumb;
  return Part::kPageDown;
}

// The position a thumb whose leading edge is at `edge` stands for.
int PositionAt(const Layout& layout, const ScrollState& state, int edge) {
  const int room = layout.track - layout.thumb;
  if (room <= 0) return state.min;
  const int64_t offset = std::clamp<int64_t>(edge - layout.arrow, 0, room);
  const int64_t span = static_cast<int64_t>(MaxPos(state)) - state.min;
  return Clamp(state, state.min + (offset * span + room / 2) / room);
}

// ---------------------------------------------------------------------------
// Input.
void Notify(HWND window, WORD code, int position = 0) { SendScroll(window, IsVertical(window), code, position); }

bool ArrowEnabled(const ScrollState& state, Part part) {
  if (part == Part::kLineUp) return (state.disabled & ESB_DISABLE_LTUP) == 0;
  if (part == Part::kLineDown) return (state.disabled & ESB_DISABLE_RTDN) == 0;
  return true;
}

void DragThumb(HWND window, const std::shared_ptr<ScrollState>& state, POINT press) {
  const int grab = Along(window, press) - LayoutOf(window, *state).thumb_start;
  state->tracking = true;
  state->track_pos = state->pos;
  TrackMouse(window, 0, [&](const MSG& msg) {
    const Layout layout = LayoutOf(window, *state);
    const int position = PositionAt(layout, *state, Along(window, PointOf(msg.lParam)) - grab);
    if (msg.message == WM_MOUSEMOVE) {
      if (position == state->track_pos) return;
      state->track_pos = position;
      InvalidateRect(window, nullptr, FALSE);
      Notify(window, SB_THUMBTRACK, position);
    } else if (msg.message == WM_LBUTTONUP) {
      state->track_pos = position;
      Notify(window, SB_THUMBPOSITION, position);
    }
  });
  state->tracking = false;
  state->track_pos = state->pos;
}

void OnButtonDown(HWND window, const std::shared_ptr<ScrollState>& state, POINT point) {
  if (IsSizeBox(window) || state->disabled == ESB_DISABLE_BOTH || GetCapture() == window) return;
  const Part part = PartAt(window, *state, point);
  if (part == Part::kNone || !ArrowEnabled(*state, part)) return;
  if ((GetWindowLongPtrW(window, GWL_STYLE) & WS_TABSTOP) != 0 && GetFocus() != window) {
    SetFocus(window);
    if (!IsWindow(window)) return;
  }
  SetCapture(window);
  if (part == Part::kThumb) {
    DragThumb(window, state, point);
  } else {
    const WORD code = part == Part::kLineUp     ? SB_LINEUP
                      : part == Part::kLineDown ? SB_LINEDOWN
                      : part == Part::kPageUp   ? SB_PAGEUP
                                                : SB_PAGEDOWN;
    // Repeats while the pointer stands on the pressed part; a page area
    // shrinks as the parent moves the thumb towards the pointer.
    RunHeldPress(window, point, [&](POINT pointer) {
      if (PartAt(window, *state, pointer) == part && ArrowEnabled(*state, part)) Notify(window, code);
    });
  }
  if (IsWindow(window)) Notify(window, SB_ENDSCROLL);
}

// ---------------------------------------------------------------------------
// Messages of the scroll bar's own.
LRESULT ScrollBarMessage(HWND window, ScrollState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case SBM_SETPOS: {
      const int previous = state.pos;
      state.pos = Clamp(state, static_cast<int>(wParam));
      if (!state.tracking) state.track_pos = state.pos;
      if (lParam != 0 && state.pos != previous) InvalidateRect(window, nullptr, FALSE);
      return previous;
    }
    case SBM_GETPOS:
      return state.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int previous = state.pos;
      if (!SetRange(state, static_cast<int>(wParam), static_cast<int>(lParam))) return 0;
      if (message == SBM_SETRANGEREDRAW) InvalidateRect(window, nullptr, FALSE);
      return state.pos != previous ? previous : 0;
    }
    case SBM_GETRANGE:
      if (wParam != 0) *reinterpret_cast<LPINT>(wParam) = state.min;
      if (lParam != 0) *reinterpret_cast<LPINT>(lParam) = state.max;
      return 0;
    case SBM_SETSCROLLINFO: {
      const auto* info = reinterpret_cast<const SCROLLINFO*>(lParam);
      // The layout without nTrackPos is taken too.
      if (info == nullptr || (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - sizeof(int))) {
        return 0;
      }
      if ((info->fMask & SIF_RANGE) != 0 && !SetRange(state, info->nMin, info->nMax)) return 0;
      if ((info->fMask & SIF_PAGE) != 0) state.page = info->nPage;
      if ((info->fMask & SIF_POS) != 0) state.pos = info->nPos;
      Normalise(state);
      if (wParam != 0) InvalidateRect(window, nullptr, FALSE);
      return state.pos;
    }
    case SBM_GETSCROLLINFO: {
      auto* info = reinterpret_cast<SCROLLINFO*>(lParam);
      if (info == nullptr || (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - sizeof(int))) {
        return FALSE;
      }
      if ((info->fMask & SIF_RANGE) != 0) {
        info->nMin = state.min;
        info->nMax = state.max;
      }
      if ((info->fMask & SIF_PAGE) != 0) info->nPage = state.page;
      if ((info->fMask & SIF_POS) != 0) info->nPos = state.pos;
      if ((info->fMask & SIF_TRACKPOS) != 0 && info->cbSize == sizeof(SCROLLINFO)) {
        info->nTrackPos = state.tracking ? state.track_pos : state.pos;
      }
      return (info->fMask & SIF_ALL) != 0 ? TRUE : FALSE;
    }
    case SBM_ENABLE_ARROWS: {
      const UINT arrows = static_cast<UINT>(wParam) & ESB_DISABLE_BOTH;
      if (arrows == state.disabled) return FALSE;
      state.disabled = arrows;
      InvalidateRect(window, nullptr, FALSE);
      return TRUE;
    }
    default:
      return 0;
  }
}

void Paint(HWND window, const ScrollState& state) {
  PaintControl(window, WM_CTLCOLORSCROLLBAR, nullptr, [&](HDC dc, const RECT& client, HBRUSH brush) {
    if (IsSizeBox(window)) {
      FillSystem(dc, client, COLOR_3DFACE);
      return;
    }
    const bool enabled = Enabled(window);
    Layout layout = LayoutOf(window, state);
    if (!enabled) layout.thumb = 0;
    DrawScrollBar(dc, client, IsVertical(window), layout, brush, enabled && ArrowEnabled(state, Part::kLineUp),
                  enabled && ArrowEnabled(state, Part::kLineDown));
  });
}

LRESULT HandleScrollBar(HWND window, const std::shared_ptr<ScrollState>& state, UINT message, WPARAM wParam,
                        LPARAM lParam) {
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case SBM_SETPOS:
    case SBM_GETPOS:
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
    case SBM_GETRANGE:
    case SBM_SETSCROLLINFO:
    case SBM_GETSCROLLINFO:
    case SBM_ENABLE_ARROWS:
      return ScrollBarMessage(window, *state, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      OnButtonDown(window, state, PointOf(lParam));
      return 0;
    case WM_KEYDOWN: {
      WORD code = 0;
      if (!BarKeyCode(static_cast<UINT>(wParam), &code)) return DefWindowProcW(window, message, wParam, lParam);
      if (state->disabled == ESB_DISABLE_BOTH || IsSizeBox(window)) return 0;
      if ((code == SB_LINEUP && !ArrowEnabled(*state, Part::kLineUp)) ||
          (code == SB_LINEDOWN && !ArrowEnabled(*state, Part::kLineDown))) {
        return 0;
      }
      state->key_scrolling = true;
      Notify(window, code);
      return 0;
    }
    case WM_KEYUP:
      return BarKeyUp(window, IsVertical(window), &state->key_scrolling, wParam, lParam);
    case WM_PAINT:
      Paint(window, *state);
      return 0;
    default:
      return DefControlProc(window, &state->font, message, wParam, lParam);
  }
}

}  // namespace

void RegisterScrollBarClass() {
  RegisterControlClass(WC_SCROLLBAR, ControlProc<ScrollState, HandleScrollBar>,
                       CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, IDC_ARROW);
}

}  // namespace standin::ui
