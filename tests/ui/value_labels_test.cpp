// Value labels: what each variant paints for a tray (name, separator, paper
// size, media text), trays without icon and media, trays outside the 32
// that have items, the paper text's room, the initial-settings page, the
// erase, and the label hook that finds a label's tray in its table.
#include "code64/ui64/sheet/value_labels.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "code64/common/core/resource_strings.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

constexpr uint16_t kPage = 1011;
// On this page a label paints the text of its own window; on kPage it paints the string its bound
// item's value names.
constexpr uint16_t kInitialSettingsPage = 1010;
constexpr uint16_t kTray0Label = 2410;
constexpr uint16_t kTray1Label = 2412;
constexpr uint16_t kTray29Label = 2809;
constexpr uint16_t kPaperControl = 2168;
constexpr uint16_t kMediaControl = 2170;
// String resource painted straight after the tray name in the same ExtTextOutW call, so the tests
// expect name and separator as one text.
constexpr UINT kSeparator = 854;
// Stored paper sizes and media types of the trays.
constexpr ItemValue kA4 = 9;
// Differs from kA4 so that the painted paper text tells which tray's item was read.
constexpr ItemValue kA5 = 11;
constexpr ItemValue kMedia = 2;

// Keeps the order in which the calls were made, so comparing the result with a list also checks
// the painting order. Call ClearDrawCalls before the paint under test, or texts of earlier paints
// are counted too.
std::vector<std::u16string> TextsOf(const char* name) {
  std::vector<std::u16string> texts;
  for (const DrawCall& call : DrawCalls()) {
    if (call.call == name) texts.push_back(call.text);
  }
  return texts;
}

// Paints go to an off-screen surface through the engine's paint_dc, and the tests then check the
// recorded drawing calls. The name and media parts show up as ExtTextOutW and the paper size as
// DrawTextW, so the function name tells the parts apart. Expected texts are built from the same
// resources and value maps, not from literals.
class ValueLabelsTest : public SheetTest {
 protected:
  void TearDown() override {
    // The surfaces are locals of the test bodies and gone by now, so the engine must not keep
    // their DC while the base class tears down. The context can be null when the set-up did not
    // get far enough.
    if (context_ != nullptr) context_->state->engine.paint_dc = nullptr;
    SheetTest::TearDown();
  }

