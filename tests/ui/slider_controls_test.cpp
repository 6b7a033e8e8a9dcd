// Sliders, trackbars and spins: their ranges, the steps of every scroll
// code (through the change path for sliders, stored at once for trackbars
// and spins), reversed sliders, the image slider's own painting read back
// pixel by pixel, and the popup of a pressed arrow box.
#include "code64/ui64/sheet/slider_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/ui64/sheet/edit_controls.h"
#include "item_numbers.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// Handlers for scroll-bar sliders, image sliders, trackbars and spins are driven here by direct
// calls with hand-built messages, on one page of nine controls. A typical test fills a control so
// its window takes a range, puts a value into the settings item, shows it so the window takes the
// position, then sends one scroll message and reads the item back. Several controls share an item,
// so a value stored through one is the value the others would show. The recorded module events
// tell the two ways of storing apart: event 47 is heard on the change path and not when a value is
// stored at once.
constexpr uint16_t kPage = 1038;
constexpr uint16_t kSlider = 3201;        // type 82, tdmSrcXOffset: no record, 0..200
constexpr uint16_t kScaleSlider = 3202;   // type 82, dmScale: 25..400
constexpr uint16_t kImageSlider = 3203;   // type 84, tdmSrcXOffset
constexpr uint16_t kTrackbar = 3204;      // type 85, dmScale
constexpr uint16_t kSpin = 3205;          // type 81, tdmSrcXOffset: -100..100
constexpr uint16_t kCopiesSpin = 3206;    // type 23 stepping the copies edit: 1..999
constexpr uint16_t kCopiesEdit = 3207;    // type 63, dmCopies
constexpr uint16_t kLengthSpin = 3208;    // type 81, dmCopies as a length
constexpr uint16_t kUnboundSlider = 3209;  // type 84 without an item

constexpr uint32_t kEventReversed = 58;

// A slider's steps with a track image, and the same steps without one
// (which then do not count).
const ExtraRecordKind3 kImageSteps{kExtraSlider, 5, 50, 6162};
// Differs from kImageSteps in the last field alone. A page step left from 100 that ends at 90
// instead of 50 can therefore come from nothing but that 0.
const ExtraRecordKind3 kStepsWithoutImage{kExtraSlider, 5, 50, 0};

// One scroll message of a stepping case: its code and thumb position, the
// control's steps record (none: null), and the value it leaves.
struct StepCase {
  // Goes to SCOPED_TRACE, so a failing row of a table is named in the output.
  const char* what;
  WORD code;
  int16_t thumb;
  const ExtraRecordKind3* steps;
  int32_t expected;
};

