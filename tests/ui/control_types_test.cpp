// The control-type table and the dispatch layer: which messages reach the
// hooks and the types, the once-per-context binding, cycling a picture's
// value, the list cell sizes, the combo selection by data and the hit test.
#include "code64/ui64/sheet/control_types.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "code64/common/core/model_tables.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// UI values of dmDefaultSource (the paper sources of the model).
constexpr uint32_t kSourceAuto = 2;
constexpr uint32_t kSourceTray1 = 3;
constexpr uint32_t kSourceBypass = 4;
constexpr uint32_t kSourceTray2 = 5;
// UI value of tdmDuplexType 0 (one-sided).
constexpr uint32_t kDuplexOff = 2111;

class ControlTypesTest : public SheetTest {};

TEST_F(ControlTypesTest, EveryTypeTheDialogItemsUseHasARowAndOthersHaveNone) {
  int count = 0;
  const ControlType* table = GetControlTypeTable(&count);
  ASSERT_EQ(count, 34);
  std::set<int16_t> types;
  // A set drops repeats, so its size matches the row count only while no two rows share a type.
  // The count is asserted first because both checks rest on it.
  for (int i = 0; i < count; ++i) types.insert(table[i].type);
  EXPECT_EQ(types.size(), 34u) << "a type has two rows";
  for (int16_t type : {1, 2, 4, 21, 22, 23, 41, 42, 43, 47, 48, 49, 50, 61, 63, 81, 84, 105}) {
    EXPECT_NE(FindControlType(type), nullptr) << "type " << type;
  }
  // These probe the edges of the lookup: 0 and -1, 7 and 25 in gaps between known types, and 103
  // and 106 close to the known 105. A lookup that took the nearest row would fail here.
  for (int16_t type : {0, 7, 25, 103, 106, -1}) EXPECT_EQ(FindControlType(type), nullptr) << "type " << type;
}

