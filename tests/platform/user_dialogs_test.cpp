// Contract of the dialog manager: templates as outside input, creation
// order, the dialog procedure's answers, modal loops run by scripts
// (nested, spent, failing), keyboard navigation and the item helpers.
#include <gtest/gtest.h>

#include "user_fixture.h"

namespace {

using standin::ui::DialogTemplate;
using standin::ui::DialogTemplateBuilder;
using tqdx::test::AddDialog;
using tqdx::test::UserTest;
namespace ui = standin::ui;

// SetUp registers the templates for these two ids. Tests that add their own use 200 and up, 300
// and 400, so they do not replace the shared ones.
constexpr WORD kMain = 101;
constexpr WORD kInner = 102;
constexpr int kOpenInner = 100;

// What a test dialog does; handed over as the init parameter.
struct Behaviour {
  // Passed to EndDialog on IDOK, so it comes back as the result of DialogBoxParamW. A test picks
  // an unusual number to tell its own result from a plain button id.
  INT_PTR ok_result = IDOK;
  // When set, IDCANCEL is answered with TRUE but the dialog stays open, so the modal loop has to
  // end by some other way.
  bool ignore_cancel = false;
  // Result of the nested DialogBoxParamW call; it stays 0 as long as kOpenInner is not pressed.
  INT_PTR inner_result = 0;
  // Messages in order of arrival. Those before WM_INITDIALOG are recorded only while g_creating is
  // set.
  std::vector<UINT> seen;
  // Searched before the built-in handling, so an entry for WM_COMMAND or WM_INITDIALOG would
  // replace that handling; the first match wins.
  std::vector<std::pair<UINT, LRESULT>> answers;  // message -> (TRUE, DWLP_MSGRESULT)
};

// The behaviour of a dialog being created, for the messages that come
// before WM_INITDIALOG hands it over.
Behaviour* g_creating = nullptr;

// Serves the outer and the inner dialog alike. Each window keeps the pointer to its own Behaviour
// in DWLP_USER, so nested dialogs do not mix their state. The Behaviour has to outlive the window,
// because the pointer is read again on each message.
INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* behaviour = reinterpret_cast<Behaviour*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // DWLP_USER is still zero before WM_INITDIALOG. Without g_creating, the early messages end at
  // the null check below and go unrecorded.
  if (behaviour == nullptr) behaviour = g_creating;
  if (message == WM_INITDIALOG) {
    // Stored before the message is recorded or answered, so that later messages find the behaviour
    // even if an entry in answers handles WM_INITDIALOG.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    behaviour = reinterpret_cast<Behaviour*>(lParam);
  }
  // Reached with null for early messages and for dialogs created with a zero init parameter; FALSE
  // leaves the message to the default handling.
  if (behaviour == nullptr) return FALSE;
  behaviour->seen.push_back(message);
  for (const auto& [which, result] : behaviour->answers) {
    if (which == message) {
      // TRUE alone only says that the message was handled. The value for the sender travels in
      // DWLP_MSGRESULT, except for messages such as WM_CTLCOLOR*, whose return value is used
      // directly.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
      return TRUE;
    }
  }
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK: EndDialog(dialog, behaviour->ok_result); return TRUE;
    case IDCANCEL:
      if (!behaviour->ignore_cancel) EndDialog(dialog, IDCANCEL);
      return TRUE;
    // Runs a second modal loop inside the outer dialog's WM_COMMAND. The inner behaviour can live
    // on the stack because DialogBoxParamW does not return until that dialog has ended. Its 5
    // differs from the outer results, so a mix-up of the two would show.
    case kOpenInner: {
      Behaviour inner;
      inner.ok_result = 5;
      behaviour->inner_result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kInner), dialog, TestDialogProc,
                                                reinterpret_cast<LPARAM>(&inner));
      return TRUE;
    }
    default: return FALSE;
  }
}

