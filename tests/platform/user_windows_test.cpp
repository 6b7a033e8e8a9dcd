// Contract of the window core: creation and destruction messages, the tree
// and z-order, slots, subclassing, geometry, and handles that are never
// reused.
#include <gtest/gtest.h>

#include <thread>

#include "user_fixture.h"

namespace {

using tqdx::test::UserTest;

class WindowCoreTest : public UserTest {};

TEST_F(WindowCoreTest, CreationAndDestructionSendTheirMessagesInOrder) {
  HWND top = Make(WS_OVERLAPPEDWINDOW, 10, 10, 300, 200);
  ASSERT_NE(top, nullptr);
  // The message list passed to Messages is a filter, so others sent during creation do not disturb
  // the comparison. WM_GETMINMAXINFO precedes WM_NCCREATE for this framed top-level window and is
  // absent for the child below.
  EXPECT_EQ(Messages({top}, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));

  ClearLog();
  HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, top, 7);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Messages({child}, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  // The parent hears of the new child once it exists.
  ASSERT_EQ(Messages({top}, {WM_PARENTNOTIFY}).size(), 1u);

  // Created before the log is cleared, so the log holds what destruction sends and nothing from
  // creation. Three levels are needed to tell the two directions apart.
  HWND grandchild = Make(WS_CHILD, 0, 0, 10, 10, child, 8);
  ClearLog();
  ASSERT_TRUE(DestroyWindow(top));
  // WM_DESTROY parents first, WM_NCDESTROY children first.
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& each : Log()) {
    if (each.message == WM_DESTROY || each.message == WM_NCDESTROY) order.emplace_back(each.window, each.message);
  }
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{top, WM_DESTROY},
                                                       {child, WM_DESTROY},
                                                       {grandchild, WM_DESTROY},
                                                       {grandchild, WM_NCDESTROY},
                                                       {child, WM_NCDESTROY},
                                                       {top, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(grandchild));
}

TEST_F(WindowCoreTest, AWindowThatRefusesCreationIsNotLeftBehind) {
  struct Case {
    UINT message;
    LRESULT answer;
  };
  // The two messages refuse in different ways: WM_NCCREATE by FALSE, WM_CREATE by -1, since 0
  // there means to go on.
  for (const Case& c : {Case{WM_NCCREATE, FALSE}, Case{WM_CREATE, -1}}) {
    SCOPED_TRACE(c.message);
    // Answers stay in force until removed. Left in place, the WM_NCCREATE refusal would stop the
    // second case before it reached WM_CREATE.
    Answers().clear();
    Answers()[c.message] = c.answer;
    ClearLog();
    EXPECT_EQ(Make(WS_POPUP, 0, 0, 10, 10), nullptr);
    ASSERT_FALSE(Log().empty());
    // Make returned null, so the handle is taken from the first message the window received.
    EXPECT_FALSE(IsWindow(Log().front().window));
    EXPECT_EQ(Messages({}, {WM_NCDESTROY}).size(), 1u);
  }
}

