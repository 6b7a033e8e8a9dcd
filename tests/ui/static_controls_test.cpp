// Radio buttons and check boxes kept in step with their items, static
// buttons and link captions (captions, clicks, the web-page buttons and
// their drawing), value pictures, formatted texts and step groups.
#include "code64/ui64/sheet/static_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "code64/common/core/resource_strings.h"
#include "code64/ui64/sheet/control_types.h"
#include "platform/gdi/gdi32.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// The two ids serve three purposes in these tests: control ids of the radio buttons, the mapped
// values of dmOrientation, and string ids whose texts become captions. That is why a button's id
// can be compared directly with the item's value.
constexpr uint16_t kPortrait = 2026;
constexpr uint16_t kLandscape = 2027;
constexpr uint16_t kModuleAction = 250;

class StaticControlsTest : public SheetTest {
 protected:
  // The buffer starts zeroed, so a window without text gives an empty string. Longer texts are cut
  // at 511 characters, which stays above what these tests compare.
  static std::u16string TextOf(HWND window) {
    WCHAR text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
  }
  // Expected captions are loaded from the string resources by id, so the tests compare against the
  // resource and not against a copy of its wording.
  std::u16string StringOf(UINT id) {
    WCHAR text[256] = {};
    LoadResourceString(context_, id, text, 256, 1);
    return text;
  }
  // Counts over the whole record of calls. Callers take one count before the step and one after,
  // and compare the two, so calls recorded earlier do not matter.
  static size_t ShellCalls() {
    size_t count = 0;
    for (const standin::ui::RecordedCall& call : standin::ui::RecordedCalls()) {
      count += call.function == "ShellExecuteW" ? 1 : 0;
    }
    return count;
  }
};

// ---------------------------------------------------------------- radio buttons and check boxes

