// Contract of the message queue: retrieval order (the script's input
// included), nested sends, timers on the fake clock, polling loops that
// let the script go on, and the limit on a thread that never idles.
#include <gtest/gtest.h>

#include "user_fixture.h"

namespace {

using standin::ui::DialogTemplateBuilder;
using tqdx::test::AddDialog;
using tqdx::test::UserTest;
namespace ui = standin::ui;

class MessageQueueTest : public UserTest {
 protected:
  // Runs a plain message loop until the script is spent; GetMessageW's last
  // answer.
  static BOOL RunLoop() {
    MSG msg;
    BOOL answer;
    while ((answer = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return answer;
  }
};

// The first time the pointer reaches the window, it leaves one message of
// each kind pending at once.
struct Pending {
  std::vector<std::pair<UINT, WPARAM>> seen;
  bool armed = true;
};
Pending g_pending;

LRESULT CALLBACK OrderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETCURSOR:
      if (g_pending.armed) {
        g_pending.armed = false;
        SetTimer(window, 1, 100, nullptr);
        standin::AdvanceFakeClock(100);
        InvalidateRect(window, nullptr, FALSE);
        PostMessageW(window, WM_USER, 0, 0);
        PostMessageW(window, WM_PAINT, 1, 0);
      }
      return TRUE;
    case WM_USER:
    case WM_MOUSEMOVE: g_pending.seen.emplace_back(message, wParam & 1); break;
    case WM_TIMER:
      g_pending.seen.emplace_back(message, 0);
      KillTimer(window, 1);
      break;
    case WM_PAINT:
      g_pending.seen.emplace_back(message, wParam);
      if (wParam == 1) return 0;  // a posted WM_PAINT leaves the window invalid
      break;
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MessageQueueTest, PostedThenInputThenPaintThenTimers) {
  HWND window = Make(WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
  standin::ui::DispatchPending();  // the first paint of the new window
  g_pending = Pending{};
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OrderProc));
  ui::Hover(ui::Window(window));
  EXPECT_EQ(RunLoop(), FALSE);
  EXPECT_EQ(ui::Failure(), "");
  EXPECT_EQ(g_pending.seen, (std::vector<std::pair<UINT, WPARAM>>{
                                {WM_USER, 0}, {WM_PAINT, 1}, {WM_MOUSEMOVE, 0}, {WM_PAINT, 0}, {WM_TIMER, 0}}));
}

// Nested sends: each send runs the target's procedure at once, inside the
// sender's.
std::vector<std::string> g_trace;
HWND g_other;

LRESULT CALLBACK PingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message < WM_USER + 1 || message > WM_USER + 3) return DefWindowProcW(window, message, wParam, lParam);
  const std::string name = std::to_string(message - WM_USER);
  g_trace.push_back("enter " + name);
  LRESULT answer = static_cast<LRESULT>(message - WM_USER);
  if (message == WM_USER + 1) answer += 10 * SendMessageW(g_other, WM_USER + 2, 0, 0);
  if (message == WM_USER + 2) answer += 10 * SendMessageW(reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_USERDATA)), WM_USER + 3, 0, 0);
  g_trace.push_back("leave " + name);
  return answer;
}

TEST_F(MessageQueueTest, SendsNestInsideTheSendersProcedure) {
  HWND first = Make(WS_POPUP, 0, 0, 10, 10);
  g_other = Make(WS_POPUP, 0, 0, 10, 10);
  SetWindowLongPtrW(g_other, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(first));
  SetWindowLongPtrW(first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PingProc));
  SetWindowLongPtrW(g_other, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PingProc));
  g_trace.clear();
  EXPECT_EQ(SendMessageW(first, WM_USER + 1, 0, 0), 321);
  EXPECT_EQ(g_trace, (std::vector<std::string>{"enter 1", "enter 2", "enter 3", "leave 3", "leave 2", "leave 1"}));
}

std::vector<std::pair<WPARAM, DWORD>> g_ticks;

LRESULT CALLBACK TickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) g_ticks.emplace_back(wParam, GetTickCount());
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MessageQueueTest, WaitStopsAtEachDueTimer) {
  HWND window = Make(WS_POPUP, 0, 0, 10, 10);
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TickProc));
  g_ticks.clear();
  const DWORD start = GetTickCount();
  ASSERT_EQ(SetTimer(window, 1, 100, nullptr), 1u);
  ASSERT_EQ(SetTimer(window, 2, 250, nullptr), 2u);
  ui::Wait(1000);
  EXPECT_EQ(RunLoop(), FALSE);
  EXPECT_EQ(GetTickCount() - start, 1000u);
  std::vector<std::pair<WPARAM, DWORD>> expected;
  for (DWORD at = 100; at <= 1000; at += 50) {
    if (at % 100 == 0) expected.emplace_back(1, start + at);
    if (at % 250 == 0) expected.emplace_back(2, start + at);
  }
  EXPECT_EQ(g_ticks, expected);
  EXPECT_EQ(std::count_if(g_ticks.begin(), g_ticks.end(), [](const auto& t) { return t.first == 1; }), 10);
}

