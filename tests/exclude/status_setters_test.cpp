// The set operations of the statuses that work on setting items, through
// the status engine on a handle of the model printer: the families (gated,
// switched, per-object colour, margin group), the per-status operations with
// their own codes, the record texts and record versions a set reads, and
// the rollback that leaves the context as it was after a refusal. The model
// describes only some of the finishing items: where an item has no rule
// node its check refuses, and the tests hold the model to that.
#include "code64/exclude/engine/status_setters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "code64/common/core/api_session.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/exclude/engine/status_engine.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"
#include "code64/exclude/support/api_queries.h"
#include "api_printer_fixture.h"
#include "item_numbers.h"
#include "platform/win32.h"

namespace tqdx::test {
namespace {

using tqdxdrv::ValueRecord;

constexpr char kPrinter[] = "Status Setters Office";

class StatusSettersTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    SetUpOpenPrinter(kPrinter);
  }

  template <typename Record>
  static Record Fresh(uint32_t version = 1) {
    Record record{};
    record.StatusRecordVersion = version;
    return record;
  }
  static ValueRecord ValueOf(int32_t value) {
    auto record = Fresh<ValueRecord>();
    record.value = value;
    return record;
  }

  // A set through the exports; the answer and the last error after it.
  struct Outcome {
    int32_t answer;
    int32_t error;
  };
  Outcome SetStatus(int32_t id, void* record, uint8_t* changed = nullptr) {
    SetApiLastError(handle_, 0);
    const int32_t answer = ApiSetStatus(handle_, id, record, changed, 0);
    return {answer, ApiGetLastError(handle_)};
  }

  int32_t Item(ItemNumber item) const { return static_cast<int32_t>(GetItemValue(context_, item)); }
  void Put(ItemNumber item, int32_t value) const {
    SetItemValue(context_, item, static_cast<ItemValue>(static_cast<uint32_t>(value)));
  }
};

// ---------------------------------------------------------------- shared questions

TEST(StatusSetterQuestions, ExtentsBoundBothWaysInclusively) {
  const struct {
    int32_t width, length;
    int32_t expected;
  } cases[] = {
      {1000, 2000, 1}, {900, 2000, 1},  {3000, 4000, 1}, {899, 2000, 0},  {3001, 2000, 0},
      {1000, 1199, 0}, {1000, 4001, 0}, {-1000, 2000, 0}, {3000, 1200, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.length);
    // Minimum {900, 1200}, maximum {3000, 4000}: width and length each
    // against their own bounds.
    EXPECT_EQ(IsSizeWithinExtents(c.width, c.length, 900, 1200, 3000, 4000), c.expected);
  }
}

TEST(StatusSetterQuestions, TenthMillimetresBecomeStoredUnitsWithTheirSign) {
  EXPECT_EQ(TenthMillimetresToUnits(254), 1200);
  EXPECT_EQ(TenthMillimetresToUnits(-254), -1200);
  EXPECT_EQ(TenthMillimetresToUnits(0), 0);
  EXPECT_EQ(TenthMillimetresToUnits(100), -TenthMillimetresToUnits(-100));
  // The most negative length has no positive twin: no overflow.
  EXPECT_LT(TenthMillimetresToUnits(INT_MIN), 0);
}

TEST_F(StatusSettersTest, SharedQuestionsOnTheModel) {
  // Either length 0 is never in range, whatever the printer's extents.
  EXPECT_EQ(IsFreeSizeInRange(context_, 0, 2970), 0);
  EXPECT_EQ(IsFreeSizeInRange(context_, 2100, 0), 0);
  // The model's resolution is a list of dots per inch: chosen by code.
  EXPECT_EQ(GetResolutionItemKind(context_), 0);

  Put(items::tdmUseUserMacro, 1);
  SetItemValueMapped(context_, items::tdmUserPrintMacro, 160);
  EXPECT_EQ(IsUserMacroSelected(context_), 1);
  SetItemValueMapped(context_, items::tdmUserPrintMacro, 32);
  EXPECT_EQ(IsUserMacroSelected(context_), 0);
  SetItemValueMapped(context_, items::tdmUserPrintMacro, 160);
  Put(items::tdmUseUserMacro, 0);
  EXPECT_EQ(IsUserMacroSelected(context_), 0);

  // The probe of a value with its switch on leaves the DEVMODE as it was,
  // whether the value is taken (with the finisher) or not (without it).
  Put(items::tdmFuncSelectStaple, 0);
  const SetState before = Capture();
  EXPECT_EQ(TryValueWithSwitchOn(context_, 20, items::tdmFuncSelectStaple, items::tdmStapleType, 2), 0);
  EXPECT_TRUE(Capture() == before);
  Put(items::tdmOutputOptionTypeFin2000, 1);
  const SetState with_finisher = Capture();
  EXPECT_EQ(TryValueWithSwitchOn(context_, 20, items::tdmFuncSelectStaple, items::tdmStapleType, 2), 1);
  EXPECT_TRUE(Capture() == with_finisher);
}

TEST_F(StatusSettersTest, FreeSizesAreBoundByTheExtentsOfTheApiVersion) {
  // Below version 16 the 16-bit pairs of capabilities 13 and 14, from 16
  // the 32-bit pairs of 124 and 125: a size exactly at either bound is in
  // range, one step past it is not.
  for (const int32_t version : {15, 21}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(Init(handle_, version), 1);
    int32_t largest[2] = {};
    int32_t smallest[2] = {};
    if (version < 16) {
      int16_t max16[2] = {};
      int16_t min16[2] = {};
      ASSERT_NE(AskSetCapability(context_, 13, max16), -1);
      ASSERT_NE(AskSetCapability(context_, 14, min16), -1);
      largest[0] = max16[0], largest[1] = max16[1];
      smallest[0] = min16[0], smallest[1] = min16[1];
    } else {
      ASSERT_EQ(AskSetCapability(context_, 124, largest), 1);
      ASSERT_EQ(AskSetCapability(context_, 125, smallest), 1);
    }
    ASSERT_GT(smallest[0], 0);
    ASSERT_LT(smallest[0], largest[0]);
    EXPECT_EQ(IsFreeSizeInRange(context_, largest[0], largest[1]), 1);
    EXPECT_EQ(IsFreeSizeInRange(context_, smallest[0], smallest[1]), 1);
    EXPECT_EQ(IsFreeSizeInRange(context_, largest[0] + 1, largest[1]), 0);
    EXPECT_EQ(IsFreeSizeInRange(context_, largest[0], largest[1] + 1), 0);
    EXPECT_EQ(IsFreeSizeInRange(context_, smallest[0] - 1, smallest[1]), 0);
    EXPECT_EQ(IsFreeSizeInRange(context_, smallest[0], smallest[1] - 1), 0);
  }
}

