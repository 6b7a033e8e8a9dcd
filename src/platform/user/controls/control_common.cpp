/*
 * Holds the state of the control windows in one locked table and supplies the steps the control
 * classes have in common: messages to the parent, the course of a WM_PAINT, default message
 * handling and the loops of a held mouse button. Messages to the parent are sent, not posted, so
 * the parent's code runs inside the call and may destroy the control before it returns. Code that
 * still needs the window afterwards therefore asks IsWindow first. State leaves the table under
 * the lock but is released after it, so a state's destructor never runs with the lock held.
 */
#include "platform/user/controls/control_common.h"

#include <mutex>
#include <unordered_map>

#include "platform/base/reset.h"
#include "platform/kernel/kernel.h"
#include "platform/user/controls/control_paint.h"

namespace standin::ui::controls {

namespace {

struct StateEntry {
  const void* kind = nullptr;
  std::shared_ptr<void> state;
};

struct StateTable {
  std::mutex lock;
  std::unordered_map<HWND, StateEntry> entries;
};

// Built on first use, so the reset hook below and the first control can reach it whatever the
// order of static initialisation.
StateTable& States() {
  static StateTable table;
  return table;
}

void ResetStates() {
  // Declared outside the locked scope, so the states taken out here are destroyed after the lock
  // is released. A destructor that came back to this table would otherwise wait on a mutex its own
  // thread holds.
  std::unordered_map<HWND, StateEntry> dropped;
  {
    std::lock_guard hold(States().lock);
    dropped.swap(States().entries);
  }
}

[[maybe_unused]] const bool g_reset_registered = standin::RegisterResetHook(ResetStates);

}  // namespace

namespace detail {

void StoreState(HWND window, const void* kind, std::shared_ptr<void> state) {
  // Locals are destroyed in reverse order: declared before the lock guard, `replaced` releases the
  // old state only once the mutex is free.
  StateEntry replaced;
  std::lock_guard hold(States().lock);
  StateEntry& entry = States().entries[window];
  replaced = std::move(entry);
  entry = StateEntry{kind, std::move(state)};
}

std::shared_ptr<void> FindState(HWND window, const void* kind) {
  std::lock_guard hold(States().lock);
  auto found = States().entries.find(window);
  // `kind` is the address of a static that StateKind has for each state type, so comparing
  // pointers is enough to keep FindState from handing out a state to be cast to the wrong type.
  if (found == States().entries.end() || found->second.kind != kind) return nullptr;
  return found->second.state;
}

}  // namespace detail

void DetachState(HWND window) {
  // Outlives the lock guard, as in StoreState. A window without an entry is left alone, so
  // detaching twice does no harm.
  StateEntry dropped;
  std::lock_guard hold(States().lock);
  auto found = States().entries.find(window);
  if (found == States().entries.end()) return;
  dropped = std::move(found->second);
  States().entries.erase(found);
}

ATOM RegisterControlClass(LPCWSTR name, WNDPROC procedure, UINT style, LPCWSTR cursor) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  // CS_GLOBALCLASS lets windows created by any module of the process find the class; no module
  // handle is set here.
  window_class.style = style | CS_GLOBALCLASS;
  window_class.lpfnWndProc = procedure;
  window_class.hCursor = LoadCursorW(nullptr, cursor != nullptr ? cursor : IDC_ARROW);
  window_class.lpszClassName = name;
  return RegisterClassExW(&window_class);
}

LRESULT SendCommand(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return 0;
  // WM_COMMAND has 16 bits for the id: 0x12345 would arrive as 0x2345. SendNotify passes the id
  // whole.
  const WORD id = static_cast<WORD>(GetDlgCtrlID(control));
  return SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control));
}

LRESULT SendNotify(HWND control, UINT code, NMHDR* header) {
  HWND parent = GetParent(control);
  if (parent == nullptr || header == nullptr) return 0;
  const int id = GetDlgCtrlID(control);
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(id);
  header->code = code;
  // The parent works on the caller's own header, so whatever it writes there can be read once the
  // call returns.
  return SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(header));
}