TEST_F(ControlTypesTest, AControlOfAnUnknownTypeStaysAsTheTemplateMadeIt) {
  // Type 99 has no row, while the item is a real one, so what the calls below do depends on the
  // type alone.
  UsePages({{1002, {Control(2007, 99, items::tdmMediaType)}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  ASSERT_TRUE(BindDialogItems(context_));
  DialogItem* control = ControlOf(page, 2007);
  // The procedure is read before the init call, so the comparison at the end would notice a
  // control that had been subclassed in between.
  const LONG_PTR procedure = GetWindowLongPtrW(control->window, GWLP_WNDPROC);
  EXPECT_EQ(InitControlByType(context_, page, control), 0);
  ShowControlValue(context_, page, control);
  EXPECT_EQ(DispatchControlCommand(context_, page, control, MAKEWPARAM(2007, CBN_SELCHANGE), 0), 0);
  EXPECT_EQ(DispatchControlMessage(context_, page, control, WM_LBUTTONDOWN, 0, 0), 0);
  EXPECT_EQ(GetWindowLongPtrW(control->window, GWLP_WNDPROC), procedure);
  EXPECT_EQ(control->saved_window_procedure, nullptr);
}

// Only an answer of exactly 1 takes the fill or the show from the type.
TEST_F(ControlTypesTest, AHookAnsweringOneKeepsTheFillAndTheShowFromTheType) {
  UsePages({{1002, {Control(2009, kTypeCombo, items::tdmMediaType)}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  BindDialogItems(context_);
  DialogItem* combo = ControlOf(page, 2009);
  struct Case {
    LONG_PTR answer;
    bool reaches_type;
  };
  // The answers 0, 2 and -1 tell a comparison with exactly 1 apart from looser tests: 2 would pass
  // for "non-zero" or "greater than 0", and -1 for "non-zero".
  for (const Case& c : {Case{1, false}, Case{0, true}, Case{2, true}, Case{-1, true}}) {
    SCOPED_TRACE(c.answer);
    // The log outlives the round. Without this the WM_PAINT answer of the previous case would
    // still be armed, and the hook counts would add up instead of being 1 per round.
    Heard().hook_answers.clear();
    Heard().hook_calls.clear();
    // The combo still holds the entries of the previous round. Emptied, a count above 0 can come
    // only from the fill made by this init call.
    SendMessageW(combo->window, CB_RESETCONTENT, 0, 0);
    Heard().hook_answers[WM_INITDIALOG] = c.answer;
    InitControlByType(context_, page, combo);
    EXPECT_EQ(SendMessageW(combo->window, CB_GETCOUNT, 0, 0) > 0, c.reaches_type);
    // This count has to be read here, because the second init below passes the hook again and
    // would raise it to 2.
    EXPECT_EQ(Heard().HookCallsOf(WM_INITDIALOG), 1);

    // The show: the selection follows the item unless the hook takes
    // WM_PAINT.
    Heard().hook_answers.clear();
    // A second fill with no hook answer gives the show something to select, since a case answering
    // 1 has just left the combo empty. The selection it leaves is the reference for the show.
    InitControlByType(context_, page, combo);
    const LRESULT selected = ComboSelection(combo->window);
    ASSERT_GE(selected, 0);
    // An index of -1 clears the selection, and CB_GETCURSEL then answers -1. The show must bring
    // back the remembered index, or leave -1 when the hook has taken WM_PAINT.
    SendMessageW(combo->window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    Heard().hook_answers[WM_PAINT] = c.answer;
    ShowControlValue(context_, page, combo);
    EXPECT_EQ(ComboSelection(combo->window), c.reaches_type ? selected : -1);
    EXPECT_EQ(Heard().HookCallsOf(WM_PAINT), 1);
  }
}

TEST_F(ControlTypesTest, BindingGivesEveryControlItsItemNodeAndSecondIdOncePerContext) {
  DialogItem spin = Control(2265, kTypeSpin);
  // The spin is given no symbol of its own, only the id of the edit it belongs to. Binding
  // therefore has to find its node through linked_control, on the same page here.
  spin.linked_control = 2264;
  DialogItem icons = Control(2100, kTypeIconList, items::tdmNUPType);
  icons.flags = 0x80000000u;
  DialogItem second = Control(2010, kTypeListBox, items::tdmDuplexType);
  // A second id that is already set survives binding, 77 in this case. Control 2009 sets none here
  // and comes out with its own id, 2009.
  second.second_id = 77;
  UsePages({{1001, {Control(2009, kTypeCombo, items::tdmMediaType), icons}},
            {1018, {Control(2264, kTypeNumericEdit, items::dmScale), spin, second, Control(2999, kTypeCombo)}}});
  PageDescriptor* first = Page(1001);
  PageDescriptor* other = Page(1018);

  ASSERT_TRUE(BindDialogItems(context_));
  const DialogItem* media = ControlOf(first, 2009);
  EXPECT_EQ(media->descriptor, FindItem(context_, items::tdmMediaType));
  EXPECT_EQ(media->node, FindItemNode(context_, media->symbol_id));
  EXPECT_NE(media->node, nullptr);
  EXPECT_EQ(media->second_id, 2009);
  // A spin follows the rules of the edit it steps.
  EXPECT_EQ(ControlOf(other, 2265)->node, ControlOf(other, 2264)->node);
  EXPECT_NE(ControlOf(other, 2265)->node, nullptr);
  EXPECT_EQ(ControlOf(other, 2010)->second_id, 77);
  // A control without a symbol has neither item nor node.
  EXPECT_EQ(ControlOf(other, 2999)->descriptor, nullptr);
  EXPECT_EQ(ControlOf(other, 2999)->node, nullptr);
  // The item flags ran first.
  EXPECT_EQ(ControlOf(first, 2100)->flags, 0x8010000u);

  // Once per context: a second call binds nothing again.
  ControlOf(first, 2009)->symbol_id = ControlOf(other, 2010)->symbol_id;
  // The symbol of 2009 was just switched to that of the duplex control. A second binding would
  // fetch the duplex item, so the media item still in place shows that nothing ran again.
  EXPECT_FALSE(BindDialogItems(context_));
  EXPECT_EQ(ControlOf(first, 2009)->descriptor, FindItem(context_, items::tdmMediaType));
}

TEST_F(ControlTypesTest, AFirstPageWithANodeCountsAsBound) {
  UsePages({{1001, {Control(2009, kTypeCombo, items::tdmMediaType)}},
            {1002, {Control(2010, kTypeCombo, items::tdmDuplexType)}}});
  PageDescriptor* first = Page(1001);
  PageDescriptor* other = Page(1002);
  // Only the node is filled in by hand, and no binding has run. That one pointer on the first page
  // is enough: the call answers false, marks the engine bound and leaves the control of page 1002
  // without an item.
  ControlOf(first, 2009)->node = FindItemNode(context_, ControlOf(first, 2009)->symbol_id);
  EXPECT_FALSE(BindDialogItems(context_));
  EXPECT_EQ(ControlOf(other, 2010)->descriptor, nullptr);
  EXPECT_EQ(context_->state->engine.bound, 1);
}

TEST_F(ControlTypesTest, PageMessagesPassTheHooksAndRepaintThePageUnlessStopped) {
  UsePages({{1001, {Control(2001, kTypePresetList), Control(2009, kTypeCombo, items::tdmMediaType)}}});
  PageDescriptor* page = Page(1001);
  HWND window = OpenPage(page);
  BindDialogItems(context_);
  // Whatever opening and binding sent to the hooks is dropped, so that the empty and single-call
  // checks below speak of the dispatch alone.
  Heard() = ModuleLog{};
  DialogItem* presets = ControlOf(page, 2001);
  DialogItem* media = ControlOf(page, 2009);

  // The preset list's right click reaches neither the hooks nor the type.
  Heard().hook_answers[WM_RBUTTONDOWN] = 1;
  EXPECT_EQ(DispatchPageMessage(context_, page, presets, WM_RBUTTONDOWN, 0, 0), 0);
  EXPECT_TRUE(Heard().hook_calls.empty());
  // The same armed answer now comes back as 1 from the combo. The 0 before it was therefore the
  // preset list being passed over, not a hook that stayed silent.
  EXPECT_EQ(DispatchPageMessage(context_, page, media, WM_RBUTTONDOWN, 0, 0), 1);
  EXPECT_EQ(Heard().HookCallsOf(WM_RBUTTONDOWN), 1);
  // The posted paint has to be consumed here, or the drawing messages below would appear to have
  // caused it.
  EXPECT_TRUE(TakePostedPaint(window));

  // Drawing and colour answers change nothing: no repaint.
  for (UINT message : {WM_DRAWITEM, WM_CTLCOLORLISTBOX, WM_CTLCOLORSCROLLBAR}) {
    Heard().hook_answers[message] = 1;
    EXPECT_EQ(DispatchPageMessage(context_, page, media, message, 0, 0), 1);
    EXPECT_FALSE(TakePostedPaint(window)) << message;
  }
  // Nothing answered: nothing to repaint.
  EXPECT_EQ(DispatchPageMessage(context_, page, media, WM_MOUSEMOVE, 0, 0), 0);
  EXPECT_FALSE(TakePostedPaint(window));

  // A hidden control gets no routed message, but its commands still pass.
  media->state = 1;
  Heard().hook_calls.clear();
  Heard().hook_answers[WM_MOUSEMOVE] = 1;
  Heard().hook_answers[WM_COMMAND] = 1;
  EXPECT_EQ(DispatchPageMessage(context_, page, media, WM_MOUSEMOVE, 0, 0), 0);
  EXPECT_TRUE(Heard().hook_calls.empty());
  // The state of 1 stops the mouse move before the hooks, yet the command of the same control
  // still gets through, and its answer of 1 posts a repaint.
  EXPECT_EQ(DispatchPageCommand(context_, page, media, MAKEWPARAM(2009, CBN_SELCHANGE), 0), 1);
  EXPECT_EQ(Heard().HookCallsOf(WM_COMMAND), 1);
  EXPECT_TRUE(TakePostedPaint(window));
}

TEST_F(ControlTypesTest, APageCommandReachesOnlyTheControlItNames) {
  UsePages({{1002, {Control(2009, kTypeCombo, items::tdmMediaType)}}});
  PageDescriptor* page = Page(1002);
  HWND window = OpenPage(page);
  BindDialogItems(context_);
  MakeCurrent(page);
  DialogItem* media = ControlOf(page, 2009);
  InitControlByType(context_, page, media);
  const uint32_t before = GetMapped(items::tdmMediaType);
  // An entry other than the current one is chosen: 1 if entry 0 is selected, otherwise 0. Were the
  // command handled after all, the item would take a different value and the test would see it.
  const LRESULT other = ComboSelection(media->window) == 0 ? 1 : 0;
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the combo and the item now disagree until a command is
  // dispatched.
  SendMessageW(media->window, CB_SETCURSEL, static_cast<WPARAM>(other), 0);
  // The command names another control: the combo's type never sees it.
  EXPECT_EQ(DispatchPageCommand(context_, page, media, MAKEWPARAM(2010, CBN_SELCHANGE), 0), 0);
  EXPECT_EQ(GetMapped(items::tdmMediaType), before);
  EXPECT_FALSE(TakePostedPaint(window));
}

TEST_F(ControlTypesTest, CyclingMovesToTheNextOfferedValueAndWrapsAround) {
  UsePages({{1002, {Control(2067, kTypePicture, items::dmDefaultSource),
                     Control(2068, kTypePicture, items::tdmDuplexType), Control(2069, kTypePicture)}}});
  PageDescriptor* page = Page(1002);
  BindDialogItems(context_);
  struct Case {
    const char* what;
    uint16_t control_id;
    bool trays;       // the second and third trays are installed
    bool envelope;    // envelope paper bars duplex printing
    uint32_t current;
    LONG_PTR result;
    uint32_t after;
  };
  // The offered order is not the numeric one. With the trays, 3 is followed by 5; without them 5
  // is excluded and 3 goes to 4; from 4, the last, it wraps to 2. A current value of 999 has no
  // place in the list, so the call answers 0 and leaves it alone.
  const Case cases[] = {
      {"next value", 2067, true, false, kSourceTray1, 1, kSourceTray2},
      {"excluded values skipped", 2067, false, false, kSourceTray1, 1, kSourceBypass},
      {"the last value wraps to the first", 2067, false, false, kSourceBypass, 1, kSourceAuto},
      {"a single offered value is written again", 2068, true, true, kDuplexOff, 1, kDuplexOff},
      {"a current value outside the list", 2067, true, false, 999, 0, 999},
  };
  // Duplex printing is installed for the whole table, so in the duplex case it is the envelope
  // paper alone that reduces the choice to one-sided.
  Set(items::tdmInOptionSupportDuplex, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tray option and the number of trays go together: 1 and 2 bring in the second and third
    // trays, 0 and 0 take both out. Each round writes them again, so no case depends on the one
    // before.
    Set(items::tdmSourceOptionType1Step, c.trays ? 1 : 0);
    Set(items::tdm1StepOptionNum, c.trays ? 2 : 0);
    Set(items::dmPaperSize, c.envelope ? 20 : 9);
    DialogItem* picture = ControlOf(page, c.control_id);
    SetItemValueByDescriptor(context_, picture->descriptor, c.current);
    // Writing the starting value may itself count as a change. Forgetting it here ties the later
    // IsChanged check to the cycling.
    ForgetChanges();
    EXPECT_EQ(CycleControlValue(context_, page, picture, WM_LBUTTONDOWN, 0, 0), c.result);
    EXPECT_EQ(static_cast<uint32_t>(GetDialogItemValue(context_, picture)), c.after);
    // A result of 1 goes with a changed item even when the value is the same, as in the
    // single-value case, where the one offered value is written over itself.
    EXPECT_EQ(IsChanged(static_cast<ItemNumber>(picture->descriptor->item)), c.result == 1);
  }
  // Without a rule node there is nothing to cycle through.
  EXPECT_EQ(CycleControlValue(context_, page, ControlOf(page, 2069), WM_LBUTTONDOWN, 0, 0), 0);
}

TEST_F(ControlTypesTest, ListCellSizesComeFromTheFirstRowOfTheControl) {
  int count = 0;
  const ListCellSizeRow* table = GetListCellSizeTable(&count);
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    // The expected row is worked out by a plain search: row i itself, unless an earlier row has
    // the same control id, in which case the earliest such row wins.
    const ListCellSizeRow* first = &table[i];
    for (int j = 0; j < i; ++j) {
      if (table[j].control_id == table[i].control_id) {
        first = &table[j];
        break;
      }
    }
    // Pointers are compared, not sizes, so a later duplicate row with equal numbers would not pass
    // for the first.
    EXPECT_EQ(FindListCellSize(table[i].control_id), first) << "control " << table[i].control_id;
  }
  const ListCellSizeRow* presets = FindListCellSize(2001);
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(presets->width, 108);
  EXPECT_EQ(presets->height, 107);
  EXPECT_EQ(FindListCellSize(4444), nullptr);
  EXPECT_EQ(FindListCellSize(0), nullptr);
}

TEST_F(ControlTypesTest, ComboSelectionByDataRunsTheChoiceOrAnswersTheCount) {
  UsePages({{1002, {Control(2009, kTypeCombo, items::tdmMediaType)}}});
  PageDescriptor* page = Page(1002);
  OpenPage(page);
  BindDialogItems(context_);
  MakeCurrent(page);
  DialogItem* media = ControlOf(page, 2009);
  InitControlByType(context_, page, media);
  const std::vector<LRESULT> entries = ComboData(media->window);
  // Three entries are needed because the target chosen below is index 1 or 2.
  ASSERT_GE(entries.size(), 3u);
  const LRESULT current = ComboSelection(media->window);

  // No entry holds the value: nothing selected, the count answered.
  EXPECT_EQ(SelectComboItemByData(context_, page, 2009, 0x7777), static_cast<LONG_PTR>(entries.size()));
  EXPECT_EQ(ComboSelection(media->window), current);
  // The data value is one the combo does hold, so the answer of 0 is due to the control id, which
  // the page lacks. It differs from the entry count given for unknown data.
  EXPECT_EQ(SelectComboItemByData(context_, page, 2010, entries[1]), 0);

  // The target must differ from the current entry, or an unchanged selection would pass as a
  // successful one.
  const LRESULT target = current == 2 ? 1 : 2;
  EXPECT_EQ(SelectComboItemByData(context_, page, 2009, entries[target]), 1);
  EXPECT_EQ(ComboSelection(media->window), target);
  // Moving the selection alone would leave the item as it was. Its new value shows that the choice
  // was also carried out.
  EXPECT_EQ(static_cast<LRESULT>(GetMapped(items::tdmMediaType)), entries[target]);
}

TEST_F(ControlTypesTest, HitTestTakesTheLastShownControlUnderThePoint) {
  UsePages({{1002, {Control(2001, kTypeStatic), Control(2002, kTypeStatic), Control(2003, kTypeStatic),
                     Control(2004, kTypeStatic)}}});
  PageDescriptor* page = Page(1002);
  HWND window = OpenPage(page);
  // 2001 and 2002 overlap on x 50-99; 2003 lies over both but is hidden;
  // 2004 has no window.
  MoveWindow(ControlOf(page, 2001)->window, 0, 0, 100, 50, FALSE);
  MoveWindow(ControlOf(page, 2002)->window, 50, 0, 100, 50, FALSE);
  MoveWindow(ControlOf(page, 2003)->window, 0, 0, 300, 300, FALSE);
  ControlOf(page, 2003)->state = 1;
  DestroyWindow(ControlOf(page, 2004)->window);
  ControlOf(page, 2004)->window = nullptr;
  // The hit test takes screen coordinates, while the cases are written relative to the page's
  // client area. The origin converts one into the other.
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  struct Case {
    int x, y;
    uint16_t hit;  // 0 none
  };
  // The right and bottom edges lie outside a control: 2002 covers x 50 to 149 and y 0 to 49, so
  // 149,49 hits and 150,10 does not. The points 10,50 and 200,200 lie inside 2003 only, which is
  // hidden, and therefore hit nothing.
  const Case cases[] = {
      {0, 0, 2001},    {49, 49, 2001},  {50, 0, 2002},  {99, 10, 2002}, {149, 49, 2002},
      {150, 10, 0},    {10, 50, 0},     {200, 200, 0},  {-1, 0, 0},
  };
  for (const Case& c : cases) {
    const DialogItem* hit = HitTestDialogItem(page, origin.x + c.x, origin.y + c.y);
    EXPECT_EQ(hit != nullptr ? hit->control_id : 0, c.hit) << c.x << "," << c.y;
  }
  EXPECT_EQ(HitTestDialogItem(nullptr, 0, 0), nullptr);
}

}  // namespace
}  // namespace tqdx::test