class DialogTest : public UserTest {
 protected:
  // The base class must go first: it registers the logging class that Make uses and the button
  // class that both templates name.
  void SetUp() override {
    UserTest::SetUp();
    // Visible and enabled from the start, so that a test can see a modal dialog disable it and
    // give it back.
    owner_ = Make(WS_POPUP | WS_VISIBLE, 0, 0, 800, 600);
    AddDialog(kMain, MainTemplate().Extended());
    AddDialog(kInner, DialogTemplateBuilder(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 20, 20, 120, 60, u"Inner")
                          .Control(kTestButton, u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 40, 40, 14)
                          .Extended());
  }

  // Returns the builder and not bytes, so the caller chooses the layout. Positions and sizes are
  // in dialog units, not pixels.
  static DialogTemplateBuilder MainTemplate() {
    DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 10, 200, 100, u"Main");
    builder.Font(9, u"Tahoma")
        .Control(kTestButton, u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 80, 40, 14)
        .Control(kTestButton, u"Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 60, 80, 40, 14)
        .Control(kTestButton, u"More", kOpenInner, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 110, 80, 40, 14);
    return builder;
  }

  // Blocks until the dialog has ended, so scripted steps must be queued before the call. The null
  // module selects the process image, where AddDialog puts its templates.
  INT_PTR RunMain(Behaviour* behaviour) {
    return DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kMain), owner_, TestDialogProc,
                           reinterpret_cast<LPARAM>(behaviour));
  }

  HWND owner_ = nullptr;
};

// Writes one template in both layouts and expects the parser to give the same fields back, apart
// from the layout flag and the width of control ids.
TEST_F(DialogTest, TemplatesReadBackAsWrittenInBothLayouts) {
  const BYTE data[] = {1, 2, 3};
  DialogTemplateBuilder builder(WS_POPUP | DS_MODALFRAME, 3, 4, 150, 90, u"Title");
  // The two controls cover both ways to name a class, by ordinal and by string. The creation data
  // belongs to the control added last, which is why it is read from items[1].
  builder.Font(8, u"MS Shell Dlg", 700, true)
      .Control(0x0082, u"Label", 7, WS_CHILD | SS_LEFT, 1, 2, 30, 8)
      .Control(u"Custom", u"", 0x12345, WS_CHILD | WS_TABSTOP, 5, 6, 7, 8, WS_EX_CLIENTEDGE)
      .CreationData(data);
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    bool extended;
    // The classic layout stores a control id in 16 bits, so 0x12345 is cut to 0x2345; the extended
    // layout keeps all of it.
    DWORD custom_id;
  };
  for (const Case& c : {Case{"extended", builder.Extended(), true, 0x12345}, Case{"classic", builder.Classic(), false, 0x2345}}) {
    SCOPED_TRACE(c.name);
    DialogTemplate read;
    std::string reason;
    ASSERT_TRUE(ui::ParseDialogTemplate(c.bytes, &read, &reason)) << reason;
    EXPECT_EQ(read.extended, c.extended);
    // DS_SETFONT is not in the style given to the builder; it comes from the Font call, and it is
    // what tells a reader that font data follows the title.
    EXPECT_EQ(read.style, WS_POPUP | DS_MODALFRAME | DS_SETFONT);
    EXPECT_EQ(read.title, u"Title");
    // Only the size and typeface are compared, since the classic layout has no fields for the
    // weight of 700 or the italic flag.
    EXPECT_EQ(read.point_size, 8);
    EXPECT_EQ(read.typeface, u"MS Shell Dlg");
    EXPECT_EQ(read.cx, 150);
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_TRUE(read.items[0].window_class.is_ordinal);
    EXPECT_EQ(read.items[0].window_class.ordinal, 0x0082);
    EXPECT_EQ(read.items[0].title.name, u"Label");
    EXPECT_EQ(read.items[1].window_class.name, u"Custom");
    EXPECT_EQ(read.items[1].id, c.custom_id);
    EXPECT_EQ(read.items[1].ex_style, static_cast<DWORD>(WS_EX_CLIENTEDGE));
    EXPECT_EQ(read.items[1].creation_data, (std::vector<BYTE>{1, 2, 3}));
  }
}

