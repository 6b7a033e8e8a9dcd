// The window procedures of the managed controls and the notice icons: what
// typing and pasting may put into text and numeric edits, arrow steps of
// numeric edits, the press-and-hold loop of step buttons on a fake clock,
// image-slider arrows that cannot move, pictures standing for a radio
// group, the link cursor, painting around overlapping windows, the notice
// icons' text, and the undoing of foreign subclassing.
#include "code64/ui64/sheet/control_subclass.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "code64/common/core/resource_strings.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/edit_controls.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "code64/ui64/sheet/static_controls.h"
#include "item_numbers.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

constexpr uint16_t kPage = 1002;
constexpr uint16_t kEdit = 3101;
constexpr uint16_t kSecondEdit = 3102;
constexpr uint16_t kStepButton = 3103;
constexpr uint16_t kSlider = 3104;
constexpr uint16_t kIconList = 3105;
constexpr uint16_t kLabel = 3106;
constexpr uint16_t kPicture = 3107;
constexpr uint16_t kFirstRadio = 3111;

// The step button moves the copies edit by one per step.
constexpr StepRow kStepRows[] = {{kEdit, 1}};
constexpr ExtraRecordKind5 kStepGroup{kExtraStepGroup, 1, kStepRows};

// Keeps the process's ANSI code page for the length of a test.
class CodePage {
 public:
  explicit CodePage(UINT code_page) { standin::SetAnsiCodePage(code_page); }
  ~CodePage() { standin::SetAnsiCodePage(1252); }
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;
};

class ControlSubclassTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    if (HasFatalFailure()) return;
    UseLinkCursors(context_);
  }

  void TearDown() override {
    // The recorders' actions see the test's locals; windows closed after
    // the test must not reach them.
    Heard().on_event = nullptr;
    SheetTest::TearDown();
  }

  // The page's initialisation loads the two link cursors from the language
  // module; the tests give the context two system cursors instead.
  static void UseLinkCursors(DriverContext* context) {
    context->state->engine.cursors[0] = LoadCursorW(nullptr, IDC_HAND);
    context->state->engine.cursors[1] = LoadCursorW(nullptr, IDC_SIZEALL);
  }
  HCURSOR LinkCursor() const { return context_->state->engine.cursors[0]; }
  HCURSOR PressedCursor() const { return context_->state->engine.cursors[1]; }

  // Opens the page as a shown bare page whose window carries the context,
  // with every control subclassed and filled as the page's initialisation
  // does it.
  HWND OpenManaged(uint16_t page_id = kPage) {
    PageDescriptor* page = Page(page_id);
    HWND window = OpenPage(page);
    if (window == nullptr) return nullptr;
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(context_));
    for (int i = 0; i < page->item_count; ++i) InitControlByType(context_, page, &page->items[i]);
    ShowWindow(window, SW_SHOW);
    standin::ui::DispatchPending();
    return window;
  }

  HWND Window(uint16_t control_id) {
    DialogItem* control = ControlOf(Page(kPage), control_id);
    return control != nullptr ? control->window : nullptr;
  }

  static std::u16string Text(HWND window) {
    WCHAR text[1100] = {};
    GetWindowTextW(window, text, 1100);
    return text;
  }

  // Takes the WM_PAINT messages posted to the page window itself (not
  // those of its controls) and says whether there was one.
  static bool TakePagePaint(HWND page) {
    bool any = false;
    MSG msg{};
    while (PeekMessageW(&msg, page, WM_PAINT, WM_PAINT, PM_REMOVE)) any = any || msg.hwnd == page;
    return any;
  }

  static void TypeInto(HWND window, std::u16string_view text) {
    for (char16_t c : text) SendMessageW(window, WM_CHAR, c, 0);
  }

  static void PutOnClipboard(std::u16string_view text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    auto* block = static_cast<char16_t*>(GlobalAlloc(GMEM_FIXED, (text.size() + 1) * sizeof(char16_t)));
    ASSERT_NE(block, nullptr);
    std::copy(text.begin(), text.end(), block);
    block[text.size()] = 0;
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
  }

  static void PasteInto(HWND window, std::u16string_view text) {
    PutOnClipboard(text);
    SendMessageW(window, WM_PASTE, 0, 0);
  }

  static LPARAM ScreenParam(HWND window, int x, int y) {
    POINT point{x, y};
    ClientToScreen(window, &point);
    return PointToLParam(point.x, point.y);
  }

  // A context of a printer whose description is the model's with one text
  // replaced; its pages are the test's.
  DriverContext* ContextWithDescription(const std::string& from, const std::string& to,
                                        const std::vector<TestPage>& pages) {
    std::ifstream in(tqdx::test::ModelDataPath("model/TQDX4500.TDD"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string description = text.str();
    const size_t at = description.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at == std::string::npos) return nullptr;
    description.replace(at, from.size(), to);
    const std::string path = root() + "/changed.TDD";
    std::ofstream(path, std::ios::binary) << description;
    HANDLE printer =
        tqdx::testkit::InstallPrinterWithDescription(u"Changed", u"Changed Driver", u"CHANGED.TDD", path);
    EXPECT_NE(printer, nullptr);
    if (printer == nullptr) return nullptr;
    DriverContext* context = Open(printer);
    if (context == nullptr) return nullptr;
    UseLinkCursors(context);
    UsePages(context, pages);
    BindPages(context);
    return context;
  }
};

