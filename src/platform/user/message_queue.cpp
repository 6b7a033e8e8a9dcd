// Message queues of the window system: posting, retrieval in the order
// posted, input, the script's input, WM_PAINT, WM_TIMER; dispatching and
// translation; timers on the kernel clock; the idle point where the other
// scripted steps run; modal loops; and the limit that stops a thread which
// never idles.

#include <algorithm>
#include <optional>

#include "platform/kernel/kernel.h"
#include "platform/user/user_internal.h"

namespace standin::ui::detail {

namespace {

DWORD ThisThread() {
  thread_local DWORD id = GetCurrentThreadId();
  return id;
}

std::shared_ptr<ThreadState> StateFor(DWORD thread) {
  Lock lock;
  auto& slot = T().threads[thread];
  if (slot == nullptr) {
    slot = std::make_shared<ThreadState>();
    slot->id = thread;
  }
  return slot;
}

bool InRange(UINT first, UINT last, UINT message) {
  return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool MatchesWindow(HWND filter, HWND window) {
  if (filter == nullptr) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return window == nullptr;
  return window == filter || IsChild(filter, window);
}

// The first window of the thread, parents before children in z-order, that
// asks for WM_PAINT.
HWND FindPaintWindow(DWORD thread, HWND filter) {
  Lock lock;
  std::vector<HWND> pending = TopLevels();
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty()) {
    HWND each = pending.back();
    pending.pop_back();
    auto found = T().windows.find(reinterpret_cast<uintptr_t>(each));
    if (found == T().windows.end()) continue;
    const Window& window = *found->second;
    if (!(window.style & WS_VISIBLE)) continue;
    if (window.thread == thread && !window.destroying && NeedsPaint(window)) {
      if (filter == nullptr || each == filter || IsChild(filter, each)) return each;
    }
    pending.insert(pending.end(), window.children.rbegin(), window.children.rend());
  }
  return nullptr;
}

bool TakeFrom(std::deque<MSG>& queue, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  for (auto at = queue.begin(); at != queue.end(); ++at) {
    if (!InRange(first, last, at->message) || !MatchesWindow(filter, at->hwnd)) continue;
    *out = *at;
    if (remove) queue.erase(at);
    return true;
  }
  return false;
}

// Posted messages, then input (mouse events routed as they are reached),
// then WM_QUIT.
bool TakeQueued(ThreadState& state, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  {
    std::lock_guard hold(state.queue_lock);
    if (TakeFrom(state.posted, out, filter, first, last, remove)) return true;
  }
  // Mouse events are routed when the loop reaches them. Routing sends
  // messages, which may take input themselves: an entry that moved or went
  // restarts the walk.
  for (size_t index = 0; index < state.input.size();) {
    if (state.input[index].hwnd == kRawMouse) {
      const LPARAM stamp = state.input[index].lParam;
      MSG routed = state.input[index];
      const bool kept = ResolveMouse(&routed);
      if (index >= state.input.size() || state.input[index].hwnd != kRawMouse || state.input[index].lParam != stamp) {
        index = 0;
        continue;
      }
      if (!kept) {
        state.input.erase(state.input.begin() + static_cast<std::ptrdiff_t>(index));
        continue;
      }
      state.input[index] = routed;
    }
    const MSG& each = state.input[index];
    if (InRange(first, last, each.message) && MatchesWindow(filter, each.hwnd)) {
      // Routing may have posted messages; those come first.
      {
        std::lock_guard hold(state.queue_lock);
        if (TakeFrom(state.posted, out, filter, first, last, remove)) return true;
      }
      *out = each;
      if (remove) state.input.erase(state.input.begin() + static_cast<std::ptrdiff_t>(index));
      return true;
    }
    ++index;
  }
  std::lock_guard hold(state.queue_lock);
  if (state.quit && InRange(first, last, WM_QUIT)) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(state.quit_code), 0, GetTickCount(), {}};
    if (remove) state.quit = false;
    return true;
  }
  return false;
}

