// The stamp editor and font lists on the model's own pages: the stamp list
// of the Edit page, choosing, deleting, creating and editing stamps through
// their dialogs, the greying of the stamp buttons, the font lists with
// their fallbacks and Default buttons, and the margin dialogs.
#include "code64/ui64/pages/stamp_pages.h"

#include <string>
#include <utility>
#include <vector>

#include "code64/common/core/devmode_history.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/store/quality_sets.h"
#include "code64/ui64/pages/font_lists.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/illustration.h"
#include "code64/ui64/sheet/sub_dialogs.h"
#include "feature_page_fixture.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

namespace ui = standin::ui;

// Stamps, font lists and margin dialogs are exercised by calling the page hooks directly on the
// model's pages. The stamp tests share three places that must agree: the store in the settings
// ini, the current settings items, and the combo box of the Edit page, whose selection and item
// data are positions in the store. A test fills the store first, then opens the page so the list
// is read from it, and then sends a command. Clicks and typing for a message box or dialog are
// queued before the command, because the command does not return until the box or dialog has
// closed.
constexpr uint16_t kEdit = 1003;
constexpr uint16_t kMarginPage = 1024;
constexpr uint16_t kCopyPattern = 4017;
constexpr uint16_t kPerfectBind = 4035;
constexpr uint16_t kCheck = 2088;
constexpr uint16_t kBox = 2089;
constexpr uint16_t kEditStamp = 2090;
constexpr uint16_t kNewText = 2091;
constexpr uint16_t kNewImage = 2092;
constexpr uint16_t kNewOverlay = 2407;
constexpr uint16_t kDelete = 2406;
constexpr uint16_t kHeaderFooterFont = 2647;
constexpr uint16_t kCopyPatternFontList = 2948;

// Kind 1 keeps its name in the character name item, kinds 2 and 3 in the image name item.
struct Stamp {
  ItemValue kind;
  std::u16string name;
};

std::u16string Name(const char* prefix, int n) {
  // Widens byte by byte, which is right for plain ASCII names only.
  const std::string text = prefix + std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

// Prepares a data folder and a known set of installed faces, and wraps the hook calls and list
// reads that the tests share.
class StampPagesTest : public FeaturePageTest {
 protected:
  void SetUp() override {
    FeaturePageTest::SetUp();
    if (HasFatalFailure()) return;
    // The stamps live in the settings ini of the printer's data root.
    WCHAR root[MAX_PATH] = {};
    ASSERT_GT(GetDataRootFolder(root, MAX_PATH, context_), 0);
    // The folder has to exist before a stamp can be saved into its ini. The result is ignored,
    // since the call also fails when the folder is already there.
    CreateDirectoryW(root, nullptr);
    // Faces of the desktop beside the font folder's: the default face, a
    // face of our own, a vertical face and a raster face.
    standin::gdi::AddFontFamily(u"Arial", TRUETYPE_FONTTYPE);
    standin::gdi::AddFontFamily(u"Zeta Sans", TRUETYPE_FONTTYPE);
    standin::gdi::AddFontFamily(u"@Zeta Sans", TRUETYPE_FONTTYPE);
    standin::gdi::AddFontFamily(u"Fixedsys", RASTER_FONTTYPE);
  }
  void TearDown() override {
    FeaturePageTest::TearDown();
  }

  // The store holds these stamps and nothing else.
  void MakeStamps(const std::vector<Stamp>& stamps) {
    // Stamps are saved from the current settings: each turn writes kind and name into the items
    // and SaveStamp copies them to slot n. Afterwards the settings still hold the last stamp, so a
    // test that cares about them sets its own values after this call.
    SetStampCount(context_, 0);
    for (size_t n = 0; n < stamps.size(); ++n) {
      Set(items::tdmWmKind, stamps[n].kind);
      // The name has to go to the item that belongs to the kind; the other name item keeps what it
      // held before.
      SetItemTextByNumber(context_, stamps[n].kind == 1 ? items::wdmWmCharName : items::wdmWmImageName,
                          stamps[n].name.c_str());
      ASSERT_NE(SaveStamp(context_, static_cast<int32_t>(n)), 0);
    }
  }
  // Text stamps "S0" .. in the store.
  void MakeTextStamps(int count) {
    std::vector<Stamp> stamps;
    for (int n = 0; n < count; ++n) stamps.push_back({1, Name("S", n)});
    MakeStamps(stamps);
  }
  // The names of the stored stamps, read without disturbing the settings.
  std::vector<std::u16string> StoredNames() {
    std::vector<std::u16string> names;
    // Reading a stamp means applying it over the settings, so these are pushed first and restored
    // after the loop. Without that pair, every check of the current items after this call would
    // see the last stamp.
    EXPECT_TRUE(PushDevmodeHistory(context_));
    for (int32_t n = 0; n < GetStampCount(context_); ++n) {
      ApplyStamp(context_, n);
      // The kind is read after ApplyStamp, because the stamp just applied decides which item holds
      // its name.
      names.push_back(GetItemTextByNumber(context_, Get(items::tdmWmKind) == 1 ? items::wdmWmCharName
                                                                                : items::wdmWmImageName));
    }
    RestoreDevmodeHistory(context_, 1);
    return names;
  }

  // A model page opened bare and bound as the engine binds it.
  PageDescriptor* OpenModelPage(uint16_t page_id, HWND parent = nullptr) {
    PageDescriptor* page = Page(page_id);
    EXPECT_NE(page, nullptr);
    if (page == nullptr) return nullptr;
    // The window comes first, then the binding of the controls to their items, then the page is
    // made current. The null return above lets the caller's assertion end the test.
    OpenPage(page, parent);
    BindDialogItems(context_);
    MakeCurrent(page);
    return page;
  }
  // The Edit page with its stamp list filled.
  PageDescriptor* OpenEdit() {
    PageDescriptor* page = OpenModelPage(kEdit);
    // Filling happens here, from the store as it is at this moment. Stamps made after the page was
    // opened are not in the list.
    if (page != nullptr) InitControlByType(context_, page, ControlOf(page, kBox));
    return page;
  }
  HWND Box(PageDescriptor* page) { return ControlOf(page, kBox)->window; }
  // Chooses entry n of the stamp list as the user does.
  void Choose(PageDescriptor* page, int n) {
    // CB_SETCURSEL sends no notification to the parent, so the selection change is reported by
    // hand. Tests that use the message alone get a list whose selection the settings do not follow
    // yet.
    SendMessageW(Box(page), CB_SETCURSEL, static_cast<WPARAM>(n), 0);
    EXPECT_EQ(Command(page, kBox, CBN_SELCHANGE), 1);
  }

  // Calls the hook as the engine would for a command of this control. An answer of 1 means the
  // hook dealt with it, 0 that it is left to the engine.
  LONG_PTR Command(PageDescriptor* page, uint16_t control_id, WORD notification = BN_CLICKED) {
    return StampItemHook(context_, page, ControlOf(page, control_id), WM_COMMAND, MAKEWPARAM(control_id, notification),
                         0, nullptr);
  }
  LONG_PTR Init(PageDescriptor* page, uint16_t control_id) {
    return StampItemHook(context_, page, ControlOf(page, control_id), WM_INITDIALOG, 0, 0, nullptr);
  }

  static std::vector<std::u16string> Entries(HWND combo) {
    std::vector<std::u16string> texts;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      WCHAR text[kScratchTextChars] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      texts.push_back(text);
    }
    return texts;
  }
  // The item data expected of a list with this many entries: 0, 1, 2 and so on. After a deletion
  // this shows that the entries behind the gap were renumbered.
  static std::vector<LRESULT> Positions(size_t count) {
    std::vector<LRESULT> positions;
    for (size_t i = 0; i < count; ++i) positions.push_back(static_cast<LRESULT>(i));
    return positions;
  }

  std::u16string Text(UINT string_id) {
    std::vector<WCHAR> text(kScratchTextChars, 0);
    // Loads the text by its number at run time, so the comparisons do not depend on the wording of
    // a message.
    LoadResourceString(context_, string_id, text.data(), kScratchTextChars, 0);
    return text.data();
  }
  // Gives an empty text when no box has been shown, so a missing box fails the comparison and does
  // not read past an empty list.
  std::u16string LastBoxText() { return ui::MessageBoxes().empty() ? u"" : ui::MessageBoxes().back().text; }
  // Whether a stamp dialog opened (the engine reports each one's outcome).
  bool DialogOpened() {
    // Counts over the whole log, so a test that opened a dialog earlier has to clear the events
    // before asking.
    return Heard().EventsOf(kEventSubDialogAccepted) + Heard().EventsOf(kEventSubDialogCancelled) > 0;
  }
};

