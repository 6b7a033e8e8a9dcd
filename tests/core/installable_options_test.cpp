// The installable options without the page: the tray table, the installed
// bits of the tray list and the option rows (toggles, exclusions and the
// rows a row needs), over the model's tables and over tables of the test's
// own.
#include "code64/common/store/installable_options.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"
#include "model_context.h"

namespace tqdx::test {
namespace {

// ---------------------------------------------------------------- tray table

TEST(TrayTableTest, HoldsThirtyThreeRowsLabelledByTheirValueExceptTheFirst) {
  int32_t count = 0;
  const TrayRow* rows = GetTrayTable(&count);
  ASSERT_EQ(count, 33);
  EXPECT_EQ(rows[count].tray_value, 0) << "the end row";
  EXPECT_EQ(rows[count].label, 0);
  EXPECT_EQ(rows[0].tray_value, 2);
  EXPECT_EQ(rows[0].tray_index, 0u);
  EXPECT_EQ(rows[0].label, 13445);
  std::set<uint16_t> values;
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].tray_value);
    EXPECT_NE(rows[i].tray_value, 0);
    EXPECT_TRUE(values.insert(rows[i].tray_value).second) << "listed twice";
    EXPECT_LT(rows[i].tray_index, kTrayIndexCount);
    if (i > 0) {
      EXPECT_EQ(rows[i].label, rows[i].tray_value);
    }
  }
}

TEST(TrayTableTest, ValuesFindTheirIndexAndMissingOnesIndexZero) {
  struct Case {
    uint16_t value;
    uint32_t index;
    uint16_t label;
  };
  const Case cases[] = {
      {2, 0, 13445},     {3, 1, 3},         {6, 3, 6},         {865, 3, 865},     {7, 25, 7},
      {169, 25, 169},    {800, 25, 800},    {801, 25, 801},    {4, 27, 4},        {618, 27, 618},
      {50002, 26, 50002}, {13738, 14, 13738}, {13254, 14, 13254}, {13552, 31, 13552}, {13627, 4, 13627},
      // Not in the table: index 0 and the end row.
      {9, 0, 0},         {65535, 0, 0},     {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(GetTrayIndex(c.value), c.index);
    const TrayRow* row = FindTrayRow(c.value);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->label, c.label);
    if (c.label == 0) {
      EXPECT_EQ(row->tray_value, 0);
    }
  }
}

TEST(TrayTableTest, TrayItemsRunFromTheFirstTrayAndEndAtTheThirtySecond) {
  struct Case {
    TrayField field;
    ItemNumber first;
    ItemNumber last;
  };
  const Case cases[] = {
      {TrayField::kInstalled, items::tdmTrayField0, items::tdmTrayField31},
      {TrayField::kOrientation, items::tdmTrayOrient0, items::tdmTrayOrient0 + 31},
      {TrayField::kPaper, items::tdmTray1Paper, items::tdmTray1Paper + 31},
      {TrayField::kMedia, items::tdmTray1Media, items::tdmTray1Media + 31},
      {TrayField::kLock, items::tdmTrayLock0, items::tdmTrayLock31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetTrayItem(c.field, 0), c.first);
    EXPECT_EQ(GetTrayItem(c.field, 31), c.last);
    EXPECT_EQ(GetTrayItem(c.field, 32), 0) << "no tray 32";
  }
}

// ---------------------------------------------------------------- installed trays

// A description whose paper-source list holds the envelope feeders 7 and
// 169 (both tray 25), trays 1 and 2 and the bypass; the rules exclude a
// value while its judge's item is 0.
constexpr const char* kTrayDescription =
    "*OpenUI *ZKP_dmDefaultSource: PickSlot\n"
    "*ZKP_dmDefaultSource DMDEFAULTSOURCE_1: \"TRAY1\"\n"
    "*ZKP_dmDefaultSource DMDEFAULTSOURCE_5: \"ENV\"\n"
    "*ZKP_dmDefaultSource DMDEFAULTSOURCE_3: \"TRAY2\"\n"
    "*ZKP_dmDefaultSource DMDEFAULTSOURCE_258: \"ENV2\"\n"
    "*ZKP_dmDefaultSource DMDEFAULTSOURCE_4: \"BYPASS\"\n"
    "*CloseUI\n"
    "*Judge 1=NoTray2: ZKP_tdmInOptionSupport1 == 0\n"
    "*Judge 2=NoFeeder: ZKP_tdmInOptionSupport2 == 0\n"
    "*Judge 3=NoSecondFeeder: ZKP_tdmInOptionSupportDuplex == 0\n"
    "*Item 1=SourceValues: {\n"
    "  { DMDEFAULTSOURCE_3 NoTray2 NULL NULL }\n"
    "  { DMDEFAULTSOURCE_5 NoFeeder NULL NULL }\n"
    "  { DMDEFAULTSOURCE_258 NoSecondFeeder NULL NULL }\n"
    "}\n"
    "*Exclusive: { { ZKP_dmDefaultSource NULL NULL SourceValues NULL NULL NULL NULL } }\n";

