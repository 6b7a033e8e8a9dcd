// Contract of the basic controls of the window system: static, button,
// edit, scroll bar and track bar, as a parent (a window or a dialog) sees
// them through their messages and notifications, driven by messages and by
// scripted input.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/dialog_template.h"
#include "platform/user/user.h"
#include "user_fixture.h"

namespace {

namespace ui = standin::ui;

// What the parent heard, and what a subclass saw of a control's own
// messages.
struct Note {
  UINT message = 0;  // WM_COMMAND, WM_HSCROLL, WM_VSCROLL, WM_DRAWITEM, WM_MEASUREITEM, or a logged message
  WORD code = 0;     // notification, scroll code or draw action
  int id = 0;
  // Stays null for WM_MEASUREITEM, whose structure carries a control id but no window handle.
  HWND from = nullptr;
  int value = 0;  // scroll position, draw state or measured height
};

// One list for all window procedures in these tests. It lives as long as the program, so SetUp has
// to empty it before each test.
std::vector<Note>& Notes() {
  static std::vector<Note> notes;
  return notes;
}

// Runs for every note as it is taken (to look at the controls while the
// parent handles a notification).
std::function<void(const Note&)>& OnNote() {
  static std::function<void(const Note&)> hook;
  return hook;
}

// Stores the note first, so the hook already finds it in Notes(). The hook may send messages that
// add further notes: the reference stays valid because it names the caller's object and not an
// element of the growing vector.
void Take(const Note& note) {
  Notes().push_back(note);
  if (OnNote()) OnNote()(note);
}

void Record(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The high word of wParam is the notification code, the low word the control's id, and
      // lParam the control's window.
      Take(Note{message, HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), 0});
      break;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      auto from = reinterpret_cast<HWND>(lParam);
      // Scroll messages carry no id, so it is looked up from the window. The position travels in
      // 16 bits; the cast to SHORT keeps a negative one negative, as 0xFFFF becomes -1.
      Take(Note{message, LOWORD(wParam), GetDlgCtrlID(from), from, static_cast<SHORT>(HIWORD(wParam))});
      break;
    }
    case WM_DRAWITEM: {
      // The structure belongs to the sender and is good only during the message, so the note
      // copies single fields and not the pointer.
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      Take(Note{message, static_cast<WORD>(item->itemAction), static_cast<int>(item->CtlID), item->hwndItem,
                static_cast<int>(item->itemState)});
      break;
    }
    case WM_MEASUREITEM: {
      const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
      // Takes the height as the control proposes it; ParentProc does not change it before
      // answering.
      Take(Note{message, 0, static_cast<int>(item->CtlID), nullptr, static_cast<int>(item->itemHeight)});
      break;
    }
    default:
      break;
  }
}

// The parent window: a logging window of the fixture, subclassed to take
// the notes first.
WNDPROC g_parent_proc = nullptr;
// Records before passing a message on. The two owner-draw messages are answered here with TRUE,
// meaning handled, and do not reach the fixture's own procedure; all others go on to it.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Record(message, wParam, lParam);
  if (message == WM_DRAWITEM || message == WM_MEASUREITEM) return TRUE;
  return CallWindowProcW(g_parent_proc, window, message, wParam, lParam);
}

// TRUE on WM_INITDIALOG leaves the first focus to the dialog, which is how scripted typing reaches
// an edit that is the only tab stop. Nothing here ends the dialog, so the tests expect IDCANCEL
// once all the steps have been played.
INT_PTR CALLBACK DialogProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  Record(message, wParam, lParam);
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// A subclass that logs a control's own WM_KILLFOCUS and WM_SETFOCUS.
WNDPROC g_edit_proc = nullptr;
// Takes its note before calling the control's own procedure. A notification that the control sends
// while handling the message therefore comes later in the list.
LRESULT CALLBACK FocusLogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KILLFOCUS || message == WM_SETFOCUS) Take(Note{message, 0, GetDlgCtrlID(window), window, 0});
  return CallWindowProcW(g_edit_proc, window, message, wParam, lParam);
}

// Every test gets a visible parent of 640 by 480 pixels whose messages are noted. Tests either
// send messages straight to controls on this parent, or queue scripted steps and run a dialog that
// plays them.
class ControlsTest : public tqdx::test::UserTest {
 protected:
  void SetUp() override {
    UserTest::SetUp();
    Notes().clear();
    OnNote() = nullptr;
    parent_ = UserTest::Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 640, 480);
    ASSERT_NE(parent_, nullptr);
    // The parent is subclassed only after it exists, so the messages of its own creation leave no
    // notes. The procedure returned here is the one ParentProc passes messages on to.
    g_parent_proc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(parent_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ParentProc)));
  }

  void TearDown() override {
    // Hooks capture locals of the test body by reference. Clearing the hook before the base class
    // cleans up keeps a late note from calling into a test that has ended.
    OnNote() = nullptr;
    UserTest::TearDown();
  }

  // The rectangle gives edges and the window call wants a size: the default becomes 120 by 30 at
  // (10, 10). For a child window the menu argument carries the control's id.
  HWND MakeControl(LPCWSTR class_name, DWORD style, int id = 100, LPCWSTR text = u"", RECT rect = {10, 10, 130, 40}) {
    return CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent_,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  }

  // The codes of the notes of one message from one control, in order.
  static std::vector<WORD> Codes(UINT message, int id) {
    std::vector<WORD> codes;
    for (const Note& note : Notes()) {
      // Filtering by id lets a table test run all its cases without clearing the notes, as each
      // case makes its control under a new id. Tests that reuse ids across dialogs have to clear
      // the notes themselves.
      if (note.message == message && note.id == id) codes.push_back(note.code);
    }
    return codes;
  }

  static std::u16string Text(HWND window) {
    // One unit more than the length leaves room for the terminator, and the resize then cuts the
    // string to what was copied. An empty text goes from one unit to none.
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  static std::pair<DWORD, DWORD> Selection(HWND edit) {
    DWORD start = 0;
    DWORD end = 0;
    // Uses the two output pointers because the message's return value packs both ends into 16 bits
    // each.
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
  }

  static void Type(HWND window, std::u16string_view text) {
    // Sends characters directly to the window, whatever has the focus. ui::Type, in contrast, is a
    // queued step of scripted input.
    for (char16_t c : text) SendMessageW(window, WM_CHAR, c, 1);
  }

  static INT_PTR RunDialog(const ui::DialogTemplateBuilder& builder) {
    // The template bytes stay alive through the modal call. That call plays the steps queued so
    // far and returns only when the dialog has ended, so queue first and call this last.
    const std::vector<BYTE> bytes = builder.Extended();
    return DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), nullptr, DialogProc, 0);
  }

  static ui::DialogTemplateBuilder Dialog() {
    return ui::DialogTemplateBuilder(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 240, 160, u"controls");
  }

  HWND parent_ = nullptr;
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// ---------------------------------------------------------------------------
// Static.

TEST_F(ControlsTest, StaticLetsTheMouseThroughUnlessItNotifies) {
  struct Case {
    DWORD style;
    LRESULT hit;
    std::vector<WORD> after_click_and_double_click;
  };
  const Case cases[] = {
      {SS_LEFT, HTTRANSPARENT, {}},
      {SS_OWNERDRAW, HTTRANSPARENT, {}},
      {SS_ICON, HTTRANSPARENT, {}},
      {SS_LEFT | SS_NOTIFY, HTCLIENT, {STN_CLICKED, STN_DBLCLK}},
  };
  int id = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    HWND label = MakeControl(WC_STATIC, c.style, ++id, u"label");
    ASSERT_NE(label, nullptr);
    RECT rect{};
    GetWindowRect(label, &rect);
    // WM_NCHITTEST takes screen coordinates, so the point is built from the window's rectangle.
    // The mouse messages below use client coordinates.
    EXPECT_EQ(SendMessageW(label, WM_NCHITTEST, 0, PointToLParam(rect.left + 2, rect.top + 2)), c.hit);
    EXPECT_EQ(SendMessageW(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(2, 2));
    SendMessageW(label, WM_LBUTTONUP, 0, PointToLParam(2, 2));
    // The press already gives STN_CLICKED and this message STN_DBLCLK, so a notifying label is
    // heard exactly twice. The other styles stay silent even when the messages are sent to them
    // directly.
    SendMessageW(label, WM_LBUTTONDBLCLK, MK_LBUTTON, PointToLParam(2, 2));
    EXPECT_EQ(Codes(WM_COMMAND, id), c.after_click_and_double_click);
  }
}

TEST_F(ControlsTest, AClickOnAStaticReachesTheButtonBeneathUnlessTheStaticNotifies) {
  struct Case {
    DWORD static_style;
    std::vector<WORD> static_heard;
    std::vector<WORD> button_heard;
  };
  const Case cases[] = {
      {SS_LEFT, {}, {BN_CLICKED}},
      {SS_LEFT | SS_NOTIFY, {STN_CLICKED}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.static_style);
    // Both rounds use the ids 10 and 11, so the notes of the first would otherwise be counted in
    // the second.
    Notes().clear();
    // The static comes first, so it lies above the button it covers.
    auto dialog = Dialog()
                      .Control(WC_STATIC, u"over", 10, kChild | c.static_style, 10, 10, 60, 14)
                      .Control(WC_BUTTON, u"under", 11, kChild | WS_TABSTOP | BS_PUSHBUTTON, 10, 10, 60, 14);
    // The step aims at the static's place. A plain static answers the hit test as transparent, so
    // the same point falls through to the button that it covers.
    ui::Click(ui::Control(10));
    EXPECT_EQ(RunDialog(dialog), IDCANCEL) << ui::Failure();
    EXPECT_EQ(Codes(WM_COMMAND, 10), c.static_heard);
    EXPECT_EQ(Codes(WM_COMMAND, 11), c.button_heard);
  }
}