// ---------------------------------------------------------------- families

TEST_F(StatusSettersTest, CapabilityGatedStatusesNeedTheirCapability) {
  // A job notice is offered while the print-notification component reports
  // that the printer supports it, the preview while the preview utility is
  // installed; without them the capabilities do not offer and the values
  // stay.
  const struct {
    int32_t id;
    ItemNumber item;
    ItemNumber gate;
    int32_t gate_value;
    int32_t answer;
    int32_t after;
  } cases[] = {
      {52, items::tdmFunc2SelectJobComplete, items::tdmSupportFunc2SelectJobComplete, 0, -1, 0},
      {52, items::tdmFunc2SelectJobComplete, items::tdmSupportFunc2SelectJobComplete, 1, 0, 1},
      {53, items::tdmFunc2SelectJobErr, items::tdmSupportFunc2SelectJobErr, 0, -1, 0},
      {53, items::tdmFunc2SelectJobErr, items::tdmSupportFunc2SelectJobErr, 1, 0, 1},
      {57, items::tdmPreviewPrint, items::tdmPLInstalled, 0, -1, 0},
      {57, items::tdmPreviewPrint, items::tdmPLInstalled, 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.id << " offered " << c.gate_value);
    Put(c.gate, c.gate_value);
    Put(c.item, 0);
    ValueRecord record = ValueOf(1);
    const Outcome outcome = SetStatus(c.id, &record);
    EXPECT_EQ(outcome.answer, c.answer);
    if (c.answer != 0) {
      EXPECT_EQ(outcome.error, kStatusErrorRefused);
    }
    EXPECT_EQ(Item(c.item), c.after);
  }
}

TEST_F(StatusSettersTest, SwitchedStatusesSwitchOffWithoutTestingTheValue) {
  // The finisher is installed: the staple types are not greyed.
  Put(items::tdmOutOptionSupportSimple, 1);
  const struct {
    int32_t id;
    ItemNumber switch_item;
    ItemNumber value_item;
    int32_t value;
    int32_t function_switch;
    int32_t answer;
    int32_t switch_after;
  } cases[] = {
      // Off: only the switch changes; the record's value is not looked at.
      {20, items::tdmFuncSelectStaple, items::tdmStapleType, -77, 0, 0, 0},
      {21, items::tdmFuncSelectPunch, items::tdmPunchType, -77, 0, 0, 0},
      // On: the value is tested with the switch on, then both are set.
      {20, items::tdmFuncSelectStaple, items::tdmStapleType, 2, 1, 0, 1},
      {21, items::tdmFuncSelectPunch, items::tdmPunchType, 2, 1, 0, 1},
      // A punch type the model does not describe: its check refuses.
      {21, items::tdmFuncSelectPunch, items::tdmPunchType, 4, 1, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.id << " switch " << c.function_switch);
    auto record = Fresh<tqdxdrv::SwitchValueRecord>();
    record.value = c.value;
    record.function_switch = c.function_switch;
    // The operation alone: off leaves the value item as it was.
    Put(c.switch_item, 1);
    Put(c.value_item, 3);
    EXPECT_EQ(SetSwitchedValueStatus(context_, c.id, &record, nullptr, 0), c.answer == 0 ? 1 : -1);
    EXPECT_EQ(Item(c.switch_item), c.switch_after);
    EXPECT_EQ(Item(c.value_item), c.answer == 0 && c.function_switch != 0 ? c.value : 3);
    // Through the engine.
    Put(c.switch_item, 1);
    Put(c.value_item, 3);
    const Outcome outcome = SetStatus(c.id, &record);
    EXPECT_EQ(outcome.answer, c.answer);
    if (c.answer == -1) {
      EXPECT_EQ(outcome.error, kStatusErrorRefused);
    }
    EXPECT_EQ(Item(c.switch_item), c.switch_after);
    if (c.answer == 0 && c.function_switch != 0) {
      EXPECT_EQ(Item(c.value_item), c.value);
    }
  }
}

TEST_F(StatusSettersTest, TheSwitchRuleTurnsAFunctionOffAlone) {
  // A switch field of 0 turns the function off and the set is accepted;
  // none of the record's other fields (all 0xEE here) is looked at.
  const struct {
    int32_t id;
    uint32_t version;
    ItemNumber switch_item;
  } cases[] = {
      {11, 2, items::tdmFuncSelectScale},     {12, 1, items::tdmFuncSelectCover},
      {13, 1, items::tdmFuncSelectMark},      {14, 2, items::tdmFuncSelectNup},
      {15, 1, items::tdmFuncSelectDuplex},    {17, 1, items::tdmFuncSelectWaterMark},
      {19, 2, items::tdmFuncSelectSort},      {20, 1, items::tdmFuncSelectStaple},
  };
  // The staple switch is greyed while no finisher is fitted; a greyed switch
  // is refused before its record is read.
  Put(items::tdmOutOptionSupportSimple, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Put(c.switch_item, 1);
    std::array<uint8_t, tqdxdrv::kSmallRecordSize> record{};
    std::fill(record.begin(), record.end(), uint8_t{0xEE});
    std::memcpy(record.data(), &c.version, sizeof c.version);
    const int32_t off = 0;
    std::memcpy(record.data() + 28, &off, sizeof off);
    EXPECT_EQ(SetStatus(c.id, record.data()).answer, 0);
    EXPECT_EQ(Item(c.switch_item), 0);
  }
}