// ---------------------------------------------------------------- the stamp list

TEST_F(StampPagesTest, TheListNamesEachStampByItsKindAndLeavesTheSettingsAsTheyWere) {
  MakeStamps({{1, u"Draft"}, {2, u"Logo"}, {3, u"Form"}, {1, u"Bad"}});
  // A stamp whose kind in the ini is none of the three stays in the list.
  WCHAR section[32] = {};
  FormatStampKey(section, 3, 0, context_);
  // Written straight into the ini to get a kind that is none of 1, 2 and 3. The stored name is
  // still there, but the list shows the error text in its place.
  WriteIniString(section, u"tdmWmKind", u"7", GetSettingsIniPath(context_));
  // Three values unlike those of the last saved stamp. Filling the list reads every stamp, and
  // these checks notice if it leaves one of them applied.
  Set(items::tdmWmID, 1);
  Set(items::tdmWmKind, 2);
  SetItemTextByNumber(context_, items::wdmWmCharName, u"Current");

  PageDescriptor* page = OpenEdit();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Entries(Box(page)), (std::vector<std::u16string>{u"Draft", u"Logo", u"Form", u"read error"}));
  EXPECT_EQ(ComboData(Box(page)), Positions(4));
  // The selection follows tdmWmID.
  EXPECT_EQ(ComboSelection(Box(page)), 1);
  EXPECT_EQ(Get(items::tdmWmID), 1u);
  EXPECT_EQ(Get(items::tdmWmKind), 2u);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmWmCharName), u"Current");

  // The list is filled once per page: a second opening keeps it.
  SendMessageW(Box(page), CB_DELETESTRING, 3, 0);
  EXPECT_EQ(Init(page, kBox), 1);
  // Three entries mean no refill: the deleted one has not come back. A list that has been emptied
  // is filled again, as the next step relies on.
  EXPECT_EQ(Entries(Box(page)).size(), 3u);

  // The unreadable stamp opens no dialog when edited and is not rewritten.
  SendMessageW(Box(page), CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(Init(page, kBox), 1);
  Choose(page, 3);
  EXPECT_EQ(Command(page, kEditStamp), 1);
  EXPECT_FALSE(DialogOpened());
  EXPECT_EQ(GetStampCount(context_), 4);
  // Still 7, so the edit command did not write the stamp back under another kind.
  EXPECT_EQ(ReadIniInt(section, u"tdmWmKind", 0, GetSettingsIniPath(context_)), 7u);
}

