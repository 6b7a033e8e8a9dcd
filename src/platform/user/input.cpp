// Focus, activation, capture, the keyboard state, the cursor and the
// routing of mouse input: which window a screen point reaches, asked with
// WM_NCHITTEST from the deepest window up, HTTRANSPARENT passing to the
// window beneath, HTERROR and disabled windows dropping the press.

#include <algorithm>
#include <atomic>

#include "platform/kernel/kernel.h"
#include "platform/user/user_internal.h"

namespace standin::ui::detail {

namespace {

// Keeps each thread's focus, active window, capture and caret, and turns raw mouse points into
// window messages. MouseEvent queues a point, and ResolveMouse later picks its window through
// RouteMouse, activates on a press and rewrites the message for that window. The window table and
// the cursor are shared and read under Lock, while the rest lives in the calling thread's
// ThreadState. Messages are sent with Lock released, because a handler may destroy windows or move
// the focus; that is why handles and state are checked again after a Send.
bool Contains(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// The next window to activate after `gone` stops being active: its owner
// when it can be, else the frontmost visible and enabled top-level window
// of this thread.
HWND NextActive(HWND gone) {
  const DWORD thread = GetCurrentThreadId();
  Lock lock;
  // A successor must belong to this thread, be visible and enabled, and be neither `gone` nor
  // under destruction itself.
  auto usable = [&](HWND each) {
    auto found = T().windows.find(reinterpret_cast<uintptr_t>(each));
    if (found == T().windows.end() || each == gone) return false;
    const Window& window = *found->second;
    return window.thread == thread && !window.destroying && (window.style & WS_VISIBLE) &&
           !(window.style & WS_DISABLED);
  };
  auto gone_window = T().windows.find(reinterpret_cast<uintptr_t>(gone));
  // The owner is tried before the stacking order, so closing a dialog returns to its owner even
  // when another window lies in front of it.
  if (gone_window != T().windows.end() && usable(gone_window->second->owner)) return gone_window->second->owner;
  for (HWND each : TopLevels()) {
    if (usable(each)) return each;
  }
  return nullptr;
}

bool InSubtree(HWND root, HWND window) { return window != nullptr && (window == root || IsChild(root, window)); }

}  // namespace

// Takes a window out of the thread's state. Focus, capture, tracking and caret are dropped only
// when it is being destroyed; the hand-over of activation happens in either case.
void ForgetWindow(HWND window) {
  ThreadState& state = Current();
  bool destroying = false;
  {
    WindowPtr found = Lookup(window);
    if (found != nullptr) {
      Lock lock;
      destroying = found->destroying;
    }
  }
  if (destroying) {
    if (state.focus == window) {
      Send(window, WM_KILLFOCUS, 0, 0);
      // The handler may already have given the focus to another window, and that choice must not
      // be overwritten.
      if (state.focus == window) state.focus = nullptr;
    }
    if (state.capture == window) {
      // Cleared before the message, so a handler that asks GetCapture no longer sees this window.
      state.capture = nullptr;
      Send(window, WM_CAPTURECHANGED, 0, 0);
    }
    if (state.mouse_window == window) state.mouse_window = nullptr;
    if (state.hover_tracking == window) state.hover_tracking = nullptr;
    if (state.leave_tracking == window) state.leave_tracking = nullptr;
    if (state.caret_window == window) state.caret_window = nullptr;
  }
  if (state.active == window) {
    HWND next = NextActive(window);
    if (next != nullptr) {
      // ActivateWindow sends the old window its deactivation messages, so state.active must still
      // name it here.
      ActivateWindow(next, true);
    } else {
      state.active = nullptr;
      // The focus may sit on a descendant of the window, which would otherwise keep it with no
      // active window above it.
      if (state.focus != nullptr && InSubtree(window, state.focus)) SetFocus(nullptr);
    }
  }
}

// Returns the previously active window. nullptr means either a refusal or that none was active. A
// null window only deactivates. The focus is taken from the old window here, but none is set on
// the new one.
HWND ActivateWindow(HWND window, bool /*focus*/) {
  ThreadState& state = Current();
  if (window != nullptr) {
    WindowPtr found = Lookup(window);
    if (found == nullptr || !OwnedByCaller(*found) || found->thread == 0) return nullptr;
    Lock lock;
    // Only top-level windows become active, so a child stands for its root, and it is the root
    // that must be enabled.
    if (found->parent != nullptr) window = RootOf(window);
    auto root = T().windows.find(reinterpret_cast<uintptr_t>(window));
    if (root == T().windows.end() || root->second->destroying || (root->second->style & WS_DISABLED)) return nullptr;
  }
  const HWND old = state.active;
  if (old == window) return old;
  if (old != nullptr && IsWindow(old)) {
    if (state.focus != nullptr && InSubtree(old, state.focus)) {
      // The handle is remembered because the handler can change state.focus; it is cleared only if
      // it is still the same.
      const HWND focus = state.focus;
      Send(focus, WM_KILLFOCUS, 0, 0);
      if (state.focus == focus) state.focus = nullptr;
    }
    Send(old, WM_NCACTIVATE, FALSE, 0);
    Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(window));
  }
  // Set before the activation messages: a WM_ACTIVATE handler that calls SetFocus then finds its
  // root already active and does not start a second activation.
  state.active = window;
  if (window != nullptr && IsWindow(window)) {
    // SWP_NOACTIVATE keeps the raise from asking for activation again.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Send(window, WM_NCACTIVATE, TRUE, 0);
    Send(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  }
  return old;
}

bool RouteMouse(POINT screen, UINT button_message, MouseTarget* target) {
  ThreadState& state = Current();
  // Capture bypasses hit testing, so the window gets the mouse as HTCLIENT even when the point
  // lies outside it.
  if (state.capture != nullptr && IsWindow(state.capture)) {
    *target = MouseTarget{state.capture, HTCLIENT};
    return true;
  }
  struct Candidate {
    HWND window;
    bool disabled_top_level;
  };
  // The candidates are gathered under Lock and questioned after it is released. A window destroyed
  // in between fails its Lookup and is passed over.
  std::vector<Candidate> candidates;
  {
    EnsureSystem();
    Lock lock;
    // Deepest first, front to back.
    std::function<void(HWND)> collect = [&](HWND each) {
      auto found = T().windows.find(reinterpret_cast<uintptr_t>(each));
      if (found == T().windows.end()) return;
      const Window& window = *found->second;
      for (HWND child : window.children) {
        auto child_window = T().windows.find(reinterpret_cast<uintptr_t>(child));
        if (child_window == T().windows.end()) continue;
        const Window& c = *child_window->second;
        // A child is entered only if it is visible and holds the point, so a subtree under a
        // hidden or missed child is not searched.
        if ((c.style & WS_VISIBLE) && Contains(ScreenRect(c), screen)) collect(child);
      }
      // Added after its children, which gives the deepest-first order: a button B in a panel P of
      // a dialog D yields B, P, D.
      candidates.push_back(Candidate{each, false});
    };
    for (HWND top : TopLevels()) {
      auto found = T().windows.find(reinterpret_cast<uintptr_t>(top));
      if (found == T().windows.end()) continue;
      const Window& window = *found->second;
      if (!(window.style & WS_VISIBLE) || !Contains(ScreenRect(window), screen)) continue;
      if (window.style & WS_DISABLED) {
        candidates.push_back(Candidate{top, true});
        // A disabled top-level window blocks what lies beneath it, so the click does not fall
        // through to a window behind.
        break;
      }
      // The loop goes on after an enabled window, so that HTTRANSPARENT from all of its candidates
      // can still reach a window further back.
      collect(top);
    }
  }
  const bool press = button_message == WM_LBUTTONDOWN || button_message == WM_RBUTTONDOWN ||
                     button_message == WM_MBUTTONDOWN || button_message == WM_LBUTTONDBLCLK ||
                     button_message == WM_RBUTTONDBLCLK || button_message == WM_MBUTTONDBLCLK;
  for (const Candidate& candidate : candidates) {
    WindowPtr window = Lookup(candidate.window);
    if (window == nullptr) continue;
    if (candidate.disabled_top_level) {
      Send(candidate.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(candidate.window),
           MAKELPARAM(static_cast<WORD>(HTERROR), static_cast<WORD>(button_message)));
      return false;
    }
    bool enabled;
    {
      Lock lock;
      enabled = EnabledChain(*window);
    }
    // A disabled child is skipped and not treated as an end, so its enabled parent is asked next.
    if (!enabled) continue;
    LRESULT hit;
    if (OwnedByCaller(*window)) {
      hit = Send(candidate.window, WM_NCHITTEST, 0, PointToLParam(screen.x, screen.y));
    } else {
      // A window that is not the caller's gets the default hit test, without its own procedure
      // being called.
      hit = DefWindowProcW(candidate.window, WM_NCHITTEST, 0, PointToLParam(screen.x, screen.y));
    }
    if (hit == HTTRANSPARENT) continue;
    if (hit == HTERROR) {
      Send(candidate.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(candidate.window),
           MAKELPARAM(static_cast<WORD>(HTERROR), static_cast<WORD>(button_message)));
      (void)press;
      return false;
    }
    *target = MouseTarget{candidate.window, hit};
    return true;
  }
  return false;
}

bool MouseEvent(POINT screen, UINT client_message, WPARAM key_state, std::string* failure) {
  {
    Lock lock;
    // Valid points run from 0 to width - 1 and height - 1; a point off the screen changes nothing
    // and queues nothing.
    if (screen.x < 0 || screen.y < 0 || screen.x >= T().screen_width || screen.y >= T().screen_height) {
      if (failure != nullptr) {
        *failure = "the point (" + std::to_string(screen.x) + ", " + std::to_string(screen.y) + ") is off the screen";
      }
      return false;
    }
    // The cursor moves at once, although the message is routed later.
    T().cursor_pos = screen;
  }
  // Routed when the loop takes it, as the mouse's messages are: the capture
  // and the windows of that moment decide where it goes.
  static std::atomic<LPARAM> stamps{1};
  // The hwnd field holds kRawMouse as a marker until ResolveMouse puts in the real window. The
  // stamp gives each raw message its own lParam.
  Current().input.push_back(MSG{kRawMouse, client_message, key_state, stamps++, GetTickCount(), screen});
  return true;
}

// Rewrites the raw message in place and returns true when this thread should handle it. False
// means it was dropped, eaten by the activation answer or passed to another thread; the raw
// message is then unchanged.
bool ResolveMouse(MSG* raw) {
  ThreadState& state = Current();
  const POINT screen = raw->pt;
  const UINT client_message = raw->message;
  const WPARAM key_state = raw->wParam;
  // Read once at the start, so handlers run below cannot change how this message is treated. Under
  // capture there is no WM_SETCURSOR, no activation and no non-client form.
  const bool captured = state.capture != nullptr && IsWindow(state.capture);
  MouseTarget target;
  if (!RouteMouse(screen, client_message, &target)) return false;
  if (!captured) {
    Send(target.window, WM_SETCURSOR, reinterpret_cast<WPARAM>(target.window),
         MAKELPARAM(static_cast<WORD>(target.hit), static_cast<WORD>(client_message)));
  }
  if (state.leave_tracking != nullptr && state.leave_tracking != target.window) {
    PostMessageW(state.leave_tracking, WM_MOUSELEAVE, 0, 0);
    // Leave tracking is good for one message; the window must ask again to get another.
    state.leave_tracking = nullptr;
  }
  const bool press = client_message == WM_LBUTTONDOWN || client_message == WM_RBUTTONDOWN ||
                     client_message == WM_MBUTTONDOWN || client_message == WM_LBUTTONDBLCLK ||
                     client_message == WM_RBUTTONDBLCLK || client_message == WM_MBUTTONDBLCLK;
  if (press && !captured && IsWindow(target.window)) {
    HWND root;
    {
      Lock lock;
      root = RootOf(target.window);
    }
    if (root != nullptr && root != state.active) {
      // The window under the point is asked, but its root is what gets activated. The two EAT
      // answers swallow the press, with or without activation.
      const LRESULT answer = Send(target.window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                                  MAKELPARAM(static_cast<WORD>(target.hit), static_cast<WORD>(client_message)));
      if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT) ActivateWindow(root, true);
      if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return false;
    }
  }
  // The handlers above may have destroyed the target, so it is looked up again.
  WindowPtr window = Lookup(target.window);
  if (window == nullptr) return false;
  UINT message = client_message;
  if (message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK) {
    Lock lock;
    // Without CS_DBLCLKS the second press arrives as a plain one. The codes have the same spacing
    // for each button: 0x206 - 0x203 + 0x201 is 0x204, WM_RBUTTONDOWN.
    if (!(window->cls->style & CS_DBLCLKS)) message = message - WM_LBUTTONDBLCLK + WM_LBUTTONDOWN;
  }
  MSG msg{target.window, message, key_state, 0, raw->time, screen};
  if (captured || target.hit == HTCLIENT) {
    POINT client = screen;
    ScreenToClient(target.window, &client);
    msg.lParam = PointToLParam(client.x, client.y);
  } else {
    // Non-client messages run parallel to the client ones: 0x201 - 0x200 + 0xA0 is 0xA1,
    // WM_NCLBUTTONDOWN. They carry the hit code in place of the key state and keep screen
    // coordinates.
    msg.message = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    msg.wParam = static_cast<WPARAM>(target.hit);
    msg.lParam = PointToLParam(screen.x, screen.y);
  }
  // TrackMouseEvent compares against this to tell whether the mouse is over the window that asks.
  state.mouse_window = target.window;
  DWORD thread;
  {
    Lock lock;
    thread = window->thread;
  }
  // The finished message goes to the owning thread's queue, so that thread does not route it
  // again. A window with thread 0 is handled here.
  if (thread != 0 && thread != state.id) {
    PostInput(thread, msg);
    return false;
  }
  *raw = msg;
  return true;
}

}  // namespace standin::ui::detail

