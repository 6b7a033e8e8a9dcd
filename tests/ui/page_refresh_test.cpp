// The page refresh: hidden, greyed and enabled states from the rules, the
// notice icons, refills on pending events, the preset dropped by a change
// made by hand, and the changed bits it reads and clears.
#include "code64/ui64/sheet/page_refresh.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "code64/ui64/sheet/control_types.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// Preset numbers are written and read in these tests through the mapped accessors. 118 is what the
// preset item reads once a refresh has dropped the preset, and 120 is the preset the tests put in
// force beforehand.
constexpr uint32_t kPresetCurrentSettings = 118;
constexpr uint32_t kPresetTwo = 120;
constexpr uint16_t kRefusalMessage = 2004;

// The tests share one order: UsePages describes the pages, OpenPage creates the windows,
// BindDialogItems ties the control records to the items, and then settings are written and
// RefreshPageControls runs. Results are read twice, from the record's state bits (0x1 hidden, 0x4
// greyed) and from the real window, because the two can differ, as for control 2164.
class PageRefreshTest : public SheetTest {
 protected:
  // The duplex unit and the finisher decide whether the duplex list is
  // shown and the staple list enabled.
  void Options(bool duplex_unit, bool finisher) {
    // Both switches are written on each call, so a case does not inherit an option from the case
    // before it. Without the duplex unit the duplex list ends hidden; without the finisher the
    // staple list ends greyed but stays visible.
    Set(items::tdmInOptionSupportDuplex, duplex_unit ? 1 : 0);
    Set(items::tdmOutOptionSupportSimple, finisher ? 1 : 0);
    Set(items::dmPaperSize, 9);
  }
  // Writes the item a new value: a text item another text.
  void Touch(ItemNumber item) {
    // The item must exist in the context, since the descriptor is read without a null check. Its
    // type code decides how it is written, because text items do not go through the numeric Set.
    ItemDescriptor* descriptor = FindItem(context_, item);
    const uint32_t type = TypeCodeOf(descriptor->size_type);
    if (type == kTypeAnsiText || type == kTypeWideText || type == kTypeAnsiText2 || type == kTypeWideText2) {
      SetItemText(context_, descriptor, u"Touched");
    } else {
      // The new number differs from the old one whatever it was: 1 becomes 2, while 0, 2 or 7
      // become 1. A preset comparison therefore sees a real difference, not just a repeated write.
      Set(item, Get(item) == 1 ? 2 : 1);
    }
  }
  // Reads the window's own style bit. IsWindowVisible would also require each parent to be
  // visible, so its answer would depend on whether the page itself is shown.
  static bool Visible(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }
  // The notice icon of a control: a child of the page whose user data is
  // the control's record under another id.
  static HWND NoticeIcon(const PageDescriptor* page, const DialogItem* control) {
    // Walks the page's direct children in z-order and returns the first match. The control's own
    // window has to be excluded because it can carry the same record pointer. A null result means
    // that the control has no icon, which several tests expect.
    for (HWND child = GetWindow(page->window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (GetWindowLongPtrW(child, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(control) &&
          child != control->window) {
        return child;
      }
    }
    return nullptr;
  }
};

// Runs the four combinations of duplex unit and finisher on the same open page. The states carry
// over from case to case, so the second case also proves that a duplex list hidden by the first
// one comes back, shown and enabled.
TEST_F(PageRefreshTest, ControlsAreHiddenGreyedAndEnabledAsTheRulesSay) {
  UsePages({{1002, {Control(2010, kTypeCombo, items::tdmDuplexType), Control(2011, kTypeCombo, items::tdmStapleType),
                     Control(2012, kTypeStatic)}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  BindDialogItems(context_);
  DialogItem* duplex = ControlOf(page, 2010);
  DialogItem* staple = ControlOf(page, 2011);
  DialogItem* label = ControlOf(page, 2012);
  // A control without a rule node keeps the hidden state it has.
  label->state = 1;
  struct Case {
    bool duplex_unit, finisher;
    uint16_t duplex_state, staple_state;
  };
  // For example, no duplex unit and no finisher gives the duplex list 0x5 (hidden 0x1 plus greyed
  // 0x4) and the staple list 0x4. With both present, both states fall back to 0.
  for (const Case& c : {Case{false, false, 0x5, 0x4}, Case{true, true, 0, 0}, Case{true, false, 0, 0x4},
                        Case{false, true, 0x5, 0}}) {
    SCOPED_TRACE(testing::Message() << "duplex unit " << c.duplex_unit << ", finisher " << c.finisher);
    Options(c.duplex_unit, c.finisher);
    RefreshPageControls(context_, page, 1);
    EXPECT_EQ(duplex->state, c.duplex_state);
    EXPECT_EQ(staple->state, c.staple_state);
    EXPECT_EQ(Visible(duplex->window), (c.duplex_state & 1) == 0);
    // A window is enabled just when its whole state is 0: the hidden duplex list at 0x5 must be
    // disabled as well as invisible.
    EXPECT_EQ(IsWindowEnabled(duplex->window) != FALSE, c.duplex_state == 0);
    EXPECT_TRUE(Visible(staple->window));
    EXPECT_EQ(IsWindowEnabled(staple->window) != FALSE, c.staple_state == 0);
    // Hidden controls are greyed too.
    EXPECT_EQ(label->state, 0x5);
    EXPECT_FALSE(Visible(label->window));
    // The refresh consumes the changes that Options wrote, so no changed bit may be left for a
    // later refresh.
    EXPECT_FALSE(AnyItemChanged(context_));
  }
}

// Both lists are bound to the same item and so follow the same rule; the different outcome can
// only come from the control id. For 2164 the record becomes greyed while the window stays
// enabled.
TEST_F(PageRefreshTest, ControlNeverDisabledIsStillEnabledWhenItShouldBe) {
  UsePages({{1002,
             {Control(2164, kTypeCombo, items::tdmStapleType), Control(2011, kTypeCombo, items::tdmStapleType)}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  BindDialogItems(context_);
  Options(true, false);
  RefreshPageControls(context_, page, 1);
  EXPECT_EQ(ControlOf(page, 2164)->state, 0x4);
  EXPECT_TRUE(IsWindowEnabled(ControlOf(page, 2164)->window));
  EXPECT_FALSE(IsWindowEnabled(ControlOf(page, 2011)->window));

  // Disabled by hand, because the refresh itself does not disable this window. The next refresh
  // must enable it again, which shows that the exception covers disabling and not enabling.
  EnableWindow(ControlOf(page, 2164)->window, FALSE);
  Options(true, true);
  RefreshPageControls(context_, page, 1);
  EXPECT_TRUE(IsWindowEnabled(ControlOf(page, 2164)->window));
  EXPECT_TRUE(IsWindowEnabled(ControlOf(page, 2011)->window));
}

TEST_F(PageRefreshTest, AChangeByHandDropsTheActivePreset) {
  UsePages({{1002, {Control(2009, kTypeCombo, items::tdmMediaType)}},
            {1007, {Control(2146, kTypeEdit, items::tdmOwnerName)}},
            {1011, {}},
            {1032, {}}});
  PageDescriptor* basic = Page(1002);
  PageDescriptor* maintenance = Page(1007);
  PageDescriptor* option = Page(1011);
  PageDescriptor* save = Page(1032);
  // The basic page has to be open before the case table is built, because one row copies its
  // window handle as the option page's parent. The option page is opened inside the loop, since
  // its parent differs between its two cases.
  OpenPage(basic);
  OpenPage(maintenance);
  OpenPage(save);
  BindDialogItems(context_);
  struct Case {
    const char* what;
    PageDescriptor* page;
    ItemNumber changed;
    bool dropped;
    // The parent the option page is opened under. Null opens it on its own, where a change keeps
    // the preset; under the basic page the same change drops it.
    HWND option_parent = nullptr;
    uint32_t ui_mode = 0;
  };
  const Case cases[] = {
      {"an ordinary setting", basic, items::tdmMediaType, true},
      {"the preset name", basic, items::wdmPresetName, false},
      {"the preset comment", basic, items::tdmOwnerName, false},
      {"the UI-mode change and the chapter number", basic, items::tdmUIModeChange, false},
      {"on the maintenance page", maintenance, items::tdmMediaType, false},
      {"on the save-preset page", save, items::tdmMediaType, false},
      {"the option page on its own", option, items::tdmMediaType, false},
      {"the option page opened from a page", option, items::tdmMediaType, true, basic->window},
      {"in the preset UI mode", basic, items::tdmMediaType, false, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.page == option) OpenPage(option, c.option_parent);
    SetItemValueMapped(context_, items::tdmPresetNo, kPresetTwo);
    Set(items::tdmPresentUIMode, c.ui_mode);
    SetItemText(context_, FindItem(context_, items::wdmPresetName), u"Mine");
    // Choosing the preset, the mode and the name are writes too. Their changed bits are cleared
    // here so that the refresh sees just the touched item; clearing them after Touch would hide
    // the change under test.
    ForgetChanges();
    Touch(c.changed);
    // This case covers two exempt items at once: the preset must survive although both were
    // written.
    if (c.changed == items::tdmUIModeChange) Touch(items::wdmChapterNum);
    RefreshPageControls(context_, c.page, 0);
    EXPECT_EQ(GetMapped(items::tdmPresetNo), c.dropped ? kPresetCurrentSettings : kPresetTwo);
    WCHAR name[64] = {};
    GetItemText(context_, FindItem(context_, items::wdmPresetName), name);
    // Dropping a preset also empties its name. In the other cases some text remains: "Mine", or
    // "Touched" where the name itself was the item changed.
    EXPECT_EQ(name[0] == 0, c.dropped);
  }
}

// A written setting counts by what it holds when the refresh runs: one the
// rules put straight back, or one written with the value it had, still
// holds the preset's setting and the preset stays chosen. A one-bit switch
// counts by its own bit: a switch put back beside another of the same word
// left on still drops the preset. Each case starts from a refresh that
// leaves the preset in force.
TEST_F(PageRefreshTest, AChangeTheRulesPutBackKeepsThePreset) {
  UsePages({{1002, {Control(2009, kTypeCombo, items::tdmMediaType)}}});
  PageDescriptor* basic = Page(1002);
  OpenPage(basic);
  BindDialogItems(context_);
  struct Case {
    const char* what;
    std::vector<std::pair<ItemNumber, ItemValue>> writes;  // in order, from the preset's settings
    bool dropped;
  };
  // Every case starts from media type 1 with both switches off. Writing 7 and then 1 ends where it
  // began and keeps the preset; writing 7 alone drops it. In the last case the duplex switch
  // returns to 0, but the staple switch stays at 1 and that is enough to drop it.
  const Case cases[] = {
      {"a list set and put back", {{items::tdmMediaType, 7}, {items::tdmMediaType, 1}}, false},
      {"a switch ticked and turned back off", {{items::tdmFuncSelectDuplex, 1}, {items::tdmFuncSelectDuplex, 0}},
       false},
      {"the same value written again", {{items::tdmMediaType, 1}}, false},
      {"a list left changed", {{items::tdmMediaType, 7}}, true},
      {"a switch put back beside one left on", {{items::tdmFuncSelectDuplex, 1}, {items::tdmFuncSelectDuplex, 0},
                                                {items::tdmFuncSelectStaple, 1}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier cases leave the media type at 7 or the staple switch on, so the starting values are
    // written again each time.
    Set(items::tdmMediaType, 1);
    Set(items::tdmFuncSelectDuplex, 0);
    Set(items::tdmFuncSelectStaple, 0);
    SetItemValueMapped(context_, items::tdmPresetNo, kPresetTwo);
    SetItemText(context_, FindItem(context_, items::wdmPresetName), u"Mine");
    // With 1 as the last argument the refresh keeps the preset although settings were just
    // written, and these settings become what later changes are compared with. The refreshes that
    // are to judge a change pass 0.
    RefreshPageControls(context_, basic, 1);
    ASSERT_EQ(GetMapped(items::tdmPresetNo), kPresetTwo);
    for (const auto& [item, value] : c.writes) Set(item, value);
    RefreshPageControls(context_, basic, 0);
    EXPECT_EQ(GetMapped(items::tdmPresetNo), c.dropped ? kPresetCurrentSettings : kPresetTwo);
    WCHAR name[64] = {};
    GetItemText(context_, FindItem(context_, items::wdmPresetName), name);
    EXPECT_EQ(name[0] == 0, c.dropped);
  }

  // A change the page hears of only after a refresh that saw nothing
  // written (as a sub-dialog's own refreshes run) is still compared with
  // the preset's settings, not with what that refresh saw.
  Set(items::tdmMediaType, 1);
  SetItemValueMapped(context_, items::tdmPresetNo, kPresetTwo);
  RefreshPageControls(context_, basic, 1);
  Set(items::tdmMediaType, 7);
  // Clears the changed bits while the media type is already 7. The next refresh therefore finds
  // nothing written and keeps the preset, although the value no longer matches the preset's 1.
  ForgetChanges();
  RefreshPageControls(context_, basic, 0);
  EXPECT_EQ(GetMapped(items::tdmPresetNo), kPresetTwo);
  // Writes the 7 that the item already holds, which still marks it as changed. The refresh now
  // compares 7 with the preset's 1 and drops the preset; had the previous refresh stored 7 as its
  // reference, the preset would have stayed.
  Set(items::tdmMediaType, 7);
  RefreshPageControls(context_, basic, 0);
  EXPECT_EQ(GetMapped(items::tdmPresetNo), kPresetCurrentSettings);
}

TEST_F(PageRefreshTest, ThePresetListIsRepaintedOnlyWhenMoreThanTheCopiesChanged) {
  UsePages({{1001, {Control(2001, kTypePresetList)}}});
  PageDescriptor* page = Page(1001);
  OpenPage(page);
  BindDialogItems(context_);
  HWND presets = ControlOf(page, 2001)->window;
  // The settings are no preset, so that no change drops one.
  SetMapped(items::tdmPresetNo, 118);
  struct Case {
    const char* what;
    ItemNumber changed;
    bool repainted;
  };
  for (const Case& c : {Case{"the copies alone", items::dmCopies, false},
                        Case{"another setting", items::tdmMediaType, true}}) {
    SCOPED_TRACE(c.what);
    ForgetChanges();
    // Empties the list's update region first, so that whatever GetUpdateRect reports afterwards
    // was invalidated by the refresh and not left over from opening the page or from the previous
    // case.
    ValidateRect(presets, nullptr);
    Touch(c.changed);
    RefreshPageControls(context_, page, 0);
    EXPECT_EQ(GetUpdateRect(presets, nullptr, FALSE) != FALSE, c.repainted);
    EXPECT_EQ(context_->state->modified, 0);
  }
}

TEST_F(PageRefreshTest, PendingEventsRefillTheControlsThatWaitForThem) {
  // The orientation lists have no rules of their own: only the events
  // refill them.
  DialogItem first = Control(2009, kTypeCombo, items::dmOrientation);
  // Two lists wait for the same event, which shows that serving the first does not use the event
  // up for the second. The third waits for another bit, 0x100000, and must stay empty.
  DialogItem second = Control(2010, kTypeCombo, items::dmOrientation);
  DialogItem other = Control(2011, kTypeCombo, items::dmOrientation);
  UsePages({{1002, {first, second, other}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  BindDialogItems(context_);
  ControlOf(page, 2009)->flags = 0x10000;
  ControlOf(page, 2010)->flags = 0x10000;
  ControlOf(page, 2011)->flags = 0x100000;
  // The lists are emptied by hand, so a count above 0 after the refresh can only come from a
  // refill.
  for (uint16_t id : {2009, 2010, 2011}) SendMessageW(ControlOf(page, id)->window, CB_RESETCONTENT, 0, 0);
  ForgetChanges();
  // A write of an item with refill events raises them.
  Set(items::tdmDuplexType, Get(items::tdmDuplexType) == 1 ? 0 : 1);
  // Checks that the write really raised the event; otherwise the refill checks below would not be
  // testing the events. After the refresh the same bit must be gone, or the next refresh would
  // refill the lists again.
  ASSERT_NE(GetPendingEvents(context_) & 0x10000, 0);
  RefreshPageControls(context_, page, 0);
  EXPECT_GT(SendMessageW(ControlOf(page, 2009)->window, CB_GETCOUNT, 0, 0), 0);
  EXPECT_GT(SendMessageW(ControlOf(page, 2010)->window, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(ControlOf(page, 2011)->window, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(GetPendingEvents(context_) & 0x10000, 0);
}

TEST_F(PageRefreshTest, HiddenControlsShowTheirValueOnlyWhenTheyAreLengths) {
  DialogItem plain = Control(2010, kTypeCombo, items::tdmDuplexType);
  DialogItem length = Control(2011, kTypeCombo, items::tdmDuplexType);
  UsePages({{1002, {plain, length}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  BindDialogItems(context_);
  // No refill when only the states change, so the show alone sets the
  // selection.
  ControlOf(page, 2010)->flags = 0x4000000;
  // Differs from the flags of the plain list just in the top bit: 0x84000000 is 0x80000000 plus
  // 0x4000000. That bit is what makes the refresh set the value of a hidden control.
  ControlOf(page, 2011)->flags = 0x84000000;
  Options(true, true);
  // Fills both lists while the duplex unit is present. The refresh below does not refill them, so
  // without this step there would be no entry to select.
  for (uint16_t id : {2010, 2011}) InitControlByType(context_, page, ControlOf(page, id));
  Options(false, true);
  // Index -1 clears the selection in both lists. If one is selected after the refresh, the refresh
  // put it there.
  for (uint16_t id : {2010, 2011}) SendMessageW(ControlOf(page, id)->window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  RefreshPageControls(context_, page, 1);
  EXPECT_EQ(ControlOf(page, 2010)->state & 3, 1);
  EXPECT_EQ(ComboSelection(ControlOf(page, 2010)->window), -1);
  EXPECT_GE(ComboSelection(ControlOf(page, 2011)->window), 0);
}

// The staple list is greyed but visible and gets an icon. The duplex list has a refusal message
// too, but without the duplex unit it is hidden, so it gets none.
TEST_F(PageRefreshTest, AGreyedControlWithARefusalMessageGetsANoticeIcon) {
  DialogItem staple = Control(2011, kTypeCombo, items::tdmStapleType);
  staple.refusal_message_id = kRefusalMessage;
  DialogItem duplex = Control(2010, kTypeCombo, items::tdmDuplexType);
  duplex.refusal_message_id = kRefusalMessage;
  UsePages({{1002, {staple, duplex}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  BindDialogItems(context_);
  DialogItem* control = ControlOf(page, 2011);
  MoveWindow(control->window, 100, 60, 120, 24, FALSE);

  Options(false, false);
  RefreshPageControls(context_, page, 1);
  HWND icon = NoticeIcon(page, control);
  ASSERT_NE(icon, nullptr);
  // The icon needs an id of its own, so that looking up 2011 on the page still finds the list and
  // not its icon.
  EXPECT_NE(GetDlgCtrlID(icon), 2011);
  EXPECT_EQ(GetParent(icon), page->window);
  RECT rect{};
  GetWindowRect(icon, &rect);
  POINT at{rect.left, rect.top};
  // GetWindowRect answers in screen coordinates, while the control was placed in the page's client
  // coordinates. The icon is 20 wide and ends where the control begins: 100 - 20 = 80, with the
  // same top, 60.
  ScreenToClient(page->window, &at);
  EXPECT_EQ(at.x, 80);
  EXPECT_EQ(at.y, 60);
  EXPECT_EQ(rect.right - rect.left, 20);
  EXPECT_EQ(rect.bottom - rect.top, 20);
  EXPECT_NE(GetWindowLongW(icon, GWL_STYLE) & SS_BITMAP, 0);
  // A hidden control shows no icon.
  EXPECT_EQ(NoticeIcon(page, ControlOf(page, 2010)), nullptr);

  // Enabled again: the icon goes.
  Options(true, true);
  RefreshPageControls(context_, page, 1);
  EXPECT_EQ(NoticeIcon(page, control), nullptr);
  // The icon window is destroyed, not merely hidden, so a handle kept from before is no longer
  // valid.
  EXPECT_FALSE(IsWindow(icon));
}

// A control without rule node keeps the states it has; hidden, it takes
// its icon with it.
TEST_F(PageRefreshTest, AControlThatIsHiddenLosesItsNoticeIcon) {
  DialogItem label = Control(2012, kTypeStatic);
  label.refusal_message_id = kRefusalMessage;
  UsePages({{1002, {label}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  BindDialogItems(context_);
  DialogItem* control = ControlOf(page, 2012);
  // No rule sets this label's state, so the test writes it. Greyed alone (0x4) brings the icon;
  // adding the hidden bit (0x5) must remove it at the next refresh.
  control->state = 0x4;
  RefreshPageControls(context_, page, 1);
  HWND icon = NoticeIcon(page, control);
  ASSERT_NE(icon, nullptr);
  control->state = 0x5;
  RefreshPageControls(context_, page, 1);
  EXPECT_FALSE(Visible(control->window));
  EXPECT_FALSE(IsWindow(icon));
}

TEST_F(PageRefreshTest, WithoutPermissionNoNoticeIconIsEverShown) {
  DialogItem staple = Control(2011, kTypeCombo, items::tdmStapleType);
  staple.refusal_message_id = kRefusalMessage;
  // The record carries both kinds of icon data, a refusal message and a notice string with its
  // item, so that the refresh is seen to clear each of them.
  staple.notice_string_id = 10204;
  staple.notice_item = items::tdmMediaType;
  UsePages({{1002, {staple}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  BindDialogItems(context_);
  Set(items::tdmOSKind, 2);
  Set(items::tdmNoPermission, 1);
  Set(items::tdmCallSrc, 1);
  Options(false, false);
  RefreshPageControls(context_, page, 1);
  DialogItem* control = ControlOf(page, 2011);
  // The list is greyed and has a refusal message, which would normally bring an icon. Here the
  // refresh sets the icon fields in the record itself to 0, which is why changing the system kind
  // back later does not bring the icon back.
  EXPECT_EQ(NoticeIcon(page, control), nullptr);
  EXPECT_EQ(control->refusal_message_id, 0);
  EXPECT_EQ(control->notice_string_id, 0);
  EXPECT_EQ(control->notice_item, 0);
  // The icon data stays gone for the rest of the context.
  Set(items::tdmOSKind, 0);
  RefreshPageControls(context_, page, 1);
  EXPECT_EQ(NoticeIcon(page, control), nullptr);
}

TEST_F(PageRefreshTest, CancelIsHiddenOnThePrintTimePopUpsAndTheOptionPageShownAlone) {
  UsePages({{1011, {Control(IDCANCEL, kTypeStatic)}},
            {4042, {Control(IDCANCEL, kTypeStatic)}},
            {4043, {Control(IDCANCEL, kTypeStatic)}},
            {1002, {Control(IDCANCEL, kTypeStatic)}}});
  PageDescriptor* option = Page(1011);
  PageDescriptor* billing = Page(4042);
  PageDescriptor* authentication = Page(4043);
  PageDescriptor* basic = Page(1002);
  BindDialogItems(context_);
  struct Case {
    PageDescriptor* page;
    uint8_t hide_cancel;
    bool hidden;
  };
  // The option page follows the hide-Cancel flag. Pages 4042 and 4043 hide the button even with
  // the flag at 0, and the basic page keeps it even with the flag at 1.
  const Case cases[] = {{option, 1, true}, {option, 0, false},        {billing, 0, true},
                        {authentication, 0, true}, {basic, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page->page_id << " hide-Cancel " << int{c.hide_cancel});
    OpenPage(c.page);
    DialogItem* cancel = ControlOf(c.page, IDCANCEL);
    // No rule resets the state of this control, so the 0x5 left by the first option page case
    // would otherwise still hide the button in the second.
    cancel->state = 0;
    context_->state->engine.hide_cancel = c.hide_cancel;
    RefreshPageControls(context_, c.page, 1);
    EXPECT_EQ(cancel->state, c.hidden ? 0x5 : 0);
    EXPECT_EQ(Visible(cancel->window), !c.hidden);
    EXPECT_EQ(IsWindowEnabled(cancel->window) != FALSE, !c.hidden);
  }
}

TEST_F(PageRefreshTest, ARefreshNeverNestsNorRunsWhileTheLayoutIsPending) {
  UsePages({{1002, {Control(2010, kTypeCombo, items::tdmDuplexType)}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  BindDialogItems(context_);
  Options(false, true);
  // Each flag is tested alone through a pointer to member: it is set, the refresh is tried, and it
  // is cleared again before the next one. A blocked refresh must leave the changed bits set and
  // the duplex list visible, although the options already call for hiding it.
  for (int32_t SheetEngineState::*flag : {&SheetEngineState::layout_pending, &SheetEngineState::refresh_guard}) {
    context_->state->engine.*flag = 1;
    RefreshPageControls(context_, page, 1);
    EXPECT_TRUE(AnyItemChanged(context_));
    EXPECT_TRUE(Visible(ControlOf(page, 2010)->window));
    context_->state->engine.*flag = 0;
  }
  // Without a page nothing happens either.
  RefreshPageControls(context_, nullptr, 1);
  EXPECT_TRUE(AnyItemChanged(context_));
  // With both flags clear the same call now does the postponed work and hides the list. The guard
  // must read 0 afterwards, or every later refresh would be blocked.
  RefreshPageControls(context_, page, 1);
  EXPECT_FALSE(Visible(ControlOf(page, 2010)->window));
  EXPECT_EQ(context_->state->engine.refresh_guard, 0);
}

TEST_F(PageRefreshTest, TheFocusLeavesAControlTheRefreshDisables) {
  UsePages({{1002, {Control(2010, kTypeCombo, items::tdmMediaType), Control(2011, kTypeCombo, items::tdmStapleType),
                     Control(2012, kTypeCombo, items::tdmMediaType)}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  BindDialogItems(context_);
  Options(true, true);
  // The first refresh runs with the finisher present, so that the staple list is enabled and can
  // take the focus.
  RefreshPageControls(context_, page, 1);
  SetFocus(ControlOf(page, 2011)->window);
  ASSERT_EQ(GetFocus(), ControlOf(page, 2011)->window);
  Options(true, false);
  RefreshPageControls(context_, page, 0);
  EXPECT_FALSE(IsWindowEnabled(ControlOf(page, 2011)->window));
  // The focus goes forward to the next control, 2012, and not back to 2010, although both are
  // enabled.
  EXPECT_EQ(GetFocus(), ControlOf(page, 2012)->window);
}

TEST_F(PageRefreshTest, ChangedBitsAreReadAndCleared) {
  ForgetChanges();
  EXPECT_EQ(AnyItemChanged(context_), 0);
  Set(items::tdmMediaType, 1);
  EXPECT_EQ(AnyItemChanged(context_), 1);
  // The return value is the size of the whole item table, not the number of bits that were set:
  // just one item was written here. With a null context both functions return 0.
  EXPECT_EQ(ClearItemChangedBits(context_), context_->items->count);
  EXPECT_EQ(AnyItemChanged(context_), 0);
  EXPECT_EQ(AnyItemChanged(nullptr), 0);
  EXPECT_EQ(ClearItemChangedBits(nullptr), 0);
}

}  // namespace
}  // namespace tqdx::test
