// Page 1011, the installable options, opened from the language module's
// layout with this DLL's extension modules: the option check list, the
// tray table and the controls of the selected tray.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/installable_options.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/pages/option_pages.h"
#include "code64/ui64/sheet/page_refresh.h"
#include "platform/user/resources.h"
#include "feature_page_fixture.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// The same number names the dialog template, the engine's current page and the descriptor looked
// up after opening, so OpenOptionPage works only while the three agree.
constexpr uint16_t kOptionPage = 1011;
constexpr uint16_t kOptionList = 2164;
constexpr uint16_t kTrayTable = 2166;
constexpr uint16_t kTrayPaper = 2168;
constexpr uint16_t kTrayMedia = 2170;
// A radio button's control id is also the value its item stores: orientation 0 of a tray shows as
// 2173 in wdmItem1637, orientation 1 as 2175.
constexpr uint16_t kFeedFirst = 2173;
constexpr uint16_t kFeedSecond = 2175;
constexpr uint16_t kTrayLock = 2551;
constexpr uint16_t kDefaultButton = 2176;

// The chapters module's re-check event.
constexpr uint32_t kChapterRecheckEvent = 11;
// UI values of paper sizes and media types (string ids).
constexpr ItemValue kPaperLegal = 52;
constexpr ItemValue kPaperA4 = 55;
constexpr ItemValue kPaperB5 = 58;
constexpr ItemValue kMediaPreprinted = 2206;
constexpr ItemValue kMediaThick = 2207;
constexpr ItemValue kMediaEnvelope = 2208;

// Pure colours that differ from one another, so that a single pixel read back from a surface tells
// which picture was drawn.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr int kRowHeight = 16;

// The model's trays as the tray table lists them, by their names' string
// ids: tray 1 (tray index 0), tray 2 (index 1) and the bypass tray (index
// 28, the multi tray); the table's item stores tray 1 as its tray value 2.
constexpr uint16_t kTray1 = 3;
constexpr uint16_t kTray2 = 5;
constexpr uint16_t kBypass = 4;
// Tests that read the item raw with Get compare with this stored value; those that read it with
// GetMapped compare with the string id, as for kTray2.
constexpr ItemValue kTray1Value = 2;

// Opens the page as a real dialog under a recording sheet and drives it with window messages.
// Tests set items first, call OpenOptionPage, and then compare three views of a value: the item,
// the control's window and, for drawn entries, the pixels.
class OptionPagesTest : public FeaturePageTest {
 protected:
  // The sheet is made here and the page only later, because its window is the parent the page is
  // created under and because tests must set their items before the page reads them.
  void SetUp() override {
    FeaturePageTest::SetUp();
    sheet_ = std::make_unique<RecordingSheet>(640, 480);
  }
  void TearDown() override {
    // The page goes before its parent sheet and before the base fixture, since its dialog
    // procedure still receives messages while the window is destroyed. IsWindow covers a page that
    // is already gone.
    if (page_window_ != nullptr && IsWindow(page_window_)) DestroyWindow(page_window_);
    sheet_.reset();
    FeaturePageTest::TearDown();
  }

  // Opens page 1011 as a page of the recording sheet.
  void OpenOptionPage() {
    // CreateDialogParamW runs WM_INITDIALOG before it returns and passes only the context, so the
    // page id must be in the engine by then.
    context_->state->engine.current_page_id = kOptionPage;
    page_window_ = CreateDialogParamW(GetResourceModule(context_), MAKEINTRESOURCEW(kOptionPage), sheet_->window(),
                                      DescriptionDialogProc, reinterpret_cast<LPARAM>(context_));
    ASSERT_NE(page_window_, nullptr);
    // Messages posted during the opening are handled here, so that tests see the controls in their
    // settled state.
    standin::ui::DispatchPending();
    page_ = Page(kOptionPage);
    ASSERT_NE(page_, nullptr);
    // Ctl goes through the descriptor and Window through the dialog handle; this check ties the
    // two to the same page.
    ASSERT_EQ(page_->window, page_window_);
  }

  // Gives the driver's own record of a control, which holds the greyed bits in its state; Window
  // gives the system's handle for the same id.
  DialogItem* Ctl(uint16_t id) { return ControlOf(page_, id); }
  HWND Window(uint16_t id) { return GetDlgItem(page_window_, id); }

  // The installed bit of tray index t.
  static ItemNumber Installed(uint32_t tray) { return GetTrayItem(TrayField::kInstalled, tray); }