// Checks the parser directly first, then the same bytes through the dialog functions, which must
// fail without side effects on the owner.
TEST_F(DialogTest, MalformedTemplatesAreRefusedLikeMissingOnes) {
  const std::vector<BYTE> good = MainTemplate().Extended();
  // Every proper prefix of a template is refused.
  for (size_t size = 0; size < good.size(); ++size) {
    std::string reason;
    // The null output asks for the verdict only. Size 0 is included, so an empty template is
    // refused as well.
    EXPECT_FALSE(ui::ParseDialogTemplate(std::span<const BYTE>(good.data(), size), nullptr, &reason)) << size;
  }
  // Overwrites bytes in a copy of the good template without changing its length, so each case has
  // a single defect.
  auto patched = [&](size_t offset, std::vector<BYTE> with) {
    std::vector<BYTE> bytes = good;
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
  };
  std::vector<BYTE> unterminated = good;
  unterminated.resize(good.size() - 1);  // the last control's creation-data count cut in half
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
  };
  // In the extended layout the version word is at offset 0 and the control count at offset 16,
  // both little-endian: {0x00, 0x10} reads as 0x1000, or 4096. MainTemplate writes three controls,
  // so a count of 4 makes the parser look for one beyond the end.
  const Case cases[] = {
      {"version 2", patched(0, {2, 0})},
      {"4096 controls", patched(16, {0x00, 0x10})},
      {"one control more than written", patched(16, {4, 0})},
      {"cut in the last control", unterminated},
      {"a classic control with one byte of creation data",
       [] {
         std::vector<BYTE> bytes = DialogTemplateBuilder(WS_POPUP, 0, 0, 10, 10)
                                       .Control(0x0080, u"", 1, WS_CHILD, 0, 0, 1, 1)
                                       .Classic();
         // The last word is the creation-data count. Setting its low byte to 1 announces data
         // although the template ends right there.
         bytes[bytes.size() - 2] = 1;
         return bytes;
       }()},
  };
  // Each case gets its own resource id, so a lookup cannot return the bytes of an earlier case.
  WORD id = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_FALSE(ui::ParseDialogTemplate(c.bytes, nullptr, &reason));
    EXPECT_FALSE(reason.empty());
    AddDialog(id, c.bytes);
    Behaviour behaviour;
    // The two functions report failure differently: the modal one returns -1, because 0 could be a
    // dialog's own result, and the modeless one returns a null window.
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(id), owner_, TestDialogProc,
                              reinterpret_cast<LPARAM>(&behaviour)),
              -1);
    EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(id), owner_, TestDialogProc,
                                 reinterpret_cast<LPARAM>(&behaviour)),
              nullptr);
    // An empty list shows that WM_INITDIALOG was not delivered, and the enabled owner shows that a
    // failed modal call does not leave it locked.
    EXPECT_TRUE(behaviour.seen.empty());
    EXPECT_TRUE(IsWindowEnabled(owner_));
    ++id;
  }
  Behaviour behaviour;
  // Clears the error first, so the code read below must come from the lookup of the unregistered
  // id 999.
  SetLastError(0);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), owner_, TestDialogProc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// A control that asks its parent for its item height as it is created, as
