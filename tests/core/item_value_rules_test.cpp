// Item-value rules on contexts of the model printer: listed values and
// types, the paired items that answer to the rules only while their switch
// is on, the N-up kind rule, trial mode of the allowed-value rows, the item
// actions, and the small helpers (watermark id, user macro, quality list).
#include "code64/common/rules/item_value_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/store/setting_files.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "model_context.h"
#include "platform/win32.h"

namespace {

using Settings = std::vector<std::pair<ItemNumber, uint32_t>>;

constexpr uint32_t kPaperA4 = 9;
constexpr uint32_t kPaperEnvelope = 20;  // COM10: the rules feed it as an envelope

class ItemValueRulesTest : public tqdx::test::ModelPrinterTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    SetUpModelPrinter(u"Rules", description_);
  }

  int Allowed(ItemNumber item, uint32_t value) {
    return IsItemValueAllowed(FindItem(context_, item), item, value, context_, GetItemNode(item, context_));
  }
  int Valid(ItemNumber item, uint32_t value) {
    return IsItemValueValid(FindItem(context_, item), item, value, context_);
  }
  uint32_t Get(ItemNumber item) { return static_cast<uint32_t>(GetItemValue(context_, item)); }
  void Set(ItemNumber item, uint32_t value) { SetItemValue(context_, item, value); }
  void Apply(const Settings& settings) {
    for (const auto& [item, value] : settings) Set(item, value);
  }
  // The shipped model of the printer.
  std::string description_ = tqdx::test::kMonoModelDescription;

  // A printer with the duplex unit and the finisher, portrait A4, every
  // function switch off.
  void Reset() {
    Apply({{items::dmOrientation, 1},
           {items::dmPaperSize, kPaperA4},
           {items::tdmMediaType, 0},
           {items::tdmInOptionSupportDuplex, 1},
           {items::tdmSourceOptionTypeDuplex, 0},
           {items::tdmOutOptionSupportSimple, 1},
           {items::tdmFuncSelectDuplex, 0},
           {items::tdmFuncSelectNup, 0},
           {items::tdmFuncSelectStaple, 0},
           {items::tdmDuplexType, 0},
           {items::tdmNUPType, 0},
           {items::tdmNUPPOSTKind, 1},
           {items::tdmStapleType, 0}});
  }
};

// ---------------------------------------------------------------- values and types

TEST_F(ItemValueRulesTest, ListedValuesAndTypes) {
  struct Case {
    const char* name;
    ItemNumber item;
    uint32_t value;
    int allowed;
  };
  const Case cases[] = {
      {"listed paper", items::dmPaperSize, kPaperA4, 1},
      {"paper mapped but not offered", items::dmPaperSize, 2, 0},
      {"paper the map does not know", items::dmPaperSize, 12345, 0},
      {"paper mapped but not listed", items::dmPaperSize, 3, 0},
      {"copies inside the range", items::dmCopies, 999, 1},
      {"copies below the range", items::dmCopies, 0, 0},
      {"copies above the range", items::dmCopies, 1000, 0},
      {"Boolean on", items::tdmTonerSave, 1, 1},
      {"Boolean 2", items::tdmTonerSave, 2, 0},
      {"text item: any value", items::tdmOwnerName, 77, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Allowed(c.item, c.value), c.allowed);
    EXPECT_EQ(Valid(c.item, c.value), c.allowed);
  }
  // A list item without a node (this model has no printer language to
  // choose): anything goes for the allowed check.
  EXPECT_EQ(GetItemNode(items::tdmEmulation, context_), nullptr);
  EXPECT_EQ(IsItemValueAllowed(FindItem(context_, items::tdmEmulation), items::tdmEmulation, 0, context_, nullptr), 1);
  EXPECT_EQ(IsBooleanValue(0), 1);
  EXPECT_EQ(IsBooleanValue(-1), 0);
}

// ---------------------------------------------------------------- paired items

