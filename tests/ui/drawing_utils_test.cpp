// Drawing services of the control painters: the message crackers, text
// measures, the DC handed out for a control (and never released while a
// paint DC is set), solid rectangles, and the owner-drawn face read back
// pixel by pixel: border colours by state, labels by text id, arrows in
// place of "<" and ">", embossed text of a disabled control and the focus
// rectangle.
#include "code64/ui64/sheet/drawing_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code64/common/core/resource_strings.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// The page and control ids are the test's own: SetUp builds a page from them that holds a single
// static control.
constexpr uint16_t kPage = 1002;
constexpr uint16_t kLabel = 2410;
// Captions whose text the extension modules give (label decoration).
constexpr uint16_t kModuleCaption = 565;
// The event code under which the modules are asked for a label; the listener in ModulesLabel
// ignores all others.
constexpr uint32_t kLabelDecorationEvent = 16;
// Ids with a meaning of their own: 0 draws an ellipsis and 0xFFFF draws nothing. kMissingId is an
// ordinary id for which the module has no string.
constexpr uint16_t kEllipsisId = 0;
constexpr uint16_t kNoLabelId = 0xFFFF;
constexpr uint16_t kMissingId = 61234;

// Gives each test an open page with one static control, whose window supplies the font, the
// enabled state and the DC that the drawing code asks for.
class DrawingUtilsTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    // An ASSERT that fails in the base SetUp returns only from that function, so without this
    // check the lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // The order matters: the page is described first, then looked up, then opened. The control's
    // window is checked only after OpenPage.
    UsePages({{kPage, {Control(kLabel, kTypeStatic)}}});
    page_ = Page(kPage);
    OpenPage(page_);
    control_ = ControlOf(page_, kLabel);
    ASSERT_NE(control_->window, nullptr);
  }
  void TearDown() override {
    // The engine may still hold the DC of a PaintSurface that was local to the test body and is
    // gone by now, so it is cleared before the base class takes the sheet down.
    context_->state->engine.paint_dc = nullptr;
    SheetTest::TearDown();
  }

  // The modules give caption 565 the text `label`.
  void ModulesLabel(const std::u16string& label) {
    // The listener runs later, while a face is drawn, and the `label` reference may have ended by
    // then. It therefore reads this member copy, and a later call simply replaces the text.
    module_label_ = label;
    Heard().on_event = [this](DriverContext*, uint32_t code, void* argument) {
      if (code != kLabelDecorationEvent || argument == nullptr) return;
      auto* record = static_cast<LabelDecorationEventRecord*>(argument);
      if (record->string_id != kModuleCaption) return;
      size_t i = 0;
      // Nothing here checks the room in the record, so a test's label and its terminator must fit
      // in `text`.
      for (; i < module_label_.size(); ++i) record->text[i] = module_label_[i];
      record->text[i] = 0;
    };
    // Selects the caption the listener answers for; with another text id the record would be
    // passed over and the label would not come from here.
    context_->state->control_text_id = kModuleCaption;
  }

  // The width of a text in the label window's font.
  int WidthInWindowFont(HDC dc, const std::u16string& text) {
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control_->window, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    return size.cx;
  }

  PageDescriptor* page_ = nullptr;
  DialogItem* control_ = nullptr;
  std::u16string module_label_;
};

TEST_F(DrawingUtilsTest, CrackersReadTheNotificationCodeAndTheSendingScrollBar) {
  // MAKEWPARAM takes the low word first, so 2010 is the control id and 5 the code. The 77 stands
  // for an lParam that must not affect the result.
  EXPECT_EQ(GetHighWord(MAKEWPARAM(2010, 0x0005), 77), 0x0005);
  // Only bits 16 to 31 of a wide wParam are the code.
  EXPECT_EQ(GetHighWord(static_cast<WPARAM>(0xFFFF00010002ull), 0), 0x0001);

  HWND own = control_->window;
  HWND other = page_->window;
  EXPECT_EQ(IsScrollFromControl(0, reinterpret_cast<LPARAM>(own), own), 1);
  EXPECT_EQ(IsScrollFromControl(0, reinterpret_cast<LPARAM>(other), own), 0);
  // Windows sends a null lParam when the scroll bar belongs to the window itself, so this must not
  // match a control.
  EXPECT_EQ(IsScrollFromControl(0, 0, own), 0);
}

