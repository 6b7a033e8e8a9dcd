// The track bar: a thumb that slides along a channel between a minimum and
// a maximum. Unlike a scroll bar it moves itself, then tells its parent
// (WM_HSCROLL, or WM_VSCROLL with TBS_VERT, the control in lParam):
// the arrow keys move it by the line size (TB_LINEUP / TB_LINEDOWN), Page
// Up / Down and presses on the channel by the page size (TB_PAGEUP /
// TB_PAGEDOWN, repeated while the button is held until the thumb reaches
// the pointer), Home and End to the ends (TB_TOP / TB_BOTTOM); a drag of
// the thumb sends TB_THUMBTRACK with each new position and TB_THUMBPOSITION
// at the release. TB_ENDTRACK closes a press and a key (at its key-up).
// Positions set by messages (TBM_SETPOS ...) are not reported.
//
// TBM_SETRANGE packs the range in two signed 16-bit words. The page size
// is a fifth of the range until it is set.
//
// Painting: the brush the parent gives (WM_CTLCOLORSTATIC) under a sunken
// channel, tick marks beside it (both ends, the ticks set with TBM_SETTIC,
// every `frequency` positions with TBS_AUTOTICKS; none with TBS_NOTICKS)
// on the side its style names, the thumb as a raised face, and the focus
// rectangle around the control while it has the focus.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/user/controls/control_classes.h"
#include "platform/user/controls/control_common.h"
#include "platform/user/controls/control_paint.h"

namespace standin::ui {
namespace {

using namespace controls;

// Layout: the thumb is kThumbWidth along the channel and the channel ends
// kChannelInset from either edge, so the thumb stays inside at both ends.
constexpr int kThumbWidth = 11;
constexpr int kChannelInset = 8;
constexpr int kChannelThickness = 4;
constexpr int kDefaultThumbLength = 21;
constexpr int kThumbEdge = 2;

struct TrackState {
  HFONT font = nullptr;
  int min = 0;
  int max = 100;
  int pos = 0;
  int line = 1;
  int page = 20;
  bool page_set = false;
  int frequency = 1;
  std::vector<int> tics;         // set with TBM_SETTIC, sorted
  std::vector<DWORD> tic_array;  // what TBM_GETPTICS hands out
  int sel_start = 0;
  int sel_end = 0;
  int thumb_length = kDefaultThumbLength;
  HWND buddy_before = nullptr;  // left or above
  HWND buddy_after = nullptr;   // right or below
  bool key_tracking = false;
};

using StatePtr = std::shared_ptr<TrackState>;

DWORD StyleOf(HWND window) { return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)); }
bool IsVertical(HWND window) { return (StyleOf(window) & TBS_VERT) != 0; }

int ClampPos(const TrackState& state, int64_t pos) {
  return static_cast<int>(std::clamp<int64_t>(pos, state.min, state.max));
}

void RangeChanged(TrackState& state) {
  if (state.max < state.min) state.max = state.min;
  state.pos = ClampPos(state, state.pos);
  if (!state.page_set) state.page = std::max(1, static_cast<int>((static_cast<int64_t>(state.max) - state.min) / 5));
  std::erase_if(state.tics, [&](int tic) { return tic < state.min || tic > state.max; });
}

// ---------------------------------------------------------------------------
// Layout. `Along` is x for a horizontal bar and y for a vertical one.
struct Layout {
  RECT channel{};
  int start = 0;  // along, first and last pixel of the channel
  int end = 0;
  RECT thumb{};
};

int PixelOf(const TrackState& state, int start, int end, int pos) {
  const int64_t span = static_cast<int64_t>(state.max) - state.min;
  if (span <= 0) return start;
  return start + static_cast<int>((end - start) * (static_cast<int64_t>(pos) - state.min) / span);
}

Layout LayoutOf(HWND window, const TrackState& state) {
  const RECT client = ClientRect(window);
  const bool vertical = IsVertical(window);
  const int length = vertical ? client.bottom : client.right;
  const int thick = vertical ? client.right : client.bottom;
  Layout layout;
  layout.start = std::min(kChannelInset, length / 2);
  layout.end = std::max(layout.start, length - kChannelInset);
  const int thumb_length = std::clamp(state.thumb_length, 0, std::max(0, thick - 2 * kThumbEdge));
  const int across_top = std::min(kThumbEdge, thick);
  const int centre = across_top + thumb_length / 2;
  const int at = PixelOf(state, layout.start, layout.end, state.pos);
  RECT channel{layout.start, centre - kChannelThickness / 2, layout.end, centre + kChannelThickness / 2};
  RECT thumb{at - kThumbWidth / 2, across_top, at + kThumbWidth / 2 + 1, across_top + thumb_length};
  if (vertical) {
    channel = RECT{channel.top, channel.left, channel.bottom, channel.right};
    thumb = RECT{thumb.top, thumb.left, thumb.bottom, thumb.right};
  }
  layout.channel = channel;
  layout.thumb = thumb;
  return layout;
}

