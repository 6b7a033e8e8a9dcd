// Update areas, WM_PAINT and device contexts. A DC records its window, the
// screen point of its device origin, its viewport offset and its clip; the
// drawing calls of the graphics family read these.

#include <algorithm>

#include "platform/gdi/gdi32_internal.h"
#include "platform/user/user_internal.h"

namespace standin::ui::detail {

namespace {

// A DC here is a plain record that other code looks up by handle. Clip and excluded rectangles
// stay in device coordinates, so the API functions below add the viewport offset to what callers
// pass in and subtract it from what they hand back.
struct DeviceContext {
  HWND window = nullptr;
  POINT origin{};     // screen point of device (0, 0)
  POINT viewport{};   // logical (0, 0) in device coordinates
  RECT clip{};        // device coordinates
  // Pieces cut out of the clip. They are kept when the clip is narrowed later, and ClipRemainder
  // intersects them again with what is left.
  std::vector<RECT> excluded;
  // Set only for a DC made by BeginPaint; DescribeDC passes it on.
  bool paint = false;
};

// Handles are counter values, not pointers, so a stale handle merely fails the lookup.
struct DcTable {
  std::unordered_map<uintptr_t, DeviceContext> contexts;
  // Steps by 0x10 for each DC and is not set back by ResetPainting, so a handle from before a
  // reset does not name a later DC.
  uintptr_t next = 0x20000010;
};

// The table is allocated once and never destroyed, so it can still be used while static objects
// are being torn down.
DcTable& Dcs() {
  static DcTable* table = new DcTable();
  return *table;
}

// Takes the lock itself, and GetDC(nullptr) calls it with the lock already held, so Lock has to be
// re-entrant.
HDC NewDc(const DeviceContext& context) {
  Lock lock;
  const uintptr_t handle = Dcs().next;
  Dcs().next += 0x10;
  Dcs().contexts[handle] = context;
  return reinterpret_cast<HDC>(handle);
}

// Takes no lock. The caller must hold it for as long as it uses the pointer, which dies when the
// entry is erased.
DeviceContext* FindDc(HDC dc) {
  auto found = Dcs().contexts.find(reinterpret_cast<uintptr_t>(dc));
  return found == Dcs().contexts.end() ? nullptr : &found->second;
}

// The client rectangle moved to (0, 0), which is the coordinate space of update areas and of
// client DCs.
RECT ClientBox(const Window& window) {
  return RECT{0, 0, window.client.right - window.client.left, window.client.bottom - window.client.top};
}

// The pending area is a single rectangle, so a second area widens it to the bounding box:
// (0,0,10,10) followed by (50,50,60,60) gives (0,0,60,60). The caller holds the lock.
void AddUpdate(Window& window, const RECT& area, bool erase) {
  RECT clipped;
  const RECT box = ClientBox(window);
  // An area wholly outside the client box changes nothing, not even the erase flag.
  if (!IntersectRect(&clipped, &area, &box)) return;
  if (window.has_update) {
    UnionRect(&window.update, &window.update, &clipped);
  } else {
    window.update = clipped;
    window.has_update = true;
  }
  // Once asked for, erasing stays pending even if later invalidations do not want it.
  window.erase = window.erase || erase;
}

// The clip less its excluded rectangles: the bounding box of what is left
// and whether that is one rectangle.
int ClipRemainder(const DeviceContext& context, RECT* box) {
  RECT left = context.clip;
  bool complex = false;
  for (const RECT& each : context.excluded) {
    RECT overlap;
    // Earlier cuts may already have removed the part this rectangle covered.
    if (IsRectEmpty(&left) || !IntersectRect(&overlap, &each, &left)) continue;
    RECT rest;
    // SubtractRect can trim only a cut that spans the full width or height. From (0,0,100,50),
    // cutting (0,0,30,50) leaves (30,0,100,50), while cutting (0,0,30,30) returns the box
    // unchanged.
    SubtractRect(&rest, &left, &overlap);
    if (EqualRect(&rest, &left)) {
      complex = true;  // a hole or a notch: the box stays
    } else {
      left = rest;
    }
  }
  if (IsRectEmpty(&left)) {
    *box = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  *box = left;
  return complex ? COMPLEXREGION : SIMPLEREGION;
}

int RegionKind(const DeviceContext& context) {
  RECT box;
  return ClipRemainder(context, &box);
}

// One of the points a DC keeps (its screen origin, its viewport origin).
BOOL CopyDcPoint(HDC dc, POINT DeviceContext::*point, LPPOINT out) {
  Lock lock;
  const DeviceContext* context = FindDc(dc);
  // The output pointer is required, and nothing is written for an unknown DC.
  if (context == nullptr || out == nullptr) return FALSE;
  *out = context->*point;
  return TRUE;
}

// Gives null for anything but the two window bars, so callers must handle SB_CTL first and treat
// null as a bad parameter. The pointer leads into the window, so it is used under the lock.
ScrollBarState* BarOf(Window& window, int bar) {
  if (bar == SB_HORZ) return &window.hscroll;
  if (bar == SB_VERT) return &window.vscroll;
  return nullptr;
}

// The last position is the one whose page ends at the maximum: range 0 to 99 with page 10 allows 0
// to 90. A page of 0 lets the position reach the maximum itself.
void ClampScroll(ScrollBarState& bar) {
  const int page = bar.page > 0 ? static_cast<int>(bar.page) - 1 : 0;
  // A page larger than the range would put the top below the minimum; std::clamp needs its lower
  // bound not to exceed its upper one.
  const int top = std::max(bar.min, bar.max - page);
  bar.pos = std::clamp(bar.pos, bar.min, top);
}

}  // namespace

// The frame flag is set even when the client area is empty and AddUpdate records nothing.
// BeginPaint turns it into WM_NCPAINT.
void InvalidateWhole(Window& window, bool erase) {
  AddUpdate(window, ClientBox(window), erase);
  window.frame = true;
}

void DropDCsOf(HWND window) {
  Lock lock;
  for (auto at = Dcs().contexts.begin(); at != Dcs().contexts.end();) {
    if (at->second.window == window) {
      standin::gdi::detail::ForgetWindowDc(reinterpret_cast<HDC>(at->first));
      // Erasing yields the next entry, so only the other branch advances.
      at = Dcs().contexts.erase(at);
    } else {
      ++at;
    }
  }
}

void ResetPainting() {
  Lock lock;
  Dcs().contexts.clear();
}

}  // namespace standin::ui::detail

using namespace standin::ui::detail;

namespace standin::ui {

// Converts to logical coordinates for the drawing code. With origin (100,100), viewport (10,0) and
// clip (0,0,50,50), the state gets origin (110,100) and clip (-10,0,40,50). The state is a copy,
// so it can be read after the lock is released.
bool DescribeDC(HDC dc, DcState* state) {
  Lock lock;
  const DeviceContext* context = FindDc(dc);
  if (context == nullptr || state == nullptr) return false;
  state->window = context->window;
  state->origin = POINT{context->origin.x + context->viewport.x, context->origin.y + context->viewport.y};
  state->clip = context->clip;
  OffsetRect(&state->clip, -context->viewport.x, -context->viewport.y);
  state->excluded = context->excluded;
  for (RECT& each : state->excluded) OffsetRect(&each, -context->viewport.x, -context->viewport.y);
  state->paint = context->paint;
  return true;
}

}  // namespace standin::ui

extern "C" {

// A null window marks every window whose thread is not 0, frames included, and succeeds even if
// there are none.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (window == nullptr) {
    Lock lock;
    for (auto& [handle, each] : T().windows) {
      if (each->thread != 0) InvalidateWhole(*each, erase != FALSE);
    }
    return TRUE;
  }
  WindowPtr found = Get(window);
  if (found == nullptr) return FALSE;
  Lock lock;
  // A null rectangle means the whole client area. Unlike the null window case, this leaves the
  // frame flag alone.
  AddUpdate(*found, rect != nullptr ? *rect : ClientBox(*found), erase != FALSE);
  return TRUE;
}

