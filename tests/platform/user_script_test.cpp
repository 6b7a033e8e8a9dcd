// Contract of the scripted selection and scrolling steps: they reach an
// entry with real clicks at the rectangle the control itself reports,
// scrolling it into view or dropping the list first. The controls here are
// stand-ins of the tests (local classes named as the real ones), so the
// steps are checked on their own.
#include <gtest/gtest.h>

#include <cstring>

#include "user_fixture.h"

namespace {

using tqdx::test::UserTest;
namespace ui = standin::ui;

// Row height and entry count shared by the fake list and the fake combo. A list 50 pixels high
// therefore shows five of its twenty rows.
constexpr int kRow = 10;
constexpr int kEntries = 20;

// Where the latest press landed: the fake control, the entry worked out from the click position,
// and the key flags from wParam. An index of -1 means that no press was recorded.
struct Clicked {
  HWND window = nullptr;
  int index = -1;
  WPARAM keys = 0;
};
// Global because window procedures are plain functions with no access to the test object. Tests
// reset it before running a script so an earlier click cannot satisfy a later check.
Clicked g_clicked;

// The scroll position is kept as a window property. A window that was never scrolled has no such
// property, and the null it returns reads as row 0.
int TopOf(HWND window) { return static_cast<int>(reinterpret_cast<intptr_t>(GetPropW(window, u"top"))); }
void SetTop(HWND window, int top) { SetPropW(window, u"top", reinterpret_cast<HANDLE>(static_cast<intptr_t>(top))); }

// A list of 20 rows of 10 pixels, five of them shown.
LRESULT CALLBACK FakeListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LB_GETCOUNT: return kEntries;
    // The top row stops at 15 so that the last five rows still fill the list. A request for 17
    // gives 15, which puts entry 17 on the third shown row, while a request for 12 is taken as it
    // is.
    case LB_SETTOPINDEX: SetTop(window, std::min(static_cast<int>(wParam), kEntries - 5)); return 0;
    case LB_GETITEMRECT: {
      const int index = static_cast<int>(wParam);
      if (index < 0 || index >= kEntries) return LB_ERR;
      RECT client;
      GetClientRect(window, &client);
      // Rows out of view get a rectangle outside the client area instead of an error: entry 12
      // with top row 0 starts at y 120 in a list 50 high. A step therefore has to scroll before it
      // clicks.
      const int top = (index - TopOf(window)) * kRow;
      *reinterpret_cast<RECT*>(lParam) = RECT{0, top, client.right, top + kRow};
      return 0;
    }
    case WM_LBUTTONDOWN:
      // Turns the position back into an entry by undoing the rectangle calculation: y 25 with top
      // row 15 is 15 + 2, entry 17. It has to come before the window is destroyed below, since the
      // top row is a property of that window.
      g_clicked = Clicked{window, TopOf(window) + GET_Y_LPARAM(lParam) / kRow, wParam};
      // The property is set by FakeComboProc on its popup, so a dropped list closes on a click
      // while an ordinary list stays.
      if (GetPropW(window, u"dropped") != nullptr) DestroyWindow(window);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Four tabs of 40 pixels.
LRESULT CALLBACK FakeTabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TCM_GETITEMCOUNT: return 4;
    case TCM_GETITEMRECT:
      *reinterpret_cast<RECT*>(lParam) = RECT{static_cast<LONG>(wParam) * 40, 0, static_cast<LONG>(wParam) * 40 + 40, 20};
      return TRUE;
    // Tabs lie side by side from x 0, so x 100 falls into tab 2, which spans 80 to 120.
    case WM_LBUTTONDOWN: g_clicked = Clicked{window, GET_X_LPARAM(lParam) / 40, wParam}; return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A report list of 30 rows of 12 pixels that scrolls a row into view.
LRESULT CALLBACK FakeListViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LVM_GETITEMCOUNT: return 30;
    case LVM_ENSUREVISIBLE:
      // Scrolls down just far enough to make the row the last of the four shown. Row 9 with top
      // row 0 gives top row 6, and the row then spans y 36 to 48. Rows above the top are not
      // scrolled back.
      if (static_cast<int>(wParam) >= TopOf(window) + 4) SetTop(window, static_cast<int>(wParam) - 3);
      return TRUE;
    case LVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      // The caller passes the wanted part of the row in the left field of the same rectangle that
      // receives the answer, so it has to be read before the rectangle is written.
      if (rect->left != LVIR_BOUNDS) return FALSE;
      const int top = (static_cast<int>(wParam) - TopOf(window)) * 12;
      *rect = RECT{0, top, 100, top + 12};
      return TRUE;
    }
    case WM_LBUTTONDOWN: g_clicked = Clicked{window, TopOf(window) + GET_Y_LPARAM(lParam) / 12, wParam}; return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A tree whose items 1 to 5 are rows of 16 pixels.
