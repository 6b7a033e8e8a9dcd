// The constraint DLL's answers behind the paper-extent and value-code
// capabilities: the model's extents as two 32-bit integers within the
// custom-size limits, and the enabled value codes of a single-choice item
// with the caller's capacity respected, on a description of the test's own
// and on each shipped model.
#include "code64/exclude/other/capability_queries.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../core/model_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/image_queries.h"
#include "item_numbers.h"

namespace tqdx::test {
namespace {

constexpr int32_t kUntouched = 0x5A5A5A5A;

class PaperExtentTest : public ModelPrinterTest {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Extent Office");
  }
  // The extent as written, with the slot after the pair to show that no
  // more than two integers are written.
  std::array<int32_t, 3> Extent(int32_t largest) {
    std::array<int32_t, 3> out{kUntouched, kUntouched, kUntouched};
    EXPECT_EQ(GetPaperExtent(context_, out.data(), largest), 1);
    return out;
  }
};

// 10204 x 20408 and 3022 x 6600 (1/1200 inch) in tenths of a millimetre,
// within the model's custom-size limits.
TEST_F(PaperExtentTest, LargestAndSmallestAreTwoIntegersInTenthsOfAMillimetre) {
  SetItemValue(context_, items::tdmDspUnit, 0);
  EXPECT_EQ(Extent(1), (std::array<int32_t, 3>{2160, 4320, kUntouched}));
  EXPECT_EQ(Extent(0), (std::array<int32_t, 3>{640, 1397, kUntouched}));
  EXPECT_EQ(GetPaperExtent(context_, nullptr, 1), 1);
}

// Narrower custom-size limits bound the extents while the display unit is
// metric; in hundredths of an inch the limits cannot bound tenths of a
// millimetre and the extents stand.
TEST_F(PaperExtentTest, CustomSizeLimitsClampTheExtentsInMetricUnitsOnly) {
  context_->model->custom_width_max = 9600;     // 203.2 mm
  context_->model->custom_length_max = 14400;   // 304.8 mm
  context_->model->custom_width_min = 4800;     // 101.6 mm
  context_->model->custom_length_min = 7200;    // 152.4 mm
  SetItemValue(context_, items::tdmDspUnit, 0);
  EXPECT_EQ(Extent(1), (std::array<int32_t, 3>{2032, 3048, kUntouched}));
  EXPECT_EQ(Extent(0), (std::array<int32_t, 3>{1016, 1524, kUntouched}));
  SetItemValue(context_, items::tdmDspUnit, 1);
  EXPECT_EQ(Extent(1), (std::array<int32_t, 3>{2160, 4320, kUntouched}));
  EXPECT_EQ(Extent(0), (std::array<int32_t, 3>{640, 1397, kUntouched}));
}

// Lists of a description of the test's own: the output tray's second value
// goes without a finisher; every colour mode goes on a monochrome machine;
// the duplex list names a value (an N-up type) that has no row among the
// duplex type's names.
class EnabledValueCodesTest : public DescribedContextTest {
 protected:
  void SetUp() override {
    DescribedContextTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(AllocConditionStack(context_), 0);
    Describe(
        "*OpenUI *ZKP_tdmOutputTrayID: PickOne\n"
        "*ZKP_tdmOutputTrayID TDMOUTPUTTRAYID_0: \"UPPER\"\n"
        "*ZKP_tdmOutputTrayID TDMOUTPUTTRAYID_1: \"FINISHER\"\n"
        "*ZKP_tdmOutputTrayID TDMOUTPUTTRAYID_3: \"LOWER\"\n"
        "*CloseUI\n"
        "*OpenUI *ZKP_tdmColorMode: PickOne\n"
        "*ZKP_tdmColorMode TDMCOLORMODE_1: \"COLOR\"\n"
        "*ZKP_tdmColorMode TDMCOLORMODE_2: \"GRAYSCALE\"\n"
        "*CloseUI\n"
        "*OpenUI *ZKP_tdmDuplexType: PickOne\n"
        "*ZKP_tdmDuplexType TDMDUPLEXTYPE_0: \"OFF\"\n"
        "*ZKP_tdmDuplexType TDMNUPTYPE_1: \"STRAY\"\n"
        "*CloseUI\n"
        "*OpenUI *ZKP_tdmTonerSave: Boolean\n"
        "*ZKP_tdmTonerSave True: \"ON\"\n"
        "*ZKP_tdmTonerSave False: \"OFF\"\n"
        "*CloseUI\n"
        "*OpenUI *ZKP_dmCopies: Numeric\n"
        "*NumericValue: 1 \"1 1 1 999\"\n"
        "*CloseUI\n"
        "*Judge 1=NoFinisher: ZKP_tdmOutOptionSupportSimple == 0\n"
        "*Judge 2=MonoMachine: ZKP_tdmMachineTypeColor == 0\n"
        "*Item 1=OutputValues: { { TDMOUTPUTTRAYID_1 NoFinisher NULL NULL } }\n"
        "*Item 2=ColourValues: { { TDMCOLORMODE_1 MonoMachine NULL NULL } { TDMCOLORMODE_2 MonoMachine NULL NULL } }\n"
        "*Exclusive: {\n"
        "  { ZKP_tdmOutputTrayID NULL NULL OutputValues NULL NULL NULL NULL }\n"
        "  { ZKP_tdmColorMode NULL NULL ColourValues NULL NULL NULL NULL }\n"
        "}\n");
  }
};

TEST_F(EnabledValueCodesTest, EnabledValuesAreListedInOrderAndTheRestRefused) {
  // The duplex list holds both its values: only the name row is missing.
  ASSERT_EQ(GetItemValueCount(items::tdmDuplexType, context_), 2);
  struct Case {
    const char* what;
    ItemNumber item;
    bool finisher;
    bool colour;
    int32_t answer;
    std::array<int32_t, 3> codes;
  };
  const Case cases[] = {
      {"finisher installed", items::tdmOutputTrayID, true, true, 3, {0, 1, 3}},
      {"no finisher: its tray goes", items::tdmOutputTrayID, false, true, 2, {0, 3, kUntouched}},
      {"colour machine", items::tdmColorMode, false, true, 2, {1, 2, kUntouched}},
      {"every value excluded", items::tdmColorMode, false, false, -1, {kUntouched, kUntouched, kUntouched}},
      {"a value without its name row", items::tdmDuplexType, true, true, -1, {kUntouched, kUntouched, kUntouched}},
      {"Boolean item", items::tdmTonerSave, true, true, -1, {kUntouched, kUntouched, kUntouched}},
      {"Numeric item", items::dmCopies, true, true, -1, {kUntouched, kUntouched, kUntouched}},
      {"no node", items::tdmStapleType, true, true, -1, {kUntouched, kUntouched, kUntouched}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetItemValue(context_, items::tdmOutOptionSupportSimple, c.finisher ? 1 : 0);
    SetItemValue(context_, items::tdmMachineTypeColor, c.colour ? 1 : 0);
    EXPECT_EQ(ListEnabledValueCodes(context_, nullptr, 0, c.item), c.answer);
    std::array<int32_t, 3> codes{kUntouched, kUntouched, kUntouched};
    EXPECT_EQ(ListEnabledValueCodes(context_, codes.data(), 3, c.item), c.answer);
    EXPECT_EQ(codes, c.codes);
  }
}

// An array sized by an earlier call gets no more than its capacity when
// the rules let more values through since; the answer is still the full
// count, so the caller can tell.
TEST_F(EnabledValueCodesTest, AShortArrayGetsOnlyItsCapacityAndTheFullCount) {
  SetItemValue(context_, items::tdmOutOptionSupportSimple, 0);
  const int32_t first = ListEnabledValueCodes(context_, nullptr, 0, items::tdmOutputTrayID);
  ASSERT_EQ(first, 2);
  SetItemValue(context_, items::tdmOutOptionSupportSimple, 1);
  std::array<int32_t, 3> codes{kUntouched, kUntouched, kUntouched};
  EXPECT_EQ(ListEnabledValueCodes(context_, codes.data(), first, items::tdmOutputTrayID), 3);
  EXPECT_EQ(codes, (std::array<int32_t, 3>{0, 1, kUntouched}));
  for (const int32_t capacity : {0, -5}) {
    SCOPED_TRACE(capacity);
    codes = {kUntouched, kUntouched, kUntouched};
    EXPECT_EQ(ListEnabledValueCodes(context_, codes.data(), capacity, items::tdmOutputTrayID), 3);
    EXPECT_EQ(codes, (std::array<int32_t, 3>{kUntouched, kUntouched, kUntouched}));
  }
}

// The same lists on a printer of each shipped model: the finisher's tray
// goes until the finisher is ticked on the Options page, and the colour
// modes follow the model's own machine type.
class ModelEnabledValueCodesTest : public ModelPrinterTest, public testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    ModelPrinterTest::SetUp();
    SetUpModelPrinter(u"Value Codes Office", GetParam());
    if (HasFatalFailure()) return;
    ASSERT_EQ(AllocConditionStack(context_), 0);
  }
  std::vector<int32_t> Codes(ItemNumber item) {
    const int32_t count = ListEnabledValueCodes(context_, nullptr, 0, item);
    if (count <= 0) return {};
    std::vector<int32_t> codes(static_cast<size_t>(count) + 1, kUntouched);
    EXPECT_EQ(ListEnabledValueCodes(context_, codes.data(), count, item), count);
    EXPECT_EQ(codes.back(), kUntouched);
    codes.pop_back();
    return codes;
  }
};

TEST_P(ModelEnabledValueCodesTest, TheFinishersTrayAndTheColourModesFollowTheModel) {
  const bool colour_model = GetParam() == kColourModelDescription;
  ASSERT_EQ(GetItemValue(context_, items::tdmMachineTypeColor), colour_model ? 1u : 0u);
  struct Case {
    const char* what;
    ItemNumber item;
    bool finisher;
    std::vector<int32_t> mono_codes, colour_codes;
  };
  const Case cases[] = {
      {"no finisher: its tray goes", items::tdmOutputTrayID, false, {0}, {0}},
      // The colour model's finisher also brings its own upper, shift and
      // lower trays.
      {"finisher ticked", items::tdmOutputTrayID, true, {0, 1}, {0, 1, 28, 29, 30}},
      {"colour modes", items::tdmColorMode, false, {2}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetItemValue(context_, items::tdmOutOptionSupportSimple, c.finisher ? 1 : 0);
    EXPECT_EQ(Codes(c.item), colour_model ? c.colour_codes : c.mono_codes);
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedModels, ModelEnabledValueCodesTest, testing::ValuesIn(ShippedModelDescriptions()),
                         ShippedModelTestName);

}  // namespace
}  // namespace tqdx::test
