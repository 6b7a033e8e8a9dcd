// Scripted input: steps queued by tests and the host, run one action at a
// time by the innermost message loop (the user's input where input
// arrives, anything else at its idle point), turned into the messages a
// user's mouse and keyboard would produce.

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/user/user_internal.h"

using namespace standin::ui::detail;

namespace standin::ui {

namespace {

using Action = std::function<bool(std::string*)>;

// While a Run step's code runs, the steps it queues go right after it.
thread_local bool t_inserting = false;
// Counts the steps the running code has queued so far, so that Queue can place each one behind the
// last and keep them in the order they were queued. Run sets it back to 0 before and after its
// code.
thread_local size_t t_inserted = 0;

// When a step runs: as the user's input (ahead of paints and timers), or
// when the queue idles.
enum class When { kAsInput, kAtIdle };

// Numbers a step, fills it in and puts it on the calling thread's list. The action returns true
// when the step is over and false to be called again; it reports a problem by writing to the
// string it is given. Nothing is aimed or sent here, that waits until the action is called.
void Queue(When when, std::string description, Action action, bool menu_choice = false, UINT command = 0) {
  ThreadState& state = Current();
  Step step;
  step.number = ++state.steps_queued;
  step.description = std::move(description);
  step.action = std::move(action);
  step.is_input = when == When::kAsInput;
  step.is_menu_choice = menu_choice;
  step.menu_command = command;
  // An empty list takes the other branch even while inserting, which covers code that calls
  // ClearSteps and then queues more.
  if (t_inserting && !state.steps.empty()) {
    // Slot 0 is taken to be the Run step still under way, hence the 1. With Run at 0 and C waiting
    // at 1, queuing A and then B gives Run, A, B, C: A goes to 1 + 0 and B to 1 + 1. The min keeps
    // the position inside the list if it has become shorter meanwhile.
    const size_t at = std::min(state.steps.size(), 1 + t_inserted++);
    state.steps.insert(state.steps.begin() + static_cast<std::ptrdiff_t>(at), std::move(step));
  } else {
    state.steps.push_back(std::move(step));
  }
}

// Makes text fit for step descriptions and class name comparisons. It works on UTF-16 units, so a
// character outside ASCII becomes one question mark and a surrogate pair becomes two.
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Called when a step is queued, so a control is named by its id alone: which window that id
// belongs to is settled only when the step runs.
std::string DescribeTarget(const Target& target) {
  switch (target.kind) {
    case Target::Kind::kControl: return "control " + std::to_string(target.control_id);
    case Target::Kind::kWindow: return DescribeWindow(target.window);
    case Target::Kind::kScreen:
    default: return "(" + std::to_string(target.point.x) + ", " + std::to_string(target.point.y) + ")";
  }
}

// The window steps aim at: the innermost modal dialog, else the active
// window.
HWND ActiveRoot() {
  ThreadState& state = Current();
  // Walks from the newest modal frame outwards. Frames of another kind, and dialogs whose window
  // has already gone, are passed over.
  for (auto frame = state.modal.rbegin(); frame != state.modal.rend(); ++frame) {
    if ((*frame)->kind == ModalFrame::Kind::kDialog && IsWindow((*frame)->window)) return (*frame)->window;
  }
  return GetActiveWindow();
}

// The control with that id among the root's descendants, breadth first. A
// window may hold several (the same control on each page of a sheet, most
// of them hidden): the first one a user can see wins, else the first found,
// so that a step on a control no one can see still fails as "not visible".
HWND FindControl(HWND root, int id) {
  std::vector<HWND> matches;
  {
    // The lock covers only the walk over the window table. The visibility checks below work on the
    // collected handles after it has been released.
    Lock lock;
    std::vector<HWND> pending{root};
    // Uses an index because the body appends to pending, which would invalidate iterators. The
    // list doubles as the queue that makes the search breadth first. The root itself is never
    // compared with the id, only its descendants are.
    for (size_t at = 0; at < pending.size(); ++at) {
      auto found = T().windows.find(reinterpret_cast<uintptr_t>(pending[at]));
      if (found == T().windows.end()) continue;
      for (HWND child : found->second->children) {
        auto each = T().windows.find(reinterpret_cast<uintptr_t>(child));
        if (each == T().windows.end()) continue;
        if (static_cast<int>(each->second->id) == id) matches.push_back(child);
        pending.push_back(child);
      }
    }
  }
  for (HWND match : matches) {
    if (IsWindowVisible(match)) return match;
  }
  return matches.empty() ? nullptr : matches.front();
}

// Turns a target into a window at the moment a step runs. On false, failure holds the reason. Only
// a control has to be visible; a window given by handle just has to exist, and for a screen point
// the result is whatever WindowFromPoint returns, without a check.
bool ResolveWindow(const Target& target, HWND* window, std::string* failure) {
  switch (target.kind) {
    case Target::Kind::kControl: {
      HWND root = ActiveRoot();
      if (root == nullptr) {
        *failure = "there is no active window";
        return false;
      }
      *window = FindControl(root, target.control_id);
      if (*window == nullptr) {
        *failure = "no control with id " + std::to_string(target.control_id) + " in " + DescribeWindow(root);
        return false;
      }
      // FindControl prefers a visible match, so arriving here with a hidden one means that every
      // match is hidden.
      if (!IsWindowVisible(*window)) {
        *failure = DescribeWindow(*window) + " is not visible";
        return false;
      }
      return true;
    }
    case Target::Kind::kWindow:
      if (!IsWindow(target.window)) {
        *failure = "the window no longer exists";
        return false;
      }
      *window = target.window;
      return true;
    case Target::Kind::kScreen:
    default: *window = WindowFromPoint(target.point); return true;
  }
}

// Finds the screen point for a pointer step: the point itself for a screen target, a given client
// point converted to screen coordinates, or else the middle of the client area. A client area of
// 200 by 80 gives (100, 40) before the conversion.
bool Locate(const Target& target, POINT* screen, std::string* failure) {
  if (target.kind == Target::Kind::kScreen) {
    *screen = target.point;
    return true;
  }
  HWND window;
  if (!ResolveWindow(target, &window, failure)) return false;
  if (target.has_point) {
    *screen = target.point;
    ClientToScreen(window, screen);
    return true;
  }
  RECT client;
  GetClientRect(window, &client);
  // A window without a client area has no middle to aim at there, so its outer rectangle is used.
  // That is already in screen coordinates and needs no conversion.
  if (IsRectEmpty(&client)) {
    RECT outer;
    GetWindowRect(window, &outer);
    *screen = POINT{(outer.left + outer.right) / 2, (outer.top + outer.bottom) / 2};
    return true;
  }
  *screen = POINT{client.right / 2, client.bottom / 2};
  ClientToScreen(window, screen);
  return true;
}

// Changes only the modifiers named in the mask, in the calling thread's key table. No key message
// is posted for them; code that reads the key state sees the change.
void SetModifiers(unsigned modifiers, bool down) {
  BYTE* keys = Current().keys;
  // Bit 0x80 is the one that means down. The other bits of the entry, such as the toggle bit, are
  // left as they are.
  auto set = [&](UINT key) { keys[key] = down ? static_cast<BYTE>(keys[key] | 0x80) : static_cast<BYTE>(keys[key] & ~0x80); };
  // The generic key and its left-hand variant are set together, so that code asking for either one
  // gets the same answer.
  if (modifiers & kCtrl) {
    set(VK_CONTROL);
    set(VK_LCONTROL);
  }
  if (modifiers & kShift) {
    set(VK_SHIFT);
    set(VK_LSHIFT);
  }
  if (modifiers & kAlt) {
    set(VK_MENU);
    set(VK_LMENU);
  }
}

// Builds the wParam of a mouse message from the key table. Alt has no MK_ flag, so handlers have
// to learn of it from the key state.
WPARAM KeyStateBits() {
  const BYTE* keys = Current().keys;
  WPARAM bits = 0;
  if (keys[VK_LBUTTON] & 0x80) bits |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) bits |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) bits |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) bits |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) bits |= MK_CONTROL;
  return bits;
}

