// The general dialogs' UI-free part: the actions, the events every DLL's
// table answers, and the window steps reached through the services.
#include "code64/common/services/general_dialogs.h"

#include <vector>

#include "code64/common/core/dialog_pages.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/store/field_merge.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/store/bidi_state.h"
#include "item_numbers.h"
#include "model_context.h"
#include "platform/win32.h"

namespace {

// What the fake window services were asked.
struct ServiceCalls {
  int versions = 0;
  int alerts = 0;
  // Every call is appended, repeats included, so comparing the whole vector checks the number of
  // calls as well as the handles passed.
  std::vector<HWND> configuration_windows;
  std::vector<PageDescriptor*> hidden_pages;
};
// The services are plain function pointers with no user argument, so the fakes record into this
// one static object. It outlives a single test, which is why the fixture resets it.
ServiceCalls& Calls() {
  static ServiceCalls calls;
  return calls;
}
int32_t FakeVersions(DriverContext*) { return ++Calls().versions, 1; }
void FakeAlert(DriverContext*) { ++Calls().alerts; }
// The 7 differs from the failure answer 0 and from the 99 a test puts in the record, so finding it
// there shows that the service's result was passed on.
int32_t FakeConfiguration(DriverContext*, HWND window) {
  Calls().configuration_windows.push_back(window);
  return 7;
}
void FakeHidden(DriverContext*, PageDescriptor* page) { Calls().hidden_pages.push_back(page); }
// Static storage keeps the table's address valid for as long as the services are installed.
constexpr GeneralDialogServices kFakeServices{FakeVersions, FakeAlert, FakeConfiguration, FakeHidden};

class GeneralDialogsTest : public tqdx::test::ModelPrinterTest {
 protected:
  // The root set-up is called directly, not through ModelPrinterTest::SetUp, because the model
  // printer is then set up under this fixture's own name.
  void SetUp() override {
    MachineRootTest::SetUp();
    SetUpModelPrinter(u"General Printer");
    Calls() = ServiceCalls{};
  }
  void TearDown() override {
    // The installed services are global state. Removing them here lets the next test begin without
    // any, which the first half of the window-steps test relies on.
    SetGeneralDialogServices(nullptr);
    ModelPrinterTest::TearDown();
  }
  int32_t Event(uint32_t code, void* argument) { return GeneralDialogEventHook(context_, code, argument, nullptr); }
  // The signed cast lets results be compared directly with the int32_t values in the test tables.
  int32_t Value(ItemNumber item) { return static_cast<int32_t>(GetItemValue(context_, item)); }
};

TEST_F(GeneralDialogsTest, ActionsAnswerTheirNumbersAndCopiesBecomeTheSeparationCycleOnlyWhenPositive) {
  // With the cycle preset to 5, copies of 3 give a cycle of 3, while 0 and -2 leave the 5 in
  // place. The action answers 1 either way.
  const struct {
    int32_t copies;
    int32_t cycle_after;
  } cases[] = {{3, 3}, {1, 1}, {0, 5}, {-2, 5}};
  for (const auto& c : cases) {
    // Set again on each pass, because the case with 1 copy leaves a cycle of 1 and the next case
    // expects to find 5.
    SetItemValue(context_, items::tdmSeparationSheetCycle, 5);
    SetItemValue(context_, items::dmCopies, static_cast<ItemValue>(c.copies));
    EXPECT_EQ(GeneralDialogAction(context_, kActionCopiesToSeparationCycle, nullptr), 1) << c.copies;
    EXPECT_EQ(Value(items::tdmSeparationSheetCycle), c.cycle_after) << c.copies;
  }

  // The unit-range table of this model is empty: the clamps change nothing.
  SetItemValue(context_, items::tdmAjstPosVer, 1234);
  SetItemValue(context_, items::tdmAjstPosHor, 77);
  for (uint16_t action : {kActionClampVerticalPosition, kActionClampHorizontalPosition, kActionClampCutPosition}) {
    EXPECT_EQ(GeneralDialogAction(context_, action, nullptr), 1) << action;
  }
  EXPECT_EQ(Value(items::tdmAjstPosVer), 1234);
  EXPECT_EQ(Value(items::tdmAjstPosHor), 77);

  // An action number that isn't handled answers 0, and so does a known action without a context.
  EXPECT_EQ(GeneralDialogAction(context_, 251, nullptr), 0);
  EXPECT_EQ(GeneralDialogAction(nullptr, kActionCopiesToSeparationCycle, nullptr), 0);
}

TEST_F(GeneralDialogsTest, WindowStepsGoThroughTheServicesAndFailWithoutThem) {
  // Without the interface DLL: the actions still answer, nothing is asked,
  // and the configuration query reports a failure.
  EXPECT_EQ(GeneralDialogAction(context_, kActionQueryVersions, nullptr), 1);
  EXPECT_EQ(GeneralDialogAction(context_, kActionRerunControlAlert, nullptr), 1);
  // The answer starts at 99, so the 0 expected below must have been written by the hook.
  DeviceQueryEventRecord query{reinterpret_cast<HWND>(0x1234), 99};
  EXPECT_EQ(Event(kEventConfigurationWanted, &query), 1);
  EXPECT_EQ(query.answer, 0);

  SetGeneralDialogServices(&kFakeServices);
  EXPECT_EQ(GeneralDialogAction(context_, kActionQueryVersions, nullptr), 1);
  EXPECT_EQ(GeneralDialogAction(context_, kActionRerunControlAlert, nullptr), 1);
  EXPECT_EQ(Calls().versions, 1);
  EXPECT_EQ(Calls().alerts, 1);
  // Cleared so that the 7 can only come from the installed service.
  query.answer = 0;
  EXPECT_EQ(Event(kEventConfigurationWanted, &query), 1);
  EXPECT_EQ(query.answer, 7);
  // One entry proves two things: the handle arrives unchanged, and the earlier query without
  // services was not recorded.
  EXPECT_EQ(Calls().configuration_windows, std::vector<HWND>{reinterpret_cast<HWND>(0x1234)});
  EXPECT_EQ(Event(kEventConfigurationWanted, nullptr), 1);

  // The hidden-functions gesture counts only on the printer-folder sheet.
  PageDescriptor page{};
  // The hook receives this as an untyped pointer, so the order of the fields matters: page first,
  // then control.
  struct {
    PageDescriptor* page;
    DialogItem* control;
  } gesture{&page, nullptr};
  // All three call sources answer 1, so the return value can't tell them apart. The single entry
  // in hidden_pages shows that just one of them reached the service.
  for (int32_t call_source : {0, 2, 1}) {
    SetItemValue(context_, items::tdmCallSrc, static_cast<ItemValue>(call_source));
    EXPECT_EQ(Event(kEventHiddenGesture, &gesture), 1) << call_source;
  }
  EXPECT_EQ(Calls().hidden_pages, std::vector<PageDescriptor*>{&page});
}

TEST_F(GeneralDialogsTest, FixedAnswersOfTheDeviceAndListEvents) {
  struct {
    uint32_t enable;
    uint32_t reserved;
  } trays{0, 0};
  EXPECT_EQ(Event(kEventTrayDetails, &trays), 1);
  EXPECT_EQ(trays.enable, 1u);

  int32_t excluded = 1;
  EXPECT_EQ(Event(kEventExcludedResolutions, &excluded), 1);
  EXPECT_EQ(excluded, 0);

  DialogItem list{};
  // One flag is set beforehand to show that the hook adds its own bit and keeps those already
  // there.
  list.runtime_flags = kRuntimeNoticeWhileGreyed;
  struct {
    DialogItem* control;
  } changed{&list};
  EXPECT_EQ(Event(kEventListValueChanged, &changed), 1);
  EXPECT_EQ(list.runtime_flags, kRuntimeNoticeWhileGreyed | kRuntimeSkipRefill);

  EXPECT_EQ(Event(53, &excluded), 0);
}

TEST_F(GeneralDialogsTest, RefusedDevmodeValueBecomesTheItemsDefault) {
  ItemDescriptor* descriptor = FindItem(context_, items::tdmDstResolutionW);
  ASSERT_NE(descriptor, nullptr);
  ItemValue expected = static_cast<ItemValue>(GetItemDefaultValue(items::tdmDstResolutionW, context_));
  // The expected value is worked out from the loaded model. For an item with a value map whose
  // type has bit 0 set, the default must be unmapped first, as the record carries the unmapped
  // form.
  if (descriptor->side != nullptr && descriptor->side->value_map != nullptr &&
      (GetItemUiType(items::tdmDstResolutionW, context_) & 1) != 0) {
    expected = UnmapItemValue(context_, descriptor, expected);
  }
  PrintQualityEventRecord record{nullptr, descriptor, -12345};
  EXPECT_EQ(Event(kEventDevmodeValueRefused, &record), 1);
  EXPECT_EQ(record.value, static_cast<int32_t>(expected));
  // Guards the check above: if the default happened to be -12345, that check would pass without
  // any write.
  EXPECT_NE(record.value, -12345);

  // A record without an item keeps its value.
  PrintQualityEventRecord empty{nullptr, nullptr, 42};
  EXPECT_EQ(Event(kEventDevmodeValueRefused, &empty), 1);
  EXPECT_EQ(empty.value, 42);
}

// The colour-matching values saved while a grouped sub-dialog ran come back
// when it is cancelled; only the masked ones, and only for grouped pages.
TEST_F(GeneralDialogsTest, CancelledGroupedSubDialogRestoresTheSavedColourMatchingAndForgetsIt) {
  constexpr ItemNumber kItems[] = {items::tdmColorMatchingMode, items::wdmColorMatchingText,
                                   items::wdmColorMatchingLine, items::wdmColorMatchingImage};
  // The current value 3 differs from every saved value, so a restored item can be told from an
  // untouched one.
  auto prepare = [&] {
    for (ItemNumber item : kItems) SetItemValue(context_, item, 3);
    SavedColorMatching& saved = context_->state->saved_color_matching;
    // The values follow the order of kItems. The mask 0x0B is binary 1011, so bits 0, 1 and 3 are
    // set and bit 2, the line item, is not.
    saved = SavedColorMatching{{1, 2, 0, 4}, 0x0B};  // mode, text and image saved
  };
  PageDescriptor grouped{};
  grouped.flags = kPageGrouped | kPageSubDialog;
  PageDescriptor plain{};
  plain.flags = kPageSubDialog;
  struct {
    PageDescriptor* page;
  } record{&plain};

  prepare();
  // On a sub-dialog page without the grouped flag, cancel restores nothing and accept leaves the
  // mask at 0x0B.
  EXPECT_EQ(Event(kEventSubDialogCancel, &record), 1);
  for (ItemNumber item : kItems) EXPECT_EQ(Value(item), 3) << item;
  EXPECT_EQ(Event(kEventSubDialogAccept, &record), 1);
  EXPECT_EQ(context_->state->saved_color_matching.flags, 0x0B);

  record.page = &grouped;
  // No new prepare() is needed, since the plain page changed neither the items nor the saved
  // values.
  RestoreColorMatchingOnCancel(context_, &grouped);
  EXPECT_EQ(Value(items::tdmColorMatchingMode), 1);
  EXPECT_EQ(Value(items::wdmColorMatchingText), 2);
  EXPECT_EQ(Value(items::wdmColorMatchingLine), 3);  // not in the mask
  EXPECT_EQ(Value(items::wdmColorMatchingImage), 4);

  // Accepting forgets the saved values; a later cancel restores nothing.
  prepare();
  EXPECT_EQ(Event(kEventSubDialogAccept, &record), 1);
  EXPECT_EQ(context_->state->saved_color_matching.flags, 0);
  EXPECT_EQ(Event(kEventSubDialogCancel, &record), 1);
  for (ItemNumber item : kItems) EXPECT_EQ(Value(item), 3) << item;

  EXPECT_EQ(Event(kEventSubDialogCancel, nullptr), 1);
  EXPECT_EQ(Event(kEventSubDialogAccept, nullptr), 1);
}

// Event 66 on the edit page hides the controls a UI-control plug-in took
// over, keeping the greyed bits; other pages and controls stay as they are.
TEST_F(GeneralDialogsTest, PlugInControlsOfTheEditPageAreHiddenWhileTheirSwitchIsOn) {
  // Control 2928 reacts to the copy-guard switch but not to the watermark switch, 2088 reacts to
  // the watermark switch, and 2092 and 2093 keep their state. The last row has both switches on
  // but another page, so nothing changes.
  const struct {
    uint16_t page;
    uint16_t control;
    int32_t copy_guard;
    int32_t watermark;
    uint16_t state_after;
  } cases[] = {
      {kPageEdit, 2928, 1, 0, 0x0005}, {kPageEdit, 2974, 1, 0, 0x0005}, {kPageEdit, 2928, 0, 1, 0x0006},
      {kPageEdit, 2088, 0, 1, 0x0005}, {kPageEdit, 2407, 0, 1, 0x0005}, {kPageEdit, 2092, 1, 0, 0x0006},
      {kPageEdit, 2093, 1, 1, 0x0006}, {1004, 2928, 1, 1, 0x0006},
  };
  for (const auto& c : cases) {
    // Both switches are written for each case because the context keeps its settings from one pass
    // to the next.
    SetItemValue(context_, items::tdmFunc2SelectUICtrlCopyGuard, static_cast<ItemValue>(c.copy_guard));
    SetItemValue(context_, items::tdmFunc2SelectUICtrlWaterMark, static_cast<ItemValue>(c.watermark));
    PageDescriptor page{};
    page.page_id = c.page;
    DialogItem control{};
    control.control_id = c.control;
    // Hiding replaces only the low two bits: 0x0006 (0110) becomes 0x0005 (0101), and the greyed
    // bit 0x0004 stays set.
    control.state = 0x0006;  // greyed, hidden bits 10
    struct {
      PageDescriptor* page;
      DialogItem* control;
    } record{&page, &control};
    EXPECT_EQ(Event(kEventControlRefreshed, &record), 1);
    EXPECT_EQ(control.state, c.state_after) << c.page << " " << c.control;
  }
}

}  // namespace