TEST_F(ControlsTest, OwnerDrawnStaticIsDrawnByItsParent) {
  HWND picture = MakeControl(WC_STATIC, SS_OWNERDRAW, 300);
  InvalidateRect(picture, nullptr, TRUE);
  UpdateWindow(picture);
  // Creating the visible control does not paint it at once. The invalidation and the forced update
  // together lead to a single request to draw the whole control.
  ASSERT_EQ(Codes(WM_DRAWITEM, 300), std::vector<WORD>{ODA_DRAWENTIRE});
  EXPECT_EQ(Notes().back().from, picture);
  RECT update{};
  // Nothing may be left to paint, even though the parent only noted the request and drew nothing.
  // A region left invalid would ask for painting again and again.
  EXPECT_FALSE(GetUpdateRect(picture, &update, FALSE));
}

TEST_F(ControlsTest, IconStaticLoadsTheIconItsTextNames) {
  // The form in which a dialog template names a resource by number: the unit 0xFFFF, then the
  // number. It must lead to the same icon as the ordinal passed as a pointer in the first case.
  const char16_t template_ordinal[] = {0xFFFF, 32512, 0};
  struct Case {
    const char* name;
    LPCWSTR text;
  };
  const Case cases[] = {
      {"ordinal pointer", MAKEINTRESOURCEW(32512)},
      {"template ordinal", template_ordinal},
  };
  HICON application = LoadIconW(nullptr, IDI_APPLICATION);
  ASSERT_NE(application, nullptr);
  int id = 320;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND icon = MakeControl(WC_STATIC, SS_ICON, ++id, c.text);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0)), application);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0)), application);
    // The text only served to find the icon and is not kept as the control's text.
    EXPECT_EQ(GetWindowTextLengthW(icon), 0);
    HICON other = LoadIconW(nullptr, IDI_WARNING);
    // Setting an icon answers the one it replaces, here still the icon loaded at creation.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(other), 0)),
              application);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0)), other);
  }
}

// ---------------------------------------------------------------------------
// Button.

TEST_F(ControlsTest, AClickSetsTheCheckBeforeTheParentHearsIt) {
  struct Case {
    DWORD type;
    UINT before;
    UINT after;  // what BM_GETCHECK answers when BN_CLICKED arrives
  };
  // The automatic types change by themselves: two states toggle, three states go round from
  // unchecked to checked to indeterminate, and a radio button stays checked. The plain types keep
  // their state, since changing it is left to the parent.
  const Case cases[] = {
      {BS_AUTOCHECKBOX, BST_UNCHECKED, BST_CHECKED},
      {BS_AUTOCHECKBOX, BST_CHECKED, BST_UNCHECKED},
      {BS_AUTOCHECKBOX, BST_INDETERMINATE, BST_UNCHECKED},
      {BS_AUTO3STATE, BST_UNCHECKED, BST_CHECKED},
      {BS_AUTO3STATE, BST_CHECKED, BST_INDETERMINATE},
      {BS_AUTO3STATE, BST_INDETERMINATE, BST_UNCHECKED},
      {BS_AUTORADIOBUTTON, BST_UNCHECKED, BST_CHECKED},
      {BS_AUTORADIOBUTTON, BST_CHECKED, BST_CHECKED},
      {BS_CHECKBOX, BST_CHECKED, BST_CHECKED},
      {BS_3STATE, BST_INDETERMINATE, BST_INDETERMINATE},
      {BS_RADIOBUTTON, BST_UNCHECKED, BST_UNCHECKED},
  };
  int id = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " from " << c.before);
    // WS_GROUP makes each button a group of its own. The buttons of earlier cases still exist
    // under the same parent, and without it the radio buttons would form one group and change each
    // other.
    HWND button = MakeControl(WC_BUTTON, WS_GROUP | c.type, ++id, u"choice");
    SendMessageW(button, BM_SETCHECK, c.before, 0);
    std::vector<LRESULT> seen;
    // Reads the state while the parent is still handling BN_CLICKED, since looking after the click
    // could not tell which came first. One entry in the list also proves that the click was
    // announced once.
    OnNote() = [&](const Note& note) {
      if (note.message == WM_COMMAND && note.code == BN_CLICKED) {
        seen.push_back(SendMessageW(note.from, BM_GETCHECK, 0, 0));
      }
    };
    SendMessageW(button, BM_CLICK, 0, 0);
    EXPECT_EQ(seen, std::vector<LRESULT>{static_cast<LRESULT>(c.after)});
    EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    // The hook refers to a vector local to this round, so it is removed before that goes out of
    // scope.
    OnNote() = nullptr;
  }
}

TEST_F(ControlsTest, CheckStatesThatAButtonKeeps) {
  struct Case {
    DWORD type;
    WPARAM set;
    LRESULT kept;
  };
  // A two-state button takes any nonzero value as checked: 5 becomes 1, and so does the
  // indeterminate 2 on a radio button. The automatic check box keeps the indeterminate state
  // although a click cannot produce it. Push buttons, group boxes and owner-drawn buttons have no
  // check and stay at 0.
  const Case cases[] = {
      {BS_AUTOCHECKBOX, BST_INDETERMINATE, BST_INDETERMINATE},
      {BS_3STATE, BST_INDETERMINATE, BST_INDETERMINATE},
      {BS_CHECKBOX, 5, BST_CHECKED},
      {BS_AUTORADIOBUTTON, BST_INDETERMINATE, BST_CHECKED},
      {BS_RADIOBUTTON, BST_UNCHECKED, BST_UNCHECKED},
      {BS_PUSHBUTTON, BST_CHECKED, BST_UNCHECKED},
      {BS_GROUPBOX, BST_CHECKED, BST_UNCHECKED},
      {BS_OWNERDRAW, BST_CHECKED, BST_UNCHECKED},
  };
  int id = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " set " << c.set);
    HWND button = MakeControl(WC_BUTTON, c.type, ++id);
    SendMessageW(button, BM_SETCHECK, c.set, 0);
    EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), c.kept);
    // The two lowest bits of the state are the check; the higher ones tell about pressing and
    // focus.
    EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & 3, c.kept);
    EXPECT_EQ(IsDlgButtonChecked(parent_, id), static_cast<UINT>(c.kept));
  }
}

TEST_F(ControlsTest, AutoRadioButtonsAreExclusiveWithinTheirGroupBeforeTheParentHears) {
  // Group one: 21, 22 (disabled), 23; group two: 31, 32.
  auto dialog = Dialog()
                    .Control(WC_BUTTON, u"a", 21, kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 10, 10, 60, 12)
                    .Control(WC_BUTTON, u"b", 22, kChild | WS_DISABLED | BS_AUTORADIOBUTTON, 10, 24, 60, 12)
                    .Control(WC_BUTTON, u"c", 23, kChild | BS_AUTORADIOBUTTON, 10, 38, 60, 12)
                    .Control(WC_BUTTON, u"x", 31, kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 90, 10, 60, 12)
                    .Control(WC_BUTTON, u"y", 32, kChild | BS_AUTORADIOBUTTON, 90, 24, 60, 12);
  HWND dialog_window = nullptr;
  std::vector<UINT> at_click;  // 21, 22, 23, 31 as the parent sees them at BN_CLICKED
  std::vector<UINT> after;
  ui::Run([&] {
    dialog_window = GetActiveWindow();
    // CheckDlgButton sets one button without clearing its neighbours. That makes it possible to
    // start with 21 and 22 both checked, a state that clicking would not produce.
    CheckDlgButton(dialog_window, 21, BST_CHECKED);
    CheckDlgButton(dialog_window, 22, BST_CHECKED);
    CheckDlgButton(dialog_window, 31, BST_CHECKED);
    OnNote() = [&](const Note& note) {
      // Only the click under test is sampled; any other note would add four more entries to
      // at_click.
      if (note.message != WM_COMMAND || note.code != BN_CLICKED || note.id != 23) return;
      for (int id : {21, 22, 23, 31}) at_click.push_back(IsDlgButtonChecked(dialog_window, id));
    };
  });
  ui::Click(ui::Control(23));
  // Queued behind the click, so it reads the states after the parent has finished with the
  // notification.
  ui::Run([&] {
    for (int id : {21, 22, 23, 31, 32}) after.push_back(IsDlgButtonChecked(dialog_window, id));
  });
  EXPECT_EQ(RunDialog(dialog), IDCANCEL) << ui::Failure();
  EXPECT_EQ(Codes(WM_COMMAND, 23), std::vector<WORD>{BN_CLICKED});
  // Checking 23 clears 21 and also 22, although 22 is disabled. Button 31 keeps its check because
  // WS_GROUP on it starts the next group.
  EXPECT_EQ(at_click, (std::vector<UINT>{BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED, BST_CHECKED}));
  EXPECT_EQ(after, (std::vector<UINT>{BST_UNCHECKED, BST_UNCHECKED, BST_CHECKED, BST_CHECKED, BST_UNCHECKED}));
}