TEST_F(StampPagesTest, ChoosingAStampOrSwitchingStampsOnAppliesTheChosenStamp) {
  MakeStamps({{1, u"Draft"}, {2, u"Logo"}, {3, u"Form"}});
  Set(items::tdmWmID, 0);
  PageDescriptor* page = OpenEdit();
  ASSERT_NE(page, nullptr);
  Choose(page, 2);
  EXPECT_EQ(Get(items::tdmWmID), 2u);
  EXPECT_EQ(Get(items::tdmWmKind), 3u);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmWmImageName), u"Form");

  // Ticking stamp printing applies the stamp the list shows.
  Set(items::tdmFuncSelectWaterMark, 0);
  // Moves the selection without a notification. The settings still hold stamp 2, and only the tick
  // can bring in stamp 1.
  SendMessageW(Box(page), CB_SETCURSEL, 1, 0);
  // The box has to be ticked before the command is sent, because the hook compares the state of
  // the window with the item.
  SendMessageW(ControlOf(page, kCheck)->window, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_EQ(Command(page, kCheck), 1);
  EXPECT_EQ(Get(items::tdmFuncSelectWaterMark), 1u);
  EXPECT_EQ(Get(items::tdmWmID), 1u);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmWmImageName), u"Logo");
  // A tick that matches the item is left to the engine.
  EXPECT_EQ(Command(page, kCheck), 0);
}

// The page's Default button runs its rules, then applies the stamp they
// leave in tdmWmID; an index past the list applies nothing.
TEST_F(StampPagesTest, ThePageDefaultButtonAppliesTheStampItNames) {
  MakeStamps({{1, u"Draft"}, {2, u"Logo"}, {3, u"Form"}});
  PageDescriptor* page = OpenEdit();
  ASSERT_NE(page, nullptr);
  // Index 2 exists, so its name replaces the marker text "Edited". Index 7 lies past the three
  // stamps, so the marker has to survive.
  for (auto [id, name] : {std::pair<ItemValue, std::u16string>{2, u"Form"}, {7, u"Edited"}}) {
    Set(items::tdmWmID, id);
    Set(items::tdmWmKind, 3);
    SetItemTextByNumber(context_, items::wdmWmImageName, u"Edited");
    EXPECT_EQ(Command(page, 2093), 1);
    EXPECT_EQ(GetItemTextByNumber(context_, items::wdmWmImageName), name) << id;
  }
}

// ---------------------------------------------------------------- delete

TEST_F(StampPagesTest, DeletingAStampPastTheFirstFiveMovesTheLaterOnesDown) {
  struct Case {
    const char* what;
    int chosen;  // -1: no selection
    // 0 means that no click is queued: that box has nothing but an OK button.
    int answer;
    UINT message;
    std::vector<std::u16string> names;
    int shown;
    ItemValue printing;
  };
  const std::vector<std::u16string> all{u"S0", u"S1", u"S2", u"S3", u"S4", u"S5", u"S6"};
  // Taking out 5 of 7 moves S6 into place 5, and the selection stays at 5. Taking out 6 leaves no
  // stamp in that place, so the choice falls back to 0. Both successful deletions switch stamp
  // printing off, while the refused and the cancelled ones leave it at 1.
  for (const Case& c : {
           Case{"stamp 5 of 7", 5, IDOK, 10029, {u"S0", u"S1", u"S2", u"S3", u"S4", u"S6"}, 5, 0},
           Case{"the last of 7", 6, IDOK, 10029, {u"S0", u"S1", u"S2", u"S3", u"S4", u"S5"}, 0, 0},
           Case{"cancelled", 5, IDCANCEL, 10029, all, 5, 1},
           Case{"stamp 4 is kept", 4, 0, 10041, all, 4, 1},
           Case{"no selection", -1, 0, 10041, all, -1, 1},
       }) {
    SCOPED_TRACE(c.what);
    MakeTextStamps(7);
    Set(items::tdmWmID, 0);
    PageDescriptor* page = OpenEdit();
    ASSERT_NE(page, nullptr);
    if (c.chosen >= 0) {
      Choose(page, c.chosen);
    } else {
      // Clears the selection without telling the hook, which then has to ask the list itself when
      // Delete is pressed.
      SendMessageW(Box(page), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
    Set(items::tdmFuncSelectWaterMark, 1);
    const size_t boxes = Boxes();
    // Queued beforehand, because the message box is modal and Command returns only after it has
    // been answered.
    if (c.answer != 0) ui::Click(ui::Control(c.answer));
    EXPECT_EQ(Command(page, kDelete), 1);
    ASSERT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(LastBoxText(), Text(c.message));
    EXPECT_EQ(ui::MessageBoxes().back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    // The low four bits of the type hold the button set. A refusal offers OK alone, a question OK
    // and Cancel.
    EXPECT_EQ(ui::MessageBoxes().back().type & 0xF, static_cast<UINT>(c.message == 10041 ? MB_OK : MB_OKCANCEL));
    EXPECT_EQ(StoredNames(), c.names);
    EXPECT_EQ(Entries(Box(page)), c.names);
    EXPECT_EQ(ComboData(Box(page)), Positions(c.names.size()));
    EXPECT_EQ(ComboSelection(Box(page)), c.shown);
    // Guards the casts below: with no selection, shown is -1 and would index far outside the
    // names.
    if (c.shown >= 0) {
      EXPECT_EQ(Get(items::tdmWmID), static_cast<ItemValue>(c.shown));
      EXPECT_EQ(GetItemTextByNumber(context_, items::wdmWmCharName), c.names[static_cast<size_t>(c.shown)]);
    }
    EXPECT_EQ(Get(items::tdmFuncSelectWaterMark), c.printing);
  }
}

TEST_F(StampPagesTest, DeletingAsksOfOverlaysWhenTheOverlayButtonIsExcluded) {
  MakeTextStamps(6);
  PageDescriptor* page = OpenEdit();
  ASSERT_NE(page, nullptr);
  Choose(page, 5);
  // Bit 0 of state is the excluded mark; greying uses bit 2.
  ControlOf(page, kNewOverlay)->state = 1;  // excluded by the rules
  ui::Click(ui::Control(IDCANCEL));
  EXPECT_EQ(Command(page, kDelete), 1);
  // The question is 10063 where 10029 is asked otherwise, and cancelling it keeps the six stamps.
  EXPECT_EQ(LastBoxText(), Text(10063));
  EXPECT_EQ(GetStampCount(context_), 6);
}

// ---------------------------------------------------------------- new and edit

// The first stamp of an empty store: the text-stamp dialog opens on empty
// fields with its own face, and what it accepts becomes stamp 0.
TEST_F(StampPagesTest, TheFirstNewTextStampBecomesStampZero) {
  // The dialog's face is a TrueType face here, so its font list keeps it.
  standin::gdi::AddFontFamily(u"MS Shell Dlg", TRUETYPE_FONTTYPE);
  SetStampCount(context_, 0);
  // Leftovers on purpose. The dialog must open with an empty name although the settings hold
  // "Old", and the flag below must change from 1 to 0.
  SetItemTextByNumber(context_, items::wdmWmCharName, u"Old");
  SetItemTextByNumber(context_, items::wdmWmChar, u"OLD");
  Set(items::wdmWorkFuncValidDefaultStamp, 1);
  PageDescriptor* page = OpenEdit();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Entries(Box(page)).empty());
  // Nothing to edit in an empty list.
  EXPECT_EQ(Command(page, kEditStamp), 1);
  EXPECT_FALSE(DialogOpened());

  // Starts as something other than the expected empty text, so the check also fails if the step
  // inside the dialog never runs.
  std::u16string name_at_start = u"?";
  std::u16string face_at_start;
  // -1 has every bit set, including 0x20000000, so this check too fails if the step never runs.
  int32_t pending_at_start = -1;
  // Runs while the dialog is open, before the queued typing. The captured locals are still alive
  // then, since the dialog closes before Command returns.
  ui::Run([&] {
    name_at_start = GetItemTextByNumber(context_, items::wdmWmCharName);
    face_at_start = GetItemTextByNumber(context_, items::wdmWmFontName);
    pending_at_start = GetPendingEvents(context_);
  });
  ui::Focus(ui::Control(2310));
  ui::Type(u"DRAFT");
  ui::Focus(ui::Control(2312));
  ui::Type(u"DRAFT");
  ui::Click(ui::Control(IDOK));
  // Opens the dialog, in which the queued steps are played, and returns after OK has stored the
  // stamp and updated the list.
  EXPECT_EQ(Command(page, kNewText), 1);
  EXPECT_EQ(ui::Failure(), "");
  EXPECT_EQ(name_at_start, u"");
  EXPECT_EQ(face_at_start, u"MS Shell Dlg") << "the dialog's own face";
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmWmFontName), u"MS Shell Dlg");
  EXPECT_EQ(pending_at_start & 0x20000000, 0) << "the request was taken";

  EXPECT_EQ(GetStampCount(context_), 1);
  EXPECT_EQ(StoredNames(), std::vector<std::u16string>{u"DRAFT"});
  EXPECT_EQ(Entries(Box(page)), std::vector<std::u16string>{u"DRAFT"});
  EXPECT_EQ(ComboSelection(Box(page)), 0);
  EXPECT_EQ(Get(items::tdmWmID), 0u);
  EXPECT_EQ(Get(items::tdmWmKind), 1u);
  EXPECT_EQ(Get(items::wdmWorkFuncValidDefaultStamp), 0u);
  EXPECT_EQ(GetItemTextByNumber(context_, items::wdmWmChar), u"DRAFT");
}