// Records a button before its message is made, so that KeyStateBits reports the state after the
// event: a left press carries MK_LBUTTON and a left release does not. A double click message
// counts as a press, since it replaces the second button down.
void TrackButton(UINT message) {
  BYTE* keys = Current().keys;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: keys[VK_LBUTTON] |= 0x80; break;
    case WM_LBUTTONUP: keys[VK_LBUTTON] &= static_cast<BYTE>(~0x80); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: keys[VK_RBUTTON] |= 0x80; break;
    case WM_RBUTTONUP: keys[VK_RBUTTON] &= static_cast<BYTE>(~0x80); break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: keys[VK_MBUTTON] |= 0x80; break;
    case WM_MBUTTONUP: keys[VK_MBUTTON] &= static_cast<BYTE>(~0x80); break;
    default: break;
  }
}

using Locator = std::function<bool(POINT*, std::string*)>;

// A pointer gesture: locate the point, move there, then one button event
// per idle, then let the modifiers go.
Action Pointer(Locator locate, std::vector<UINT> events, unsigned modifiers) {
  struct State {
    Locator locate;
    std::vector<UINT> events;
    unsigned modifiers;
    size_t phase = 0;
    POINT screen{};
  };
  // The state is shared because std::function may be copied; with a copy of its own, each Action
  // would lose track of the phase reached.
  auto state = std::make_shared<State>(State{std::move(locate), std::move(events), modifiers});
  return [state](std::string* failure) {
    // Locating, pressing the modifiers and moving happen in the same call as the first button
    // event. Later events reuse the stored point, so the gesture stays put even if the window
    // moves in between.
    if (state->phase == 0) {
      // Returning true with failure filled in ends the step as failed, before any modifier or
      // button has been touched.
      if (!state->locate(&state->screen, failure)) return true;
      SetModifiers(state->modifiers, true);
      if (!MouseEvent(state->screen, WM_MOUSEMOVE, KeyStateBits(), failure)) return true;
    }
    // A plain click takes two calls, down and then up. A click with Ctrl takes three: down, up,
    // and a last one that lets Ctrl go, so that the release can still be handled with Ctrl down.
    // An empty event list, as Hover passes, skips this block and finishes in the first call.
    if (state->phase < state->events.size()) {
      const UINT event = state->events[state->phase++];
      TrackButton(event);
      MouseEvent(state->screen, event, KeyStateBits(), failure);
      // Without modifiers to let go, the last event ends the step (a loop
      // it closes leaves nothing behind).
      return !failure->empty() || (state->modifiers == kNoModifiers && state->phase == state->events.size());
    }
    SetModifiers(state->modifiers, false);
    return true;
  };
}