TEST_F(StatusSettersTest, MarginGroupNeedsTheMarginSwitchRule) {
  // The margin switch's rule refuses it while the administrator locks the
  // header and footer: the margin group is then refused before any of its
  // items is looked at.
  ASSERT_NE(FindItemRuleNode(context_, items::tdmFuncSelectMargin), nullptr);
  Put(items::tdmLock001InfoBitHeaderFooter, 1);
  Put(items::tdmFunc2SelectEdgeCorner, 1);
  auto corner = Fresh<tqdxdrv::SwitchValueRecord>();
  EXPECT_EQ(SetMarginGroupStatus(context_, 68, &corner, nullptr, 0), -1);
  EXPECT_EQ(Item(items::tdmFunc2SelectEdgeCorner), 1);
  ValueRecord overlap = ValueOf(1);
  EXPECT_EQ(SetMarginGroupStatus(context_, 69, &overlap, nullptr, 0), -1);
  EXPECT_EQ(Item(items::tdmFuncSelectMargin), 0);
}

// The same printer of each shipped model.
class ModelStatusSettersTest : public StatusSettersTest, public testing::WithParamInterface<std::string> {
 protected:
  ModelStatusSettersTest() { description_ = GetParam(); }
  bool ColourModel() const { return GetParam() == kColourModelDescription; }
};

// A printer of the colour model: a colour machine with colour modes,
// colour matching and the adjust mode.
class ColourStatusSettersTest : public StatusSettersTest {
 protected:
  ColourStatusSettersTest() { description_ = kColourModelDescription; }
};