TEST_F(WindowCoreTest, ChildrenStackInCreationOrderWhichIsTabOrder) {
  HWND parent = Make(WS_POPUP, 0, 0, 200, 200);
  HWND first = Make(WS_CHILD, 0, 0, 10, 10, parent, 1);
  HWND second = Make(WS_CHILD, 0, 0, 10, 10, parent, 2);
  HWND third = Make(WS_CHILD, 0, 0, 10, 10, parent, 3);
  // A new child goes below its siblings, so the one created first is on top and GW_HWNDNEXT walks
  // in creation order.
  EXPECT_EQ(GetTopWindow(parent), first);
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  EXPECT_EQ(GetWindow(third, GW_HWNDPREV), second);
  EXPECT_EQ(GetWindow(second, GW_HWNDLAST), third);
  EXPECT_EQ(GetWindow(third, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetParent(second), parent);
  EXPECT_TRUE(IsChild(parent, third));

  // Raising one moves it to the top; a popup's parent is its owner.
  ASSERT_TRUE(SetWindowPos(third, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_EQ(GetTopWindow(parent), third);
  // The owner is given as a child window, but what is recorded is the top-level window above it.
  // The checks below therefore expect parent and not second, and ownership does not make the popup
  // a child.
  HWND popup = Make(WS_POPUP, 0, 0, 10, 10, second);
  EXPECT_EQ(GetParent(popup), parent);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), parent);
  EXPECT_FALSE(IsChild(parent, popup));
}

TEST_F(WindowCoreTest, SlotsKeepTheirValuesAndRefuseIndexesOutOfRange) {
  HWND window = Make(WS_POPUP, 0, 0, 10, 10);
  // Setting a slot returns its previous value, which is 0 for one not written before.
  EXPECT_EQ(SetWindowLongPtrW(window, GWLP_USERDATA, 0x1234), 0);
  EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 0x1234);
  // The class gives 16 extra bytes: two pointer slots.
  EXPECT_EQ(SetWindowLongPtrW(window, 8, 77), 0);
  EXPECT_EQ(GetWindowLongPtrW(window, 8), 77);
  // A slot takes 8 bytes, so 8 is the last index that fits into 16. Index 9 would end at byte 17,
  // and 16 and 100 start outside altogether.
  for (int index : {9, 16, 100}) {
    SCOPED_TRACE(index);
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(window, index), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(SetWindowLongPtrW(window, index, 5), 0);
  }
  // Style changes are announced before and after.
  ClearLog();
  SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_BORDER));
  EXPECT_EQ(Messages({window}), (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), WS_POPUP | WS_BORDER);
}

// A three-level subclass chain: each level sees the message on its way
// down and the answer on its way back through CallWindowProcW.
std::vector<std::string> g_chain;
// Each level keeps the procedure it replaced: entry 0 holds the class procedure, entry 1
// ChainProc<0> and entry 2 ChainProc<1>.
WNDPROC g_saved[3];

// The saved procedure is looked up by level, so each instance calls the one installed before it.
// On the way down a level adds 1 to wParam, and on the way back it appends its own number as a
// digit: 9 becomes 90, then 901, then 9012. Other messages pass through unchanged.
template <int Level>
LRESULT CALLBACK ChainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_USER + 5) return CallWindowProcW(g_saved[Level], window, message, wParam, lParam);
  g_chain.push_back("enter " + std::to_string(Level));
  const LRESULT below = CallWindowProcW(g_saved[Level], window, message, wParam + 1, lParam);
  g_chain.push_back("leave " + std::to_string(Level));
  return below * 10 + Level;
}

TEST_F(WindowCoreTest, ThreeLevelSubclassChainRunsOutsideIn) {
  HWND window = Make(WS_POPUP, 0, 0, 10, 10);
  Answers()[WM_USER + 5] = 9;
  g_chain.clear();
  // Installed from the inside out: the last one set is the first to see a message.
  g_saved[0] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChainProc<0>)));
  g_saved[1] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChainProc<1>)));
  g_saved[2] = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ChainProc<2>)));
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)), &ChainProc<2>);
  ClearLog();
  // The answer gathers one digit per level on the way back: 9, then 0, 1, 2.
  EXPECT_EQ(SendMessageW(window, WM_USER + 5, 0, 0), 9012);
  EXPECT_EQ(g_chain, (std::vector<std::string>{"enter 2", "enter 1", "enter 0", "leave 0", "leave 1", "leave 2"}));
  // The class procedure at the bottom saw what the three levels added.
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].wParam, 3u);
  // Restoring the saved procedures unwinds the chain.
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_saved[2]));
  // The order is the reverse of installing. Each saved value is the next procedure inward, so the
  // class procedure in entry 0 has to be put back last.
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_saved[1]));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_saved[0]));
  g_chain.clear();
  EXPECT_EQ(SendMessageW(window, WM_USER + 5, 0, 0), 9);
  EXPECT_TRUE(g_chain.empty());
}