TEST_F(StaticControlsTest, RadioButtonsShowTheItemAndSetItOnlyWhenTheirStateDisagrees) {
  PageDescriptor* page = OpenCurrentPage(
      1002, {Control(kPortrait, kTypeRadio, items::dmOrientation), Control(kLandscape, kTypeRadio, items::dmOrientation)});
  struct Case {
    const char* what;
    uint16_t item_before;
    uint16_t button;    // the button that notifies
    UINT button_state;  // its state as the notification arrives
    LONG_PTR result;
    uint16_t item_after;
    bool changed;  // the change path ran
  };
  // The handler acts only when the button's state contradicts the item. With the item at
  // kLandscape, an unchecked kPortrait button agrees with it and the result is 0. An unchecked
  // kLandscape button contradicts it, so the value is set again: it stays kLandscape, yet the item
  // counts as changed.
  const Case cases[] = {
      {"the second button is clicked", kPortrait, kLandscape, BST_CHECKED, 1, kLandscape, true},
      {"the checked button notifies again", kLandscape, kLandscape, BST_CHECKED, 0, kLandscape, false},
      {"an unchecked button of another value", kLandscape, kPortrait, BST_UNCHECKED, 0, kLandscape, false},
      {"unchecked while holding its own id: re-applied", kLandscape, kLandscape, BST_UNCHECKED, 1, kLandscape, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMapped(items::dmOrientation, c.item_before);
    // Has to follow SetMapped, so that IsChanged below tells only of what the command did and not
    // of this preparation.
    ForgetChanges();
    // The handler is called directly, without a real click, so the state a click would have left
    // on the button is put there by hand.
    CheckDlgButton(page->window, c.button, c.button_state);

    EXPECT_EQ(OnRadioCommand(context_, page, ControlOf(page, c.button), MAKEWPARAM(c.button, BN_CLICKED), 0),
              c.result);

    EXPECT_EQ(GetMapped(items::dmOrientation), c.item_after);
    EXPECT_EQ(IsChanged(items::dmOrientation), c.changed);
    // Showing both buttons checks exactly the one of the item's value.
    for (uint16_t id : {kPortrait, kLandscape}) {
      ShowRadioValue(context_, page, ControlOf(page, id));
      EXPECT_EQ(IsDlgButtonChecked(page->window, id), id == c.item_after ? BST_CHECKED : BST_UNCHECKED) << id;
    }
  }
  // Activation (a picture standing for the button, a key) selects it.
  EXPECT_EQ(ActivateRadio(context_, page, ControlOf(page, kPortrait), WM_LBUTTONDOWN, 0, 0), 1);
  // The last case left the item at kLandscape, so finding kPortrait here proves that the
  // activation itself moved it.
  EXPECT_EQ(GetMapped(items::dmOrientation), kPortrait);
}

TEST_F(StaticControlsTest, CheckBoxesToggleOnlyBetweenZeroAndOne) {
  constexpr uint16_t kBox = 2950;
  PageDescriptor* page = OpenCurrentPage(1002, {Control(kBox, kTypeCheckBox, items::tdmUseUserMacro)});
  DialogItem* box = ControlOf(page, kBox);
  struct Case {
    ItemValue before;
    UINT state;  // of the button as the click is told
    LONG_PTR result;
    ItemValue after;
  };
  // A click writes only when the value is 0 or 1 and the button shows the other of the two. {1,
  // BST_UNCHECKED} gives 0 with result 1, while {1, BST_CHECKED} already agrees and gives result
  // 0. The value 2 survives each of the three button states.
  const Case cases[] = {
      {0, BST_CHECKED, 1, 1},   {1, BST_UNCHECKED, 1, 0},   {1, BST_CHECKED, 0, 1},
      {0, BST_UNCHECKED, 0, 0}, {2, BST_INDETERMINATE, 0, 2}, {2, BST_CHECKED, 0, 2},
      {2, BST_UNCHECKED, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.before << ", button " << c.state);
    Set(items::tdmUseUserMacro, c.before);
    CheckDlgButton(page->window, kBox, c.state);
    EXPECT_EQ(OnCheckCommand(context_, page, box, MAKEWPARAM(kBox, BN_CLICKED), 0), c.result);
    EXPECT_EQ(Get(items::tdmUseUserMacro), c.after);
  }
  // The button shows the value as its state: 2 is indeterminate.
  for (ItemValue value : {0, 1, 2}) {
    Set(items::tdmUseUserMacro, value);
    ShowCheckValue(context_, page, box);
    // The cast works because BST_UNCHECKED, BST_CHECKED and BST_INDETERMINATE are the numbers 0, 1
    // and 2.
    EXPECT_EQ(IsDlgButtonChecked(page->window, kBox), static_cast<UINT>(value));
  }
  // Activation flips 0 and 1 and leaves an indeterminate box alone.
  struct Activation {
    ItemValue before;
    LONG_PTR result;
    ItemValue after;
  };
  // Unlike the click cases, no button state is prepared here: the expected outcome follows from
  // the item's value alone.
  for (const Activation& a : {Activation{0, 1, 1}, Activation{1, 1, 0}, Activation{2, 0, 2}}) {
    Set(items::tdmUseUserMacro, a.before);
    EXPECT_EQ(ActivateCheck(context_, page, box, WM_LBUTTONDOWN, 0, 0), a.result) << a.before;
    EXPECT_EQ(Get(items::tdmUseUserMacro), a.after) << a.before;
  }
}

// ---------------------------------------------------------------- static buttons and link captions

TEST_F(StaticControlsTest, CaptionsComeFromTheCaptionTableAndTheLinkRecord) {
  // The record names two strings that the caption joins with one space. The control keeps a
  // pointer to this local, so it has to live as long as the page is used.
  ExtraRecordKind9 link{kExtraLinkCaption, kPortrait, kLandscape, 0};
  DialogItem with_link = Control(3950, kTypeLinkCaption);
  with_link.extra = &link;
  // 2003 is listed with its caption string; 3304 is not listed.
  PageDescriptor* page = OpenCurrentPage(1002, {Control(2003, kTypeButton), Control(3304, kTypeButton), with_link,
                                                Control(3951, kTypeLinkCaption)});
  // A known text goes in first, so that a caption left alone can be told from one that was
  // emptied.
  for (uint16_t id : {2003, 3304, 3950, 3951}) SetWindowTextW(ControlOf(page, id)->window, u"before");

  // The result is 1 for the unlisted button too, and below for the caption without a link record.
  // It says nothing about whether the text was replaced; only the window texts show that.
  for (uint16_t id : {2003, 3304}) EXPECT_EQ(FillStaticCaption(context_, page, ControlOf(page, id)), 1);
  for (uint16_t id : {3950, 3951}) EXPECT_EQ(FillLinkCaption(context_, page, ControlOf(page, id)), 1);

  EXPECT_EQ(TextOf(ControlOf(page, 2003)->window), StringOf(13187));
  EXPECT_EQ(TextOf(ControlOf(page, 3304)->window), u"before");
  EXPECT_EQ(TextOf(ControlOf(page, 3950)->window), StringOf(kPortrait) + u" " + StringOf(kLandscape));
  EXPECT_EQ(TextOf(ControlOf(page, 3951)->window), u"before");
  // The caption word is only set while a caption is read.
  EXPECT_EQ(context_->state->control_text_id, 0);
}

TEST_F(StaticControlsTest, AStaticButtonRunsItsAlertAndThenItsRules) {
  constexpr uint16_t kButton = 3901;
  PageDescriptor* page =
      OpenCurrentPage(1002, {Control(kButton, kTypeButton, items::tdmPrnMethod, kModuleAction), Control(3902, kTypeButton)});
  struct Case {
    const char* what;
    const char* method;
    size_t boxes;
    std::vector<uint16_t> actions;
  };
  // The alert comes before the rules and can stop them: in the second case one box appears and no
  // action reaches the module. The click returns 1 in both cases, so the count of boxes and the
  // log of actions are what tell them apart.
  const Case cases[] = {
      {"no alert: the rules and the action run", "TDMPRNMETHOD_NORMAL", 0, {kModuleAction}},
      {"secure print without a PIN asks first: no rules", "TDMPRNMETHOD_SECURITY", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMapped(items::tdmPrnMethod, UiValue(c.method));
    Heard() = ModuleLog{};
    // The count of boxes runs on across cases, so each case compares its increase and not the
    // total.
    const size_t boxes = Boxes();
    EXPECT_EQ(OnStaticCommand(context_, page, ControlOf(page, kButton), MAKEWPARAM(kButton, BN_CLICKED), 0), 1);
    EXPECT_EQ(Boxes(), boxes + c.boxes);
    EXPECT_EQ(Heard().actions, c.actions);
  }
  // A focus notification is no click; a button without rules does nothing.
  Heard() = ModuleLog{};
  // The last case left the secure method set, whose alert suppresses the rules. With the normal
  // method back, the empty log below can only come from the focus code and from the button without
  // rules.
  SetMapped(items::tdmPrnMethod, UiValue("TDMPRNMETHOD_NORMAL"));
  // 0 means the notification was not taken. The click on the button without rules just after
  // returns 1, although it has nothing to run.
  EXPECT_EQ(OnStaticCommand(context_, page, ControlOf(page, kButton), MAKEWPARAM(kButton, BN_SETFOCUS), 0), 0);
  EXPECT_EQ(OnStaticCommand(context_, page, ControlOf(page, 3902), MAKEWPARAM(3902, BN_CLICKED), 0), 1);
  EXPECT_TRUE(Heard().sequence.empty());
}

TEST_F(StaticControlsTest, WebButtonsOpenOnlyAWellFormedPrinterAddress) {
  PageDescriptor* page = OpenCurrentPage(1002, {Control(kControlBasicWebPage, kTypeButton),
                                                Control(kControlPresetWebPage, kTypeButton)});
  // No address known: nothing is opened, not even "http://" alone.
  const size_t before = ShellCalls();
  // The click still counts as handled and returns 1 when there is no address to open.
  for (uint16_t id : {kControlBasicWebPage, kControlPresetWebPage}) {
    EXPECT_EQ(OnStaticCommand(context_, page, ControlOf(page, id), MAKEWPARAM(id, BN_CLICKED), 0), 1);
  }
  EXPECT_EQ(ShellCalls(), before);

  struct Case {
    const char* address;
    const char16_t* opened;  // null: refused
  };
  const Case cases[] = {
      {"192.168.0.10", u"http://192.168.0.10"},
      {"printer-7.office.example", u"http://printer-7.office.example"},
      {"PRN01:8080", u"http://PRN01:8080"},
      {"[fe80::1]", u"http://[fe80::1]"},
      {"[2001:db8::8a2e:370:7334]:443", u"http://[2001:db8::8a2e:370:7334]:443"},
      {"[::ffff:10.0.0.1]", u"http://[::ffff:10.0.0.1]"},
      {"", nullptr},
      {"evil.example/steal?x=1", nullptr},
      {"user@evil.example", nullptr},
      {"javascript:alert(1)", nullptr},
      {"file:///C:/Windows/system32/calc.exe", nullptr},
      {"\\\\server\\share\\run.exe", nullptr},
      {"\"calc.exe\" -x", nullptr},
      {"printer name", nullptr},
      {"host\r\nX-Header: 1", nullptr},
      {"999.1.1.1", nullptr},
      {"10.0.0", nullptr},
      {"010.0.0.1", nullptr},
      {"-printer", nullptr},
      {"printer-", nullptr},
      {"printer..example", nullptr},
      {"printer.", nullptr},
      {"printer:0", nullptr},
      {"printer:65536", nullptr},
      {"printer:", nullptr},
      {"[::1", nullptr},
      {"[1:2:3:4:5:6:7:8:9]", nullptr},
      {"[1::2::3]", nullptr},
      {"[fe80::1]x", nullptr},
      {"pr\xC3\xBCnter", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // The buffer starts with a question mark, so a refused address passes the check below only if
    // the function really empties the result.
    WCHAR url[80] = {u'?'};
    // 64 is an upper bound and not the length: these literals are shorter, so reading has to stop
    // at their terminator.
    const bool built = BuildPrinterWebAddress(c.address, 64, url, std::size(url));
    EXPECT_EQ(built, c.opened != nullptr);
    EXPECT_EQ(std::u16string(url), c.opened != nullptr ? c.opened : u"");

    const size_t calls = ShellCalls();
    EXPECT_EQ(OpenPrinterWebPage(c.address, 64), c.opened != nullptr);
    // An assertion that ends the test, because the code below reads the newest record and would
    // otherwise look at an unrelated call or at none.
    ASSERT_EQ(ShellCalls(), calls + (c.opened != nullptr ? 1 : 0));
    if (c.opened == nullptr) continue;
    const standin::ui::RecordedCall call = standin::ui::RecordedCalls().back();
    EXPECT_EQ(call.window, nullptr);
    ASSERT_EQ(call.texts.size(), 4u);
    // ShellExecuteW takes four strings: operation, file, parameters and directory. Index 1 is
    // therefore the file, here the address to open.
    EXPECT_EQ(call.texts[1], c.opened);
    EXPECT_EQ(call.numbers, std::vector<long long>{SW_SHOWNORMAL});
  }

  // An address that fills the whole buffer is read only up to its size.
  char full[64];
  // No terminator is written anywhere in the array, so only the size argument can stop the
  // reading. With 63 the last character stays out, and the result is 7 + 63 = 70 characters, which
  // fits the 80 of url.
  std::fill(std::begin(full), std::end(full), 'a');
  WCHAR url[80] = {};
  EXPECT_TRUE(BuildPrinterWebAddress(full, 63, url, std::size(url)));
  EXPECT_EQ(std::u16string(url), u"http://" + std::u16string(63, u'a'));
  // The result must fit the caller's buffer.
  EXPECT_FALSE(BuildPrinterWebAddress("printer", 64, url, 10));
  EXPECT_EQ(url[0], 0);
}

constexpr COLORREF kWhite = RGB(255, 255, 255);

// Pixels of the area in the colour.
int CountPixels(const PaintSurface& surface, const RECT& area, COLORREF colour) {
  int count = 0;
  // Right and bottom are exclusive, as usual for a RECT, so a rectangle of the whole surface never
  // reads past its edge.
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) count += surface.At(x, y) == colour ? 1 : 0;
  }
  return count;
}

// Rows of the area whose every pixel has the colour.
int FullRows(const PaintSurface& surface, const RECT& area, COLORREF colour) {
  int rows = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    bool full = true;
    // The scan of a row stops at its first pixel of another colour. An area without width would
    // count each of its rows as full, so callers pass one that has some.
    for (int x = area.left; x < area.right && full; ++x) full = surface.At(x, y) == colour;
    rows += full ? 1 : 0;
  }
  return rows;
}