// Only a part that leaves a single rectangle can be taken away. With update (0,0,100,100),
// validating (0,0,100,40) leaves (0,40,100,100), but validating a corner or the middle leaves the
// whole area pending.
BOOL ValidateRect(HWND window, const RECT* rect) {
  WindowPtr found = Get(window);
  if (found == nullptr) return FALSE;
  Lock lock;
  if (!found->has_update) return TRUE;
  if (rect == nullptr) {
    found->has_update = false;
    found->erase = false;
    found->internal_paint = false;
    return TRUE;
  }
  RECT rest;
  // SubtractRect answers FALSE when nothing is left, which ends the update.
  if (!SubtractRect(&rest, &found->update, rect) || IsRectEmpty(&rest)) {
    found->has_update = false;
    found->erase = false;
  } else {
    found->update = rest;
  }
  return TRUE;
}

// Only looks at the pending area. BeginPaint is what consumes it, so a call made after BeginPaint
// finds nothing unless the window was invalidated again.
BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL /*erase*/) {
  WindowPtr found = Get(window);
  if (found == nullptr) return FALSE;
  Lock lock;
  if (rect != nullptr) *rect = found->has_update ? found->update : RECT{0, 0, 0, 0};
  return found->has_update ? TRUE : FALSE;
}

// Sends WM_PAINT straight to the window procedure instead of waiting for the message loop. TRUE
// means the window was found, not that it painted.
BOOL UpdateWindow(HWND window) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return FALSE;
  bool paint;
  {
    // The decision is made under the lock, but the message goes out after it is released, since
    // the window procedure may run any code.
    Lock lock;
    paint = NeedsPaint(*found) && VisibleChain(*found);
  }
  if (paint) Send(window, WM_PAINT);
  return TRUE;
}