// owner-drawn lists do.
LRESULT CALLBACK MeasuringProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    // Sent from inside WM_CREATE, so it reaches the parent while CreateDialogParamW is still
    // building the controls. The 16 is the proposed item height.
    MEASUREITEMSTRUCT measure{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(window)), 0, 0, 16, 0};
    SendMessageW(GetParent(window), WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure));
  }
  // Keeps the font handle as a window property, so the test can compare it with the dialog's own
  // font afterwards.
  if (message == WM_SETFONT) SetPropW(window, u"font", reinterpret_cast<HANDLE>(wParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

// Follows one control through the creation of its dialog: font, measuring, WM_INITDIALOG, then the
// pixel geometry that results from the font.
TEST_F(DialogTest, ControlsAreCreatedWithTheFontAndMeasuredBeforeInitDialog) {
  WNDCLASSEXW measuring{};
  measuring.cbSize = sizeof measuring;
  measuring.lpfnWndProc = MeasuringProc;
  measuring.lpszClassName = u"Measuring";
  ASSERT_NE(RegisterClassExW(&measuring), 0);
  const std::vector<BYTE> bytes = DialogTemplateBuilder(WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, u"")
                                      .Font(9, u"Tahoma")
                                      .Control(u"Measuring", u"", 40, WS_CHILD | WS_VISIBLE, 10, 8, 40, 16)
                                      .Extended();
  AddDialog(300, bytes);
  Behaviour behaviour;
  // Set only around the creation, so that early messages are recorded and later tests cannot write
  // to this local once it is gone.
  g_creating = &behaviour;
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(300), owner_, TestDialogProc,
                                   reinterpret_cast<LPARAM>(&behaviour));
  g_creating = nullptr;
  ASSERT_NE(dialog, nullptr);
  // The dialog procedure learns of WM_MEASUREITEM before WM_INITDIALOG; the
  // procedure is in place before the window's first message.
  auto at = [&](UINT message) { return std::find(behaviour.seen.begin(), behaviour.seen.end(), message); };
  // Checked before the comparisons, because a message that was not seen gives the end iterator,
  // and its position would mean nothing.
  ASSERT_NE(at(WM_MEASUREITEM), behaviour.seen.end());
  EXPECT_LT(at(WM_MEASUREITEM), at(WM_INITDIALOG));
  // Measuring happens in the control's WM_CREATE, so this order shows that the dialog had its font
  // before the control existed.
  EXPECT_LT(at(WM_SETFONT), at(WM_MEASUREITEM));
  HWND control = GetDlgItem(dialog, 40);
  ASSERT_NE(control, nullptr);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  // The control receives the dialog's own font handle, not a second font with the same look.
  EXPECT_EQ(reinterpret_cast<HFONT>(GetPropW(control, u"font")), font);
  ui::FontFace face;
  ASSERT_TRUE(ui::DescribeFont(font, &face));
  EXPECT_EQ(face.typeface, u"Tahoma");
  EXPECT_EQ(face.point_size, 9);
  // Dialog units are 6 x 13 pixels: x * 6 / 4, y * 13 / 8.
  RECT rect;
  GetWindowRect(control, &rect);
  POINT corner{rect.left, rect.top};
  // GetWindowRect gives screen coordinates, while the template positions are relative to the
  // dialog's client area.
  ScreenToClient(dialog, &corner);
  // From the template's 10, 8, 40, 16: 10 * 6 / 4 = 15, 8 * 13 / 8 = 13, 40 * 6 / 4 = 60 and 16 *
  // 13 / 8 = 26.
  EXPECT_EQ(corner.x, 15);
  EXPECT_EQ(corner.y, 13);
  EXPECT_EQ(rect.right - rect.left, 60);
  EXPECT_EQ(rect.bottom - rect.top, 26);
  GetClientRect(dialog, &rect);
  // The template size is that of the client area: 100 * 6 / 4 = 150, and 50 * 13 / 8 = 81.25,
  // which is cut to 81.
  EXPECT_EQ(rect.right, 150);
  EXPECT_EQ(rect.bottom, 81);
  EXPECT_TRUE(IsWindowVisible(dialog));
  DestroyWindow(dialog);
  // The font belongs to the dialog and goes away with it, so the handle must not be used after the
  // window is destroyed.
  EXPECT_FALSE(ui::DescribeFont(font, &face));
}

// Separates the three sources of a message result: the DWLP_MSGRESULT slot, the procedure's return
// value, and the default handling after FALSE.
TEST_F(DialogTest, TheDialogProceduresAnswerDecidesTheResult) {
  HBRUSH brush = GetSysColorBrush(COLOR_INFOBK);
  Behaviour behaviour;
  // Both entries put a value in DWLP_MSGRESULT. It reaches the sender for WM_USER + 7 only; for
  // WM_CTLCOLORBTN the sender gets the TRUE itself, so the brush in the slot is ignored.
  behaviour.answers = {{WM_USER + 7, 55}, {WM_CTLCOLORBTN, reinterpret_cast<LRESULT>(brush)}};
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kMain), owner_, TestDialogProc,
                                   reinterpret_cast<LPARAM>(&behaviour));
  ASSERT_NE(dialog, nullptr);
  struct Case {
    UINT message;
    LRESULT expected;
  };
  const Case cases[] = {
      {WM_USER + 7, 55},                                                        // TRUE: DWLP_MSGRESULT
      {WM_CTLCOLORBTN, 1},                                                      // TRUE: the answer itself (TRUE)
      {WM_CTLCOLORDLG, reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE))},  // FALSE: the default brush
      {WM_CTLCOLOREDIT, reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW))},
      {WM_USER + 8, 0},                                                         // FALSE: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(SendMessageW(dialog, c.message, 0, 0), c.expected);
  }
  DestroyWindow(dialog);
}