TEST_P(ModelStatusSettersTest, PerObjectColourGatesComeBeforeTheCheck) {
  // The ICM intent needs colour matching on, which only the colour model
  // offers; the matching mode needs it off and a value below the stored
  // profiles' codes. A refused set leaves the adjusted item as it was.
  struct Case {
    int32_t id;
    int32_t matching;
    int32_t value;
    int32_t mono_answer;
    int32_t colour_answer;
  } cases[] = {
      {267, 0, 1, -1, -1}, {267, 1, 1, -1, 1},
      // A model mode, with colour matching off: taken.
      {269, 0, 1, 1, 1},
      {269, 1, 1, -1, -1},
      // A profile's code with no profile stored: refused.
      {269, 0, 200, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.id << " matching " << c.matching << " value " << c.value);
    const int32_t answer = ColourModel() ? c.colour_answer : c.mono_answer;
    Put(items::tdmColorMatching, c.matching);
    auto record = Fresh<tqdxdrv::AdjustRecord>();
    record.value = static_cast<decltype(record.value)>(c.value);
    const ItemNumber item = c.id == 267 ? items::tdmICMIntent : items::tdmColorMatchingMode;
    Put(GetAdjustedItem(context_, item), 0);
    EXPECT_EQ(SetAdjustedColourStatus(context_, c.id, &record, nullptr, 0), answer);
    EXPECT_EQ(Item(GetAdjustedItem(context_, item)), answer == -1 ? 0 : c.value);
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedModels, ModelStatusSettersTest, testing::ValuesIn(ShippedModelDescriptions()),
                         ShippedModelTestName);

TEST_F(ColourStatusSettersTest, ColourModeGoesToTheAdjustedItemOfTheObject) {
  // The per-object variant of tdmColorMode takes the value while the adjust
  // mode is on; the general item otherwise. (The colour model: the rules
  // exclude the colour modes on a monochrome machine.)
  ASSERT_EQ(Item(items::tdmMachineTypeColor), 1);
  const struct {
    int32_t adjust_mode;
    int32_t object;
  } cases[] = {{0, 0}, {1, 0}, {1, 1}, {1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.adjust_mode << " object " << c.object);
    Put(items::tdmAdjustMode, c.adjust_mode);
    Put(items::tdmAdjustObject, c.object);
    const ItemNumber target = GetAdjustedItem(context_, items::tdmColorMode);
    EXPECT_EQ(target, c.adjust_mode == 1 ? RemapAdjustItem(items::tdmColorMode, c.object) : items::tdmColorMode);
    if (c.adjust_mode == 1) {
      EXPECT_NE(target, items::tdmColorMode);
    }
    Put(target, 0);
    auto record = Fresh<tqdxdrv::AdjustRecord>();
    record.value = 1;
    ASSERT_EQ(SetStatus(39, &record).answer, 0);
    EXPECT_EQ(Item(target), 1);
  }
  // 255 (every colour mode) is refused unless the capability lists it.
  auto all = Fresh<tqdxdrv::AdjustRecord>();
  all.value = 255;
  std::vector<int32_t> codes;
  ASSERT_EQ(ReadSetCapabilityList(context_, 61, &codes), 1);
  if (std::find(codes.begin(), codes.end(), 255) == codes.end()) {
    EXPECT_EQ(SetAdjustedColourStatus(context_, 39, &all, nullptr, 0), -1);
  }
}

// ---------------------------------------------------------------- paper

TEST_F(StatusSettersTest, AStandardPaperSizeGivesUpThePublicLengths) {
  DEVMODEW* devmode = AsDevmode(GetContextDevmode(context_));
  devmode->dmFields = (devmode->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~DM_PAPERSIZE;
  auto record = Fresh<tqdxdrv::PaperSizeRecord>(2);
  record.paper_size = 11;
  ASSERT_EQ(SetStatus(7, &record).answer, 0);
  EXPECT_EQ(Item(items::dmPaperSize), 11);
  EXPECT_NE(devmode->dmFields & DM_PAPERSIZE, 0u);
  EXPECT_EQ(devmode->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), 0u);
}

TEST_F(StatusSettersTest, TheCustomSizeStepSwapsAndMarksLengthsOverThePublicLimit) {
  const struct {
    int32_t width, length;
    int32_t stored_width, stored_length;
    int32_t over;
  } cases[] = {
      {2970, 2100, 2100, 2970, 0},  // landscape given: swapped, in the record too
      {2100, 2970, 2100, 2970, 0},
      {1480, 1000, 1000, 1480, 0},
      // Beyond what the public members carry: the free-size items keep the
      // whole lengths. The paper derivation that ends the step sets the
      // public members and the over switch again from the model's extents,
      // so only the items are checked for this row.
      {50000, 40000, 40000, 50000, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.length);
    Put(items::dmPaperSize, 256);
    auto record = Fresh<tqdxdrv::PaperSizeRecord>(2);
    record.paper_size = 256;
    record.width = c.width;
    record.length = c.length;
    record.custom_orientation = 1;
    const int32_t answer = ApplyCustomPaperSize(context_, &record, 2, 9);
    if (answer == -1) {
      // The paper limit refused the size: error 15, everything put back.
      EXPECT_EQ(GetContextApiLastError(context_), kSetErrorConflict);
      EXPECT_EQ(Item(items::dmPaperSize), 9);
      continue;
    }
    ASSERT_EQ(answer, 1);
    EXPECT_EQ(record.width, c.stored_width);
    EXPECT_EQ(record.length, c.stored_length);
    const DEVMODEW* devmode = AsDevmode(GetContextDevmode(context_));
    EXPECT_EQ(Item(items::tdmPaperFreeSizeWidth), SetDisplayLength(context_, 0, c.stored_width));
    EXPECT_EQ(Item(items::tdmPaperFreeSizeLength), SetDisplayLength(context_, 0, c.stored_length));
    EXPECT_EQ(Item(items::tdmPaperFreeSizeOrient), 1);
    if (c.over == 0) {
      EXPECT_EQ(Item(items::tdmFuncSelectFreeShortOver), 0);
      EXPECT_EQ(devmode->dmPaperWidth, c.stored_width);
      EXPECT_EQ(devmode->dmPaperLength, c.stored_length);
      EXPECT_EQ(devmode->dmFields & DM_PAPERSIZE, 0u);
      EXPECT_EQ(devmode->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
    }
  }
}

TEST_F(StatusSettersTest, ACustomSizeIsSwappedThroughTheEngineWhenThePrinterGivesItsExtents) {
  // 210 x 148 mm given landscape; the extents compare the lengths as given.
  if (IsFreeSizeInRange(context_, 2100, 1480) != 1) {
    GTEST_SKIP() << "the paper-extent capabilities give no extents yet";
  }
  // Record version 1: the model has no rule for the custom orientation a
  // version 2 record also sets.
  auto record = Fresh<tqdxdrv::PaperSizeRecord>(1);
  record.paper_size = 256;
  record.width = 2100;
  record.length = 1480;
  ASSERT_EQ(SetStatus(7, &record).answer, 0);
  EXPECT_EQ(record.width, 1480);
  EXPECT_EQ(record.length, 2100);
  EXPECT_EQ(Item(items::dmPaperSize), 256);
  const DEVMODEW* devmode = AsDevmode(GetContextDevmode(context_));
  EXPECT_EQ(devmode->dmPaperWidth, 1480);
  EXPECT_EQ(devmode->dmPaperLength, 2100);
  EXPECT_EQ(Item(items::tdmPaperFreeSizeWidth), SetDisplayLength(context_, 0, 1480));

  // Record version 2 also checks the custom orientation, which the model
  // does not describe: refused, the record and the paper stay.
  record.StatusRecordVersion = 2;
  record.width = 2100;
  record.length = 1480;
  EXPECT_EQ(SetStatus(7, &record).answer, -1);
  EXPECT_EQ(record.width, 2100);
  EXPECT_EQ(devmode->dmPaperWidth, 1480);
  record.StatusRecordVersion = 1;

  // Outside the printer's extents: refused, the paper stays.
  record.width = 99999;
  record.length = 2100;
  EXPECT_EQ(SetStatus(7, &record).answer, -1);
  EXPECT_EQ(record.width, 99999);
  EXPECT_EQ(Item(items::dmPaperSize), 256);
  EXPECT_EQ(devmode->dmPaperWidth, 1480);
}

// On a printer that shows inches the record's lengths are hundredths of an
// inch: the extents and the public size take them in tenths of a
// millimetre, the free-size items in the stored unit, and the read gives
// them back as given.
TEST_F(StatusSettersTest, ACustomSizeInInchesFillsThePublicSizeInTenthsOfAMillimetre) {
  Put(items::tdmDspUnit, 1);
  auto record = Fresh<tqdxdrv::PaperSizeRecord>(1);
  record.paper_size = 256;
  record.width = 583;
  record.length = 827;
  ASSERT_EQ(SetStatus(7, &record).answer, 0);
  const DEVMODEW* devmode = AsDevmode(GetContextDevmode(context_));
  EXPECT_EQ(devmode->dmPaperWidth, 1481);
  EXPECT_EQ(devmode->dmPaperLength, 2101);
  EXPECT_EQ(Item(items::tdmPaperFreeSizeWidth), SetDisplayLength(context_, 0, 583));
  auto read = Fresh<tqdxdrv::PaperSizeRecord>(1);
  ASSERT_EQ(ApiGetStatus(handle_, 7, &read, 1), 32);
  EXPECT_EQ(read.paper_size, 256);
  EXPECT_EQ(read.width, 583);
  EXPECT_EQ(read.length, 827);

  // Lengths no paper has, up to the largest a record holds: refused, the
  // custom size stays.
  for (const int32_t width : {INT32_MAX, 900, -583}) {
    SCOPED_TRACE(width);
    auto wide = Fresh<tqdxdrv::PaperSizeRecord>(1);
    wide.paper_size = 256;
    wide.width = width;
    wide.length = 1800;
    EXPECT_EQ(SetStatus(7, &wide).answer, -1);
    EXPECT_EQ(devmode->dmPaperWidth, 1481);
  }
}

TEST_F(StatusSettersTest, OutputPaperSizeNeedsTheRulesAndAFreeSizeRecord) {
  auto record = Fresh<tqdxdrv::OutputPaperSizeRecord>(1);
  record.output_size = 11;
  ASSERT_EQ(SetStatus(8, &record).answer, 0);
  EXPECT_EQ(Item(items::tdmOutPaperSize), 11);
  // The free output size needs the lengths of record version 2 or later.
  record.output_size = 448;
  record.width = 2100;
  record.length = 2970;
  EXPECT_EQ(SetStatus(8, &record).answer, -1);
  EXPECT_EQ(Item(items::tdmOutPaperSize), 11);
}

TEST_F(StatusSettersTest, ResolutionCodesSelectTheirDotsPerInch) {
  const struct {
    int32_t value;
    int32_t answer;
    int32_t error;
    int32_t dpi_after;
  } cases[] = {
      {3, 0, 0, 600},
      {1, 0, 0, 300},
      {0x10003, 0, 0, 600},  // only the low 16 bits are the code
      {99, -1, kSetErrorAllocation, 600},  // no such code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ValueRecord record = ValueOf(c.value);
    const Outcome outcome = SetStatus(34, &record);
    EXPECT_EQ(outcome.answer, c.answer);
    if (c.answer == -1) {
      EXPECT_EQ(outcome.error, c.error);
    }
    EXPECT_EQ(Item(items::tdmDstResolutionW) & 0xFFFF, c.dpi_after);
  }
}

// ---------------------------------------------------------------- layout

TEST_F(StatusSettersTest, NupLayoutsAndTheirKinds) {
  ASSERT_NE(FindItemRuleNode(context_, items::tdmNUPPOSTKind), nullptr);
  const struct {
    uint32_t layout;
    int32_t answer;
    int32_t kind_after;
    int32_t layout_after;
  } cases[] = {
      // No layout with N-up on leaves tdmNUPPOSTKind (four pages) alone and
      // takes the kind's first layout, so the job never sends N-up off.
      {0, 0, 2, 33},
      // Layouts of a kind need the kind's check: the model's kinds (two and
      // four pages on a sheet) take their layouts and the kind follows;
      // the kinds it has not are refused and the kind is put back.
      {2, 0, 1, 2},
      {33, 0, 2, 33},
      {129, -1, 2, 0},
      {32770, -1, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    Put(items::tdmNUPPOSTKind, 2);
    Put(items::tdmNUPType, 33);
    auto record = Fresh<tqdxdrv::NupRecord>(1);
    record.layout = c.layout;
    record.function_switch = 1;
    EXPECT_EQ(SetStatus(14, &record).answer, c.answer);
    EXPECT_EQ(Item(items::tdmNUPPOSTKind), c.kind_after);
    if (c.answer == 0) {
      EXPECT_EQ(Item(items::tdmNUPType), c.layout_after);
      EXPECT_EQ(Item(items::tdmFuncSelectNup), 1);
    }
  }
  // Version 2 also checks the separating line against the frames the model
  // describes: none or a frame are taken, another line is refused and the
  // layout stays.
  for (const int32_t separating : {0, 1, 2}) {
    SCOPED_TRACE(separating);
    Put(items::tdmNUPType, 0);
    auto line = Fresh<tqdxdrv::NupRecord>(2);
    line.layout = 3;
    line.separating_line = separating;
    line.function_switch = 1;
    const bool described = separating <= 1;
    EXPECT_EQ(SetStatus(14, &line).answer, described ? 0 : -1);
    EXPECT_EQ(Item(items::tdmNUPType), described ? 3u : 0u);
  }
}

TEST_F(StatusSettersTest, LockedSettingsNarrowNupAndDuplex) {
  Put(items::tdmInOptionSupportDuplex, 1);
  Put(items::tdmLock000InfoBitNupKind, 1);
  Put(items::tdmLock000InfoBitDuplex, 1);
  ASSERT_TRUE(AreAdministratorLocksInForce(context_));
  // N-up off is refused while the N-up kind is locked.
  Put(items::tdmFuncSelectNup, 1);
  auto nup = Fresh<tqdxdrv::NupRecord>(1);
  EXPECT_EQ(SetStatus(14, &nup).answer, -1);
  EXPECT_EQ(Item(items::tdmFuncSelectNup), 1);

  // Under the duplex lock a type must be one the capability lists.
  const SetState before = Capture();
  auto duplex = Fresh<tqdxdrv::DuplexRecord>();
  duplex.duplex_type = 9;
  duplex.function_switch = 1;
  const Outcome locked = SetStatus(15, &duplex);
  EXPECT_EQ(locked.answer, -1);
  EXPECT_EQ(locked.error, kStatusErrorRefused);
  EXPECT_TRUE(Capture() == before);
  std::vector<int32_t> codes;
  ASSERT_EQ(ReadSetCapabilityList(context_, 104, &codes), 1);
  const auto listed = std::find_if(codes.begin(), codes.end(), [](int32_t code) { return code != 0; });
  ASSERT_NE(listed, codes.end());
  auto allowed = duplex;
  allowed.duplex_type = *listed;
  EXPECT_EQ(SetStatus(15, &allowed).answer, 0);
  EXPECT_EQ(Item(items::tdmDuplexType), *listed);
  Put(items::tdmLock000InfoBitDuplex, 0);
  Put(items::tdmLock000InfoBitNupKind, 0);
  // Unlocked, type 9 is still none of the model's duplex types: refused,
  // never stored as another type.
  const Outcome unlisted = SetStatus(15, &duplex);
  EXPECT_EQ(unlisted.answer, -1);
  EXPECT_EQ(unlisted.error, kStatusErrorRefused);
  EXPECT_EQ(Item(items::tdmDuplexType), *listed);
  allowed.duplex_type = 2;
  EXPECT_EQ(SetStatus(15, &allowed).answer, 0);
  EXPECT_EQ(Item(items::tdmDuplexType), 2);
  EXPECT_EQ(Item(items::tdmFuncSelectDuplex), 1);
}

TEST_F(StatusSettersTest, DuplexSwitchAndBindingMargins) {
  // The public duplex field: 1 is one-sided.
  constexpr short kSimplex = 1;
  DEVMODEW* devmode = AsDevmode(GetContextDevmode(context_));
  auto record = Fresh<tqdxdrv::DuplexRecord>();
  record.duplex_type = 2;
  record.function_switch = 1;
  // Without a duplex unit the rules turn the switch back off: refused.
  Put(items::tdmInOptionSupportDuplex, 0);
  EXPECT_EQ(SetStatus(15, &record).answer, -1);
  EXPECT_EQ(Item(items::tdmFuncSelectDuplex), 0);
  Put(items::tdmInOptionSupportDuplex, 1);
  ASSERT_EQ(SetStatus(15, &record).answer, 0);
  EXPECT_EQ(Item(items::tdmFuncSelectDuplex), 1);
  EXPECT_EQ(Item(items::tdmDuplexType), 2);
  EXPECT_NE(devmode->dmDuplex, kSimplex);

  // Off: the public duplex field follows.
  record.function_switch = 0;
  ASSERT_EQ(SetStatus(15, &record).answer, 0);
  EXPECT_EQ(Item(items::tdmFuncSelectDuplex), 0);
  EXPECT_EQ(devmode->dmDuplex, kSimplex);

  // Types 1-3 carry binding margins in 0.1 mm, checked and stored in the
  // driver's unit, and turn the margin switch on. The model allows up to
  // 50 mm.
  ASSERT_NE(FindItemRuleNode(context_, items::tdmMarginOdd), nullptr);
  ASSERT_NE(FindItemRuleNode(context_, items::tdmMarginEven), nullptr);
  const struct {
    int32_t odd, even;
    int32_t answer;
  } cases[] = {{100, 254, 0}, {0, 0, 0}, {600, 100, -1}, {100, -10, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.odd << " / " << c.even);
    Put(items::tdmFuncSelectMargin, 0);
    Put(items::tdmMarginOdd, 7);
    Put(items::tdmMarginEven, 7);
    record.duplex_type = 1;
    record.function_switch = 1;
    record.odd_binding_margin = c.odd;
    record.even_binding_margin = c.even;
    EXPECT_EQ(SetStatus(15, &record).answer, c.answer);
    EXPECT_EQ(Item(items::tdmFuncSelectMargin), c.answer == 0 ? 1 : 0);
    EXPECT_EQ(Item(items::tdmMarginOdd), c.answer == 0 ? TenthMillimetresToUnits(c.odd) : 7);
    EXPECT_EQ(Item(items::tdmMarginEven), c.answer == 0 ? TenthMillimetresToUnits(c.even) : 7);
  }
}

TEST_F(StatusSettersTest, WatermarkChoiceByNumber) {
  Put(items::tdmWmID, 7);
  auto record = Fresh<tqdxdrv::WatermarkChoiceRecord>();
  record.function_switch = 1;
  // The user macro's watermark needs the user macro selected.
  record.watermark_number = 256;
  EXPECT_EQ(SetStatus(17, &record).answer, -1);
  EXPECT_EQ(Item(items::tdmWmID), 7);
  Put(items::tdmUseUserMacro, 1);
  SetItemValueMapped(context_, items::tdmUserPrintMacro, 160);
  ASSERT_EQ(SetStatus(17, &record).answer, 0);
  EXPECT_EQ(Item(items::tdmWmID), 256);
  EXPECT_EQ(Item(items::tdmFuncSelectWaterMark), 1);

  // Another number must be one of the stored watermarks' numbers; it is
  // stored one lower.
  std::vector<int32_t> numbers;
  ASSERT_EQ(ReadSetCapabilityList(context_, 32, &numbers), 1);
  const bool listed = std::find(numbers.begin(), numbers.end(), 3) != numbers.end();
  record.watermark_number = 3;
  EXPECT_EQ(SetStatus(17, &record).answer, listed ? 0 : -1);
  EXPECT_EQ(Item(items::tdmWmID), listed ? 2 : 256);

  // Off only turns the switch off.
  record.function_switch = 0;
  record.watermark_number = -5;
  ASSERT_EQ(SetStatus(17, &record).answer, 0);
  EXPECT_EQ(Item(items::tdmFuncSelectWaterMark), 0);
}

TEST_F(StatusSettersTest, IndexRotationNeedsIndexMedia) {
  const struct {
    int32_t media;
    int32_t value;
    int32_t before;  // both items before the set
    int32_t answer;
    int32_t error;
    int32_t rotation;
    int32_t shift;
  } cases[] = {
      {0, 1, 0, -1, kSetErrorConflict, 0, 0},  // not on index media
      {272, 3, 0, -1, kStatusErrorRefused, 0, 0},
      {272, -1, 1, -1, kStatusErrorRefused, 1, 1},
      {272, 0, 1, 0, 0, 0, 0},
      {272, 1, 1, 0, 0, 1, 0},
      {272, 2, 0, 0, 0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "media " << c.media << " value " << c.value);
    Put(items::tdmMediaType, c.media);
    Put(items::tdmExtOutputIndexRotation, c.before);
    Put(items::tdmExtOutputShiftPrint, c.before);
    ValueRecord record = ValueOf(c.value);
    const Outcome outcome = SetStatus(62, &record);
    EXPECT_EQ(outcome.answer, c.answer);
    if (c.answer == -1) {
      EXPECT_EQ(outcome.error, c.error);
    }
    EXPECT_EQ(Item(items::tdmExtOutputIndexRotation), c.rotation);
    EXPECT_EQ(Item(items::tdmExtOutputShiftPrint), c.shift);
  }
}

TEST_F(StatusSettersTest, CoversSwitchOffAndRefuseImpossibleKinds) {
  const struct {
    int32_t id;
    int32_t kind;
    int32_t duplex;
    int32_t answer;
    int32_t error;
    int32_t switch_after;
  } cases[] = {
      {64, 0, 0, 0, 0, 0},
      {64, 4, 0, -1, kStatusErrorRefused, 1},
      {64, 3, 0, -1, kSetErrorConflict, 1},  // both sides without duplex
      {65, 0, 0, 0, 0, 0},
      {65, 3, 0, -1, kStatusErrorRefused, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "status " << c.id << " kind " << c.kind);
    const ItemNumber switch_item = c.id == 64 ? items::tdmFuncSelectBack : items::tdmFuncSelectReverseCover;
    Put(switch_item, 1);
    Put(items::tdmFuncSelectDuplex, c.duplex);
    auto record = Fresh<tqdxdrv::BackCoverRecord>();
    record.kind = c.kind;
    const Outcome outcome = SetStatus(c.id, &record);
    EXPECT_EQ(outcome.answer, c.answer);
    if (c.answer == -1) {
      EXPECT_EQ(outcome.error, c.error);
    }
    EXPECT_EQ(Item(switch_item), c.switch_after);
  }
}

TEST_F(StatusSettersTest, LoadShareTakesTheFirstAvailableRowOfTheIndex) {
  ApiSessionBlock* session = GetApiSession(context_);
  ASSERT_NE(session, nullptr);
  std::fill(std::begin(session->load_share_available), std::end(session->load_share_available), 0);
  Put(items::tdmLoadShare, 2);
  ValueRecord record = ValueOf(1);
  EXPECT_EQ(SetLoadShareStatus(context_, 61, &record, nullptr, 0), -1);
  EXPECT_EQ(Item(items::tdmLoadShare), 2);
  // Index 1 has the rows of kinds 1 and 17: only the second is available,
  // and the item takes its kind.
  session->load_share_available[3] = 1;
  ASSERT_EQ(SetLoadShareStatus(context_, 61, &record, nullptr, 0), 1);
  EXPECT_EQ(Item(items::tdmLoadShare), 17);
  session->load_share_available[2] = 1;
  ASSERT_EQ(SetLoadShareStatus(context_, 61, &record, nullptr, 0), 1);
  EXPECT_EQ(Item(items::tdmLoadShare), 1);

  // Through the engine the verify finds the kind the set stored (shared
  // copies need more than one copy).
  Put(items::dmCopies, 2);
  Put(items::tdmLoadShare, 2);
  const Outcome outcome = SetStatus(61, &record);
  EXPECT_EQ(outcome.answer, 0) << "error " << outcome.error;
  EXPECT_EQ(Item(items::tdmLoadShare), 1);
}

TEST_F(StatusSettersTest, PageSeparationNeedsTheIniOption) {
  const WCHAR* ini = GetDriverDataFilePath(context_);
  ASSERT_NE(ini, nullptr);
  Put(items::tdmFunc2SelectPageSeparation, 0);
  ValueRecord record = ValueOf(1);
  EXPECT_EQ(SetStatus(73, &record).answer, -1);
  EXPECT_EQ(Item(items::tdmFunc2SelectPageSeparation), 0);
  WritePrivateProfileStringW(u"TQDXAPI", u"TQDXAPIFunc1", u"512", ini);
  ASSERT_EQ(SetStatus(73, &record).answer, 0);
  EXPECT_EQ(Item(items::tdmFunc2SelectPageSeparation), 1);
  ValueRecord two = ValueOf(2);
  EXPECT_EQ(SetStatus(73, &two).answer, -1);
  EXPECT_EQ(Item(items::tdmFunc2SelectPageSeparation), 1);
}

TEST_F(StatusSettersTest, TonerSaveTakesTheKindItsSwitchGives) {
  // The model places the toner-save switch on the print-quality page and
  // gives the kind no control of its own: the rules that follow the switch
  // choose it, so the one kind listed is the one the switch on gives, also
  // while the switch is off.
  Put(items::tdmFuncSelectTonerSave, 0);
  Put(items::tdmTonerSave, 0);
  ASSERT_EQ(AskSetCapability(context_, 274, nullptr), 1);
  std::vector<int32_t> codes(2, -7);
  ASSERT_EQ(AskSetCapability(context_, 275, codes.data()), 1);
  EXPECT_EQ(codes[0], 1);
  EXPECT_EQ(codes[1], -7);
  // The listing leaves the switch and the kind as they were.
  EXPECT_EQ(Item(items::tdmFuncSelectTonerSave), 0);
  EXPECT_EQ(Item(items::tdmTonerSave), 0);

  // The switch on with another kind is refused and changes nothing.
  auto record = Fresh<tqdxdrv::SwitchValueRecord>();
  record.value = 0;
  record.function_switch = 1;
  EXPECT_EQ(SetStatus(264, &record).answer, -1);
  EXPECT_EQ(Item(items::tdmFuncSelectTonerSave), 0);
  EXPECT_EQ(Item(items::tdmTonerSave), 0);

  // The listed kind is taken and read back with the switch.
  record.value = 1;
  EXPECT_EQ(SetStatus(264, &record).answer, 0);
  EXPECT_EQ(Item(items::tdmFuncSelectTonerSave), 1);
  EXPECT_EQ(Item(items::tdmTonerSave), 1);
  ASSERT_EQ(AskSetCapability(context_, 275, codes.data()), 1);
  EXPECT_EQ(codes[0], 1);

  // Switched off, the kind follows the switch back.
  record.function_switch = 0;
  EXPECT_EQ(SetStatus(264, &record).answer, 0);
  EXPECT_EQ(Item(items::tdmFuncSelectTonerSave), 0);
  EXPECT_EQ(Item(items::tdmTonerSave), 0);
}

// ---------------------------------------------------------------- finishing, switched off

TEST_F(StatusSettersTest, FinishingStatusesSwitchOffAlone) {
  const struct {
    int32_t id;
    ItemNumber switch_item;
    int32_t (*set)(DriverContext*, int32_t, void*, uint8_t*, int32_t);
    size_t switch_offset;
    int32_t off_value;
  } cases[] = {
      {58, items::tdmExtOutput2OrientationManualTray, SetManualTrayOrientationStatus, 4, 0},
      {79, items::tdmFunc2SelectFolding, SetFoldingStatus, 4, 255},
      {80, items::tdmFunc2SelectPerfectBind, SetPerfectBindStatus, 4, 0},
      {81, items::tdmFunc2SelectCutForeEdge, SetCutForeEdgeStatus, 4, 0},
      {82, items::tdmFuncSelectFold, SetFoldOptionsStatus, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Put(c.switch_item, 1);
    // Every other field holds a value no rule would allow.
    std::array<uint8_t, tqdxdrv::kPerfectBindRecordSize> record{};
    std::fill(record.begin(), record.end(), uint8_t{0xEE});
    const uint32_t version = 1;
    std::memcpy(record.data(), &version, sizeof version);
    std::memcpy(record.data() + c.switch_offset, &c.off_value, sizeof c.off_value);
    EXPECT_EQ(c.set(context_, c.id, record.data(), nullptr, 0), 1);
    EXPECT_EQ(Item(c.switch_item), 0);
    // On, the items the model does not describe refuse.
    const int32_t on = 1;
    std::memcpy(record.data() + c.switch_offset, &on, sizeof on);
    Put(c.switch_item, 0);
    EXPECT_EQ(c.set(context_, c.id, record.data(), nullptr, 0), -1);
    EXPECT_EQ(Item(c.switch_item), 0);
  }
}

// ---------------------------------------------------------------- texts and record versions

TEST_F(StatusSettersTest, CopyProtectKindsAndTheirTexts) {
  standin::gdi::AddFontFamily(u"Guard Sans", TRUETYPE_FONTTYPE);
  const auto pattern = [] {
    auto record = Fresh<tqdxdrv::CopyProtectRecord>();
    record.kind = 3;
    std::strcpy(record.text, "COPY");
    std::strcpy(record.font_name, "Guard Sans");
    return record;
  };
  // Off, and copy guard alone.
  Put(items::tdmFuncSelectCopyProtect, 1);
  auto off = Fresh<tqdxdrv::CopyProtectRecord>();
  ASSERT_EQ(SetStatus(55, &off).answer, 0);
  EXPECT_EQ(Item(items::tdmFuncSelectCopyProtect), 0);
  auto guard = Fresh<tqdxdrv::CopyProtectRecord>();
  guard.kind = 1;
  SetItemTextByNumber(context_, items::tdmCopyProtectChar, u"OLD");
  ASSERT_EQ(SetStatus(55, &guard).answer, 0);
  EXPECT_EQ(Item(items::tdmFuncSelectCopyProtect), 1);
  EXPECT_EQ(Item(items::tdmCopyProtectFuncSelectCopyGuard), 1);
  EXPECT_TRUE(GetItemTextByNumber(context_, items::tdmCopyProtectChar).empty());

  struct Case {
    const char* what;
    tqdxdrv::CopyProtectRecord record;
    int32_t error;
  };
  std::vector<Case> cases;
  cases.push_back({"kind 4", pattern(), kStatusErrorRefused});
  cases.back().record.kind = 4;
  cases.push_back({"unterminated text", pattern(), tqdxdrv::kUnterminatedTextError});
  std::memset(cases.back().record.text, 'A', sizeof cases.back().record.text);
  cases.push_back({"unterminated font", pattern(), tqdxdrv::kUnterminatedTextError});
  std::memset(cases.back().record.font_name, 'F', sizeof cases.back().record.font_name);
  cases.push_back({"empty font", pattern(), kStatusErrorRefused});
  cases.back().record.font_name[0] = 0;
  cases.push_back({"font not installed", pattern(), kSetErrorFontNotInstalled});
  std::strcpy(cases.back().record.font_name, "Missing Face");
  // With the font installed the model's missing font-point range refuses.
  cases.push_back({"no font-point range", pattern(), kStatusErrorRefused});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SetState before = Capture();
    // The record sits at the end of an allocation of its exact size.
    auto exact = std::make_unique<uint8_t[]>(sizeof c.record);
    std::memcpy(exact.get(), &c.record, sizeof c.record);
    const Outcome outcome = SetStatus(55, exact.get());
    EXPECT_EQ(outcome.answer, -1);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_TRUE(Capture() == before);
  }
}

TEST_F(StatusSettersTest, HeaderFooterReadsNoFurtherThanItsRecordVersion) {
  Put(items::tdmHFFuncSelectDate, 1);
  Put(items::tdmHFFuncSelectPage, 1);
  Put(items::tdmHFFuncSelectString, 1);
  Put(items::tdmHFFuncSelectOrder, 1);
  // A version 1 record (104 bytes) at the very end of its allocation, with
  // flag bits outside the three parts: they are cleared in the caller's
  // record, and no part is on.
  auto record = std::make_unique<uint8_t[]>(tqdxdrv::kHeaderFooterRecordSizeV1);
  std::memset(record.get(), 0, tqdxdrv::kHeaderFooterRecordSizeV1);
  const uint32_t version = 1;
  const uint32_t flags = 0xF8;
  std::memcpy(record.get(), &version, sizeof version);
  std::memcpy(record.get() + offsetof(tqdxdrv::HeaderFooterRecord, flags), &flags, sizeof flags);
  ASSERT_EQ(SetStatus(47, record.get()).answer, 0);
  uint32_t written = 0xFFFFFFFF;
  std::memcpy(&written, record.get() + offsetof(tqdxdrv::HeaderFooterRecord, flags), sizeof written);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(Item(items::tdmHFFuncSelectDate), 0);
  EXPECT_EQ(Item(items::tdmHFFuncSelectPage), 0);
  EXPECT_EQ(Item(items::tdmHFFuncSelectString), 0);
  EXPECT_EQ(Item(items::tdmHFFuncSelectOrder), 1);

  // A part whose position the model does not describe is refused.
  auto date = Fresh<tqdxdrv::HeaderFooterRecord>(2);
  date.flags = tqdxdrv::kHeaderFooterDateFlag;
  std::memset(date.font_name, 'F', sizeof date.font_name);
  EXPECT_EQ(SetStatus(47, &date).answer, -1);
  EXPECT_EQ(Item(items::tdmHFFuncSelectDate), 0);
}

// ---------------------------------------------------------------- report

TEST_F(StatusSettersTest, ASetReportsTheOtherStatusesItMoved) {
  // Stapling into the finisher, then the small sheet: the paper's rules
  // turn the staple off and the output tray back, so statuses 20 and 4
  // are reported; the paper size itself is not.
  Put(items::tdmOutOptionSupportSimple, 1);
  Put(items::tdmFuncSelectStaple, 1);
  Put(items::tdmStapleType, 2);
  Put(items::tdmOutputTrayID, 1);
  std::array<uint8_t, kWideBitmapBytes> changed{};
  changed.fill(0xFF);
  auto record = Fresh<tqdxdrv::PaperSizeRecord>(2);
  record.paper_size = 11;
  ASSERT_EQ(SetStatus(7, &record, changed.data()).answer, 0);
  std::vector<int32_t> reported;
  for (int32_t id = 1; id <= kLastBitmapId; ++id) {
    if (TestIdBit(changed.data(), changed.size(), id)) reported.push_back(id);
  }
  EXPECT_EQ(reported, (std::vector<int32_t>{4, 20}));
  EXPECT_EQ(Item(items::tdmStapleType), 0);

  // A refused set leaves the bitmap zero.
  changed.fill(0xFF);
  ValueRecord refused = ValueOf(99);
  EXPECT_EQ(SetStatus(34, &refused, changed.data()).answer, -1);
  for (const uint8_t byte : changed) EXPECT_EQ(byte, 0);
}

}  // namespace
}  // namespace tqdx::test