// ---------------------------------------------------------------- wiring

TEST_F(ControlSubclassTest, FillingSubclassesEachControlOnceWithItsTypesProcedure) {
  UsePages({{kPage,
             {Control(kEdit, kTypeEdit, items::tdmOwnerName), Control(kStepButton, kTypeButton),
              Control(kLabel, kTypeStatic), Control(kSlider, kTypeImageSlider, items::dmScale)}}});
  BindPages(context_);
  OpenManaged();
  PageDescriptor* page = Page(kPage);
  for (int i = 0; i < page->item_count; ++i) {
    DialogItem& control = page->items[i];
    SCOPED_TRACE(control.control_id);
    const WNDPROC expected = control.control_type == kTypeButton ? StaticControlProc : ControlSubclassProc;
    const WNDPROC class_procedure = reinterpret_cast<WNDPROC>(GetClassLongPtrW(control.window, GCLP_WNDPROC));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control.window, GWLP_WNDPROC)), expected);
    EXPECT_EQ(control.saved_window_procedure, class_procedure);
    EXPECT_EQ(GetWindowLongPtrW(control.window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&control));

    // A second record of the same window, or a refill after the saved
    // procedure was cleared, never makes the procedure pass to itself.
    control.saved_window_procedure = nullptr;
    InitControlByType(context_, page, &control);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control.window, GWLP_WNDPROC)), expected);
    SetWindowTextW(control.window, u"still answers");
    EXPECT_EQ(Text(control.window), u"still answers");
  }
}

TEST_F(ControlSubclassTest, AMessageAHookTakesNeverReachesTheControl) {
  UsePages({{kPage, {Control(kEdit, kTypeEdit, items::tdmOwnerName)}}});
  BindPages(context_);
  OpenManaged();
  Heard().hook_answers[WM_CHAR] = 1;
  TypeInto(Window(kEdit), u"abc");
  EXPECT_EQ(Text(Window(kEdit)), u"");
  EXPECT_EQ(Heard().HookCallsOf(WM_CHAR), 3);

  Heard().hook_answers.clear();
  TypeInto(Window(kEdit), u"abc");
  EXPECT_EQ(Text(Window(kEdit)), u"abc");
}

// ---------------------------------------------------------------- typing and pasting

TEST_F(ControlSubclassTest, NumericCharactersFollowTheLanguageAndTheSignedItems) {
  DialogItem signed_edit = Control(kEdit, kTypeNumericEdit, items::tdmAjstPosVer);
  signed_edit.descriptor = FindItem(context_, items::tdmAjstPosVer);
  struct Case {
    int character;
    bool comma;
    bool signed_item;
    int allowed;
  };
  const Case cases[] = {
      {'0', false, false, 1},  {'9', false, false, 1},     {0x08, false, false, 1},  {'.', false, false, 1},
      {',', false, false, 0},  {',', true, false, 1},      {'.', true, false, 0},    {'-', false, false, 0},
      {'-', false, true, 1},   {'+', false, true, 0},      {'a', false, false, 0},   {' ', false, false, 0},
      {0xB9, false, false, 0}, {0x0131, false, false, 0},  {-'1', false, false, 0},  {0x16, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "character " << c.character << (c.comma ? " comma" : "")
                                    << (c.signed_item ? " signed" : ""));
    Set(items::tdmLanguageID, c.comma ? 4 : 1);
    ASSERT_EQ(UsesDecimalComma(context_), c.comma ? 1 : 0);
    if (c.signed_item) NoteSignedInputItem(context_, &signed_edit);
    EXPECT_EQ(IsNumericCharAllowed(context_, c.character), c.allowed);
    ClearSignedInputItem(context_);
  }
}