int g_proc_ticks = 0;
void CALLBACK CountingTimer(HWND window, UINT, UINT_PTR id, DWORD) {
  if (++g_proc_ticks == 3) KillTimer(window, id);
}

TEST_F(MessageQueueTest, ATimerProcedureRunsUntilItsTimerIsKilled) {
  g_proc_ticks = 0;
  const UINT_PTR id = SetTimer(nullptr, 0, 100, &CountingTimer);
  ASSERT_NE(id, 0u);
  ui::Wait(1000);
  RunLoop();
  EXPECT_EQ(g_proc_ticks, 3);
  EXPECT_FALSE(KillTimer(nullptr, id));
}

// A press-and-hold loop that polls PeekMessageW until the release posts
// WM_APP + 2, stepping on every WM_TIMER.
int g_steps = 0;
bool g_loop_ended = false;

LRESULT CALLBACK HoldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) {
    SetTimer(window, 2, 100, nullptr);
    for (;;) {
      MSG msg;
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) continue;
      if (msg.message == WM_APP + 2) break;
      if (msg.message == WM_TIMER && msg.hwnd == window) ++g_steps;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    KillTimer(window, 2);
    g_loop_ended = true;
    return 0;
  }
  if (message == WM_LBUTTONUP) PostMessageW(window, WM_APP + 2, 0, 0);
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MessageQueueTest, APollingLoopLetsTheScriptGoOn) {
  struct Case {
    const char* name;
    bool wait_and_release;
    int steps;
  };
  for (const Case& c : {Case{"held one second", true, 10}, Case{"released by the spent script", false, 0}}) {
    SCOPED_TRACE(c.name);
    HWND window = Make(WS_POPUP | WS_VISIBLE, 100, 100, 50, 50);
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HoldProc));
    g_steps = 0;
    g_loop_ended = false;
    ui::Press(ui::Window(window));
    if (c.wait_and_release) {
      ui::Wait(1000);
      ui::Release();
    }
    EXPECT_EQ(RunLoop(), FALSE);
    EXPECT_TRUE(g_loop_ended);
    EXPECT_EQ(g_steps, c.steps);
    EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0);
    EXPECT_EQ(ui::Failure(), "");
    DestroyWindow(window);
  }
}

// A press held on a window that never lets its queue empty: the press
// starts a repeating timer of 50 ms; each tick steps (and repaints) the
// window, and both a step and a paint take 60 ms, so after each of them a
// paint and a due timer wait together. At the third tick the script
// releases the button. The window waits for the release in a loop of its
// own (GetMessageW or PeekMessageW) or, as a control of a modal dialog, in
// the dialog's loop; the release ends the press and the dialog.
enum class HeldLoop { kGetMessage, kPeekMessage, kModalDialog };
struct HeldPress {
  HeldLoop loop = HeldLoop::kGetMessage;
  bool pressed = false;
  int ticks = 0;
  std::vector<UINT> seen;  // from the press to the release
};
HeldPress g_held;
constexpr UINT_PTR kRepeat = 1;
constexpr int kHeldId = 50;