TEST_F(ControlsTest, OnlyAPressReleasedOnTheButtonClicksIt) {
  struct Step {
    UINT message;
    WPARAM wParam;
    POINT point;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool pushed_after_first;
    bool clicked;
  };
  const POINT inside{5, 5};
  const POINT outside{500, 5};
  // A press must end on the button to count: leaving drops it and coming back restores it. Losing
  // the focus cancels a press made with the space bar, so the later key release does nothing.
  // BM_SETSTATE changes how the button looks but is not a click.
  const Case cases[] = {
      {"press and release inside", {{WM_LBUTTONDOWN, MK_LBUTTON, inside}, {WM_LBUTTONUP, 0, inside}}, true, true},
      {"released outside",
       {{WM_LBUTTONDOWN, MK_LBUTTON, inside}, {WM_MOUSEMOVE, MK_LBUTTON, outside}, {WM_LBUTTONUP, 0, outside}},
       true,
       false},
      {"out and back in",
       {{WM_LBUTTONDOWN, MK_LBUTTON, inside},
        {WM_MOUSEMOVE, MK_LBUTTON, outside},
        {WM_MOUSEMOVE, MK_LBUTTON, inside},
        {WM_LBUTTONUP, 0, inside}},
       true,
       true},
      {"space bar", {{WM_KEYDOWN, VK_SPACE, {}}, {WM_KEYUP, VK_SPACE, {}}}, true, true},
      {"space bar losing the focus",
       {{WM_KEYDOWN, VK_SPACE, {}}, {WM_KILLFOCUS, 0, {}}, {WM_KEYUP, VK_SPACE, {}}},
       true,
       false},
      {"release without a press", {{WM_LBUTTONUP, 0, inside}}, false, false},
      {"pushed by BM_SETSTATE", {{BM_SETSTATE, TRUE, {}}, {BM_SETSTATE, FALSE, {}}}, true, false},
  };
  int id = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND button = MakeControl(WC_BUTTON, BS_PUSHBUTTON, ++id, u"push");
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // The messages go straight to the button, so it gets the point (500, 5), outside its 120
      // pixels, much as a captured mouse would deliver it. Steps without a point pass zero.
      SendMessageW(button, step.message, step.wParam, PointToLParam(step.point.x, step.point.y));
      if (i == 0) {
        // Checked after the first step only, when the button should look pressed; the later steps
        // may undo that.
        EXPECT_EQ((SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0, c.pushed_after_first);
      }
    }
    EXPECT_EQ(Codes(WM_COMMAND, id), c.clicked ? std::vector<WORD>{BN_CLICKED} : std::vector<WORD>{});
    EXPECT_EQ(SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    // In every case, including the releases outside and without a press, the button must not hold
    // on to the mouse, or it would swallow the next control's input.
    EXPECT_NE(GetCapture(), button);
  }
}

TEST_F(ControlsTest, OwnerDrawnButtonIsMeasuredAtCreationAndDrawnByItsParent) {
  HWND button = MakeControl(WC_BUTTON, BS_OWNERDRAW, 700, u"", RECT{10, 10, 90, 35});
  ASSERT_NE(button, nullptr);
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(Notes().front().message, static_cast<UINT>(WM_MEASUREITEM));
  // The rectangle runs from 10 to 35, so the height proposed to the parent is 25. That the note
  // comes first shows the measuring takes place during creation.
  EXPECT_EQ(Notes().front().value, 25);
  // With neither code set, a dialog does not treat the button as one whose default state it can
  // switch.
  EXPECT_EQ(SendMessageW(button, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON), 0);

  Notes().clear();
  InvalidateRect(button, nullptr, TRUE);
  UpdateWindow(button);
  SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(4, 4));
  SendMessageW(button, WM_LBUTTONUP, 0, PointToLParam(4, 4));
  std::vector<std::pair<WORD, int>> draws;
  for (const Note& note : Notes()) {
    // Masks the state down to the two bits under test, so that other draw-state flags cannot upset
    // the comparison.
    if (note.message == WM_DRAWITEM) draws.emplace_back(note.code, note.value & (ODS_SELECTED | ODS_FOCUS));
  }
  // The paint comes first. The press then takes the focus before the button is shown pressed, and
  // the release takes away the selection but leaves the focus.
  const std::vector<std::pair<WORD, int>> expected = {
      {ODA_DRAWENTIRE, 0}, {ODA_FOCUS, ODS_FOCUS}, {ODA_SELECT, ODS_SELECTED | ODS_FOCUS}, {ODA_SELECT, ODS_FOCUS}};
  EXPECT_EQ(draws, expected);
  EXPECT_EQ(Codes(WM_COMMAND, 700), std::vector<WORD>{BN_CLICKED});
}

