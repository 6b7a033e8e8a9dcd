// Picture controls and the printer illustration: which tray region a point
// of the illustration hits under the installed options, the tray name and
// hand over a region, the tray a click selects (and what a greyed list or
// an administrator's lock changes about it), and the layers a picture
// control draws with the events it tells the extension modules.
#include "code64/ui64/sheet/illustration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/ui64/sheet/control_subclass.h"
#include "code64/ui64/sheet/control_types.h"
#include "item_numbers.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// These ids tie the test page together. The two combo ids name the lists whose greyed state and
// selection the picture code consults, so the tests change a list through its id here and expect
// the picture to react.
constexpr uint16_t kPage = 1002;
constexpr uint16_t kSourceList = 2007;
constexpr uint16_t kOutputList = 2066;
constexpr uint16_t kPrinter = 2067;
constexpr uint16_t kExtensions = 3203;

// UI values of dmDefaultSource the regions select.
constexpr uint16_t kAuto = 2;
// These are UI values, written and read with SetMapped and GetMapped. The stored value can differ:
// tray 1 is 3 here but 1 in the setting, so plain Set must not be given these constants for the
// paper source.
constexpr uint16_t kTray1 = 3;
constexpr uint16_t kTray2 = 5;
constexpr uint16_t kTray3 = 6;
constexpr uint16_t kManual = 8;
// The output tray's region value, and another entry of the test's list.
constexpr uint16_t kOutputTray = 25;
// This entry is added first, so it sits at index 0 and is what Reset selects. A click that misses
// the output tray has to leave this value selected.
constexpr uint16_t kOtherOutput = 1;

// The illustration's size on the test page, in pixels.
constexpr int kPictureWidth = 200;
// Points in the case tables are pixels inside this 200 by 130 area, so changing the size moves the
// second picture's right edge, from which its regions are measured.
constexpr int kPictureHeight = 130;

// Option states that decide which paper-source regions count.
struct Options {
  // A default Options means no extra unit and no manual feed, which leaves the base unit's tray as
  // the paper source that can be hit.
  bool one_step = false;  // tdmSourceOptionType1Step
  // Zero means no unit and is stored as it stands; 2 and 3 are UI values that Use sends through
  // the value map.
  int step_count = 0;     // tdm1StepOptionNum
  bool manual = false;    // tdmSourceOptionTypeManual
};

// The fixture builds a sheet window that records change messages, a page with two lists and two
// pictures, and a known starting state. Tests set options with Use, turn picture points into
// screen points with OnScreen, and then check the setting, the list selections and the recorded
// messages together. LayersTest builds on the same setup.
class IllustrationTest : public SheetTest {
 protected:
  // PSM_CHANGED messages the sheet got, by the page window they name.
  static std::vector<WPARAM>& Changed() {
    // The window procedure is a static callback with no fixture pointer, so the record is a
    // function-local static. It outlives a single test, which is why SetUp and Reset both empty
    // it.
    static std::vector<WPARAM> changed;
    return changed;
  }
  static LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The message is noted and still passed on to the default procedure. The page window in wparam
    // is kept so that a test can check who reported the change, not just how often.
    if (message == PSM_CHANGED) Changed().push_back(wparam);
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void SetUp() override {
    SheetTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone. Without this check the
    // code below would go on with a context that may not exist.
    if (HasFatalFailure()) return;
    Changed().clear();
    WNDCLASSEXW sheet_class{};
    sheet_class.cbSize = sizeof sheet_class;
    sheet_class.lpfnWndProc = SheetProc;
    sheet_class.lpszClassName = u"IllustrationSheet";
    // The result is not checked, because the class may still be registered from an earlier test in
    // the same process. If registration really failed, the ASSERT on the window below stops the
    // test.
    RegisterClassExW(&sheet_class);
    // The sheet has to exist before the page, since OpenPage takes it as the parent, and it is the
    // window whose procedure records PSM_CHANGED.
    sheet_ = CreateWindowExW(0, u"IllustrationSheet", u"", WS_POPUP, 0, 0, 600, 800, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(sheet_, nullptr);
    // The cursors are put in the engine state by hand so that the hover test can compare GetCursor
    // with a known handle. System cursors loaded this way are shared and need no destroying.
    context_->state->engine.cursors[0] = LoadCursorW(nullptr, IDC_HAND);
    context_->state->engine.cursors[1] = LoadCursorW(nullptr, IDC_SIZEALL);

    // Every tray installed, so that the paper-source list offers them.
    Set(items::tdmSourceOptionType1Step, 1);
    // The options are set before the controls are initialised, since that is when the paper-source
    // list is filled. Reset later switches them off again, but nothing in the fixture refills the
    // list, so its entries remain selectable.
    Set(items::tdm1StepOptionNum, 2);
    UsePages({{kPage,
               {Control(kSourceList, kTypeCombo, items::dmDefaultSource), Control(kOutputList, kTypeCombo),
                Control(kPrinter, kTypePicture), Control(kExtensions, kTypePicture)}}});
    page_ = Page(kPage);
    HWND window = OpenPage(page_, sheet_);
    ASSERT_NE(window, nullptr);
    // The context is stored in the page window before the controls are set up and before the page
    // is shown, so code that runs from those steps can already find it there.
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(context_));
    BindPages(context_);
    // The controls are initialised by type after the pages are bound and their windows exist. The
    // hover test relies on this setup having subclassed the picture.
    for (int i = 0; i < page_->item_count; ++i) InitControlByType(context_, page_, &page_->items[i]);
    ShowWindow(window, SW_SHOW);
    // Messages queued by opening and showing the page are handled here, so that they do not turn
    // up in the middle of a test.
    standin::ui::DispatchPending();
    MakeCurrent(page_);

    // The manual feed is no entry of the model's list; the test's lists
    // hold it and the output tray.
    AddEntry(ControlOf(page_, kSourceList)->window, kManual);
    // The order of these two additions matters: Reset selects by index, and index 0 must be the
    // entry that is not the output tray.
    AddEntry(ControlOf(page_, kOutputList)->window, kOtherOutput);
    AddEntry(ControlOf(page_, kOutputList)->window, kOutputTray);
    // The pictures side by side below the lists, clear of each other.
    MoveWindow(Picture()->window, 10, 200, kPictureWidth, kPictureHeight, TRUE);
    // With the first picture at x 10 and 200 wide, this one starts at 10 + 200 + 10 = 220, ten
    // pixels clear of it.
    MoveWindow(ControlOf(page_, kExtensions)->window, 10 + kPictureWidth + 10, 200, kPictureWidth, kPictureHeight,
               TRUE);
    // Reset comes last so that changes and paints caused by the setup itself are not counted by
    // the test.
    Reset();
  }