// Keeps a copy of the target and resolves it only when the gesture starts, so a step may aim at a
// control that an earlier step will create.
Locator TargetLocator(Target target) {
  return [target](POINT* screen, std::string* failure) { return Locate(target, screen, failure); };
}

// Runs sub-actions one after the other.
Action Sequence(std::vector<Action> parts) {
  auto state = std::make_shared<std::pair<std::vector<Action>, size_t>>(std::move(parts), 0);
  return [state](std::string* failure) {
    auto& [parts, at] = *state;
    // An empty list of parts is finished at once.
    if (at >= parts.size()) return true;
    const bool done = parts[at](failure);
    // A failure ends the whole sequence, and the parts after it are never started.
    if (!failure->empty()) return true;
    if (!done) return false;
    // The next part starts in a later call, which gives the message loop a turn in between. Select
    // depends on this: the combo box has to drop its list before the second part looks for a row
    // in it.
    ++at;
    return at == parts.size();
  };
}

// The window that takes keys: the focus, else the active window.
HWND KeyWindow(std::string* failure) {
  // Writes to failure only when neither window exists, so a caller may test the handle or the
  // text.
  HWND window = GetFocus();
  if (window == nullptr) window = GetActiveWindow();
  if (window == nullptr) *failure = "no window has the keyboard focus";
  return window;
}

// Posts to the thread that owns the window, with the present time and cursor position. If the
// window is no longer known, the key is dropped without a report.
void PostKey(HWND window, UINT message, UINT key, LPARAM lParam) {
  WindowPtr found = Lookup(window);
  if (found == nullptr) return;
  DWORD thread;
  {
    // The owner's thread is copied under the lock, which is let go before the cursor is read and
    // the message posted.
    Lock lock;
    thread = found->thread;
  }
  POINT cursor;
  GetCursorPos(&cursor);
  PostInput(thread, MSG{window, message, key, lParam, GetTickCount(), cursor});
}

// The key code KeyFor falls back on. Type then sends the character itself in the upper half of the
// key-down message's lParam.
constexpr UINT kPacket = 0xE7;

// The key that types a character, and whether Shift is needed.
std::pair<UINT, bool> KeyFor(char16_t c) {
  // Letter keys carry the code of the capital, so u'b' and u'B' both give 0x42 and differ only in
  // the Shift flag.
  if (c >= u'a' && c <= u'z') return {static_cast<UINT>(c - u'a' + 'A'), false};
  if (c >= u'A' && c <= u'Z') return {static_cast<UINT>(c), true};
  if (c >= u'0' && c <= u'9') return {static_cast<UINT>(c), false};
  switch (c) {
    case u'\r': return {VK_RETURN, false};
    case u'\t': return {VK_TAB, false};
    case u'\b': return {VK_BACK, false};
    case 0x1B: return {VK_ESCAPE, false};
    case u' ': return {VK_SPACE, false};
    case u'-': return {VK_OEM_MINUS, false};
    case u'.': return {VK_OEM_PERIOD, false};
    case u',': return {VK_OEM_COMMA, false};
    case u'=': return {VK_OEM_PLUS, false};
    // Characters without an entry above, such as an exclamation mark or an accented letter, are
    // sent as themselves instead of as a shifted key.
    default: return {kPacket, false};
  }
}

// Gives the class name in capitals, which is why the callers compare it with names such as
// "LISTBOX". The buffer holds 63 characters and the terminator.
std::string ClassKey(HWND window) {
  char16_t name[64];
  GetClassNameW(window, name, 64);
  return Narrow(UpperKey(name));
}