TEST_F(WindowCoreTest, HandlesAreNeverReusedAndDeadOnesFailEveryCall) {
  HWND dead = Make(WS_POPUP, 0, 0, 10, 10);
  ASSERT_TRUE(DestroyWindow(dead));
  // Fifty rounds of creating and destroying give a freed handle many chances to come back.
  for (int i = 0; i < 50; ++i) {
    HWND fresh = Make(WS_POPUP, 0, 0, 10, 10);
    ASSERT_NE(fresh, dead);
    DestroyWindow(fresh);
  }
  RECT rect;
  char16_t text[8];
  // Each function returns true when its call reports failure in its own way, be it 0 or FALSE. The
  // error code is the same for all of them and is checked in the loop.
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"SendMessageW", [&] { return SendMessageW(dead, WM_USER, 0, 0) == 0; }},
      {"PostMessageW", [&] { return PostMessageW(dead, WM_USER, 0, 0) == FALSE; }},
      {"SetWindowTextW", [&] { return SetWindowTextW(dead, u"x") == FALSE; }},
      {"GetWindowTextW", [&] { return GetWindowTextW(dead, text, 8) == 0; }},
      {"GetWindowRect", [&] { return GetWindowRect(dead, &rect) == FALSE; }},
      {"GetWindowLongPtrW", [&] { return GetWindowLongPtrW(dead, GWLP_USERDATA) == 0; }},
      {"ShowWindow", [&] { return ShowWindow(dead, SW_SHOW) == FALSE; }},
      {"SetTimer", [&] { return SetTimer(dead, 1, 100, nullptr) == 0; }},
      {"DestroyWindow", [&] { return DestroyWindow(dead) == FALSE; }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    // Cleared for each call so that the code left by the one before cannot pass for this one's.
    SetLastError(0);
    EXPECT_TRUE(call());
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  }
}

// A window that destroys itself while handling a message still finishes
// the message (its memory stays until the call returns).
LRESULT CALLBACK SelfDestroyingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1) {
    // Read before the window is destroyed, because a dead handle returns 0 for its slots and the
    // counter would be lost.
    auto* counter = reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    DestroyWindow(window);
    // The handle is dead at once; the call goes on.
    if (!IsWindow(window) && counter != nullptr) ++*counter;
    return 42;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(WindowCoreTest, AWindowDestroyedInItsOwnMessageIsFreedAfterwards) {
  HWND window = Make(WS_POPUP, 0, 0, 10, 10);
  // Lives on the test's stack, and the window holds just its address. It counts how often the
  // procedure ran to its end.
  int counter = 0;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&counter));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SelfDestroyingProc));
  // A message posted before the window goes is dropped when it comes.
  ASSERT_TRUE(PostMessageW(window, WM_USER + 1, 0, 0));
  // A sent message runs at once, ahead of the posted one still waiting in the queue. That one then
  // finds its window gone, so the counter stays at 1 after dispatching.
  EXPECT_EQ(SendMessageW(window, WM_USER + 1, 0, 0), 42);
  EXPECT_EQ(counter, 1);
  EXPECT_FALSE(IsWindow(window));
  standin::ui::DispatchPending();
  EXPECT_EQ(counter, 1);
}

TEST_F(WindowCoreTest, WindowsOfAnotherThreadTakeOnlyPostedMessages) {
  HWND window = Make(WS_POPUP, 0, 0, 10, 10);
  // These start with values other than the expected ones, so a call that did not run cannot look
  // like a correct result.
  LRESULT sent = -1;
  DWORD send_error = 0;
  BOOL posted = FALSE;
  BOOL destroyed = TRUE;
  std::thread other([&] {
    SetLastError(0);
    sent = SendMessageW(window, WM_USER + 2, 0, 0);
    // The last error belongs to the thread that made the call, so it has to be read here and not
    // after the join.
    send_error = GetLastError();
    posted = PostMessageW(window, WM_USER + 3, 5, 6);
    destroyed = DestroyWindow(window);
  });
  // Joining first makes the results written by the other thread readable without a race.
  other.join();
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(send_error, ERROR_WINDOW_OF_OTHER_THREAD);
  EXPECT_TRUE(posted);
  EXPECT_FALSE(destroyed);
  ClearLog();
  // Dispatching happens on the thread that owns the window. The posted message arrives there,
  // while the refused one has left nothing in the queue.
  standin::ui::DispatchPending();
  EXPECT_EQ(Messages({window}, {WM_USER + 2, WM_USER + 3}), (std::vector<UINT>{WM_USER + 3}));
}