  void TearDown() override {
    // LayersTest installs a handler that captures the fixture. It is dropped before the windows
    // are destroyed, so events raised during the teardown no longer reach it.
    Heard().on_event = nullptr;
    // Destroying the sheet also destroys the page, its child. After a failed SetUp the handle may
    // still be null, for which IsWindow answers false.
    if (IsWindow(sheet_)) DestroyWindow(sheet_);
    SheetTest::TearDown();
  }

  static void AddEntry(HWND combo, uint16_t data) {
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"entry"));
    // The data goes to the index CB_ADDSTRING returned, not to an assumed last position, because a
    // sorted list may insert the entry elsewhere.
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), data);
  }

  DialogItem* Picture(uint16_t id = kPrinter) { return ControlOf(page_, id); }
  HWND SourceList() { return ControlOf(page_, kSourceList)->window; }
  HWND OutputList() { return ControlOf(page_, kOutputList)->window; }

  void Use(const Options& options) {
    Set(items::tdmSourceOptionType1Step, options.one_step ? 1 : 0);
    // A count of 2 or 3 is a UI value and goes through the map, while 0 is written directly as the
    // stored value for no unit.
    if (options.step_count != 0) {
      SetMapped(items::tdm1StepOptionNum, static_cast<ItemValue>(options.step_count));
    } else {
      Set(items::tdm1StepOptionNum, 0);
    }
    Set(items::tdmSourceOptionTypeManual, options.manual ? 1 : 0);
  }

  // Tray 1 chosen, the first output entry selected, both lists usable, no
  // lock, nothing posted or told.
  void Reset() {
    SetMapped(items::dmDefaultSource, kTray1);
    // CB_SETCURSEL does not notify the parent, so setting the item and selecting the list entry
    // are two separate steps. Leaving one out would start a test with the list and the setting
    // disagreeing.
    SelectData(SourceList(), kTray1);
    SendMessageW(OutputList(), CB_SETCURSEL, 0, 0);
    // A state of 0 clears the greyed bits, which a previous case of a table test may have set.
    ControlOf(page_, kSourceList)->state = 0;
    ControlOf(page_, kOutputList)->state = 0;
    Set(items::tdmLock000InfoBitTray, 0);
    Use(Options{});
    // Taking a posted paint consumes it. A later check then sees a repaint caused by the action
    // under test and not one left over from this preparation.
    TakePostedPaint(page_->window);
    Changed().clear();
  }

  // Selects by item data, since the position of a tray depends on how the list was filled. The
  // loop does not stop at a match, so of duplicate entries the last one stays selected; without a
  // match the selection is left alone.
  static void SelectData(HWND combo, LRESULT data) {
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data) {
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      }
    }
  }

  // The screen point of a point of the picture measured from its top-left
  // corner.
  static POINT OnScreen(const DialogItem* picture, POINT at) {
    RECT rect{};
    // The offset counts from the window's outer corner. The first picture lies at (10, 200) on the
    // page, so its point (70, 60) is page point (80, 260), moved by the page's place on the
    // screen.
    GetWindowRect(picture->window, &rect);
    return POINT{rect.left + at.x, rect.top + at.y};
  }

  HWND sheet_ = nullptr;
  PageDescriptor* page_ = nullptr;
};

// ---------------------------------------------------------------- hit test

const IllustrationRegion* SourceTable() { return GetSourceTrayRegionTable(GetModelCode()); }