TEST_F(ControlsTest, GroupBoxIsTransparentAndInert) {
  HWND box = MakeControl(WC_BUTTON, BS_GROUPBOX, 710, u"group");
  RECT rect{};
  GetWindowRect(box, &rect);
  EXPECT_EQ(SendMessageW(box, WM_NCHITTEST, 0, PointToLParam(rect.left + 3, rect.top + 3)), HTTRANSPARENT);
  EXPECT_EQ(SendMessageW(box, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  // Even a click sent as a message stays without effect, where other kinds of button would report
  // it.
  SendMessageW(box, BM_CLICK, 0, 0);
  EXPECT_TRUE(Codes(WM_COMMAND, 710).empty());
}

TEST_F(ControlsTest, DefaultPushButtonChangesWithItsStyle) {
  HWND button = MakeControl(WC_BUTTON, BS_PUSHBUTTON | BS_NOTIFY | WS_TABSTOP, 720, u"ok");
  EXPECT_EQ(SendMessageW(button, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  // A dialog moves its default button in this way, and the code answered to WM_GETDLGCODE has to
  // follow the new type.
  SendMessageW(button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(SendMessageW(button, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  // Only the type changes; the other style bits stay.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(button, GWL_STYLE)) & (BS_NOTIFY | WS_TABSTOP), BS_NOTIFY | WS_TABSTOP);
}

// ---------------------------------------------------------------------------
// Controls destroyed by their parent from one of their own notifications.

TEST_F(ControlsTest, AControlDestroyedFromItsOwnNotificationIsFreedSafely) {
  // Each action makes a control notify its parent, which destroys the control there and then. The
  // control's own code is still on the call stack, so it must not touch its state once the
  // notification has returned.
  struct Case {
    const char* name;
    LPCWSTR class_name;
    DWORD style;
    std::function<void(HWND)> act;
  };
  const Case cases[] = {
      {"button click", WC_BUTTON, BS_AUTOCHECKBOX, [](HWND w) { SendMessageW(w, BM_CLICK, 0, 0); }},
      {"button space", WC_BUTTON, BS_AUTORADIOBUTTON,
       [](HWND w) {
         SendMessageW(w, WM_KEYDOWN, VK_SPACE, 0);
         SendMessageW(w, WM_KEYUP, VK_SPACE, 0);
       }},
      {"edit typing", WC_EDIT, ES_AUTOHSCROLL, [](HWND w) { SendMessageW(w, WM_CHAR, u'x', 1); }},
      {"edit set text", WC_EDIT, ES_MULTILINE, [](HWND w) { SetWindowTextW(w, u"gone"); }},
      {"static click", WC_STATIC, SS_NOTIFY, [](HWND w) { SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, 0); }},
      {"scroll bar key", WC_SCROLLBAR, SBS_HORZ, [](HWND w) { SendMessageW(w, WM_KEYDOWN, VK_RIGHT, 0); }},
      {"track bar key", TRACKBAR_CLASSW, TBS_HORZ, [](HWND w) { SendMessageW(w, WM_KEYDOWN, VK_RIGHT, 0); }},
  };
  int id = 800;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND control = MakeControl(c.class_name, c.style, ++id);
    ASSERT_NE(control, nullptr);
    int destroyed = 0;
    OnNote() = [&](const Note& note) {
      // The IsWindow check matters because one action can lead to several notes from the same
      // control; only the first may destroy it.
      if (note.from == control && IsWindow(control)) {
        DestroyWindow(control);
        ++destroyed;
      }
    };
    // Some actions send a second message, such as the release of the space bar, to a window that
    // is gone by then. That has to be harmless as well.
    c.act(control);
    OnNote() = nullptr;
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(IsWindow(control));
  }
}

// ---------------------------------------------------------------------------
// Edit.

TEST_F(ControlsTest, EveryChangeOfAnEditSendsUpdateThenChange) {
  struct Case {
    const char* name;
    DWORD style;
    std::function<void(HWND)> act;
    std::u16string text;
  };
  // Setting a text that equals the old one counts as a change and notifies like the rest. The
  // actions run on "start" with the caret behind the last letter, so "!" is appended and Backspace
  // takes the final "t".
  const Case cases[] = {
      {"set text", 0, [](HWND w) { SetWindowTextW(w, u"new"); }, u"new"},
      {"set text multi-line", ES_MULTILINE, [](HWND w) { SetWindowTextW(w, u"a\r\nb"); }, u"a\r\nb"},
      {"set the same text", 0, [](HWND w) { SetWindowTextW(w, u"start"); }, u"start"},
      {"typing", 0, [](HWND w) { SendMessageW(w, WM_CHAR, u'!', 1); }, u"start!"},
      {"backspace", 0, [](HWND w) { SendMessageW(w, WM_CHAR, VK_BACK, 1); }, u"star"},
      {"replace selection", 0,
       [](HWND w) {
         SendMessageW(w, EM_SETSEL, 0, 2);
         SendMessageW(w, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"ST"));
       },
       u"STart"},
      {"delete key", 0,
       [](HWND w) {
         SendMessageW(w, EM_SETSEL, 0, 0);
         SendMessageW(w, WM_KEYDOWN, VK_DELETE, 0);
       },
       u"tart"},
      {"clear", 0,
       [](HWND w) {
         // Characters 1 and 2 of "start" are selected, and removing "ta" leaves "srt".
         SendMessageW(w, EM_SETSEL, 1, 3);
         SendMessageW(w, WM_CLEAR, 0, 0);
       },
       u"srt"},
      {"undo", 0,
       [](HWND w) {
         SendMessageW(w, WM_CHAR, u'?', 1);
         // Drops the notes of the typing, so that only the pair sent by the undo is compared.
         Notes().clear();
         SendMessageW(w, EM_UNDO, 0, 0);
       },
       u"start"},
  };
  int id = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = MakeControl(WC_EDIT, c.style, ++id, u"start");
    SendMessageW(edit, EM_SETSEL, 5, 5);
    // The text given at creation and the caret move are preparation, and whatever they caused must
    // not count.
    Notes().clear();
    c.act(edit);
    EXPECT_EQ(Text(edit), c.text);
    // Compared as a whole list: one pair in this order, with no further notification before,
    // between or after.
    EXPECT_EQ(Codes(WM_COMMAND, id), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
  }
}

TEST_F(ControlsTest, EditOnlyNotifiesWhatChanges) {
  HWND edit = MakeControl(WC_EDIT, ES_READONLY, 1100, u"fixed");
  // Everything is selected, so the cut and the delete have something they could remove if the
  // style did not stop them.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  Notes().clear();
  Type(edit, u"x\b");
  SendMessageW(edit, WM_CUT, 0, 0);
  SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 0);
  SendMessageW(edit, WM_KEYDOWN, VK_LEFT, 0);
  // Moving the caret or the selection is not a change of text and must stay silent too.
  SendMessageW(edit, EM_SETSEL, 1, 2);
  EXPECT_TRUE(Codes(WM_COMMAND, 1100).empty());
  EXPECT_EQ(Text(edit), u"fixed");
}

TEST_F(ControlsTest, TheLimitCutsWhatTheUserEnters) {
  struct Case {
    const char* name;
    size_t limit;
    DWORD sel_start, sel_end;
    std::function<void(HWND)> act;
    std::u16string text;
    bool changed;
    bool max_text;
  };
  // Returns an action that puts the text on the clipboard and pastes it. The text is captured by
  // value, because the parameter is gone before the action runs.
  auto paste = [](std::u16string text) {
    return [text](HWND w) {
      ASSERT_TRUE(OpenClipboard(w));
      EmptyClipboard();
      // For fixed memory the handle is the address itself, so the block can be filled without
      // locking it.
      void* block = GlobalAlloc(GMEM_FIXED, (text.size() + 1) * sizeof(char16_t));
      std::copy(text.begin(), text.end(), static_cast<char16_t*>(block));
      static_cast<char16_t*>(block)[text.size()] = 0;
      // From here on the clipboard owns the block, so it is not freed here. The clipboard is
      // closed before the paste because the edit has to open it itself.
      SetClipboardData(CF_UNICODETEXT, block);
      CloseClipboard();
      SendMessageW(w, WM_PASTE, 0, 0);
    };
  };
  // The room is the limit less the text that stays. With a limit of 5 and two of five characters
  // selected, two fit: "abcd" gives "1ab45" and EN_MAXTEXT. A character typed over a selected one
  // fits without complaint. With one place left the emoji, which takes two units, is dropped
  // whole.
  const Case cases[] = {
      {"paste into the room left", 8, 5, 5, paste(u"678"), u"12345678", true, false},
      {"paste cut at the limit", 8, 5, 5, paste(u"67890"), u"12345678", true, true},
      {"paste at the limit", 5, 5, 5, paste(u"6"), u"12345", false, true},
      {"paste over a selection", 5, 1, 3, paste(u"abcd"), u"1ab45", true, true},
      {"typing at the limit", 5, 5, 5, [](HWND w) { Type(w, u"6"); }, u"12345", false, true},
      {"typing over a selection at the limit", 5, 0, 1, [](HWND w) { Type(w, u"x"); }, u"x2345", true, false},
      {"replace selection cut", 6, 0, 0,
       [](HWND w) { SendMessageW(w, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"abc")); }, u"a12345", true, true},
      {"set text is not limited", 3, 0, 0, [](HWND w) { SetWindowTextW(w, u"longer text"); }, u"longer text", true,
       false},
      {"a surrogate pair is not split", 6, 5, 5, paste(u"\U0001F600"), u"12345", false, true},
  };
  int id = 1200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = MakeControl(WC_EDIT, ES_AUTOHSCROLL, ++id, u"12345");
    // The limit applies to later input only. In the case with a limit of 3 the five characters
    // already there stay, and SetWindowTextW goes beyond the limit too.
    SendMessageW(edit, EM_LIMITTEXT, c.limit, 0);
    EXPECT_EQ(static_cast<size_t>(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0)), c.limit);
    SendMessageW(edit, EM_SETSEL, c.sel_start, c.sel_end);
    Notes().clear();
    c.act(edit);
    EXPECT_EQ(Text(edit), c.text);
    const std::vector<WORD> codes = Codes(WM_COMMAND, id);
    const bool changed = std::find(codes.begin(), codes.end(), EN_CHANGE) != codes.end();
    const bool max_text = std::find(codes.begin(), codes.end(), EN_MAXTEXT) != codes.end();
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(max_text, c.max_text);
  }
}

TEST_F(ControlsTest, PastingAtTheLimitThroughScriptedInput) {
  auto dialog = Dialog().Control(WC_EDIT, u"", 40, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 100, 14);
  HWND edit = nullptr;
  std::u16string after_paste;
  std::u16string after_typing;
  // Prepares the edit inside the running dialog, where it first exists. The notes are cleared at
  // the end, so that setting the text is not counted with the paste.
  ui::Run([&] {
    edit = GetDlgItem(GetActiveWindow(), 40);
    SendMessageW(edit, EM_LIMITTEXT, 8, 0);
    SetWindowTextW(edit, u"12345");
    SendMessageW(edit, EM_SETSEL, 5, 5);
    Notes().clear();
  });
  ui::Paste(u"67890");
  ui::Run([&] { after_paste = Text(edit); });
  ui::Type(u"x");
  std::vector<WORD> heard;
  ui::Run([&] {
    after_typing = Text(edit);
    heard = Codes(WM_COMMAND, 40);
  });
  EXPECT_EQ(RunDialog(dialog), IDCANCEL) << ui::Failure();
  EXPECT_EQ(after_paste, u"12345678");
  EXPECT_EQ(after_typing, u"12345678");
  // The paste fits three of its five characters: a change first, then the notice that it was cut.
  // The typed "x" finds no room, changes nothing and gives EN_MAXTEXT alone.
  EXPECT_EQ(heard, (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_MAXTEXT, EN_MAXTEXT}));
}

TEST_F(ControlsTest, PasteTakesUnicodeOrAnsiClipboardTextAsTheEditHoldsIt) {
  struct Case {
    const char* name;
    UINT format;
    std::string bytes;  // as they lie in the clipboard block, unterminated
    DWORD style;
    std::u16string text;
  };
  // The length is passed because the bytes contain NULs, at which a plain C string would end after
  // the first letter. Sixteen bytes are the eight UTF-16 units of "one", CR, LF and "two", low
  // byte first.
  const std::string unicode_lines("o\0n\0e\0\r\0\n\0t\0w\0o\0", 16);
  // ANSI bytes are converted by code page, so 0xE9 becomes é, while 0xAC 0x20 is the unit 0x20AC,
  // the euro sign. A single-line edit cuts at the first break; a multi-line one turns a lone LF or
  // CR into CR LF.
  const Case cases[] = {
      {"ANSI text", CF_TEXT, "caf\xE9", 0, u"caf\u00E9"},
      {"unicode text", CF_UNICODETEXT, std::string("\xAC\x20\x31\x00", 4), 0, u"\u20AC1"},
      {"single line stops at a line break", CF_UNICODETEXT, unicode_lines, 0, u"one"},
      {"multi-line keeps CR LF", CF_UNICODETEXT, unicode_lines, ES_MULTILINE, u"one\r\ntwo"},
      {"multi-line makes lone breaks CR LF", CF_TEXT, "a\nb\rc", ES_MULTILINE, u"a\r\nb\r\nc"},
      {"stops at the terminator", CF_TEXT, std::string("ab\0cd", 5), 0, u"ab"},
  };
  int id = 1300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = MakeControl(WC_EDIT, c.style, ++id);
    ASSERT_TRUE(OpenClipboard(parent_));
    EmptyClipboard();
    // Exactly as large as the data, with no terminator added. The edit must therefore stop at the
    // end of the block as well as at a NUL inside it.
    void* block = GlobalAlloc(GMEM_FIXED, c.bytes.size());
    std::copy(c.bytes.begin(), c.bytes.end(), static_cast<char*>(block));
    ASSERT_NE(SetClipboardData(c.format, block), nullptr);
    CloseClipboard();
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(edit), c.text);
  }
}