// Opens the page afresh for each test and offers short ways to send a scroll message and read the
// result. The helpers look controls up in page_, so they work only once SetUp has set it.
class SliderControlsTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so it has to be asked
    // for here before the context is used.
    if (HasFatalFailure()) return;
    // This control is built apart from the others because its link to the edit must be set before
    // it is placed in the page list below.
    DialogItem copies_spin = Control(kCopiesSpin, kTypeSpin, items::dmCopies);
    copies_spin.linked_control = kCopiesEdit;
    UsePages({{kPage,
               {Control(kSlider, kTypeScrollSlider, items::tdmSrcXOffset),
                Control(kScaleSlider, kTypeScrollSlider, items::dmScale),
                Control(kImageSlider, kTypeImageSlider, items::tdmSrcXOffset),
                Control(kTrackbar, kTypeTrackbar, items::dmScale), Control(kSpin, kTypeSpinBar, items::tdmSrcXOffset),
                copies_spin, Control(kCopiesEdit, kTypeNumericEdit, items::dmCopies),
                Control(kLengthSpin, kTypeSpinBar, items::dmCopies, 0, kDialogItemLength),
                Control(kUnboundSlider, kTypeImageSlider)},
               kPageDocumentSheet}});
    BindPages(context_);
    page_ = Page(kPage);
    // A spin steps by the rules of the edit it is linked to.
    Item(kCopiesSpin)->node = Item(kCopiesEdit)->node;
    window_ = OpenPage(page_);
    ASSERT_NE(window_, nullptr);
    MakeCurrent(page_);
    // Display unit 0 is what the length spin test counts on: there a position of 127 stands for
    // 12.7 mm.
    Set(items::tdmDspUnit, 0);
  }

  void TearDown() override {
    // Cleared before the base teardown, so that closing the page cannot paint into a surface whose
    // test has already ended.
    context_->state->engine.paint_dc = nullptr;
    SheetTest::TearDown();
  }

  DialogItem* Item(uint16_t id) { return ControlOf(page_, id); }
  HWND Window(uint16_t id) { return Item(id)->window; }

  // Modules answer event 58: the image slider runs reversed.
  static void Reverse() {
    // Replaces whatever handler was installed before. It answers for every control, not just the
    // image slider, and stays in force until on_event or the whole log is assigned again.
    Heard().on_event = [](DriverContext*, uint32_t code, void* record) {
      if (code == kEventReversed) static_cast<ControlValueEventRecord*>(record)->value = 1;
    };
  }

  static std::pair<int, int> RangeOf(HWND bar) {
    INT low = 0;
    INT high = 0;
    // The bar writes both ends through the two pointers. A trackbar is another window class with
    // its own TBM messages, so its test does not use this helper.
    SendMessageW(bar, SBM_GETRANGE, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
    return {low, high};
  }
  static LRESULT Position(HWND bar) { return SendMessageW(bar, SBM_GETPOS, 0, 0); }

  // Calls the handler directly, without the window procedure. The code travels in the low word and
  // the thumb in the high word; a thumb of -16 goes out as 0xFFF0, so the handler has to read that
  // word as signed. The last argument names the bar the message comes from, which the handler
  // compares with its own control.
  LONG_PTR Scroll(uint16_t id, WORD code, int16_t thumb = 0) {
    return OnScrollSliderMessage(context_, page_, Item(id), WM_HSCROLL,
                                 MAKEWPARAM(code, static_cast<WORD>(thumb)), reinterpret_cast<LPARAM>(Window(id)));
  }
  // The same packing as Scroll, but as a vertical message. SB_LINEUP and SB_LINELEFT are the same
  // number, yet a spin adds on it where a slider subtracts.
  LONG_PTR Spin(uint16_t id, WORD code, int16_t thumb = 0) {
    return OnSpinMessage(context_, page_, Item(id), WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(thumb)),
                         reinterpret_cast<LPARAM>(Window(id)));
  }
  // Narrows to 32 bits before taking the sign, so that a stored 0xFFFFFFD8 reads as -40 and can be
  // compared with the negative values a spin may hold.
  int32_t Value(ItemNumber item) { return static_cast<int32_t>(static_cast<uint32_t>(Get(item))); }

  PageDescriptor* page_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(SliderControlsTest, ASliderTakesItsRecordsRangeOrZeroTo200AndAnImageSliderLosesItsTheme) {
  struct Case {
    uint16_t control;
    int low;
    int high;
    bool theme_off;
  };
  const Case cases[] = {{kSlider, 0, 200, false}, {kScaleSlider, 25, 400, false}, {kImageSlider, 0, 200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // The recorder keeps calls made earlier, in SetUp and in previous rows, so the count taken
    // here marks where this fill begins.
    const size_t calls = standin::ui::RecordedCalls().size();
    EXPECT_EQ(FillScrollSlider(context_, page_, Item(c.control)), 1);
    EXPECT_EQ(RangeOf(Window(c.control)), std::make_pair(c.low, c.high));
    std::vector<standin::ui::RecordedCall> made = standin::ui::RecordedCalls();
    // Drops the calls from before the fill; what remains was made by FillScrollSlider.
    made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(calls));
    int themes = 0;
    for (const standin::ui::RecordedCall& call : made) {
      if (call.function != "SetWindowTheme") continue;
      ++themes;
      EXPECT_EQ(call.window, Window(c.control));
      // Passing a single space for both names is the usual way to switch visual styles off for one
      // window.
      EXPECT_EQ(call.texts, (std::vector<std::u16string>{u" ", u" "}));
    }
    EXPECT_EQ(themes, c.theme_off ? 1 : 0);
  }
  // Without an item nothing is set.
  SendMessageW(Window(kUnboundSlider), SBM_SETRANGE, 3, 4);
  // The window was given 3..4 just before, a range no fill here produces. Finding it unchanged
  // shows that the refused fill did not touch the bar at all.
  EXPECT_EQ(FillScrollSlider(context_, page_, Item(kUnboundSlider)), 0);
  EXPECT_EQ(RangeOf(Window(kUnboundSlider)), std::make_pair(3, 4));
}