TEST_F(StaticControlsTest, ALinkCaptionDrawsItsTwoStringsPlainOrEmbossedWithItsLine) {
  constexpr int kWidth = 240;
  constexpr int kHeight = 64;
  constexpr RECT kItem{0, 0, kWidth, kHeight};
  ExtraRecordKind9 link{kExtraLinkCaption, kPortrait, kLandscape, 0};
  DialogItem caption = Control(3950, kTypeLinkCaption, items::dmOrientation);
  caption.extra = &link;
  PageDescriptor* page = OpenCurrentPage(1002, {caption});
  DialogItem* control = ControlOf(page, 3950);
  // The strings' box: right of the value image, 8 pixels in from the rest.
  const RECT box{kHeight, 8, kWidth - 8, kHeight - 8};
  const COLORREF black = RGB(0, 0, 0);
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);

  struct Case {
    const char* what;
    bool enabled;
    uint32_t underline;
  };
  const Case cases[] = {
      {"enabled", true, 0},
      {"enabled, underlined", true, 1},
      {"disabled", false, 0},
      {"disabled, underlined", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The control points at this record, so the new value reaches the drawing without opening the
    // page again.
    link.underline = c.underline;
    // The window's state and the ODS_DISABLED flag below are set to agree, so the expected picture
    // does not depend on which of the two the drawing reads.
    EnableWindow(control->window, c.enabled ? TRUE : FALSE);
    // Each case gets a fresh surface; pixels left by the case before would spoil the counts.
    PaintSurface surface(kWidth, kHeight);
    DRAWITEMSTRUCT draw =
        DrawItemOf(control, 0, ODA_DRAWENTIRE, c.enabled ? 0u : ODS_DISABLED, surface.dc, kItem, 0);

    EXPECT_EQ(DrawStaticControl(context_, page, control, WM_DRAWITEM, 3950, reinterpret_cast<LPARAM>(&draw)), 1);

    // Enabled text is drawn in the DC's colour; disabled text is grey over
    // a white shadow, with no text colour left.
    if (c.enabled) {
      EXPECT_GT(CountPixels(surface, box, black), 0);
      // An untouched surface is white, as the last check of this test shows. No white in the box
      // therefore also proves that the background was filled.
      EXPECT_EQ(CountPixels(surface, box, kWhite), 0);
    } else {
      EXPECT_EQ(CountPixels(surface, box, black), 0);
      EXPECT_GT(CountPixels(surface, box, grey), 0);
      EXPECT_GT(CountPixels(surface, box, kWhite), 0);
    }
    // The line runs across the whole box, in the pen's or the grey colour.
    EXPECT_EQ(FullRows(surface, box, c.enabled ? black : grey), c.underline != 0 ? 1 : 0);
  }
  // Other draw actions than painting, selecting and focusing draw nothing.
  PaintSurface surface(kWidth, kHeight);
  DRAWITEMSTRUCT idle = DrawItemOf(control, 0, 0, 0, surface.dc, kItem, 0);
  EXPECT_EQ(DrawStaticControl(context_, page, control, WM_DRAWITEM, 3950, reinterpret_cast<LPARAM>(&idle)), 0);
  // All 240 * 64 = 15360 pixels are still white, so neither text nor background was drawn.
  EXPECT_EQ(CountPixels(surface, kItem, kWhite), kWidth * kHeight);
}