class InstalledTraysTest : public DescribedContextTest {
 protected:
  void SetUp() override {
    DescribedContextTest::SetUp();
    // Conditions are evaluated on the context's stack.
    if (context_->state->condition_stack == nullptr) {
      context_->state->condition_stack = static_cast<uint8_t*>(
          HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kConditionStackEntries * sizeof(int32_t)));
    }
    ASSERT_NE(context_->state->condition_stack, nullptr);
    Describe(kTrayDescription);
  }
  ItemValue Get(ItemNumber item) { return GetItemValue(context_, item); }
  void Set(ItemNumber item, ItemValue value) { SetItemValue(context_, item, value); }
  ItemValue Installed(uint32_t tray) { return Get(GetTrayItem(TrayField::kInstalled, tray)); }
  // The description's tray list: its paper sources.
  const ItemNode* TrayList() { return FindItemById(items::dmDefaultSource, context_); }
  ItemNumber InstalledItem(uint16_t listed_value) {
    return GetTrayItem(TrayField::kInstalled, GetListedTrayIndex(context_, listed_value));
  }
};

TEST_F(InstalledTraysTest, AnExcludedTrayLosesItsBitAndIsNotListed) {
  ASSERT_NE(TrayList(), nullptr);
  Set(items::tdmInOptionSupport2, 1);
  Set(items::tdmInOptionSupportDuplex, 1);
  // Each listed tray starts with the bit it must not end with; a list value
  // reaches its tray's items through the tray table's value map (3 tray 1,
  // 5 tray 2, 4 the bypass tray; 7 and 169 map to nothing and stand as
  // they are, the envelope feeder).
  for (const uint16_t value : {3, 7, 4}) Set(InstalledItem(value), 0);
  Set(InstalledItem(5), 1);
  Set(GetTrayItem(TrayField::kInstalled, 3), 0);

  Set(items::tdmInOptionSupport1, 0);
  EXPECT_EQ(UpdateInstalledTrays(context_, TrayList()), (std::vector<uint16_t>{3, 7, 169, 4}));
  EXPECT_EQ(Get(InstalledItem(5)), 0u) << "tray 2 is excluded";
  EXPECT_EQ(Get(InstalledItem(3)), 1u);
  EXPECT_EQ(Get(InstalledItem(7)), 1u);
  EXPECT_EQ(Get(InstalledItem(4)), 1u);
  EXPECT_EQ(InstalledItem(3), GetTrayItem(TrayField::kInstalled, 0)) << "tray 1 is the first tray's";
  EXPECT_EQ(InstalledItem(4), GetTrayItem(TrayField::kInstalled, 28)) << "the bypass tray is the multi tray's";
  EXPECT_EQ(Installed(3), 0u) << "a tray the list does not name is left alone";

  Set(items::tdmInOptionSupport1, 1);
  EXPECT_EQ(UpdateInstalledTrays(context_, TrayList()), (std::vector<uint16_t>{3, 7, 5, 169, 4}));
  EXPECT_EQ(Get(InstalledItem(5)), 1u);
}

// The tray table lists its trays by their names (the paper sources'
// string ids); its item's map turns a name into the tray value whose row
// of the tray table gives the tray's items, those the device answers
// fill: tray 1 index 0, trays 2 and 3 indexes 1 and 2, the bypass tray 28.
// A value the map does not name stands for itself.
TEST_F(InstalledTraysTest, TrayNamesReachTheTraysOwnItems) {
  const struct {
    uint16_t listed;
    uint16_t tray_value;
    uint32_t index;
  } cases[] = {{3, 2, 0}, {5, 3, 1}, {6, 5, 2}, {4, 8, 28}, {7, 7, 25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listed);
    EXPECT_EQ(GetListedTrayValue(context_, c.listed), c.tray_value);
    EXPECT_EQ(GetListedTrayIndex(context_, c.listed), c.index);
  }
}