int Along(HWND window, POINT point) { return IsVertical(window) ? point.y : point.x; }

int PositionAt(const TrackState& state, const Layout& layout, int pixel) {
  const int64_t span = static_cast<int64_t>(state.max) - state.min;
  const int width = layout.end - layout.start;
  if (span <= 0 || width <= 0) return state.min;
  const int64_t offset = std::clamp<int64_t>(pixel - layout.start, 0, width);
  return ClampPos(state, state.min + (offset * span + width / 2) / width);
}

// ---------------------------------------------------------------------------
// Input.
void Notify(HWND window, WORD code, int position = 0) { SendScroll(window, IsVertical(window), code, position); }

// Moves the thumb as the user did and reports it; nothing when it stays.
void UserMove(HWND window, TrackState& state, int64_t target, WORD code) {
  const int pos = ClampPos(state, target);
  if (pos == state.pos) return;
  state.pos = pos;
  InvalidateRect(window, nullptr, FALSE);
  Notify(window, code, code == TB_THUMBTRACK || code == TB_THUMBPOSITION ? pos : 0);
}

void DragThumb(HWND window, const StatePtr& state, POINT press) {
  const Layout layout = LayoutOf(window, *state);
  const int grab = Along(window, press) - PixelOf(*state, layout.start, layout.end, state->pos);
  TrackMouse(window, 0, [&](const MSG& msg) {
    const int pixel = Along(window, PointOf(msg.lParam)) - grab;
    const int pos = PositionAt(*state, LayoutOf(window, *state), pixel);
    if (msg.message == WM_MOUSEMOVE) {
      UserMove(window, *state, pos, TB_THUMBTRACK);
    } else if (msg.message == WM_LBUTTONUP) {
      state->pos = pos;
      InvalidateRect(window, nullptr, FALSE);
      Notify(window, TB_THUMBPOSITION, pos);
    }
  });
}

void OnButtonDown(HWND window, const StatePtr& state, POINT point) {
  if (GetCapture() == window) return;
  if (GetFocus() != window) {
    SetFocus(window);
    if (!IsWindow(window)) return;
  }
  const Layout layout = LayoutOf(window, *state);
  SetCapture(window);
  if ((StyleOf(window) & TBS_NOTHUMB) == 0 && PtInRect(&layout.thumb, point)) {
    DragThumb(window, state, point);
  } else {
    const bool before = Along(window, point) < PixelOf(*state, layout.start, layout.end, state->pos);
    // Pages towards the pointer until the thumb reaches it.
    RunHeldPress(window, point, [&](POINT pointer) {
      const Layout now = LayoutOf(window, *state);
      const int thumb_at = PixelOf(*state, now.start, now.end, state->pos);
      const int at = Along(window, pointer);
      if (before && at < thumb_at - kThumbWidth / 2) {
        UserMove(window, *state, static_cast<int64_t>(state->pos) - state->page, TB_PAGEUP);
      } else if (!before && at > thumb_at + kThumbWidth / 2) {
        UserMove(window, *state, static_cast<int64_t>(state->pos) + state->page, TB_PAGEDOWN);
      }
    });
  }
  if (IsWindow(window)) Notify(window, TB_ENDTRACK);
}