// Each button opens its dialog, has text typed into it and is cancelled. Store, list, selection
// and settings must then be as before.
TEST_F(StampPagesTest, ACancelledDialogChangesNothing) {
  for (uint16_t button : {kNewText, kNewImage, kNewOverlay, kEditStamp}) {
    SCOPED_TRACE(button);
    MakeStamps({{1, u"T0"}, {2, u"I1"}});
    PageDescriptor* page = OpenEdit();
    ASSERT_NE(page, nullptr);
    Choose(page, 1);
    const std::u16string before = GetItemTextByNumber(context_, items::wdmWmImageName);
    bool typed = false;
    ui::Run([&] {
      // The edit button falls through to 1023, the same dialog as for a new image, because the
      // chosen stamp 1 is of kind 2.
      const uint16_t dialog = button == kNewText ? 1022 : button == kNewOverlay ? 1037 : 1023;
      const uint16_t field = button == kNewText ? 2310 : button == kNewOverlay ? 2586 : 2339;
      typed = SetDlgItemTextW(Page(dialog)->window, field, u"Typed") != FALSE;
    });
    ui::Click(ui::Control(IDCANCEL));
    // The log runs on across the four turns; clearing it makes the count of one cancelled dialog
    // belong to this button.
    Heard().events.clear();
    EXPECT_EQ(Command(page, button), 1);
    EXPECT_EQ(ui::Failure(), "");
    EXPECT_EQ(Heard().EventsOf(kEventSubDialogCancelled), 1);
    // Without this the test could pass although nothing had been typed, and so nothing had to be
    // undone.
    EXPECT_TRUE(typed);
    EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"T0", u"I1"}));
    EXPECT_EQ(Entries(Box(page)), (std::vector<std::u16string>{u"T0", u"I1"}));
    EXPECT_EQ(ComboSelection(Box(page)), 1);
    EXPECT_EQ(GetItemTextByNumber(context_, items::wdmWmImageName), before);
    EXPECT_EQ(Get(items::tdmWmKind), 2u);
  }
}