TEST_F(DrawingUtilsTest, MeasureTextGivesTheWholeExtentOrTheFontsAverageCell) {
  PaintSurface surface(40, 20);
  SIZE expected{};
  // The expected size comes straight from GDI on the same DC, so the test does not depend on which
  // font is selected.
  ASSERT_TRUE(GetTextExtentPoint32W(surface.dc, u"Letter", 6, &expected));
  SIZE measured{};
  MeasureText(surface.dc, u"Letter", &measured);
  EXPECT_EQ(measured.cx, expected.cx);
  EXPECT_EQ(measured.cy, expected.cy);
  EXPECT_GT(measured.cx, 0);

  TEXTMETRICW metrics{};
  ASSERT_TRUE(GetTextMetricsW(surface.dc, &metrics));
  // `measured` still holds the size of "Letter", so the metrics must have been written over it. A
  // null text means the average cell.
  MeasureText(surface.dc, nullptr, &measured);
  EXPECT_EQ(measured.cx, metrics.tmAveCharWidth);
  EXPECT_EQ(measured.cy, metrics.tmHeight);

  // An empty text is not the same as a null one: its width is 0, not the average character width.
  MeasureText(surface.dc, u"", &measured);
  EXPECT_EQ(measured.cx, 0);
}

TEST_F(DrawingUtilsTest, AControlDcIsThePaintDcWhileOneIsSetAndThenNeverReleasedHere) {
  SheetEngineState& engine = context_->state->engine;
  RECT client{};
  GetClientRect(control_->window, &client);

  // Without a paint DC: the window's own DC, clipped to its client area.
  HDC own = GetControlDC(context_, control_->window);
  ASSERT_NE(own, nullptr);
  // DescribeDC serves as the probe for whether a DC is still handed out: it succeeds until the DC
  // is really released.
  standin::ui::DcState state;
  ASSERT_TRUE(standin::ui::DescribeDC(own, &state));
  EXPECT_EQ(state.window, control_->window);
  EXPECT_TRUE(SameRect(state.clip, client));

  // With one: that DC, and a release gives back nothing, not even the DC
  // fetched before the paint DC was set.
  PaintSurface surface(10, 10);
  // Set only after `own` was fetched, so that the test can try to release a window DC while a
  // paint DC is in force.
  engine.paint_dc = surface.dc;
  EXPECT_EQ(GetControlDC(context_, control_->window), surface.dc);
  ReleaseControlDC(context_, control_->window, surface.dc);
  ReleaseControlDC(context_, control_->window, own);
  EXPECT_TRUE(standin::ui::DescribeDC(own, &state)) << "a DC released while a paint DC is set";
  EXPECT_EQ(GetObjectType(surface.dc), OBJ_MEMDC);

  // Only now does a release reach the window's DC; a caller that fetched one before the paint DC
  // was set has to give it back after it is cleared.
  engine.paint_dc = nullptr;
  ReleaseControlDC(context_, control_->window, own);
  EXPECT_FALSE(standin::ui::DescribeDC(own, &state)) << "the window's DC is given back without a paint DC";
}

