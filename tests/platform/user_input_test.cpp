// Contract of focus and mouse routing: focus messages in order, the hit
// test from the deepest window up (HTTRANSPARENT, HTERROR, hidden and
// disabled windows), capture, and the desktop's metrics and task bar.
#include <gtest/gtest.h>

#include <cstring>

#include "user_fixture.h"

namespace {

using tqdx::test::LoggedMessage;
using tqdx::test::UserTest;
namespace ui = standin::ui;

class FocusAndMouseTest : public UserTest {
 protected:
  // Queued steps play while this loop pumps messages, so they must be set up before the call. It
  // stops when GetMessageW returns 0 or -1; no test here posts a quit message, so the end of the
  // script has to stop it.
  static void RunScript() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  // Who got the button press of the last script run.
  static std::vector<HWND> Pressed() {
    // Reads the shared log, so a test must call ClearLog before its script or older presses count
    // too. Windows of the button class do not write to this log.
    std::vector<HWND> out;
    for (const auto& each : Log()) {
      if (each.message == WM_LBUTTONDOWN) out.push_back(each.window);
    }
    return out;
  }
};

TEST_F(FocusAndMouseTest, KillFocusComesBeforeSetFocus) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 200, 200);
  HWND first = Make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, 1);
  HWND second = Make(WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, top, 2);
  // Gives the focus to a known window first; the log is then cleared so that only the change to
  // the second window remains in it.
  ASSERT_NE(SetFocus(first), first);
  ClearLog();
  EXPECT_EQ(SetFocus(second), first);
  std::vector<LoggedMessage> focus;
  for (const auto& each : Log()) {
    if (each.message == WM_KILLFOCUS || each.message == WM_SETFOCUS) focus.push_back(each);
  }
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_EQ(focus[0].window, first);
  EXPECT_EQ(focus[0].message, static_cast<UINT>(WM_KILLFOCUS));
  // Each message names the other party in wParam: the window losing the focus is told who gets it,
  // and the one gaining it is told who had it.
  EXPECT_EQ(reinterpret_cast<HWND>(focus[0].wParam), second);
  EXPECT_EQ(focus[1].window, second);
  EXPECT_EQ(focus[1].message, static_cast<UINT>(WM_SETFOCUS));
  EXPECT_EQ(reinterpret_cast<HWND>(focus[1].wParam), first);
  EXPECT_EQ(GetFocus(), second);

  // A disabled window cannot take the focus; disabling the focus drops it.
  EnableWindow(first, FALSE);
  // A refused SetFocus returns null and leaves the focus where it was.
  EXPECT_EQ(SetFocus(first), nullptr);
  EXPECT_EQ(GetFocus(), second);
  // Disabling the window that holds the focus does not pass it on; nobody has it afterwards.
  EnableWindow(second, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
}

// A transparent, disabled or hidden front window lets the search go on to the window behind it.
// HTERROR ends the search instead: nobody gets the press and there is one beep.
TEST_F(FocusAndMouseTest, AClickReachesTheDeepestWindowThatClaimsThePoint) {
  // A back window, a front sibling over part of it with a child of its own.
  struct Case {
    const char* name;
    LRESULT front_hit;      // the front child's answer to WM_NCHITTEST
    bool front_disabled;
    bool front_hidden;
    int expected;           // 0 nobody, 1 front child, 2 back, 3 top
    int beeps;
  };
  const Case cases[] = {
      {"front child", HTCLIENT, false, false, 1, 0},
      {"transparent front child", HTTRANSPARENT, false, false, 2, 0},
      {"front child answering HTERROR", HTERROR, false, false, 0, 1},
      {"disabled front child", HTCLIENT, true, false, 2, 0},
      {"hidden front child", HTCLIENT, false, true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND top = Make(WS_POPUP | WS_VISIBLE, 100, 100, 300, 200);
    HWND back = Make(WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, top, 10);
    // Created as a child of back, so a press that passes it by lands on back.
    HWND front = Make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, back, 11);
    HitTests().clear();
    // The answers are keyed by window handle, so they are set again for the new windows of each
    // case.
    HitTests()[front] = c.front_hit;
    if (c.front_disabled) EnableWindow(front, FALSE);
    if (c.front_hidden) ShowWindow(front, SW_HIDE);
    const int beeps = ui::BeepCount();
    ClearLog();
    // The top window starts at (100, 100), so this is point (50, 50) inside it, which both back
    // and front cover.
    ui::Click(ui::ScreenPoint(150, 150));
    RunScript();
    EXPECT_EQ(ui::Failure(), "");
    // Indexed by the case's expected value; the null at index 0 only fills the place, since 0 is
    // handled apart.
    const std::vector<HWND> windows{nullptr, front, back, top};
    EXPECT_EQ(Pressed(), c.expected == 0 ? std::vector<HWND>{} : std::vector<HWND>{windows[c.expected]});
    // The beep counter is not reset between cases, so the difference is compared.
    EXPECT_EQ(ui::BeepCount() - beeps, c.beeps);
    // Removes the whole tree, as the next case puts its windows at the same spot.
    DestroyWindow(top);
  }
}