// Editing the chosen stamp: its kind's dialog opens under the edit title,
// and the stamp is rewritten in its place under its new name.
TEST_F(StampPagesTest, EditingRewritesTheChosenStampInItsPlace) {
  MakeStamps({{1, u"T0"}, {1, u"T1"}, {2, u"I2"}, {1, u"T3"}});
  PageDescriptor* page = OpenEdit();
  ASSERT_NE(page, nullptr);
  Choose(page, 1);
  // Set to the opposite of what is expected: accepting an edit turns the flag to 1, while
  // accepting a new stamp leaves it at 0.
  Set(items::wdmWorkFuncValidDefaultStamp, 0);
  std::u16string title;
  ui::Run([&] {
    HWND dialog = Page(1022)->window;
    WCHAR text[kScratchTextChars] = {};
    GetWindowTextW(dialog, text, kScratchTextChars);
    title = text;
    // Changes the name alone. It is written from inside the open dialog, before the queued OK
    // takes it over.
    SetDlgItemTextW(dialog, 2310, u"Renamed");
  });
  ui::Click(ui::Control(IDOK));
  EXPECT_EQ(Command(page, kEditStamp), 1);
  EXPECT_EQ(ui::Failure(), "");
  // Needed because the title is compared with this text; two empty texts would be equal and prove
  // nothing.
  EXPECT_FALSE(Text(5005).empty());
  EXPECT_EQ(title, Text(5005));
  EXPECT_EQ(Get(items::wdmWorkFuncValidDefaultStamp), 1u);
  EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"T0", u"Renamed", u"I2", u"T3"}));
  EXPECT_EQ(Entries(Box(page)), (std::vector<std::u16string>{u"T0", u"Renamed", u"I2", u"T3"}));
  EXPECT_EQ(ComboData(Box(page)), Positions(4));
  EXPECT_EQ(ComboSelection(Box(page)), 1);
  EXPECT_EQ(Get(items::tdmWmID), 1u);
}

// Without a chosen stamp the edit button does nothing: no dialog opens,
// and neither the first stamp nor any other is deleted or written.
TEST_F(StampPagesTest, EditingWithoutAChosenStampDoesNothing) {
  MakeTextStamps(3);
  PageDescriptor* page = OpenEdit();
  ASSERT_NE(page, nullptr);
  SendMessageW(Box(page), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  // Waits for a dialog that should not open. If one did, it would be accepted at once, and the
  // checks would show the damage instead of the test hanging.
  ui::Click(ui::Control(IDOK));
  EXPECT_EQ(Command(page, kEditStamp), 1);
  // Takes back the click that nobody used, so that it is not played in a later dialog.
  ui::ClearSteps();
  EXPECT_FALSE(DialogOpened());
  EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{u"S0", u"S1", u"S2"}));
  EXPECT_EQ(Entries(Box(page)), (std::vector<std::u16string>{u"S0", u"S1", u"S2"}));
  EXPECT_EQ(GetStampCount(context_), 3);
}

// The limit is 32 stamps: with 31 there is room for one more and the three buttons stay usable,
// with 32 they are greyed and their commands do nothing.
TEST_F(StampPagesTest, AFullListTakesNoNewStampAndGreysTheNewButtons) {
  struct Case {
    int count;
    bool full;
  };
  for (const Case& c : {Case{31, false}, Case{32, true}}) {
    SCOPED_TRACE(c.count);
    MakeTextStamps(c.count);
    PageDescriptor* page = OpenEdit();
    ASSERT_NE(page, nullptr);
    Choose(page, 0);
    for (uint16_t button : {kNewText, kNewImage, kNewOverlay}) {
      DialogItem* control = ControlOf(page, button);
      // Starts from a clean state, so the answer comes from this evaluation and not from a bit
      // that was set earlier.
      control->state = 0;
      EXPECT_EQ(EvaluateDialogItemGreyed(context_, page, control), c.full ? 1 : 0) << button;
    }
    // With 31 stamps a command would open its dialog, so pressing the buttons is tried on the full
    // list alone.
    if (!c.full) continue;
    for (uint16_t button : {kNewText, kNewImage, kNewOverlay}) {
      ui::Click(ui::Control(IDOK));
      Heard().events.clear();
      EXPECT_EQ(Command(page, button), 1);
      ui::ClearSteps();
      EXPECT_FALSE(DialogOpened()) << button;
      EXPECT_EQ(GetStampCount(context_), 32);
      EXPECT_EQ(Entries(Box(page)).size(), 32u);
    }
  }
}