TEST_F(DrawingUtilsTest, FillSolidRectFillsAndFramesInOneColourAndPutsTheObjectsBack) {
  PaintSurface surface(10, 10);
  HGDIOBJ pen = GetCurrentObject(surface.dc, OBJ_PEN);
  HGDIOBJ brush = GetCurrentObject(surface.dc, OBJ_BRUSH);
  // Right and bottom are exclusive: columns 2 to 6 and rows 3 to 8 are filled, 5 by 6 pixels.
  const RECT area{2, 3, 7, 9};
  FillSolidRect(surface.dc, &area, RGB(200, 10, 20));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 7 && y >= 3 && y < 9;
      // Every pixel is compared, so a frame in another colour, or a fill one pixel too wide, shows
      // up at the edge.
      EXPECT_EQ(surface.At(x, y), inside ? RGB(200, 10, 20) : RGB(255, 255, 255)) << x << "," << y;
    }
  }
  // A pen or brush left selected would change what the caller draws next and could not be deleted
  // while the DC holds it.
  EXPECT_EQ(GetCurrentObject(surface.dc, OBJ_PEN), pen);
  EXPECT_EQ(GetCurrentObject(surface.dc, OBJ_BRUSH), brush);
}

TEST_F(DrawingUtilsTest, TheThreeDimensionalBorderTakesItsColoursFromThePressedState) {
  // The border is two rings, each with one colour for its left and top sides and another for its
  // right and bottom sides.
  struct Case {
    const char* what;
    int pressed;
    int outer_top_left;
    int outer_bottom_right;
    int inner_top_left;
    int inner_bottom_right;
  };
  // Pressing does not merely swap the raised colours: the outer top left goes from highlight to
  // shadow, while the inner one goes from face to dark shadow.
  const Case cases[] = {
      {"raised", 0, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_BTNFACE, COLOR_BTNSHADOW},
      {"pressed", 1, COLOR_BTNSHADOW, COLOR_BTNFACE, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT},
  };
  constexpr int kWidth = 30;
  constexpr int kHeight = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The surface starts in a colour of its own, so a border pixel that was never drawn reads as
    // RGB(1, 2, 3).
    PaintSurface surface(kWidth, kHeight, RGB(1, 2, 3));
    const RECT face{0, 0, kWidth, kHeight};
    // No window is passed, so there is no label to measure and the returned width is 0.
    EXPECT_EQ(DrawControlFace(context_, page_, control_, nullptr, surface.dc, &face, kFaceBorder3d, c.pressed, 0), 0);
    // Each side is sampled at its middle, away from the corners where two colours meet. On this 30
    // by 16 face the outer ring is read at (0,8), (15,0), (29,8) and (15,15).
    EXPECT_EQ(surface.At(0, kHeight / 2), GetSysColor(c.outer_top_left));
    EXPECT_EQ(surface.At(kWidth / 2, 0), GetSysColor(c.outer_top_left));
    EXPECT_EQ(surface.At(kWidth - 1, kHeight / 2), GetSysColor(c.outer_bottom_right));
    EXPECT_EQ(surface.At(kWidth / 2, kHeight - 1), GetSysColor(c.outer_bottom_right));
    // The inner ring lies one pixel further in: (1,8), (15,1), (28,8) and (15,14).
    EXPECT_EQ(surface.At(1, kHeight / 2), GetSysColor(c.inner_top_left));
    EXPECT_EQ(surface.At(kWidth / 2, 1), GetSysColor(c.inner_top_left));
    EXPECT_EQ(surface.At(kWidth - 2, kHeight / 2), GetSysColor(c.inner_bottom_right));
    EXPECT_EQ(surface.At(kWidth / 2, kHeight - 2), GetSysColor(c.inner_bottom_right));
    EXPECT_EQ(surface.At(kWidth / 2, kHeight / 2), GetSysColor(COLOR_BTNFACE)) << "the face inside";
  }
}