TEST_F(ControlsTest, PasswordEditShowsItsCharacterAndKeepsItsTextFromTheClipboard) {
  HWND edit = MakeControl(WC_EDIT, ES_PASSWORD, 1400, u"secret");
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
  SendMessageW(edit, EM_SETPASSWORDCHAR, u'#', 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), u'#');
  EXPECT_EQ(Text(edit), u"secret");

  ASSERT_TRUE(OpenClipboard(parent_));
  // Empties the clipboard, so that the check below can only find text that this edit has put
  // there.
  EmptyClipboard();
  CloseClipboard();
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, WM_COPY, 0, 0);
  // A refused cut must also leave the text in place; removing it without a copy would lose it.
  SendMessageW(edit, WM_CUT, 0, 0);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_EQ(Text(edit), u"secret");

  // Zero ends the hiding and clears ES_PASSWORD with it. The selection made above still covers the
  // whole text, so the next copy has something to take.
  SendMessageW(edit, EM_SETPASSWORDCHAR, 0, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), 0);
  EXPECT_EQ(GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD, 0);
  SendMessageW(edit, WM_COPY, 0, 0);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(ControlsTest, EditStylesFilterWhatIsTyped) {
  struct Case {
    const char* name;
    DWORD style;
    std::u16string typed;
    std::u16string text;
  };
  // The filters work on each character as it arrives: "1a2-3." leaves "123". Enter puts two units,
  // CR and LF, into a multi-line edit, and Backspace behind them removes both, so half a line
  // break is never left over.
  const Case cases[] = {
      {"digits only", ES_NUMBER, u"1a2-3.", u"123"},
      {"read-only", ES_READONLY, u"abc\b", u""},
      {"upper case", ES_UPPERCASE, u"aBc1", u"ABC1"},
      {"lower case", ES_LOWERCASE, u"aBc1", u"abc1"},
      {"single line drops Enter and Tab", 0, u"a\r\tb", u"ab"},
      {"multi-line turns Enter into CR LF", ES_MULTILINE, u"a\rb", u"a\r\nb"},
      {"backspace takes CR LF whole", ES_MULTILINE, u"a\r\b", u"a"},
      {"control characters are dropped", 0,
       u"a\x02\x1B"
       u"b",
       u"ab"},
  };
  int id = 1500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = MakeControl(WC_EDIT, c.style, ++id);
    Type(edit, c.typed);
    EXPECT_EQ(Text(edit), c.text);
  }
}

TEST_F(ControlsTest, MultiLineEditCountsLinesBrokenByCrLf) {
  // The lines start at 0, 5, 10 and 12: a break counts as two characters, and the empty third line
  // consists of nothing but its break.
  HWND edit = MakeControl(WC_EDIT, ES_MULTILINE, 1600, u"one\r\ntwo\r\n\r\nfour", RECT{10, 10, 200, 100});
  EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 4);
  struct Line {
    int line;
    LRESULT index;
    std::u16string text;
  };
  const Line lines[] = {{0, 0, u"one"}, {1, 5, u"two"}, {2, 10, u""}, {3, 12, u"four"}};
  for (const Line& l : lines) {
    SCOPED_TRACE(l.line);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, l.line, 0), l.index);
    // EM_LINELENGTH takes the index of a character and not a line number, so the line's start is
    // passed. The break is not counted in the length.
    EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, l.index, 0), static_cast<LRESULT>(l.text.size()));
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, l.index, 0), l.line);
    char16_t buffer[16] = {};
    // The first unit tells the edit how many characters the buffer holds. The result is read by
    // the returned count, since the message does not promise a terminator.
    buffer[0] = 16;
    const LRESULT copied = SendMessageW(edit, EM_GETLINE, l.line, reinterpret_cast<LPARAM>(buffer));
    EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(copied)), l.text);
  }
  // Lines are counted from 0, so the line after the fourth does not exist and gives -1.
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 4, 0), -1);
  // With a size of 2, only "fo" of "four" may be copied.
  char16_t small[8] = {2};
  EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 3, reinterpret_cast<LPARAM>(small)), 2);

  // The caret's line; Down keeps the column where the next line is long
  // enough.
  SendMessageW(edit, EM_SETSEL, 7, 7);
  // Line -1 means the line with the caret: position 7 lies in "two", which starts at 5.
  EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 5);
  SendMessageW(edit, WM_KEYDOWN, VK_DOWN, 0);
  // The caret was in column 2, but the line below is empty, so it lands at that line's start, 10.
  // The second try starts in column 1 and finds a long enough line: 5 + 1 = 6.
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{10}, DWORD{10}));
  SendMessageW(edit, EM_SETSEL, 1, 1);
  SendMessageW(edit, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{6}, DWORD{6}));

  HWND single = MakeControl(WC_EDIT, 0, 1601, u"one\r\ntwo");
  // Without ES_MULTILINE the break is just two more characters: one line of 3 + 2 + 3 = 8.
  EXPECT_EQ(SendMessageW(single, EM_GETLINECOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageW(single, EM_LINELENGTH, 0, 0), 8);
}

TEST_F(ControlsTest, SetSelOrdersAndBoundsTheSelection) {
  struct Case {
    const char* name;
    std::vector<std::pair<WPARAM, LPARAM>> sets;
    DWORD sel_start, sel_end;
  };
  // The ends come back in order however they were given, and 99 is cut to the text's length, 11.
  // An end of -1 means the end of the text, while a start of -1 drops the selection and leaves the
  // caret where it was, at 5.
  const Case cases[] = {
      {"as set", {{2, 5}}, 2, 5},
      {"reversed", {{5, 2}}, 2, 5},
      {"all", {{0, -1}}, 0, 11},
      {"past the end", {{3, 99}}, 3, 11},
      {"deselecting keeps the caret", {{2, 5}, {static_cast<WPARAM>(-1), 0}}, 5, 5},
  };
  int id = 1700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND edit = MakeControl(WC_EDIT, ES_AUTOHSCROLL, ++id, u"hello world");
    for (const auto& [start, end] : c.sets) SendMessageW(edit, EM_SETSEL, start, end);
    EXPECT_EQ(Selection(edit), std::make_pair(c.sel_start, c.sel_end));
  }
  // The caret is where the selection was set to end: typing replaces the
  // selection either way.
  HWND edit = MakeControl(WC_EDIT, ES_AUTOHSCROLL, 1750, u"hello world");
  // Selected backwards, so the caret stands at 0. The first letter typed replaces all of "hello";
  // the others follow it, and the caret ends at 5.
  SendMessageW(edit, EM_SETSEL, 5, 0);
  Type(edit, u"HELLO");
  EXPECT_EQ(Text(edit), u"HELLO world");
  EXPECT_EQ(Selection(edit), std::make_pair(DWORD{5}, DWORD{5}));
}

TEST_F(ControlsTest, EditingKeysMoveTheCaretAndChangeTheText) {
  struct Case {
    const char* name;
    DWORD sel_start, sel_end;
    UINT key;
    unsigned modifiers;
    DWORD after_start, after_end;
    std::u16string text;
  };
  // Ctrl with an arrow goes to the start of a word: from 0 across "hello" and the space to 6, and
  // back from 11 to 6. The cut is the last case, so its word is still on the clipboard for the
  // check at the end.
  const Case cases[] = {
      {"left collapses a selection", 2, 5, VK_LEFT, ui::kNoModifiers, 2, 2, u"hello world"},
      {"right collapses a selection", 2, 5, VK_RIGHT, ui::kNoModifiers, 5, 5, u"hello world"},
      {"shift end extends", 2, 2, VK_END, ui::kShift, 2, 11, u"hello world"},
      {"shift home extends back", 6, 6, VK_HOME, ui::kShift, 0, 6, u"hello world"},
      {"ctrl right goes to the next word", 0, 0, VK_RIGHT, ui::kCtrl, 6, 6, u"hello world"},
      {"ctrl left goes to the word start", 11, 11, VK_LEFT, ui::kCtrl, 6, 6, u"hello world"},
      {"backspace", 11, 11, VK_BACK, ui::kNoModifiers, 10, 10, u"hello worl"},
      {"delete a selection", 0, 5, VK_DELETE, ui::kNoModifiers, 0, 0, u" world"},
      {"delete the next character", 4, 4, VK_DELETE, ui::kNoModifiers, 4, 4, u"hell world"},
      {"shift delete cuts", 6, 11, VK_DELETE, ui::kShift, 6, 6, u"hello "},
  };
  auto dialog = Dialog().Control(WC_EDIT, u"", 41, kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 120, 14);
  HWND edit = nullptr;
  std::vector<std::pair<DWORD, DWORD>> selections;
  std::vector<std::u16string> texts;
  // Queues three steps per case: prepare the text, press the key, take the result. Nothing runs
  // before RunDialog. Capturing the case by reference is sound because it names an element of the
  // table, which outlives the dialog.
  for (const Case& c : cases) {
    ui::Run([&] {
      edit = GetDlgItem(GetActiveWindow(), 41);
      SetWindowTextW(edit, u"hello world");
      SendMessageW(edit, EM_SETSEL, c.sel_start, c.sel_end);
    });
    ui::Key(c.key, c.modifiers);
    ui::Run([&] {
      selections.push_back(Selection(edit));
      texts.push_back(Text(edit));
    });
  }
  EXPECT_EQ(RunDialog(dialog), IDCANCEL) << ui::Failure();
  // Stops here if not every step was played, since the loop below uses the index for both the
  // table and the results.
  ASSERT_EQ(selections.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(selections[i], std::make_pair(cases[i].after_start, cases[i].after_end));
    EXPECT_EQ(texts[i], cases[i].text);
  }
  ASSERT_TRUE(OpenClipboard(nullptr));
  const auto* cut = static_cast<const char16_t*>(GetClipboardData(CF_UNICODETEXT));
  ASSERT_NE(cut, nullptr);
  // The string is read before the clipboard is closed, because the block belongs to the clipboard
  // and may not be used after that.
  EXPECT_EQ(std::u16string(cut), u"world");
  CloseClipboard();
}