TEST_F(InstalledTraysTest, ATrayOfSeveralValuesIsInstalledWhenAnyOfThemIsAllowed) {
  struct Case {
    const char* what;
    ItemValue first_feeder;   // tdmInOptionSupport2: value 7 allowed
    ItemValue second_feeder;  // tdmInOptionSupportDuplex: value 169 allowed
    ItemValue installed;
  };
  const Case cases[] = {
      {"both allowed", 1, 1, 1},
      {"the first excluded, the later allowed", 0, 1, 1},
      {"the first allowed, the later excluded", 1, 0, 1},
      {"both excluded", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(items::tdmInOptionSupport2, c.first_feeder);
    Set(items::tdmInOptionSupportDuplex, c.second_feeder);
    Set(GetTrayItem(TrayField::kInstalled, 25), 1 - c.installed);
    UpdateInstalledTrays(context_, TrayList());
    EXPECT_EQ(Installed(25), c.installed);
  }
}

TEST_F(InstalledTraysTest, NoListChangesNothing) {
  Set(GetTrayItem(TrayField::kInstalled, 1), 1);
  EXPECT_TRUE(UpdateInstalledTrays(context_, nullptr).empty());
  EXPECT_EQ(Installed(1), 1u);
}

// ---------------------------------------------------------------- the model's option rows

class OptionRowsTest : public BlankDevmodeContextTest {
 protected:
  ItemValue Get(ItemNumber item) { return GetItemValue(context_, item); }
  void Set(ItemNumber item, ItemValue value) { SetItemValue(context_, item, value); }
  const OptionRow* Row(uint32_t key) { return FindOptionRow(key, GetModelCode()); }
  bool On(uint32_t key) { return IsOptionRowOn(context_, Row(key)); }
  int Toggle(uint32_t key) { return ToggleListedOption(context_, key); }
};

TEST_F(OptionRowsTest, TheFirstTableSwitchesTheFeedUnitDuplexUnitHardDiskAndFinisher) {
  struct Case {
    uint32_t key;
    ItemNumber item;
    ItemNumber item2;
    uint32_t value2;
    bool clears_step_count;
    uint32_t recheck;
    ItemNumber follows = 0;  // an item the row turns on and off with its own
  };
  const Case cases[] = {
      {143, items::tdmSourceOptionType1Step, items::tdm1StepOptionNum, 1, true, 1},
      {144, items::tdmSourceOptionType1Step, items::tdm1StepOptionNum, 2, true, 1},
      {146, items::tdmSourceOptionTypeDuplex, 0, 0, false, 0},
      {145, items::tdmOutputOptionTypeHDD, 0, 0, false, 0},
      {147, items::tdmOutputOptionTypeFin2000, 0, 0, false, 0},
      // The large-capacity tray adds a tray: the tray table is built again.
      {800, items::tdmSourceOptionTypeLCT1, 0, 0, false, 1},
      // The folding unit and the perfect binder, on a model that describes them.
      // The folding unit turns its kind, a folder, with it.
      {17350, items::tdmOutputOption3TypeFoldingUnit, 0, 0, false, 0, items::tdmOutputOption3TypeFoldingFolder},
      {17351, items::tdmOutputOption4Type0, 0, 0, false, 0},
  };
  const OptionRow* row = GetOptionRowTable(GetModelCode());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(row->key, c.key) << "table order";
    EXPECT_EQ(row->item, c.item);
    EXPECT_EQ(row->value, 1u);
    EXPECT_EQ(row->item2, c.item2);
    EXPECT_EQ(row->value2, c.value2);
    EXPECT_EQ(row->greyed_if, nullptr);
    EXPECT_EQ(row->required, nullptr);
    if (c.follows != 0) {
      ASSERT_NE(row->on_list, nullptr);
      ASSERT_NE(row->off_list, nullptr);
      EXPECT_EQ(row->on_list[0].item, c.follows);
      EXPECT_EQ(row->on_list[0].value, 1u);
      EXPECT_EQ(row->on_list[1].item, 0u);
      EXPECT_EQ(row->off_list[0].item, c.follows);
      EXPECT_EQ(row->off_list[0].value, 0u);
      EXPECT_EQ(row->off_list[1].item, 0u);
      ++row;
      continue;
    }
    EXPECT_EQ(row->on_list, nullptr);
    if (c.clears_step_count) {
      ASSERT_NE(row->off_list, nullptr);
      EXPECT_EQ(row->off_list[0].item, items::tdm1StepOptionNum);
      EXPECT_EQ(row->off_list[0].value, 0u);
      EXPECT_EQ(row->off_list[1].item, 0u);
    } else {
      EXPECT_EQ(row->off_list, nullptr);
    }
    EXPECT_EQ(row->recheck, c.recheck);
    EXPECT_EQ(row->redraw, 1u);
    EXPECT_EQ(FindOptionRow(c.key, GetModelCode()), row);
    ++row;
  }
  EXPECT_EQ(row->key, 0u);
  EXPECT_EQ(GetSecondOptionRowTable(GetModelCode())->key, 0u) << "the conditional table is empty";
  EXPECT_EQ(FindConditionalOptionRow(143, GetModelCode()), nullptr);
  EXPECT_EQ(FindOptionRow(148, GetModelCode()), nullptr);
  EXPECT_FALSE(UsesConditionalOptionRows()) << "feature 26 is off in this model";
}