TEST_F(FocusAndMouseTest, TheCursorIsSetBeforeTheButtonAndCaptureTakesEverything) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 400, 400);
  HWND left = Make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, 1);
  HWND right = Make(WS_CHILD | WS_VISIBLE, 200, 0, 100, 100, top, 2);
  ClearLog();
  ui::Click(ui::Window(left));
  RunScript();
  // One click is three inputs, a move, a press and a release, and each one is preceded by its own
  // hit test and WM_SETCURSOR.
  EXPECT_EQ(Messages({left}, {WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}),
            (std::vector<UINT>{WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONDOWN,
                               WM_NCHITTEST, WM_SETCURSOR, WM_LBUTTONUP}));
  // With the capture, a press over another window still goes to the captor,
  // in its client coordinates, without hit tests.
  SetCapture(left);
  ClearLog();
  ui::Click(ui::Window(right, 10, 10));
  RunScript();
  // While the mouse is captured, the window under the pointer receives no message at all.
  EXPECT_TRUE(Messages({right}).empty());
  const auto presses = Pressed();
  ASSERT_EQ(presses, std::vector<HWND>{left});
  for (const auto& each : Log()) {
    if (each.message == WM_LBUTTONDOWN) {
      // The right window starts at x = 200 and the click is 10 inside it. Seen from the captor at
      // x = 0 that is 210, outside its own width of 100.
      EXPECT_EQ(GET_X_LPARAM(each.lParam), 210);
    }
  }
  EXPECT_TRUE(Messages({left}, {WM_NCHITTEST}).empty());
}

// Unlike a disabled child, a disabled top-level window has no window behind it to take the press,
// so the click is answered with a beep.
TEST_F(FocusAndMouseTest, AClickOnADisabledOwnerBeepsAndGoesNowhere) {
  HWND owner = Make(WS_POPUP | WS_VISIBLE, 0, 0, 400, 400);
  EnableWindow(owner, FALSE);
  const int beeps = ui::BeepCount();
  ClearLog();
  ui::Click(ui::ScreenPoint(50, 50));
  RunScript();
  EXPECT_TRUE(Pressed().empty());
  EXPECT_EQ(ui::BeepCount() - beeps, 1);
}