TEST_F(ControlsTest, PointerPlacesTheCaretOnTheCharacterUnderIt) {
  // A single-line edit lays characters out 6 pixels apart from its left
  // edge: a click goes to the nearest boundary, a drag selects, a double
  // click selects the word.
  auto dialog = Dialog().Control(WC_EDIT, u"hello world", 42, kChild | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 120, 14);
  HWND edit = nullptr;
  std::vector<std::pair<DWORD, DWORD>> selections;
  // Calling this queues a step and reads nothing yet; the selection is taken when the dialog
  // reaches that step.
  auto note_selection = [&] { ui::Run([&] { selections.push_back(Selection(edit)); }); };
  ui::Run([&] {
    edit = GetDlgItem(GetActiveWindow(), 42);
    const LRESULT at = SendMessageW(edit, EM_POSFROMCHAR, 3, 0);
    // Three characters of 6 pixels each put the fourth one at 18. A point at 20 is nearer to 18
    // than to 24, so it also gives 3.
    EXPECT_EQ(GET_X_LPARAM(at), 18);
    EXPECT_EQ(LOWORD(static_cast<DWORD>(SendMessageW(edit, EM_CHARFROMPOS, 0, PointToLParam(20, 5)))), 3);
  });
  ui::Click(ui::Control(42, 20, 5));
  note_selection();
  // The drag starts at 1, nearest to boundary 0, and ends at 31, nearest to 30, which is boundary
  // 5: it selects "hello".
  ui::Press(ui::Control(42, 1, 5));
  ui::Hover(ui::Control(42, 31, 5));
  ui::Release();
  note_selection();
  // Pixel 50 lies in the ninth character, inside "world", which takes the positions 6 to 11.
  ui::DoubleClick(ui::Control(42, 50, 5));
  note_selection();
  // The text ends at 11 x 6 = 66 pixels, so a click far behind it puts the caret at the end.
  ui::Click(ui::Control(42, 170, 5));
  note_selection();
  EXPECT_EQ(RunDialog(dialog), IDCANCEL) << ui::Failure();
  const std::vector<std::pair<DWORD, DWORD>> expected = {{3, 3}, {0, 5}, {6, 11}, {11, 11}};
  EXPECT_EQ(selections, expected);
}

TEST_F(ControlsTest, MultiLineEditScrollsByLinesAndKeepsTheCaretInView) {
  // 40 pixels high: three lines of 13 pixels show.
  std::u16string text;
  // Ten lines of one digit each, with a break before every line but the first.
  for (int line = 0; line < 10; ++line) text += (line > 0 ? u"\r\n" : u"") + std::u16string(1, u'0' + line);
  HWND edit = MakeControl(WC_EDIT, ES_MULTILINE | ES_AUTOVSCROLL, 1650, text.c_str(), RECT{10, 10, 200, 50});
  struct Case {
    const char* name;
    std::function<LRESULT(HWND)> act;
    LRESULT answer;
    LRESULT first;
  };
  const Case cases[] = {
      {"line scroll", [](HWND w) { return SendMessageW(w, EM_LINESCROLL, 0, 4); }, TRUE, 4},
      {"page down", [](HWND w) { return SendMessageW(w, EM_SCROLL, SB_PAGEDOWN, 0); }, MAKELRESULT(3, TRUE), 7},
      {"past the last line", [](HWND w) { return SendMessageW(w, EM_LINESCROLL, 0, 50); }, TRUE, 9},
      {"line up", [](HWND w) { return SendMessageW(w, EM_SCROLL, SB_LINEUP, 0); },
       MAKELRESULT(static_cast<WORD>(-1), TRUE), 8},
      {"caret into view",
       [](HWND w) {
         SendMessageW(w, EM_SETSEL, 0, 0);
         return SendMessageW(w, EM_SCROLLCARET, 0, 0);
       },
       TRUE, 0},
      {"typing at the end follows the caret",
       [](HWND w) {
         // Position 100 is cut to the end of the text. Enter there adds an eleventh line, number
         // 10, and for it to be the last of three shown lines the first must be 8.
         SendMessageW(w, EM_SETSEL, 100, 100);
         SendMessageW(w, WM_CHAR, u'\r', 1);
         return LRESULT{TRUE};
       },
       TRUE, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.act(edit), c.answer);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), c.first);
  }
  HWND single = MakeControl(WC_EDIT, 0, 1651, u"one line");
  // A single-line edit has no lines to scroll by and says so with FALSE.
  EXPECT_EQ(SendMessageW(single, EM_LINESCROLL, 0, 2), FALSE);
  EXPECT_EQ(SendMessageW(single, EM_SCROLL, SB_LINEDOWN, 0), FALSE);
}

// The scroll bar of a multi-line edit follows its text: its range runs
// over the text's lines, a page is the lines shown and its position is the
// first line shown, whatever moved them (a new text, typing, the scrolling
// messages, the bar itself); the bar scrolls no further than the last page.
TEST_F(ControlsTest, MultiLineEditScrollBarFollowsItsText) {
  const auto lines = [](int count) {
    std::u16string text;
    for (int line = 0; line < count; ++line) text += (line > 0 ? u"\r\n" : u"") + std::u16string(1, u'a' + line);
    return text;
  };
  // 40 pixels high: three lines of 13 pixels show.
  HWND edit = MakeControl(WC_EDIT, ES_MULTILINE | WS_VSCROLL, 1660, lines(10).c_str(), RECT{10, 10, 200, 50});
  ASSERT_NE(edit, nullptr);
  const std::u16string two = lines(2);
  struct Case {
    const char* name;
    std::function<void(HWND)> act;
    int max;  // the range's end (it starts at 0)
    int pos;
  };
  // The cases run in order on one edit. The bar itself stops at 10 - 3 = 7, but EM_LINESCROLL can
  // bring the last line to the top. The range then grows to keep that position reachable: for
  // seven lines the position is 6 and the maximum 6 + 3 - 1 = 8. After the undo, six lines give 5
  // and 7.
  const Case cases[] = {
      {"created with ten lines", [](HWND) {}, 9, 0},
      {"line scroll", [](HWND w) { SendMessageW(w, EM_LINESCROLL, 0, 4); }, 9, 4},
      {"bar: page down", [](HWND w) { SendMessageW(w, WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 0); }, 9, 7},
      {"bar: no line past the last page", [](HWND w) { SendMessageW(w, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0); },
       9, 7},
      {"bar: top", [](HWND w) { SendMessageW(w, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0); }, 9, 0},
      {"bar: thumb", [](HWND w) { SendMessageW(w, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0); }, 9, 5},
      {"bar: bottom", [](HWND w) { SendMessageW(w, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0); }, 9, 7},
      {"a press on the bar's lower arrow",
       [](HWND w) {
         // Starts from the top, so the single line moved by the arrow shows as position 1. This
         // move is itself one of those reported to the parent.
         SendMessageW(w, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
         RECT frame{};
         GetWindowRect(w, &frame);
         // Three pixels in from the lower right corner of the window lies the bar's lower arrow.
         // As this is a message about the frame, the point is in screen coordinates.
         SendMessageW(w, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(frame.right - 3, frame.bottom - 3));
       },
       9, 1},
      {"a shorter text", [&two](HWND w) { SetWindowTextW(w, two.c_str()); }, 1, 0},
      {"typed lines",
       [](HWND w) {
         SendMessageW(w, EM_SETSEL, 100, 100);
         for (int line = 0; line < 5; ++line) SendMessageW(w, WM_CHAR, u'\r', 1);
       },
       6, 4},
      {"the last line scrolled to the top", [](HWND w) { SendMessageW(w, EM_LINESCROLL, 0, 50); }, 8, 6},
      {"the last typed line undone", [](HWND w) { SendMessageW(w, EM_UNDO, 0, 0); }, 7, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act(edit);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &info));
    EXPECT_EQ(info.nMin, 0);
    EXPECT_EQ(info.nMax, c.max);
    EXPECT_EQ(info.nPage, 3u);
    EXPECT_EQ(info.nPos, c.pos);
    // The edit and its bar must agree after each action, whichever of the two was moved.
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), c.pos);
  }
  // The bar's moves (not the refused one) were told to the parent.
  const std::vector<WORD> codes = Codes(WM_COMMAND, 1660);
  // Page down, top, thumb, bottom, and then top and arrow in the press case make six. The line
  // past the last page moved nothing and is not counted, and neither are the moves made with
  // EM_LINESCROLL.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_VSCROLL), 6);
}