// Each row starts at 100 in the range 25..400. Without a usable steps record a line is 1 and a
// page is 10; with kImageSteps they are 5 and 50, so line right gives 105 and page left gives 50.
// Thumbs outside the range are clamped: 500 becomes 400 and -16 becomes 25.
TEST_F(SliderControlsTest, EveryScrollCodeStepsTheSliderThroughTheChangePath) {
  const StepCase cases[] = {
      {"line left", SB_LINELEFT, 0, nullptr, 99},
      {"line right", SB_LINERIGHT, 0, nullptr, 101},
      {"page left", SB_PAGELEFT, 0, nullptr, 90},
      {"page right", SB_PAGERIGHT, 0, nullptr, 110},
      {"Home moves by one", SB_LEFT, 0, nullptr, 99},
      {"End moves by one", SB_RIGHT, 0, nullptr, 101},
      {"thumb position", SB_THUMBPOSITION, 37, nullptr, 37},
      {"thumb beyond the range", SB_THUMBTRACK, 500, nullptr, 400},
      {"a negative thumb", SB_THUMBPOSITION, -16, nullptr, 25},
      {"end of scrolling applies the position again", SB_ENDSCROLL, 0, nullptr, 100},
      {"steps of the track image", SB_LINERIGHT, 0, &kImageSteps, 105},
      {"page step of the track image", SB_PAGELEFT, 0, &kImageSteps, 50},
      {"steps without an image do not count", SB_PAGELEFT, 0, &kStepsWithoutImage, 90},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The record stays on the control between rows, so it is assigned every time, also when it is
    // null.
    Item(kScaleSlider)->extra = c.steps;
    FillScrollSlider(context_, page_, Item(kScaleSlider));
    Set(items::dmScale, 100);
    // Puts the window at 100 as well as the item, so a row does not start from where the previous
    // one left the bar.
    ShowScrollSliderValue(context_, page_, Item(kScaleSlider));
    // Forgets the events of the preparation; the single event 47 expected below must come from the
    // scroll message.
    Heard() = ModuleLog{};

    EXPECT_EQ(Scroll(kScaleSlider, c.code, c.thumb), 1);

    EXPECT_EQ(Value(items::dmScale), c.expected);
    // The change path ran the scale's rules.
    EXPECT_EQ(Heard().EventsOf(47), 1);
  }
}

// The foreign message is tried first, while the slider is still enabled. Its refusal is then due
// to the window handle in the last argument and not to the greyed state set afterwards.
TEST_F(SliderControlsTest, AGreyedSliderAndAnotherScrollBarsMessageChangeNothing) {
  FillScrollSlider(context_, page_, Item(kScaleSlider));
  Set(items::dmScale, 100);
  ShowScrollSliderValue(context_, page_, Item(kScaleSlider));
  EXPECT_EQ(OnScrollSliderMessage(context_, page_, Item(kScaleSlider), WM_HSCROLL, SB_LINERIGHT,
                                  reinterpret_cast<LPARAM>(Window(kSlider))),
            0);
  // Bit 2 of state marks a control as greyed. Setting it changes nothing on the window yet; the
  // window is disabled by the next ShowScrollSliderValue.
  Item(kScaleSlider)->state = 1 << 2;
  EXPECT_EQ(Scroll(kScaleSlider, SB_LINERIGHT), 0);
  EXPECT_EQ(Value(items::dmScale), 100);
  // A greyed slider shows its value in a disabled window.
  ASSERT_TRUE(IsWindowEnabled(Window(kScaleSlider)));
  ShowScrollSliderValue(context_, page_, Item(kScaleSlider));
  EXPECT_FALSE(IsWindowEnabled(Window(kScaleSlider)));
  EXPECT_EQ(Position(Window(kScaleSlider)), 100);
}