TEST_F(StaticControlsTest, AStaticButtonIsMeasuredByItsWindowAndPaintedAsAFace) {
  PageDescriptor* page = OpenCurrentPage(1002, {Control(3304, kTypeButton)});
  DialogItem* button = ControlOf(page, 3304);
  RECT client{};
  GetClientRect(button->window, &client);
  // Width and height start at 1, so the checks below pass only if the message really filled in the
  // size of the window.
  MEASUREITEMSTRUCT measure{ODT_BUTTON, 3304, 0, 1, 1, 0};
  EXPECT_EQ(DrawStaticControl(context_, page, button, WM_MEASUREITEM, 3304, reinterpret_cast<LPARAM>(&measure)), 1);
  // A client rectangle starts at 0, 0, so its right and bottom are the width and the height.
  EXPECT_EQ(measure.itemWidth, static_cast<UINT>(client.right));
  EXPECT_EQ(measure.itemHeight, static_cast<UINT>(client.bottom));

  PaintSurface surface(120, 30);
  DRAWITEMSTRUCT draw = DrawItemOf(button, 0, ODA_DRAWENTIRE, 0, surface.dc, RECT{0, 0, 120, 30}, 0);
  EXPECT_EQ(DrawStaticControl(context_, page, button, WM_DRAWITEM, 3304, reinterpret_cast<LPARAM>(&draw)), 1);
  // The area leaves out 4 pixels on each side, so the face colour has to appear inside the button
  // and not merely along its edge.
  EXPECT_GT(CountPixels(surface, RECT{4, 4, 116, 26}, GetSysColor(COLOR_BTNFACE)), 0);
  EXPECT_EQ(context_->state->control_text_id, 0);
  // Any other message is not the control's.
  EXPECT_EQ(DrawStaticControl(context_, page, button, WM_PAINT, 0, reinterpret_cast<LPARAM>(&draw)), 0);
}