// A WM_CTLCOLOR* answer is the brush the procedure returns.
INT_PTR CALLBACK BrushDialogProc(HWND, UINT message, WPARAM, LPARAM) {
  // The brush handle is not zero, so it counts as handled and is the result at the same time.
  if (message == WM_CTLCOLORSTATIC) return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_INFOBK));
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(DialogTest, AColourAnswerIsTheBrushItself) {
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kMain), owner_, BrushDialogProc, 0);
  ASSERT_NE(dialog, nullptr);
  // Plants a different value in the slot, to show that a colour message does not read it.
  SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 1234);
  EXPECT_EQ(SendMessageW(dialog, WM_CTLCOLORSTATIC, 0, 0), reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_INFOBK)));
  DestroyWindow(dialog);
}

TEST_F(DialogTest, AModalDialogDisablesItsOwnerUntilEndDialog) {
  Behaviour behaviour;
  behaviour.ok_result = 77;
  bool owner_disabled = false;
  HWND seen_dialog = nullptr;
  // Queued ahead of the click, so it runs inside the modal loop while the dialog is still open. It
  // only records what it sees; the checks follow once the loop has ended.
  ui::Run([&] {
    owner_disabled = !IsWindowEnabled(owner_);
    seen_dialog = GetActiveWindow();
  });
  ui::Click(ui::Control(IDOK));
  EXPECT_EQ(RunMain(&behaviour), 77);
  EXPECT_EQ(ui::Failure(), "");
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(IsWindowEnabled(owner_));
  ASSERT_NE(seen_dialog, nullptr);
  // The dialog is destroyed by the time the call returns, so the recorded handle is stale and
  // GetParent answers null for it.
  EXPECT_FALSE(IsWindow(seen_dialog));
  EXPECT_EQ(GetActiveWindow(), owner_);
  EXPECT_EQ(GetParent(seen_dialog), nullptr);
}

// Steps belong to whichever modal loop is running. The click on kOpenInner starts the inner loop,
// which takes the next two steps; once that dialog has ended, the main loop takes the last one.
TEST_F(DialogTest, NestedModalDialogsRunFromOneStepList) {
  Behaviour behaviour;
  behaviour.ok_result = 6;
  std::u16string inner_title;
  ui::Click(ui::Control(kOpenInner));
  ui::Run([&] {
    char16_t title[16];
    GetWindowTextW(GetActiveWindow(), title, 16);
    inner_title = title;
  });
  ui::Click(ui::Control(IDOK));  // the inner dialog's
  ui::Click(ui::Control(IDOK));  // the main dialog's
  // The results 6 and 5 show that each OK click ended the dialog it was meant for.
  EXPECT_EQ(RunMain(&behaviour), 6);
  EXPECT_EQ(ui::Failure(), "");
  EXPECT_EQ(inner_title, u"Inner");
  EXPECT_EQ(behaviour.inner_result, 5);
  EXPECT_EQ(ui::PendingSteps(), 0u);
}