TEST_F(WindowCoreTest, ClientAreasFollowTheFrameStyles) {
  struct Case {
    DWORD style;
    DWORD ex_style;
    RECT client;
  };
  // The window is 200 by 100 and each row shows what the style takes off: a border 1 pixel a side,
  // a sizing frame 4, a client edge 2, and scroll bars 17 at the right and bottom. A caption takes
  // 6 from the width and 29 from the height.
  const Case cases[] = {
      {WS_POPUP, 0, {0, 0, 200, 100}},
      {WS_POPUP | WS_BORDER, 0, {0, 0, 198, 98}},
      {WS_POPUP | WS_CAPTION, 0, {0, 0, 194, 71}},
      {WS_POPUP | WS_THICKFRAME, 0, {0, 0, 192, 92}},
      {WS_POPUP, WS_EX_CLIENTEDGE, {0, 0, 196, 96}},
      {WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, {0, 0, 183, 83}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    HWND window = Make(c.style, 100, 50, 200, 100, nullptr, 0, c.ex_style);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, c.client.right);
    EXPECT_EQ(client.bottom, c.client.bottom);
    DestroyWindow(window);
  }
}

TEST_F(WindowCoreTest, NestedChildrenMapToTheScreenThroughTheirParents) {
  HWND top = Make(WS_POPUP | WS_BORDER, 100, 50, 400, 300);
  HWND child = Make(WS_CHILD, 10, 20, 200, 100, top, 1);
  HWND grandchild = Make(WS_CHILD, 5, 6, 50, 40, child, 2);
  POINT point{1, 2};
  ASSERT_TRUE(ClientToScreen(grandchild, &point));
  // Screen position of the top window, its 1-pixel border, the offsets of the two children and the
  // point itself, which makes 117. The vertical sum is 79.
  EXPECT_EQ(point.x, 100 + 1 + 10 + 5 + 1);
  EXPECT_EQ(point.y, 50 + 1 + 20 + 6 + 2);
  RECT rect;
  GetWindowRect(grandchild, &rect);
  // The left edge is the same sum without the point's own 1. The bottom is the top edge at 77 plus
  // the height of 40.
  EXPECT_EQ(rect.left, 116);
  EXPECT_EQ(rect.bottom, 77 + 40);
  POINT back = point;
  ASSERT_TRUE(ScreenToClient(grandchild, &back));
  EXPECT_EQ(back.x, 1);
  EXPECT_EQ(back.y, 2);
  // Moving the parent carries its children.
  MoveWindow(top, 0, 0, 400, 300, FALSE);
  GetWindowRect(grandchild, &rect);
  // With the top window at 0 this leaves the border and the two offsets: 1 + 10 + 5.
  EXPECT_EQ(rect.left, 16);
}

TEST_F(WindowCoreTest, ClassesAreFoundByNameWithoutCaseAndRefuseTwins) {
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  // Predefined classes are found without an instance, unlike the local class registered below.
  EXPECT_TRUE(GetClassInfoExW(nullptr, WC_DIALOG, &info));
  EXPECT_EQ(info.lpfnWndProc, &DefDlgProcW);
  EXPECT_EQ(info.cbWndExtra, DLGWINDOWEXTRA);
  // A class of no instance and not global is found only through its instance.
  HINSTANCE module = GetModuleHandleW(nullptr);
  WNDCLASSEXW local{};
  local.cbSize = sizeof local;
  local.lpfnWndProc = DefWindowProcW;
  local.hInstance = module;
  local.lpszClassName = u"LocalClass";
  ASSERT_NE(RegisterClassExW(&local), 0);
  EXPECT_FALSE(GetClassInfoExW(nullptr, u"localclass", &info));
  EXPECT_TRUE(GetClassInfoExW(module, u"localclass", &info));
  SetLastError(0);
  // A second registration of the same name for the same instance is refused and the first one
  // stays in use.
  EXPECT_EQ(RegisterClassExW(&local), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  HWND window = CreateWindowExW(0, u"LOCALCLASS", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, module, nullptr);
  ASSERT_NE(window, nullptr);
  // A class cannot go while a window of it exists, so the window is destroyed before the second
  // attempt, which succeeds.
  EXPECT_FALSE(UnregisterClassW(u"LocalClass", module));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(window);
  EXPECT_TRUE(UnregisterClassW(u"LocalClass", module));
  SetLastError(0);
  // Shows that unregistering took effect: the spelling registered at first no longer creates a
  // window.
  EXPECT_EQ(CreateWindowExW(0, u"LocalClass", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, module, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

}  // namespace