using namespace standin::ui::detail;

extern "C" {

HWND SetFocus(HWND window) {
  ThreadState& state = Current();
  if (window != nullptr) {
    WindowPtr found = GetOwn(window);
    if (found == nullptr) return nullptr;
    HWND root;
    {
      Lock lock;
      if (found->destroying || !EnabledChain(*found)) return nullptr;
      root = RootOf(window);
    }
    // Focus lies within the active window, so the root is activated first. Its handlers may
    // destroy the window, hence the check that follows.
    if (root != state.active) {
      ActivateWindow(root, false);
      if (!IsWindow(window)) return nullptr;
    }
  }
  // Read only after the activation, which may itself have cleared or moved the focus.
  const HWND old = state.focus;
  if (old == window) return old;
  if (old != nullptr && IsWindow(old)) {
    // state.focus still names the old window during this message, so a change made by the handler
    // shows up in the test below.
    Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    // The window losing the focus moved it elsewhere itself.
    if (state.focus != old) return old;
  }
  if (window != nullptr && !IsWindow(window)) window = nullptr;
  // Set before WM_SETFOCUS, so GetFocus inside the handler already answers the new window.
  state.focus = window;
  if (window != nullptr) Send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return IsWindow(old) ? old : nullptr;
}

HWND GetFocus() {
  ThreadState& state = Current();
  // A handle whose window is gone is cleared when next asked for; GetActiveWindow and GetCapture
  // do the same.
  if (state.focus != nullptr && !IsWindow(state.focus)) state.focus = nullptr;
  return state.focus;
}

HWND GetActiveWindow() {
  ThreadState& state = Current();
  if (state.active != nullptr && !IsWindow(state.active)) state.active = nullptr;
  return state.active;
}

HWND SetActiveWindow(HWND window) {
  if (window != nullptr && GetOwn(window) == nullptr) return nullptr;
  return ActivateWindow(window, true);
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL SetForegroundWindow(HWND window) {
  if (GetOwn(window) == nullptr) return FALSE;
  ActivateWindow(window, true);
  return TRUE;
}

HWND GetCapture() {
  ThreadState& state = Current();
  if (state.capture != nullptr && !IsWindow(state.capture)) state.capture = nullptr;
  return state.capture;
}

HWND SetCapture(HWND window) {
  ThreadState& state = Current();
  if (window != nullptr && GetOwn(window) == nullptr) return nullptr;
  const HWND old = GetCapture();
  // The new holder is in place before the old one is told. Capturing again with the same window
  // sends nothing.
  state.capture = window;
  if (old != nullptr && old != window) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL ReleaseCapture() {
  ThreadState& state = Current();
  const HWND old = GetCapture();
  state.capture = nullptr;
  if (old != nullptr) Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

SHORT GetKeyState(int virtual_key) {
  // The cast keeps the index within 0 to 255, so 0x141 reads the entry of 0x41.
  const BYTE value = Current().keys[static_cast<BYTE>(virtual_key)];
  // The down bit moves to the sign bit, so a held key gives a negative value; bit 0 is the toggle
  // state. A stored 0x81 comes out as 0x8001.
  return static_cast<SHORT>(((value & 0x80) ? 0x8000 : 0) | (value & 1));
}

SHORT GetAsyncKeyState(int virtual_key) { return GetKeyState(virtual_key); }

BOOL GetCursorPos(LPPOINT point) {
  if (point == nullptr) return FALSE;
  Lock lock;
  *point = T().cursor_pos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  Lock lock;
  // Out-of-range points are pulled to the edge: x 2000 on a screen 1024 wide becomes 1023.
  T().cursor_pos = POINT{std::clamp(x, 0, T().screen_width - 1), std::clamp(y, 0, T().screen_height - 1)};
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  Lock lock;
  HCURSOR old = T().cursor;
  T().cursor = cursor;
  return old;
}

HCURSOR GetCursor() {
  Lock lock;
  return T().cursor;
}

int ShowCursor(BOOL show) {
  Lock lock;
  // A running count that may go below zero, so each hide needs its own show.
  T().cursor_count += show ? 1 : -1;
  return T().cursor_count;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (track == nullptr || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ThreadState& state = Current();
  if (track->dwFlags & TME_QUERY) {
    track->dwFlags = (state.leave_tracking != nullptr ? TME_LEAVE : 0) | (state.hover_tracking != nullptr ? TME_HOVER : 0);
    // The structure has room for one window, so leave tracking wins when both kinds are active.
    track->hwndTrack = state.leave_tracking != nullptr ? state.leave_tracking : state.hover_tracking;
    return TRUE;
  }
  if (GetOwn(track->hwndTrack) == nullptr) return FALSE;
  if (track->dwFlags & TME_CANCEL) {
    // Only the window that holds the tracking can cancel it; another window's request changes
    // nothing and still succeeds.
    if ((track->dwFlags & TME_LEAVE) && state.leave_tracking == track->hwndTrack) state.leave_tracking = nullptr;
    if ((track->dwFlags & TME_HOVER) && state.hover_tracking == track->hwndTrack) state.hover_tracking = nullptr;
    return TRUE;
  }
  if (track->dwFlags & TME_LEAVE) {
    if (state.mouse_window != track->hwndTrack) {
      // The mouse is already elsewhere, so the leave message is posted at once and no tracking
      // begins.
      PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    } else {
      state.leave_tracking = track->hwndTrack;
    }
  }
  if (track->dwFlags & TME_HOVER) {
    state.hover_tracking = track->hwndTrack;
    // Stored as an absolute time in milliseconds, so a repeated request starts the wait afresh.
    state.hover_due = GetTickCount64() + (track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime);
  }
  return TRUE;
}

UINT GetDoubleClickTime() { return 500; }

BOOL MessageBeep(UINT /*type*/) {
  Lock lock;
  ++T().beeps;
  return TRUE;
}

BOOL CreateCaret(HWND window, HBITMAP /*bitmap*/, int /*width*/, int /*height*/) {
  if (GetOwn(window) == nullptr) return FALSE;
  ThreadState& state = Current();
  state.caret_window = window;
  state.caret_pos = POINT{0, 0};
  // A new caret starts hidden once, so a single ShowCaret brings it out. Hides add up: after two
  // HideCaret calls it takes three.
  state.caret_hidden = 1;
  return TRUE;
}

BOOL DestroyCaret() {
  Current().caret_window = nullptr;
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  ThreadState& state = Current();
  if (state.caret_window == nullptr) return FALSE;
  state.caret_pos = POINT{x, y};
  return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
  if (point == nullptr) return FALSE;
  *point = Current().caret_pos;
  return TRUE;
}

BOOL ShowCaret(HWND window) {
  ThreadState& state = Current();
  // A null window stands for whichever window holds this thread's caret.
  if (state.caret_window == nullptr || (window != nullptr && window != state.caret_window)) return FALSE;
  // Stops at zero, so surplus ShowCaret calls do not cancel a later HideCaret.
  if (state.caret_hidden > 0) --state.caret_hidden;
  return TRUE;
}

BOOL HideCaret(HWND window) {
  ThreadState& state = Current();
  if (state.caret_window == nullptr || (window != nullptr && window != state.caret_window)) return FALSE;
  ++state.caret_hidden;
  return TRUE;
}

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  WindowPtr found = Get(parent);
  if (found == nullptr) return nullptr;
  Lock lock;
  // The point is in the parent's client coordinates, so it is tested against a rectangle starting
  // at 0,0 and then moved to screen coordinates for the children.
  const RECT client{0, 0, found->client.right - found->client.left, found->client.bottom - found->client.top};
  if (!Contains(client, point)) return nullptr;
  const POINT origin = ClientOrigin(*found);
  const POINT screen{point.x + origin.x, point.y + origin.y};
  for (HWND child : found->children) {
    auto each = T().windows.find(reinterpret_cast<uintptr_t>(child));
    if (each == T().windows.end()) continue;
    const Window& window = *each->second;
    // A child skipped by a flag lets the search go on to the sibling beneath it.
    if ((flags & CWP_SKIPINVISIBLE) && !(window.style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (window.style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (window.ex_style & WS_EX_TRANSPARENT)) continue;
    if (Contains(ScreenRect(window), screen)) return child;
  }
  // Inside the client area but on no matching child the answer is the parent itself; outside it is
  // nullptr. Grandchildren are not searched.
  return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) { return ChildWindowFromPointEx(parent, point, CWP_ALL); }

// Descends by visibility and position alone and sends no WM_NCHITTEST, so its answer can differ
// from the window RouteMouse picks.
HWND WindowFromPoint(POINT point) {
  EnsureSystem();
  Lock lock;
  for (HWND top : TopLevels()) {
    auto found = T().windows.find(reinterpret_cast<uintptr_t>(top));
    if (found == T().windows.end()) continue;
    const Window* window = found->second.get();
    if (!(window->style & WS_VISIBLE) || !Contains(ScreenRect(*window), point)) continue;
    HWND result = top;
    for (bool descended = true; descended;) {
      descended = false;
      for (HWND child : window->children) {
        auto each = T().windows.find(reinterpret_cast<uintptr_t>(child));
        if (each == T().windows.end()) continue;
        const Window& c = *each->second;
        if (!(c.style & WS_VISIBLE) || !Contains(ScreenRect(c), point)) continue;
        // A disabled child ends the descent: its parent is the answer, and siblings beneath it are
        // not tried.
        if (c.style & WS_DISABLED) break;
        result = child;
        // The pointer refers into the shared table, so Lock is held for the whole descent.
        window = &c;
        descended = true;
        break;
      }
    }
    return result;
  }
  return T().desktop;
}

}  // extern "C"