// A loop of the window's own until the capture goes.
void RunHeldLoop(HWND window) {
  MSG msg;
  while (GetCapture() == window) {
    const BOOL got = g_held.loop == HeldLoop::kGetMessage ? GetMessageW(&msg, nullptr, 0, 0)
                                                          : PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    if (got < 0 || (got == 0 && g_held.loop == HeldLoop::kGetMessage) || !ui::Failure().empty()) break;
    if (got == 0) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

LRESULT CALLBACK HeldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      g_held.pressed = true;
      g_held.seen.push_back(message);
      SetCapture(window);
      SetTimer(window, kRepeat, 50, nullptr);
      InvalidateRect(window, nullptr, FALSE);
      if (g_held.loop != HeldLoop::kModalDialog) RunHeldLoop(window);
      return 0;
    case WM_LBUTTONUP:
      g_held.seen.push_back(message);
      g_held.pressed = false;
      KillTimer(window, kRepeat);
      ReleaseCapture();
      if (g_held.loop == HeldLoop::kModalDialog) EndDialog(GetParent(window), 7);
      return 0;
    case WM_TIMER:
      g_held.seen.push_back(message);
      if (++g_held.ticks == 3) ui::Release();
      InvalidateRect(window, nullptr, FALSE);
      standin::AdvanceFakeClock(60);
      return 0;
    case WM_PAINT: {
      if (g_held.pressed) g_held.seen.push_back(message);
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      standin::AdvanceFakeClock(60);
      EndPaint(window, &paint);
      return 0;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_F(MessageQueueTest, TheScriptsInputComesBeforePaintsAndPaintsBeforeTimersInEveryLoop) {
  WNDCLASSEXW held{};
  held.cbSize = sizeof held;
  held.lpfnWndProc = HeldProc;
  held.lpszClassName = u"HeldWindow";
  ASSERT_NE(RegisterClassExW(&held), 0);
  AddDialog(60, DialogTemplateBuilder(WS_POPUP | WS_VISIBLE, 0, 0, 200, 100)
                    .Control(u"HeldWindow", u"", kHeldId, WS_CHILD | WS_VISIBLE, 10, 10, 50, 20)
                    .Extended());
  struct Case {
    const char* name;
    HeldLoop loop;
  };
  for (const Case& c : {Case{"a GetMessageW loop of the window's own", HeldLoop::kGetMessage},
                        Case{"a PeekMessageW loop of the window's own", HeldLoop::kPeekMessage},
                        Case{"the loop of a modal dialog", HeldLoop::kModalDialog}}) {
    SCOPED_TRACE(c.name);
    g_held = HeldPress{};
    g_held.loop = c.loop;
    if (c.loop == HeldLoop::kModalDialog) {
      ui::Press(ui::Control(kHeldId));
      EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(60), nullptr, PlainDialogProc, 0), 7);
    } else {
      HWND window = CreateWindowExW(0, u"HeldWindow", u"", WS_POPUP | WS_VISIBLE, 100, 100, 50, 50, nullptr,
                                    nullptr, nullptr, nullptr);
      ui::Press(ui::Window(window));
      EXPECT_EQ(RunLoop(), FALSE);
      DestroyWindow(window);
    }
    EXPECT_EQ(ui::Failure(), "");
    // Once a tick has stepped, its repaint and the next tick wait together:
    // the paint comes first. The release the third tick queued comes ahead
    // of both.
    EXPECT_EQ(g_held.seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_PAINT, WM_TIMER, WM_PAINT, WM_TIMER, WM_PAINT,
                                              WM_TIMER, WM_LBUTTONUP}));
    EXPECT_EQ(GetKeyState(VK_LBUTTON) & 0x8000, 0);
    ui::ClearFailure();
  }
}

// A peek for a message of the caller's own (a page looking for an alert it
// posted while it handles OK) is not waiting for the user: its idle point
// runs one step, and the click behind that step stays queued until a loop
// that takes input comes.
TEST_F(MessageQueueTest, APeekForAMessageOfItsOwnTakesNoInputAheadOfItsIdlePoint) {
  HWND window = Make(WS_POPUP | WS_VISIBLE, 100, 100, 50, 50);
  standin::ui::DispatchPending();
  int ran = 0;
  ui::Run([&] { ++ran; });
  ui::Click(ui::Window(window));
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, window, WM_APP, WM_APP, PM_NOREMOVE));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(HIWORD(GetQueueStatus(QS_MOUSEBUTTON)), 0u);
  ClearLog();
  EXPECT_EQ(RunLoop(), FALSE);
  EXPECT_EQ(Messages({window}, {WM_LBUTTONDOWN, WM_LBUTTONUP}), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(ui::Failure(), "");
}

LRESULT CALLBACK NeverValidatesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) return 0;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(MessageQueueTest, AThreadThatNeverIdlesFailsTheRunNamingWindowAndMessage) {
  HWND window = Make(WS_POPUP, 0, 0, 10, 10);
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NeverValidatesProc));
  ShowWindow(window, SW_SHOW);
  ui::Click(ui::Window(window));  // taken ahead of the paints, which never end
  EXPECT_EQ(RunLoop(), -1);
  const std::string failure = ui::Failure();
  EXPECT_NE(failure.find("100000 messages without idling"), std::string::npos) << failure;
  EXPECT_NE(failure.find("WM_PAINT"), std::string::npos) << failure;
  EXPECT_NE(failure.find("LoggingWindow"), std::string::npos) << failure;
  EXPECT_EQ(ui::PendingSteps(), 0u);
}

TEST_F(MessageQueueTest, FiltersTakeOnlyMatchingMessages) {
  HWND parent = Make(WS_POPUP, 0, 0, 10, 10);
  HWND child = Make(WS_CHILD, 0, 0, 5, 5, parent, 1);
  HWND other = Make(WS_POPUP, 0, 0, 10, 10);
  PostMessageW(other, WM_USER + 1, 0, 0);
  PostMessageW(child, WM_USER + 2, 0, 0);
  PostMessageW(parent, WM_APP, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, parent, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u);  // a child's message matches its parent
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, parent);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