TEST_F(OptionRowsTest, TurningOnTheTwoTrayUnitTurnsTheOneTrayUnitOff) {
  EXPECT_EQ(Toggle(143), kOptionRebuildTrays | kOptionRepaintList);
  EXPECT_EQ(Get(items::tdmSourceOptionType1Step), 1u);
  EXPECT_EQ(Get(items::tdm1StepOptionNum), 1u);
  EXPECT_TRUE(On(143));

  EXPECT_EQ(Toggle(144), kOptionRebuildTrays | kOptionRepaintList);
  EXPECT_EQ(Get(items::tdm1StepOptionNum), 2u);
  EXPECT_TRUE(On(144));
  EXPECT_FALSE(On(143)) << "143 turns off without a click of its own";
}

TEST_F(OptionRowsTest, TurningTheFeedUnitOffClearsItsTrayCount) {
  Set(items::tdmSourceOptionType1Step, 1);
  Set(items::tdm1StepOptionNum, 1);
  ASSERT_TRUE(On(143));
  EXPECT_EQ(Toggle(143), kOptionRebuildTrays | kOptionRepaintList);
  EXPECT_EQ(Get(items::tdmSourceOptionType1Step), 0u);
  EXPECT_EQ(Get(items::tdm1StepOptionNum), 0u) << "the off-list";
  EXPECT_FALSE(On(143));
  EXPECT_FALSE(On(144));
}

TEST_F(OptionRowsTest, TheDuplexUnitAndHardDiskToggleAloneAndOnlyRepaint) {
  for (const auto& [key, item] : {std::pair{146u, items::tdmSourceOptionTypeDuplex},
                                  std::pair{145u, items::tdmOutputOptionTypeHDD}}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(Toggle(key), kOptionRepaintList);
    EXPECT_EQ(Get(item), 1u);
    EXPECT_EQ(Toggle(key), kOptionRepaintList);
    EXPECT_EQ(Get(item), 0u);
    EXPECT_EQ(Get(items::tdmSourceOptionType1Step), 0u);
  }
}

// The folding unit's row turns its kind with it, so that a unit turned off
// leaves no folder behind; a unit on without its kind (printer data from
// before the kind was kept) shows on and takes the kind when turned again.
TEST_F(OptionRowsTest, TheFoldingUnitTurnsItsKindWithIt) {
  EXPECT_EQ(Toggle(17350), kOptionRepaintList);
  EXPECT_EQ(Get(items::tdmOutputOption3TypeFoldingUnit), 1u);
  EXPECT_EQ(Get(items::tdmOutputOption3TypeFoldingFolder), 1u) << "the on-list";
  EXPECT_EQ(Toggle(17350), kOptionRepaintList);
  EXPECT_EQ(Get(items::tdmOutputOption3TypeFoldingUnit), 0u);
  EXPECT_EQ(Get(items::tdmOutputOption3TypeFoldingFolder), 0u) << "the off-list";
  for (ItemNumber other : {items::tdmOutputOption3TypeFoldingPunch, items::tdmOutputOption3TypeFoldingFan}) {
    EXPECT_EQ(Get(other), 0u) << other;
  }

  Set(items::tdmOutputOption3TypeFoldingUnit, 1);
  ASSERT_TRUE(On(17350));
  Toggle(17350);
  Toggle(17350);
  EXPECT_EQ(Get(items::tdmOutputOption3TypeFoldingFolder), 1u);
}