// Duplex and staple types meet the rules only while their switch is on;
// the validity check knows no switch.
TEST_F(ItemValueRulesTest, PairedItemsAnswerToTheRulesOnlyWhileTheirSwitchIsOn) {
  struct Case {
    const char* name;
    Settings settings;
    ItemNumber item;
    uint32_t value;
    int allowed, valid;
  };
  const Case cases[] = {
      {"duplex without the unit, switch on",
       {{items::tdmInOptionSupportDuplex, 0}, {items::tdmFuncSelectDuplex, 1}}, items::tdmDuplexType, 1, 4, 0},
      {"duplex without the unit, switch off", {{items::tdmInOptionSupportDuplex, 0}}, items::tdmDuplexType, 1, 1, 0},
      {"duplex with the unit", {{items::tdmFuncSelectDuplex, 1}}, items::tdmDuplexType, 1, 1, 1},
      // The unit ticked on the Options page (or reported by the device)
      // lets the rules offer duplex printing too.
      {"duplex with the installed unit",
       {{items::tdmInOptionSupportDuplex, 0}, {items::tdmSourceOptionTypeDuplex, 1}, {items::tdmFuncSelectDuplex, 1}},
       items::tdmDuplexType, 1, 1, 1},
      {"duplex of an envelope", {{items::tdmFuncSelectDuplex, 1}, {items::dmPaperSize, kPaperEnvelope}},
       items::tdmDuplexType, 2, 4, 0},
      {"landscape duplex with the unit", {{items::tdmFuncSelectDuplex, 1}, {items::dmOrientation, 2}},
       items::tdmDuplexType, 1, 1, 1},
      {"landscape duplex without the unit",
       {{items::tdmFuncSelectDuplex, 1}, {items::dmOrientation, 2}, {items::tdmInOptionSupportDuplex, 0}},
       items::tdmDuplexType, 1, 4, 0},
      {"duplex type not listed", {{items::tdmFuncSelectDuplex, 1}}, items::tdmDuplexType, 7, 0, 0},
      {"landscape staple", {{items::tdmFuncSelectStaple, 1}, {items::dmOrientation, 2}}, items::tdmStapleType, 5, 1, 1},
      // Not paired items: the rules answer whatever the switches say.
      {"label media greyed while duplex is chosen", {{items::tdmDuplexType, 1}}, items::tdmMediaType, 262, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Apply(c.settings);
    EXPECT_EQ(Allowed(c.item, c.value), c.allowed);
    EXPECT_EQ(Valid(c.item, c.value), c.valid);
  }
}

// The same printer of each shipped model.
class ModelItemValueRulesTest : public ItemValueRulesTest, public testing::WithParamInterface<std::string> {
 protected:
  ModelItemValueRulesTest() { description_ = GetParam(); }
};

// The colour modes follow the model's machine type: the colour model offers
// each; the monochrome model's rules leave it only greyscale.
TEST_P(ModelItemValueRulesTest, ColourModesFollowTheModelsMachineType) {
  const bool colour_model = GetParam() == tqdx::test::kColourModelDescription;
  Reset();
  ASSERT_EQ(Get(items::tdmMachineTypeColor), colour_model ? 1u : 0u);
  struct Case {
    uint32_t mode;
    int mono_allowed, mono_valid;
  };
  const Case cases[] = {{0, 4, 0}, {1, 4, 0}, {2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(Allowed(items::tdmColorMode, c.mode), colour_model ? 1 : c.mono_allowed);
    EXPECT_EQ(Valid(items::tdmColorMode, c.mode), colour_model ? 1 : c.mono_valid);
  }
}

INSTANTIATE_TEST_SUITE_P(ShippedModels, ModelItemValueRulesTest,
                         testing::ValuesIn(tqdx::test::ShippedModelDescriptions()),
                         tqdx::test::ShippedModelTestName);

// ---------------------------------------------------------------- N-up kind rule

// Offering an N-up type keeps tdmNUPPOSTKind in step with it; asked a
// second time, the check answers the same and changes nothing more.
TEST_F(ItemValueRulesTest, NupTypeKeepsTheKindInStep) {
  struct Case {
    const char* name;
    uint32_t orientation, nup_switch, kind, type, offered;
    int allowed;
    uint32_t kind_after, type_after;
  };
  const Case cases[] = {
      {"4-up type 33 while the kind is 1 takes kind 2", 1, 1, 1, 1, 33, 1, 2, 1},
      {"landscape 4-up under its second name", 2, 1, 1, 1, 33, 1, 2, 1},
      {"2-up while the kind is 2, portrait: type 1", 1, 1, 2, 33, 2, 1, 1, 1},
      {"2-up while the kind is 2, landscape: type 3", 2, 1, 2, 33, 1, 1, 1, 3},
      {"a type of the current kind changes nothing", 1, 1, 1, 2, 1, 1, 1, 2},
      {"the off value's kind 0 is not stored", 1, 1, 2, 33, 0, 1, 2, 33},
      {"switch off: no rule", 1, 0, 1, 1, 33, 1, 1, 1},
      {"a kind outside the rule stays", 1, 1, 5, 1, 33, 1, 5, 1},
      {"a type not listed is refused before the rule", 1, 1, 1, 1, 35, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Apply({{items::dmOrientation, c.orientation},
           {items::tdmFuncSelectNup, c.nup_switch},
           {items::tdmNUPPOSTKind, c.kind},
           {items::tdmNUPType, c.type}});
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      EXPECT_EQ(Allowed(items::tdmNUPType, c.offered), c.allowed);
      EXPECT_EQ(Get(items::tdmNUPPOSTKind), c.kind_after);
      EXPECT_EQ(Get(items::tdmNUPType), c.type_after);
    }
  }
}

// Rules the model does not have: an N-up type excluded, and a duplex type
// and a TrueType option greyed, while more than one copy is asked for.
class DescribedRulesTest : public tqdx::test::DescribedContextTest {
 protected:
  void SetUp() override {
    DescribedContextTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(AllocConditionStack(context_), 0);
    Describe(
        "*OpenUI *ZKP_tdmFuncSelectNup: Boolean\n"
        "*ZKP_tdmFuncSelectNup True: \"ON\"\n"
        "*ZKP_tdmFuncSelectNup False: \"OFF\"\n"
        "*CloseUI\n"
        "*OpenUI *ZKP_tdmNUPType: PickOne\n"
        "*ZKP_tdmNUPType TDMNUPTYPE_0: \"1\"\n"
        "*ZKP_tdmNUPType TDMNUPTYPE_1: \"2\"\n"
        "*ZKP_tdmNUPType TDMNUPTYPE_2: \"2R\"\n"
        "*ZKP_tdmNUPType TDMNUPTYPE_3: \"2S\"\n"
        "*ZKP_tdmNUPType TDMNUPTYPE_1_B2: \"2\"\n"
        "*ZKP_tdmNUPType TDMNUPTYPE_2_B2: \"2R\"\n"
        "*ZKP_tdmNUPType TDMNUPTYPE_3_B2: \"2S\"\n"
        "*CloseUI\n"
        "*OpenUI *ZKP_tdmFuncSelectDuplex: Boolean\n"
        "*ZKP_tdmFuncSelectDuplex True: \"ON\"\n"
        "*ZKP_tdmFuncSelectDuplex False: \"OFF\"\n"
        "*CloseUI\n"
        "*OpenUI *ZKP_tdmDuplexType: PickOne\n"
        "*ZKP_tdmDuplexType TDMDUPLEXTYPE_0: \"OFF\"\n"
        "*ZKP_tdmDuplexType TDMDUPLEXTYPE_1: \"TOP\"\n"
        "*CloseUI\n"
        "*OpenUI *ZKP_dmTTOption: PickOne\n"
        "*ZKP_dmTTOption DMTTOPTION_1: \"a\"\n"
        "*ZKP_dmTTOption DMTTOPTION_2: \"b\"\n"
        "*CloseUI\n"
        "*Judge 1=Many: ZKP_dmCopies > 1\n"
        "*Item 1=NupValues: { { TDMNUPTYPE_2 Many NULL NULL } { TDMNUPTYPE_2_B2 Many NULL NULL } }\n"
        "*Item 2=DuplexValues: { { TDMDUPLEXTYPE_1 NULL Many NULL } }\n"
        "*Item 3=TTValues: { { DMTTOPTION_1 NULL Many NULL } }\n"
        "*Exclusive: {\n"
        "  { ZKP_tdmNUPType NULL NULL NupValues NULL NULL NULL NULL }\n"
        "  { ZKP_tdmDuplexType NULL NULL DuplexValues NULL NULL NULL NULL }\n"
        "  { ZKP_dmTTOption NULL NULL TTValues NULL NULL NULL NULL }\n"
        "}\n");
  }
  uint32_t Get(ItemNumber item) { return static_cast<uint32_t>(GetItemValue(context_, item)); }
  int Allowed(ItemNumber item, uint32_t value) {
    return IsItemValueAllowed(FindItem(context_, item), item, value, context_, GetItemNode(item, context_));
  }
};

TEST_F(DescribedRulesTest, APairedItemIsNeverReportedGreyed) {
  SetItemValue(context_, items::dmCopies, 2);
  for (uint32_t duplex_switch : {0u, 1u}) {
    SetItemValue(context_, items::tdmFuncSelectDuplex, duplex_switch);
    EXPECT_EQ(Allowed(items::tdmDuplexType, 1), 1) << duplex_switch;
  }
  EXPECT_EQ(Allowed(items::dmTTOption, 1), 5);
  SetItemValue(context_, items::dmCopies, 1);
  EXPECT_EQ(Allowed(items::dmTTOption, 1), 1);
}

TEST_F(DescribedRulesTest, AnExcludedNupTypeOfTheCurrentKindFallsBackToTheFirstOfItsOrientation) {
  struct Case {
    uint32_t orientation, copies, type_after;
  };
  const Case cases[] = {{1, 2, 1}, {2, 2, 3}, {1, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << " " << c.copies);
    SetItemValue(context_, items::dmOrientation, c.orientation);
    SetItemValue(context_, items::dmCopies, c.copies);
    SetItemValue(context_, items::tdmFuncSelectNup, 1);
    SetItemValue(context_, items::tdmNUPPOSTKind, 1);
    SetItemValue(context_, items::tdmNUPType, 2);
    ASSERT_NE(GetItemNode(items::tdmNUPType, context_), nullptr);
    EXPECT_EQ(Allowed(items::tdmNUPType, 2), 1);
    EXPECT_EQ(Get(items::tdmNUPType), c.type_after);
    EXPECT_EQ(Get(items::tdmNUPPOSTKind), 1u);
  }
}

// ---------------------------------------------------------------- trial mode

// What a trial may touch: the whole settings buffer, the change state and
// event bits of every item and the pending events.
struct ContextSnapshot {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<uint64_t, uint64_t>> items;
  int32_t pending = 0;

  static ContextSnapshot Of(DriverContext* context) {
    ContextSnapshot s;
    s.bytes.assign(context->devmode, context->devmode + kPrivateDevmodeSize);
    for (int i = 0; i < context->items->count; ++i) {
      s.items.emplace_back(context->items->rows[i].state, context->items->rows[i].events);
    }
    s.pending = context->state->pending_events;
    return s;
  }
};

// A row in trial mode sets its item to the entry's value with both
// assignment lists, lets the item actions run, and allows the value only
// when every item kept what it was given; afterwards the context is as it
// was, byte for byte.
TEST_F(ItemValueRulesTest, TrialModeAnswersByTheActionsAndGivesEverythingBack) {
  // Duplex on with long-edge binding goes with every value tried.
  const FieldTerm duplex_type{nullptr, kTermEndClause, items::tdmDuplexType, 1};
  const FieldTerm duplex_on{&duplex_type, kTermEndClause, items::tdmFuncSelectDuplex, 1};
  // Envelope media set with the row itself.
  const FieldTerm envelope_media{nullptr, kTermEndClause, items::tdmMediaType, 276};
  struct Case {
    const char* name;
    uint32_t paper;
    uint64_t entry_flags;
    const FieldTerm* row_assignments;
    uint32_t duplex_unit;
    int allowed;
  };
  const Case cases[] = {
      {"A4 with duplex", kPaperA4, 0, nullptr, 1, 1},
      {"A4 with duplex, no duplex unit: duplex is turned off", kPaperA4, 0, nullptr, 0, 0},
      {"an envelope with duplex: the envelope feed turns it off", kPaperEnvelope, 0, nullptr, 1, 0},
      {"envelope media from the row turns duplex off", kPaperA4, 0, &envelope_media, 1, 0},
      {"a hidden entry sets only the assignments", kPaperEnvelope, kValueHidden, nullptr, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Set(items::tdmInOptionSupportDuplex, c.duplex_unit);
    // Writes of the paper and the duplex items raise events, and the
    // trial's changes would mark them changed.
    FindItem(context_, items::dmPaperSize)->events = 0x1030000;
    FindItem(context_, items::tdmDuplexType)->events = 0x10000;
    FindItem(context_, items::tdmDuplexType)->state &= ~kStateChangedMask;
    context_->state->pending_events = 0x4;
    const ContextSnapshot before = ContextSnapshot::Of(context_);

    ValueListEntry entry{};
    entry.flags = c.entry_flags;
    entry.value = c.paper;
    entry.assignments = &duplex_on;
    ValueListRow row{};
    row.item = items::dmPaperSize;
    row.flags = kValueRowLists | kValueRowTrial;
    row.usage = kUseAllowedValues;
    row.kind = kValueKindEnum;
    row.assignments = c.row_assignments;
    EXPECT_EQ(TrySetValue(context_, &row, &entry), c.allowed);

    const ContextSnapshot after = ContextSnapshot::Of(context_);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.items, before.items);
    EXPECT_EQ(after.pending, before.pending);
  }
}

// ---------------------------------------------------------------- actions and helpers

TEST_F(ItemValueRulesTest, ItemActionsRunByNumberAndForEveryItem) {
  // The envelope feed of the paper's rule: envelope media from the
  // multi-purpose tray, duplex off.
  Reset();
  Apply({{items::dmPaperSize, kPaperEnvelope}, {items::tdmDuplexType, 1}});
  EXPECT_EQ(RunItemActionsByNumber(context_, items::dmPaperSize), 0);
  EXPECT_EQ(Get(items::tdmMediaType), 276u);
  EXPECT_EQ(Get(items::dmDefaultSource), 4u);
  EXPECT_EQ(Get(items::tdmDuplexType), 0u);

  // An item without a node and item 0 run nothing.
  Reset();
  Apply({{items::dmPaperSize, kPaperEnvelope}});
  EXPECT_EQ(RunItemActionsByNumber(context_, items::tdmSortType), 0);
  EXPECT_EQ(RunItemActionsByNumber(context_, 0), 0);
  EXPECT_EQ(Get(items::tdmMediaType), 0u);

  // Every item: the duplex check turns duplex off without the unit, and
  // the envelope feed runs too.
  Reset();
  Apply({{items::dmPaperSize, kPaperEnvelope}, {items::tdmInOptionSupportDuplex, 0}, {items::tdmDuplexType, 2}});
  RunAllItemActions(context_);
  EXPECT_EQ(Get(items::tdmDuplexType), 0u);
  EXPECT_EQ(Get(items::tdmMediaType), 276u);
  RunAllItemActions(nullptr);
}

TEST_F(ItemValueRulesTest, WatermarkIdAndUserMacroNumber) {
  struct Case {
    const char* name;
    Settings settings;
    int32_t watermark, macro;
  };
  const Case cases[] = {
      {"both off", {{items::tdmFuncSelectWaterMark, 0}, {items::tdmWmID, 5}, {items::tdmUseUserMacro, 0}}, -1, -1},
      {"watermark 5, macro 32",
       {{items::tdmFuncSelectWaterMark, 1}, {items::tdmWmID, 5}, {items::tdmUseUserMacro, 1},
        {items::tdmUserPrintMacro, 32}},
       5, 0},
      {"watermark 0, macro 39",
       {{items::tdmFuncSelectWaterMark, 1}, {items::tdmWmID, 0}, {items::tdmUseUserMacro, 1},
        {items::tdmUserPrintMacro, 39}},
       0, 7},
      {"macro in use only at 1", {{items::tdmUseUserMacro, 2}, {items::tdmUserPrintMacro, 33}}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply({{items::tdmFuncSelectWaterMark, 0}, {items::tdmUseUserMacro, 0}});
    Apply(c.settings);
    EXPECT_EQ(GetWatermarkId(context_), c.watermark);
    EXPECT_EQ(GetUserMacroNumber(context_), c.macro);
  }
}

// The user macro selects a quality list of the settings ini: macros 32-39
// the lists 0-7, macro 160 the list 128.
TEST_F(ItemValueRulesTest, UserMacroLoadsItsQualityList) {
  const std::u16string ini = GetSettingsIniPath(context_);
  const std::u16string section = GetPrinterSectionName(context_);
  // The quality list loads the quality-set members of the work section;
  // each list's file holds its own text colour matching.
  struct List {
    int index;
    uint32_t matching;
  };
  for (const List& list : {List{0, 1}, List{7, 2}, List{128, 3}}) {
    const std::string index = std::to_string(list.index);
    const std::u16string path = InRoot(u"quality" + std::u16string(index.begin(), index.end()) + u".qsd");
    Set(items::wdmColorMatchingText, list.matching);
    ASSERT_NE(SaveSettingFile(printer_, path.c_str(), kSettingQualityItems, context_), 0) << list.index;
    const std::string key8 = "QualityList" + index;
    const std::u16string key(key8.begin(), key8.end());
    ASSERT_NE(WriteIniString(section.c_str(), key.c_str(), path.c_str(), ini.c_str()), 0);
  }
  constexpr uint32_t kUntouched = 4;
  struct Case {
    uint32_t use_macro, macro, matching;
  };
  const Case cases[] = {
      {1, 32, 1}, {1, 39, 2}, {1, 160, 3},
      {1, 40, kUntouched},   // no quality list
      {1, 31, kUntouched},   // no quality list
      {1, 161, kUntouched},  // no quality list
      {0, 160, kUntouched},  // macro not in use
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.use_macro << " " << c.macro);
    Apply({{items::wdmColorMatchingText, kUntouched}, {items::tdmUseUserMacro, c.use_macro},
           {items::tdmUserPrintMacro, c.macro}});
    LoadQualityListSetting(context_);
    EXPECT_EQ(Get(items::wdmColorMatchingText), c.matching);
  }
}

}  // namespace
