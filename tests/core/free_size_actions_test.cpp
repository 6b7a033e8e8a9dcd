// The custom paper-size module's UI-free part: the limits of a custom size,
// the actions of the model's rules and the numeric-edit and paper events.
#include "code64/common/store/free_size_actions.h"

#include <cstring>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/store/custom_sizes.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"
#include "test_printer.h"

namespace {

// Size controls on this page take their tray and orientation from the wdmFreeSize items.
constexpr uint16_t kRegistrationPage = 1017;
// Here wdmInputFreeSizeType picks the items behind the controls: 1 reads the tdmPaper ones, 0 the
// tdmPrint ones.
constexpr uint16_t kInputSizePage = 1041;

// Each test gets its own installed printer and an open context on it. Item values, the current
// page and the slots all live in that context, so one test's settings don't reach the next.
class FreeSizeActionsTest : public tqdx::test::MachineRootTest {
 protected:
  // A failed ASSERT leaves only this function. The test body is then skipped but TearDown still
  // runs, so both handles start as null and are checked there.
  void SetUp() override {
    MachineRootTest::SetUp();
    printer_ = tqdx::test::InstallTestPrinter(u"Free Size Printer");
    ASSERT_NE(printer_, nullptr);
    context_ = tqdx::test::OpenModelContext(printer_);
    ASSERT_NE(context_, nullptr);
    ASSERT_NE(context_->state, nullptr);
  }
  void TearDown() override {
    // The context was opened from the printer handle, so it goes first and the handle after it.
    if (context_ != nullptr) DestroyDriverContext(context_, kReleaseFree);
    if (printer_ != nullptr) ClosePrinter(printer_);
    MachineRootTest::TearDown();
  }
  void Set(ItemNumber item, uint32_t value) { SetItemValue(context_, item, value); }
  // The item value is cut to its low 32 bits and then read as signed, so comparisons with int32_t
  // expectations need no casts.
  int32_t Get(ItemNumber item) { return static_cast<int32_t>(static_cast<uint32_t>(GetItemValue(context_, item))); }
  // The custom input size shown in inches: unit inches, paper 256, the input
  // dialog editing the input size.
  void UseInchInput(bool inch) {
    // Passing false changes the unit alone. Paper 256 and input type 1 stay set, so a difference
    // between the two modes comes from the unit.
    Set(items::tdmDspUnit, inch ? 1 : 0);
    Set(items::dmPaperSize, 256);
    Set(items::wdmInputFreeSizeType, 1);
  }
  // The result tells whether the module handles the event code, not whether anything changed. What
  // an event found out is left in the record.
  int32_t Event(uint32_t code, void* record) { return FreeSizeEventHook(context_, code, record, nullptr); }
  DialogItem* Control(uint16_t page, uint16_t id) {
    PageDescriptor* descriptor = FindDialogPage(context_, page);
    return descriptor != nullptr ? FindDialogItem(context_, descriptor, id) : nullptr;
  }
  HANDLE printer_ = nullptr;
  DriverContext* context_ = nullptr;
};

// Limits are in 1/1200 inch and depend on the display unit. In inches they are whole hundredths,
// 12 units each: 20400 is 17.00 and 3024 is 2.52. In millimetres the same rows give 20408 (432 mm)
// and 3022 (64 mm).
TEST_F(FreeSizeActionsTest, LimitsFollowTrayOrientationAndUnit) {
  struct Case {
    int tray, orientation, unit, is_length;
    int32_t maximum, minimum;
  } cases[] = {
      {4, 1, 0, 1, 20408, 6600}, {4, 1, 0, 0, 10204, 3022}, {4, 1, 1, 1, 20400, 6600},
      {4, 1, 1, 0, 10200, 3024}, {256, 1, 0, 0, 10204, 4724}, {3, 2, 1, 1, 10200, 7560},
  };
  for (const Case& c : cases) {
    Set(items::tdmDspUnit, static_cast<uint32_t>(c.unit));
    // No row has a limit of -1, so an output the call failed to write shows up as a mismatch.
    int32_t maximum = -1;
    int32_t minimum = -1;
    EXPECT_EQ(GetFreeSizeLimits(context_, c.tray, c.orientation, &maximum, &minimum, c.is_length), 1) << c.tray;
    EXPECT_EQ(maximum, c.maximum) << c.tray << "/" << c.orientation << " unit " << c.unit;
    EXPECT_EQ(minimum, c.minimum) << c.tray << "/" << c.orientation << " unit " << c.unit;
    // What the display unit shows of the limits converts back within them.
    EXPECT_LE(SetDisplayLength(context_, 0, GetDisplayLength(context_, 0, maximum)), maximum);
    EXPECT_GE(SetDisplayLength(context_, 0, GetDisplayLength(context_, 0, minimum)), minimum);
  }
}

// Tray 7 has no row, and neither has orientation 3 for a tray that is otherwise known. Both answer
// 0, and the values 77 and 66 must survive all three calls, so callers can preset their own
// fallback range.
TEST_F(FreeSizeActionsTest, NoLimitRowAnswersZeroAndLeavesOutputs) {
  int32_t maximum = 77;
  int32_t minimum = 66;
  EXPECT_EQ(GetFreeSizeLimits(context_, 7, 1, &maximum, &minimum, 1), 0);
  EXPECT_EQ(GetFreeSizeLimits(context_, 4, 3, &maximum, &minimum, 1), 0);
  // A model-specific table is asked for, and this model has none.
  Set(items::wdmPrnInfoFuncSupport0, 1);
  Set(items::wdmPrnInfoFunc0, 5);
  // Tray 4 with orientation 1 has a row in the standard table, so a 0 here shows that a missing
  // model-specific table does not fall back to it.
  EXPECT_EQ(GetFreeSizeLimits(context_, 4, 1, &maximum, &minimum, 1), 0);
  EXPECT_EQ(maximum, 77);
  EXPECT_EQ(minimum, 66);
}

TEST_F(FreeSizeActionsTest, ControlLimitsTakeTrayAndOrientationOfThePage) {
  // The three tray items hold different values so that the answer reveals which one was read: a
  // width minimum of 3022 means tray 4, 4724 means tray 256, and no answer on the input page means
  // tray 7.
  Set(items::tdmDspUnit, 0);
  Set(items::wdmFreeSizeTray, 4);
  Set(items::wdmFreeSizeOrient, 1);
  Set(items::tdmPaperFreeSizeTray, 256);
  Set(items::tdmPaperFreeSizeOrient, 1);
  Set(items::tdmPrintFreeSizeTray, 7);  // no row
  Set(items::tdmPrintFreeSizeOrient, 1);
  struct Case {
    uint16_t page, control;
    int input_type;
    int answer;
    int32_t maximum, minimum;
  } cases[] = {
      {kRegistrationPage, 2220, 1, 1, 20408, 6600},  // length edit (mm)
      {kRegistrationPage, 2399, 1, 1, 10204, 3022},  // width spin (misc)
      {kInputSizePage, 2684, 1, 1, 16800, 9920},     // input size: tray 4 (256)
      {kInputSizePage, 2692, 1, 1, 10204, 4724},
      {kInputSizePage, 2682, 0, 0, 0, 0},            // output size: tray without a row
      {kRegistrationPage, 2217, 1, 0, 0, 0},         // the tray choice is no size control
      {1002, 2220, 1, 0, 0, 0},                      // another page
  };
  for (const Case& c : cases) {
    Set(items::wdmInputFreeSizeType, static_cast<uint32_t>(c.input_type));
    int32_t maximum = 0;
    int32_t minimum = 0;
    EXPECT_EQ(GetFreeSizePageControlLimits(context_, c.page, c.control, &maximum, &minimum), c.answer) << c.control;
    EXPECT_EQ(maximum, c.maximum) << c.control;
    EXPECT_EQ(minimum, c.minimum) << c.control;
    // The current page of the context decides for the control variant and
    // for the spin-range event.
    context_->state->engine.current_page_id = c.page;
    DialogItem control{};
    control.control_id = c.control;
    int32_t current_maximum = 0;
    int32_t current_minimum = 0;
    EXPECT_EQ(GetFreeSizeControlLimits(context_, &control, &current_maximum, &current_minimum), c.answer);
    // The record starts with the range 5 to 4, values no limit row gives. When there are no limits
    // the event still returns 1, but it leaves answered at 0 and this range as it was.
    FreeSizeSpinRangeRecord range{&control, 5, 4, 0};
    EXPECT_EQ(Event(46, &range), 1);
    EXPECT_EQ(range.answered, c.answer) << c.control;
    EXPECT_EQ(range.maximum, c.answer != 0 ? c.maximum : 5);
    EXPECT_EQ(range.minimum, c.answer != 0 ? c.minimum : 4);
  }
}

TEST_F(FreeSizeActionsTest, PageDisplayRangeIsTheLimitsInDisplayUnits) {
  Set(items::tdmDspUnit, 1);
  Set(items::wdmFreeSizeTray, 4);
  Set(items::wdmFreeSizeOrient, 1);
  int32_t minimum = 0;
  int32_t maximum = 0;
  // The outputs come minimum first here, the reverse of GetFreeSizeLimits. Swapping them compiles
  // without complaint, as both are int32_t pointers. The values are the limits divided by 12: 6600
  // gives 550 and 20400 gives 1700.
  ASSERT_EQ(GetFreeSizePageDisplayRange(context_, kRegistrationPage, 2392, &minimum, &maximum), 1);
  EXPECT_EQ(minimum, 550);   // 5.50 inches
  EXPECT_EQ(maximum, 1700);  // 17.00 inches
  // Neither a limit row nor a control: the outputs stay.
  minimum = 3;
  maximum = 4;
  EXPECT_EQ(GetFreeSizePageDisplayRange(context_, 1002, 60000, &minimum, &maximum), 0);
  EXPECT_EQ(minimum, 3);
  EXPECT_EQ(maximum, 4);
}

TEST_F(FreeSizeActionsTest, ModuleAnswersItsActionsAndEventsOnly) {
  // Only the return value matters here: 1 for a number the module knows, 0 for the numbers just
  // outside 200 to 205.
  for (uint16_t action : {200, 201, 202, 203, 204, 205}) EXPECT_EQ(FreeSizeAction(context_, action, nullptr), 1);
  for (uint16_t action : {0, 199, 206}) EXPECT_EQ(FreeSizeAction(context_, action, nullptr), 0);
  for (uint32_t code : {38u, 39u, 40u, 41u, 42u, 43u, 44u, 45u, 46u, 47u, 51u, 55u}) {
    EXPECT_EQ(Event(code, nullptr), 1) << code;  // a missing record is ignored
  }
  // These codes border the handled ones: 37 and 48 around 38 to 47, 50 and 52 around 51, 54 and 56
  // around 55.
  for (uint32_t code : {37u, 48u, 50u, 52u, 54u, 56u}) EXPECT_EQ(Event(code, nullptr), 0) << code;
}

// Action 202 orders three length and width pairs in one call. The cases cover a pair to swap, one
// already in order and a square, which must come out unchanged.
TEST_F(FreeSizeActionsTest, LengthBecomesTheLongerSide) {
  struct Case {
    uint32_t length, width, expected_length, expected_width;
  } cases[] = {{2970, 4200, 4200, 2970}, {4200, 2970, 4200, 2970}, {5000, 5000, 5000, 5000}};
  for (const Case& c : cases) {
    for (ItemNumber length_item : {items::wdmFreeSizeLength, items::tdmPaperFreeSizeLength,
                                   items::tdmPrintFreeSizeLength}) {
      Set(length_item, c.length);
      // The width's item number is one below its length's in all three pairs, and the test relies
      // on that numbering to reach the width.
      Set(static_cast<ItemNumber>(length_item - 1), c.width);
    }
    EXPECT_EQ(FreeSizeAction(context_, 202, nullptr), 1);
    for (ItemNumber length_item : {items::wdmFreeSizeLength, items::tdmPaperFreeSizeLength,
                                   items::tdmPrintFreeSizeLength}) {
      EXPECT_EQ(Get(length_item), static_cast<int32_t>(c.expected_length)) << length_item;
      EXPECT_EQ(Get(static_cast<ItemNumber>(length_item - 1)), static_cast<int32_t>(c.expected_width));
    }
  }
}

TEST_F(FreeSizeActionsTest, SwappedEntryAndInchSizeFollow) {
  CustomSizeSlot* slots = GetCustomSizeSlots(context_);
  ASSERT_NE(slots, nullptr);
  // The entry must be chosen before the action runs, because action 202 also copies the ordered
  // size into the current slot.
  SetCurrentFreeSizeEntry(context_, 3);
  Set(items::wdmFreeSizeLength, 2970);
  Set(items::wdmFreeSizeWidth, 4200);
  UseInchInput(true);
  Set(items::tdmPaperINCHLength, 850);
  Set(items::tdmPaperINCHWidth, 1100);
  // One call has three effects here: the items are swapped, slot 3 receives 4200 by 2970, and the
  // inch pair 850 by 1100 becomes 1100 by 850.
  FreeSizeAction(context_, 202, nullptr);
  EXPECT_EQ(slots[3].length, 4200);
  EXPECT_EQ(slots[3].width, 2970);
  EXPECT_EQ(Get(items::tdmPaperINCHLength), 1100);
  EXPECT_EQ(Get(items::tdmPaperINCHWidth), 850);
  // Not shown in inches: the inch items stay.
  UseInchInput(false);
  Set(items::tdmPaperINCHLength, 850);
  FreeSizeAction(context_, 202, nullptr);
  EXPECT_EQ(Get(items::tdmPaperINCHLength), 850);
}

TEST_F(FreeSizeActionsTest, EntryOutsideTheTenSlotsStoresNothing) {
  CustomSizeSlot* slots = GetCustomSizeSlots(context_);
  ASSERT_NE(slots, nullptr);
  // The snapshot covers the whole slot array, including the slots past the ten custom ones, so a
  // stray write to those is noticed too.
  const CustomSizeSlot before[kPaperSlotCount] = {slots[0], slots[1], slots[2], slots[3], slots[4],  slots[5],
                                                  slots[6], slots[7], slots[8], slots[9], slots[10], slots[11]};
  Set(items::wdmFreeSizeWidth, 1234);
  Set(items::wdmFreeSizeLength, 5678);
  // Entries 10 and 11 exist in the array but are not custom sizes, so a check against the array's
  // bounds alone would let them through. -1 and 1000 lie outside it altogether.
  for (int32_t entry : {-1, 10, 11, 1000}) {
    SetCurrentFreeSizeEntry(context_, entry);
    // The action still returns 1: it was handled, though nothing was stored.
    EXPECT_EQ(FreeSizeAction(context_, 205, nullptr), 1);
  }
  EXPECT_EQ(std::memcmp(before, slots, sizeof(before)), 0);
  // Entry 9 is the last one accepted. It shows that the same action does store the size when the
  // entry is in range.
  SetCurrentFreeSizeEntry(context_, 9);
  FreeSizeAction(context_, 205, nullptr);
  EXPECT_EQ(slots[9].width, 1234);
  EXPECT_EQ(slots[9].length, 5678);
}

// Events 38 and 40 copy an inch item into the record, while 39, 41, 43 and 55 store the record's
// value in an inch item. The control's number picks length or width. In millimetres the events are
// still handled but neither side changes.
TEST_F(FreeSizeActionsTest, NumericEditEventsKeepInchItemsOnlyInInches) {
  DialogItem length{};
  length.control_id = 2683;
  DialogItem width{};
  width.control_id = 2691;
  DialogItem length_spin{};
  length_spin.control_id = 2686;
  DialogItem other{};
  other.control_id = 2220;
  for (bool inch : {false, true}) {
    UseInchInput(inch);
    // Both items are reset for each pass, since the events of the inch pass overwrite them.
    Set(items::tdmPaperINCHLength, 1100);
    Set(items::tdmPaperINCHWidth, 850);
    FreeSizeControlValueRecord shown{&length, 0};
    EXPECT_EQ(Event(38, &shown), 1);
    EXPECT_EQ(shown.value, inch ? 1100 : 0);
    FreeSizeControlValueRecord committed{&width, 0};
    Event(40, &committed);
    EXPECT_EQ(committed.value, inch ? 850 : 0);
    // Events 39 and 43 carry hundredths of an inch, which are stored as they are: 1234 stays 1234.
    FreeSizeControlValueRecord typed{&length, 1234};
    Event(39, &typed);
    EXPECT_EQ(Get(items::tdmPaperINCHLength), inch ? 1234 : 1100);
    FreeSizeControlValueRecord stored{&width, 12000};  // 10.00 inches in 1/1200 inch
    Event(41, &stored);
    // Events 41 and 55 carry 1/1200 inch instead, so the value is divided by 12: 12000 becomes
    // 1000 and 6000 becomes 500.
    EXPECT_EQ(Get(items::tdmPaperINCHWidth), inch ? 1000 : 850);
    FreeSizeControlValueRecord stepped{&width, 6000};
    Event(55, &stepped);
    EXPECT_EQ(Get(items::tdmPaperINCHWidth), inch ? 500 : 850);
    FreeSizeControlValueRecord spun{&length_spin, 1500};
    Event(43, &spun);
    EXPECT_EQ(Get(items::tdmPaperINCHLength), inch ? 1500 : 1100);
    // A control of another dimension set leaves the items alone.
    FreeSizeControlValueRecord elsewhere{&other, 999};
    Event(39, &elsewhere);
    Event(43, &elsewhere);
    EXPECT_NE(Get(items::tdmPaperINCHLength), 999);
    EXPECT_NE(Get(items::tdmPaperINCHWidth), 999);
  }
}

TEST_F(FreeSizeActionsTest, InchTextKeptForSizeEditsOnly) {
  for (uint16_t id : {2220, 2224, 2392, 2394, 2398, 2400, 2682, 2684, 2689, 2691}) {
    DialogItem control{};
    control.control_id = id;
    FreeSizeControlValueRecord record{&control, 0};
    EXPECT_EQ(Event(51, &record), 1);
    EXPECT_EQ(record.value, 1) << id;
  }
  // 2692 does have size limits on the input page, yet it is not counted as an edit here. The two
  // sets of control numbers must not be merged.
  for (uint16_t id : {2221, 2685, 2692, 2017}) {
    DialogItem control{};
    control.control_id = id;
    FreeSizeControlValueRecord record{&control, 0};
    Event(51, &record);
    EXPECT_EQ(record.value, 0) << id;
  }
}

// Event 44 turns the DEVMODE's 0.1 mm into hundredths of an inch and event 45 goes the other way.
// 2794 gives 1100, and 2160 gives 850.39, cut to 850. Going back, 850 gives 2159 and not 2160.
TEST_F(FreeSizeActionsTest, DevmodeSizeEventsConvertTheInchItems) {
  UseInchInput(true);
  DEVMODEW taken{};
  taken.dmPaperLength = 2794;  // 11 inches
  taken.dmPaperWidth = 2160;   // 8.50 inches and a little
  EXPECT_EQ(Event(44, &taken), 1);
  EXPECT_EQ(Get(items::tdmPaperINCHLength), 1100);
  EXPECT_EQ(Get(items::tdmPaperINCHWidth), 850);
  taken.dmPaperLength = -5;  // a broken DEVMODE
  Event(44, &taken);
  // A negative length becomes 0 rather than a negative or huge inch value.
  EXPECT_EQ(Get(items::tdmPaperINCHLength), 0);
  Set(items::tdmPaperINCHLength, 1100);

  DEVMODEW devmode{};
  // The filler pattern and the comparison of the whole structure prove that event 45 writes the
  // two size fields and nothing else, dmFields included.
  std::memset(&devmode, 0x5A, sizeof(devmode));
  DEVMODEW expected = devmode;
  expected.dmPaperLength = 2794;
  expected.dmPaperWidth = 2159;
  FreeSizePaperSizeRecord record{&devmode, 0};
  EXPECT_EQ(Event(45, &record), 1);
  EXPECT_EQ(record.answered, 1);
  EXPECT_EQ(std::memcmp(&devmode, &expected, sizeof(devmode)), 0);
  // A size the DEVMODE cannot hold is held at its largest length.
  Set(items::tdmPaperINCHLength, 2000000);
  Event(45, &record);
  // 2000000 hundredths would be 5080000 in 0.1 mm, far past what the 16-bit field can hold.
  EXPECT_EQ(devmode.dmPaperLength, 32767);

  // In millimetres neither event touches anything.
  UseInchInput(false);
  Set(items::tdmPaperINCHLength, 1);
  // The record still holds the length -5, which would have turned the item into 0 had the event
  // acted.
  Event(44, &taken);
  EXPECT_EQ(Get(items::tdmPaperINCHLength), 1);
  DEVMODEW untouched{};
  FreeSizePaperSizeRecord refused{&untouched, 0};
  Event(45, &refused);
  EXPECT_EQ(refused.answered, 0);
  EXPECT_EQ(untouched.dmPaperLength, 0);
}

// The inch items set the DEVMODE's size only when they hold a size typed
// in inches: empty ones (a dialog cancelled before they were shown) and
// ones that only show the 1/1200-inch size leave the size to the
// 1/1200-inch items, which convert to 0.1 mm exactly.
TEST_F(FreeSizeActionsTest, InchItemsSetTheDevmodeSizeOnlyWhenTyped) {
  UseInchInput(true);
  // 14031 / 12 is 1169.25 and shows as 1170, and 9921 / 12 is 826.75 and shows as 827. Inch items
  // equal to these two count as shown, not typed.
  Set(items::tdmPaperFreeSizeLength, 14031);  // A4: 297 x 210 mm, shown as 11.70 x 8.27 in
  Set(items::tdmPaperFreeSizeWidth, 9921);
  struct Case {
    const char* what;
    uint32_t inch_length, inch_width;
    int answered;
    int16_t length, width;  // the DEVMODE's afterwards (0.1 mm)
  } cases[] = {
      {"empty", 0, 0, 0, 1234, 567},
      {"an empty width", 1170, 0, 0, 1234, 567},
      {"the A4 as shown", 1170, 827, 0, 1234, 567},
      {"a width typed", 1170, 850, 1, 2972, 2159},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(items::tdmPaperINCHLength, c.inch_length);
    Set(items::tdmPaperINCHWidth, c.inch_width);
    DEVMODEW devmode{};
    devmode.dmPaperLength = 1234;
    devmode.dmPaperWidth = 567;
    FreeSizePaperSizeRecord record{&devmode, 0};
    EXPECT_EQ(Event(45, &record), 1);
    // Changing one side is enough to take both from the inch items. With the width typed as 850
    // the length is rewritten as well, and 1170 hundredths give 2971.8, so 2972 instead of A4's
    // exact 2970.
    EXPECT_EQ(record.answered, c.answered);
    EXPECT_EQ(devmode.dmPaperLength, c.length);
    EXPECT_EQ(devmode.dmPaperWidth, c.width);
  }
}

TEST_F(FreeSizeActionsTest, AcceptedRegistrationWritesTheSlotsBeforeTheRules) {
  CustomSizeSlot* slots = GetCustomSizeSlots(context_);
  ASSERT_NE(slots, nullptr);
  for (int i = 0; i < kCustomSizeSlotCount; ++i) {
    // Each slot gets its own numbers, so a value written to the wrong slot's items cannot pass.
    slots[i].width = 5000 + i;
    slots[i].length = 9000 + i;
    slots[i].tray = 4;
    slots[i].orientation = 1;
  }
  PageDescriptor* page = FindDialogPage(context_, kRegistrationPage);
  ASSERT_NE(page, nullptr);
  const auto slot_item = [](int slot, int field) {
    // Each slot takes four consecutive items, of which the width is the first and the length the
    // second. The length of slot 2 is therefore 4 * 2 + 1 = 9 items after wdmFreeSize1Width.
    return static_cast<ItemNumber>(items::wdmFreeSize1Width + 4 * slot + field);
  };
  for (int i = 0; i < kCustomSizeSlotCount; ++i) Set(slot_item(i, 0), 0);
  FreeSizeBeforeRulesRecord record{page, nullptr};
  context_->state->engine.dialog_result = 0;
  EXPECT_EQ(Event(47, &record), 1);
  EXPECT_EQ(Get(slot_item(0, 0)), 0);  // not accepted: nothing written
  context_->state->engine.dialog_result = 1;
  Event(47, &record);
  for (int i = 0; i < kCustomSizeSlotCount; ++i) {
    EXPECT_EQ(Get(slot_item(i, 0)), 5000 + i);
    EXPECT_EQ(Get(slot_item(i, 1)), 9000 + i);
  }
  // Another page writes nothing even when accepted.
  Set(slot_item(2, 0), 0);
  FreeSizeBeforeRulesRecord other{FindDialogPage(context_, kInputSizePage), nullptr};
  // dialog_result is still 1, so the page in the record is the only reason nothing is written.
  Event(47, &other);
  EXPECT_EQ(Get(slot_item(2, 0)), 0);
}

TEST_F(FreeSizeActionsTest, BindingActionsPointTheInputControlsAtTheirSize) {
  DialogItem* length = FindDialogItem(context_, nullptr, 2682);
  DialogItem* tray = FindDialogItem(context_, nullptr, 2697);
  if (length == nullptr || tray == nullptr) GTEST_SKIP() << "the model has no input-size controls";
  // Action 201 binds the controls to the tdmPrint items and 200 to the tdmPaper ones. Running them
  // one after the other shows that the second replaces the first binding.
  FreeSizeAction(context_, 201, nullptr);
  // Without this check, a missing descriptor and a missing item would compare equal as two nulls.
  ASSERT_NE(length->descriptor, nullptr);
  EXPECT_EQ(length->descriptor, FindItem(context_, items::tdmPrintFreeSizeLength));
  EXPECT_EQ(tray->descriptor, FindItem(context_, items::tdmPrintFreeSizeTray));
  FreeSizeAction(context_, 200, nullptr);
  EXPECT_EQ(length->descriptor, FindItem(context_, items::tdmPaperFreeSizeLength));
  EXPECT_EQ(tray->descriptor, FindItem(context_, items::tdmPaperFreeSizeTray));
}

TEST_F(FreeSizeActionsTest, LimitLabelsShowTheCurrentPagesLimits) {
  if (GetResourceModule(context_) == nullptr) GTEST_SKIP() << "no language module";
  WCHAR text[128] = {};
  Set(items::tdmDspUnit, 0);
  Set(items::wdmFreeSizeTray, 4);
  Set(items::wdmFreeSizeOrient, 1);
  context_->state->engine.current_page_id = 1002;
  LoadResourceString(context_, 13273, text, 128, 1);
  // The text is copied at once because the next load reuses the buffer.
  const std::u16string elsewhere = text;
  context_->state->engine.current_page_id = kRegistrationPage;
  LoadResourceString(context_, 13273, text, 128, 1);
  const std::u16string length = text;
  LoadResourceString(context_, 13275, text, 128, 1);
  const std::u16string width = text;
  // The labels give the limits in millimetres: 6600 / 1200 * 25.4 is 139.7, and 20408 comes to
  // 431.97, shown as 432. The width's 3022 and 10204 show as 64 and 216. Whole millimetres carry
  // no ".0".
  EXPECT_NE(length.find(u"139.7"), std::u16string::npos) << std::string(length.begin(), length.end());
  EXPECT_NE(length.find(u"432"), std::u16string::npos);
  EXPECT_NE(width.find(u"64"), std::u16string::npos);
  EXPECT_NE(width.find(u"216"), std::u16string::npos);
  EXPECT_EQ(length.find(u"432.0"), std::u16string::npos);
  EXPECT_NE(elsewhere, length);
}

// Page 1041 with its three alternative length edits (the first hidden) and
// a width edit, each with a numeric record, in place of the context's
// pages for the test.
class InputSizePageTest : public FreeSizeActionsTest {
 protected:
  void SetUp() override {
    FreeSizeActionsTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from there, and context_ may then be null, so
    // the code below must not run.
    if (HasFatalFailure()) return;
    MakeNode(hidden_node_, hidden_record_, 5000, 100, 50000);
    MakeNode(length_node_, length_record_, 14031, 6600, 20408);
    MakeNode(width_node_, width_record_, 9921, 3022, 10204);
    // The hidden edit stands first and has a default of its own, so a search that ignored the
    // state would return it. State 0 is visible; the tests use 1 and 2 as hidden.
    controls_[0] = Edit(2682, &hidden_node_, 1);
    controls_[1] = Edit(2683, &length_node_, 0);
    controls_[2] = Edit(2689, &width_node_, 0);
    page_.page_id = kInputSizePage;
    page_.items = controls_;
    page_.item_count = 3;
    table_.count = 1;
    table_.pages = &page_;
    // The context's own table is kept so that TearDown can put it back.
    saved_pages_ = context_->pages;
    context_->pages = &table_;
    Set(items::tdmPaperFreeSizeTray, 4);
    Set(items::tdmPaperFreeSizeOrient, 1);
    context_->state->engine.current_page_id = kInputSizePage;
  }
  void TearDown() override {
    // This must come before the base TearDown, which destroys the context, because table_ belongs
    // to the fixture. The comparison covers a SetUp that stopped early, when saved_pages_ is still
    // null and must not be stored.
    if (context_ != nullptr && context_->pages == &table_) context_->pages = saved_pages_;
    FreeSizeActionsTest::TearDown();
  }
  static void MakeNode(ItemNode& node, NumericRecord& record, int32_t default_value, int32_t minimum,
                       int32_t maximum) {
    record.default_value.set(default_value);
    record.minimum.set(minimum);
    record.maximum.set(maximum);
    // The node refers to the record by address, so the record has to outlive it. Both are members
    // of the fixture for that reason.
    node.values.set(AddressLink(&record));
    node.type_word.set(kUiNumeric);
  }
  static DialogItem Edit(uint16_t id, const ItemNode* node, uint16_t state) {
    DialogItem control{};
    control.control_id = id;
    control.node = node;
    control.state = state;
    return control;
  }
  ItemNode hidden_node_{}, length_node_{}, width_node_{};
  NumericRecord hidden_record_{}, length_record_{}, width_record_{};
  DialogItem controls_[3] = {};
  PageDescriptor page_{};
  PageTable table_{};
  PageTable* saved_pages_ = nullptr;
};

TEST_F(InputSizePageTest, VisibleEditAndItsDefault) {
  EXPECT_EQ(FindVisibleFreeSizeEdit(context_, true), &controls_[1]);
  EXPECT_EQ(FindVisibleFreeSizeEdit(context_, false), &controls_[2]);
  EXPECT_TRUE(IsFreeSizeDefault(context_, 14031, true));
  EXPECT_FALSE(IsFreeSizeDefault(context_, 5000, true));  // the hidden edit's default
  EXPECT_TRUE(IsFreeSizeDefault(context_, 9921, false));
  controls_[1].state = 2;  // all hidden
  EXPECT_EQ(FindVisibleFreeSizeEdit(context_, true), nullptr);
  // With no visible edit there is no default to compare with, so even 14031 no longer counts as
  // one.
  EXPECT_FALSE(IsFreeSizeDefault(context_, 14031, true));
}

// wdmDspUnit holds the unit of the last conversion and tdmDspUnit the one now shown. The call
// converts only when they differ, then makes them equal.
TEST_F(InputSizePageTest, UnitChangeToInchesIsExactAtTheDefaultElseTruncatedAndClamped) {
  UseInchInput(true);
  Set(items::wdmDspUnit, 0);
  // 14031/1200 inch is 11.6925 inches: at the default the display value
  // (11.70), else through 297.0 mm, truncated (11.69).
  struct Case {
    int32_t length, width;
    int32_t inch_length, inch_width;
  } cases[] = {
      {14031, 9921, 1170, 827},
      {14032, 9920, 1169, 826},
      {30000, 1200, 1700, 252},  // held within 5.50-17.00 and 2.52-8.50 inches
  };
  for (const Case& c : cases) {
    // Each call leaves this at 1, so without the reset the later cases would convert nothing.
    Set(items::wdmDspUnit, 0);
    Set(items::tdmPaperFreeSizeLength, static_cast<uint32_t>(c.length));
    Set(items::tdmPaperFreeSizeWidth, static_cast<uint32_t>(c.width));
    ConvertFreeSizeForUnitChange(context_);
    EXPECT_EQ(Get(items::wdmDspUnit), 1);
    EXPECT_EQ(Get(items::tdmPaperINCHLength), c.inch_length) << c.length;
    EXPECT_EQ(Get(items::tdmPaperINCHWidth), c.inch_width) << c.width;
  }
  // The same unit again: nothing is converted.
  Set(items::tdmPaperINCHLength, 1);
  ConvertFreeSizeForUnitChange(context_);
  EXPECT_EQ(Get(items::tdmPaperINCHLength), 1);
}

TEST_F(InputSizePageTest, UnitChangeToMillimetresTakesTheInchValues) {
  UseInchInput(false);
  Set(items::wdmDspUnit, 1);
  Set(items::tdmPaperFreeSizeLength, 14031);  // the default: stays
  Set(items::tdmPaperFreeSizeWidth, 5000);
  Set(items::tdmPaperINCHLength, 1100);
  Set(items::tdmPaperINCHWidth, 100);  // 1 inch: below the width's minimum
  ConvertFreeSizeForUnitChange(context_);
  EXPECT_EQ(Get(items::wdmDspUnit), 0);
  // The inch item's 1100 would have given 13200. The length stays because it equals the visible
  // edit's default.
  EXPECT_EQ(Get(items::tdmPaperFreeSizeLength), 14031);
  // 100 hundredths are 1200 units, below the minimum, so the width is raised to it. The upper
  // bound leaves room for rounding, since a millimetre is about 47.2 units.
  EXPECT_GE(Get(items::tdmPaperFreeSizeWidth), 3022);
  EXPECT_LT(Get(items::tdmPaperFreeSizeWidth), 3022 + 48);  // within a millimetre
  Set(items::wdmDspUnit, 1);
  Set(items::tdmPaperFreeSizeLength, 14000);
  ConvertFreeSizeForUnitChange(context_);
  // 14000 is not the default, so this time the inch item decides: 1100 * 12 = 13200.
  EXPECT_EQ(Get(items::tdmPaperFreeSizeLength), 13200);  // 11 inches = 279.4 mm
}

TEST_F(InputSizePageTest, SettingsChangedEventBringsTheInchItemsInLine) {
  UseInchInput(true);
  Set(items::tdmPaperFreeSizeLength, 14031);
  Set(items::tdmPaperFreeSizeWidth, 10204);  // shows as 8.51: held at 8.50
  Set(items::tdmPaperINCHLength, 0);
  Set(items::tdmPaperINCHWidth, 0);
  // The event needs no record, as it works from the items and the visible edits of the current
  // page.
  EXPECT_EQ(Event(42, nullptr), 1);
  EXPECT_EQ(Get(items::tdmPaperINCHLength), 1170);
  EXPECT_EQ(Get(items::tdmPaperINCHWidth), 850);
  // A width past the edit's own range is shown as it is.
  Set(items::tdmPaperFreeSizeWidth, 12000);
  Event(42, nullptr);
  EXPECT_EQ(Get(items::tdmPaperINCHWidth), 1000);
  // Without a visible width edit nothing is written.
  controls_[2].state = 1;
  Set(items::tdmPaperFreeSizeLength, 6000);
  Event(42, nullptr);
  // The length edit is still visible and 6000 would have shown as another value, yet the length is
  // not written either: the pair is updated together or not at all.
  EXPECT_EQ(Get(items::tdmPaperINCHLength), 1170);
  // Shown in millimetres: the event leaves the inch items.
  controls_[2].state = 0;
  UseInchInput(false);
  // The width edit is visible again, so the unit alone keeps the event from writing.
  Event(42, nullptr);
  EXPECT_EQ(Get(items::tdmPaperINCHLength), 1170);
}

}  // namespace