TEST_F(DrawingUtilsTest, AFaceWithoutBorderKeepsTheDcsPenAsItsFrameAndFocusShrinksIt) {
  constexpr int kWidth = 40;
  constexpr int kHeight = 20;
  struct Case {
    const char* what;
    uint32_t style;
    int focused;
    bool focus_drawn;
    RECT focus;
  };
  // The focus rectangle lies 3 pixels inside a plain face and 4 inside a bordered one. With glyphs
  // the plain inset grows by 4 at the sides and by 2 above and below, so the 40 by 20 face gives
  // 7, 5, 33, 15.
  const Case cases[] = {
      {"plain", 0, 0, false, {}},
      {"plain, focused", 0, 1, true, {3, 3, kWidth - 3, kHeight - 3}},
      {"border, focused", kFaceBorder3d, 1, true, {4, 4, kWidth - 4, kHeight - 4}},
      // The corner glyphs leave 4 pixels left and right and 2 above and
      // below, whether or not a glyph is chosen.
      {"glyphs, focused", kFaceCornerGlyphs | 0x10 | 0x40, 1, true, {7, 5, kWidth - 7, kHeight - 5}},
      {"no glyph, focused", kFaceCornerGlyphs, 1, true, {7, 5, kWidth - 7, kHeight - 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintSurface surface(kWidth, kHeight);
    HPEN frame = CreatePen(PS_SOLID, 1, RGB(10, 200, 30));
    HGDIOBJ previous = SelectObject(surface.dc, frame);
    // The recorded calls outlast a single drawing, so they are cleared to count only those of this
    // row.
    ClearDrawCalls();
    const RECT face{0, 0, kWidth, kHeight};
    DrawControlFace(context_, page_, control_, nullptr, surface.dc, &face, c.style, 0, c.focused);
    if (c.style == 0) {
      EXPECT_EQ(surface.At(kWidth / 2, 0), RGB(10, 200, 30)) << "the frame in the DC's pen";
    }
    const std::vector<DrawCall> focus = CallsNamed("DrawFocusRect");
    // ASSERT, because the next check reads the first entry and must not run on an empty list.
    ASSERT_EQ(focus.size(), c.focus_drawn ? 1u : 0u);
    if (c.focus_drawn) {
      EXPECT_TRUE(SameRect(focus[0].rect, c.focus));
    }
    EXPECT_TRUE(CallsNamed("DrawTextW").empty()) << "no window, no label";
    EXPECT_EQ(GetCurrentObject(surface.dc, OBJ_PEN), frame);
    // GDI does not delete a pen that is still selected into a DC, so the former pen goes back
    // first.
    SelectObject(surface.dc, previous);
    DeleteObject(frame);
  }
}

TEST_F(DrawingUtilsTest, TheLabelComesFromTheControlTextId) {
  // A string of the language module.
  constexpr uint16_t kStringId = 2;
  // The text is read from the module instead of being written here, so the test holds whatever the
  // string says.
  WCHAR caption[256] = {};
  LoadResourceString(context_, kStringId, caption, 256, 1);
  // An empty string would turn the last row into a "no label" case, and it would pass without
  // drawing any text.
  ASSERT_NE(caption[0], 0);
  struct Case {
    const char* what;
    uint16_t id;
    std::u16string text;  // empty: no label drawn
  };
  const Case cases[] = {
      {"id 0 is the ellipsis", kEllipsisId, u"..."},
      {"0xFFFF is no label", kNoLabelId, u""},
      {"an id the module lacks", kMissingId, u""},
      {"a string of the module", kStringId, caption},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaintSurface surface(80, 24);
    context_->state->control_text_id = c.id;
    ClearDrawCalls();
    const RECT face{0, 0, 80, 24};
    // This time the window is passed, which is what makes the face draw a label and return its
    // width.
    const int width = DrawControlFace(context_, page_, control_, control_->window, surface.dc, &face, 0, 0, 0);
    const std::vector<DrawCall> texts = CallsNamed("DrawTextW");
    if (c.text.empty()) {
      EXPECT_EQ(width, 0);
      EXPECT_TRUE(texts.empty());
    } else {
      // The surface's own font is not the measure: the width must match the text in the font of
      // the control's window.
      EXPECT_EQ(width, WidthInWindowFont(surface.dc, c.text));
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].text, c.text);
    }
  }
}