TEST_F(OptionRowsTest, AKeyWithoutARowTogglesNothing) {
  EXPECT_EQ(Toggle(0), -1);
  EXPECT_EQ(Toggle(285), -1);
  EXPECT_FALSE(IsOptionRowOn(context_, nullptr));
  EXPECT_FALSE(IsOptionRowGreyed(context_, nullptr, false));
}

TEST_F(OptionRowsTest, WithFeatureTwentySixTheEmptyConditionalTableServes) {
  SetModelFeatureForTesting(kFeatureConditionalOptionRows, 1);
  EXPECT_TRUE(UsesConditionalOptionRows());
  EXPECT_EQ(FindListedOptionRow(143), nullptr);
  EXPECT_EQ(Toggle(143), -1);
  EXPECT_EQ(Get(items::tdmSourceOptionType1Step), 0u);
  ResetModelFeaturesForTesting();
  EXPECT_EQ(FindListedOptionRow(143), Row(143));
}

// ---------------------------------------------------------------- tables of the test's own

// Options of the test tables: three one-bit option items and one plain
// number (the feed unit's tray count); a fourth bit is the gate that the
// conditions of the conditional table test.
constexpr ItemNumber kA = items::tdmSourceOptionTypeLCT1;
constexpr ItemNumber kB = items::tdmSourceOptionTypeBank;
constexpr ItemNumber kC = items::tdmSourceOptionTypeManual;
constexpr ItemNumber kCount = items::tdm1StepOptionNum;
constexpr ItemNumber kGate = items::tdmOutputOptionTypeHDD;

class OwnOptionTablesTest : public OptionRowsTest {
 protected:
  // Row 10 needs row 11 or 12; 11 and 12 set the count; 13 is greyed
  // while the count is 7. In the conditional table the need of row 11,
  // the greying and the count assignment of row 13 hold only while the
  // gate is open.
  void Build(bool conditional) {
    needs_[0] = {1, 11, conditional ? &gate_open_ : nullptr};
    needs_[1] = {1, 12, nullptr};
    needs_[2] = {0, 0, nullptr};
    greyed_ = {kCount, 7, conditional ? &gate_open_ : nullptr};
    on_list_[0] = {kCount, 5, conditional ? &gate_open_ : nullptr};
    on_list_[1] = {kB, 1, nullptr};
    on_list_[2] = {0, 0, nullptr};
    rows_[0] = OptionRow{10, kA, 1, 0, 0, 0, nullptr, needs_, nullptr, nullptr, 0, 1};
    rows_[1] = OptionRow{11, kB, 1, kCount, 3, 0, nullptr, nullptr, nullptr, nullptr, 1, 0};
    rows_[2] = OptionRow{12, kB, 1, kCount, 4, 0, nullptr, nullptr, nullptr, nullptr, 0, 1};
    rows_[3] = OptionRow{13, kC, 1, 0, 0, 0, &greyed_, nullptr, on_list_, nullptr, 0, 0};
    rows_[4] = OptionRow{};
  }
  int Toggle(uint32_t key, bool conditional) {
    return ToggleOptionRowIn(context_, rows_, FindOptionRowIn(rows_, key), conditional);
  }

  FieldTerm gate_open_{nullptr, kTermEndClause, static_cast<uint16_t>(kGate), 1};
  OptionRequirement needs_[3]{};
  OptionCondition greyed_{};
  OptionAssignment on_list_[3]{};
  OptionRow rows_[5]{};
};

TEST_F(OwnOptionTablesTest, ARowThatNeedsAnotherTurnsTheFirstOneOn) {
  Build(false);
  EXPECT_EQ(Toggle(10, false), kOptionRebuildTrays | kOptionRepaintList) << "row 11's recheck and row 10's redraw";
  EXPECT_EQ(Get(kA), 1u);
  EXPECT_EQ(Get(kB), 1u);
  EXPECT_EQ(Get(kCount), 3u) << "row 11 with its second item";

  // Row 11 is met by row 12 once 12 is on: nothing more is turned on.
  Set(kCount, 4);
  EXPECT_EQ(ResolveOptionRequirementsIn(context_, rows_, nullptr, false), 0);
  EXPECT_EQ(Get(kCount), 4u);
}