// The cases pin the edges of the base tray, which spans x 69 to 135 and y 57 to 70: (134, 69)
// still hits, while x 135 and y 70 do not. The one-step unit's first tray begins at y 71, so with
// that unit installed a one-pixel row between the two belongs to neither.
TEST_F(IllustrationTest, PaperSourceRegionsCountByTheInstalledOptionsAndOwnNeitherRightNorBottomEdge) {
  struct Case {
    const char* what;
    Options options;
    POINT point;
    uint16_t value;  // 0: nothing hit
  };
  const Case cases[] = {
      {"tray 1 of the base unit", {}, {70, 60}, kAuto},
      {"its top-left corner", {}, {69, 57}, kAuto},
      {"its last pixel", {}, {134, 69}, kAuto},
      {"its right edge", {}, {135, 60}, 0},
      {"its bottom edge", {}, {70, 70}, 0},
      {"without the one-step unit its trays are dead", {}, {70, 75}, 0},
      {"nor the third tray", {}, {70, 90}, 0},
      {"the manual feed only when installed", {}, {100, 40}, 0},
      {"manual feed installed", {false, 0, true}, {100, 40}, kManual},
      {"one-step unit, first tray", {true, 3, false}, {70, 75}, kTray1},
      {"a row's top edge is its own", {true, 3, false}, {70, 71}, kTray1},
      {"three-tray unit: (70, 90)", {true, 3, false}, {70, 90}, kTray2},
      {"three-tray unit: (100, 105)", {true, 3, false}, {100, 105}, kTray3},
      {"two-tray unit: (70, 90)", {true, 2, false}, {70, 90}, kTray2},
      {"two-tray unit has no third tray", {true, 2, false}, {100, 105}, 0},
      {"a point left of every region", {true, 3, true}, {10, 60}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.options);
    RECT rect{};
    const IllustrationRegion* row = HitTestIllustration(context_, &rect, c.point, SourceTable());
    // Zero stands for a miss in the table, which works as long as no region has the value 0.
    EXPECT_EQ(row != nullptr ? row->value : 0, c.value);
    if (row != nullptr) {
      // A source region carries no shift in these cases, so the rectangle handed back must match
      // the row's own coordinates.
      EXPECT_EQ(rect.left, row->left);
      EXPECT_EQ(rect.bottom, row->bottom);
    }
  }
}