// Mirroring means position = low + high - value. In 0..200 a value of 50 stands at 150, one line
// right moves to 151 and stores 49, and a thumb at 0 stores 200. The mirror is needed both when
// showing and when storing, or the thumb would jump to the other side after a step.
TEST_F(SliderControlsTest, AReversedImageSliderMirrorsItsValueInItsRange) {
  FillScrollSlider(context_, page_, Item(kImageSlider));
  Set(items::tdmSrcXOffset, 50);
  ShowImageSliderValue(context_, page_, Item(kImageSlider));
  // Checked before the event is answered, so the plain direction is known to be the default.
  EXPECT_EQ(Position(Window(kImageSlider)), 50);

  Reverse();
  ShowImageSliderValue(context_, page_, Item(kImageSlider));
  EXPECT_EQ(Position(Window(kImageSlider)), 150);
  EXPECT_EQ(Scroll(kImageSlider, SB_LINERIGHT), 1);
  EXPECT_EQ(Value(items::tdmSrcXOffset), 49);
  ShowImageSliderValue(context_, page_, Item(kImageSlider));
  EXPECT_EQ(Position(Window(kImageSlider)), 151);
  Scroll(kImageSlider, SB_THUMBPOSITION, 0);
  EXPECT_EQ(Value(items::tdmSrcXOffset), 200);

  // The mirror keeps a range that does not start at 0: 25..400.
  FillScrollSlider(context_, page_, Item(kScaleSlider));
  Set(items::dmScale, 100);
  ShowImageSliderValue(context_, page_, Item(kScaleSlider));
  // 25 + 400 - 100 = 325. A mirror that ignored the low end would give 300 here, which the 0..200
  // slider could not have shown.
  EXPECT_EQ(Position(Window(kScaleSlider)), 325);
  Scroll(kScaleSlider, SB_PAGERIGHT);
  // Page right moves the bar from 325 to 335, and 425 - 335 = 90.
  EXPECT_EQ(Value(items::dmScale), 90);
}

TEST_F(SliderControlsTest, OnlyAnImageSliderWithATrackImageAnswersItsColourWithTheNullBrush) {
  const auto colour = [&](uint16_t id) {
    // The handler answers in two places, its return value and this window slot. The slot is zeroed
    // first so that a brush found there belongs to this call and not to an earlier one.
    SetWindowLongPtrW(window_, DWLP_MSGRESULT, 0);
    const LONG_PTR answer = OnScrollSliderMessage(context_, page_, Item(id), WM_CTLCOLORSCROLLBAR, 0,
                                                  reinterpret_cast<LPARAM>(Window(id)));
    return std::make_pair(answer, GetWindowLongPtrW(window_, DWLP_MSGRESULT));
  };
  EXPECT_EQ(colour(kImageSlider), std::make_pair(LONG_PTR{0}, LONG_PTR{0}));
  Item(kImageSlider)->extra = &kImageSteps;
  EXPECT_EQ(colour(kImageSlider), std::make_pair(LONG_PTR{1}, reinterpret_cast<LONG_PTR>(GetStockObject(NULL_BRUSH))));
  // The same record on a plain scroll slider: the type of the control counts as well as the image.
  Item(kSlider)->extra = &kImageSteps;
  EXPECT_EQ(colour(kSlider).first, 0);
}

// ---------------------------------------------------------------- painting