BOOL RedrawWindow(HWND window, const RECT* rect, HRGN /*region*/, UINT flags) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return FALSE;
  std::vector<HWND> targets{window};
  if (flags & RDW_ALLCHILDREN) {
    Lock lock;
    // Walks the list by index because it grows during the loop: children are appended behind their
    // parent until no window adds more. Iterators would not survive the growth.
    for (size_t at = 0; at < targets.size(); ++at) {
      auto each = T().windows.find(reinterpret_cast<uintptr_t>(targets[at]));
      if (each != T().windows.end()) targets.insert(targets.end(), each->second->children.begin(), each->second->children.end());
    }
  }
  for (HWND each : targets) {
    // Looked up afresh because painting an earlier target runs window procedures, which may
    // destroy a later one.
    WindowPtr target = Lookup(each);
    if (target == nullptr) continue;
    {
      Lock lock;
      // The caller's rectangle is in the named window's coordinates, so descendants get their
      // whole client area instead.
      const RECT area = (each == window && rect != nullptr) ? *rect : ClientBox(*target);
      if (flags & RDW_INVALIDATE) AddUpdate(*target, area, (flags & RDW_ERASE) != 0);
      if (flags & RDW_INTERNALPAINT) target->internal_paint = true;
      if (flags & RDW_FRAME) target->frame = true;
      // The clearing flags come after the setting ones, so a call with both RDW_INVALIDATE and
      // RDW_VALIDATE ends with nothing pending.
      if (flags & RDW_VALIDATE) {
        target->has_update = false;
        target->erase = false;
      }
      if (flags & RDW_NOINTERNALPAINT) target->internal_paint = false;
      if (flags & RDW_NOERASE) target->erase = false;
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(each);
  }
  return TRUE;
}