TEST_F(ControlSubclassTest, ANumericEditTakesOnlyWhatItCanStore) {
  UsePages({{kPage,
             {Control(kEdit, kTypeNumericEdit, items::dmCopies),
              Control(kSecondEdit, kTypeNumericEdit, items::tdmAjstPosVer)}}});
  BindPages(context_);
  Set(items::tdmLanguageID, 4);  // a decimal-comma language
  OpenManaged();
  HWND copies = Window(kEdit);
  HWND position = Window(kSecondEdit);
  SetWindowTextW(copies, u"");
  SetWindowTextW(position, u"");

  // A wide character whose low byte is a digit is no digit; the editing
  // keys still reach the edit.
  TypeInto(copies, u"1a.,-2\u01313");
  EXPECT_EQ(Text(copies), u"1,23");
  TypeInto(copies, u"\b");
  EXPECT_EQ(Text(copies), u"1,2");
  TypeInto(position, u"-1,5");
  EXPECT_EQ(Text(position), u"-1,5");
  EXPECT_EQ(GetSignedInputItem(context_), 0);

  // A paste is taken as if typed: what typing drops is dropped.
  SetWindowTextW(copies, u"");
  PasteInto(copies, u"4 x-5.6,7\u0134");
  EXPECT_EQ(Text(copies), u"456,7");
  PasteInto(copies, u"abc");
  EXPECT_EQ(Text(copies), u"456,7");
  SetWindowTextW(position, u"");
  PasteInto(position, u"-12");
  EXPECT_EQ(Text(position), u"-12");
}

TEST_F(ControlSubclassTest, ATextEditTakesNoMoreBytesThanItsItemHolds) {
  // tdmOwnerName holds 17 bytes: 16 of text and the terminator.
  UsePages({{kPage,
             {Control(kEdit, kTypeEdit, items::tdmOwnerName), Control(kSecondEdit, kTypePasswordEdit,
                                                                      items::tdmOwnerName)}}});
  BindPages(context_);
  CodePage japanese(932);
  OpenManaged();
  HWND edit = Window(kEdit);
  SetWindowTextW(edit, u"");

  TypeInto(edit, u"\u3042\u3042\u3042\u3042\u3042\u3042\u3042a");  // 7 double-byte, 1 single: 15 bytes
  TypeInto(edit, u"\u3042");                                       // 17 bytes: dropped
  TypeInto(edit, u"b");                                            // 16 bytes
  TypeInto(edit, u"c");
  EXPECT_EQ(Text(edit), u"\u3042\u3042\u3042\u3042\u3042\u3042\u3042ab");

  // Backspace is never dropped; a selection does not count against the
  // room, so a double-byte character may replace two single-byte ones.
  TypeInto(edit, u"\b");
  EXPECT_EQ(Text(edit), u"\u3042\u3042\u3042\u3042\u3042\u3042\u3042a");
  SetWindowTextW(edit, u"aaaaaaaaaaaaaaaa");
  SendMessageW(edit, EM_SETSEL, 0, 2);
  TypeInto(edit, u"\u3042");
  EXPECT_EQ(Text(edit), u"\u3042aaaaaaaaaaaaaa");

  // A password edit has none of these limits: only its own length.
  HWND password = Window(kSecondEdit);
  SetWindowTextW(password, u"");
  TypeInto(password, std::u16string(20, u'\u3042'));
  EXPECT_EQ(Text(password), std::u16string(16, u'\u3042'));
}