// When no steps are left, an open dialog is cancelled so that a test cannot hang, and this counts
// as a normal end, not as a failure.
TEST_F(DialogTest, ASpentScriptCancelsEveryOpenDialog) {
  struct Case {
    const char* name;
    bool open_inner;
    bool ignore_cancel;
    INT_PTR inner_result;
  };
  // In the second case the procedure swallows IDCANCEL, yet the run still returns IDCANCEL. In the
  // third the only step opens the inner dialog, so both loops run dry and both are cancelled.
  for (const Case& c : {Case{"plain", false, false, 0}, Case{"cancel ignored", false, true, 0},
                        Case{"nested", true, false, IDCANCEL}}) {
    SCOPED_TRACE(c.name);
    Behaviour behaviour;
    behaviour.ignore_cancel = c.ignore_cancel;
    if (c.open_inner) ui::Click(ui::Control(kOpenInner));
    EXPECT_EQ(RunMain(&behaviour), IDCANCEL);
    // Stays 0 in the cases that do not open the inner dialog.
    EXPECT_EQ(behaviour.inner_result, c.inner_result);
    EXPECT_EQ(ui::Failure(), "");
    EXPECT_TRUE(IsWindowEnabled(owner_));
  }
}

// Steps count from 1: the empty Run is step 1 and the click on 999 is step 2. The failure ends the
// dialog with -1 and drops the valid third step, which leaves nothing pending.
TEST_F(DialogTest, AStepThatCannotApplyFailsTheRunWithItsNumber) {
  Behaviour behaviour;
  ui::Run([] {});
  ui::Click(ui::Control(999));
  ui::Click(ui::Control(IDOK));
  EXPECT_EQ(RunMain(&behaviour), -1);
  const std::string failure = ui::Failure();
  // Searching backwards from position 0 makes this a prefix test, so the message may go on with
  // further detail.
  EXPECT_EQ(failure.rfind("step 2 (click control 999): no control with id 999", 0), 0u) << failure;
  EXPECT_EQ(ui::PendingSteps(), 0u);
  EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(DialogTest, KeysMoveTheFocusAndPressTheButtons) {
  const std::vector<BYTE> bytes =
      DialogTemplateBuilder(WS_POPUP, 0, 0, 200, 100)
          .Control(kTestButton, u"", 1, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10)
          .Control(kTestButton, u"", 11, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0, 20, 10, 10)
          .Control(kTestButton, u"", 12, WS_CHILD | WS_VISIBLE, 0, 40, 10, 10)
          .Control(kTestButton, u"", 13, WS_CHILD | WS_TABSTOP, 0, 60, 10, 10)
          .Control(kTestButton, u"", 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 80, 10, 10)
          .Extended();
  AddDialog(400, bytes);
  std::vector<int> focus;
  // Records the focused control at the moment the step runs, so its place among the key steps
  // matters.
  auto note = [&] { focus.push_back(GetDlgCtrlID(GetFocus())); };
  ui::Run(note);
  ui::Key(VK_TAB);
  ui::Run(note);
  ui::Key(VK_TAB);
  ui::Run(note);
  ui::Key(VK_TAB, ui::kShift);
  ui::Run(note);
  // Ends the dialog through IDCANCEL, although the template has no control with that id.
  ui::Key(VK_ESCAPE);
  Behaviour behaviour;
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(400), owner_, TestDialogProc,
                            reinterpret_cast<LPARAM>(&behaviour)),
            IDCANCEL);
  // Focus starts on 1, Tab skips to 14, the next Tab wraps round to 1, and Shift+Tab wraps
  // backwards to 14.
  EXPECT_EQ(focus, (std::vector<int>{1, 14, 1, 14}));
  // Enter presses the default button.
  behaviour = Behaviour{};
  behaviour.ok_result = 9;
  // Control 1 has the id IDOK, so Enter arrives as that command and the dialog ends with
  // ok_result, 9.
  ui::Key(VK_RETURN);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(400), owner_, TestDialogProc,
                            reinterpret_cast<LPARAM>(&behaviour)),
            9);
}