LRESULT CALLBACK FakeTreeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // All five rows together are 80 pixels high and fit into the 100-pixel tree of the test, so
    // there is nothing to scroll.
    case TVM_ENSUREVISIBLE: return TRUE;
    case TVM_GETITEMRECT: {
      auto* rect = reinterpret_cast<RECT*>(lParam);
      HTREEITEM item;
      // The item handle arrives in the first bytes of the rectangle that is to be filled. Copying
      // the bytes reads it without treating the RECT as an object of another type.
      std::memcpy(&item, rect, sizeof item);
      // Item handles in these tests are plain row numbers cast to a handle. Item 4 gets y 48 to
      // 64, and the label starts at x 20, so a click at the far left would miss it.
      const auto row = static_cast<int>(reinterpret_cast<intptr_t>(item));
      if (row < 1 || row > 5) return FALSE;
      *rect = RECT{20, (row - 1) * 16, 80, row * 16};
      return TRUE;
    }
    case WM_LBUTTONDOWN: g_clicked = Clicked{window, GET_Y_LPARAM(lParam) / 16 + 1, wParam}; return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A drop-down list: a click drops a popup list below it.
LRESULT CALLBACK FakeComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND list = reinterpret_cast<HWND>(GetPropW(window, u"list"));
  // The property keeps the handle after the popup has closed itself on a click. Treating a dead
  // handle as null makes the combo report that it is no longer dropped.
  if (list != nullptr && !IsWindow(list)) list = nullptr;
  switch (message) {
    case CB_GETCOUNT: return kEntries;
    case CB_GETDROPPEDSTATE: return list != nullptr;
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
      RECT client;
      GetClientRect(window, &client);
      // The drop button is the rightmost 17 pixels of the combo. The list handle next to it is
      // null until a click has dropped the list.
      info->rcButton = RECT{client.right - 17, 0, client.right, client.bottom};
      info->hwndList = list;
      return TRUE;
    }
    case WM_LBUTTONDOWN: {
      RECT rect;
      // A popup is placed in screen coordinates, so the list takes its position from the window
      // rectangle, directly below the combo.
      GetWindowRect(window, &rect);
      list = CreateWindowExW(0, u"ListBox", u"", WS_POPUP | WS_VISIBLE, rect.left, rect.bottom, 100, 50, window,
                             nullptr, nullptr, nullptr);
      // Marks the list as a dropped one before its handle becomes known through the combo, so that
      // the click on an entry closes it.
      SetPropW(list, u"dropped", reinterpret_cast<HANDLE>(1));
      SetPropW(window, u"list", list);
      return 0;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

// A vertical scroll bar: where its presses land.
std::vector<int> g_presses;
LRESULT CALLBACK FakeScrollProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) g_presses.push_back(GET_Y_LPARAM(lParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

// Registers fake controls under the class names of the real ones, so the script steps recognise
// them by name while the procedures above answer the messages. Controls made with Child sit on one
// visible page at (100, 100).
class ScriptedSelectionTest : public UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    const std::pair<const char16_t*, WNDPROC> fakes[] = {
        {u"ListBox", FakeListProc},         {u"SysTabControl32", FakeTabProc}, {u"SysListView32", FakeListViewProc},
        {u"SysTreeView32", FakeTreeProc},   {u"ComboBox", FakeComboProc},       {u"ScrollBar", FakeScrollProc},
    };
    for (const auto& [name, proc] : fakes) {
      WNDCLASSEXW fake{};
      fake.cbSize = sizeof fake;
      fake.lpfnWndProc = proc;
      fake.lpszClassName = name;
      ASSERT_NE(RegisterClassExW(&fake), 0) << std::string(name, name + 3);
    }
    page_ = Make(WS_POPUP | WS_VISIBLE, 100, 100, 600, 400);
  }

  // For a child window the menu argument of CreateWindowExW carries the control id, which is what
  // ui::Control looks for.
  HWND Child(const char16_t* class_name, int id, int x, int y, int width, int height, DWORD style = 0) {
    return CreateWindowExW(0, class_name, u"", WS_CHILD | WS_VISIBLE | style, x, y, width, height, page_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }

  // Pumps messages until the script is used up or a step fails. The test is for a result above 0
  // because GetMessageW returns -1 on failure, which a plain truth test would take for a message
  // and loop on.
  static void RunScript() {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }

  HWND page_ = nullptr;
};

TEST_F(ScriptedSelectionTest, SelectClicksTheEntryWhereTheControlShowsIt) {
  HWND list = Child(u"ListBox", 1, 0, 0, 100, 50);
  HWND tabs = Child(u"SysTabControl32", 2, 120, 0, 200, 20);
  HWND rows = Child(u"SysListView32", 3, 120, 40, 100, 48);
  HWND combo = Child(u"ComboBox", 4, 300, 100, 120, 20);
  struct Case {
    const char* name;
    int id;
    int index;
    unsigned modifiers;
    HWND expected_window;  // null: the dropped list
    int expected_index;
    int expected_top;      // the list's top row afterwards (-1: not checked)
  };
  // The controls live across the cases, so their order matters: the first expects the list still
  // at row 0, and the second leaves it scrolled to row 12.
  const Case cases[] = {
      {"shown row", 1, 3, ui::kNoModifiers, list, 3, 0},
      {"row below the shown ones", 1, 12, ui::kCtrl, list, 12, 12},
      {"tab", 2, 2, ui::kNoModifiers, tabs, 2, -1},
      {"report row out of view", 3, 9, ui::kShift, rows, 9, -1},
      {"combo entry", 4, 17, ui::kNoModifiers, nullptr, 17, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_clicked = Clicked{};
    ui::Select(ui::Control(c.id), c.index, c.modifiers);
    RunScript();
    ASSERT_EQ(ui::Failure(), "");
    EXPECT_EQ(g_clicked.index, c.expected_index);
    if (c.expected_window != nullptr) {
      EXPECT_EQ(g_clicked.window, c.expected_window);
    } else {
      // The popup is created while the script runs, so its handle cannot be listed in the table.
      // It is recognised by not being the combo and by being gone afterwards.
      EXPECT_NE(g_clicked.window, combo);
      EXPECT_FALSE(IsWindow(g_clicked.window));  // the dropped list closed
    }
    // Both sides are reduced to yes or no because the MK_ flags of a message and the modifier
    // flags of the script are separate sets of bits.
    EXPECT_EQ((g_clicked.keys & MK_CONTROL) != 0, (c.modifiers & ui::kCtrl) != 0);
    EXPECT_EQ((g_clicked.keys & MK_SHIFT) != 0, (c.modifiers & ui::kShift) != 0);
    if (c.expected_top >= 0) {
      EXPECT_EQ(TopOf(list), c.expected_top);
    }
  }
}

TEST_F(ScriptedSelectionTest, TreeItemsAreClickedOnTheirLabels) {
  HWND tree = Child(u"SysTreeView32", 5, 0, 0, 100, 100);
  g_clicked = Clicked{};
  // The handle is the row number FakeTreeProc expects, not a pointer.
  ui::SelectTreeItem(ui::Control(5), reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(4)));
  RunScript();
  EXPECT_EQ(ui::Failure(), "");
  EXPECT_EQ(g_clicked.window, tree);
  EXPECT_EQ(g_clicked.index, 4);
}

TEST_F(ScriptedSelectionTest, ScrollClicksTheArrowOnceALine) {
  HWND bar = Child(u"ScrollBar", 6, 500, 0, 17, 200, SBS_VERT);
  ASSERT_NE(bar, nullptr);
  g_presses.clear();
  ui::Scroll(ui::Control(6), 3);
  ui::Scroll(ui::Control(6), -2);
  RunScript();
  EXPECT_EQ(ui::Failure(), "");
  // The bar is 17 wide and 200 high. 191 lies in the lowest 17 pixels (183 to 200) and 8 in the
  // topmost 17, each near the middle of its arrow. Positive counts go down and negative ones up,
  // one press a line, in the order queued.
  EXPECT_EQ(g_presses, (std::vector<int>{191, 191, 191, 8, 8}));
}

TEST_F(ScriptedSelectionTest, StepsThatCannotApplyNameTheirNumberAndReason) {
  Child(u"ListBox", 1, 0, 0, 100, 50);
  // Control 8 is a plain window of the fixture and has no entries to select. Control 9, made next,
  // is a proper tab control that is then hidden, so visibility is what fails there.
  Make(WS_CHILD | WS_VISIBLE, 0, 200, 50, 20, page_, 8);
  Child(u"SysTabControl32", 9, 120, 0, 200, 20, 0);
  ShowWindow(GetDlgItem(page_, 9), SW_HIDE);
  struct Case {
    // A function rather than a queued step, so that each step enters the queue inside the loop,
    // after the previous failure was cleared.
    std::function<void()> queue;
    std::string failure;
  };
  // Entry 20 is the first index past a list of 20. The first case spells out the step number and
  // description, while the others give only the reason, as the text is searched for and not
  // compared whole.
  const Case cases[] = {
      {[] { ui::Select(ui::Control(1), 20); }, "step 1 (select entry 20 of control 1): entry 20 does not exist (the list has 20)"},
      {[] { ui::Select(ui::Control(8), 0); }, "has no entries to select"},
      {[] { ui::Click(ui::Control(9)); }, "is not visible"},
      {[] { ui::Click(ui::ScreenPoint(1920, 5)); }, "the point (1920, 5) is off the screen"},
      {[] { ui::SelectTreeItem(ui::Control(1), nullptr); }, "is not a tree view"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    ui::ClearFailure();
    c.queue();
    ui::Click(ui::Control(1));  // never runs
    RunScript();
    EXPECT_NE(ui::Failure().find(c.failure), std::string::npos) << ui::Failure();
    // A failed step takes the steps queued behind it along, so the next case starts from an empty
    // queue.
    EXPECT_EQ(ui::PendingSteps(), 0u);
  }
}

TEST_F(ScriptedSelectionTest, TypedKeysBecomeCharactersOfTheFocusWindow) {
  HWND edit = Make(WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, page_, 7);
  struct Case {
    const char* name;
    std::function<void()> queue;
    std::u16string chars;
  };
  // Ctrl with a letter yields its low five bits: 'V' is 0x56, which leaves 0x16. The left arrow
  // produces key messages but no character.
  const Case cases[] = {
      {"letters, digits, signs and others", [] { ui::Type(u"aB1-.,=\u00e9\u65e5 \r"); }, u"aB1-.,=\u00e9\u65e5 \r"},
      {"Ctrl+V is a control character", [] { ui::Key('V', ui::kCtrl); }, u"\x16"},
      {"Shift+2", [] { ui::Key('2', ui::kShift); }, u"@"},
      {"a key that types nothing", [] { ui::Key(VK_LEFT); }, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(edit);
    ClearLog();
    c.queue();
    MSG msg;
    // Unlike RunScript this loop calls TranslateMessage, which turns key presses into the WM_CHAR
    // messages collected below.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    EXPECT_EQ(ui::Failure(), "");
    std::u16string typed;
    for (const auto& each : Log()) {
      if (each.window == edit && each.message == WM_CHAR) typed.push_back(static_cast<char16_t>(each.wParam));
    }
    EXPECT_EQ(typed, c.chars);
    // Each press needs its release, modifiers included, or a key would still count as held in the
    // next case. The high bit of GetKeyState means that the key is down.
    EXPECT_EQ(Messages({edit}, {WM_KEYDOWN}).size(), Messages({edit}, {WM_KEYUP}).size());
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  }
  // Pasting puts the text on the clipboard and asks the focus to paste.
  ClearLog();
  ui::Paste(u"12 mm");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  EXPECT_EQ(Messages({edit}, {WM_PASTE}).size(), 1u);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The clipboard must be open to be read, and it keeps ownership of the memory. The text is
  // therefore compared before CloseClipboard and not freed here.
  const auto* text = static_cast<const char*>(GetClipboardData(CF_TEXT));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "12 mm");
  CloseClipboard();
}

}  // namespace

// The same control id on two pages of one window, one page hidden (as on
// the pages of a property sheet): a step targets the copy a user can see,
// whichever page comes first among the window's children, and fails as
// "not visible" only when no copy is visible.
TEST_F(ScriptedSelectionTest, ControlStepsTakeTheVisibleCopyOfASharedId) {
  for (const bool hidden_first : {true, false}) {
    SCOPED_TRACE(hidden_first ? "hidden page first" : "visible page first");
    HWND first = Make(WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, page_, 100);
    // Both pages cover the same rectangle and their controls sit at the same place, so position
    // cannot decide which copy is hit.
    HWND second = Make(WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, page_, 101);
    HWND on_first = Make(WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, first, 5);
    HWND on_second = Make(WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, second, 5);
    HWND hidden = hidden_first ? first : second;
    HWND shown = hidden_first ? on_second : on_first;
    // Only the page is hidden. The control on it keeps its own visible style, so the step has to
    // take the parents into account to pass it over.
    ShowWindow(hidden, SW_HIDE);
    ClearLog();
    ui::ClearFailure();
    ui::Click(ui::Control(5));
    RunScript();
    EXPECT_EQ(ui::Failure(), "");
    // One press in total over both copies, and the next check shows that it went to the visible
    // one.
    EXPECT_EQ(Messages({on_first, on_second}, {WM_LBUTTONDOWN}), std::vector<UINT>{WM_LBUTTONDOWN});
    EXPECT_EQ(Messages({shown}, {WM_LBUTTONDOWN}).size(), 1u);

    // Hides the page that was still showing, the opposite choice to the one above, so that no copy
    // is visible any more.
    ShowWindow(hidden_first ? second : first, SW_HIDE);
    ui::ClearFailure();
    ui::Click(ui::Control(5));
    RunScript();
    EXPECT_NE(ui::Failure().find("is not visible"), std::string::npos) << ui::Failure();
    // Both pages go before the next round, which would otherwise find leftover controls with the
    // same id.
    DestroyWindow(first);
    DestroyWindow(second);
  }
}