// Takes over the pending update in one locked step, then sends the frame and background messages,
// and returns a DC clipped to that update. With nothing pending the clip is empty.
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  WindowPtr found = GetOwn(window);
  if (found == nullptr || paint == nullptr) return nullptr;
  RECT update;
  bool erase;
  bool frame;
  DeviceContext context;
  {
    Lock lock;
    update = found->has_update ? found->update : RECT{0, 0, 0, 0};
    erase = found->erase;
    frame = found->frame;
    // Cleared before any message is sent, so an invalidation made by the WM_NCPAINT or
    // WM_ERASEBKGND handler counts as new and stays for the next paint.
    found->has_update = false;
    found->erase = false;
    found->frame = false;
    found->internal_paint = false;
    context.window = window;
    context.origin = ClientOrigin(*found);
    context.clip = update;
    context.paint = true;
  }
  if (frame) Send(window, WM_NCPAINT, 1, 0);
  const HDC dc = NewDc(context);
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->rcPaint = update;
  paint->fErase = FALSE;
  // A handler answering 0 did not erase, so fErase tells the painter to fill the background
  // itself.
  if (erase) paint->fErase = Send(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

// The update area was already consumed by BeginPaint, so only the DC is left to drop, and it is
// found through the paint structure alone.
BOOL EndPaint(HWND /*window*/, const PAINTSTRUCT* paint) {
  if (paint == nullptr) return FALSE;
  Lock lock;
  Dcs().contexts.erase(reinterpret_cast<uintptr_t>(paint->hdc));
  standin::gdi::detail::ForgetWindowDc(paint->hdc);
  return TRUE;
}

HDC GetDC(HWND window) {
  DeviceContext context;
  if (window == nullptr) {
    Lock lock;
    context.clip = RECT{0, 0, T().screen_width, T().screen_height};
    // The screen DC keeps a null window and a zero origin, so its device coordinates are screen
    // coordinates.
    return NewDc(context);
  }
  WindowPtr found = Get(window);
  if (found == nullptr) return nullptr;
  {
    Lock lock;
    context.window = window;
    // A snapshot: if the window moves later, this DC keeps the old origin.
    context.origin = ClientOrigin(*found);
    context.clip = ClientBox(*found);
  }
  return NewDc(context);
}

// Same as GetDC but measured from the window's outer corner, so that the frame can be drawn as
// well.
HDC GetWindowDC(HWND window) {
  if (window == nullptr) return GetDC(nullptr);
  WindowPtr found = Get(window);
  if (found == nullptr) return nullptr;
  DeviceContext context;
  {
    Lock lock;
    const RECT screen = ScreenRect(*found);
    context.window = window;
    context.origin = POINT{screen.left, screen.top};
    context.clip = RECT{0, 0, screen.right - screen.left, screen.bottom - screen.top};
  }
  return NewDc(context);
}

int ReleaseDC(HWND /*window*/, HDC dc) {
  Lock lock;
  standin::gdi::detail::ForgetWindowDc(dc);
  // A second release of the same handle finds no entry and answers 0.
  return Dcs().contexts.erase(reinterpret_cast<uintptr_t>(dc)) != 0 ? 1 : 0;
}

// Null stands for both an unknown DC and a screen DC.
HWND WindowFromDC(HDC dc) {
  Lock lock;
  const DeviceContext* context = FindDc(dc);
  return context != nullptr ? context->window : nullptr;
}

int GetClipBox(HDC dc, LPRECT rect) {
  Lock lock;
  const DeviceContext* context = FindDc(dc);
  if (context == nullptr || rect == nullptr) return REGION_ERROR;
  RECT box;
  const int kind = ClipRemainder(*context, &box);
  // An empty clip is reported as all zeros, not shifted by the viewport.
  if (kind != NULLREGION) OffsetRect(&box, -context->viewport.x, -context->viewport.y);
  *rect = box;
  return kind;
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  Lock lock;
  DeviceContext* context = FindDc(dc);
  if (context == nullptr) return REGION_ERROR;
  RECT area{left, top, right, bottom};
  // With viewport (10,0), the logical rectangle (0,0,20,20) becomes (10,0,30,20) in device
  // coordinates.
  OffsetRect(&area, context->viewport.x, context->viewport.y);
  RECT overlap;
  // A rectangle that misses the clip is not stored, since it could take nothing away.
  if (IntersectRect(&overlap, &area, &context->clip)) context->excluded.push_back(overlap);
  return RegionKind(*context);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  Lock lock;
  DeviceContext* context = FindDc(dc);
  if (context == nullptr) return REGION_ERROR;
  RECT area{left, top, right, bottom};
  OffsetRect(&area, context->viewport.x, context->viewport.y);
  RECT clipped;
  // IntersectRect writes an empty rectangle when the two do not meet, so the clip becomes empty
  // and the answer is NULLREGION.
  IntersectRect(&clipped, &area, &context->clip);
  context->clip = clipped;
  return RegionKind(*context);
}

BOOL GetDCOrgEx(HDC dc, LPPOINT origin) { return CopyDcPoint(dc, &DeviceContext::origin, origin); }

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  Lock lock;
  DeviceContext* context = FindDc(dc);
  if (context == nullptr) return FALSE;
  if (previous != nullptr) *previous = context->viewport;
  // Clip and exclusions need no change, being in device coordinates; only their logical values
  // move.
  context->viewport = POINT{x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) { return CopyDcPoint(dc, &DeviceContext::viewport, origin); }

// Scroll bars of windows.

int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (info == nullptr) return 0;
  // SB_CTL means the handle is itself a scroll bar control, so the request is passed on as a
  // message.
  if (bar == SB_CTL) {
    return static_cast<int>(SendMessageW(window, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw), reinterpret_cast<LPARAM>(info)));
  }
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return 0;
  Lock lock;
  ScrollBarState* state = BarOf(*found, bar);
  if (state == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (info->fMask & SIF_RANGE) {
    state->min = info->nMin;
    // A maximum below the minimum collapses the range: 10 to 5 becomes 10 to 10.
    state->max = std::max(info->nMin, info->nMax);
  }
  if (info->fMask & SIF_PAGE) state->page = info->nPage;
  if (info->fMask & SIF_POS) state->pos = info->nPos;
  // Clamped after all fields are stored, so a new range, page and position in one call are judged
  // together. Changing only the range or page can therefore move the position too.
  ClampScroll(*state);
  return state->pos;
}

BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info) {
  if (info == nullptr) return FALSE;
  if (bar == SB_CTL) {
    return SendMessageW(window, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)) != 0 ? TRUE : FALSE;
  }
  WindowPtr found = Get(window);
  if (found == nullptr) return FALSE;
  Lock lock;
  const ScrollBarState* state = BarOf(*found, bar);
  if (state == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the fields named in the mask are written; the rest of the caller's structure is
  // untouched.
  if (info->fMask & SIF_RANGE) {
    info->nMin = state->min;
    info->nMax = state->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = state->page;
  if (info->fMask & SIF_POS) info->nPos = state->pos;
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = state->track_pos;
  return TRUE;
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
  if (bar == SB_CTL) return static_cast<int>(SendMessageW(window, SBM_SETPOS, static_cast<WPARAM>(pos), redraw));
  SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // The old position is read first because it is the return value. A bad window or bar ends here
  // with 0.
  if (!GetScrollInfo(window, bar, &old)) return 0;
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(window, bar, &info, redraw);
  return old.nPos;
}

int GetScrollPos(HWND window, int bar) {
  if (bar == SB_CTL) return static_cast<int>(SendMessageW(window, SBM_GETPOS, 0, 0));
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // 0 is the answer for a failure as well as for position 0.
  return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int min_pos, int max_pos, BOOL redraw) {
  if (bar == SB_CTL) {
    SendMessageW(window, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, static_cast<WPARAM>(min_pos), max_pos);
    return TRUE;
  }
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, min_pos, max_pos, 0, 0, 0};
  SetScrollInfo(window, bar, &info, redraw);
  // SetScrollInfo returns a position, which says nothing about success, so the answer is whether
  // the window exists.
  return IsWindow(window);
}

BOOL GetScrollRange(HWND window, int bar, LPINT min_pos, LPINT max_pos) {
  if (min_pos == nullptr || max_pos == nullptr) return FALSE;
  if (bar == SB_CTL) {
    SendMessageW(window, SBM_GETRANGE, reinterpret_cast<WPARAM>(min_pos), reinterpret_cast<LPARAM>(max_pos));
    return TRUE;
  }
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  // The caller's two values are written only after the query has succeeded.
  if (!GetScrollInfo(window, bar, &info)) return FALSE;
  *min_pos = info.nMin;
  *max_pos = info.nMax;
  return TRUE;
}

// For window bars the arrow flags replace the previous ones; SB_BOTH stores them in both bars.
BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows) {
  if (bar == static_cast<UINT>(SB_CTL)) {
    return SendMessageW(window, SBM_ENABLE_ARROWS, arrows, 0) != 0 ? TRUE : FALSE;
  }
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return FALSE;
  Lock lock;
  if (bar == static_cast<UINT>(SB_HORZ) || bar == static_cast<UINT>(SB_BOTH)) found->hscroll.disabled_arrows = arrows;
  if (bar == static_cast<UINT>(SB_VERT) || bar == static_cast<UINT>(SB_BOTH)) found->vscroll.disabled_arrows = arrows;
  return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  if (bar == SB_CTL) {
    ShowWindow(window, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  WindowPtr found = GetOwn(window);
  if (found == nullptr) return FALSE;
  {
    Lock lock;
    DWORD bits = 0;
    if (bar == SB_HORZ || bar == SB_BOTH) bits |= WS_HSCROLL;
    if (bar == SB_VERT || bar == SB_BOTH) bits |= WS_VSCROLL;
    if (show) {
      found->style |= bits;
    } else {
      found->style &= ~bits;
    }
  }
  // Moves and sizes nothing. SWP_FRAMECHANGED has the frame worked out again for the new style
  // bits, and the call is made outside the lock because it can send messages.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

}  // extern "C"
