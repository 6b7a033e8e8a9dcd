// The constraint DLL's own rule and value queries on a description of the
// test's own: -1 where there is no rule, the exclusion of the item or of a
// value's entry, 1 for a value without an entry, the numeric range check,
// and the resolution codes with the caller's capacity.
#include "code64/exclude/rules/rule_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/model_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/rule_evaluation.h"
#include "dll_kind.h"
#include "item_numbers.h"

namespace tqdx::test {
namespace {

// Symbol ids are what FindExclusiveRule and the IsExclusiveRule queries take; FindItemRuleById and
// IsItemValueDisabled take item numbers. The two are not interchangeable, even where they stand
// for the same item.
constexpr uint16_t kSymbolCopies = 22;    // ZKP_dmCopies: a node without a rule
constexpr uint16_t kSymbolTTOption = 28;  // ZKP_dmTTOption: the ruled item

// dmTTOption is excluded while the job is clasped and greyed with several
// copies; its value 1 is excluded with several copies, value 2 greyed, and
// value 3 has no entry. dmCopies is a number from 1 to 999 without a rule;
// tdmColorMode lists 0-2.
const char kRules[] =
    "*Judge 1=Many: ZKP_dmCopies > 1\n"
    "*Judge 2=Clasp: ZKP_tdmJobclasp == 1\n"
    "*Item 1=TTValues: { { DMTTOPTION_1 Many NULL NULL } { DMTTOPTION_2 NULL Many NULL } }\n"
    "*Exclusive: { { ZKP_dmTTOption Clasp Many TTValues NULL NULL NULL NULL } }\n"
    "*OpenUI *ZKP_dmTTOption: PickOne\n"
    "*ZKP_dmTTOption DMTTOPTION_1: \"a\"\n"
    "*ZKP_dmTTOption DMTTOPTION_2: \"b\"\n"
    "*ZKP_dmTTOption DMTTOPTION_3: \"c\"\n"
    "*CloseUI\n"
    "*OpenUI *ZKP_dmCopies: Numeric\n*NumericValue: 0 \"0 1 1 999 1 0 1 1\"\n*CloseUI\n"
    "*OpenUI *ZKP_tdmColorMode: PickOne\n"
    "*ZKP_tdmColorMode TDMCOLORMODE_0: \"AUTO\"\n"
    "*ZKP_tdmColorMode TDMCOLORMODE_1: \"COLOR\"\n"
    "*ZKP_tdmColorMode TDMCOLORMODE_2: \"GRAYSCALE\"\n"
    "*CloseUI\n";

// Fixture for queries on a described context: each test passes its own description to Describe,
// then sets the item values that the rule conditions read.
class RuleQueriesTest : public DescribedContextTest {
 protected:
  void SetUp() override {
    // The base fixture must run first, since the condition stack is allocated in its context_. A
    // failed allocation is fatal here, so the test body does not run without the stack.
    DescribedContextTest::SetUp();
    ASSERT_EQ(AllocConditionStack(context_), 0);
  }
  // Sets the two values behind the conditions of kRules: Many holds for more than one copy, Clasp
  // for a clasp value of 1. Settings(2, 0) thus makes Many true and Clasp false.
  void Settings(int64_t copies, int64_t clasp) {
    SetItemValue(context_, items::dmCopies, static_cast<ItemValue>(copies));
    SetItemValue(context_, items::tdmJobclasp, static_cast<ItemValue>(clasp));
  }
  // The resolution codes of the described context: the count, then the
  // codes written into an output of `capacity` entries (unwritten ones -7).
  std::vector<int32_t> Codes(int32_t capacity, int32_t* count) {
    // The extra last entry is a guard that must still be -7 after the call. It also keeps the
    // output pointer valid when `capacity` is 0.
    std::vector<int32_t> output(static_cast<size_t>(capacity) + 1, -7);
    *count = ListResolutionCodes(context_, output.data(), capacity);
    EXPECT_EQ(output.back(), -7) << "written past the capacity";
    // Drops the guard, so the caller compares exactly `capacity` entries, and an entry the call
    // left unwritten shows as -7.
    output.pop_back();
    return output;
  }
};

TEST_F(RuleQueriesTest, DisabledAndRefusedValuesOfItemsAndSymbols) {
  Describe(kRules);
  // Looking the rule up by symbol and by item number has to end at the same object, not at an
  // equal copy.
  const ExclusiveRule* rule = FindExclusiveRule(kSymbolTTOption, context_);
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(FindItemRuleById(items::dmTTOption, context_), rule);
  EXPECT_EQ(FindItemRuleById(items::dmCopies, context_), nullptr);   // a node without a rule
  EXPECT_EQ(FindItemRuleById(items::dmDuplex, context_), nullptr);   // no node
  // A missing rule counts as disabled at this level, while the queries by item number or symbol
  // answer -1 for it. A caller must therefore test for the rule before asking about its value.
  EXPECT_EQ(IsRuleValueDisabled(nullptr, 0, context_), 1);

  // Disabled reads the exclusion condition, refused the greying one. With two copies, value 1 is
  // disabled but not refused, and value 2 refused but not disabled.
  enum Query { kItemDisabled, kSymbolDisabled, kSymbolRefused };
  struct Case {
    const char* what;
    Query query;
    // Cast to ItemNumber for kItemDisabled and to a 16-bit symbol id for the other two queries.
    uint32_t subject;  // item number or symbol id
    int32_t value;
    int64_t copies, clasp;
    int32_t expected;
  };
  // Value 0 asks about the item itself, any other value about its own entry. For value 3, without
  // an entry, the query by item answers 1 but the query by symbol 0, even while Clasp excludes the
  // whole item. 65537 has 1 in its low 16 bits: cut to 16 bits it would hit the entry of value 1,
  // which two copies exclude, and the symbol query would answer 1 instead of 0.
  const Case cases[] = {
      {"item without a node", kItemDisabled, items::dmDuplex, 1, 1, 0, -1},
      {"node without a rule", kItemDisabled, items::dmCopies, 0, 1, 0, -1},
      {"item excluded", kItemDisabled, items::dmTTOption, 0, 1, 1, 1},
      {"item offered", kItemDisabled, items::dmTTOption, 0, 2, 0, 0},
      {"value excluded", kItemDisabled, items::dmTTOption, 1, 2, 0, 1},
      {"value offered", kItemDisabled, items::dmTTOption, 1, 1, 0, 0},
      {"value with an entry but no exclusion", kItemDisabled, items::dmTTOption, 2, 2, 0, 0},
      {"value without an entry", kItemDisabled, items::dmTTOption, 3, 1, 0, 1},
      {"value beyond the value records", kItemDisabled, items::dmTTOption, 65537, 2, 0, 1},
      {"negative value", kItemDisabled, items::dmTTOption, -1, 1, 0, 1},
      {"symbol without a rule", kSymbolDisabled, kSymbolCopies, 0, 1, 1, -1},
      {"symbol's item excluded", kSymbolDisabled, kSymbolTTOption, 0, 1, 1, 1},
      {"symbol's value excluded", kSymbolDisabled, kSymbolTTOption, 1, 2, 0, 1},
      {"symbol's value without an entry", kSymbolDisabled, kSymbolTTOption, 3, 2, 1, 0},
      {"symbol's value beyond the records", kSymbolDisabled, kSymbolTTOption, 65537, 2, 0, 0},
      {"refusal without a rule", kSymbolRefused, kSymbolCopies, 0, 2, 0, -1},
      {"item refused", kSymbolRefused, kSymbolTTOption, 0, 2, 0, 1},
      {"item not refused", kSymbolRefused, kSymbolTTOption, 0, 1, 0, 0},
      {"value refused", kSymbolRefused, kSymbolTTOption, 2, 2, 0, 1},
      {"value excluded but not refused", kSymbolRefused, kSymbolTTOption, 1, 2, 0, 0},
      {"refused value without an entry", kSymbolRefused, kSymbolTTOption, 3, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The conditions are evaluated on the context's current values, so both are set again before
    // each query and no case depends on the one before.
    Settings(c.copies, c.clasp);
    switch (c.query) {
      case kItemDisabled:
        EXPECT_EQ(IsItemValueDisabled(static_cast<ItemNumber>(c.subject), c.value, context_), c.expected);
        break;
      case kSymbolDisabled:
        EXPECT_EQ(IsExclusiveRuleValueDisabled(static_cast<uint16_t>(c.subject), c.value, context_), c.expected);
        break;
      case kSymbolRefused:
        EXPECT_EQ(IsExclusiveRuleValueRefused(static_cast<uint16_t>(c.subject), c.value, context_), c.expected);
        break;
    }
  }
}

// The answers of IsItemValueAllowed by item number, the two values the
// constraint DLL always allows included, and the numeric range check.
TEST_F(RuleQueriesTest, ValueChecksByItemNumber) {
  Describe(kRules);
  struct Case {
    const char* what;
    ItemNumber item;
    uint32_t value;
    int64_t copies;
    int32_t interface_dll;
    int32_t constraint_dll;
  };
  // Excluded and greyed values have answers of their own, 4 and 5, apart from the 0 of a value
  // that is not listed or out of range. The row for 254 shows that the constraint DLL's leniency
  // covers 255 and not unlisted values in general.
  const Case cases[] = {
      {"listed value", items::tdmColorMode, 1, 1, 1, 1},
      {"automatic colour mode", items::tdmColorMode, 255, 1, 0, 1},
      {"other unlisted value", items::tdmColorMode, 254, 1, 0, 0},
      {"value excluded by the rules", items::dmTTOption, 1, 2, 4, 4},
      {"value greyed", items::dmTTOption, 2, 2, 5, 5},
      {"number within its range", items::dmCopies, 999, 1, 1, 1},
      {"number beyond its range", items::dmCopies, 1000, 1, 0, 0},
  };
  for (const Case& c : cases) {
    for (DriverDllKind kind : {DriverDllKind::kInterface, DriverDllKind::kConstraint}) {
      const bool constraint = kind == DriverDllKind::kConstraint;
      SCOPED_TRACE(std::string(c.what) + (constraint ? " (constraint DLL)" : " (interface DLL)"));
      // Has to be a named object: a temporary would be destroyed at the end of this statement,
      // before the query below runs.
      const ScopedDllKind dll(kind);
      // The clasp value stays 0, so dmTTOption as a whole is not excluded and the answer comes
      // from the value's own conditions.
      Settings(c.copies, 0);
      EXPECT_EQ(IsItemValueAllowedById(FindItem(context_, c.item), c.item, c.value, context_),
                constraint ? c.constraint_dll : c.interface_dll);
    }
  }

  struct Range {
    ItemNumber item;
    int32_t value;
    int expected;
  };
  // Both ends of the range are included. An item that is not a number, or has no node, passes with
  // 1, so this check alone does not show that a value is valid.
  const Range ranges[] = {
      {items::dmCopies, 0, 0},      {items::dmCopies, 1, 1},   {items::dmCopies, 999, 1},
      {items::dmCopies, 1000, 0},   {items::dmCopies, -1, 0},  {items::dmTTOption, 77, 1},  // not a number
      {items::dmDuplex, 77, 1},  // no node
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(std::to_string(r.item) + " = " + std::to_string(r.value));
    EXPECT_EQ(CheckNumericItemValue(FindItem(context_, r.item), 0, r.value, context_, GetItemNode(r.item, context_)),
              r.expected);
  }
}

TEST_F(RuleQueriesTest, ResolutionCodesFollowTheListAndTheCallersCapacity) {
  constexpr char kEmptyList[] =
      "*OpenUI *ZKP_tdmDstResolutionW: PickOne | TypeUnknown\n*CloseUI\n";
  // The entry for value 4 is excluded by Many, so a second copy shortens the list from 1, 3, 4 to
  // 1, 3.
  constexpr char kDpiValues[] =
      "*OpenUI *ZKP_tdmDstResolutionW: PickOne\n"
      "*ZKP_tdmDstResolutionW TDMDSTRESOLUTIONW_1: \"300\"\n"
      "*ZKP_tdmDstResolutionW TDMDSTRESOLUTIONW_3: \"600\"\n"
      "*ZKP_tdmDstResolutionW TDMDSTRESOLUTIONW_4: \"1200\"\n"
      "*DefaultZKP_tdmDstResolutionW: TDMDSTRESOLUTIONW_3\n*CloseUI\n"
      "*Judge 1=Many: ZKP_dmCopies > 1\n"
      "*Item 1=Values: { { TDMDSTRESOLUTIONW_4 Many NULL NULL } }\n"
      "*Exclusive: { { ZKP_tdmDstResolutionW NULL NULL Values NULL NULL NULL NULL } }\n";
  const std::string number_w =
      "*OpenUI *ZKP_tdmDstResolutionW: Numeric\n*NumericValue: 0 \"0 600 0 2400 1 0 1 1\"\n*CloseUI\n";
  // Left without its closing line so that a case can append another value before closing the list.
  // The values stand in the order 6, 1, 3, and the codes must come back in that order, not sorted.
  const std::string codes =
      "*OpenUI *ZKP_tdmDstResolutionBoth: PickOne\n"
      "*ZKP_tdmDstResolutionBoth TDMDSTRESOLUTIONBOTH_6: \"200\"\n"
      "*ZKP_tdmDstResolutionBoth TDMDSTRESOLUTIONBOTH_1: \"300\"\n"
      "*ZKP_tdmDstResolutionBoth TDMDSTRESOLUTIONBOTH_3: \"600\"\n";
  struct Case {
    const char* what;
    std::string description;
    int64_t copies;
    int64_t typed;  // tdmDstResolutionW's value
    std::vector<int32_t> codes;
  };
  // One code the table lacks empties the whole answer; the known codes 6, 1 and 3 are not returned
  // without it. When both items are numbers, the typed dpi is looked up instead: 1200 gives code
  // 4, while 0 and 999 give none.
  const Case cases[] = {
      {"dpi values as the codes of their square rows", kDpiValues, 1, 0, {1, 3, 4}},
      {"a value the rules exclude", kDpiValues, 2, 0, {1, 3}},
      {"codes of the other item", number_w + codes + "*CloseUI\n", 1, 0, {6, 1, 3}},
      {"a code the table lacks",
       number_w + codes + "*ZKP_tdmDstResolutionBoth TDMDSTRESOLUTIONBOTH_7: \"??\"\n*CloseUI\n", 1, 0, {}},
      {"both numbers: the typed dpi", number_w +
           "*OpenUI *ZKP_tdmDstResolutionBoth: Numeric\n*NumericValue: 0 \"0 3 0 37 1 0 1 1\"\n*CloseUI\n",
       1, 1200, {4}},
      {"both numbers, none typed", number_w +
           "*OpenUI *ZKP_tdmDstResolutionBoth: Numeric\n*NumericValue: 0 \"0 3 0 37 1 0 1 1\"\n*CloseUI\n",
       1, 0, {}},
      {"a typed dpi without a square row", number_w, 1, 999, {}},
      {"a list type without values", kEmptyList, 1, 600, {}},
      {"no resolution item", "*OpenUI *ZKP_tdmTonerSave: Boolean\n*DefaultZKP_tdmTonerSave: False\n*CloseUI\n", 1,
       600, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Describe(c.description);
    SetItemValue(context_, items::dmCopies, static_cast<ItemValue>(c.copies));
    // Only descriptions with a numeric resolution use the typed value. The cases with an empty
    // list or no resolution item type 600, which must not bring up a code.
    SetItemValue(context_, items::tdmDstResolutionW, static_cast<ItemValue>(c.typed));
    const auto expected = static_cast<int32_t>(c.codes.size());
    int32_t count = -1;
    EXPECT_EQ(Codes(expected, &count), c.codes);
    EXPECT_EQ(count, expected);
    // A null output with capacity 0 asks for the count alone, which lets a caller size its buffer
    // before a second call.
    EXPECT_EQ(ListResolutionCodes(context_, nullptr, 0), expected);
    // A smaller output gets what fits; the answer stays the full count.
    if (expected > 1) {
      // Reached only with two or more codes. For an empty list the capacity would be -1, and Codes
      // would build an empty vector and read its last entry. With 1, 3, 4 and room for two, the
      // output is 1, 3 and the count still 3.
      std::vector<int32_t> fitted = Codes(expected - 1, &count);
      EXPECT_EQ(count, expected);
      EXPECT_EQ(fitted, std::vector<int32_t>(c.codes.begin(), c.codes.end() - 1));
      EXPECT_EQ(Codes(0, &count), std::vector<int32_t>{});
      EXPECT_EQ(count, expected);
    }
  }
  // A null context is answered with a count of 0.
  EXPECT_EQ(ListResolutionCodes(nullptr, nullptr, 0), 0);
}

}  // namespace
}  // namespace tqdx::test