TEST_F(StampPagesTest, TheDeleteButtonIsGreyedOnTheFirstFiveStampsAndWithoutAChoice) {
  MakeTextStamps(7);
  PageDescriptor* page = OpenEdit();
  ASSERT_NE(page, nullptr);
  DialogItem* button = ControlOf(page, kDelete);
  // Tries both sides of the boundary. Stamps 0 to 4 cannot be deleted, so 4 greys the button and 5
  // does not; -1 stands for no selection.
  for (auto [chosen, greyed] : {std::pair{-1, true}, std::pair{0, true}, std::pair{4, true}, std::pair{5, false},
                                std::pair{6, false}}) {
    SendMessageW(Box(page), CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    button->state = 0;
    GreyedStateEventRecord record{button, page, 0};
    // The return value says that the module claims this button, and it is 1 either way. The
    // verdict itself is in record.handled.
    EXPECT_EQ(StampEvents(context_, kEventGreyedState, &record, nullptr), 1) << chosen;
    EXPECT_EQ(record.handled, greyed ? 1u : 0u) << chosen;
    // The same question put to the engine, which shows that the module's verdict reaches the final
    // greying.
    EXPECT_EQ(EvaluateDialogItemGreyed(context_, page, button), greyed ? 1 : 0) << chosen;
  }
  // Other controls are not the module's; without the list the rules decide.
  GreyedStateEventRecord other{ControlOf(page, kCheck), page, 0};
  EXPECT_EQ(StampEvents(context_, kEventGreyedState, &other, nullptr), 0);
  HWND box = Box(page);
  // Simulates a page whose list has no window. The module still claims the button but leaves
  // handled at 0, which hands the decision to the rules. The window is put back at the end.
  ControlOf(page, kBox)->window = nullptr;
  GreyedStateEventRecord without{button, page, 0};
  EXPECT_EQ(StampEvents(context_, kEventGreyedState, &without, nullptr), 1);
  EXPECT_EQ(without.handled, 0u);
  ControlOf(page, kBox)->window = box;
}

// Event 7 is the module's for every picture: each preview draws only over
// a control that carries its record. Other events are not its.
TEST_F(StampPagesTest, ThePictureEventIsClaimedAndOtherEventsAreNot) {
  // Zeroed, so it carries no preview record and no preview has a reason to draw.
  DialogItem picture{};
  RECT target{0, 0, 50, 69};
  PaintSurface surface(50, 69);
  PictureMarkEventRecord record{&picture, 50, 69, surface.dc, &target, 0};
  EXPECT_EQ(StampEvents(context_, 7, &record, nullptr), 1);
  EXPECT_EQ(surface.At(25, 30), RGB(255, 255, 255)) << "nothing drawn without a preview record";
  for (uint32_t event : {1u, 2u, 4u, 8u, 29u, 56u}) {
    // The record fits event 7 and not these events, so they have to be turned away by their
    // number.
    EXPECT_EQ(StampEvents(context_, event, &record, nullptr), 0) << event;
  }
  EXPECT_EQ(StampEvents(context_, 7, nullptr, nullptr), 0);
}

// ---------------------------------------------------------------- font lists

TEST_F(StampPagesTest, AFontListListsTrueTypeFacesAndFallsBackToTheDefaultThenTheFirst) {
  struct Case {
    const char* what;
    std::u16string wanted;
    bool arial_installed;
    // A face from the font folder may sort before the ones added here, so the first entry is not
    // known in advance and is looked up.
    std::u16string taken;  // empty: the first entry's face
  };
  for (const Case& c : {
           Case{"an installed face", u"Zeta Sans", true, u"Zeta Sans"},
           Case{"a face not installed", u"Nowhere Sans", true, u"Arial"},
           Case{"the case counts", u"zeta sans", true, u"Arial"},
           Case{"a raster face is no choice", u"Fixedsys", true, u"Arial"},
           Case{"neither installed", u"Nowhere Sans", false, u""},
       }) {
    SCOPED_TRACE(c.what);
    // Faces of the previous row would otherwise stay installed, and "neither installed" would
    // still find Arial.
    standin::gdi::ClearFontFamilies();
    if (c.arial_installed) standin::gdi::AddFontFamily(u"Arial", TRUETYPE_FONTTYPE);
    standin::gdi::AddFontFamily(u"Zeta Sans", TRUETYPE_FONTTYPE);
    standin::gdi::AddFontFamily(u"@Zeta Sans", TRUETYPE_FONTTYPE);
    standin::gdi::AddFontFamily(u"Fixedsys", RASTER_FONTTYPE);
    // Has to be set before the list is initialised, because that is when the wanted face is looked
    // up and replaced if it is missing.
    SetItemTextByNumber(context_, items::tdmHFFontName, c.wanted.c_str());
    PageDescriptor* page = OpenModelPage(kMarginPage);
    ASSERT_NE(page, nullptr);
    DialogItem* list = ControlOf(page, kHeaderFooterFont);
    ASSERT_NE(list->descriptor, nullptr);
    EXPECT_EQ(Init(page, kHeaderFooterFont), 1);

    const std::vector<std::u16string> faces = Entries(list->window);
    ASSERT_FALSE(faces.empty());
    for (const std::u16string& face : faces) {
      // A leading @ marks the vertical form of a face, which the list leaves out along with raster
      // faces.
      EXPECT_NE(face[0], u'@');
      EXPECT_NE(face, u"Fixedsys");
    }
    EXPECT_EQ(ComboData(list->window), Positions(faces.size()));
    const std::u16string taken = c.taken.empty() ? faces[0] : c.taken;
    const auto at = static_cast<ItemValue>(std::find(faces.begin(), faces.end(), taken) - faces.begin());
    // A face that is not found gives the position past the end, which is caught here before it is
    // used as an index.
    ASSERT_LT(at, faces.size());
    // The choice is kept twice, as a position in wdmHFFont and as a face name in the text item,
    // and both must point to the same entry.
    EXPECT_EQ(Get(items::wdmHFFont), at);
    EXPECT_EQ(GetItemTextByNumber(context_, items::tdmHFFontName), taken);
    ShowControlValue(context_, page, list);
    EXPECT_EQ(ComboSelection(list->window), static_cast<LRESULT>(at));

    // A choice takes its face.
    SendMessageW(list->window, CB_SETCURSEL, 0, 0);
    EXPECT_EQ(Command(page, kHeaderFooterFont, CBN_SELCHANGE), 1);
    EXPECT_EQ(Get(items::wdmHFFont), 0u);
    EXPECT_EQ(GetItemTextByNumber(context_, items::tdmHFFontName), faces[0]);
  }
}

// The lock decides whether the button may change the face. Header and footer text obeys either
// lock, the anti-copy text just the default lock, so the header/footer lock does not keep it from
// returning to Arial.
TEST_F(StampPagesTest, DefaultButtonsChooseTheLockedOrTheDefaultFace) {
  struct Case {
    const char* what;
    uint16_t page_id;
    ItemValue lock_default, lock_header_footer;
    std::u16string taken;
  };
  for (const Case& c : {
           Case{"header/footer, no locks", kMarginPage, 0, 0, u"Arial"},
           Case{"header/footer, default locked", kMarginPage, 1, 0, u"Zeta Sans"},
           Case{"header/footer locked", kMarginPage, 0, 1, u"Zeta Sans"},
           Case{"anti-copy, default locked", kCopyPattern, 1, 0, u"Zeta Sans"},
           Case{"anti-copy, header/footer locked", kCopyPattern, 0, 1, u"Arial"},
       }) {
    SCOPED_TRACE(c.what);
    const bool margin = c.page_id == kMarginPage;
    const ItemNumber name_item = margin ? items::tdmHFFontName : items::tdmCopyProtectFontName;
    const uint16_t list_id = margin ? kHeaderFooterFont : kCopyPatternFontList;
    const uint16_t button = margin ? 2357 : 2973;
    // Both locks are opened while the page is prepared, so the row before has no influence. The
    // locks of this row are set after the list is filled, which leaves the button as the one step
    // they act on.
    Set(items::tdmLock000InfoBitDefault, 0);
    Set(items::tdmLock001InfoBitHeaderFooter, 0);
    // Both names start away from the default: Arial at the end means the button took effect, Zeta
    // Sans that the lock held it back.
    SetItemTextByNumber(context_, items::tdmHFFontName, u"Zeta Sans");
    SetItemTextByNumber(context_, items::tdmCopyProtectFontName, u"Zeta Sans");
    PageDescriptor* page = OpenModelPage(c.page_id);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Init(page, list_id), 1);
    Set(items::tdmLock000InfoBitDefault, c.lock_default);
    Set(items::tdmLock001InfoBitHeaderFooter, c.lock_header_footer);
    EXPECT_EQ(Command(page, button), 1);
    HWND list = ControlOf(page, list_id)->window;
    const std::vector<std::u16string> faces = Entries(list);
    // If the face were missing this would equal the number of entries, which no selection can
    // match.
    const auto at = std::find(faces.begin(), faces.end(), c.taken) - faces.begin();
    EXPECT_EQ(ComboSelection(list), at);
    EXPECT_EQ(GetDialogItemValue(context_, ControlOf(page, list_id)), static_cast<ItemValue>(at));
    EXPECT_EQ(GetItemTextByNumber(context_, name_item), c.taken);
  }
}