// What the window system makes when nothing is queued: WM_PAINT for a
// window with an invalid area, then WM_TIMER of the timer due first, then
// WM_MOUSEHOVER.
bool TakeSynthesised(ThreadState& state, MSG* out, HWND filter, UINT first, UINT last, bool remove) {
  if (InRange(first, last, WM_PAINT)) {
    HWND paint = FindPaintWindow(state.id, filter);
    if (paint != nullptr) {
      *out = MSG{paint, WM_PAINT, 0, 0, GetTickCount(), {}};
      return true;
    }
  }
  const uint64_t now = GetTickCount64();
  if (InRange(first, last, WM_TIMER)) {
    Timer* due = nullptr;
    for (Timer& timer : state.timers) {
      if (timer.due > now || !MatchesWindow(filter, timer.window)) continue;
      if (due == nullptr || timer.due < due->due) due = &timer;
    }
    if (due != nullptr) {
      *out = MSG{due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), GetTickCount(), {}};
      if (remove) due->due = now + due->period;
      return true;
    }
  }
  if (state.hover_tracking != nullptr && now >= state.hover_due && InRange(first, last, WM_MOUSEHOVER) &&
      MatchesWindow(filter, state.hover_tracking)) {
    POINT point;
    GetCursorPos(&point);
    ScreenToClient(state.hover_tracking, &point);
    *out = MSG{state.hover_tracking, WM_MOUSEHOVER, 0, PointToLParam(point.x, point.y), GetTickCount(), {}};
    if (remove) state.hover_tracking = nullptr;
    return true;
  }
  return false;
}

// The idle point of a menu loop takes a menu-choice step; any other step
// first closes the menu with nothing chosen.
ModalFrame* InnermostMenu(ThreadState& state) {
  if (state.modal.empty() || state.modal.back()->kind != ModalFrame::Kind::kMenu) return nullptr;
  return state.modal.back();
}

// Runs the next scripted step, or the part of it that is due; true when
// there was one.
bool RunStep(ThreadState& state, IdleKind kind) {
  if (state.steps.empty()) return false;
  state.since_idle = 0;
  Step& step = state.steps.front();
  ModalFrame* menu = kind == IdleKind::kModal ? InnermostMenu(state) : nullptr;
  if (step.is_menu_choice) {
    if (menu == nullptr) {
      FailRun("step " + std::to_string(step.number) + " (" + step.description + "): no menu is open");
      return true;
    }
    menu->ended = true;
    menu->result = static_cast<INT_PTR>(step.menu_command);
    state.steps.pop_front();
    return true;
  }
  if (menu != nullptr) {
    menu->ended = true;
    menu->result = 0;
    return true;
  }
  std::string failure;
  const int number = step.number;
  const std::string description = step.description;
  // The action may queue further steps (Run steps do), which go after it.
  std::function<bool(std::string*)> action = step.action;
  const bool done = action(&failure);
  if (!failure.empty()) {
    FailRun("step " + std::to_string(number) + " (" + description + "): " + failure);
    return true;
  }
  if (done && !state.steps.empty() && state.steps.front().number == number) state.steps.pop_front();
  return true;
}

// The user acts while the thread is busy, as a user does: when the next
// step is input and the queue holds no posted or input message, the step
// runs at once, so that what it produces comes ahead of WM_PAINT and
// WM_TIMER. A repeating timer and a repaint that never leave the queue
// empty then cannot hold back a release the script has queued. True when
// a step ran.
bool RunInputStep(ThreadState& state, IdleKind kind) {
  if (!state.failure.empty() || state.steps.empty() || !state.steps.front().is_input || !state.input.empty()) {
    return false;
  }
  {
    std::lock_guard hold(state.queue_lock);
    if (!state.posted.empty()) return false;
  }
  return RunStep(state, kind);
}

// True when a filter range takes keyboard or mouse messages: a loop that
// looks only for a message of its own (an alert it posted) is not waiting
// for the user.
bool TakesInput(UINT first, UINT last) {
  auto overlaps = [&](UINT low, UINT high) { return first <= high && last >= low; };
  return (first == 0 && last == 0) || overlaps(WM_KEYFIRST, WM_KEYLAST) || overlaps(WM_MOUSEFIRST, WM_MOUSELAST);
}