class ImageSliderPaintTest : public SliderControlsTest {
 protected:
  // Measures the client area and demands room for the checks. With more than four box widths the
  // thumb can travel further than its own width, and with more than ten rows the row probed for
  // the upright stroke lies inside the surface.
  void SetUp() override {
    SliderControlsTest::SetUp();
    if (HasFatalFailure()) return;
    GetClientRect(Window(kImageSlider), &client_);
    box_ = GetScrollArrowWidth();
    ASSERT_GT(client_.right, 4 * box_);
    ASSERT_GT(client_.bottom, 10);
    mid_ = client_.bottom / 2;
  }

  // Paints the slider at `position` of 0..200 into a surface of its size.
  void Paint(PaintSurface& surface, int position, SliderBoxOrder order, int low = 0, int high = 200) {
    // The range must come before the position, because a scroll bar clamps a new position to the
    // range it has at that moment.
    SendMessageW(Window(kImageSlider), SBM_SETRANGE, static_cast<WPARAM>(low), high);
    SendMessageW(Window(kImageSlider), SBM_SETPOS, static_cast<WPARAM>(position), FALSE);
    // Redirects the painting into the surface for this one call. It is taken back right after, so
    // no other painting lands there.
    context_->state->engine.paint_dc = surface.dc;
    PaintImageSlider(context_, page_, Item(kImageSlider), order);
    context_->state->engine.paint_dc = nullptr;
  }

  // Whether a box shows a minus, and whether it shows a plus.
  bool HasBar(const PaintSurface& surface, int box_left) const {
    // The centre pixel carries the sign colour for a minus and for a plus alike. Telling them
    // apart needs HasUpright, which looks near the top where just the plus has a stroke.
    return surface.At(box_left + box_ / 2, mid_) == Sign();
  }
  bool HasUpright(const PaintSurface& surface, int box_left) const {
    return surface.At(box_left + box_ / 2, client_.top + 5) == Sign();
  }
  static COLORREF Sign() { return GetSysColor(COLOR_MENUTEXT); }

  RECT client_{};
  // Width of an arrow box, and also of the thumb.
  int box_ = 0;
  int mid_ = 0;
};

// A colour unlike the system colours looked for, so a pixel that still has it was not painted.
constexpr COLORREF kBackground = RGB(1, 2, 3);

TEST_F(ImageSliderPaintTest, TheBoxesShowMinusAndPlusInTheirOrderAndTheThumbFollowsThePosition) {
  const int right_box = client_.right - box_;
  for (const SliderBoxOrder order : {SliderBoxOrder::kMinusFirst, SliderBoxOrder::kPlusFirst}) {
    const bool plus_first = order == SliderBoxOrder::kPlusFirst;
    SCOPED_TRACE(plus_first ? "plus first" : "minus first");
    PaintSurface surface(client_.right, client_.bottom, kBackground);
    Paint(surface, 100, order);
    EXPECT_TRUE(HasBar(surface, 0));
    EXPECT_TRUE(HasBar(surface, right_box));
    EXPECT_EQ(HasUpright(surface, 0), plus_first);
    EXPECT_EQ(HasUpright(surface, right_box), !plus_first);
  }

  // The thumb, one box wide, travels over the track between the boxes.
  const int travel = client_.right - 3 * box_;
  // Both ends and the middle. With a client width of 200 and boxes of 17 the travel is 149:
  // position 0 puts the thumb at 17, against the left box, 100 puts it at 17 + 74 = 91, and 200 at
  // 166, where it touches the right box at 183.
  for (const int position : {0, 100, 200}) {
    SCOPED_TRACE(position);
    PaintSurface surface(client_.right, client_.bottom, kBackground);
    Paint(surface, position, SliderBoxOrder::kMinusFirst);
    const int thumb = box_ + travel * position / 200;
    EXPECT_EQ(surface.At(thumb + box_ / 2, mid_), GetSysColor(COLOR_BTNFACE));
    // At the ends of the track the pixel two beside the thumb lies in an arrow box, so the
    // background is looked for only where track is left.
    if (thumb - 2 > box_) {
      EXPECT_EQ(surface.At(thumb - 2, mid_), kBackground);
    }
    if (thumb + box_ + 2 < right_box) {
      EXPECT_EQ(surface.At(thumb + box_ + 2, mid_), kBackground);
    }
  }
}