// The TrueType list of the substitution page: each face padded to 31
// characters, then the device font that prints in its place.
TEST_F(StampPagesTest, TheSubstitutionListPairsEachFaceWithItsDeviceFont) {
  PageDescriptor* page = OpenModelPage(kMarginPage);
  ASSERT_NE(page, nullptr);
  // A plain list box stands in the role of the control; the callback is handed its window through
  // the record.
  HWND list = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD, 0, 0, 100, 100, page->window, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  DialogItem control{};
  control.control_id = 2385;
  control.window = list;
  FontEnumRecord record{};
  record.context = context_;
  record.control = &control;
  LOGFONTW face{};
  const std::u16string name = u"Zeta Sans";
  // Copies no terminator. The name still ends properly because the structure was zeroed.
  std::copy(name.begin(), name.end(), face.lfFaceName);
  TEXTMETRICW metrics{};
  // A font callback returns nonzero to go on with the enumeration. The three calls after this one
  // also return 1, though they add nothing: a raster face, a vertical face and a missing
  // description are skipped and do not stop the listing.
  EXPECT_EQ(EnumTrueTypeFontProc(&face, &metrics, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(&record)), 1);
  EXPECT_EQ(EnumTrueTypeFontProc(&face, &metrics, RASTER_FONTTYPE, reinterpret_cast<LPARAM>(&record)), 1);
  face.lfFaceName[0] = u'@';
  EXPECT_EQ(EnumTrueTypeFontProc(&face, &metrics, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(&record)), 1);
  EXPECT_EQ(EnumTrueTypeFontProc(nullptr, &metrics, TRUETYPE_FONTTYPE, reinterpret_cast<LPARAM>(&record)), 1);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
  WCHAR text[kScratchTextChars] = {};
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  const std::u16string entry = text;
  const std::u16string device = FindFontSubstitute(context_, name.c_str());
  EXPECT_FALSE(device.empty());
  // "Zeta Sans" has 9 characters, so 22 blanks fill it up to 31. The separator takes 3 more, and
  // the device font starts at column 34.
  EXPECT_EQ(entry, name + std::u16string(31 - name.size(), u' ') + u" > " + device);
  EXPECT_EQ(entry.find(device), 34u);
  DestroyWindow(list);
}

// ---------------------------------------------------------------- margin dialogs

// A length typed on the margin or perfect-binding dialog is taken and the
// whole page shows the settings again.
TEST_F(StampPagesTest, ATypedMarginLengthRefreshesTheWholePage) {
  PageDescriptor* page = OpenModelPage(kMarginPage);
  ASSERT_NE(page, nullptr);
  HWND odd = ControlOf(page, 2352)->window;
  // Emptied so that a refresh can be seen: the text comes back only if the page shows its values
  // again.
  SetWindowTextW(odd, u"");
  // Gaining the focus is no change of the length, so the hook declines and the other edit stays
  // empty.
  EXPECT_EQ(Command(page, 2396, EN_SETFOCUS), 0);
  EXPECT_EQ(GetWindowTextLengthW(odd), 0);
  // The change is reported for 2396 while 2352 is the one that was emptied. Its text returning
  // shows that the refresh covers more than the edit that changed.
  EXPECT_EQ(Command(page, 2396, EN_CHANGE), 1);
  EXPECT_GT(GetWindowTextLengthW(odd), 0) << "another length shows its value";
  // A command of another control reaches no length edit.
  EXPECT_EQ(StampItemHook(context_, page, ControlOf(page, 2396), WM_COMMAND, MAKEWPARAM(2352, EN_CHANGE), 0, nullptr),
            0);

  PageDescriptor* binding = OpenModelPage(kPerfectBind);
  ASSERT_NE(binding, nullptr);
  DialogItem* cut = ControlOf(binding, 3287);
  // Leaving the field counts as taking the length. EN_UPDATE, which an edit sends before it
  // redraws, does not.
  EXPECT_EQ(MarginDialogItemHook(context_, binding, cut, WM_COMMAND, MAKEWPARAM(3287, EN_KILLFOCUS), 0), 1);
  EXPECT_EQ(MarginDialogItemHook(context_, binding, cut, WM_COMMAND, MAKEWPARAM(3287, EN_UPDATE), 0), 0);
  EXPECT_EQ(StampItemHook(context_, binding, cut, WM_COMMAND, MAKEWPARAM(3287, EN_CHANGE), 0, nullptr), 0)
      << "the perfect-binding page is handed over by the general dialogs";
}