// One retrieval in the order of Windows: posted messages, input and
// WM_QUIT; then the script's next input (loops that run steps, `script`,
// and take input); then WM_PAINT, WM_TIMER and WM_MOUSEHOVER, which are
// made only when nothing else is there. A failed run takes only what was
// queued.
bool Retrieve(ThreadState& state, MSG* out, HWND filter, UINT first, UINT last, bool remove,
              std::optional<IdleKind> script) {
  const bool failed = !state.failure.empty();
  if (failed && state.failure_budget == 0) return false;
  bool found = TakeQueued(state, out, filter, first, last, remove);
  if (!found && script.has_value() && TakesInput(first, last) && RunInputStep(state, *script)) {
    found = TakeQueued(state, out, filter, first, last, remove);
  }
  if (!found && !failed) found = TakeSynthesised(state, out, filter, first, last, remove);
  if (!found) return false;
  {
    Lock lock;
    out->pt = T().cursor_pos;
  }
  if (remove) {
    if (failed) {
      --state.failure_budget;
    } else if (++state.since_idle > state.limit) {
      FailRun(std::to_string(state.limit) + " messages without idling; the last was " + MessageName(out->message) +
              " to " + DescribeWindow(out->hwnd));
    }
  }
  return true;
}

}  // namespace

std::shared_ptr<ThreadState> CurrentThreadState() { return StateFor(ThisThread()); }

ThreadState& Current() { return *CurrentThreadState(); }

std::shared_ptr<ThreadState> ThreadStateOf(DWORD thread) {
  Lock lock;
  auto found = T().threads.find(thread);
  return found == T().threads.end() ? nullptr : found->second;
}

void PostInput(DWORD thread, const MSG& msg) {
  std::shared_ptr<ThreadState> state = StateFor(thread == 0 ? ThisThread() : thread);
  if (state->id == ThisThread()) {
    state->input.push_back(msg);
    return;
  }
  std::lock_guard hold(state->queue_lock);
  state->posted.push_back(msg);
  state->queue_signal.notify_all();
}

void FailRun(std::string reason) {
  ThreadState& state = Current();
  if (!state.failure.empty()) return;
  state.failure = std::move(reason);
  state.failure_budget = 10000;
  state.steps.clear();
}

bool RunFailed() { return !Current().failure.empty(); }

bool NeedsPaint(const Window& window) { return window.has_update || window.internal_paint; }

void DropTimers(HWND window) {
  ThreadState& state = Current();
  state.timers.erase(std::remove_if(state.timers.begin(), state.timers.end(),
                                    [window](const Timer& timer) { return timer.window == window; }),
                     state.timers.end());
  if (state.hover_tracking == window) state.hover_tracking = nullptr;
  if (state.leave_tracking == window) state.leave_tracking = nullptr;
}

bool RunIdle(IdleKind kind) {
  ThreadState& state = Current();
  state.since_idle = 0;
  if (!state.failure.empty()) {
    if (ReleaseHeldInput()) return true;
    bool ended = false;
    for (ModalFrame* frame : state.modal) {
      if (!frame->ended) {
        frame->ended = true;
        frame->result = -1;
        ended = true;
      }
    }
    return ended;
  }
  if (RunStep(state, kind)) return true;
  if (ReleaseHeldInput()) return true;
  // A capture that outlives its button is let go, as the user's next move
  // would; a tracking loop waiting on it then ends.
  if (state.capture != nullptr) {
    ReleaseCapture();
    return true;
  }
  if (kind == IdleKind::kModal && !state.modal.empty()) {
    CancelModal(*state.modal.back());
    return true;
  }
  return false;
}