TEST_F(StaticControlsTest, TheStaticProcedureServesOnlyASubclassedWindow) {
  PageDescriptor* page = OpenCurrentPage(1002, {Control(3304, kTypeButton)});
  DialogItem* button = ControlOf(page, 3304);
  SetWindowTextW(button->window, u"abc");
  // Before the engine subclassed it, no procedure sees the message.
  ASSERT_EQ(GetWindowLongPtrW(button->window, GWLP_USERDATA), 0);
  // The window already holds three characters, so 0 here means that the message was not passed on.
  EXPECT_EQ(StaticControlProc(button->window, WM_GETTEXTLENGTH, 0, 0), 0);
  // Subclassed, the message reaches the button's own procedure.
  button->saved_window_procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(button->window, GWLP_WNDPROC));
  // The user data carries the item, and the item carries the procedure to forward to; the window's
  // own procedure is not replaced here. The length 3 is that of "abc".
  SetWindowLongPtrW(button->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(button));
  EXPECT_EQ(StaticControlProc(button->window, WM_GETTEXTLENGTH, 0, 0), 3);
}

// ---------------------------------------------------------------- pictures and formatted texts

TEST_F(StaticControlsTest, AValuePictureShowsItsValuesIconOrEveryListedIcon) {
  DialogItem linked = Control(3001, kTypeValueIcon, items::tdmDuplexType);
  // The link to another control is what sets this picture apart: it is expected to show the first
  // offered value and not the item's current one.
  linked.linked_control = 2010;
  PageDescriptor* page = OpenCurrentPage(1002, {Control(3000, kTypeValueIcon, items::dmOrientation), linked,
                                                Control(3002, kTypeValueIcon, items::dmPaperSize),
                                                Control(3003, kTypeValueIcon, items::dmCopies),
                                                Control(3004, kTypeValueIcon)});
  // The order matters, because the whole list is compared with the icons in drawing order: eight
  // papers, then ten custom sizes, then the input size, 19 in all.
  std::vector<uint16_t> papers;
  for (const char* name : {"DMPAPERSIZE_1", "DMPAPERSIZE_5", "DMPAPERSIZE_7", "DMPAPERSIZE_8", "DMPAPERSIZE_9",
                           "DMPAPERSIZE_11", "DMPAPERSIZE_13", "DMPAPERSIZE_20"}) {
    papers.push_back(static_cast<uint16_t>(UiValue(name)));
  }
  // The ten custom sizes follow the model's papers.
  for (int paper = 384; paper <= 393; ++paper) {
    papers.push_back(static_cast<uint16_t>(UiValue(("DMPAPERSIZE_" + std::to_string(paper)).c_str())));
  }
  // The custom input size comes last.
  papers.push_back(static_cast<uint16_t>(UiValue("DMPAPERSIZE_256")));
  // The duplex unit installed: on envelopes only "off" is offered.
  Set(items::tdmInOptionSupportDuplex, 1);
  Set(items::tdmDuplexType, 0);
  struct Case {
    const char* what;
    uint16_t control;
    uint16_t orientation;
    int paper;
    std::vector<uint16_t> icons;  // in drawing order, the last on top
  };
  const Case cases[] = {
      {"a single choice shows its value", 3000, kLandscape, 9, {kLandscape}},
      {"and follows it", 3000, kPortrait, 9, {kPortrait}},
      {"a linked single choice shows its first offered value", 3001, kPortrait, 9, {2111}},
      {"a list of another kind shows every offered value", 3002, kPortrait, 9, papers},
      {"a number has no listed values", 3003, kPortrait, 9, {}},
      {"no rule node: nothing", 3004, kPortrait, 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both items are set for each case, so no case depends on what the one before it left.
    SetMapped(items::dmOrientation, c.orientation);
    Set(items::dmPaperSize, static_cast<ItemValue>(c.paper));
    DialogItem* control = ControlOf(page, c.control);
    EXPECT_EQ(GetPictureValueIcons(context_, control), c.icons);
    // The result follows the list of icons: 1 when there is something to show, 0 when the list is
    // empty.
    EXPECT_EQ(ShowPictureValue(context_, page, control), c.icons.empty() ? 0 : 1);
  }
}

TEST_F(StaticControlsTest, FormattedLabelsFillOnlyIntegerConversions) {
  struct Case {
    const char16_t* label;
    int32_t value;
    const char16_t* text;
  };
  // One value fills each integer conversion of a label; other conversions stay as text and use
  // nothing up, so "%s of %d" gives "%s of 7". "%*d" stays too, as its width would need a second
  // argument. Length prefixes narrow the value: 70000 becomes 70000 - 65536 = 4464 for %hd and
  // 70000 modulo 256 = 112 for %hhu. A zero with precision 0 prints nothing, hence "000 " with its
  // trailing blank. "%%" gives one percent sign, and an unfinished conversion at the end is kept
  // as written.
  const Case cases[] = {
      {u"Scale", 100, u"Scale"},
      {u"100%", 7, u"100%"},
      {u"%d%%", 100, u"100%"},
      {u"%s", 7, u"%s"},
      {u"%n", 7, u"%n"},
      {u"%s of %d", 7, u"%s of 7"},
      {u"%c%p%f%e%g%a%S%Z", 65, u"%c%p%f%e%g%a%S%Z"},
      {u"%*d", 7, u"%*d"},
      {u"[%5d|%-5d|%05d]", -42, u"[  -42|-42  |-0042]"},
      {u"%+d % d %i", 7, u"+7  7 7"},
      {u"%.3d %.0d", 0, u"000 "},
      {u"%u %x %X %o", -1, u"4294967295 ffffffff FFFFFFFF 37777777777"},
      {u"%#x %#o %#X", 255, u"0xff 0377 0XFF"},
      {u"%hd %hhu %ld %lld %I64d", 70000, u"4464 112 70000 70000 70000"},
      {u"%d", INT32_MIN, u"-2147483648"},
      {u"%", 7, u"%"},
      {u"50%-", 7, u"50%-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.label, c.label + std::char_traits<char16_t>::length(c.label)));
    WCHAR text[128] = {};
    const size_t length = FormatLabelValue(c.label, c.value, text, std::size(text));
    EXPECT_EQ(std::u16string(text), c.text);
    // The returned length leaves out the terminator.
    EXPECT_EQ(length, std::char_traits<char16_t>::length(c.text));
  }
  // Widths beyond the buffer and texts longer than it are cut, terminated.
  WCHAR small[8] = {};
  // Eight characters of room hold seven and the terminator. The padding alone fills them, so the
  // digit 5 at the far right never appears.
  EXPECT_EQ(FormatLabelValue(u"%2000000000d", 5, small, std::size(small)), 7u);
  EXPECT_EQ(std::u16string(small), u"       ");
  EXPECT_EQ(FormatLabelValue(u"%d and more text", 123456, small, std::size(small)), 7u);
  EXPECT_EQ(std::u16string(small), u"123456 ");
}

TEST_F(StaticControlsTest, AFormattedTextShowsTheLastListedLabel) {
  PageDescriptor* page = OpenCurrentPage(
      1002, {Control(3238, kTypeStatic, items::dmOrientation), Control(3239, kTypeStatic), Control(3240, kTypeStatic, items::dmCopies)});
  for (uint16_t id : {3238, 3239, 3240}) SetWindowTextW(ControlOf(page, id)->window, u"before");

  // No orientation is set beforehand: the label expected below is that of the last listed value,
  // whatever the item holds.
  EXPECT_EQ(ShowFormattedValue(context_, page, ControlOf(page, 3238)), 1);
  EXPECT_EQ(ShowFormattedValue(context_, page, ControlOf(page, 3239)), 0);
  // Copies is a plain number without listed values, so there is no label to show. The result is 0
  // and the text stays, as for the control without an item.
  EXPECT_EQ(ShowFormattedValue(context_, page, ControlOf(page, 3240)), 0);

  EXPECT_EQ(TextOf(ControlOf(page, 3238)->window), StringOf(kLandscape));
  EXPECT_EQ(TextOf(ControlOf(page, 3239)->window), u"before");
  EXPECT_EQ(TextOf(ControlOf(page, 3240)->window), u"before");
}

// ---------------------------------------------------------------- step groups

TEST_F(StaticControlsTest, AStepGroupMovesEachNumberWithinItsOwnRange) {
  constexpr uint16_t kCopies = 2273;
  constexpr uint16_t kScale = 2275;
  constexpr uint16_t kUnbound = 2277;
  constexpr uint16_t kMissing = 2999;
  struct Case {
    const char* what;
    int16_t step;
    ItemValue copies_before;
    ItemValue scale_before;
    ItemValue copies_after;
    ItemValue scale_after;
  };
  // Each number is held to its own range, copies from 1 to 999 and scale from 25 to 400, and one
  // standing at its limit does not keep the other from moving. A step of 30000 from 1 and 100 ends
  // at 999 and 400, and -30000 from 500 and 100 ends at 1 and 25.
  const Case cases[] = {
      {"up: copies at their maximum stay", 1, 999, 100, 999, 101},
      {"down", -1, 5, 100, 4, 99},
      {"down: scale at its minimum stays", -1, 5, 25, 4, 25},
      {"a large step stops at the limits", 30000, 1, 100, 999, 400},
      {"and in the other direction", -30000, 500, 100, 1, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // kMissing is not on the page and kUnbound has no item. Both stand between the two real rows,
    // so the scale moves only if the walk passes over them and goes on.
    const StepRow rows[] = {{kCopies, c.step}, {kMissing, c.step}, {kUnbound, c.step}, {kScale, c.step}};
    // The button points at the group and the group at the rows. All three are locals of this pass,
    // so the page is opened anew in each pass and used only within it.
    ExtraRecordKind5 group{kExtraStepGroup, static_cast<int16_t>(std::size(rows)), rows};
    DialogItem button = Control(2502, kTypeButton);
    button.extra = &group;
    PageDescriptor* page = OpenCurrentPage(1038, {button, Control(kCopies, kTypeStatic, items::dmCopies),
                                                  Control(kScale, kTypeStatic, items::dmScale),
                                                  Control(kUnbound, kTypeStatic)});
    Set(items::dmCopies, c.copies_before);
    Set(items::dmScale, c.scale_before);
    // Cleared after the page is opened and the items are set, so that the log can hold only what
    // the stepping causes.
    Heard() = ModuleLog{};

    EXPECT_EQ(StepLinkedControls(context_, page, ControlOf(page, 2502)), 1);

    EXPECT_EQ(Get(items::dmCopies), c.copies_after);
    EXPECT_EQ(Get(items::dmScale), c.scale_after);
    // No rule ran and no module heard of it.
    EXPECT_TRUE(Heard().sequence.empty());
  }
  // A button without a step group moves nothing.
  PageDescriptor* page = OpenCurrentPage(1038, {Control(2502, kTypeButton), Control(kCopies, kTypeStatic, items::dmCopies)});
  Set(items::dmCopies, 5);
  // The result is 1 here as well, so only the unchanged number of copies shows that nothing was
  // stepped.
  EXPECT_EQ(StepLinkedControls(context_, page, ControlOf(page, 2502)), 1);
  EXPECT_EQ(Get(items::dmCopies), 5u);
}

}  // namespace
}  // namespace tqdx::test