TEST_F(ImageSliderPaintTest, AnEmptyRangePaintsNothing) {
  PaintSurface surface(client_.right, client_.bottom, kBackground);
  Paint(surface, 5, SliderBoxOrder::kMinusFirst, 5, 5);
  // Samples every third pixel both ways. ASSERT ends the test at the first painted one instead of
  // reporting hundreds.
  for (int x = 0; x < client_.right; x += 3) {
    for (int y = 0; y < client_.bottom; y += 3) ASSERT_EQ(surface.At(x, y), kBackground) << x << "," << y;
  }
}

TEST_F(ImageSliderPaintTest, APressedArrowBoxShowsAPopupWithItsSignOnlyOverAnArrow) {
  RECT frame{};
  GetWindowRect(Window(kImageSlider), &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  struct Case {
    const char* what;
    // Pressed column, counted from the left edge of the slider; the expected left further down is
    // in screen coordinates.
    int x;
    bool reversed;
    bool popup;
    int left;
    bool plus;
  };
  const Case cases[] = {
      {"the middle", width / 2, false, false, 0, false},
      {"just beyond the left box", box_ + 1, false, false, 0, false},
      {"the left box: minus", 1, false, true, frame.left, false},
      {"the right box: plus", width - 1, false, true, frame.right - box_, true},
      {"the left box of a reversed slider: plus", box_, true, true, frame.left, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Also removes the handler that Reverse installed, so a reversed row does not affect a
    // following one.
    Heard() = ModuleLog{};
    if (c.reversed) Reverse();
    // A handle that is neither null nor a real window. Null afterwards proves that the handler
    // wrote its refusal, and an unchanged 1 that it left the variable alone.
    HWND popup = reinterpret_cast<HWND>(1);
    EXPECT_EQ(OnScrollSliderMessage(context_, page_, Item(kImageSlider), WM_LBUTTONDOWN,
                                    reinterpret_cast<WPARAM>(&popup), MAKELPARAM(c.x, 3)),
              0);
    if (!c.popup) {
      EXPECT_EQ(popup, nullptr);
      continue;
    }
    ASSERT_NE(popup, nullptr);
    RECT placed{};
    GetWindowRect(popup, &placed);
    EXPECT_EQ(placed.left, c.left);
    EXPECT_EQ(placed.top, frame.top);
    EXPECT_EQ(placed.right - placed.left, box_);
    EXPECT_EQ(placed.bottom - placed.top, height);
    EXPECT_TRUE(IsWindowVisible(popup));
    // The popup is owned by the page window, not a child of it, which is why it can be placed in
    // screen coordinates.
    EXPECT_EQ(GetWindow(popup, GW_OWNER), window_);
    HDC dc = GetDC(popup);
    // Black in the centre for either sign, and black at row 5 for the plus alone: the same two
    // probes as for the painted boxes.
    EXPECT_EQ(GetPixel(dc, box_ / 2, height / 2), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, box_ / 2, 5) == RGB(0, 0, 0), c.plus);
    ReleaseDC(popup, dc);
    // The handler hands the popup out through the pointer and the receiver destroys it.
    DestroyWindow(popup);
  }
  // Other sliders make no popup.
  HWND popup = reinterpret_cast<HWND>(1);
  OnScrollSliderMessage(context_, page_, Item(kSlider), WM_LBUTTONDOWN, reinterpret_cast<WPARAM>(&popup),
                        MAKELPARAM(1, 3));
  // Not even cleared, unlike a press in the middle of an image slider.
  EXPECT_EQ(popup, reinterpret_cast<HWND>(1));
}

// ---------------------------------------------------------------- trackbars

TEST_F(SliderControlsTest, ATrackbarStoresItsPositionAtOnceWithoutRules) {
  Set(items::dmScale, 150);
  // Nothing calls ShowTrackbarValue before the position is read, so filling alone has to set both
  // the range and the value of 150.
  EXPECT_EQ(FillTrackbar(context_, page_, Item(kTrackbar)), 1);
  HWND bar = Window(kTrackbar);
  EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMIN, 0, 0), 25);
  EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 400);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 150);

  // TBM_SETPOS sends no notification, so the message follows by hand. Its high word is 0, yet 321
  // is stored: the position is read from the trackbar itself and not from the message.
  SendMessageW(bar, TBM_SETPOS, TRUE, 321);
  Heard() = ModuleLog{};
  EXPECT_EQ(OnTrackbarMessage(context_, page_, Item(kTrackbar), WM_HSCROLL, TB_THUMBTRACK,
                              reinterpret_cast<LPARAM>(bar)),
            1);
  EXPECT_EQ(Value(items::dmScale), 321);
  EXPECT_EQ(Heard().EventsOf(47), 0);
  // Another control's scroll message is not its own.
  EXPECT_EQ(OnTrackbarMessage(context_, page_, Item(kTrackbar), WM_HSCROLL, 0,
                              reinterpret_cast<LPARAM>(Window(kSlider))),
            0);
  Set(items::dmScale, 60);
  ShowTrackbarValue(context_, page_, Item(kTrackbar));
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 60);
}