void RunModalLoop(ModalFrame& frame, HWND dialog) {
  std::shared_ptr<ThreadState> keep = CurrentThreadState();
  ThreadState& state = *keep;
  state.modal.push_back(&frame);
  while (!frame.ended) {
    if (!state.failure.empty()) {
      frame.ended = true;
      frame.result = -1;
      break;
    }
    MSG msg;
    if (!Retrieve(state, &msg, nullptr, 0, 0, true, IdleKind::kModal)) {
      if (RunIdle(IdleKind::kModal)) continue;
      frame.ended = true;
      frame.result = frame.kind == ModalFrame::Kind::kDialog ? IDCANCEL : 0;
      break;
    }
    state.last_message = msg;
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      frame.ended = true;
      frame.result = 0;
      break;
    }
    if (dialog != nullptr && IsWindow(dialog) && IsDialogMessageW(dialog, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  state.modal.erase(std::remove(state.modal.begin(), state.modal.end(), &frame), state.modal.end());
}

}  // namespace standin::ui::detail

using namespace standin::ui::detail;

namespace standin::ui {

void DispatchPending() {
  std::shared_ptr<ThreadState> keep = CurrentThreadState();
  MSG msg;
  while (Retrieve(*keep, &msg, nullptr, 0, 0, true, std::nullopt)) {
    keep->last_message = msg;
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  keep->since_idle = 0;
}

}  // namespace standin::ui

extern "C" {

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD thread = GetCurrentThreadId();
  if (window == HWND_BROADCAST) {
    std::vector<HWND> tops;
    {
      EnsureSystem();
      Lock lock;
      tops = TopLevels();
    }
    for (HWND each : tops) PostMessageW(each, message, wParam, lParam);
    return TRUE;
  }
  if (window != nullptr) {
    WindowPtr target = Get(window);
    if (target == nullptr) return FALSE;
    Lock lock;
    if (target->thread != 0) thread = target->thread;
  }
  std::shared_ptr<ThreadState> state = StateFor(thread);
  MSG msg{window, message, wParam, lParam, GetTickCount(), {}};
  std::lock_guard hold(state->queue_lock);
  state->posted.push_back(msg);
  state->queue_signal.notify_all();
  return TRUE;
}

BOOL PostThreadMessageW(DWORD thread_id, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadState> state = ThreadStateOf(thread_id);
  if (state == nullptr) {
    if (thread_id != GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    state = CurrentThreadState();
  }
  std::lock_guard hold(state->queue_lock);
  state->posted.push_back(MSG{nullptr, message, wParam, lParam, GetTickCount(), {}});
  state->queue_signal.notify_all();
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  ThreadState& state = Current();
  std::lock_guard hold(state.queue_lock);
  state.quit = true;
  state.quit_code = exit_code;
}

BOOL PeekMessageW(LPMSG msg, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<ThreadState> keep = CurrentThreadState();
  const bool take = (remove & PM_REMOVE) != 0;
  if (Retrieve(*keep, msg, window, filter_min, filter_max, take, IdleKind::kPeek)) {
    if (take) keep->last_message = *msg;
    return TRUE;
  }
  if (RunIdle(IdleKind::kPeek) && Retrieve(*keep, msg, window, filter_min, filter_max, take, IdleKind::kPeek)) {
    if (take) keep->last_message = *msg;
    return TRUE;
  }
  return FALSE;
}

BOOL GetMessageW(LPMSG msg, HWND window, UINT filter_min, UINT filter_max) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::shared_ptr<ThreadState> keep = CurrentThreadState();
  for (;;) {
    if (Retrieve(*keep, msg, window, filter_min, filter_max, true, IdleKind::kGet)) {
      keep->last_message = *msg;
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    if (RunIdle(IdleKind::kGet)) continue;
    if (!keep->failure.empty()) {
      SetLastError(ERROR_CANCELLED);
      return -1;
    }
    // Nothing will come: the run is over for this loop.
    *msg = MSG{nullptr, WM_QUIT, 0, 0, GetTickCount(), {}};
    return FALSE;
  }
}

BOOL WaitMessage() {
  std::shared_ptr<ThreadState> keep = CurrentThreadState();
  for (;;) {
    MSG msg;
    if (Retrieve(*keep, &msg, nullptr, 0, 0, false, IdleKind::kGet)) return TRUE;
    if (!RunIdle(IdleKind::kGet)) return FALSE;
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  const auto key = static_cast<UINT>(msg->wParam);
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  char16_t c = 0;
  if (key == 0xE7) {  // VK_PACKET: the character rides in the high word
    c = static_cast<char16_t>(HIWORD(static_cast<uintptr_t>(msg->lParam)));
  } else if (key >= 'A' && key <= 'Z') {
    if (control) {
      c = static_cast<char16_t>(key - 'A' + 1);
    } else {
      c = static_cast<char16_t>((shift != caps) ? key : key - 'A' + 'a');
    }
  } else if (key >= '0' && key <= '9') {
    static const char16_t kShifted[] = u")!@#$%^&*(";
    c = shift ? kShifted[key - '0'] : static_cast<char16_t>(key);
  } else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) {
    c = static_cast<char16_t>(u'0' + (key - VK_NUMPAD0));
  } else {
    switch (key) {
      case VK_SPACE: c = u' '; break;
      case VK_RETURN: c = control ? 0x0A : 0x0D; break;
      case VK_BACK: c = 0x08; break;
      case VK_TAB: c = 0x09; break;
      case VK_ESCAPE: c = 0x1B; break;
      case VK_OEM_MINUS: c = shift ? u'_' : u'-'; break;
      case VK_OEM_PLUS: c = shift ? u'+' : u'='; break;
      case VK_OEM_COMMA: c = shift ? u'<' : u','; break;
      case VK_OEM_PERIOD: c = shift ? u'>' : u'.'; break;
      case VK_DECIMAL: c = u'.'; break;
      case VK_SUBTRACT: c = u'-'; break;
      case VK_ADD: c = u'+'; break;
      case VK_MULTIPLY: c = u'*'; break;
      case VK_DIVIDE: c = u'/'; break;
      default: break;
    }
  }
  if (c == 0) return FALSE;
  const UINT char_message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  PostMessageW(msg->hwnd, char_message, c, msg->lParam & 0xFFFF);
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    ThreadState& state = Current();
    const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    const bool live = std::any_of(state.timers.begin(), state.timers.end(), [&](const Timer& timer) {
      return timer.window == msg->hwnd && timer.id == msg->wParam && timer.proc == proc;
    });
    if (live) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  WindowPtr target = GetOwn(msg->hwnd);
  if (target == nullptr) return 0;
  WNDPROC procedure;
  {
    Lock lock;
    procedure = target->proc;
  }
  return CallProc(target, procedure, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessagePos() {
  const MSG& last = Current().last_message;
  return MAKELONG(static_cast<WORD>(last.pt.x), static_cast<WORD>(last.pt.y));
}

LONG GetMessageTime() { return static_cast<LONG>(Current().last_message.time); }

DWORD GetQueueStatus(UINT flags) {
  ThreadState& state = Current();
  UINT status = 0;
  {
    std::lock_guard hold(state.queue_lock);
    if (!state.posted.empty()) status |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  }
  for (const MSG& msg : state.input) {
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) status |= QS_KEY;
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) status |= QS_MOUSEMOVE;
    if ((msg.message > WM_MOUSEMOVE && msg.message <= WM_MOUSELAST) ||
        (msg.message > WM_NCMOUSEMOVE && msg.message <= WM_NCRBUTTONDBLCLK)) {
      status |= QS_MOUSEBUTTON;
    }
  }
  if (FindPaintWindow(state.id, nullptr) != nullptr) status |= QS_PAINT;
  const uint64_t now = GetTickCount64();
  for (const Timer& timer : state.timers) {
    if (timer.due <= now) status |= QS_TIMER;
  }
  status &= flags;
  return MAKELONG(static_cast<WORD>(status), static_cast<WORD>(status));
}

BOOL InSendMessage() { return FALSE; }

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  if (window != nullptr && GetOwn(window) == nullptr) return 0;
  ThreadState& state = Current();
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  if (window == nullptr) {
    // A thread timer: a fresh id unless an existing thread timer is named.
    const bool existing = std::any_of(state.timers.begin(), state.timers.end(), [&](const Timer& timer) {
      return timer.window == nullptr && timer.id == id;
    });
    if (!existing) id = state.next_thread_timer++;
  }
  const uint64_t due = GetTickCount64() + elapse;
  for (Timer& timer : state.timers) {
    if (timer.window == window && timer.id == id) {
      timer.period = elapse;
      timer.proc = procedure;
      timer.due = due;
      return window != nullptr && id == 0 ? 1 : id;
    }
  }
  state.timers.push_back(Timer{window, id, elapse, procedure, due});
  return window != nullptr && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  ThreadState& state = Current();
  auto found = std::find_if(state.timers.begin(), state.timers.end(),
                            [&](const Timer& timer) { return timer.window == window && timer.id == id; });
  if (found == state.timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  state.timers.erase(found);
  return TRUE;
}

}  // extern "C"