void SendScroll(HWND control, bool vertical, WORD code, int position) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  // Only the low 16 bits of the position travel: -1 arrives as 0xFFFF, and 70000 as 4464. A parent
  // that needs a larger position must ask the control for it.
  SendMessageW(parent, vertical ? WM_VSCROLL : WM_HSCROLL,
               MAKEWPARAM(code, static_cast<WORD>(static_cast<SHORT>(position))), reinterpret_cast<LPARAM>(control));
}

LRESULT SendDrawItem(HWND control, const DrawRequest& request) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return 0;
  DRAWITEMSTRUCT item{};
  item.CtlType = request.type;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
  item.itemID = request.item;
  item.itemAction = request.action;
  item.itemState = request.state;
  item.hwndItem = control;
  item.hDC = request.dc;
  item.rcItem = request.rect;
  item.itemData = request.data;
  return SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(item.CtlID), reinterpret_cast<LPARAM>(&item));
}

LRESULT DrawItemNow(HWND control, DrawRequest request) {
  HDC dc = GetDC(control);
  if (dc == nullptr) return 0;
  request.dc = dc;
  const LRESULT result = SendDrawItem(control, request);
  // The parent may have destroyed the control meanwhile; its DCs went with it.
  if (IsWindow(control)) ReleaseDC(control, dc);
  return result;
}

void SendMeasureItem(HWND control, UINT type, UINT item, ULONG_PTR data, UINT* width, UINT* height) {
  MEASUREITEMSTRUCT measure{};
  measure.CtlType = type;
  measure.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
  measure.itemID = item;
  // Starting from the caller's sizes means that a parent that ignores the message, or no parent at
  // all, leaves them as they were. A null pointer sends 0 and drops the answer.
  measure.itemWidth = width != nullptr ? *width : 0;
  measure.itemHeight = height != nullptr ? *height : 0;
  measure.itemData = data;
  HWND parent = GetParent(control);
  if (parent != nullptr) {
    SendMessageW(parent, WM_MEASUREITEM, static_cast<WPARAM>(measure.CtlID), reinterpret_cast<LPARAM>(&measure));
  }
  if (width != nullptr) *width = measure.itemWidth;
  if (height != nullptr) *height = measure.itemHeight;
}

namespace {

// The brush of the system colour a WM_CTLCOLOR* message stands for, used
// when the parent answers none.
HBRUSH DefaultBrush(UINT color_message) {
  switch (color_message) {
    case 0: return nullptr;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return GetSysColorBrush(COLOR_WINDOW);
    case WM_CTLCOLORSCROLLBAR: return GetSysColorBrush(COLOR_SCROLLBAR);
    default: return GetSysColorBrush(COLOR_3DFACE);
  }
}

}  // namespace

void PaintControl(HWND control, UINT color_message, HFONT font, const PaintFunction& paint) {
  // This is where the frame gets drawn, because DefControlProc answers WM_NCPAINT without drawing.
  // It uses a window DC of its own, apart from the paint DC below.
  DrawNonClient(control);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(control, &ps);
  if (dc == nullptr) return;
  HBRUSH brush = nullptr;
  HWND parent = GetParent(control);
  if (color_message != 0 && parent != nullptr) {
    brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, color_message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  }
  if (brush == nullptr) brush = DefaultBrush(color_message);
  // The colour message above ran the parent's code, which may have destroyed the control.
  if (paint && IsWindow(control)) {
    // Child windows (a combo box's edit) paint themselves.
    for (HWND child = GetWindow(control, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT box{};
      if (!IsWindowVisible(child) || !GetWindowRect(child, &box)) continue;
      // Treats the RECT as its two corner points and moves both from screen to client coordinates,
      // which ExcludeClipRect needs here.
      MapWindowPoints(nullptr, control, reinterpret_cast<POINT*>(&box), 2);
      ExcludeClipRect(dc, box.left, box.top, box.right, box.bottom);
    }
    if (font != nullptr) SelectObject(dc, font);
    paint(dc, ClientRect(control), brush);
  }
  if (IsWindow(control)) EndPaint(control, &ps);
}

LRESULT DefControlProc(HWND control, HFONT* font, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFONT:
      *font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam) != 0) InvalidateRect(control, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(*font);
    case WM_SETTEXT: {
      // DefWindowProcW stores the text first; the repaint asked for afterwards then finds the new
      // text.
      const LRESULT result = DefWindowProcW(control, message, wParam, lParam);
      InvalidateRect(control, nullptr, TRUE);
      return result;
    }
    case WM_ERASEBKGND:
      // Nonzero reports the background as erased, which leaves filling it to the paint function
      // and avoids a flash between the two.
      return 1;
    case WM_NCPAINT:
      // The control draws its frame and scroll bars each time it paints.
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == control) ReleaseCapture();
      return 0;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(control, nullptr, FALSE);
      return 0;
    default:
      return DefWindowProcW(control, message, wParam, lParam);
  }
}