TEST_F(IllustrationTest, RegionsMeasuredFromTheRightEdgeAndShiftedRegionsFollowTheirRules) {
  // An entry names an option item and the x and y distance its region moves while that option is
  // on; the entry with item 0 ends the list. With both options on the distances add up to (105,
  // 10), which turns 0..50 by 30..40 into 105..155 by 40..50.
  const RegionShift shifts[] = {{items::tdmSourceOptionTypeManual, 5, 10},
                                {items::tdmSourceOptionType1Step, 100, 0},
                                {0, 0, 0}};
  // The first row counts x from the right border, so its left is -10 and its right -60, the
  // reverse of normal order. The third row requires an item to have the value 2. The empty row
  // ends the table.
  const IllustrationRegion rows[] = {
      {kModelCode, -10, 0, -60, 20, 0, 41, 0, 0, nullptr},  // from the right edge
      {kModelCode, 0, 30, 50, 40, 0, 42, 0, 0, shifts},
      {kModelCode, 0, 60, 50, 70, 0, 43, items::tdm1StepOptionNum, 2, nullptr},
      {},
  };
  struct Case {
    const char* what;
    Options options;
    POINT point;
    uint16_t value;
    RECT rectangle;  // of the last row that counted
  };
  // On a miss the expected rectangle is that of the last row that took part, not an empty one.
  // With no options the third row is skipped, so a miss leaves the second row's rectangle; with a
  // two-tray unit the third row takes part and (10, 65) lands in it.
  const Case cases[] = {
      {"inside, measured leftwards", {}, {-30, 5}, 41, {-10, 0, -60, 20}},
      {"the far edge belongs to it", {}, {-60, 5}, 41, {-10, 0, -60, 20}},
      {"the edge nearer the border does not", {}, {-10, 5}, 0, {0, 30, 50, 40}},
      {"a positive x never hits it", {}, {30, 5}, 0, {0, 30, 50, 40}},
      {"unshifted", {}, {10, 35}, 42, {0, 30, 50, 40}},
      {"one shift moves it", {false, 0, true}, {10, 35}, 0, {5, 40, 55, 50}},
      {"to here", {false, 0, true}, {52, 45}, 42, {5, 40, 55, 50}},
      {"shifts add up", {true, 3, true}, {150, 45}, 42, {105, 40, 155, 50}},
      {"a row whose item has another value does not count", {true, 3, false}, {10, 65}, 0, {100, 30, 150, 40}},
      {"it counts with the required value", {true, 2, false}, {10, 65}, 43, {0, 60, 50, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.options);
    RECT rect{};
    // The rectangle is filled on a miss as well, so a caller must judge a hit by the returned row
    // and not by the rectangle.
    const IllustrationRegion* row = HitTestIllustration(context_, &rect, c.point, rows);
    EXPECT_EQ(row != nullptr ? row->value : 0, c.value);
    EXPECT_EQ(rect.left, c.rectangle.left);
    EXPECT_EQ(rect.top, c.rectangle.top);
    EXPECT_EQ(rect.right, c.rectangle.right);
    EXPECT_EQ(rect.bottom, c.rectangle.bottom);
  }
  // No table, no hit.
  EXPECT_EQ(HitTestIllustration(context_, nullptr, POINT{1, 1}, nullptr), nullptr);
}

TEST_F(IllustrationTest, AnAlternateRowCountsOnlyWhileItsFieldConditionsHold) {
  // One term that closes its clause: it holds while the manual feed item equals 1. The null
  // second-to-last field of the other row below means that row has no condition.
  const FieldTerm manual_on{nullptr, kTermEndClause, items::tdmSourceOptionTypeManual, 1};
  // Both rows cover the same area, so the point (10, 10) can be told apart by the condition alone.
  // The conditional row must come first, because the first row that counts and contains the point
  // wins.
  const IllustrationRegionEx rows[] = {
      {kModelCode, 0, 0, 50, 20, 0, 51, 0, 0, &manual_on, nullptr},
      {kModelCode, 0, 0, 50, 20, 0, 52, 0, 0, nullptr, nullptr},
      {},
  };
  Use(Options{});
  const IllustrationRegionEx* row = HitTestIllustrationConditional(context_, nullptr, POINT{10, 10}, rows);
  EXPECT_EQ(row != nullptr ? row->value : 0, 52);
  Use(Options{false, 0, true});
  row = HitTestIllustrationConditional(context_, nullptr, POINT{10, 10}, rows);
  EXPECT_EQ(row != nullptr ? row->value : 0, 51);
  // The build's alternate table is empty.
  EXPECT_EQ(HitTestIllustrationConditional(context_, nullptr, POINT{10, 10}, GetOutputTrayRegionTableAlt(0)),
            nullptr);
}

// ---------------------------------------------------------------- hover

TEST_F(IllustrationTest, HoverNamesTheFirstTrayOfAUsableListAndAnchorsAtTheRegionsTopRight) {
  struct Case {
    const char* what;
    Options options;
    bool source_greyed;
    bool output_greyed;
    uint16_t picture;
    POINT point;
    uint16_t tooltip;  // 0: no hit
    POINT anchor;      // from the picture's top-left corner
  };
  // The point (100, 40) lies in the manual feed and in the output tray. The paper source is tried
  // first, so the output tray is named when the manual feed is not installed or its list is
  // greyed. The differing top edges, y 31 and 32, show in the anchor which region was taken.
  const Case cases[] = {
      {"a paper tray", {}, false, false, kPrinter, {70, 60}, kAuto, {135, 57}},
      {"the output tray", {}, false, false, kPrinter, {100, 40}, kOutputTray, {130, 32}},
      {"the manual feed over the output tray wins", {false, 0, true}, false, false, kPrinter, {100, 40}, kManual,
       {130, 31}},
      {"greyed paper source: the output tray shows", {false, 0, true}, true, false, kPrinter, {100, 40}, kOutputTray,
       {130, 32}},
      {"greyed paper source: its trays are dead", {}, true, false, kPrinter, {70, 60}, 0, {}},
      {"greyed output list: its tray is dead", {}, false, true, kPrinter, {100, 40}, 0, {}},
      {"outside every region", {}, false, false, kPrinter, {150, 120}, 0, {}},
      // The second picture measures from its right edge: the point left of
      // that edge has a negative x, and this build's regions all lie at
      // positive x.
      {"the second picture measures from its right edge", {}, false, false, kExtensions, {70, 60}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset undoes the greyed lists of the previous case. It also turns the options off, so Use
    // has to come after it.
    Reset();
    Use(c.options);
    ControlOf(page_, kSourceList)->state = c.source_greyed ? kDialogItemGreyedMask : 0;
    ControlOf(page_, kOutputList)->state = c.output_greyed ? kDialogItemGreyedMask : 0;
    DialogItem* picture = Picture(c.picture);
    picture->tooltip_id = 999;  // a hover always clears what was there
    const POINT screen = OnScreen(picture, c.point);
    POINT anchor{-1, -1};
    // The function takes screen coordinates and gives the anchor back in them too. The anchor is
    // compared below just for a hit; a miss is judged by the return value and the cleared tooltip
    // id.
    EXPECT_EQ(HoverIllustration(context_, page_, picture, screen.x, screen.y, &anchor), c.tooltip != 0);
    EXPECT_EQ(picture->tooltip_id, c.tooltip);
    if (c.tooltip != 0) {
      const POINT expected = OnScreen(picture, c.anchor);
      EXPECT_EQ(anchor.x, expected.x);
      EXPECT_EQ(anchor.y, expected.y);
    }
  }
}

TEST_F(IllustrationTest, TheSubclassShowsTheHandOnlyOverATray) {
  HWND picture = Picture()->window;
  ASSERT_NE(GetWindowLongPtrW(picture, GWLP_USERDATA), 0) << "the picture is subclassed";
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  // The cursor starts as the arrow, so finding the hand afterwards proves that the hit-test
  // message set it.
  SetCursor(arrow);
  POINT over = OnScreen(Picture(), POINT{70, 60});
  // WM_NCHITTEST carries screen coordinates, hence OnScreen. The HTCLIENT answer keeps later mouse
  // messages coming to the picture itself.
  EXPECT_EQ(SendMessageW(picture, WM_NCHITTEST, 0, MAKELPARAM(over.x, over.y)), HTCLIENT);
  EXPECT_EQ(GetCursor(), context_->state->engine.cursors[0]);
  EXPECT_EQ(Picture()->tooltip_id, kAuto);
  POINT off = OnScreen(Picture(), POINT{150, 120});
  // Leaving the tray has to undo both effects of the hover; a tooltip id that stayed set would
  // still name a tray the pointer is no longer over.
  SendMessageW(picture, WM_NCHITTEST, 0, MAKELPARAM(off.x, off.y));
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(Picture()->tooltip_id, 0);
}

// ---------------------------------------------------------------- click

TEST_F(IllustrationTest, AClickSelectsTheTraysUnderItAndTellsTheSheet) {
  struct Case {
    const char* what;
    Options options;
    bool source_greyed;
    POINT point;
    uint16_t source;   // UI value of dmDefaultSource afterwards (tray 1 before)
    LRESULT output;    // item data of the output list's selection afterwards
    size_t changes;    // PSM_CHANGED messages
  };
  // Unlike the hover, a click does not stop at the first list. At (100, 40) with the manual feed
  // installed it selects the manual feed and the output tray, and the sheet is told once for each,
  // which gives two messages.
  const Case cases[] = {
      {"a paper tray", {}, false, {70, 60}, kAuto, kOtherOutput, 1},
      {"the third tray of the three-tray unit", {true, 3, false}, false, {100, 105}, kTray3, kOtherOutput, 1},
      {"the output tray", {}, false, {100, 40}, kTray1, kOutputTray, 1},
      {"overlapping regions select both", {false, 0, true}, false, {100, 40}, kManual, kOutputTray, 2},
      {"greyed paper source: only the output tray", {false, 0, true}, true, {100, 40}, kTray1, kOutputTray, 1},
      {"greyed paper source: its trays are dead", {}, true, {70, 60}, kTray1, kOtherOutput, 0},
      {"outside every region", {}, false, {150, 120}, kTray1, kOtherOutput, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Use(c.options);
    ControlOf(page_, kSourceList)->state = c.source_greyed ? kDialogItemGreyedMask : 0;
    const POINT screen = OnScreen(Picture(), c.point);
    // The answer is 1 even for a point outside every region or over a greyed list, so a swallowed
    // click does not mean that something was selected.
    EXPECT_EQ(ClickIllustration(context_, page_, Picture(), screen.x, screen.y), 1) << "the click is swallowed";
    EXPECT_EQ(GetMapped(items::dmDefaultSource), c.source);
    // The setting and its list are checked separately, because a click has to keep the two in
    // step.
    EXPECT_EQ(ComboSelectionData(SourceList()), static_cast<LRESULT>(c.source));
    EXPECT_EQ(ComboSelectionData(OutputList()), c.output);
    // The round brackets matter: they build a vector of c.changes copies of the page window. Curly
    // braces would build a list of two elements from the count and the handle.
    EXPECT_EQ(Changed(), std::vector<WPARAM>(c.changes, reinterpret_cast<WPARAM>(page_->window)));
    EXPECT_EQ(TakePostedPaint(page_->window), c.changes != 0);
  }
}

TEST_F(IllustrationTest, ALockedPaperSourceTakesOnlyClicksOnTheLockedTray) {
  // Locked to tray 1 (stored 1, shown as kTray1) while the automatic
  // source is chosen.
  Reset();
  // The three-tray unit is needed here so that (70, 75) is a live region for tray 1; without it
  // the click on the locked tray would hit nothing.
  Use(Options{true, 3, false});
  SetMapped(items::dmDefaultSource, kAuto);
  SelectData(SourceList(), kAuto);
  // The lock consists of two parts: this bit switches it on, and the item below holds the stored
  // number of the tray it allows.
  Set(items::tdmLock000InfoBitTray, 1);
  Set(items::wdmLock001Info, 1);
  Changed().clear();

  const POINT automatic = OnScreen(Picture(), POINT{70, 60});
  // A refused click answers 0, unlike a miss, which answers 1 in the test above. Neither the
  // setting nor the sheet may notice it.
  EXPECT_EQ(ClickIllustration(context_, page_, Picture(), automatic.x, automatic.y), 0)
      << "the click goes on to the picture's own procedure";
  EXPECT_EQ(GetMapped(items::dmDefaultSource), kAuto);
  EXPECT_TRUE(Changed().empty());

  const POINT tray1 = OnScreen(Picture(), POINT{70, 75});
  EXPECT_EQ(ClickIllustration(context_, page_, Picture(), tray1.x, tray1.y), 1);
  EXPECT_EQ(GetMapped(items::dmDefaultSource), kTray1);
  EXPECT_EQ(Changed().size(), 1u);

  // Without the lock bit the other tray is taken again.
  Set(items::tdmLock000InfoBitTray, 0);
  // The locked tray number is still stored at this point. That the click succeeds shows that the
  // bit alone decides whether the lock applies.
  EXPECT_EQ(ClickIllustration(context_, page_, Picture(), automatic.x, automatic.y), 1);
  EXPECT_EQ(GetMapped(items::dmDefaultSource), kAuto);
}

TEST_F(IllustrationTest, AButtonReleaseOnThePictureReachesTheClick) {
  POINT client{70, 60};
  // WM_LBUTTONUP carries client coordinates, while ClickIllustration takes screen coordinates. The
  // message therefore also checks the conversion made on the way.
  const LRESULT result = SendMessageW(Picture()->window, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(GetMapped(items::dmDefaultSource), kAuto);
  EXPECT_EQ(Changed().size(), 1u);
}

// ---------------------------------------------------------------- layers

// A picture node of the test's own: a pick node whose values are the
// given picture ids, with no rules (every value is offered).
struct PictureNode {
  ItemNode node{};
  // The nodes refer to these records by address, so the vector gets its full size in the
  // constructor and must not grow or be reallocated afterwards.
  std::vector<ListValueRecord> records;

  PictureNode(uint16_t type_word, const std::vector<uint16_t>& pictures) : records(pictures.size()) {
    for (size_t i = 0; i < pictures.size(); ++i) {
      records[i].value.set(pictures[i]);
      // Records are chained by address, and the last one keeps an unset link, which ends the
      // chain. Three pictures thus give two links.
      if (i + 1 < pictures.size()) records[i].next.set(AddressLink(&records[i + 1]));
    }
    node.type_word.set(type_word);
    // Without pictures the node keeps an unset value list, the state the test for missing values
    // needs.
    if (!records.empty()) node.values.set(AddressLink(records.data()));
  }
  // A copied node would still point into the records of the original and dangle once that is gone,
  // so copying is ruled out.
  PictureNode(const PictureNode&) = delete;
  PictureNode& operator=(const PictureNode&) = delete;
};

// What the layered drawing told the modules, and the drawing state it had
// set up when it asked for a layer's colour.
struct LayerLog {
  std::vector<int32_t> layers;  // picture ids of event 56, in order
  std::vector<PictureMarkEventRecord> marks;
  // The rectangle is stored by value next to the record, because the record holds a pointer to it
  // that need not stay valid after the event.
  std::vector<RECT> mark_targets;
  std::vector<RECT> unnamed_targets;
  std::vector<std::vector<int32_t>> adjustments;  // at each event 56
  std::vector<COLORREF> backgrounds;
  std::vector<HDC> paint_dcs;
};

class LayersTest : public IllustrationTest {
 protected:
  void SetUp() override {
    IllustrationTest::SetUp();
    if (HasFatalFailure()) return;
    // The handler reads the engine state from the context it is given, not from the fixture's,
    // since the last test draws with a context of its own. The colour event is the moment at which
    // the state set up for a drawing can be observed.
    Heard().on_event = [this](DriverContext* context, uint32_t code, void* argument) {
      SheetEngineState& engine = context->state->engine;
      if (code == kEventLayerColour) {
        auto* record = static_cast<LayerColourEventRecord*>(argument);
        // A module that says nothing leaves this default in place, so the drawing can tell a
        // missing answer from a colour value.
        EXPECT_EQ(record->answer, kNoLayerColour);
        log_.layers.push_back(record->picture_id);
        log_.adjustments.emplace_back(std::begin(engine.preview.colour_adjust),
                                      std::end(engine.preview.colour_adjust));
        log_.backgrounds.push_back(engine.background_colour);
        log_.paint_dcs.push_back(engine.paint_dc);
        // Just the picture ids a test entered get an answer; for the others the record is left
        // untouched.
        if (const auto found = answers_.find(record->picture_id); found != answers_.end()) {
          record->answer = found->second;
        }
      } else if (code == kEventPictureMarks) {
        auto* record = static_cast<PictureMarkEventRecord*>(argument);
        log_.marks.push_back(*record);
        log_.mark_targets.push_back(*record->target);
      } else if (code == kEventUnnamedPicture) {
        log_.unnamed_targets.push_back(*static_cast<UnnamedPictureEventRecord*>(argument)->target);
      }
    };
  }

  // A picture control of the page over the node, bound to dmCopies (an
  // item without a value map, so its value is the picture id itself).
  DialogItem PictureOver(const PictureNode& picture, uint16_t control_id = 3300) {
    DialogItem control = Control(control_id, kTypePicture);
    // The control points at the caller's node, so the PictureNode has to outlive the control
    // returned here.
    control.node = &picture.node;
    control.descriptor = FindItem(context_, items::dmCopies);
    control.window = Picture()->window;
    return control;
  }

  LayerLog log_;
  std::map<int32_t, int32_t> answers_;
};

TEST_F(LayersTest, EachKindOfPictureDrawsItsOwnLayersAndMarksTheFirstMarkedOneOnce) {
  struct Case {
    const char* what;
    uint16_t type_word;
    std::vector<uint16_t> pictures;
    uint16_t linked;
    int32_t current;
    std::vector<int32_t> layers;  // asked for a colour, in order
    int marks;
    POINT offsets;
  };
  // A mark's offsets depend on the kind of node: 6001 as a single choice gives (50, 69), the list
  // case (68, 50). The linked case has 6002 as its current value yet draws 6130, so a linked
  // control ignores the current value and takes the first one offered.
  const Case cases[] = {
      {"a single choice draws its current value", kUiPickOne, {6130, 6001, 6002}, 0, 6001, {6001}, 1, {50, 69}},
      {"a current value outside the list draws nothing", kUiPickOne, {6130, 6001}, 0, 6003, {}, 0, {}},
      {"a linked single choice draws its first value", kUiPickOne, {6130, 6002}, 2007, 6002, {6130}, 0, {}},
      {"a list draws every value, marked once from the second list", kUiPickMany, {6130, 6002, 6001, 6003}, 0, 0,
       {6130, 6002, 6001, 6003}, 1, {68, 50}},
      {"no marked value, no mark", kUiPickMany, {6130, 6131}, 0, 0, {6130, 6131}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log and the event list gather across cases, so both are emptied before the next one is
    // drawn.
    log_ = LayerLog{};
    Heard().events.clear();
    PictureNode picture(c.type_word, c.pictures);
    DialogItem control = PictureOver(picture);
    control.linked_control = c.linked;
    Set(items::dmCopies, static_cast<ItemValue>(c.current));

    PaintSurface surface(120, 100);
    // The target does not start at the origin, and the mark event must report it moved there: 110
    // - 10 = 100 wide and 80 - 20 = 60 high, as (0, 0, 100, 60).
    const RECT target{10, 20, 110, 80};
    DrawIllustrationLayers(context_, page_, &control, surface.dc, &target);
    EXPECT_EQ(log_.layers, c.layers);
    // This has to be an ASSERT, because the lines below index the first mark.
    ASSERT_EQ(static_cast<int>(log_.marks.size()), c.marks);
    if (c.marks == 1) {
      EXPECT_EQ(log_.marks[0].control, &control);
      EXPECT_EQ(log_.marks[0].x_offset, c.offsets.x);
      EXPECT_EQ(log_.marks[0].y_offset, c.offsets.y);
      EXPECT_EQ(log_.marks[0].dc, surface.dc);
      const RECT& at = log_.mark_targets[0];
      EXPECT_EQ(at.left, 0);
      EXPECT_EQ(at.top, 0);
      EXPECT_EQ(at.right, 100);
      EXPECT_EQ(at.bottom, 60);
    }
    EXPECT_TRUE(log_.unnamed_targets.empty()) << "the control has an id";
  }
}

TEST_F(LayersTest, ColourAdjustmentsBackgroundAndPaintDcHoldForOneDrawingOnly) {
  // The colour-balance picture adjusts by its six items; a module's answer
  // for one layer replaces them for that layer.
  constexpr ItemNumber kBalance[6] = {items::tdmBrightness,    items::tdmContrast,       items::tdmSaturation,
                                      items::tdmColorBalanceR, items::tdmColorBalanceG, items::tdmColorBalanceB};
  const ExtraRecordKind1 balance{kExtraBalance,
                                 {0, 0},
                                 {kBalance[0], kBalance[1], kBalance[2], kBalance[3], kBalance[4], kBalance[5]}};
  // The six items get the values 1 to 6 in order, so a swapped pair would show up in the recorded
  // adjustments.
  for (int i = 0; i < 6; ++i) SetMapped(kBalance[i], static_cast<ItemValue>(i + 1));
  PictureNode picture(kUiPickMany, {6130, 6131, 6132});
  DialogItem control = PictureOver(picture);
  control.extra = &balance;
  // The state is recorded before the answer is given, so the answer for the second picture first
  // becomes visible at the third event, as -7 followed by five zeros.
  answers_[6131] = -7;
  const COLORREF page_background = RGB(1, 2, 3);
  context_->state->engine.background_colour = page_background;

  PaintSurface surface(50, 50);
  const RECT target{0, 0, 50, 50};
  DrawIllustrationLayers(context_, page_, &control, surface.dc, &target);
  ASSERT_EQ(log_.adjustments.size(), 3u);
  EXPECT_EQ(log_.adjustments[0], (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(log_.adjustments[1], (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(log_.adjustments[2], (std::vector<int32_t>{-7, 0, 0, 0, 0, 0})) << "the answer stays for later layers";
  EXPECT_EQ(log_.paint_dcs, std::vector<HDC>(3, surface.dc));
  EXPECT_EQ(log_.backgrounds, std::vector<COLORREF>(3, page_background));
  // Afterwards every adjustment is neutral again, no layer waits to be
  // drawn as the adjusted background, and the context's DCs and colours
  // are its own again.
  for (int32_t value : context_->state->engine.preview.colour_adjust) EXPECT_EQ(value, 0);
  EXPECT_EQ(context_->state->engine.preview.adjusted_background, 0);
  // The paint DC belongs to the caller. If the engine kept it after the drawing, later code could
  // draw on a DC that has already been released.
  EXPECT_EQ(context_->state->engine.paint_dc, nullptr);
  EXPECT_EQ(context_->state->engine.background_colour, page_background);

  // A watermark picture drawn into its window draws on white.
  const ExtraRecordKind8 watermark{kExtraWatermark, {}};
  control.extra = &watermark;
  log_ = LayerLog{};
  answers_.clear();
  // With neither a DC nor a target the picture's own window is the place to draw. White replaces
  // the page colour during this drawing, and the page colour must be back afterwards.
  DrawIllustrationLayers(context_, page_, &control, nullptr, nullptr);
  EXPECT_EQ(log_.backgrounds, std::vector<COLORREF>(3, RGB(255, 255, 255)));
  // The six items still hold 1 to 6, but the control no longer carries the balance record, so the
  // adjustments stay neutral.
  EXPECT_EQ(log_.adjustments[0], std::vector<int32_t>(6, 0));
  EXPECT_EQ(context_->state->engine.background_colour, page_background);
}

TEST_F(LayersTest, APictureWithoutIdLetsTheModulesDrawOnItsWholeClientArea) {
  PictureNode picture(kUiPickMany, {6130});
  // The id 0 is what makes the picture unnamed; in the first layers test the same event must not
  // come, because that control has an id.
  DialogItem unnamed = PictureOver(picture, 0);
  DrawIllustrationLayers(context_, page_, &unnamed, nullptr, nullptr);
  ASSERT_EQ(log_.unnamed_targets.size(), 1u);
  RECT client{};
  GetClientRect(unnamed.window, &client);
  EXPECT_EQ(log_.unnamed_targets[0].right, client.right);
  EXPECT_EQ(log_.unnamed_targets[0].bottom, client.bottom);
  EXPECT_EQ(Heard().EventsOf(kEventUnnamedPicture), 1);
}

TEST_F(LayersTest, NothingIsDrawnWithoutNodeValuesOrPlaceToDraw) {
  PictureNode empty(kUiPickMany, {});
  PictureNode picture(kUiPickMany, {6001});
  DialogItem no_node = PictureOver(picture);
  no_node.node = nullptr;
  DialogItem no_values = PictureOver(empty);
  // This control has a node with a value, so the missing window is the one thing that stops it. It
  // is tried without a DC and then with a DC that has no target rectangle.
  DialogItem no_window = PictureOver(picture);
  no_window.window = nullptr;
  DrawIllustrationLayers(context_, page_, &no_node, nullptr, nullptr);
  DrawIllustrationLayers(context_, page_, &no_values, nullptr, nullptr);
  DrawIllustrationLayers(context_, page_, &no_window, nullptr, nullptr);
  PaintSurface surface(10, 10);
  DrawIllustrationLayers(context_, page_, &no_window, surface.dc, nullptr);  // a DC but no target
  EXPECT_TRUE(log_.layers.empty());
  EXPECT_TRUE(log_.marks.empty());
}

TEST_F(LayersTest, ALinkedSingleChoiceDrawsTheFirstValueTheRulesOffer) {
  // The model with the duplex value "off" listed last: on envelopes the
  // rules offer only "off", so the picture asks for the colour of every
  // value before it (they are not drawn and do not end the drawing) and
  // ends with "off"; on A4 the first value is offered and drawn alone.
  const std::string off = "*ZKP_tdmDuplexType TDMDUPLEXTYPE_0: \"OFF\"\r\n";
  // The "off" line is moved to just behind this one. The line ends are part of both search
  // strings, so the file is read and written in binary mode to keep them unchanged.
  const std::string last = "*ZKP_tdmDuplexType TDMDUPLEXTYPE_3: \"LONGEDGE\"\r\n";
  std::ifstream in(ModelDataPath("model/TQDX4500.TDD"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string description = text.str();
  const size_t at = description.find(off);
  // Erasing at npos would throw, so a description without this line stops the test here with a
  // clear failure.
  ASSERT_NE(at, std::string::npos);
  description.erase(at, off.size());
  // The position is looked up after the erase, since removing a line shifts what follows it.
  const size_t after = description.find(last);
  ASSERT_NE(after, std::string::npos);
  description.insert(after + last.size(), off);
  const std::string path = root() + "/reordered.TDD";
  // The stream is a temporary that closes at the end of this statement, so the file is complete on
  // disk before the printer is installed from it.
  std::ofstream(path, std::ios::binary) << description;
  HANDLE printer =
      testkit::InstallPrinterWithDescription(u"Reordered", u"Reordered Driver", u"REORDERED.TDD", path);
  ASSERT_NE(printer, nullptr);
  DriverContext* context = Open(printer);
  ASSERT_NE(context, nullptr);

  constexpr int32_t kDuplexOff = 2111;
  constexpr int32_t kFirstListed = 2112;
  SetItemValue(context, items::tdmInOptionSupportDuplex, 1);
  // The current value is "off". Drawing the first listed picture on A4 instead of the one for
  // "off" shows that a linked control does not go by the current value.
  SetItemValue(context, items::tdmDuplexType, 0);
  DialogItem duplex = Control(3301, kTypePicture, items::tdmDuplexType);
  // A non-zero linked control turns the single choice into one that draws the first value the
  // rules offer.
  duplex.linked_control = 2010;
  duplex.descriptor = FindItem(context, items::tdmDuplexType);
  duplex.node = FindItemNode(context, duplex.symbol_id);
  duplex.window = Picture()->window;
  ASSERT_NE(duplex.node, nullptr);

  // Paper size 9 is A4 and 20, used below, is the No. 10 envelope in the Windows numbering.
  SetItemValue(context, items::dmPaperSize, 9);
  DrawIllustrationLayers(context, page_, &duplex, nullptr, nullptr);
  EXPECT_EQ(log_.layers, std::vector<int32_t>{kFirstListed});
  log_ = LayerLog{};
  SetItemValue(context, items::dmPaperSize, 20);
  DrawIllustrationLayers(context, page_, &duplex, nullptr, nullptr);
  // At least two entries are required so that the first and the last are different layers; how
  // many refused values lie between them is left open.
  ASSERT_GE(log_.layers.size(), 2u);
  EXPECT_EQ(log_.layers.front(), kFirstListed);
  EXPECT_EQ(log_.layers.back(), kDuplexOff);
}
}  // namespace
}  // namespace tqdx::test