TEST_F(ControlSubclassTest, APasteIntoATextEditIsCutToTheRoomLeft) {
  UsePages({{kPage, {Control(kEdit, kTypeEdit, items::tdmOwnerName)}}});
  BindPages(context_);
  CodePage japanese(932);
  OpenManaged();
  HWND edit = Window(kEdit);

  struct Case {
    const char* what;
    std::u16string before;
    int select_from;
    int select_to;
    std::u16string pasted;
    std::u16string after;
  };
  const Case cases[] = {
      {"fits", u"ab", 2, 2, u"cd", u"abcd"},
      {"cut at a character", std::u16string(14, u'a'), 14, 14, u"b\u3042c", std::u16string(14, u'a') + u"b"},
      {"full, nothing selected", std::u16string(16, u'a'), 16, 16, u"b", std::u16string(16, u'a')},
      {"full, with a selection", std::u16string(16, u'a'), 0, 3, u"\u3042bcd", u"\u3042b" + std::u16string(13, u'a')},
      {"first line only", u"", 0, 0, u"one\r\ntwo", u"one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWindowTextW(edit, c.before.c_str());
    SendMessageW(edit, EM_SETSEL, c.select_from, c.select_to);
    PasteInto(edit, c.pasted);
    EXPECT_EQ(Text(edit), c.after);
  }
}

TEST_F(ControlSubclassTest, AnAsciiTextEditTakesLettersAndDigitsOnly) {
  context_ = ContextWithDescription("*StringValue: 16 MultiByte", "*StringValue: 16 ASCII",
                                    {{kPage, {Control(kEdit, kTypeEdit, items::tdmOwnerName)}}});
  ASSERT_NE(context_, nullptr);
  OpenManaged();
  HWND edit = Window(kEdit);
  SetWindowTextW(edit, u"");
  TypeInto(edit, u"A-b.9 _\u00e9z");
  EXPECT_EQ(Text(edit), u"Ab9z");
  TypeInto(edit, u"\b");
  EXPECT_EQ(Text(edit), u"Ab9");
  PasteInto(edit, u"x-y.1");
  EXPECT_EQ(Text(edit), u"Ab9xy1");
}

TEST_F(ControlSubclassTest, ANumericEditCommitsWhenLeftButNotWhenABoxOverThePageTakesTheFocus) {
  // A commit tells the modules with event 40 before it stores the value.
  UsePages({{kPage,
             {Control(kEdit, kTypeNumericEdit, items::dmCopies),
              Control(kSecondEdit, kTypeNumericEdit, items::dmScale)}}});
  BindPages(context_);
  HWND page = OpenManaged();
  SetFocus(Window(kEdit));
  Heard() = ModuleLog{};

  SetFocus(Window(kSecondEdit));
  EXPECT_EQ(Heard().EventsOf(40), 1);

  // The box of the page's own alert takes the focus while it is up.
  SetFocus(Window(kEdit));
  Heard() = ModuleLog{};
  MessageBoxW(page, u"alert", u"caption", MB_OK);
  EXPECT_EQ(Heard().EventsOf(40), 0);
}

// ---------------------------------------------------------------- arrow steps

TEST_F(ControlSubclassTest, ArrowKeysStepANumericEditWithinItsRange) {
  // Copies run from 1 to 999; as a length the step is one display unit,
  // several 1/1200 inch.
  struct Case {
    const char* what;
    uint32_t flags;
    ItemValue before;
    UINT key;
    ItemValue after;
  };
  const Case cases[] = {
      {"up", 0, 500, VK_UP, 501},
      {"down", 0, 500, VK_DOWN, 499},
      {"up at the maximum", 0, 999, VK_UP, 999},
      {"down at the minimum", 0, 1, VK_DOWN, 1},
      {"up less than a step below the maximum", kDialogItemLength, 998, VK_UP, 999},
      {"down less than a step above the minimum", kDialogItemLength, 2, VK_DOWN, 1},
      {"arrows switched off", kDialogItemNoArrowSteps, 500, VK_UP, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsePages({{kPage, {Control(kEdit, kTypeNumericEdit, items::dmCopies, 0, c.flags)}}});
    BindPages(context_);
    HWND page = OpenManaged();
    Set(items::dmCopies, c.before);
    Heard() = ModuleLog{};
    std::vector<int32_t> told;
    Heard().on_event = [&](DriverContext*, uint32_t code, void* argument) {
      if (code == 55) told.push_back(static_cast<ControlValueEventRecord*>(argument)->value);
    };
    TakePagePaint(page);

    EXPECT_EQ(SendMessageW(Window(kEdit), WM_KEYDOWN, c.key, 0), 0);

    EXPECT_EQ(Get(items::dmCopies), c.after);
    const bool moved = c.after != c.before;
    EXPECT_EQ(told, moved ? std::vector<int32_t>{static_cast<int32_t>(c.after)} : std::vector<int32_t>{});
    EXPECT_EQ(TakePagePaint(page), moved);
    DestroyWindow(page);
  }
}

// ---------------------------------------------------------------- press and hold

class HoldTest : public ControlSubclassTest {
 protected:
  void SetUp() override {
    ControlSubclassTest::SetUp();
    if (HasFatalFailure()) return;
    DialogItem button = Control(kStepButton, kTypeButton);
    button.extra = &kStepGroup;
    UsePages({{kPage, {button, Control(kEdit, kTypeNumericEdit, items::dmCopies)}}});
    BindPages(context_);
    OpenManaged();
    button_ = Window(kStepButton);
    Set(items::dmCopies, 1);
    start_ = GetTickCount();
  }

  // At the script's point: how long the press has lasted and how many
  // steps it made.
  void Look() {
    standin::ui::Run([this] {
      seen_.emplace_back(GetTickCount() - start_, static_cast<int>(Get(items::dmCopies)) - 1);
    });
  }
  void PostToButton(UINT message, WPARAM wparam, LPARAM lparam) {
    standin::ui::Run([=, this] { PostMessageW(button_, message, wparam, lparam); });
  }
  // Starts the press as the button's own message does and returns when the
  // loop has ended.
  void Hold() { SendMessageW(button_, kMessageStepHold, WM_LBUTTONDOWN, 0); }
  DWORD Elapsed() const { return GetTickCount() - start_; }

  HWND button_ = nullptr;
  DWORD start_ = 0;
  std::vector<std::pair<DWORD, int>> seen_;
};

TEST_F(HoldTest, AHeldButtonStepsAtOnceThenEveryTickFromTheFourth) {
  standin::ui::Wait(350);
  Look();
  standin::ui::Wait(100);
  Look();
  standin::ui::Wait(100);
  Look();
  PostToButton(kMessageStepHold, 0, 0);
  Hold();
  EXPECT_EQ(seen_, (std::vector<std::pair<DWORD, int>>{{350, 1}, {450, 2}, {550, 3}}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(KillTimer(button_, 2));  // the loop took its timer with it
}

TEST_F(HoldTest, MovingOffTheButtonPausesTheRepeats) {
  standin::ui::Wait(450);
  Look();
  PostToButton(WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(-300, -300));
  standin::ui::Wait(300);
  Look();
  PostToButton(WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(3, 3));
  standin::ui::Wait(200);
  Look();
  PostToButton(kMessageStepHold, 0, 0);
  Hold();
  EXPECT_EQ(seen_, (std::vector<std::pair<DWORD, int>>{{450, 2}, {750, 2}, {950, 4}}));
}

TEST_F(HoldTest, TheLoopEndsWhenThePressEndsInAnyWay) {
  struct Case {
    const char* what;
    std::function<void(HWND)> end;
  };
  const Case cases[] = {
      {"the capture is lost", [](HWND) { ReleaseCapture(); }},
      {"a right press", [](HWND button) { PostMessageW(button, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 0); }},
      {"a left release", [](HWND button) { PostMessageW(button, WM_LBUTTONUP, 0, PointToLParam(3, 3)); }},
      {"any end message", [](HWND button) { PostMessageW(button, kMessageStepHold, WM_KEYDOWN, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin::ui::ClearSteps();
    Set(items::dmCopies, 1);
    start_ = GetTickCount();
    standin::ui::Wait(450);
    standin::ui::Run([this, &c] { c.end(button_); });
    standin::ui::Wait(1000);
    Hold();
    // Two steps (at once and at 400 ms), none after the end; the loop left
    // long before the second wait ran out.
    EXPECT_EQ(Get(items::dmCopies), 3u);
    EXPECT_LT(Elapsed(), 1000u);
    EXPECT_EQ(GetCapture(), nullptr);
    standin::ui::ClearSteps();
    standin::ui::DispatchPending();
  }
}

TEST_F(HoldTest, AQuitOrTheButtonsDestructionEndsTheLoop) {
  standin::ui::Wait(150);
  standin::ui::Run([] { PostQuitMessage(7); });
  standin::ui::Wait(1000);
  Hold();
  EXPECT_LT(Elapsed(), 1000u);
  // The quit is handed on to the loop outside.
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);

  standin::ui::ClearSteps();
  standin::ui::Wait(150);
  standin::ui::Run([this] { DestroyWindow(button_); });
  standin::ui::Run([this] { PostMessageW(Page(kPage)->window, WM_NULL, 0, 0); });
  standin::ui::Wait(1000);
  Hold();
  EXPECT_FALSE(IsWindow(button_));
  EXPECT_LT(Elapsed(), 1000u);
}

TEST_F(HoldTest, AMousePressOnTheButtonHoldsUntilItsRelease) {
  standin::ui::Press(standin::ui::Window(button_));
  standin::ui::Wait(450);
  Look();
  standin::ui::Release();
  standin::ui::Wait(500);
  Look();
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].second, 2);
  EXPECT_EQ(seen_[1].second, 2);
  EXPECT_EQ(standin::ui::Failure(), "");
}

TEST_F(HoldTest, TheSpaceKeyHoldsLikeThePointerAndItsRepeatsStartNoNewPress) {
  SetFocus(button_);
  standin::ui::Run([this] { PostMessageW(button_, WM_KEYDOWN, VK_SPACE, 0x40000001); });  // a repeat
  standin::ui::Wait(450);
  Look();
  standin::ui::Run([this] { PostMessageW(button_, WM_KEYUP, VK_SPACE, 0xC0000001); });
  standin::ui::Wait(500);
  SendMessageW(button_, WM_KEYDOWN, VK_SPACE, 1);
  standin::ui::DispatchPending();
  // DispatchPending runs no steps: the press started the loop, whose
  // waiting ran them.
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0], (std::pair<DWORD, int>{450, 2}));
  EXPECT_EQ(Get(items::dmCopies), 3u);
}

// ---------------------------------------------------------------- sliders

TEST_F(ControlSubclassTest, AnImageSliderArrowThatCannotMoveRefusesTheClick) {
  // The scale runs from 25 to 400; a reversed slider mirrors it.
  UsePages({{kPage, {Control(kSlider, kTypeImageSlider, items::dmScale)}}});
  BindPages(context_);
  OpenManaged();
  HWND slider = Window(kSlider);
  RECT client{};
  GetClientRect(slider, &client);
  const int middle = client.bottom / 2;
  const LPARAM left = ScreenParam(slider, 2, middle);
  const LPARAM right = ScreenParam(slider, client.right - 2, middle);
  const LPARAM centre = ScreenParam(slider, client.right / 2, middle);

  struct Case {
    ItemValue value;
    bool reversed;
    bool left_blocked;
    bool right_blocked;
  };
  const Case cases[] = {
      {25, false, true, false}, {400, false, false, true}, {200, false, false, false},
      {25, true, false, true},  {400, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << (c.reversed ? " reversed" : ""));
    Set(items::dmScale, c.value);
    Heard().on_event = [&](DriverContext*, uint32_t code, void* argument) {
      if (code == 58 && c.reversed) static_cast<ControlValueEventRecord*>(argument)->value = 1;
    };
    EXPECT_EQ(SendMessageW(slider, WM_NCHITTEST, 0, left) == HTERROR, c.left_blocked);
    EXPECT_EQ(SendMessageW(slider, WM_NCHITTEST, 0, right) == HTERROR, c.right_blocked);
    EXPECT_NE(SendMessageW(slider, WM_NCHITTEST, 0, centre), HTERROR);
  }

  // A click on a blocked arrow changes nothing and leaves no capture.
  Heard().on_event = nullptr;
  Set(items::dmScale, 25);
  SendMessageW(slider, WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(2, middle));
  standin::ui::DispatchPending();
  EXPECT_EQ(Get(items::dmScale), 25u);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ControlSubclassTest, ASliderPaintsAroundTheWindowsAboveItButNotAroundItsFrame) {
  UsePages({{kPage, {Control(kSlider, kTypeImageSlider, items::dmScale)}}});
  BindPages(context_);
  HWND page = OpenManaged();
  HWND slider = Window(kSlider);
  const RECT rect = ChildRect(page, slider);
  // A label over the slider's left half, a frame around it, and a hidden
  // window over its right half, all above it.
  HWND label = CreateWindowExW(0, u"STATIC", u"label", WS_CHILD | WS_VISIBLE, rect.left - 10, rect.top - 5, 30, 40,
                               page, nullptr, nullptr, nullptr);
  HWND frame = CreateWindowExW(0, u"BUTTON", u"frame", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, rect.left - 5,
                               rect.top - 5, rect.right - rect.left + 10, rect.bottom - rect.top + 10, page, nullptr,
                               nullptr, nullptr);
  HWND hidden = CreateWindowExW(0, u"STATIC", u"hidden", WS_CHILD, rect.right - 20, rect.top, 20, 20, page, nullptr,
                                nullptr, nullptr);
  for (HWND above : {label, frame, hidden}) SetWindowPos(above, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  std::vector<standin::ui::DcState> painted;
  Heard().on_event = [&](DriverContext* context, uint32_t code, void*) {
    standin::ui::DcState state;
    if (code == 58 && context->state->engine.paint_dc != nullptr &&
        standin::ui::DescribeDC(context->state->engine.paint_dc, &state)) {
      painted.push_back(state);
    }
  };
  InvalidateRect(slider, nullptr, FALSE);
  UpdateWindow(slider);

  ASSERT_FALSE(painted.empty());
  EXPECT_TRUE(painted.front().paint);
  EXPECT_EQ(painted.front().window, slider);
  // The part of the label over the slider's client area.
  const RECT label_over{-10, -5, 20, 35};
  RECT client{};
  GetClientRect(slider, &client);
  RECT label_in_slider{};
  IntersectRect(&label_in_slider, &label_over, &client);
  ASSERT_EQ(painted.front().excluded.size(), 1u);
  const RECT& excluded = painted.front().excluded[0];
  EXPECT_TRUE(EqualRect(&excluded, &label_in_slider))
      << excluded.left << "," << excluded.top << "," << excluded.right << "," << excluded.bottom;
  EXPECT_EQ(context_->state->engine.paint_dc, nullptr);
}

// ---------------------------------------------------------------- pointer

TEST_F(ControlSubclassTest, TheLinkCursorShowsOverClickableListsAndGoesWhenThePointerLeaves) {
  UsePages({{kPage, {Control(kIconList, kTypeIconList, items::tdmMediaType), Control(kLabel, kTypeStatic)}}});
  BindPages(context_);
  HWND page = OpenManaged();
  HWND list = Window(kIconList);
  HWND label = Window(kLabel);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  SetCursor(arrow);

  SendMessageW(list, WM_NCHITTEST, 0, ScreenParam(list, 5, 5));
  EXPECT_EQ(GetCursor(), LinkCursor());
  EXPECT_EQ(SendMessageW(list, WM_SETCURSOR, reinterpret_cast<WPARAM>(list), HTCLIENT), 1);
  SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, PointToLParam(5, 5));
  EXPECT_EQ(GetCursor(), PressedCursor());
  SendMessageW(list, WM_LBUTTONUP, 0, PointToLParam(5, 5));
  EXPECT_EQ(GetCursor(), LinkCursor());

  // A static text is not clickable but takes the mouse.
  EXPECT_EQ(SendMessageW(label, WM_NCHITTEST, 0, ScreenParam(label, 5, 5)), HTCLIENT);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(context_->state->engine.saved_cursor, nullptr);

  // A greyed list is not clickable; a window that is no dialog item and
  // lies over the list hides it from the pointer.
  ControlOf(Page(kPage), kIconList)->state = 0x4;
  SendMessageW(list, WM_NCHITTEST, 0, ScreenParam(list, 5, 5));
  EXPECT_EQ(GetCursor(), arrow);
  ControlOf(Page(kPage), kIconList)->state = 0;
  const RECT rect = ChildRect(page, list);
  CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, rect.left, rect.top, 10, 10, page, nullptr, nullptr,
                  nullptr);
  SendMessageW(list, WM_NCHITTEST, 0, ScreenParam(list, 5, 5));
  EXPECT_EQ(GetCursor(), arrow);
  SendMessageW(list, WM_NCHITTEST, 0, ScreenParam(list, 15, 15));
  EXPECT_EQ(GetCursor(), LinkCursor());
}

TEST_F(ControlSubclassTest, APictureStandingForARadioGroupSelectsTheNextEnabledButtonAndWraps) {
  // Three buttons of one group bound to an item without a value map; the
  // picture names the group by the item's symbol.
  const auto symbol = static_cast<uint16_t>(SymbolOf(items::tdmAjstPosVer));
  DialogItem picture = Control(kPicture, kTypePicture);
  picture.linked_control = symbol;
  UsePages({{kPage,
             {picture, Control(kFirstRadio, kTypeRadio, items::tdmAjstPosVer),
              Control(kFirstRadio + 1, kTypeRadio, items::tdmAjstPosVer),
              Control(kFirstRadio + 2, kTypeRadio, items::tdmAjstPosVer)}}});
  BindPages(context_);
  OpenManaged();
  HWND window = Window(kPicture);

  struct Case {
    const char* what;
    ItemValue selected;
    uint16_t greyed;  // a button greyed by the rules, 0 none
    ItemValue after;
  };
  const Case cases[] = {
      {"first to second", kFirstRadio, 0, kFirstRadio + 1},
      {"last wraps to first", kFirstRadio + 2, 0, kFirstRadio},
      {"greyed one skipped", kFirstRadio, kFirstRadio + 1, kFirstRadio + 2},
      {"wrap skips a greyed first", kFirstRadio + 2, kFirstRadio, kFirstRadio + 1},
      {"none selected", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(items::tdmAjstPosVer, c.selected);
    for (int i = 0; i < 3; ++i) ControlOf(Page(kPage), kFirstRadio + i)->state = 0;
    if (c.greyed != 0) ControlOf(Page(kPage), c.greyed)->state = 0x4;

    SendMessageW(window, WM_LBUTTONUP, 0, PointToLParam(2, 2));

    EXPECT_EQ(Get(items::tdmAjstPosVer), c.after);
    if (c.after != 0) {
      EXPECT_EQ(GetFocus(), Window(static_cast<uint16_t>(c.after)));
    }
  }
  // A release outside the picture is no click.
  Set(items::tdmAjstPosVer, kFirstRadio);
  SendMessageW(window, WM_LBUTTONUP, 0, PointToLParam(-20, 2));
  EXPECT_EQ(Get(items::tdmAjstPosVer), kFirstRadio);
}

// ---------------------------------------------------------------- notice icons

TEST_F(ControlSubclassTest, ANoticeIconShowsTheNoticeOrTheRefusalText) {
  constexpr uint16_t kNoticeString = 2026;
  constexpr uint16_t kRefusalString = 2027;
  DialogItem label = Control(kLabel, kTypeStatic);
  label.notice_string_id = kNoticeString;
  label.refusal_message_id = kRefusalString;
  label.notice_item = items::tdmAjstPosVer;
  UsePages({{kPage, {label}}});
  BindPages(context_);
  HWND page = OpenManaged();
  DialogItem* control = ControlOf(Page(kPage), kLabel);
  Set(items::tdmAjstPosVer, 1);
  RefreshPageControls(context_, Page(kPage), 1);

  // The refresh put the icon beside the label with its own procedure.
  HWND icon = nullptr;
  for (HWND child = GetWindow(page, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (child != control->window && GetWindowLongPtrW(child, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(control)) {
      icon = child;
    }
  }
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(icon, GWLP_WNDPROC)), PictureLinkProc);
  EXPECT_EQ(SendMessageW(icon, WM_NCPAINT, 1, 0), 0);

  // Hovering shows the link cursor and holds the mouse.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_EQ(SendMessageW(icon, WM_NCHITTEST, 0, ScreenParam(icon, 2, 2)), HTCLIENT);
  EXPECT_EQ(GetCursor(), LinkCursor());
  EXPECT_EQ(GetCapture(), icon);

  auto text_of = [&](uint16_t id) {
    WCHAR text[1025] = {};
    LoadResourceString(context_, id, text, 1025, 1);
    return std::u16string(text);
  };
  ASSERT_FALSE(text_of(kNoticeString).empty());
  ASSERT_FALSE(text_of(kRefusalString).empty());
  struct Case {
    const char* what;
    ItemValue notice_item;
    uint32_t runtime_flags;
    uint16_t shown;
  };
  const Case cases[] = {
      {"notice active", 1, 0, kNoticeString},
      {"notice flag", 0, kRuntimeNoticeWhileGreyed, kNoticeString},
      {"no notice", 0, 0, kRefusalString},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(items::tdmAjstPosVer, c.notice_item);
    control->runtime_flags = c.runtime_flags;
    const size_t boxes = Boxes();
    SendMessageW(icon, WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(2, 2));
    SendMessageW(icon, WM_LBUTTONUP, 0, PointToLParam(2, 2));
    ASSERT_EQ(Boxes(), boxes + 1);
    const standin::ui::MessageBoxRecord box = standin::ui::MessageBoxes().back();
    EXPECT_EQ(box.text, text_of(c.shown));
    EXPECT_EQ(box.caption, u"Sheet Printer");
    EXPECT_EQ(box.type, MB_ICONINFORMATION);
    EXPECT_EQ(box.owner, control->window);
    // The box could not be answered under a held mouse.
    EXPECT_EQ(GetCapture(), nullptr);
  }

  // Leaving the icon gives the pointer its cursor back.
  SendMessageW(icon, WM_NCHITTEST, 0, ScreenParam(icon, 2, 2));
  SendMessageW(icon, WM_MOUSEMOVE, 0, PointToLParam(-30, 2));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_EQ(GetCapture(), nullptr);
}

// ---------------------------------------------------------------- foreign subclassing

LRESULT CALLBACK ForeignProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

TEST_F(ControlSubclassTest, ChildWindowsGetTheirClassProceduresBackOnlyBesideTheKnownHost) {
  UsePages({{kPage, {Control(kEdit, kTypeEdit)}}});
  BindPages(context_);
  HWND page = OpenManaged();
  HWND edit = Window(kEdit);
  WNDCLASSEXW own{};
  own.cbSize = sizeof own;
  ASSERT_TRUE(GetClassInfoExW(nullptr, u"EDIT", &own));

  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForeignProcedure));
  RestoreCorelWindowProcs(context_, page);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC)), ForeignProcedure);

  for (const char16_t* host_class : {u"CorelDRAW 8.0", u"CorelDRAW 9.0"}) {
    SCOPED_TRACE(std::string(host_class, host_class + 13));
    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = DefWindowProcW;
    host.lpszClassName = host_class;
    ASSERT_NE(RegisterClassExW(&host), 0);
    HWND main = CreateWindowExW(0, host_class, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);

    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ForeignProcedure));
    RestoreCorelWindowProcs(context_, page);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC)), own.lpfnWndProc);

    DestroyWindow(main);
    UnregisterClassW(host_class, nullptr);
  }
}

}  // namespace
}  // namespace tqdx::test