// ---------------------------------------------------------------- spins

TEST_F(SliderControlsTest, ASpinRunsInItsRecordsRangeOrMinus100To100UnlessAModuleGivesOne) {
  // Answers 0 although the range is set, where the slider and trackbar fills answer 1.
  EXPECT_EQ(FillSpinControl(context_, page_, Item(kSpin)), 0);
  EXPECT_EQ(RangeOf(Window(kSpin)), std::make_pair(-100, 100));
  FillSpinControl(context_, page_, Item(kCopiesSpin));
  EXPECT_EQ(RangeOf(Window(kCopiesSpin)), std::make_pair(1, 999));

  // Event 46: {control, maximum, minimum, answered}.
  struct RangeRecord {
    DialogItem* control;
    // The maximum stands before the minimum. The handler casts a bare pointer to this struct, so
    // order and sizes must match what FillSpinControl passes.
    int32_t maximum;
    int32_t minimum;
    int32_t answered;
  };
  int32_t heard_maximum = 0;
  Heard().on_event = [&](DriverContext*, uint32_t code, void* argument) {
    if (code != 46) return;
    auto* record = static_cast<RangeRecord*>(argument);
    // Read before it is overwritten: the record arrives already holding the spin's own range, here
    // with 999 as its maximum.
    heard_maximum = record->maximum;
    record->minimum = 5;
    record->maximum = 7;
    // Set so that the range written above is taken in place of the spin's own.
    record->answered = 1;
  };
  FillSpinControl(context_, page_, Item(kCopiesSpin));
  EXPECT_EQ(heard_maximum, 999);
  EXPECT_EQ(RangeOf(Window(kCopiesSpin)), std::make_pair(5, 7));
}