// Where a key moves the thumb, and the code that reports it.
bool KeyMove(const TrackState& state, UINT key, int64_t* target, WORD* code) {
  if (!BarKeyCode(key, code)) return false;
  const int64_t pos = state.pos;
  switch (*code) {
    case TB_LINEUP:
      *target = pos - state.line;
      break;
    case TB_LINEDOWN:
      *target = pos + state.line;
      break;
    case TB_PAGEUP:
      *target = pos - state.page;
      break;
    case TB_PAGEDOWN:
      *target = pos + state.page;
      break;
    case TB_TOP:
      *target = state.min;
      break;
    default:
      *target = state.max;
      break;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Tics: the ends, the automatic ones of TBS_AUTOTICKS and those set.
std::vector<int> InteriorTics(HWND window, const TrackState& state) {
  std::vector<int> tics = state.tics;
  if ((StyleOf(window) & TBS_AUTOTICKS) != 0 && state.frequency > 0) {
    for (int64_t tic = static_cast<int64_t>(state.min) + state.frequency; tic < state.max; tic += state.frequency) {
      tics.push_back(static_cast<int>(tic));
    }
  }
  std::sort(tics.begin(), tics.end());
  tics.erase(std::unique(tics.begin(), tics.end()), tics.end());
  std::erase_if(tics, [&](int tic) { return tic <= state.min || tic >= state.max; });
  return tics;
}

LRESULT TicMessage(HWND window, TrackState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TBM_SETTICFREQ:
      state.frequency = std::max(1, static_cast<int>(wParam));
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case TBM_SETTIC: {
      const int tic = static_cast<int>(lParam);
      if (tic < state.min || tic > state.max) return FALSE;
      state.tics.insert(std::upper_bound(state.tics.begin(), state.tics.end(), tic), tic);
      InvalidateRect(window, nullptr, FALSE);
      return TRUE;
    }
    case TBM_CLEARTICS:
      state.tics.clear();
      if (wParam != 0) InvalidateRect(window, nullptr, FALSE);
      return 0;
    case TBM_GETNUMTICS:
      if ((StyleOf(window) & TBS_NOTICKS) != 0) return 0;
      return static_cast<LRESULT>(InteriorTics(window, state).size() + 2);
    case TBM_GETTIC: {
      const std::vector<int> tics = InteriorTics(window, state);
      return wParam < tics.size() ? tics[wParam] : -1;
    }
    case TBM_GETTICPOS: {
      const std::vector<int> tics = InteriorTics(window, state);
      if (wParam >= tics.size()) return -1;
      const Layout layout = LayoutOf(window, state);
      return PixelOf(state, layout.start, layout.end, tics[wParam]);
    }
    case TBM_GETPTICS: {
      const std::vector<int> tics = InteriorTics(window, state);
      state.tic_array.assign(tics.begin(), tics.end());
      return state.tic_array.empty() ? 0 : reinterpret_cast<LRESULT>(state.tic_array.data());
    }
    default:
      return 0;
  }
}

LRESULT TrackBarMessage(HWND window, TrackState& state, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto redraw = [&](bool yes) {
    if (yes) InvalidateRect(window, nullptr, FALSE);
  };
  switch (message) {
    case TBM_GETPOS:
      return state.pos;
    case TBM_SETPOS:
      state.pos = ClampPos(state, static_cast<int>(lParam));
      redraw(wParam != 0);
      return 0;
    case TBM_GETRANGEMIN:
      return state.min;
    case TBM_GETRANGEMAX:
      return state.max;
    case TBM_SETRANGE:
      state.min = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      state.max = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
      RangeChanged(state);
      redraw(wParam != 0);
      return 0;
    case TBM_SETRANGEMIN:
      state.min = static_cast<int>(lParam);
      if (state.max < state.min) state.max = state.min;
      RangeChanged(state);
      redraw(wParam != 0);
      return 0;
    case TBM_SETRANGEMAX:
      state.max = static_cast<int>(lParam);
      if (state.min > state.max) state.min = state.max;
      RangeChanged(state);
      redraw(wParam != 0);
      return 0;
    case TBM_SETPAGESIZE: {
      const int previous = state.page;
      state.page = static_cast<int>(lParam);
      state.page_set = true;
      return previous;
    }
    case TBM_GETPAGESIZE:
      return state.page;
    case TBM_SETLINESIZE: {
      const int previous = state.line;
      state.line = static_cast<int>(lParam);
      return previous;
    }
    case TBM_GETLINESIZE:
      return state.line;
    case TBM_SETSEL:
      state.sel_start = static_cast<SHORT>(LOWORD(static_cast<DWORD>(lParam)));
      state.sel_end = static_cast<SHORT>(HIWORD(static_cast<DWORD>(lParam)));
      redraw(wParam != 0);
      return 0;
    case TBM_SETSELSTART:
      state.sel_start = static_cast<int>(lParam);
      redraw(wParam != 0);
      return 0;
    case TBM_SETSELEND:
      state.sel_end = static_cast<int>(lParam);
      redraw(wParam != 0);
      return 0;
    case TBM_GETSELSTART:
      return state.sel_start;
    case TBM_GETSELEND:
      return state.sel_end;
    case TBM_CLEARSEL:
      state.sel_start = state.sel_end = 0;
      redraw(wParam != 0);
      return 0;
    case TBM_GETTHUMBRECT:
      if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = LayoutOf(window, state).thumb;
      return 0;
    case TBM_GETCHANNELRECT:
      if (lParam != 0) *reinterpret_cast<RECT*>(lParam) = LayoutOf(window, state).channel;
      return 0;
    case TBM_SETTHUMBLENGTH:
      if ((StyleOf(window) & TBS_FIXEDLENGTH) != 0) state.thumb_length = std::max(0, static_cast<int>(wParam));
      redraw(true);
      return 0;
    case TBM_GETTHUMBLENGTH:
      return state.thumb_length;
    case TBM_SETBUDDY: {
      HWND& slot = wParam != 0 ? state.buddy_before : state.buddy_after;
      HWND previous = slot;
      slot = reinterpret_cast<HWND>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case TBM_GETBUDDY:
      return reinterpret_cast<LRESULT>(wParam != 0 ? state.buddy_before : state.buddy_after);
    default:
      return TicMessage(window, state, message, wParam, lParam);
  }
}

// The length of a tick mark and its gap from the thumb.
constexpr int kTickLength = 3;
constexpr int kTickGap = 2;

// The positions that carry a tick: the ends, the set ticks and, with
// TBS_AUTOTICKS, every `frequency` positions (at most one per pixel of the
// channel, so a wide range stays cheap).
std::vector<int> TickPositions(const TrackState& state, DWORD style, int pixels) {
  std::vector<int> ticks{state.min, state.max};
  ticks.insert(ticks.end(), state.tics.begin(), state.tics.end());
  const int64_t span = static_cast<int64_t>(state.max) - state.min;
  if ((style & TBS_AUTOTICKS) != 0 && span > 0 && state.frequency > 0) {
    const int64_t count = std::min<int64_t>(span / state.frequency, std::max(1, pixels));
    const int64_t step = std::max<int64_t>(state.frequency, span / std::max<int64_t>(count, 1));
    for (int64_t at = state.min; at <= state.max; at += step) ticks.push_back(static_cast<int>(at));
  }
  return ticks;
}

void Paint(HWND window, const TrackState& state) {
  PaintControl(window, WM_CTLCOLORSTATIC, state.font, [&](HDC dc, const RECT& client, HBRUSH brush) {
    const DWORD style = StyleOf(window);
    const bool vertical = IsVertical(window);
    const Layout layout = LayoutOf(window, state);
    FillWith(dc, client, brush);
    RECT channel = layout.channel;
    InflateRect(&channel, vertical ? 0 : 2, vertical ? 2 : 0);
    FillSystem(dc, DrawEdgeOf(dc, channel, Edge::kSunken), COLOR_WINDOW);
    if ((style & TBS_NOTICKS) == 0) {
      // Horizontal bars tick below the thumb (TBS_TOP above), vertical ones
      // on its right (TBS_LEFT on its left); TBS_BOTH on both sides.
      const bool before = (style & (TBS_TOP | TBS_BOTH)) != 0;
      const bool after = (style & TBS_TOP) == 0 || (style & TBS_BOTH) != 0;
      const int near = (vertical ? layout.thumb.left : layout.thumb.top) - kTickGap - kTickLength;
      const int far = (vertical ? layout.thumb.right : layout.thumb.bottom) + kTickGap;
      for (int tick : TickPositions(state, style, layout.end - layout.start)) {
        const int pixel = PixelOf(state, layout.start, layout.end, tick);
        for (const auto& [wanted, from] : {std::pair{before, near}, std::pair{after, far}}) {
          if (!wanted) continue;
          const RECT mark = vertical ? RECT{from, pixel, from + kTickLength, pixel + 1}
                                     : RECT{pixel, from, pixel + 1, from + kTickLength};
          FillSystem(dc, mark, COLOR_BTNTEXT);
        }
      }
    }
    if ((style & TBS_NOTHUMB) == 0) DrawPushFace(dc, layout.thumb, false, false);
    if (GetFocus() == window) DrawFocus(dc, client);
  });
}

LRESULT HandleTrackBar(HWND window, const StatePtr& state, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= TBM_GETPOS && message <= TBM_GETBUDDY) {
    return TrackBarMessage(window, *state, message, wParam, lParam);
  }
  switch (message) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      OnButtonDown(window, state, PointOf(lParam));
      return 0;
    case WM_KEYDOWN: {
      int64_t target = 0;
      WORD code = 0;
      if (!KeyMove(*state, static_cast<UINT>(wParam), &target, &code)) {
        return DefWindowProcW(window, message, wParam, lParam);
      }
      state->key_tracking = true;
      UserMove(window, *state, target, code);
      return 0;
    }
    case WM_KEYUP:
      return BarKeyUp(window, IsVertical(window), &state->key_tracking, wParam, lParam);
    case WM_PAINT:
      Paint(window, *state);
      return 0;
    default:
      return DefControlProc(window, &state->font, message, wParam, lParam);
  }
}

}  // namespace

void RegisterTrackBarClass() {
  RegisterControlClass(TRACKBAR_CLASSW, ControlProc<TrackState, HandleTrackBar>, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                       IDC_ARROW);
}

}  // namespace standin::ui