TEST_F(ControlsTest, EditFocusNotificationsFollowTheFocusMessages) {
  HWND edit = MakeControl(WC_EDIT, WS_TABSTOP, 1800, u"text");
  HWND other = MakeControl(WC_BUTTON, WS_TABSTOP | BS_PUSHBUTTON, 1801, u"other", RECT{10, 50, 100, 70});
  g_edit_proc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FocusLogProc)));
  ASSERT_NE(g_edit_proc, nullptr);
  // The focus goes to the edit and then on to the button, which gives the edit one gain and one
  // loss.
  SetFocus(edit);
  SetFocus(other);
  std::vector<std::pair<UINT, WORD>> order;
  for (const Note& note : Notes()) {
    // Leaves out whatever concerns the button, whose id is 1801.
    if (note.id == 1800) order.emplace_back(note.message, note.code);
  }
  // FocusLogProc notes each message before the edit sees it, so every message has to stand
  // directly before the notification it causes.
  const std::vector<std::pair<UINT, WORD>> expected = {
      {WM_SETFOCUS, 0}, {WM_COMMAND, EN_SETFOCUS}, {WM_KILLFOCUS, 0}, {WM_COMMAND, EN_KILLFOCUS}};
  EXPECT_EQ(order, expected);
}

// ---------------------------------------------------------------------------
// Scroll bar.

TEST_F(ControlsTest, ScrollBarKeepsPageAndPositionWithinItsRange) {
  struct Case {
    const char* name;
    SCROLLINFO set;
    int min, max;
    UINT page;
    int pos;
  };
  auto info = [](UINT mask, int min, int max, UINT page, int pos) {
    return SCROLLINFO{sizeof(SCROLLINFO), mask, min, max, page, pos, 0};
  };
  // The highest position is max - page + 1: 100 - 10 + 1 = 91, and with no page it is 100 itself.
  // A page cannot exceed the values in the range, so 50 becomes 10 for 0 to 9. A maximum below the
  // minimum is raised to it. The refused range, whose width does not fit an int, leaves the bar as
  // it was created.
  const Case cases[] = {
      {"as set", info(SIF_ALL, 0, 100, 10, 40), 0, 100, 10, 40},
      {"the page ends at the maximum", info(SIF_ALL, 0, 100, 10, 95), 0, 100, 10, 91},
      {"no page", info(SIF_ALL, 0, 100, 0, 150), 0, 100, 0, 100},
      {"below the minimum", info(SIF_ALL, -20, 20, 0, -50), -20, 20, 0, -20},
      {"a page larger than the range", info(SIF_ALL, 0, 9, 50, 5), 0, 9, 10, 0},
      {"a maximum below the minimum", info(SIF_ALL, 10, 5, 0, 7), 10, 10, 0, 10},
      {"a range too wide is refused", info(SIF_RANGE, -2147483647 - 1, 2147483647, 0, 0), 0, 0, 0, 0},
  };
  int id = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND bar = MakeControl(WC_SCROLLBAR, SBS_HORZ, ++id);
    // The call answers the position after it was bounded, and not the one asked for.
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &c.set, TRUE), c.pos);
    SCROLLINFO got{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &got));
    EXPECT_EQ(got.nMin, c.min);
    EXPECT_EQ(got.nMax, c.max);
    EXPECT_EQ(got.nPage, c.page);
    EXPECT_EQ(got.nPos, c.pos);
    EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), c.pos);
    // Starts at 1, not 0, so that an expected 0 has to be written by the message and cannot be
    // left over.
    int min = 1;
    int max = 1;
    SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&min), reinterpret_cast<LPARAM>(&max));
    EXPECT_EQ(std::make_pair(min, max), std::make_pair(c.min, c.max));
  }
  HWND bar = MakeControl(WC_SCROLLBAR, SBS_VERT, 2100);
  SendMessageW(bar, SBM_SETRANGE, 0, 50);
  // Both setters answer the position from before the call. Setting 80 returns 30 and stores 50,
  // the end of the range; narrowing the range to 20 then returns 50 and pulls the position to 20.
  EXPECT_EQ(SendMessageW(bar, SBM_SETPOS, 30, TRUE), 0);
  EXPECT_EQ(SendMessageW(bar, SBM_SETPOS, 80, TRUE), 30);
  EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), 50);
  EXPECT_EQ(SendMessageW(bar, SBM_SETRANGE, 0, 20), 50);
  EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), 20);
}

TEST_F(ControlsTest, ScrollBarKeysReportToTheParentWithoutMoving) {
  struct Case {
    DWORD style;
    UINT key;
    UINT message;
    WORD code;
  };
  // The bar's style decides which of the two messages is sent, and the key decides the code. Home
  // and End count as top and bottom for a horizontal bar too.
  const Case cases[] = {
      {SBS_HORZ, VK_RIGHT, WM_HSCROLL, SB_LINERIGHT}, {SBS_HORZ, VK_LEFT, WM_HSCROLL, SB_LINELEFT},
      {SBS_VERT, VK_DOWN, WM_VSCROLL, SB_LINEDOWN},   {SBS_VERT, VK_PRIOR, WM_VSCROLL, SB_PAGEUP},
      {SBS_VERT, VK_NEXT, WM_VSCROLL, SB_PAGEDOWN},   {SBS_HORZ, VK_HOME, WM_HSCROLL, SB_TOP},
      {SBS_HORZ, VK_END, WM_HSCROLL, SB_BOTTOM},
  };
  int id = 2200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    HWND bar = MakeControl(WC_SCROLLBAR, c.style, ++id);
    SendMessageW(bar, SBM_SETRANGE, 0, 10);
    SendMessageW(bar, SBM_SETPOS, 5, FALSE);
    SendMessageW(bar, WM_KEYDOWN, c.key, 0);
    SendMessageW(bar, WM_KEYUP, c.key, 0);
    // The key going down sends the scroll code, and the key coming up sends SB_ENDSCROLL.
    EXPECT_EQ(Codes(c.message, id), (std::vector<WORD>{c.code, SB_ENDSCROLL}));
    EXPECT_EQ(Notes().back().from, bar);
    // The position is still 5: the bar only reports what was asked for, and the parent has to set
    // the new position.
    EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), 5);
  }
}

// The dialog's scroll bar: 100 x 10 dialog units, 150 x 16 pixels, with
// 17-pixel arrows.
constexpr int kBarWidth = 150;
constexpr int kBarHeight = 16;