TEST_F(OwnOptionTablesTest, TheRowJustToggledIsNotChosenAgain) {
  Build(false);
  Set(kA, 1);
  Set(kB, 1);
  Set(kCount, 3);
  ASSERT_TRUE(IsOptionRowOn(context_, FindOptionRowIn(rows_, 11)));
  // Turning 11 off leaves row 10 without a row it needs: 12 is chosen.
  EXPECT_EQ(Toggle(11, false), kOptionRebuildTrays | kOptionRepaintList);
  EXPECT_EQ(Get(kB), 1u);
  EXPECT_EQ(Get(kCount), 4u);
  EXPECT_TRUE(IsOptionRowOn(context_, FindOptionRowIn(rows_, 12)));
}

TEST_F(OwnOptionTablesTest, AGreyedRowChangesNothing) {
  Build(false);
  Set(kCount, 7);
  EXPECT_TRUE(IsOptionRowGreyed(context_, FindOptionRowIn(rows_, 13), false));
  EXPECT_EQ(Toggle(13, false), -1);
  EXPECT_EQ(Get(kC), 0u);
  EXPECT_EQ(Get(kB), 0u);
  EXPECT_EQ(Get(kCount), 7u);

  Set(kCount, 6);
  EXPECT_EQ(Toggle(13, false), 0) << "neither recheck nor redraw";
  EXPECT_EQ(Get(kC), 1u);
  EXPECT_EQ(Get(kCount), 5u) << "the on-list";
  EXPECT_EQ(Get(kB), 1u);
}

TEST_F(OwnOptionTablesTest, ConditionsOfTheConditionalTableDecide) {
  Build(true);
  // Greyed only while the condition holds too.
  Set(kCount, 7);
  EXPECT_FALSE(IsOptionRowGreyed(context_, FindOptionRowIn(rows_, 13), true));
  EXPECT_TRUE(IsOptionRowGreyed(context_, FindOptionRowIn(rows_, 13), false)) << "the plain table has no condition";
  // Turned on with the gate shut, the count assignment is not applied.
  EXPECT_EQ(Toggle(13, true), 0);
  EXPECT_EQ(Get(kC), 1u);
  EXPECT_EQ(Get(kCount), 7u) << "the assignment's condition failed";
  EXPECT_EQ(Get(kB), 1u) << "an assignment without a condition applies";
  Set(kGate, 1);
  EXPECT_TRUE(IsOptionRowGreyed(context_, FindOptionRowIn(rows_, 13), true));

  // A needed row whose condition fails counts as off, and is not chosen:
  // with the gate shut, row 11 (on) does not meet row 10 and row 12 is
  // turned on.
  Set(kGate, 0);
  Set(kA, 1);
  Set(kB, 1);
  Set(kCount, 3);
  EXPECT_EQ(ResolveOptionRequirementsIn(context_, rows_, nullptr, true), kOptionRepaintList);
  EXPECT_EQ(Get(kCount), 4u);
  // With the gate open, row 11 meets it.
  Set(kGate, 1);
  Set(kCount, 3);
  EXPECT_EQ(ResolveOptionRequirementsIn(context_, rows_, nullptr, true), 0);
  EXPECT_EQ(Get(kCount), 3u);
}

TEST_F(OwnOptionTablesTest, WhenNoNeededRowQualifiesNoneIsTurnedOn) {
  Build(true);
  needs_[1] = {0, 0, nullptr};  // only row 11, whose condition fails
  Set(kA, 1);
  EXPECT_EQ(ResolveOptionRequirementsIn(context_, rows_, nullptr, true), 0);
  EXPECT_EQ(Get(kB), 0u);
  EXPECT_EQ(Get(kCount), 0u);
  // The plain table turns the only named row on.
  Build(false);
  needs_[1] = {0, 0, nullptr};
  EXPECT_EQ(ResolveOptionRequirementsIn(context_, rows_, nullptr, false), kOptionRebuildTrays);
  EXPECT_EQ(Get(kB), 1u);
  // ...unless it is the row just toggled.
  Set(kB, 0);
  EXPECT_EQ(ResolveOptionRequirementsIn(context_, rows_, FindOptionRowIn(rows_, 11), false), 0);
  EXPECT_EQ(Get(kB), 0u);
}

}  // namespace
}  // namespace tqdx::test