// Each row starts at 10 in -100..100. A spin without a record has no page step and stays at 10,
// where a slider would move by 10; with kImageSteps a page gives 10 + 50 = 60 or 10 - 50 = -40.
TEST_F(SliderControlsTest, ASpinStepsByOneOrItsPageStepAndStoresWithoutRules) {
  const StepCase cases[] = {
      {"the up arrow adds one", SB_LINEUP, 0, nullptr, 11},
      {"the down arrow takes one", SB_LINEDOWN, 0, nullptr, 9},
      {"page up without a page step stays", SB_PAGEUP, 0, nullptr, 10},
      {"page down without a page step stays", SB_PAGEDOWN, 0, nullptr, 10},
      {"page up with the record's step", SB_PAGEUP, 0, &kImageSteps, 60},
      {"page down with the record's step", SB_PAGEDOWN, 0, &kImageSteps, -40},
      {"thumb", SB_THUMBPOSITION, -70, nullptr, -70},
      {"thumb beyond the range", SB_THUMBTRACK, 300, nullptr, 100},
      {"end of scrolling", SB_ENDSCROLL, 0, nullptr, 10},
  };
  FillSpinControl(context_, page_, Item(kSpin));
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    Item(kSpin)->extra = c.steps;
    Set(items::tdmSrcXOffset, 10);
    ShowSpinValue(context_, page_, Item(kSpin));
    // Fatal on purpose: were the window not at 10, the expected values of the row would mean
    // nothing.
    ASSERT_EQ(Position(Window(kSpin)), 10);
    Heard() = ModuleLog{};
    EXPECT_EQ(Spin(kSpin, c.code, c.thumb), 1);
    EXPECT_EQ(Value(items::tdmSrcXOffset), c.expected);
    EXPECT_EQ(Heard().EventsOf(47), 0);
  }
  // At the top of the range the up arrow stays there.
  Set(items::tdmSrcXOffset, 100);
  ShowSpinValue(context_, page_, Item(kSpin));
  Spin(kSpin, SB_LINEUP);
  EXPECT_EQ(Value(items::tdmSrcXOffset), 100);

  // A greyed spin ignores the arrows.
  Item(kSpin)->state = 1 << 2;
  EXPECT_EQ(Spin(kSpin, SB_LINEDOWN), 0);
  EXPECT_EQ(Value(items::tdmSrcXOffset), 100);
}

TEST_F(SliderControlsTest, ASpinLinkedToAnEditHasTheEditRepainted) {
  FillSpinControl(context_, page_, Item(kCopiesSpin));
  Set(items::dmCopies, 4);
  ShowSpinValue(context_, page_, Item(kCopiesSpin));
  MSG msg{};
  // Takes the paint messages already waiting for the edit, so that the one found at the end was
  // caused by the step.
  while (PeekMessageW(&msg, Window(kCopiesEdit), WM_PAINT, WM_PAINT, PM_REMOVE)) {
  }
  EXPECT_EQ(Spin(kCopiesSpin, SB_LINEUP), 1);
  EXPECT_EQ(Get(items::dmCopies), 5u);
  EXPECT_TRUE(PeekMessageW(&msg, Window(kCopiesEdit), WM_PAINT, WM_PAINT, PM_REMOVE));
}

TEST_F(SliderControlsTest, ALengthSpinStepsInDisplayUnitsAndStoresTheLength) {
  // dmCopies taken as a length: 1..999 in 1/1200 inch is 0.1..21.1 mm.
  FillSpinControl(context_, page_, Item(kLengthSpin));
  Set(items::dmCopies, 600);
  ShowSpinValue(context_, page_, Item(kLengthSpin));
  // 999 units are 999 / 1200 * 25.4 = 21.1 mm, shown as 211. One unit is just 0.02 mm, yet the low
  // end is 1 and not 0.
  EXPECT_EQ(RangeOf(Window(kLengthSpin)), std::make_pair(1, 211));
  EXPECT_EQ(Position(Window(kLengthSpin)), 127);  // 12.7 mm

  std::vector<int32_t> announced;
  Heard().on_event = [&](DriverContext*, uint32_t code, void* record) {
    // Event 43 carries the value in display units, 128 after the step, and not the length that is
    // stored.
    if (code == 43) announced.push_back(static_cast<ControlValueEventRecord*>(record)->value);
  };
  EXPECT_EQ(Spin(kLengthSpin, SB_LINEUP), 1);
  EXPECT_EQ(announced, std::vector<int32_t>{128});
  // 12.8 mm is about 604.7 units and so no whole number. The expected length comes from the
  // conversion function, which keeps its rounding out of this test.
  EXPECT_EQ(Value(items::dmCopies), SetDisplayLength(context_, 0, 128));
}

}  // namespace
}  // namespace tqdx::test