void PaintOwnerDrawn(HWND control, UINT type, UINT state) {
  PaintControl(control, 0, nullptr, [&](HDC dc, const RECT& client, HBRUSH) {
    DrawRequest request;
    request.type = type;
    request.dc = dc;
    request.rect = client;
    request.state = state;
    SendDrawItem(control, request);
  });
}

bool BarKeyCode(UINT key, WORD* code) {
  switch (key) {
    // Both axes share the codes, since SB_LINELEFT and SB_LINEUP are the same number; the caller
    // chooses the message that tells them apart.
    case VK_UP:
    case VK_LEFT:
      *code = SB_LINEUP;
      return true;
    case VK_DOWN:
    case VK_RIGHT:
      *code = SB_LINEDOWN;
      return true;
    case VK_PRIOR:
      *code = SB_PAGEUP;
      return true;
    case VK_NEXT:
      *code = SB_PAGEDOWN;
      return true;
    case VK_HOME:
      *code = SB_TOP;
      return true;
    case VK_END:
      *code = SB_BOTTOM;
      return true;
    default:
      return false;
  }
}

LRESULT BarKeyUp(HWND control, bool vertical, bool* key_scrolling, WPARAM key, LPARAM lParam) {
  WORD code = 0;
  if (!BarKeyCode(static_cast<UINT>(key), &code)) return DefWindowProcW(control, WM_KEYUP, key, lParam);
  // The flag is cleared before the parent is told: the parent may destroy the control, and a
  // key-up that arrives during the call must not report the end twice.
  if (*key_scrolling) {
    *key_scrolling = false;
    SendScroll(control, vertical, SB_ENDSCROLL);
  }
  return 0;
}

bool Enabled(HWND control) { return IsWindowEnabled(control) != FALSE; }

// The macros keep the sign. With the capture held the pointer can be left of or above the control,
// and x = -5 must not read as 65531.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

RECT ClientRect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

void TrackMouse(HWND control, UINT_PTR timer_id, const std::function<void(const MSG&)>& handle) {
  MSG msg{};
  // Tested again on every turn, because a handler or a dispatched message can release the capture
  // or destroy the window.
  while (IsWindow(control) && GetCapture() == control) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    const bool own = msg.hwnd == control;
    // The button-up goes to `handle` and is not dispatched, so the control's window procedure does
    // not see it.
    if (own && msg.message == WM_LBUTTONUP) {
      handle(msg);
      break;
    }
    // Timers with another id fall through to be dispatched as usual.
    if (own && (msg.message == WM_MOUSEMOVE || (msg.message == WM_TIMER && msg.wParam == timer_id))) {
      handle(msg);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (!IsWindow(control)) return;
  if (timer_id != 0) KillTimer(control, timer_id);
  if (GetCapture() == control) ReleaseCapture();
}

void RunHeldPress(HWND control, POINT pointer, const std::function<void(POINT)>& step) {
  step(pointer);
  // The first step may already have ended the press by destroying the control or losing the
  // capture; no timer is started then.
  if (!IsWindow(control) || GetCapture() != control) return;
  SetTimer(control, kRepeatTimer, kFirstRepeatDelay, nullptr);
  bool first = true;
  TrackMouse(control, kRepeatTimer, [&](const MSG& msg) {
    if (msg.message == WM_MOUSEMOVE) {
      // A move only records the pointer. Steps come from the timer alone, so moving the mouse does
      // not speed up the repeat.
      pointer = PointOf(msg.lParam);
    } else if (msg.message == WM_TIMER) {
      if (first) {
        first = false;
        // Setting a timer with the same id replaces it, which changes the period after the first
        // tick: steps fall at about 0, 250, 300 and 350 ms.
        SetTimer(control, kRepeatTimer, kRepeatInterval, nullptr);
      }
      step(pointer);
    }
  });
}

}  // namespace standin::ui::controls
