// Value lists of list and combo controls: the entries the rules offer, the
// selection kept with the item, and a user's choice taken, refused or
// ignored.
#include "code64/ui64/sheet/value_lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "code64/common/core/resource_strings.h"
#include "code64/ui64/sheet/control_types.h"
#include "sheet_fixture.h"

namespace tqdx::test {
namespace {

// Drives list boxes and combos through filling, showing and choosing, and reads the outcome back
// from the windows, the item store, the recorded events and the message boxes. Most tests open a
// page with controls bound to an item, set that item, fill the control with InitControlByType or
// with entries of their own, and then call ShowControlValue or Choose. Entries are identified by
// their item data, not by their text. The order matters: Choose finds an entry only in a control
// already filled, and the change marks on the items carry over between steps until ForgetChanges
// clears them.
constexpr uint16_t kRefusalMessage = 2004;
// The number is WM_APP + 5, in the range Windows leaves to applications, so it cannot collide with
// a combo's own messages.
constexpr UINT kComboDropped = 0x8005;
constexpr uint32_t kComboChangedEvent = 67;

// UI values of tdmDuplexType a portrait sheet offers, in the order of the
// model's list (a landscape sheet names the types 2115-2117 instead).
const std::vector<LRESULT> kPortraitDuplexTypes = {2111, 2112, 2113, 2114};
constexpr LRESULT kDuplexOff = 2111;
constexpr LRESULT kDuplexLongEdge = 2113;
// UI values of tdmMediaType.
constexpr uint32_t kMediaAuto = 2213;  // the printer chooses the media
constexpr uint32_t kMediaPlain = 2202;
constexpr uint32_t kMediaLabel = 2209;

// List boxes and combos answer different message numbers for the same request, so the helpers take
// a flag that picks the family. A wrong flag would send a message the window does not understand.
class ValueListsTest : public SheetTest {
 protected:
  // Puts entries of the test's own into a combo or list box.
  static void SetEntries(HWND window, bool combo, const std::vector<LRESULT>& data) {
    // Emptying the box also drops its selection, so a later -1 or index comes from the step under
    // test and not from earlier entries.
    SendMessageW(window, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
    for (LRESULT value : data) {
      // The data is attached at the index the add returned, which stays right even if the box
      // sorts its entries. The text can be the same for all, since only the data is compared.
      const LRESULT at = SendMessageW(window, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
      SendMessageW(window, combo ? CB_SETITEMDATA : LB_SETITEMDATA, at, value);
    }
  }
  // Returns the index of the first entry whose data equals the whole value, or -1. With the
  // entries 7, 2202 and 9, the value 2202 gives 1.
  static LRESULT EntryOf(HWND window, bool combo, LRESULT value) {
    const LRESULT count = SendMessageW(window, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      if (SendMessageW(window, combo ? CB_GETITEMDATA : LB_GETITEMDATA, i, 0) == value) return i;
    }
    return -1;
  }
  // The user picks the entry of the value: the selection moves, then the
  // notification reaches the control's type.
  LONG_PTR Choose(PageDescriptor* page, DialogItem* control, LRESULT value) {
    const bool combo = control->control_type != kTypeListBox;
    // Setting the selection by message sends no notification, which is why the command is
    // dispatched by hand below. A value without an entry gives -1 here and clears the selection.
    SendMessageW(control->window, combo ? CB_SETCURSEL : LB_SETCURSEL, EntryOf(control->window, combo, value), 0);
    const WORD code = combo ? CBN_SELCHANGE : LBN_SELCHANGE;
    // Packed as in WM_COMMAND, with the control's id in the low word and the notification in the
    // high word. In these tests the answer is 1 for a choice that was handled, even a refused one,
    // and 0 for one that was ignored.
    return DispatchControlCommand(context_, page, control, MAKEWPARAM(control->control_id, code), 0);
  }
  // Controls point to this record through their extra field, so it is a member of the fixture and
  // outlives the test body.
  ExtraRecordKind4 refused_ = RefusedPictureRecord();
};

TEST_F(ValueListsTest, ListsOfferTheValuesTheRulesAllow) {
  PageDescriptor* page = OpenCurrentPage(1002, {Control(2010, kTypeListBox, items::tdmDuplexType),
                                                Control(2011, kTypeCombo, items::tdmDuplexType)});
  DialogItem* list = ControlOf(page, 2010);
  DialogItem* combo = ControlOf(page, 2011);
  struct Case {
    const char* what;
    bool envelope;
    std::vector<LRESULT> entries;
  };
  const Case cases[] = {
      {"every type of the sheet's orientation", false, kPortraitDuplexTypes},
      {"envelopes print one-sided only", true, {kDuplexOff}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DuplexPossible(false);
    // The item takes the Windows paper numbers: 20 is the No. 10 envelope and 9 is A4. It must be
    // set before the fill, because the fill decides which entries are offered.
    Set(items::dmPaperSize, c.envelope ? 20 : 9);
    // Gives an already filled list a selection, so that the -1 expected after the fill shows that
    // the fill cleared it.
    SendMessageW(list->window, LB_SETCURSEL, 0, 0);
    EXPECT_EQ(InitControlByType(context_, page, list), 0);
    EXPECT_EQ(ListData(list->window), c.entries);
    // A list is filled without a selection; its show selects the value.
    EXPECT_EQ(ListSelection(list->window), -1);
    ShowControlValue(context_, page, list);
    // Without a selection this would ask for entry -1 and get LB_ERR, which differs from 2111, so
    // a missing selection fails here too.
    EXPECT_EQ(SendMessageW(list->window, LB_GETITEMDATA, ListSelection(list->window), 0), kDuplexOff);
    // A combo selects the value as it is filled.
    EXPECT_EQ(InitControlByType(context_, page, combo), 0);
    EXPECT_EQ(ComboData(combo->window), c.entries);
    EXPECT_EQ(ComboSelectionData(combo->window), kDuplexOff);
    // The label of an entry is the value's string.
    WCHAR label[64] = {};
    SendMessageW(list->window, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(label));
    WCHAR expected[64] = {};
    // One-sided is entry 0 in both cases, so the same string serves as the expected label of each.
    LoadResourceString(context_, static_cast<UINT>(kDuplexOff), expected, 64, 1);
    EXPECT_EQ(std::u16string(label), std::u16string(expected));
  }
}

TEST_F(ValueListsTest, AListWhoseFirstValueIsZeroStaysEmptyWithoutSelection) {
  // The sort type lists its "off" value 0 first.
  PageDescriptor* page = OpenCurrentPage(1002, {Control(2010, kTypeListBox, items::tdmSortType),
                                                Control(2011, kTypeCombo, items::tdmSortType)});
  for (uint16_t id : {2010, 2011}) {
    DialogItem* control = ControlOf(page, id);
    const bool combo = id == 2011;
    // The box starts with two entries and the second selected. The count of 0 below therefore
    // means that the fill removed the old entries and added none.
    SetEntries(control->window, combo, {5, 6});
    SendMessageW(control->window, combo ? CB_SETCURSEL : LB_SETCURSEL, 1, 0);
    InitControlByType(context_, page, control);
    ShowControlValue(context_, page, control);
    EXPECT_EQ(SendMessageW(control->window, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0), 0) << id;
    EXPECT_EQ(SendMessageW(control->window, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0), -1) << id;
  }
}

TEST_F(ValueListsTest, AControlWithoutItemIsNeitherFilledNorShown) {
  PageDescriptor* page = OpenCurrentPage(1002, {Control(2010, kTypeListBox), Control(2011, kTypeCombo)});
  for (uint16_t id : {2010, 2011}) {
    DialogItem* control = ControlOf(page, id);
    const bool combo = id == 2011;
    // Entry 0 is a trap: a show that took the missing item for the value 0 would move the
    // selection from index 1 to index 0.
    SetEntries(control->window, combo, {0, 5});
    SendMessageW(control->window, combo ? CB_SETCURSEL : LB_SETCURSEL, 1, 0);
    EXPECT_EQ(InitControlByType(context_, page, control), 0);
    ShowControlValue(context_, page, control);
    EXPECT_EQ(SendMessageW(control->window, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0), 2) << id;
    EXPECT_EQ(SendMessageW(control->window, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0), 1) << id;
  }
}

// Combo boxes of 16-bit items match on the low 16 bits; lists and combos
// of other items on the whole 32 bits.
TEST_F(ValueListsTest, CombosOfSixteenBitItemsMatchOnTheLowSixteenBits) {
  PageDescriptor* page = OpenCurrentPage(1002, {Control(2009, kTypeCombo, items::tdmMediaType),
                                                Control(2010, kTypeListBox, items::tdmMediaType),
                                                Control(2011, kTypeCombo, items::tdmDuplexType)});
  // The controls are never filled from the rules here, so only the comparison between the item's
  // value and the entry data decides the selection.
  SetMapped(items::tdmMediaType, kMediaPlain);
  SetMapped(items::tdmDuplexType, static_cast<ItemValue>(kDuplexLongEdge));
  struct Case {
    uint16_t control_id;
    bool combo;
    LRESULT value;
    LRESULT selected;
  };
  // 0x10000 | 2202 is 67738, whose low 16 bits are 2202 again. The media combo therefore selects
  // it, while the media list compares 67738 with 2202 and finds nothing. The duplex combo compares
  // whole values as well, so 67649 does not match 2113.
  const Case cases[] = {
      {2009, true, 0x10000 | kMediaPlain, 1},
      {2009, true, kMediaPlain, 1},
      {2010, false, 0x10000 | kMediaPlain, -1},
      {2010, false, kMediaPlain, 1},
      {2011, true, 0x10000 | kDuplexLongEdge, -1},
      {2011, true, kDuplexLongEdge, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.control_id << " " << std::hex << c.value);
    DialogItem* control = ControlOf(page, c.control_id);
    // The candidate stands between two values that cannot match, so index 1 is reached only by a
    // real match and not by falling back to the first or last entry.
    SetEntries(control->window, c.combo, {7, c.value, 9});
    ShowControlValue(context_, page, control);
    EXPECT_EQ(SendMessageW(control->window, c.combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0), c.selected);
  }
}

TEST_F(ValueListsTest, AChoiceComboFollowsOnlyAChangedItem) {
  PageDescriptor* page = OpenCurrentPage(1002, {Control(2009, kTypeChoiceCombo, items::tdmMediaType)});
  DialogItem* combo = ControlOf(page, 2009);
  SetMapped(items::tdmMediaType, kMediaAuto);
  InitControlByType(context_, page, combo);
  ASSERT_EQ(ComboSelectionData(combo->window), static_cast<LRESULT>(kMediaAuto));
  const LRESULT plain = EntryOf(combo->window, true, kMediaPlain);

  // Unchanged: the show keeps whatever is selected.
  ForgetChanges();
  // The combo now disagrees with the item, which still holds the automatic value. A show that
  // ignored the change mark would move the selection back.
  SendMessageW(combo->window, CB_SETCURSEL, plain, 0);
  ShowControlValue(context_, page, combo);
  EXPECT_EQ(ComboSelection(combo->window), plain);

  // Changed: the item's entry is selected.
  SetMapped(items::tdmMediaType, kMediaAuto);
  // The item already held this value, so it is the mark left by setting it, not a different value,
  // that makes the combo follow.
  ShowControlValue(context_, page, combo);
  EXPECT_EQ(ComboSelectionData(combo->window), static_cast<LRESULT>(kMediaAuto));

  // Changed to a value without an entry: the selection stays.
  SetMapped(items::tdmMediaType, 0x7777);
  ShowControlValue(context_, page, combo);
  EXPECT_EQ(ComboSelectionData(combo->window), static_cast<LRESULT>(kMediaAuto));
}

TEST_F(ValueListsTest, AComboChoiceChangesTheItemOnlyOnTheCurrentPage) {
  PageDescriptor* page = OpenCurrentPage(1002, {Control(2009, kTypeCombo, items::tdmMediaType)});
  DialogItem* combo = ControlOf(page, 2009);
  // The control each combo-change record names.
  std::vector<void*> changed;
  // The record is read as starting with a pointer to the control. A null record is kept as a null
  // entry, so it would fail the comparison below instead of being dropped.
  Heard().on_event = [&](DriverContext*, uint32_t code, void* record) {
    if (code == kComboChangedEvent) changed.push_back(record != nullptr ? *static_cast<void**>(record) : nullptr);
  };
  DuplexPossible(false);
  SetMapped(items::tdmMediaType, kMediaAuto);
  InitControlByType(context_, page, combo);

  // Another page is the one the user sees: the choice is ignored.
  context_->state->engine.current_page_id = 1003;
  // The page was opened as 1002, so it is no longer the current one. The window's selection has
  // moved all the same; only the item stays untouched.
  EXPECT_EQ(Choose(page, combo, kMediaPlain), 0);
  EXPECT_EQ(GetMapped(items::tdmMediaType), kMediaAuto);
  EXPECT_EQ(Heard().EventsOf(kComboChangedEvent), 0);

  MakeCurrent(page);
  ForgetChanges();
  EXPECT_EQ(Choose(page, combo, kMediaPlain), 1);
  EXPECT_EQ(GetMapped(items::tdmMediaType), kMediaPlain);
  ASSERT_EQ(Heard().EventsOf(kComboChangedEvent), 1);
  EXPECT_EQ(changed, std::vector<void*>{combo});

  // The selected value again: the change path runs without a new value
  // and no change is announced.
  Heard().events.clear();
  // A list box answers 0 for its current value, but a combo answers 1, so the answer alone does
  // not tell whether the item changed.
  EXPECT_EQ(Choose(page, combo, kMediaPlain), 1);
  EXPECT_EQ(GetMapped(items::tdmMediaType), kMediaPlain);
  EXPECT_EQ(Heard().EventsOf(kComboChangedEvent), 0);

  // No selection: nothing to take.
  SendMessageW(combo->window, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  // Dispatched directly, because Choose would first move the selection.
  EXPECT_EQ(DispatchControlCommand(context_, page, combo, MAKEWPARAM(2009, CBN_SELCHANGE), 0), 0);
  // Other notifications are not handled.
  EXPECT_EQ(DispatchControlCommand(context_, page, combo, MAKEWPARAM(2009, CBN_SETFOCUS), 0), 0);
}

TEST_F(ValueListsTest, ARefusedChoiceShowsTheMessageAndKeepsTheOldValue) {
  DialogItem combo_item = Control(2009, kTypeChoiceCombo, items::tdmMediaType);
  DialogItem list_item = Control(2010, kTypeListBox, items::tdmMediaType);
  for (DialogItem* each : {&combo_item, &list_item}) {
    // Both fields are set before the page is opened, since the braced list below copies the items
    // and later writes to these locals would not reach it.
    each->extra = &refused_;
    each->refusal_message_id = kRefusalMessage;
  }
  PageDescriptor* page = OpenCurrentPage(1002, {combo_item, list_item});
  DuplexPossible(true);
  SetMapped(items::tdmMediaType, kMediaPlain);
  WCHAR message[256] = {};
  LoadResourceString(context_, kRefusalMessage, message, 256, 0);
  for (uint16_t id : {2009, 2010}) {
    SCOPED_TRACE(id);
    DialogItem* control = ControlOf(page, id);
    const bool combo = id == 2009;
    InitControlByType(context_, page, control);
    ShowControlValue(context_, page, control);
    // Boxes from the first round are still recorded in the second, so the check is for exactly one
    // more than before.
    const size_t boxes = Boxes();
    EXPECT_EQ(Choose(page, control, kMediaLabel), 1);
    EXPECT_EQ(GetMapped(items::tdmMediaType), kMediaPlain);
    // Choose had moved the selection to the label entry, so finding plain media here shows that
    // the refusal put the selection back.
    const LRESULT selected = SendMessageW(control->window, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
    EXPECT_EQ(SendMessageW(control->window, combo ? CB_GETITEMDATA : LB_GETITEMDATA, selected, 0),
              static_cast<LRESULT>(kMediaPlain));
    const std::vector<standin::ui::MessageBoxRecord> shown = standin::ui::MessageBoxes();
    // This must stop the test on failure, because back() on an empty vector is undefined.
    ASSERT_EQ(shown.size(), boxes + 1);
    EXPECT_EQ(shown.back().owner, control->window);
    EXPECT_EQ(shown.back().caption, u"Information");
    EXPECT_EQ(shown.back().text, std::u16string(message));
    // The type also holds the button bits, so the icon is masked out before comparing.
    EXPECT_EQ(shown.back().type & MB_ICONMASK, MB_ICONINFORMATION);
  }

  // Without duplex printing the value is no longer refused.
  DuplexPossible(false);
  // The control still carries the same refusal record; only the duplex state differs, so the
  // refusal is decided at the moment of the choice.
  EXPECT_EQ(Choose(page, ControlOf(page, 2009), kMediaLabel), 1);
  EXPECT_EQ(GetMapped(items::tdmMediaType), kMediaLabel);
}

TEST_F(ValueListsTest, AListChoiceOfTheCurrentValueDoesNothing) {
  PageDescriptor* page = OpenCurrentPage(1002, {Control(2010, kTypeListBox, items::tdmMediaType)});
  DialogItem* list = ControlOf(page, 2010);
  DuplexPossible(false);
  SetMapped(items::tdmMediaType, kMediaAuto);
  InitControlByType(context_, page, list);
  ForgetChanges();
  // The list already stands for this value, so the item is not even marked as changed, which the
  // next check confirms.
  EXPECT_EQ(Choose(page, list, kMediaAuto), 0);
  EXPECT_FALSE(IsChanged(items::tdmMediaType));
  EXPECT_EQ(Choose(page, list, kMediaPlain), 1);
  EXPECT_EQ(GetMapped(items::tdmMediaType), kMediaPlain);
  SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(DispatchControlCommand(context_, page, list, MAKEWPARAM(2010, LBN_SELCHANGE), 0), 0);
  EXPECT_EQ(DispatchControlCommand(context_, page, list, MAKEWPARAM(2010, LBN_DBLCLK), 0), 0);
}

TEST_F(ValueListsTest, ADroppedComboOnOneOfItsFirstEntriesAsksTheModules) {
  PageDescriptor* page = OpenCurrentPage(1002, {Control(2009, kTypeCombo, items::tdmMediaType)});
  DialogItem* combo = ControlOf(page, 2009);
  InitControlByType(context_, page, combo);
  // The loop selects up to index 4. With fewer than five entries, the higher indexes would clear
  // the selection instead.
  ASSERT_GE(SendMessageW(combo->window, CB_GETCOUNT, 0, 0), 5);
  for (LRESULT selected : {-1, 0, 1, 2, 3, 4}) {
    SendMessageW(combo->window, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    EXPECT_EQ(DispatchControlCommand(context_, page, combo, MAKEWPARAM(2009, CBN_DROPDOWN), 0), 0);
    MSG msg{};
    // The filter admits just this message, and removing it keeps one round's post from being found
    // in the next, such as the one for index 3 when index 4 is tried.
    const bool posted = PeekMessageW(&msg, combo->window, kComboDropped, kComboDropped, PM_REMOVE) != FALSE;
    // Index 0 does not count among these entries: -1, 0 and 4 post nothing, while 1, 2 and 3 do.
    EXPECT_EQ(posted, selected >= 1 && selected <= 3) << selected;
  }
}

}  // namespace
}  // namespace tqdx::test