// Without feature 6 the margin dialog folds its edge, corner, crop-mark
// and creep controls away, moves the buttons up and shrinks.
TEST_F(StampPagesTest, TheMarginDialogCollapsesWithoutFeatureSix) {
  // A precondition of the test: with the feature present the dialog would have no reason to
  // collapse.
  ASSERT_EQ(HasModelFeature(6), 0);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 200, 100, 600, 700, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);
  // Only the controls whose positions are checked or used as marks are built. 3199 is the line at
  // which the dialog is cut, and 3181 and 3209 stand for those below it.
  ui::DialogTemplateBuilder builder(WS_POPUP | WS_CAPTION, 0, 0, 252, 318, u"Margins");
  builder.Font(8, u"MS Shell Dlg");
  builder.Control(u"BUTTON", u"", 2505, WS_CHILD | WS_VISIBLE, 190, 20, 50, 14);
  builder.Control(u"BUTTON", u"", 2357, WS_CHILD | WS_VISIBLE, 190, 100, 50, 14);
  builder.Control(u"STATIC", u"", 2664, WS_CHILD | WS_VISIBLE, 14, 122, 150, 10);
  builder.Control(u"STATIC", u"", 3199, WS_CHILD | WS_VISIBLE, 6, 176, 240, 8);
  builder.Control(u"BUTTON", u"", IDOK, WS_CHILD | WS_VISIBLE, 84, 198, 50, 14);
  builder.Control(u"BUTTON", u"", IDCANCEL, WS_CHILD | WS_VISIBLE, 140, 198, 50, 14);
  builder.Control(u"BUTTON", u"", IDHELP, WS_CHILD | WS_VISIBLE, 196, 198, 50, 14);
  builder.Control(u"STATIC", u"", 3181, WS_CHILD | WS_VISIBLE, 8, 216, 74, 10);
  builder.Control(u"STATIC", u"", 3209, WS_CHILD | WS_VISIBLE, 8, 300, 74, 10);
  const std::vector<BYTE> layout = builder.Extended();
  // A dialog procedure that handles nothing, so any movement seen later was done by the hook.
  HWND dialog = CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(layout.data()), parent,
                                           [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(dialog, nullptr);
  auto child = [&](int id) { return ChildRect(dialog, GetDlgItem(dialog, id)); };
  auto screen = [](HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
  };
  // All positions are taken before the hook runs. Child rectangles serve to compare places inside
  // the dialog, screen rectangles to compute its new size and place.
  const RECT anchor = child(3199);
  const RECT anchor_screen = screen(GetDlgItem(dialog, 3199));
  const RECT ok_screen = screen(GetDlgItem(dialog, IDOK));
  const RECT before = screen(dialog);
  const RECT parent_rect = screen(parent);
  std::vector<std::pair<int, RECT>> buttons;
  for (int id : {IDOK, IDCANCEL, IDHELP, 2357}) buttons.emplace_back(id, child(id));
  const RECT unit = child(2505);

  PageDescriptor* page = Page(kMarginPage);
  ASSERT_NE(page, nullptr);
  // Lends the hand-built dialog to the page, since the hook finds its window through the
  // descriptor.
  page->window = dialog;
  // No control is given: this is the initialisation of the page itself, and the answer 0 leaves
  // the rest of it to the engine.
  EXPECT_EQ(StampItemHook(context_, page, nullptr, WM_INITDIALOG, 0, 0, nullptr), 0);

  for (int id : {3181, 3209}) {
    // Folded controls are not destroyed or hidden but shrunk to one pixel at the corner of the
    // anchor.
    EXPECT_TRUE(SameRect(child(id), RECT{anchor.left, anchor.top, anchor.left + 1, anchor.top + 1})) << id;
  }
  for (const auto& [id, rect] : buttons) {
    // The buttons take the top of the anchor; left edge, width and height must stay as they were.
    const RECT now = child(id);
    EXPECT_EQ(now.top, anchor.top) << id;
    EXPECT_EQ(now.left, rect.left) << id;
    EXPECT_EQ(now.right - now.left, rect.right - rect.left) << id;
    EXPECT_EQ(now.bottom - now.top, rect.bottom - rect.top) << id;
  }
  // This button moves as well, to the height of 2664, and keeps its column.
  EXPECT_EQ(child(2505).top, child(2664).top);
  EXPECT_EQ(child(2505).left, unit.left);
  const RECT after = screen(dialog);
  EXPECT_EQ(after.left, parent_rect.left);
  // The dialog is placed at the left edge of its parent, lower than the parent's top by the height
  // of the OK button.
  EXPECT_EQ(after.top, parent_rect.top + (ok_screen.bottom - ok_screen.top));
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  // The new height is the part down to the bottom of the anchor plus the part from the old top of
  // OK to the lower edge. What drops out is the gap between the two: the anchor ends at 176 + 8 =
  // 184 and OK began at 198, so the dialog loses 14 dialog units.
  EXPECT_EQ(after.bottom - after.top, (anchor_screen.bottom - before.top) + (before.bottom - ok_screen.top));
  EXPECT_LT(after.bottom - after.top, before.bottom - before.top);
  // The descriptor lets go of the window before it is destroyed, so the teardown does not meet a
  // dead handle.
  page->window = nullptr;
  DestroyWindow(dialog);
  DestroyWindow(parent);
}

}  // namespace
}  // namespace tqdx::test