  // Selects the option list's entry of the key and releases the mouse
  // over it, as a click does.
  void Select(LRESULT key) {
    const auto keys = ListData(Window(kOptionList));
    for (size_t i = 0; i < keys.size(); ++i) {
      // LB_SETCURSEL raises no notification, so moving the selection toggles nothing by itself.
      if (keys[i] == key) SendMessageW(Window(kOptionList), LB_SETCURSEL, i, 0);
    }
    // Reads the key back from the selected entry. If the key is not in the list, the loop selects
    // nothing and this comparison fails.
    ASSERT_EQ(SendMessageW(Window(kOptionList), LB_GETITEMDATA,
                           static_cast<WPARAM>(SendMessageW(Window(kOptionList), LB_GETCURSEL, 0, 0)), 0),
              key);
  }
  // Presses and releases the mouse over the key's entry.
  void Click(LRESULT key) {
    Select(key);
    HWND list = Window(kOptionList);
    // The press needs a point inside the entry in list coordinates. An entry from y 16 to 32, for
    // example, is pressed at y 24, two pixels in from its left edge.
    RECT entry{};
    SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(SendMessageW(list, LB_GETCURSEL, 0, 0)),
                 reinterpret_cast<LPARAM>(&entry));
    const LPARAM point = MAKELPARAM(entry.left + 2, (entry.top + entry.bottom) / 2);
    SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    // A list box captures the mouse on a press and lets it go on the release. The page must pass
    // both messages on to it, or the capture would stay behind.
    ASSERT_EQ(GetCapture(), list) << "the list box follows the press";
    SendMessageW(list, WM_LBUTTONUP, 0, point);
  }

  // Selects the tray table's row of the tray value, as the user does.
  void SelectTray(LPARAM tray_value) {
    // Finds the row by its tray value because its position depends on the fitted trays: the bypass
    // tray is row 2 while tray 2 is listed and row 1 when it is not.
    const std::vector<LPARAM> rows = TrayRows();
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] != tray_value) continue;
      LVITEMW state{};
      state.state = LVIS_SELECTED | LVIS_FOCUSED;
      // The mask limits the change to these two bits. The table reports the change to its parent,
      // which is how the page learns of the new tray.
      state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      SendMessageW(Window(kTrayTable), LVM_SETITEMSTATE, i, reinterpret_cast<LPARAM>(&state));
      return;
    }
    FAIL() << "no row for tray " << tray_value;
  }

  // Picks the combo box's entry of the value and tells the page.
  void ChooseInCombo(uint16_t id, LRESULT value) {
    HWND combo = Window(id);
    const auto entries = ComboData(combo);
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] != value) continue;
      SendMessageW(combo, CB_SETCURSEL, i, 0);
      // CB_SETCURSEL sends no CBN_SELCHANGE, so the notification a user's choice would cause is
      // sent by hand.
      SendMessageW(page_window_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
      return;
    }
    FAIL() << value << " is not offered by " << id;
  }

  // Draws one entry of a list through the page, into the surface.
  void DrawEntry(uint16_t id, UINT entry, ULONG_PTR data, PaintSurface& surface, UINT state) {
    // The entry's rectangle is the whole surface, so pixel positions in the tests are positions
    // within the entry. `data` is the tray's string id for the tray table and the option's key for
    // the option list.
    DRAWITEMSTRUCT item = DrawItemOf(Ctl(id), entry, ODA_DRAWENTIRE, state, surface.dc,
                                     RECT{0, 0, surface.width, surface.height}, data);
    item.CtlType = id == kTrayTable ? ODT_LISTVIEW : ODT_LISTBOX;
    // Sent to the page window instead of calling a draw function, so the page's own routing by
    // control id is exercised too.
    SendMessageW(page_window_, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&item));
  }

  // A solid 24-bit picture of the resource id in the module.
  static void AddPicture(HMODULE module, uint16_t id, COLORREF colour) {
    // Builds a packed DIB as a bitmap resource holds it: a 40-byte header, then the pixels, with
    // no file header. Eight pixels of three bytes make 24 bytes a row, already a multiple of four,
    // so no row padding is needed; the total is 40 + 192 = 232 bytes.
    constexpr int kSide = 8;
    std::vector<BYTE> dib(40, 0);
    // Writes a header field in little-endian order whatever the host's byte order is.
    const auto put32 = [&dib](size_t at, uint32_t value) {
      for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<BYTE>(value >> (8 * i));
    };
    put32(0, 40);
    put32(4, kSide);
    put32(8, kSide);
    // One plane and 24 bits per pixel. The fields left at zero mean uncompressed and without a
    // palette, so the pixels start right after the header.
    dib[12] = 1;
    dib[14] = 24;
    for (int row = 0; row < kSide; ++row) {
      for (int x = 0; x < kSide; ++x) {
        // DIB pixels are stored blue, green, red; kRed becomes the bytes 0, 0, 255.
        dib.push_back(GetBValue(colour));
        dib.push_back(GetGValue(colour));
        dib.push_back(GetRValue(colour));
      }
    }
    ASSERT_TRUE(standin::AddResource(module, RT_BITMAP, MAKEINTRESOURCEW(id), dib));
  }
  // The tray table's orientation pictures are looked up here, the option list's check pictures in
  // the neutral module. A picture added to the wrong one would not be drawn.
  HMODULE language_module() { return GetResourceModule(context_); }
  HMODULE neutral_module() { return GetNeutralResourceModule(context_); }

  // Loads the expected label from the same resources the page uses, so a test need not repeat the
  // wording.
  std::u16string StringOf(uint32_t id) {
    WCHAR text[64] = {};
    LoadResourceString(context_, id, text, 64, 0);
    return text;
  }

  // Returns the rows' tray string ids in display order, read from each row's parameter and not
  // from its text.
  std::vector<LPARAM> TrayRows() {
    std::vector<LPARAM> rows;
    HWND table = Window(kTrayTable);
    const auto count = static_cast<int>(SendMessageW(table, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      LVITEMW item{};
      item.mask = LVIF_PARAM;
      item.iItem = i;
      SendMessageW(table, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
      rows.push_back(item.lParam);
    }
    return rows;
  }

  std::unique_ptr<RecordingSheet> sheet_;
  HWND page_window_ = nullptr;
  // Null until OpenOptionPage has run; Ctl and Window are of use only after that.
  PageDescriptor* page_ = nullptr;
};

// ---------------------------------------------------------------- opening

TEST_F(OptionPagesTest, OpeningListsTheOptionsAndTheAllowedTraysWithTheFirstShown) {
  // Tray 2 is fitted, tray 3 is not; their installed bits say otherwise.
  Set(items::tdmSourceOptionType1Step, 1);
  Set(items::tdm1StepOptionNum, 1);
  Set(Installed(1), 0);
  Set(Installed(2), 1);
  // The three bits are set to the opposite of what the fitted units imply, so the values expected
  // below can come only from the opening itself.
  Set(Installed(28), 0);
  // The values of tray index 0, which the first allowed tray (tray 1) names.
  SetMapped(items::tdmTray1Paper, kPaperA4);
  SetMapped(items::tdmTray1Media, kMediaPreprinted);
  Set(items::tdmTrayOrient0, 1);
  Set(items::tdmTrayLock0, 1);
  OpenOptionPage();

  // The order is the page's own and not that of the keys: 146 comes before 145.
  EXPECT_EQ(ListData(Window(kOptionList)), (std::vector<LRESULT>{143, 144, 146, 145, 147}));
  EXPECT_EQ(TrayRows(), (std::vector<LPARAM>{kTray1, kTray2, kBypass}));
  EXPECT_EQ(Get(Installed(1)), 1u);
  EXPECT_EQ(Get(Installed(2)), 0u) << "an excluded tray is not installed";
  EXPECT_EQ(Get(Installed(28)), 1u);

  // Starting from -1 makes the search include row 0, so the answer 0 means that the first row is
  // selected.
  EXPECT_EQ(SendMessageW(Window(kTrayTable), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  EXPECT_EQ(Get(items::wdmItem1634), kTray1Value);
  EXPECT_EQ(Get(items::wdmItem1635), kPaperA4);
  EXPECT_EQ(ComboSelectionData(Window(kTrayPaper)), static_cast<LRESULT>(kPaperA4));
  EXPECT_EQ(Get(items::wdmItem1636), kMediaPreprinted);
  EXPECT_EQ(ComboSelectionData(Window(kTrayMedia)), static_cast<LRESULT>(kMediaPreprinted));
  // Orientation 1 of the tray shows as the second radio. The item and both buttons are checked,
  // since the buttons could be out of step with the item.
  EXPECT_EQ(Get(items::wdmItem1637), kFeedSecond);
  EXPECT_EQ(IsDlgButtonChecked(page_window_, kFeedSecond), BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(page_window_, kFeedFirst), BST_UNCHECKED);
  EXPECT_EQ(Get(items::wdmItem1640), 1u);
  EXPECT_EQ(IsDlgButtonChecked(page_window_, kTrayLock), BST_CHECKED);

  // Four columns of a quarter of the table each, under their headings.
  RECT client{};
  GetClientRect(Window(kTrayTable), &client);
  const std::u16string headings[] = {u"Tray", u"Paper size", u"Orientation", u"Media type"};
  for (int column = 0; column < 4; ++column) {
    WCHAR text[32] = {};
    LVCOLUMNW info{};
    info.mask = LVCF_TEXT | LVCF_WIDTH;
    info.pszText = text;
    info.cchTextMax = 32;
    ASSERT_TRUE(SendMessageW(Window(kTrayTable), LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(std::u16string(text), headings[column]);
    EXPECT_EQ(info.cx, client.right / 4);
  }
  // Asking for a column at index 4 must fail, which shows there are no more than four.
  EXPECT_FALSE(SendMessageW(Window(kTrayTable), LVM_GETCOLUMNW, 4, reinterpret_cast<LPARAM>(&client)));
}

// ---------------------------------------------------------------- the option list

TEST_F(OptionPagesTest, ClicksAndTheSpaceKeyToggleTheSelectedOption) {
  OpenOptionPage();
  // A value other than 0 beforehand, so that the reset after the click can be seen.
  Set(items::wdmItem1633, 145);
  Click(143);
  EXPECT_EQ(Get(items::tdmSourceOptionType1Step), 1u);
  EXPECT_EQ(Get(items::tdm1StepOptionNum), 1u);
  EXPECT_EQ(Get(items::wdmItem1633), 0u) << "the list's item goes back to 0";
  // The count is 1 after the first click, so opening the page did not mark the sheet as changed.
  EXPECT_EQ(sheet_->changed().size(), 1u);

  // Entries 143 and 144 share one pair of items: the type is 1 for both and the number is 1 or 2.
  // Turning one on therefore overwrites the other.
  Click(144);
  EXPECT_EQ(Get(items::tdm1StepOptionNum), 2u);
  EXPECT_FALSE(IsOptionRowOn(context_, FindOptionRow(143, GetModelCode()))) << "144 turns 143 off";
  EXPECT_TRUE(IsOptionRowOn(context_, FindOptionRow(144, GetModelCode())));

  Click(144);
  EXPECT_EQ(Get(items::tdmSourceOptionType1Step), 0u);
  EXPECT_EQ(Get(items::tdm1StepOptionNum), 0u) << "turned off, the unit's tray count is cleared";

  Select(146);
  SendMessageW(Window(kOptionList), WM_CHAR, u' ', 0);
  EXPECT_EQ(Get(items::tdmSourceOptionTypeDuplex), 1u);
  SendMessageW(Window(kOptionList), WM_CHAR, u'x', 0);
  EXPECT_EQ(Get(items::tdmSourceOptionTypeDuplex), 1u) << "only the space key toggles";
  // Three clicks and one space make four; the letter x adds nothing.
  EXPECT_EQ(sheet_->changed().size(), 4u);
  EXPECT_EQ(GetCapture(), nullptr) << "the list box let the mouse go after each click";
}

// The reset of the list's item and the notice to the sheet do not depend on an option having been
// toggled.
TEST_F(OptionPagesTest, AClickThatTogglesNothingStillResetsTheListAndMarksTheSheet) {
  OpenOptionPage();
  struct Case {
    const char* what;
    bool greyed;
    int entry;  // -1: none selected
  };
  const Case cases[] = {{"greyed list", true, 0}, {"no entry selected", false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t changed = sheet_->changed().size();
    DialogItem* list = Ctl(kOptionList);
    // Changes just the greyed bits and keeps the rest of the state; the second case also undoes
    // the greying of the first.
    list->state = static_cast<uint16_t>(c.greyed ? (list->state | kDialogItemGreyedMask)
                                                 : (list->state & ~kDialogItemGreyedMask));
    Set(items::wdmItem1633, 145);
    SendMessageW(Window(kOptionList), LB_SETCURSEL, static_cast<WPARAM>(c.entry), 0);
    // The release alone is the trigger, so no press is needed here.
    SendMessageW(Window(kOptionList), WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(Get(items::tdmSourceOptionType1Step), 0u);
    EXPECT_EQ(Get(items::tdm1StepOptionNum), 0u);
    EXPECT_EQ(Get(items::wdmItem1633), 0u);
    EXPECT_EQ(sheet_->changed().size(), changed + 1);
  }
}

TEST_F(OptionPagesTest, OnlyAToggleThatAsksForItRebuildsTheTrayTable) {
  OpenOptionPage();
  // With no feed unit set, tray 2 is not listed; this is the starting point for the rebuilds
  // below.
  ASSERT_EQ(TrayRows(), (std::vector<LPARAM>{kTray1, kBypass}));
  // Tray 2 becomes allowed: the duplex unit does not rebuild the table,
  // the feed unit does, and so does the default button.
  Set(items::tdmSourceOptionType1Step, 1);
  Set(items::tdm1StepOptionNum, 1);
  // The items now allow tray 2, yet the table keeps its two rows: the duplex entry toggles without
  // a rebuild.
  Click(146);
  EXPECT_EQ(TrayRows(), (std::vector<LPARAM>{kTray1, kBypass}));
  // The feed unit's own entry installs it (from off) and rebuilds.
  Set(items::tdmSourceOptionType1Step, 0);
  // The type was put back to 0 so that this click turns the unit on; from 1 it would turn it off
  // and tray 2 would not appear.
  Click(143);
  EXPECT_EQ(TrayRows(), (std::vector<LPARAM>{kTray1, kTray2, kBypass}));
  EXPECT_EQ(Get(Installed(1)), 1u);

  // Setting the item directly leaves the table as it was, so the row that disappears next is the
  // default button's doing.
  Set(items::tdmSourceOptionType1Step, 0);
  const size_t changed = sheet_->changed().size();
  SendMessageW(page_window_, WM_COMMAND, MAKEWPARAM(kDefaultButton, BN_CLICKED),
               reinterpret_cast<LPARAM>(Window(kDefaultButton)));
  EXPECT_EQ(TrayRows(), (std::vector<LPARAM>{kTray1, kBypass}));
  EXPECT_EQ(Get(Installed(1)), 0u);
  EXPECT_GT(sheet_->changed().size(), changed);
  // The rebuild drops the old rows and their selection, and the first row is selected again.
  EXPECT_EQ(SendMessageW(Window(kTrayTable), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 0);
  LVCOLUMNW column{};
  EXPECT_FALSE(SendMessageW(Window(kTrayTable), LVM_GETCOLUMNW, 4, reinterpret_cast<LPARAM>(&column)))
      << "a rebuild keeps the four columns";
}

// ---------------------------------------------------------------- the selected tray

TEST_F(OptionPagesTest, SelectingATrayShowsItsValuesAndRechecksTheChapters) {
  Set(items::tdmSourceOptionType1Step, 1);
  Set(items::tdm1StepOptionNum, 1);
  // Translates the listed string id into the tray index that the per-tray items are numbered by: 5
  // becomes 1.
  const uint32_t tray = GetListedTrayIndex(context_, kTray2);
  SetMapped(GetTrayItem(TrayField::kPaper, tray), kPaperLegal);
  SetMapped(GetTrayItem(TrayField::kMedia, tray), kMediaThick);
  // Tray 1 gets orientation 1 and lock 1 while tray 2 keeps 0 for both, so the radios and the lock
  // box must change when the selection moves.
  Set(items::tdmTrayOrient0, 1);
  Set(items::tdmTrayLock0, 1);
  OpenOptionPage();
  ASSERT_EQ(Get(items::wdmItem1637), kFeedSecond);
  // Counted after the opening, so that events raised by the opening do not pass for the
  // selection's.
  const int rechecks = Heard().EventsOf(kChapterRecheckEvent);

  SelectTray(kTray2);
  EXPECT_GT(Heard().EventsOf(kChapterRecheckEvent), rechecks);
  EXPECT_EQ(GetMapped(items::wdmItem1634), kTray2);
  EXPECT_EQ(Get(items::wdmItem1635), kPaperLegal);
  EXPECT_EQ(ComboSelectionData(Window(kTrayPaper)), static_cast<LRESULT>(kPaperLegal));
  EXPECT_EQ(Get(items::wdmItem1636), kMediaThick);
  EXPECT_EQ(Get(items::wdmItem1637), kFeedFirst);
  EXPECT_EQ(IsDlgButtonChecked(page_window_, kFeedFirst), BST_CHECKED);
  EXPECT_EQ(Get(items::wdmItem1640), 0u);
  EXPECT_EQ(IsDlgButtonChecked(page_window_, kTrayLock), BST_UNCHECKED);
  // Had the newly shown orientation been stored into the tray selected before, this would have
  // become 0.
  EXPECT_EQ(Get(items::tdmTrayOrient0), 1u) << "showing a tray changes no tray";
}

// Each control writes to the tray selected in the table, so the test selects tray 2 and at the end
// checks that tray 1 is untouched.
TEST_F(OptionPagesTest, TheTrayControlsStoreIntoTheSelectedTray) {
  Set(items::tdmSourceOptionType1Step, 1);
  Set(items::tdm1StepOptionNum, 1);
  OpenOptionPage();
  SelectTray(kTray2);
  const uint32_t tray = GetListedTrayIndex(context_, kTray2);

  ChooseInCombo(kTrayPaper, kPaperB5);
  EXPECT_EQ(GetMapped(GetTrayItem(TrayField::kPaper, tray)), kPaperB5);
  ChooseInCombo(kTrayMedia, kMediaEnvelope);
  EXPECT_EQ(GetMapped(GetTrayItem(TrayField::kMedia, tray)), kMediaEnvelope);

  CheckDlgButton(page_window_, kTrayLock, BST_CHECKED);
  // CheckDlgButton changes only the button's look, so the click's notification has to follow it.
  SendMessageW(page_window_, WM_COMMAND, MAKEWPARAM(kTrayLock, BN_CLICKED), reinterpret_cast<LPARAM>(Window(kTrayLock)));
  EXPECT_EQ(Get(GetTrayItem(TrayField::kLock, tray)), 1u);

  const size_t changed = sheet_->changed().size();
  // Both radios are set by hand, because CheckDlgButton does not clear the other button of a
  // group.
  CheckDlgButton(page_window_, kFeedFirst, BST_UNCHECKED);
  CheckDlgButton(page_window_, kFeedSecond, BST_CHECKED);
  SendMessageW(page_window_, WM_COMMAND, MAKEWPARAM(kFeedSecond, BN_CLICKED),
               reinterpret_cast<LPARAM>(Window(kFeedSecond)));
  EXPECT_EQ(Get(items::wdmItem1637), kFeedSecond);
  EXPECT_EQ(Get(GetTrayItem(TrayField::kOrientation, tray)), 1u);
  EXPECT_GT(sheet_->changed().size(), changed);

  // The first tray kept its own values.
  EXPECT_EQ(Get(items::tdmTrayOrient0), 0u);
  EXPECT_EQ(Get(items::tdmTrayLock0), 0u);
  EXPECT_NE(GetMapped(items::tdmTray1Paper), kPaperB5);
}

// Refreshing the page's controls carries the radios' item into the selected tray's orientation:
// 2175 stores 1, 2173 stores 0, and a value that is neither leaves the orientation as it was.
TEST_F(OptionPagesTest, APaintOfTheFeedRadiosStoresOnlyAChoiceOfOneOfThem) {
  OpenOptionPage();
  // The stores below go to the selected tray; with tray 1 selected that is tdmTrayOrient0.
  ASSERT_EQ(Get(items::wdmItem1634), kTray1Value);
  struct Case {
    const char* what;
    ItemValue radio_value;
    ItemValue orientation_before;
    ItemValue orientation_after;
  };
  const Case cases[] = {
      {"the second radio", kFeedSecond, 0, 1},
      {"the first radio", kFeedFirst, 1, 0},
      {"neither radio", 0, 1, 1},
      {"neither radio, the other way", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(items::wdmItem1637, c.radio_value);
    // The radio cases start from the opposite orientation, so a store shows. The cases without a
    // choice run from 1 and from 0, so 0 is shown not to count as either radio.
    Set(items::tdmTrayOrient0, c.orientation_before);
    RefreshPageControls(context_, page_, 1);
    EXPECT_EQ(Get(items::tdmTrayOrient0), c.orientation_after);
  }
}

// ---------------------------------------------------------------- drawing

TEST_F(OptionPagesTest, TrayRowsSwapTheirOrientationPicturesWithTheFeedType) {
  AddPicture(language_module(), 6193, kRed);
  AddPicture(language_module(), 6194, kBlue);
  // The paper feed unit fits tray 2, the table's second row.
  Set(items::tdmSourceOptionType1Step, 1);
  Set(items::tdm1StepOptionNum, 1);
  OpenOptionPage();
  struct Case {
    ItemValue orientation;
    ItemValue feed_type;
    COLORREF picture;
  };
  // The picture depends on whether orientation and feed type are equal: 0 and 0, or 1 and 1, give
  // 6194 (blue), while 0 and 1, or 1 and 0, give 6193 (red).
  const Case cases[] = {{0, 0, kBlue}, {1, 0, kRed}, {0, 1, kRed}, {1, 1, kBlue}};
  const int width = static_cast<int>(SendMessageW(Window(kTrayTable), LVM_GETCOLUMNWIDTH, 0, 0));
  ASSERT_GT(width, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << ", feed type " << c.feed_type);
    Set(items::tdmTrayOrient0 + 1, c.orientation);
    Set(items::tdmMachineTypeFeed, c.feed_type);
    // The columns are equally wide, so four times the first column's width covers a whole row.
    PaintSurface surface(4 * width, kRowHeight);
    ClearDrawCalls();
    DrawEntry(kTrayTable, 1, kTray2, surface, 0);
    // Just inside the third column, which starts at two column widths and holds the orientation
    // picture.
    EXPECT_EQ(surface.At(2 * width + 1, 1), c.picture);
  }
  // The texts: the tray, its paper size and its media type.
  SetMapped(items::tdmTray1Paper + 1, kPaperA4);
  SetMapped(items::tdmTray1Media + 1, kMediaThick);
  PaintSurface surface(4 * width, kRowHeight);
  ClearDrawCalls();
  DrawEntry(kTrayTable, 1, kTray2, surface, ODS_SELECTED);
  std::vector<std::u16string> texts;
  for (const DrawCall& call : CallsNamed("ExtTextOutW")) {
    texts.push_back(call.text);
    EXPECT_EQ(call.colour, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  // Three texts for four columns: the orientation column has a picture and no text.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"Tray 2", u"A4", StringOf(kMediaThick)}));
}

TEST_F(OptionPagesTest, OptionRowsDrawTheirCheckPictureGreyedOrNot) {
  // The four pictures stand for off, off and greyed, on, and on and greyed, in the order of their
  // ids.
  AddPicture(neutral_module(), 7001, kRed);
  AddPicture(neutral_module(), 7002, kGreen);
  AddPicture(neutral_module(), 7003, kBlue);
  AddPicture(neutral_module(), 7004, kYellow);
  OpenOptionPage();
  struct Case {
    const char* what;
    ULONG_PTR key;
    bool on;
    bool list_greyed;
    ItemValue remote;
    COLORREF picture;
    int background;
  };
  const Case cases[] = {
      {"off", 146, false, false, 0, kRed, COLOR_WINDOW},
      {"on", 146, true, false, 0, kBlue, COLOR_WINDOW},
      {"off, list greyed", 146, false, true, 0, kGreen, COLOR_BTNFACE},
      {"on, list greyed", 146, true, true, 0, kYellow, COLOR_BTNFACE},
      {"remote option without the remote unit", 286, false, false, 0, kGreen, COLOR_BTNFACE},
      {"remote option with it", 286, false, false, 1, kRed, COLOR_WINDOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Option 146 is on or off by the duplex item. Option 286 depends on the remote item as well:
    // while that is 0 its row is drawn greyed even though the list is not.
    Set(items::tdmSourceOptionTypeDuplex, c.on ? 1 : 0);
    Set(items::tdmOutputOptionTypeRemote, c.remote);
    DialogItem* list = Ctl(kOptionList);
    list->state = static_cast<uint16_t>(c.list_greyed ? (list->state | kDialogItemGreyedMask)
                                                      : (list->state & ~kDialogItemGreyedMask));
    PaintSurface surface(200, kRowHeight);
    // The entry index stays 0 while the key changes, since the key passed as the entry's data
    // decides what is drawn.
    DrawEntry(kOptionList, 0, c.key, surface, 0);
    EXPECT_EQ(surface.At(1, 1), c.picture);
    // The far right edge lies clear of the picture and the text, so it shows the row's background.
    EXPECT_EQ(surface.At(199, kRowHeight / 2), GetSysColor(c.background));
  }
}

}  // namespace
}  // namespace tqdx::test