TEST_F(DrawingUtilsTest, ALoneAngleBracketIsDrawnAsAnArrowPointingItsWay) {
  // A face 12 wide and 20 high: the arrow's square is 11 wide, from row 5
  // to row 16, its middle on row 10. Near the square's top-left corner only
  // the right-pointing arrow is drawn, near its top-right corner only the
  // left-pointing one.
  struct Case {
    const char16_t* label;
    bool top_left_filled;
    bool top_right_filled;
  };
  const Case cases[] = {{u"<", false, true}, {u">", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.label[0])));
    ModulesLabel(c.label);
    PaintSurface surface(12, 20);
    ClearDrawCalls();
    const RECT face{0, 0, 12, 20};
    // The label still counts as drawn: the width is above 0 although no DrawTextW call was made.
    EXPECT_GT(DrawControlFace(context_, page_, control_, control_->window, surface.dc, &face, 0, 0, 0), 0);
    EXPECT_TRUE(CallsNamed("DrawTextW").empty());
    ASSERT_EQ(CallsNamed("Polygon").size(), 1u);
    const COLORREF arrow = GetSysColor(COLOR_MENUTEXT);
    // Both corners are compared in both directions, so an arrow pointing the wrong way fails
    // twice, and a fully filled square fails as well.
    EXPECT_EQ(surface.At(1, 6) == arrow, c.top_left_filled);
    EXPECT_EQ(surface.At(10, 6) == arrow, c.top_right_filled);
    EXPECT_EQ(surface.At(5, 10), arrow) << "the arrow's middle";
  }
  // Anything longer is text.
  for (const char16_t* label : {u"<<", u">x", u"< "}) {
    ModulesLabel(label);
    PaintSurface surface(40, 20);
    ClearDrawCalls();
    const RECT face{0, 0, 40, 20};
    DrawControlFace(context_, page_, control_, control_->window, surface.dc, &face, 0, 0, 0);
    EXPECT_TRUE(CallsNamed("Polygon").empty());
    const std::vector<DrawCall> texts = CallsNamed("DrawTextW");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, label);
  }
}

TEST_F(DrawingUtilsTest, ADisabledWindowsLabelIsEmbossedAndTheDcIsLeftAsItWas) {
  ModulesLabel(u"Print");
  PaintSurface surface(60, 20);
  // The colour, the background mode and the font are fixed or noted before any drawing, for the
  // comparison at the end.
  SetTextColor(surface.dc, RGB(1, 2, 3));
  SetBkMode(surface.dc, OPAQUE);
  HGDIOBJ font = GetCurrentObject(surface.dc, OBJ_FONT);
  const RECT face{0, 0, 60, 20};

  ClearDrawCalls();
  DrawControlFace(context_, page_, control_, control_->window, surface.dc, &face, 0, 0, 0);
  std::vector<DrawCall> texts = CallsNamed("DrawTextW");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].colour, RGB(1, 2, 3)) << "an enabled label keeps the DC's text colour";

  // The enabled drawing has to come first, since the window stays disabled for the rest of the
  // test.
  EnableWindow(control_->window, FALSE);
  ClearDrawCalls();
  DrawControlFace(context_, page_, control_, control_->window, surface.dc, &face, 0, 0, 0);
  texts = CallsNamed("DrawTextW");
  // The label is drawn twice, first in white and then in grey on top. In the other order the white
  // copy would cover parts of the grey text.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].colour, RGB(255, 255, 255));
  EXPECT_EQ(texts[1].colour, GetSysColor(COLOR_GRAYTEXT));
  // A copy of the grey text's rectangle is moved by one pixel each way and must then equal the
  // white one.
  RECT shifted = texts[1].rect;
  OffsetRect(&shifted, 1, 1);
  EXPECT_TRUE(SameRect(texts[0].rect, shifted)) << "the white shadow lies one pixel down and right";

  // Checked after both an enabled and a disabled drawing, so neither path may leave its colour,
  // mode or font in the DC.
  EXPECT_EQ(GetTextColor(surface.dc), RGB(1, 2, 3));
  EXPECT_EQ(GetBkMode(surface.dc), OPAQUE);
  EXPECT_EQ(GetCurrentObject(surface.dc, OBJ_FONT), font);
}

}  // namespace
}  // namespace tqdx::test