// The screen point at the middle of the part of `rect` (client coordinates
// of `window`) that `client` shows; false when none of it is shown.
bool ShownCentre(HWND window, const RECT& rect, const RECT& client, POINT* screen) {
  RECT shown;
  // Clipping comes first so that the point lies on a visible part. A row from 90 to 110 in a
  // client area 100 high is cut to 90 to 100 and is hit at 95, where its own middle, 100, would be
  // just outside.
  if (!IntersectRect(&shown, &rect, &client)) return false;
  *screen = POINT{(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2};
  ClientToScreen(window, screen);
  return true;
}

// A point in a list box's row, scrolling the row into view first.
bool ListRowPoint(HWND list, int index, POINT* screen, std::string* failure) {
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  // Also catches a list that answers LB_GETCOUNT with LB_ERR: the count is then -1, and no index
  // passes.
  if (index < 0 || index >= count) {
    *failure = "entry " + std::to_string(index) + " does not exist (the list has " + std::to_string(count) + ")";
    return false;
  }
  RECT row{};
  RECT client;
  GetClientRect(list, &client);
  // Scrolls only when the row is missing or partly outside the client area, so a row already in
  // full view is clicked where it stands.
  if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row)) == LB_ERR ||
      row.top < 0 || row.bottom > client.bottom || row.left < 0 || row.right > client.right) {
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    // Scrolling has moved the row, so its rectangle must be read again; the old one would point at
    // a different entry.
    if (SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&row)) == LB_ERR) {
      *failure = "the list gives no rectangle for entry " + std::to_string(index);
      return false;
    }
  }
  if (!ShownCentre(list, row, client, screen)) {
    *failure = "entry " + std::to_string(index) + " cannot be scrolled into view";
    return false;
  }
  return true;
}

// ShownCentre for callers that need a message: the text in what becomes the start of the failure.
bool RectPoint(HWND window, const RECT& rect, POINT* screen, std::string* failure, const std::string& what) {
  RECT client;
  GetClientRect(window, &client);
  if (!ShownCentre(window, rect, client, screen)) {
    *failure = what + " is not shown";
    return false;
  }
  return true;
}

// A target of the same kind at a point in its client area.
Target AtClientPoint(Target target, int client_x, int client_y) {
  // The flag tells Locate to take the point as client coordinates instead of using the middle of
  // the window.
  target.has_point = true;
  target.point = POINT{client_x, client_y};
  return target;
}

}  // namespace

// Holds only the id. The search for the control begins at ActiveRoot when the step runs, so the
// same target can mean different windows at different times.
Target Control(int id) {
  Target target;
  target.kind = Target::Kind::kControl;
  target.control_id = id;
  return target;
}

Target Control(int id, int client_x, int client_y) { return AtClientPoint(Control(id), client_x, client_y); }

// Searches now, not when a step runs, so it sees the windows as they are at the call. It follows
// the same root and visibility preference as the steps and gives null when there is no root or no
// match, but a hidden control may be returned.
HWND ControlWindow(int id) {
  HWND root = ActiveRoot();
  return root != nullptr ? FindControl(root, id) : nullptr;
}

Target Window(HWND window) {
  Target target;
  target.kind = Target::Kind::kWindow;
  target.window = window;
  return target;
}

Target Window(HWND window, int client_x, int client_y) { return AtClientPoint(Window(window), client_x, client_y); }

// Leaves has_point unset, because Locate checks the kind first and takes the point as screen
// coordinates.
Target ScreenPoint(int x, int y) {
  Target target;
  target.kind = Target::Kind::kScreen;
  target.point = POINT{x, y};
  return target;
}

void Click(const Target& target, unsigned modifiers) {
  Queue(When::kAsInput, "click " + DescribeTarget(target),
        Pointer(TargetLocator(target), {WM_LBUTTONDOWN, WM_LBUTTONUP}, modifiers));
}