  // A page of tray labels and, unless left out, the paper and media
  // controls. As on the shipped option page, those controls bind working
  // items without a value map: the tray's own items name its contents.
  PageDescriptor* OpenLabels(uint16_t page_id, bool with_paper = true, bool with_media = true) {
    // All four labels bind the same item, so what sets them apart is the control number or the
    // tray passed in. 2999 is the one that the label table does not list.
    std::vector<DialogItem> controls = {Control(kTray0Label, kTypeStatic, items::dmDefaultSource),
                                        Control(kTray1Label, kTypeStatic, items::dmDefaultSource),
                                        Control(kTray29Label, kTypeStatic, items::dmDefaultSource),
                                        Control(2999, kTypeStatic, items::dmDefaultSource)};
    if (with_paper) controls.push_back(Control(kPaperControl, kTypeStatic, items::wdmItem1635));
    if (with_media) controls.push_back(Control(kMediaControl, kTypeStatic, items::wdmItem1636));
    UsePages({{page_id, controls}});
    PageDescriptor* page = Page(page_id);
    OpenPage(page);
    BindPages(context_);
    // Tray n keeps its paper size in item tdmTray1Paper + n, counted from 0: tray 0 holds A4,
    // trays 1 and 29 hold A5. Media is set for tray 0 alone.
    Set(items::tdmTray1Paper, kA4);
    Set(static_cast<ItemNumber>(items::tdmTray1Paper + 1), kA5);
    Set(static_cast<ItemNumber>(items::tdmTray1Paper + 29), kA5);
    Set(items::tdmTray1Media, kMedia);
    return page;
  }
  // Paints go into a surface of the label's size.
  void PaintInto(const PaintSurface& surface) { context_->state->engine.paint_dc = surface.dc; }
  // The paper-text calls (DrawTextW) of the full label of `tray` painted
  // into a surface of the given size.
  std::vector<DrawCall> PaperTextsOf(PageDescriptor* page, DialogItem* label, int tray, int width, int height) {
    // This surface ends with the call while paint_dc still names its DC, so whoever paints next
    // has to call PaintInto with a surface of their own first.
    PaintSurface surface(width, height);
    PaintInto(surface);
    ClearDrawCalls();
    DrawValueLabel(context_, page, label, WM_PAINT, tray, kTrayLabelFull);
    return CallsNamed("DrawTextW");
  }
  // The label lays its parts out in its window's client area, so the room for the text is changed
  // here; a larger or smaller surface alone would not do it.
  void Resize(DialogItem* label, int width, int height) {
    SetWindowPos(label->window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
  }

  std::u16string String(UINT id) {
    WCHAR text[kScratchTextChars] = {};
    LoadResourceString(context_, id, text, kScratchTextChars, 1);
    return text;
  }
  // The label of a stored value through the value map of an item.
  std::u16string LabelOf(ItemNumber item, ItemValue stored) {
    // The map turns the stored value into a string number, which is then loaded like any other
    // resource string.
    return String(static_cast<UINT>(MapItemValue(context_, FindItem(context_, item), stored)));
  }
  // The label's value is itself the string number of the tray's name.
  std::u16string TrayName(DialogItem* label) { return String(static_cast<UINT>(GetDialogItemValue(context_, label))); }
  static SIZE Extent(HDC dc, HWND page, const std::u16string& text) {
    // Measures in the page's font, since the widths are compared with rectangles the label laid
    // out. The former font is put back so the DC can be used again.
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(page, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    return size;
  }
  static int Width(HDC dc, HWND page, const std::u16string& text) { return Extent(dc, page, text).cx; }
};

TEST_F(ValueLabelsTest, EachVariantPaintsItsPartsOfTheTray) {
  PageDescriptor* page = OpenLabels(kPage);
  DialogItem* label = ControlOf(page, kTray0Label);
  const std::u16string name = TrayName(label);
  ASSERT_FALSE(name.empty());
  const std::u16string separator = String(kSeparator);
  const std::u16string paper_a4 = LabelOf(items::tdmTray1Paper, kA4);
  const std::u16string paper_a5 = LabelOf(items::tdmTray1Paper, kA5);
  const std::u16string media = u"/" + LabelOf(items::tdmTray1Media, kMedia);
  // With equal names the tray 29 cases could not show whose paper size was painted.
  ASSERT_NE(paper_a4, paper_a5);
  struct Case {
    const char* what;
    int variant;
    int32_t tray;
    bool greyed;
    std::vector<std::u16string> lines;  // ExtTextOutW
    std::vector<std::u16string> paper;  // DrawTextW
  };
  const Case cases[] = {
      {"full", kTrayLabelFull, 0, false, {name + separator, media}, {paper_a4}},
      {"no media", kTrayLabelNoMedia, 0, false, {name + separator}, {paper_a4}},
      {"name only", kTrayLabelNameOnly, 0, false, {name}, {}},
      {"full, greyed", kTrayLabelFull, 0, true, {name + separator, media}, {paper_a4}},
      {"tray 29 has no media part", kTrayLabelFull, 29, false, {name + separator}, {paper_a5}},
      {"tray 29 without media", kTrayLabelNoMedia, 29, false, {name + separator}, {paper_a5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // State bit 0x4 greys the control; it is set or cleared for each case so that nothing carries
    // over from the one before.
    label->state = c.greyed ? 0x4 : 0;
    PaintSurface surface(200, 20);
    PaintInto(surface);
    ClearDrawCalls();
    // The label is tray 0's in every case, so the tray argument alone must choose the contents:
    // passing 29 gives A5 although the control is 2410.
    EXPECT_EQ(DrawValueLabel(context_, page, label, WM_PAINT, c.tray, c.variant), 1);
    EXPECT_EQ(TextsOf("ExtTextOutW"), c.lines);
    EXPECT_EQ(TextsOf("DrawTextW"), c.paper);
    const COLORREF colour = GetSysColor(c.greyed ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
    for (const DrawCall& call : DrawCalls()) {
      if (call.call == "ExtTextOutW" || call.call == "DrawTextW") {
        EXPECT_EQ(call.colour, colour) << call.call;
      }
    }
    RECT client{};
    GetClientRect(label->window, &client);
    // Read at the right end of the client area, so the background has to be filled over the
    // label's whole width and not just behind the text.
    EXPECT_EQ(surface.At(client.right - 1, 0), GetSysColor(COLOR_BTNFACE)) << "the label's background";
  }
}

TEST_F(ValueLabelsTest, ATrayOutsideTheThirtyTwoPaintsNothing) {
  PageDescriptor* page = OpenLabels(kPage);
  DialogItem* label = ControlOf(page, kTray0Label);
  // An unusual colour, so that a background fill that the call log did not record would still show
  // in the pixel read at the end.
  PaintSurface surface(200, 20, RGB(1, 2, 3));
  PaintInto(surface);
  // Valid trays are 0 to 31: 32 is the first past the end, -1 lies below the start, and the
  // largest int32_t would overflow if an item number were added before the range check.
  for (int32_t tray : {32, 33, -1, 0x7FFFFFFF}) {
    SCOPED_TRACE(tray);
    for (int variant : {kTrayLabelFull, kTrayLabelNoMedia, kTrayLabelNameOnly}) {
      ClearDrawCalls();
      EXPECT_EQ(DrawValueLabel(context_, page, label, WM_PAINT, tray, variant), 0);
      // The erase is refused as well; answering 1 would claim a message for a label that then
      // paints nothing.
      EXPECT_EQ(DrawValueLabel(context_, page, label, WM_ERASEBKGND, tray, variant), 0);
      EXPECT_TRUE(DrawCalls().empty());
    }
  }
  EXPECT_EQ(surface.At(5, 5), RGB(1, 2, 3));
  // The last tray that has items is painted.
  EXPECT_EQ(PaintTrayLabelFull(context_, page, label, WM_PAINT, 31), 1);
}

TEST_F(ValueLabelsTest, ThePaperTextTakesWhatItNeedsOrEndsShortOfTheIconAndMedia) {
  PageDescriptor* page = OpenLabels(kPage);
  DialogItem* label = ControlOf(page, kTray0Label);
  // Serves only as a DC to measure text with, so its size does not matter.
  PaintSurface measure(10, 10);
  const std::u16string first = TrayName(label) + String(kSeparator);
  const std::u16string paper = LabelOf(items::tdmTray1Paper, kA4);
  const std::u16string media = u"/" + LabelOf(items::tdmTray1Media, kMedia);
  const int name_width = Width(measure.dc, page->window, first);
  const int paper_width = Width(measure.dc, page->window, paper);
  const int media_width = Width(measure.dc, page->window, media);

  // Room enough: the paper text is as wide as it needs.
  constexpr int kHeight = 20;
  // The extra 100 pixels leave space for the icon, whose room the other parts' widths do not
  // include.
  const int wide = name_width + paper_width + media_width + 100;
  Resize(label, wide, kHeight);
  {
    const std::vector<DrawCall> texts = PaperTextsOf(page, label, 0, wide, kHeight);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rect.left, name_width);
    EXPECT_EQ(texts[0].rect.right, name_width + paper_width);
  }
  // Too little room: the paper text stops where the icon and the media
  // text need the rest (the platform ends it with an ellipsis).
  const int narrow = name_width + paper_width / 2 + media_width + kHeight;
  Resize(label, narrow, kHeight);
  RECT client{};
  GetClientRect(label->window, &client);
  // The icon's room is the text's height.
  const int text_height = Extent(measure.dc, page->window, first).cy;
  {
    const std::vector<DrawCall> texts = PaperTextsOf(page, label, 0, narrow, kHeight);
    ASSERT_EQ(texts.size(), 1u);
    // For example, with name 60, paper 40, media 30 and text height 16, narrow is 60 + 20 + 30 +
    // 20 = 130. If the client area is that wide, the paper text ends at 130 - 16 - 30 = 84 and
    // gets 24 of its 40 pixels.
    EXPECT_EQ(texts[0].rect.right, client.right - text_height - media_width);
  }
  // Tray 29 keeps no room for an icon or media text.
  {
    // Tray 29 gets tray 0's paper size so that the paper_width measured above holds for it too.
    Set(static_cast<ItemNumber>(items::tdmTray1Paper + 29), kA4);
    const std::vector<DrawCall> texts = PaperTextsOf(page, label, 29, narrow, kHeight);
    ASSERT_EQ(texts.size(), 1u);
    // With the numbers above this is min(130, 100) = 100: the label that was too narrow for tray 0
    // shows tray 29's paper text in full.
    EXPECT_EQ(texts[0].rect.right, std::min<LONG>(client.right, name_width + paper_width));
  }
}

TEST_F(ValueLabelsTest, TheInitialSettingsPageShowsTheLabelsOwnTextAndMissingControlsDropTheirParts) {
  {
    PageDescriptor* page = OpenLabels(kInitialSettingsPage);
    DialogItem* label = ControlOf(page, kTray0Label);
    SetWindowTextW(label->window, u"Manual feed");
    PaintSurface surface(300, 20);
    PaintInto(surface);
    ClearDrawCalls();
    EXPECT_EQ(DrawValueLabel(context_, page, label, WM_PAINT, 0, kTrayLabelNoMedia), 1);
    const std::vector<std::u16string> lines = TextsOf("ExtTextOutW");
    ASSERT_FALSE(lines.empty());
    // The text stands alone, without the separator that this variant adds after the name on kPage.
    EXPECT_EQ(lines[0], u"Manual feed");
  }
  // Without a paper-size control in any page: name, icon and media only.
  PageDescriptor* page = OpenLabels(kPage, false, true);
  DialogItem* label = ControlOf(page, kTray0Label);
  // The first block's surface is gone, so the second page needs a new one before it paints.
  PaintSurface surface(300, 20);
  PaintInto(surface);
  ClearDrawCalls();
  EXPECT_EQ(DrawValueLabel(context_, page, label, WM_PAINT, 0, kTrayLabelFull), 1);
  EXPECT_TRUE(TextsOf("DrawTextW").empty());
  // The separator stays after the name even though no paper text follows it.
  EXPECT_EQ(TextsOf("ExtTextOutW"),
            (std::vector<std::u16string>{TrayName(label) + String(kSeparator),
                                         u"/" + LabelOf(items::tdmTray1Media, kMedia)}));
}

TEST_F(ValueLabelsTest, AnEraseBecomesAPaintOfTheLabelAndOtherMessagesAreNotTaken) {
  PageDescriptor* page = OpenLabels(kPage);
  DialogItem* label = ControlOf(page, kTray0Label);
  MSG message{};
  // Uses up the paint requests left from opening the page, so that the one found below comes from
  // the erase.
  while (PeekMessageW(&message, label->window, WM_PAINT, WM_PAINT, PM_REMOVE)) {
  }
  ClearDrawCalls();
  EXPECT_EQ(DrawValueLabel(context_, page, label, WM_ERASEBKGND, 0, kTrayLabelFull), 1);
  EXPECT_TRUE(DrawCalls().empty()) << "no erase";
  // The erase draws nothing itself but leaves a paint pending, and that paint fills the background
  // along with the text.
  EXPECT_TRUE(PeekMessageW(&message, label->window, WM_PAINT, WM_PAINT, PM_REMOVE));
  EXPECT_EQ(DrawValueLabel(context_, page, label, WM_SIZE, 0, kTrayLabelFull), 0);
}

TEST_F(ValueLabelsTest, TheLabelHookFindsTheTrayOfALabelInItsTable) {
  PageDescriptor* page = OpenLabels(kPage);
  const std::u16string paper_a4 = LabelOf(items::tdmTray1Paper, kA4);
  const std::u16string paper_a5 = LabelOf(items::tdmTray1Paper, kA5);
  struct Case {
    const char* what;
    uint16_t control_id;  // 0: none given
    UINT message;
    bool hide_tray0;
    LONG_PTR answer;
    std::vector<std::u16string> paper;
  };
  const Case cases[] = {
      {"tray 0's label", kTray0Label, WM_PAINT, false, 1, {paper_a4}},
      {"tray 1's label", kTray1Label, WM_PAINT, false, 1, {paper_a5}},
      {"tray 29's label", kTray29Label, WM_PAINT, false, 1, {paper_a5}},
      {"a control not in the table", 2999, WM_PAINT, false, 0, {}},
      {"a hidden label", kTray0Label, WM_PAINT, true, 0, {}},
      {"an erase without control: the first visible label", 0, WM_ERASEBKGND, false, 1, {paper_a4}},
      {"... tray 0's label hidden", 0, WM_ERASEBKGND, true, 1, {paper_a5}},
      {"a paint without control", 0, WM_PAINT, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bit 0x1 hides the label. It is written in every pass, so a case that hides tray 0 does not
    // affect the next.
    ControlOf(page, kTray0Label)->state = c.hide_tray0 ? 0x1 : 0;
    PaintSurface surface(300, 20);
    PaintInto(surface);
    ClearDrawCalls();
    DialogItem* control = c.control_id != 0 ? ControlOf(page, c.control_id) : nullptr;
    // Without a control, an erase makes the hook paint the first visible label at once, whereas
    // DrawValueLabel only requests a paint. With tray 0's label hidden the search goes on to 2412,
    // tray 1, and paints A5.
    EXPECT_EQ(PaintTrayLabelByControlId(context_, page, control, c.message), c.answer);
    EXPECT_EQ(TextsOf("DrawTextW"), c.paper);
  }
  // A page without a visible listed label.
  for (uint16_t id : {kTray0Label, kTray1Label, kTray29Label}) ControlOf(page, id)->state = 0x2;
  ClearDrawCalls();
  // State 0x2 keeps a label out of the search just as 0x1 does, so with all three set no label is
  // left and the erase is not taken.
  EXPECT_EQ(PaintTrayLabelByControlId(context_, page, nullptr, WM_ERASEBKGND), 0);
  EXPECT_TRUE(DrawCalls().empty());
}

TEST_F(ValueLabelsTest, TheLabelTableListsFiftyEightLabelsOfTraysThatHaveItems) {
  int count = 0;
  const TrayLabelRow* rows = GetTrayLabelTable(&count);
  ASSERT_EQ(count, 58);
  // Reading at index count is intended: the table holds one more row as its end mark, so it can be
  // walked by count or up to control 0.
  EXPECT_EQ(rows[count].control_id, 0) << "ended by control 0";
  std::set<int16_t> controls;
  for (int i = 0; i < count; ++i) {
    // The tray is used as an offset from the first tray's items, so a row outside 0 to kTrayCount
    // - 1 would name a label that never paints.
    EXPECT_GE(rows[i].tray, 0);
    EXPECT_LT(rows[i].tray, kTrayCount);
    controls.insert(rows[i].control_id);
  }
  EXPECT_EQ(controls.size(), 58u) << "each label once";
}

}  // namespace
}  // namespace tqdx::test