// The dialog never sets the position, so the thumb stays at the left end. The point 30 pixels from
// the right edge therefore remains in the page area through all repeats.
TEST_F(ControlsTest, AScrollBarHeldForASecondRepeatsUntilReleased) {
  struct Case {
    const char* name;
    int x;
    UINT arrows_disabled;
    WORD code;
    size_t repeats;
  };
  // One at the press, one when the repeat starts after 250 ms, then one
  // every 50 ms up to 1000 ms.
  const Case cases[] = {
      {"down arrow", kBarWidth - 5, ESB_ENABLE_BOTH, SB_LINEDOWN, 17},
      {"page area", kBarWidth - 30, ESB_ENABLE_BOTH, SB_PAGEDOWN, 17},
      {"disabled arrow", kBarWidth - 5, ESB_DISABLE_RTDN, SB_LINEDOWN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Notes().clear();
    auto dialog = Dialog().Control(WC_SCROLLBAR, u"", 50, kChild | SBS_HORZ, 10, 10, 100, 10);
    HWND bar = nullptr;
    ui::Run([&] {
      bar = GetDlgItem(GetActiveWindow(), 50);
      SendMessageW(bar, SBM_SETRANGE, 0, 100);
      // Goes to the control itself, hence SB_CTL. With ESB_DISABLE_RTDN the right arrow is dead
      // while the rest of the bar still works.
      EnableScrollBar(bar, SB_CTL, c.arrows_disabled);
    });
    ui::Press(ui::Control(50, c.x, kBarHeight / 2));
    ui::Wait(1000);
    ui::Release();
    EXPECT_EQ(RunDialog(dialog), IDCANCEL) << ui::Failure();
    // One code at the press, one at 250 ms and fifteen from 300 to 1000 ms make 17, followed by
    // one SB_ENDSCROLL at the release. The disabled arrow sends nothing at all, not even the end.
    std::vector<WORD> expected(c.repeats, c.code);
    if (c.repeats > 0) expected.push_back(SB_ENDSCROLL);
    EXPECT_EQ(Codes(WM_HSCROLL, 50), expected);
    for (const Note& note : Notes()) {
      if (note.message == WM_HSCROLL) {
        EXPECT_EQ(note.from, bar);
      }
    }
  }
}

TEST_F(ControlsTest, DraggingTheThumbReportsTrackAndPositionButLeavesTheBarToItsParent) {
  auto dialog = Dialog().Control(WC_SCROLLBAR, u"", 51, kChild | SBS_HORZ, 10, 10, 100, 10);
  HWND bar = nullptr;
  int track_pos_during = -1;
  ui::Run([&] {
    bar = GetDlgItem(GetActiveWindow(), 51);
    SendMessageW(bar, SBM_SETRANGE, 0, 100);
    // Asks for the tracking position while the parent is handling SB_THUMBTRACK, the time at which
    // it is of use; the ordinary position does not move with the drag.
    OnNote() = [&](const Note& note) {
      if (note.code != SB_THUMBTRACK) return;
      SCROLLINFO info{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
      SendMessageW(note.from, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
      track_pos_during = info.nTrackPos;
    };
  });
  // The thumb starts right after the left arrow.
  ui::Press(ui::Control(51, 20, kBarHeight / 2));
  // Ten pixels from the right edge is already on the right arrow, beyond the thumb's reach, so the
  // position is held at the maximum, 100.
  ui::Hover(ui::Control(51, kBarWidth - 10, kBarHeight / 2));
  ui::Release();
  int pos_after = -1;
  ui::Run([&] { pos_after = static_cast<int>(SendMessageW(bar, SBM_GETPOS, 0, 0)); });
  EXPECT_EQ(RunDialog(dialog), IDCANCEL) << ui::Failure();
  std::vector<std::pair<WORD, int>> heard;
  for (const Note& note : Notes()) {
    if (note.message == WM_HSCROLL) heard.emplace_back(note.code, note.value);
  }
  // Only the last three notes are compared, so the number of tracking notes before them is left
  // open.
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(heard[heard.size() - 3], std::make_pair(SB_THUMBTRACK, 100));
  EXPECT_EQ(heard[heard.size() - 2], std::make_pair(SB_THUMBPOSITION, 100));
  EXPECT_EQ(heard.back().first, SB_ENDSCROLL);
  EXPECT_EQ(track_pos_during, 100);
  // Still 0 after the drag, because nobody set the position in answer to SB_THUMBPOSITION.
  EXPECT_EQ(pos_after, 0);
}

// ---------------------------------------------------------------------------
// Track bar.

TEST_F(ControlsTest, TrackBarKeysMoveItAndReportWhatMoved) {
  // Unlike a scroll bar, a track bar moves itself before it reports. A page down from 90 is held
  // at 100. Left at 0 moves nothing, so only the release is heard, as TB_ENDTRACK; the space bar
  // is not one of its keys and gives no note at all.
  struct Case {
    UINT key;
    int start;
    int pos;
    std::vector<WORD> codes;
  };
  // Range 0 .. 100: line 1, page a fifth of the range.
  const Case cases[] = {
      {VK_LEFT, 50, 49, {TB_LINEUP, TB_ENDTRACK}},
      {VK_DOWN, 50, 51, {TB_LINEDOWN, TB_ENDTRACK}},
      {VK_PRIOR, 50, 30, {TB_PAGEUP, TB_ENDTRACK}},
      {VK_NEXT, 90, 100, {TB_PAGEDOWN, TB_ENDTRACK}},
      {VK_HOME, 50, 0, {TB_TOP, TB_ENDTRACK}},
      {VK_END, 50, 100, {TB_BOTTOM, TB_ENDTRACK}},
      {VK_LEFT, 0, 0, {TB_ENDTRACK}},
      {VK_SPACE, 50, 50, {}},
  };
  int id = 2400;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " from " << c.start);
    HWND track = MakeControl(TRACKBAR_CLASSW, TBS_HORZ, ++id);
    // Nobody has set a page size, so it is a fifth of the default range: 100 / 5 = 20.
    EXPECT_EQ(SendMessageW(track, TBM_GETPAGESIZE, 0, 0), 20);
    SendMessageW(track, TBM_SETPOS, TRUE, c.start);
    SendMessageW(track, WM_KEYDOWN, c.key, 0);
    SendMessageW(track, WM_KEYUP, c.key, 0);
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), c.pos);
    EXPECT_EQ(Codes(WM_HSCROLL, id), c.codes);
  }
}

TEST_F(ControlsTest, TrackBarRangeTakesSignedWordsAndKeepsThePositionInside) {
  HWND track = MakeControl(TRACKBAR_CLASSW, TBS_VERT | TBS_AUTOTICKS, 2500, u"", RECT{10, 10, 40, 200});
  // Both ends are packed into one parameter of two 16-bit words. -50 is cast to WORD so that it
  // does not spill into the upper half, and the control reads it back as signed.
  SendMessageW(track, TBM_SETRANGE, FALSE, MAKELPARAM(static_cast<WORD>(-50), 50));
  EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMIN, 0, 0), -50);
  EXPECT_EQ(SendMessageW(track, TBM_GETRANGEMAX, 0, 0), 50);
  SendMessageW(track, TBM_SETPOS, TRUE, 80);
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 50);
  // Narrowing the range pulls the position along, from 50 to the new maximum of 10.
  SendMessageW(track, TBM_SETRANGEMAX, TRUE, 10);
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 10);
  SendMessageW(track, TBM_SETTICFREQ, 20, 0);
  // The ends and the automatic tics at -30, -10.
  EXPECT_EQ(SendMessageW(track, TBM_GETNUMTICS, 0, 0), 4);
  // Each setter answers the old value. The page still followed the range, -50 to 10, so it was 60
  // / 5 = 12; the line was 1.
  EXPECT_EQ(SendMessageW(track, TBM_SETPAGESIZE, 0, 7), 12);
  EXPECT_EQ(SendMessageW(track, TBM_SETLINESIZE, 0, 3), 1);
  // None of this was the user's doing.
  EXPECT_TRUE(Notes().empty());
  SendMessageW(track, WM_KEYDOWN, VK_UP, 0);
  // One line is now 3, so the key moves from 10 to 7. No key release is sent, which is why
  // TB_ENDTRACK is missing below.
  EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 7);
  EXPECT_EQ(Codes(WM_VSCROLL, 2500), std::vector<WORD>{TB_LINEUP});
}

TEST_F(ControlsTest, TrackBarPagesTowardsAPressAndFollowsADraggedThumb) {
  // 160 x 20 dialog units: 240 x 32 pixels; the channel runs from 8 to 232.
  auto dialog = Dialog().Control(TRACKBAR_CLASSW, u"", 60, kChild | WS_TABSTOP | TBS_HORZ, 10, 10, 160, 20);
  int pos_after_page = -1;
  int pos_after_drag = -1;
  HWND track = nullptr;
  ui::Run([&] {
    track = GetDlgItem(GetActiveWindow(), 60);
    SendMessageW(track, TBM_SETRANGE, FALSE, MAKELPARAM(0, 100));
    // Drops what opening and preparing the dialog may have caused, so that the list at the end
    // holds only the click and the drag.
    Notes().clear();
  });
  // A click on the channel far right of the thumb: one page.
  ui::Click(ui::Control(60, 220, 12));
  // Read in a step of its own between the click and the drag; afterwards the drag would have
  // overwritten it.
  ui::Run([&] { pos_after_page = static_cast<int>(SendMessageW(track, TBM_GETPOS, 0, 0)); });
  // The thumb's place is known only after the click has moved it, so this step measures the thumb
  // and queues the drag while the dialog is running. The last reading has to be queued from here
  // as well, to come after the release.
  ui::Run([&] {
    RECT thumb{};
    SendMessageW(track, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    ui::Press(ui::Control(60, (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2));
    // The channel is 224 pixels long and starts at 8. Three quarters of it are 168 pixels, so the
    // pointer goes to 176, which stands for position 75.
    ui::Hover(ui::Control(60, 8 + 224 * 3 / 4, 12));
    ui::Release();
    ui::Run([&] { pos_after_drag = static_cast<int>(SendMessageW(track, TBM_GETPOS, 0, 0)); });
  });
  EXPECT_EQ(RunDialog(dialog), IDCANCEL) << ui::Failure();
  EXPECT_EQ(pos_after_page, 20);
  EXPECT_EQ(pos_after_drag, 75);
  std::vector<std::pair<WORD, int>> heard;
  for (const Note& note : Notes()) {
    if (note.message == WM_HSCROLL) heard.emplace_back(note.code, note.value);
  }
  // Only the two thumb codes carry a position; paging and the end of tracking pass 0. The press on
  // the thumb's middle moves nothing and is not reported, so the drag gives one TB_THUMBTRACK.
  const std::vector<std::pair<WORD, int>> expected = {
      {TB_PAGEDOWN, 0}, {TB_ENDTRACK, 0}, {TB_THUMBTRACK, 75}, {TB_THUMBPOSITION, 75}, {TB_ENDTRACK, 0}};
  EXPECT_EQ(heard, expected);
}

}  // namespace