// The second press is sent as WM_LBUTTONDBLCLK directly, so neither the double-click time nor the
// class style of the window decides whether a double click comes about.
void DoubleClick(const Target& target, unsigned modifiers) {
  Queue(When::kAsInput, "double click " + DescribeTarget(target),
        Pointer(TargetLocator(target), {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, modifiers));
}

void RightClick(const Target& target, unsigned modifiers) {
  Queue(When::kAsInput, "right click " + DescribeTarget(target),
        Pointer(TargetLocator(target), {WM_RBUTTONDOWN, WM_RBUTTONUP}, modifiers));
}

void RightDoubleClick(const Target& target, unsigned modifiers) {
  Queue(When::kAsInput, "right double click " + DescribeTarget(target),
        Pointer(TargetLocator(target), {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}, modifiers));
}

// Leaves the left button marked as down after the step, so that following Hover steps act as a
// drag. Release ends it, or ReleaseHeldInput does. The modifiers, in contrast, are let go at the
// end of this step.
void Press(const Target& target, unsigned modifiers) {
  Queue(When::kAsInput, "press " + DescribeTarget(target), Pointer(TargetLocator(target), {WM_LBUTTONDOWN}, modifiers));
}

// Releases wherever the pointer is when the step runs, not where it was when the step was queued.
void Release() {
  Queue(When::kAsInput, "release", Pointer([](POINT* screen, std::string*) { return GetCursorPos(screen) != FALSE; },
                           {WM_LBUTTONUP}, kNoModifiers));
}

void Release(const Target& target) {
  Queue(When::kAsInput, "release at " + DescribeTarget(target),
        Pointer(TargetLocator(target), {WM_LBUTTONUP}, kNoModifiers));
}

// With no button events the step is a single mouse move, which still carries the flags of the
// buttons held by an earlier Press.
void Hover(const Target& target) {
  Queue(When::kAsInput, "hover over " + DescribeTarget(target), Pointer(TargetLocator(target), {}, kNoModifiers));
}

// Spends two calls on each character: an even phase posts the key down and up, the odd one after
// it lets Shift go. "aB" therefore takes four calls, phases 0 to 3. Empty text ends in the first
// call.
void Type(std::u16string_view text) {
  auto chars = std::make_shared<std::u16string>(text);
  auto phase = std::make_shared<size_t>(0);
  Queue(When::kAsInput, "type \"" + Narrow(text) + "\"", [chars, phase](std::string* failure) {
    if (*phase >= chars->size() * 2) return true;
    const char16_t c = (*chars)[*phase / 2];
    const auto [key, shift] = KeyFor(c);
    // Shift is lifted one call after the key was posted, because posted messages are handled
    // later; clearing it at once would turn a capital into a small letter.
    if (*phase % 2 == 1) {
      if (shift) SetModifiers(kShift, false);
      ++*phase;
      return *phase >= chars->size() * 2;
    }
    // Looked up anew for each character, so a Tab in the text that moves the focus sends the rest
    // to the new window.
    HWND window = KeyWindow(failure);
    if (window == nullptr) return true;
    if (shift) SetModifiers(kShift, true);
    // For U+00E9 this gives 0x00E90000, and with the repeat count of 1 the message carries
    // 0x00E90001.
    const LPARAM extra = key == kPacket ? static_cast<LPARAM>(static_cast<uintptr_t>(c) << 16) : 0;
    PostKey(window, WM_KEYDOWN, key, 1 | extra);
    // A repeat count of 1 with bits 30 and 31 set, the standard form of a key-up: the key was down
    // before and is now being released.
    PostKey(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    ++*phase;
    return false;
  });
}

// Presses without releasing: the key and its modifiers stay down for the following steps until
// KeyUp or ReleaseHeldInput clears them.
void KeyDown(UINT virtual_key, unsigned modifiers) {
  Queue(When::kAsInput, "key down " + std::to_string(virtual_key), [virtual_key, modifiers](std::string* failure) {
    HWND window = KeyWindow(failure);
    if (window == nullptr) return true;
    SetModifiers(modifiers, true);
    // The mask keeps the index inside the 256 entries of the key table.
    Current().keys[virtual_key & 0xFF] |= 0x80;
    PostKey(window, (modifiers & kAlt) ? WM_SYSKEYDOWN : WM_KEYDOWN, virtual_key, 1);
    return true;
  });
}

void KeyUp(UINT virtual_key) {
  Queue(When::kAsInput, "key up " + std::to_string(virtual_key), [virtual_key](std::string* failure) {
    HWND window = KeyWindow(failure);
    if (window == nullptr) return true;
    // Read before any state is cleared below, so that a key released under Alt, or Alt itself,
    // still goes out as WM_SYSKEYUP.
    const bool alt = GetKeyState(VK_MENU) < 0;
    Current().keys[virtual_key & 0xFF] &= static_cast<BYTE>(~0x80);
    PostKey(window, alt ? WM_SYSKEYUP : WM_KEYUP, virtual_key, static_cast<LPARAM>(0xC0000001u));
    // Lets go of all three modifiers, whichever of them KeyDown had pressed, as this step is not
    // told which those were.
    SetModifiers(kCtrl | kShift | kAlt, false);
    return true;
  });
}

// Presses, releases and then lifts the modifiers, one phase per call. Without modifiers the second
// call is the last.
void Key(UINT virtual_key, unsigned modifiers) {
  auto phase = std::make_shared<int>(0);
  Queue(When::kAsInput, "key " + std::to_string(virtual_key), [virtual_key, modifiers, phase](std::string* failure) {
    BYTE* keys = Current().keys;
    const bool alt = (modifiers & kAlt) != 0;
    switch ((*phase)++) {
      case 0: {
        HWND window = KeyWindow(failure);
        if (window == nullptr) return true;
        SetModifiers(modifiers, true);
        keys[virtual_key & 0xFF] |= 0x80;
        PostKey(window, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, virtual_key, 1);
        return false;
      }
      case 1: {
        keys[virtual_key & 0xFF] &= static_cast<BYTE>(~0x80);
        // The key-down may have moved the focus or closed the window, so the target is looked up
        // again. Having no window left is no error here, which is why the failure text is cleared.
        HWND window = KeyWindow(failure);
        failure->clear();
        if (window != nullptr) {
          PostKey(window, alt ? WM_SYSKEYUP : WM_KEYUP, virtual_key, static_cast<LPARAM>(0xC0000001u));
        }
        return modifiers == kNoModifiers;
      }
      default: SetModifiers(modifiers, false); return true;
    }
  });
}

void Paste(std::u16string_view text) {
  auto copy = std::make_shared<std::u16string>(text);
  Queue(When::kAsInput, "paste \"" + Narrow(text) + "\"", [copy](std::string* failure) {
    // Asks for the real focus only; unlike the key steps, it does not fall back on the active
    // window.
    HWND window = GetFocus();
    if (window == nullptr) {
      *failure = "no window has the keyboard focus";
      return true;
    }
    if (!OpenClipboard(nullptr)) {
      *failure = "the clipboard is open elsewhere";
      return true;
    }
    EmptyClipboard();
    // The extra unit is for the terminating zero: "abc" takes 8 bytes. With GMEM_FIXED the handle
    // is itself the pointer, so no GlobalLock is needed.
    auto* block = static_cast<char16_t*>(GlobalAlloc(GMEM_FIXED, (copy->size() + 1) * sizeof(char16_t)));
    if (block != nullptr) {
      copy->copy(block, copy->size());
      block[copy->size()] = 0;
      SetClipboardData(CF_UNICODETEXT, block);
    }
    // Must come before WM_PASTE, since the receiving control has to open the clipboard itself.
    CloseClipboard();
    SendMessageW(window, WM_PASTE, 0, 0);
    return true;
  });
}

void Focus(const Target& target) {
  Queue(When::kAsInput, "focus " + DescribeTarget(target), [target](std::string* failure) {
    HWND window;
    if (!ResolveWindow(target, &window, failure)) return true;
    SetFocus(window);
    // SetFocus can be refused, or a handler may pass the focus on, so the outcome is checked
    // instead of assumed.
    if (GetFocus() != window) *failure = DescribeWindow(window) + " cannot take the focus";
    return true;
  });
}

void Select(const Target& control, int index, unsigned modifiers) {
  // The list's kind decides how its entry is reached; a combo box is first
  // dropped with a click of its own.
  struct State {
    Action inner;
  };
  auto state = std::make_shared<State>();
  Queue(When::kAsInput, "select entry " + std::to_string(index) + " of " + DescribeTarget(control),
        [state, control, index, modifiers](std::string* failure) {
          // The first call finds out what the control is and builds the gesture; later calls only
          // continue it. Checks against the number of entries therefore use the contents at the
          // time the step runs.
          if (!state->inner) {
            HWND window;
            if (!ResolveWindow(control, &window, failure)) return true;
            const std::string kind = ClassKey(window);
            if (kind == "LISTBOX" || kind == "COMBOLBOX") {
              state->inner = Pointer([window, index](POINT* p, std::string* f) { return ListRowPoint(window, index, p, f); },
                                     {WM_LBUTTONDOWN, WM_LBUTTONUP}, modifiers);
            } else if (kind == "COMBOBOX") {
              const LRESULT count = SendMessageW(window, CB_GETCOUNT, 0, 0);
              if (index < 0 || index >= count) {
                *failure = "entry " + std::to_string(index) + " does not exist (the list has " + std::to_string(count) + ")";
                return true;
              }
              Action drop = Pointer(
                  [window](POINT* p, std::string* f) {
                    COMBOBOXINFO info{};
                    info.cbSize = sizeof info;
                    // Aims at the drop button if the control reports one, and otherwise at the
                    // middle of the combo box.
                    if (SendMessageW(window, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)) &&
                        !IsRectEmpty(&info.rcButton)) {
                      return RectPoint(window, info.rcButton, p, f, "the combo box's button");
                    }
                    return Locate(Window(window), p, f);
                  },
                  {WM_LBUTTONDOWN, WM_LBUTTONUP}, kNoModifiers);
              Action pick = Pointer(
                  [window, index](POINT* p, std::string* f) {
                    COMBOBOXINFO info{};
                    info.cbSize = sizeof info;
                    const bool has_info = SendMessageW(window, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info)) != 0;
                    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
                    // Checked when the pick begins, after the click meant to open the list. The
                    // lowest two style bits hold the combo box type; a CBS_SIMPLE one shows its
                    // list permanently and is exempt.
                    if ((style & 3) != CBS_SIMPLE && !SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0)) {
                      *f = "the combo box did not drop its list";
                      return false;
                    }
                    // Given the list's window, the row is found and scrolled as in an ordinary
                    // list box. Without it, the position is worked out from the item height below.
                    if (has_info && info.hwndList != nullptr) return ListRowPoint(info.hwndList, index, p, f);
                    RECT dropped;
                    // This rectangle is in screen coordinates, so the computed point needs no
                    // conversion. With its top at 100, rows 16 high, first visible row 1 and index
                    // 3, y is 100 + 1 + 32 + 8 = 141.
                    SendMessageW(window, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
                    const int height = static_cast<int>(SendMessageW(window, CB_GETITEMHEIGHT, 0, 0));
                    const int top = static_cast<int>(SendMessageW(window, CB_GETTOPINDEX, 0, 0));
                    *p = POINT{(dropped.left + dropped.right) / 2, dropped.top + 1 + (index - top) * height + height / 2};
                    if (height <= 0 || p->y >= dropped.bottom || p->y < dropped.top) {
                      *f = "entry " + std::to_string(index) + " is not in the dropped list";
                      return false;
                    }
                    return true;
                  },
                  {WM_LBUTTONDOWN, WM_LBUTTONUP}, modifiers);
              const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
              // A list that is already open must not get the opening click, as that would close it
              // again.
              if ((style & 3) == CBS_SIMPLE || SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0)) {
                state->inner = pick;
              } else {
                state->inner = Sequence({drop, pick});
              }
            } else if (kind == "SYSTABCONTROL32") {
              const LRESULT count = SendMessageW(window, TCM_GETITEMCOUNT, 0, 0);
              if (index < 0 || index >= count) {
                *failure = "tab " + std::to_string(index) + " does not exist (the control has " + std::to_string(count) + ")";
                return true;
              }
              state->inner = Pointer(
                  [window, index](POINT* p, std::string* f) {
                    RECT rect{};
                    SendMessageW(window, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
                    return RectPoint(window, rect, p, f, "tab " + std::to_string(index));
                  },
                  {WM_LBUTTONDOWN, WM_LBUTTONUP}, modifiers);
            } else if (kind == "SYSLISTVIEW32") {
              const LRESULT count = SendMessageW(window, LVM_GETITEMCOUNT, 0, 0);
              if (index < 0 || index >= count) {
                *failure = "row " + std::to_string(index) + " does not exist (the list has " + std::to_string(count) + ")";
                return true;
              }
              state->inner = Pointer(
                  [window, index](POINT* p, std::string* f) {
                    // FALSE asks for the whole row to be visible, not just a part of it.
                    SendMessageW(window, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
                    RECT rect{};
                    // The message reads the wanted kind of rectangle from the left field before
                    // overwriting the structure, so this must be set before sending.
                    rect.left = LVIR_BOUNDS;
                    SendMessageW(window, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
                    return RectPoint(window, rect, p, f, "row " + std::to_string(index));
                  },
                  {WM_LBUTTONDOWN, WM_LBUTTONUP}, modifiers);
            } else {
              *failure = DescribeWindow(window) + " has no entries to select";
              return true;
            }
          }
          return state->inner(failure);
        });
}

void SelectTreeItem(const Target& tree, HTREEITEM__* item) {
  auto inner = std::make_shared<Action>();
  Queue(When::kAsInput, "select a tree item of " + DescribeTarget(tree), [inner, tree, item](std::string* failure) {
    if (!*inner) {
      HWND window;
      if (!ResolveWindow(tree, &window, failure)) return true;
      if (ClassKey(window) != "SYSTREEVIEW32") {
        *failure = DescribeWindow(window) + " is not a tree view";
        return true;
      }
      *inner = Pointer(
          [window, item](POINT* p, std::string* f) {
            // Asks the tree to bring the item into view first, since an item that is not visible
            // has no rectangle to report.
            SendMessageW(window, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
            RECT rect{};
            // The message expects the item handle in the first bytes of the rectangle it will
            // fill. Copying the bytes avoids writing through a pointer of another type.
            std::memcpy(&rect, &item, sizeof item);
            // TRUE asks for the rectangle of the item's text rather than the whole row, so the
            // click lands on the label.
            if (!SendMessageW(window, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&rect))) {
              *f = "the tree item is not shown";
              return false;
            }
            return RectPoint(window, rect, p, f, "the tree item");
          },
          {WM_LBUTTONDOWN, WM_LBUTTONUP}, kNoModifiers);
    }
    return (*inner)(failure);
  });
}

void ChooseMenuItem(UINT command) {
  // The action only ends the step. The choice itself travels in the step's is_menu_choice and
  // menu_command fields.
  Queue(When::kAsInput, "choose menu item " + std::to_string(command), [](std::string*) { return true; }, true,
        command);
}

// Clicks an arrow once per line, towards the start for a negative count and towards the end for a
// positive one. Three lines make six button events at one point.
void Scroll(const Target& scroll_bar, int lines) {
  auto inner = std::make_shared<Action>();
  Queue(When::kAsInput, "scroll " + DescribeTarget(scroll_bar) + " by " + std::to_string(lines),
        [inner, scroll_bar, lines](std::string* failure) {
          // Tested before the target is resolved, so scrolling by nothing succeeds even when the
          // scroll bar does not exist.
          if (lines == 0) return true;
          if (!*inner) {
            HWND window;
            if (!ResolveWindow(scroll_bar, &window, failure)) return true;
            const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
            const bool control = ClassKey(window) == "SCROLLBAR";
            Locator arrow = [window, style, control, lines](POINT* p, std::string* f) {
              if (control) {
                RECT client;
                GetClientRect(window, &client);
                // Half the arrow's length, 17 / 2 = 8. In a vertical bar 100 high, scrolling down
                // hits y = 100 - 1 - 8 = 91 and scrolling up hits y = 8.
                const int half = GetSystemMetrics(SM_CXHSCROLL) / 2;
                if (style & SBS_VERT) {
                  *p = POINT{client.right / 2, lines < 0 ? half : client.bottom - 1 - half};
                } else {
                  *p = POINT{lines < 0 ? half : client.right - 1 - half, client.bottom / 2};
                }
                ClientToScreen(window, p);
                return true;
              }
              if (!(style & WS_VSCROLL)) {
                *f = DescribeWindow(window) + " has no scroll bar";
                return false;
              }
              RECT client;
              // The window's own bar lies outside the client area, to the right of it, so the
              // point is 8 beyond the client's right edge.
              GetClientRect(window, &client);
              *p = POINT{client.right + 8, lines < 0 ? 8 : client.bottom - 9};
              ClientToScreen(window, p);
              return true;
            };
            std::vector<UINT> events;
            for (int i = 0; i < std::abs(lines); ++i) {
              events.push_back(WM_LBUTTONDOWN);
              events.push_back(WM_LBUTTONUP);
            }
            *inner = Pointer(arrow, events, kNoModifiers);
          }
          return (*inner)(failure);
        });
}

// Lets time pass while the thread's timers keep firing. With 100 ms starting at 1000 and a timer
// due at 1030, it sleeps 30, returns false so that the loop can deliver the timer, and sleeps the
// remainder in a later call.
void Wait(DWORD milliseconds) {
  auto end = std::make_shared<uint64_t>(0);
  Queue(When::kAtIdle, "wait " + std::to_string(milliseconds) + " ms", [end, milliseconds](std::string*) {
    const uint64_t now = GetTickCount64();
    // The clock starts when the step first runs, not when it is queued; 0 marks a wait that has
    // not begun.
    if (*end == 0) *end = now + milliseconds;
    const ThreadState& state = Current();
    // Without timers this stays beyond any end time, and the step sleeps through in one go.
    uint64_t next = UINT64_MAX;
    for (const Timer& timer : state.timers) next = std::min(next, timer.due);
    if (next <= *end) {
      if (next > now) Sleep(static_cast<DWORD>(next - now));
      return false;
    }
    if (*end > now) Sleep(static_cast<DWORD>(*end - now));
    return true;
  });
}

void RunUntilIdle() {
  // The empty action is enough: an idle step is not run before the queue has gone idle, so later
  // steps are held back until then.
  Queue(When::kAtIdle, "run until idle", [](std::string*) { return true; });
}

void Run(std::function<void()> action, std::string description) {
  auto code = std::make_shared<std::function<void()>>(std::move(action));
  Queue(When::kAtIdle, std::move(description), [code](std::string*) {
    // From here until the flag is cleared, Queue inserts behind this step instead of appending, so
    // what the code queues runs before the steps already waiting.
    t_inserting = true;
    t_inserted = 0;
    (*code)();
    t_inserting = false;
    t_inserted = 0;
    return true;
  });
}

// Counts the calling thread's steps only, as do the other functions here that go through
// Current().
size_t PendingSteps() { return Current().steps.size(); }

void ClearSteps() { Current().steps.clear(); }

std::string Failure() { return Current().failure; }

void ClearFailure() {
  ThreadState& state = Current();
  state.failure.clear();
  // Starts the message count afresh as well, so messages handled before the failure no longer
  // weigh on what follows.
  state.since_idle = 0;
}

// A limit of 0 is raised to 1.
void SetMessageLimit(unsigned limit) { Current().limit = std::max(1u, limit); }

}  // namespace standin::ui

namespace standin::ui::detail {

// Lets go of whatever earlier steps left pressed, such as a Press without a Release. The result is
// true if a button or an ordinary key was down; modifiers alone are cleared but do not count.
bool ReleaseHeldInput() {
  ThreadState& state = Current();
  bool released = false;
  POINT cursor;
  GetCursorPos(&cursor);
  const std::pair<UINT, UINT> buttons[] = {{VK_LBUTTON, WM_LBUTTONUP}, {VK_RBUTTON, WM_RBUTTONUP}, {VK_MBUTTON, WM_MBUTTONUP}};
  for (const auto& [key, up] : buttons) {
    if (!(state.keys[key] & 0x80)) continue;
    // Cleared before the event is sent, so that KeyStateBits no longer reports this button.
    // Modifiers are still marked as down at this point and show up in the flags.
    state.keys[key] &= static_cast<BYTE>(~0x80);
    std::string ignored;
    MouseEvent(cursor, up, KeyStateBits(), &ignored);
    released = true;
  }
  // Starts at 8 because the codes below include the mouse buttons, which have been dealt with
  // above.
  for (UINT key = 8; key < 256; ++key) {
    if (!(state.keys[key] & 0x80)) continue;
    state.keys[key] &= static_cast<BYTE>(~0x80);
    // Modifiers are lifted without a message, matching SetModifiers, which posts none when it
    // presses them.
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || (key >= VK_LSHIFT && key <= VK_RMENU)) continue;
    std::string ignored;
    if (HWND window = KeyWindow(&ignored)) PostKey(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    released = true;
  }
  return released;
}

}  // namespace standin::ui::detail