TEST_F(FocusAndMouseTest, ADoubleClickNeedsAClassThatAsksForIt) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  HWND asks = Make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, top, 1);  // CS_DBLCLKS
  HWND plain = CreateWindowExW(0, kTestButton, u"", WS_CHILD | WS_VISIBLE, 150, 0, 100, 100, top,
                               reinterpret_cast<HMENU>(2), nullptr, nullptr);
  ASSERT_NE(plain, nullptr);
  // The plain class's presses are seen through a logging subclass.
  static WNDPROC button = nullptr;
  // Static because the replacement procedure must convert to a plain function pointer and so
  // cannot capture locals. Being static, the list has to be emptied before use.
  static std::vector<UINT> plain_seen;
  plain_seen.clear();
  button = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      plain, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // The down, up and double-click messages have consecutive numbers, so a range check covers
        // exactly these three.
        if (message >= WM_LBUTTONDOWN && message <= WM_LBUTTONDBLCLK) plain_seen.push_back(message);
        // Passes everything on to the class's own procedure, so the button still takes and
        // releases the capture as usual.
        return CallWindowProcW(button, window, message, wParam, lParam);
      })));
  ClearLog();
  ui::DoubleClick(ui::Window(asks));
  ui::DoubleClick(ui::Window(plain));
  RunScript();
  // With CS_DBLCLKS the second press turns into WM_LBUTTONDBLCLK; without it the same input
  // arrives as two ordinary clicks.
  EXPECT_EQ(Messages({asks}, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  EXPECT_EQ(plain_seen, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
}

TEST_F(FocusAndMouseTest, TheDesktopHasItsMetricsAndATaskBar) {
  const std::pair<int, int> metrics[] = {
      {SM_CXSCREEN, 1920}, {SM_CYSCREEN, 1080}, {SM_CXHSCROLL, 17}, {SM_CYVSCROLL, 17}, {SM_CXVSCROLL, 17},
  };
  for (const auto& [index, value] : metrics) EXPECT_EQ(GetSystemMetrics(index), value) << index;
  HWND tray = FindWindowW(u"Shell_TrayWnd", nullptr);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(tray, ui::TaskBarWindow());
  RECT bar;
  GetWindowRect(tray, &bar);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // The default bar lies along the bottom edge, so the work area ends where the bar begins.
  EXPECT_EQ(work.bottom, bar.top);
  // A task bar on the right trims the right edge instead; none trims nothing.
  ui::SetTaskBar(RECT{1860, 0, 1920, 1080});
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The bar covers x from 1860 to 1920, so only the right edge moves and the full height of 1080
  // is available again.
  EXPECT_EQ(work.right, 1860);
  EXPECT_EQ(work.bottom, 1080);
  // An empty rectangle takes the bar away: the work area gets its full width back, and the tray
  // window is hidden but still exists.
  ui::SetTaskBar(RECT{0, 0, 0, 0});
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(work.right, 1920);
  EXPECT_FALSE(IsWindowVisible(tray));
}

TEST_F(FocusAndMouseTest, ARightClickAsksForAContextMenuUpTheParents) {
  HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 300, 300);
  HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, top, 1);
  ClearLog();
  ui::RightClick(ui::Window(child, 5, 5), ui::kCtrl | ui::kShift);
  RunScript();
  std::vector<LoggedMessage> menus;
  for (const auto& each : Log()) {
    if (each.message == WM_CONTEXTMENU) menus.push_back(each);
    if (each.message == WM_RBUTTONDOWN) {
      // The modifiers given to the click show up as key flags next to the button's own flag.
      EXPECT_EQ(each.wParam, MK_RBUTTON | MK_CONTROL | MK_SHIFT);
    }
  }
  // The child's default handling passes WM_CONTEXTMENU on to its parent, so one click is logged
  // twice. The wParam still names the child that was clicked.
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[0].window, child);
  EXPECT_EQ(menus[1].window, top);
  EXPECT_EQ(reinterpret_cast<HWND>(menus[1].wParam), child);
  // The position is in screen coordinates: the child starts at 10 and the click is 5 inside it,
  // which makes 15.
  EXPECT_EQ(GET_X_LPARAM(menus[1].lParam), 15);
  // The scripted modifier is released again after the click, so it does not affect later input.
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
}

TEST_F(FocusAndMouseTest, ClipboardTextIsOfferedInBothWidths) {
  struct Case {
    const char* name;
    UINT set;
    std::vector<BYTE> bytes;
    UINT read;
    std::vector<BYTE> expected;
  };
  // Each row stores one format and reads the other. The expected bytes include the terminator, so
  // the last row shows that one is added when the stored text lacks it.
  const Case cases[] = {
      {"wide to ANSI", CF_UNICODETEXT, {'a', 0, 0xE9, 0, 0, 0}, CF_TEXT, {'a', 0xE9, 0}},
      {"ANSI to wide", CF_TEXT, {'o', 'k', 0}, CF_UNICODETEXT, {'o', 0, 'k', 0, 0, 0}},
      {"ANSI without its terminator", CF_TEXT, {'x', 'y'}, CF_UNICODETEXT, {'x', 0, 'y', 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Drops what the previous case stored, so the text read back cannot come from there.
    ASSERT_TRUE(EmptyClipboard());
    // A fixed block's handle is also its address, so it can be filled directly.
    void* block = GlobalAlloc(GMEM_FIXED, c.bytes.size());
    std::memcpy(block, c.bytes.data(), c.bytes.size());
    // From here on the clipboard owns the block, so the test must not free it.
    ASSERT_EQ(SetClipboardData(c.set, block), block);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_TRUE(IsClipboardFormatAvailable(c.read));
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto* read = static_cast<const BYTE*>(GetClipboardData(c.read));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::vector<BYTE>(read, read + c.expected.size()), c.expected);
    CloseClipboard();
  }
  SetLastError(0);
  // The loop closed the clipboard after its last case, so this read has to fail, even though text
  // is still stored.
  EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
}

}  // namespace