TEST_F(DialogTest, DialogItemHelpersWorkThroughTheControlsMessages) {
  // With no dialog procedure, the default handling has to do all the work. The dialog is modeless,
  // so the helpers can be called straight from the test.
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kMain), owner_, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  struct Case {
    const char16_t* text;
    BOOL is_signed;
    bool translated;
    UINT value;
  };
  // The rows sit on both sides of the limits: 4294967295 fits unsigned and one more fails; signed,
  // -2147483648 fits as 0x80000000 while 2147483648 fails. Blanks around the number are accepted,
  // trailing letters are not, and a failed conversion gives 0.
  const Case cases[] = {
      {u"42", FALSE, true, 42},           {u"  17 ", FALSE, true, 17},       {u"-5", TRUE, true, static_cast<UINT>(-5)},
      {u"-5", FALSE, false, 0},           {u"4294967295", FALSE, true, 0xFFFFFFFF},
      {u"4294967296", FALSE, false, 0},   {u"2147483648", TRUE, false, 0},   {u"-2147483648", TRUE, true, 0x80000000},
      {u"12a", FALSE, false, 0},          {u"", FALSE, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    ASSERT_TRUE(SetDlgItemTextW(dialog, IDOK, c.text));
    // Starts at -1, which counts as true below, so a failed conversion passes only if the helper
    // really writes FALSE.
    BOOL translated = -1;
    EXPECT_EQ(GetDlgItemInt(dialog, IDOK, &translated, c.is_signed), c.value);
    EXPECT_EQ(translated != FALSE, c.translated);
  }
  ASSERT_TRUE(SetDlgItemInt(dialog, IDOK, static_cast<UINT>(-12), TRUE));
  char16_t text[16];
  // The length of 3 leaves out the terminator.
  EXPECT_EQ(GetDlgItemTextW(dialog, IDOK, text, 16), 3u);
  EXPECT_EQ(std::u16string(text), u"-12");
  // Check state goes through BM_SETCHECK and BM_GETCHECK.
  ASSERT_TRUE(CheckRadioButton(dialog, IDOK, kOpenInner, IDCANCEL));
  // The call clears the buttons with ids from IDOK (1) to kOpenInner (100) and then checks
  // IDCANCEL.
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDOK), BST_UNCHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dialog, IDCANCEL), BST_CHECKED);
  EXPECT_TRUE(CheckDlgButton(dialog, kOpenInner, BST_INDETERMINATE));
  EXPECT_EQ(SendDlgItemMessageW(dialog, kOpenInner, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  // There is no control 555, and the helper reports that instead of ignoring it.
  EXPECT_FALSE(CheckDlgButton(dialog, 555, BST_CHECKED));
  DestroyWindow(dialog);
}

// A message box with no step queued answers with its default button. That is Yes or OK here, and
// MB_DEFBUTTON2 moves it to No.
TEST_F(DialogTest, MessageBoxesAnswerTheirButtons) {
  struct Case {
    const char* name;
    UINT type;
    int click;  // 0: no step
    int answer;
  };
  const Case cases[] = {
      {"yes of yes-no", MB_YESNO, IDNO, IDNO},
      {"idle OK box", MB_OK, 0, IDOK},
      {"idle yes-no box", MB_YESNO, 0, IDYES},
      {"idle yes-no box, second default", MB_YESNO | MB_DEFBUTTON2, 0, IDNO},
      {"idle OK-cancel box", MB_OKCANCEL | MB_ICONWARNING, 0, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.click != 0) ui::Click(ui::Control(c.click));
    EXPECT_EQ(MessageBoxW(owner_, u"Replace the file?", u"Printer", c.type), c.answer);
    EXPECT_EQ(ui::Failure(), "");
    ASSERT_FALSE(ui::MessageBoxes().empty());
    // The records pile up over the cases, so only the last one belongs to the box just closed.
    const ui::MessageBoxRecord last = ui::MessageBoxes().back();
    EXPECT_EQ(last.text, u"Replace the file?");
    EXPECT_EQ(last.caption, u"Printer");
    EXPECT_EQ(last.answer, c.answer);
    // Tells an answer given by default from a scripted click, even where both would return the
    // same id.
    EXPECT_EQ(last.by_default, c.click == 0);
  }
}

}  // namespace
