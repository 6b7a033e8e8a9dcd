/*
 * Parses short description texts and checks what their rule statements compile to: Judge
 * conditions become postfix cells, while the other statements become arrays of typed entries. The
 * fixture holds one ParseState at a time; Parse replaces it, and Judges and Statements walk its
 * linked lists, so the pointers they return last only until the next Parse or the teardown. Two
 * tests go below the parser and drive ScanToken and CompileCondition on a TokenBuffer of their
 * own.
 */
#include "code64/common/model/rule_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "code64/common/core/item_dictionary.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace {

using Cells = std::vector<std::pair<int, int>>;

constexpr int kOrientationItem = 7;  // ZKP_dmOrientation
constexpr int kJobclaspItem = 727;   // ZKP_tdmJobclasp

class RuleCompilerTest : public tqdx::test::MachineRootTest {
 protected:
  // The state is null here when a test never called Parse, as in the scanner test, so
  // FreeParseState gets a null pointer in ordinary use.
  void TearDown() override {
    FreeParseState(state_);
    state_ = nullptr;
    MachineRootTest::TearDown();
  }

  // Frees the state of the previous call first, which ends the life of every JudgeEntry and
  // RuleStatement taken from it. The length is passed explicitly, and the check is an EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  ParseState* Parse(const std::string& text) {
    FreeParseState(state_);
    state_ = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    EXPECT_NE(state_, nullptr);
    return state_;
  }

  // A cell takes four bytes, so byte_length / 4 is the cell count with the end cell included: 16
  // bytes give four pairs.
  static Cells CellsOf(const JudgeEntry* judge) {
    Cells out;
    for (int32_t i = 0; i < judge->byte_length / 4; ++i) out.emplace_back(judge->cells[i].kind, judge->cells[i].value);
    return out;
  }

  // Keeps the list's order, which the tests expect to be the order of the description. A refused
  // Judge has no entry, so positions shift and number is what identifies one.
  std::vector<const JudgeEntry*> Judges() const {
    std::vector<const JudgeEntry*> out;
    for (const JudgeEntry* j = state_->judges; j != nullptr; j = j->next) out.push_back(j);
    return out;
  }

  std::vector<const RuleStatement*> Statements(int list) const {
    std::vector<const RuleStatement*> out;
    for (const RuleStatement* s = state_->rule_lists[list]; s != nullptr; s = s->next) out.push_back(s);
    return out;
  }

  ParseState* state_ = nullptr;
};

// Closes a compiled condition. It appears once, at the very end, even when another Judge was
// inlined.
const std::pair<int, int> kEnd{3, 10};

// Each condition is compiled as the only Judge of a description, after a
// Judge named "Portrait" that inlined cases refer to.
TEST_F(RuleCompilerTest, ConditionsCompileToPostfixCellsOrAreRefused) {
  // Cells of kind 1 carry an item number, kind 2 a constant and kind 3 an operator. In the cases
  // below operator 1 is ==, 2 is !=, 3 is &&, 4 is ||, 7 is < and 8 is >=.
  const std::pair<int, int> orient{1, kOrientationItem};
  const std::pair<int, int> clasp{1, kJobclaspItem};
  struct Case {
    const char* text;
    bool accepted;
    Cells cells;
  };
  // An operator is emitted as soon as its right operand is read, whatever its rank. So "a>=2||a<1"
  // compiles as ((a >= 2) || a) < 1, which puts {3, 4} before the constant 1; only parentheses
  // group the second comparison.
  const Case cases[] = {
      {"((ZKP_dmOrientation == 1) && (ZKP_tdmJobclasp == 2))",
       true,
       {orient, {2, 1}, {3, 1}, clasp, {2, 2}, {3, 1}, {3, 3}, kEnd}},
      // Without the outer parentheses the && is dropped at the end.
      {"(ZKP_dmOrientation == 1) && (ZKP_tdmJobclasp == 2)", false, {}},
      // No precedence: left to right.
      {"ZKP_dmOrientation == 1 && ZKP_tdmJobclasp", true, {orient, {2, 1}, {3, 1}, clasp, {3, 3}, kEnd}},
      {"ZKP_tdmJobclasp != TDMJOBCLASP_PASSTHROUGH", true, {clasp, {2, 1}, {3, 2}, kEnd}},
      {"ZKP_tdmJobclasp>=2||ZKP_tdmJobclasp<1", true, {clasp, {2, 2}, {3, 8}, clasp, {3, 4}, {2, 1}, {3, 7}, kEnd}},
      // A Judge compiled earlier is inlined without its end cell.
      {"Portrait && ZKP_tdmJobclasp", true, {orient, {2, 2026}, {3, 1}, clasp, {3, 3}, kEnd}},
      {"ZKP_dmOrientation == NoSuchName", false, {}},
      // The scan stops at "-": the prefix would read as a valid condition.
      {"ZKP_dmOrientation == -1", false, {}},
      {"ZKP_dmOrientation == 1 {x}", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parse(std::string("*Judge 1=Portrait: ZKP_dmOrientation == DMORIENTATION_PORTRAIT\n*Judge 2: ") + c.text + "\n");
    const auto judges = Judges();
    ASSERT_GE(judges.size(), 1u);
    // Checked for every case, so that refusing Judge 2 is seen to leave the Judge before it
    // intact. The value name DMORIENTATION_PORTRAIT has become the constant 2026.
    EXPECT_EQ(CellsOf(judges[0]), (Cells{orient, {2, 2026}, {3, 1}, kEnd}));
    ASSERT_EQ(judges.size(), c.accepted ? 2u : 1u);
    if (c.accepted) {
      EXPECT_EQ(judges[1]->number, 2);
      EXPECT_EQ(CellsOf(judges[1]), c.cells);
    }
  }
}

TEST_F(RuleCompilerTest, NestingBeyondTheDepthLimitIsRefused) {
  auto nested = [](int depth) {
    return std::string(static_cast<size_t>(depth), '(') + "ZKP_dmOrientation" + std::string(static_cast<size_t>(depth), ')');
  };
  // The limit itself must pass and one level more must not; the third Judge repeats the refusal at
  // a depth far beyond it.
  Parse("*Judge 1: " + nested(kConditionDepthLimit) + "\n*Judge 2: " + nested(kConditionDepthLimit + 1) +
        "\n*Judge 3: " + nested(100000) + "\n");
  const auto judges = Judges();
  ASSERT_EQ(judges.size(), 1u);
  EXPECT_EQ(judges[0]->number, 1);
}

TEST_F(RuleCompilerTest, OverlongTokensAndOversizedConditionsAreRefused) {
  const std::string long_word(kRuleTokenMaxLength + 1, 'A');
  // Each line doubles the previous Judge; the cell limit stops the growth.
  std::string text = "*Judge 1=J1: ZKP_dmOrientation == 1\n";
  // J1 has 4 cells. J2 inlines it twice without the end cell, then adds && and one end cell: 3 + 3
  // + 1 + 1 = 8. Each J(i) would thus need 2^(i+1) cells, and J20 about two million.
  for (int i = 2; i <= 20; ++i) {
    text += "*Judge " + std::to_string(i) + "=J" + std::to_string(i) + ": J" + std::to_string(i - 1) + " && J" +
            std::to_string(i - 1) + "\n";
  }
  // The overlong word is tried both in a condition and in an entry list. The check for numbers
  // below 30 and the empty item list show that neither statement was kept.
  text += "*Judge 30: " + long_word + "\n*Item 31: { " + long_word + " }\n";
  Parse(text);
  const auto judges = Judges();
  ASSERT_FALSE(judges.empty());
  for (const JudgeEntry* j : judges) {
    EXPECT_LT(j->number, 30);
    EXPECT_LE(static_cast<uint64_t>(j->byte_length) / 4, kConditionCellLimit);
  }
  EXPECT_LT(judges.size(), 19u);  // the last doublings are refused
  EXPECT_TRUE(Statements(kRuleListItems).empty());
}

TEST_F(RuleCompilerTest, ScannerClassesAndBlanking) {
  TokenBuffer token;
  // "12ab" is a word because only a token made purely of digits is a number. Operator characters
  // are taken as one run, so ">=!" comes out whole although it is no operator. Once the text is
  // used up, each further call gives kTokenOther and an empty string.
  char text[] = "  ab1 12 12ab (>=!x";
  token.text = text;
  token.capacity = sizeof(text) - 1;
  char out[kRuleTokenSize];
  const std::vector<std::pair<int, std::string>> expected = {
      {kTokenWord, "ab1"}, {kTokenNumber, "12"}, {kTokenWord, "12ab"}, {kTokenBracket, "("},
      {kTokenOperator, ">=!"}, {kTokenWord, "x"}, {kTokenOther, ""}, {kTokenOther, ""}};
  for (const auto& [cls, word] : expected) {
    EXPECT_EQ(ScanToken(&token, out), cls);
    EXPECT_EQ(std::string(out), word);
  }
  // Scanned characters are overwritten with blanks in the caller's buffer, so nothing but spaces
  // is left. The terminator lies outside the capacity and survives.
  EXPECT_EQ(std::string(text), std::string(sizeof(text) - 1, ' '));
}

// Unbalanced parentheses never pass the reader; the compiler refuses them too.
TEST_F(RuleCompilerTest, UnbalancedParenthesesAreRefused) {
  ParseState* state = AllocateParseState();
  ASSERT_NE(state, nullptr);
  for (const char* text : {"(ZKP_dmOrientation == 1", "ZKP_dmOrientation == 1)", "ZKP_dmOrientation == 1"}) {
    SCOPED_TRACE(text);
    // The scanner writes into the text, so it needs a writable copy and not the literal.
    std::string copy = text;
    TokenBuffer token;
    token.text = copy.data();
    token.capacity = static_cast<uint32_t>(copy.size());
    // Starts at a value the compiler does not give, so the 0 expected after a refusal must have
    // been written by the call.
    int32_t bytes = -1;
    ConditionCell* cells = CompileCondition(state, &token, &bytes);
    const bool balanced = std::string(text).find_first_of("()") == std::string::npos;
    EXPECT_EQ(cells != nullptr, balanced);
    // Four cells of four bytes: the item, the constant 1, == and the end cell.
    EXPECT_EQ(bytes, balanced ? 16 : 0);
    if (cells != nullptr) {
      EXPECT_EQ(IsConditionWellFormed(cells, 4), 1);
    }
    // The cells belong to the caller and come from the process heap.
    HeapFree(GetProcessHeap(), 0, cells);
  }
  FreeParseState(state);
}

TEST_F(RuleCompilerTest, ReferencesByNumberPrefixAndName) {
  // "Five" is resolved through the Judge's name, "Action3" through its prefix and number. No
  // Action 3 is described, so a numbered reference is recorded without its target having to exist.
  Parse("*Judge 5=Five: ZKP_dmOrientation\n*Transact 7=Seven: { Five Action3 }\n");
  // The name tables are emptied after the parse; resolve inside one.
  const auto transacts = Statements(kRuleListTransacts);
  ASSERT_EQ(transacts.size(), 1u);
  const TransactEntry* t = RuleEntryAt<TransactEntry>(transacts[0], 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->condition.get(), 5u);
  EXPECT_EQ(t->assignments.get(), 3u);
  // The prefix must match the kind asked for: "Judge12" is 12 as a Judge but 0 as an Item, and
  // "Alert4" is not an AlertAction. 0 stands for no reference, as "NULL" does.
  EXPECT_EQ(ResolveRuleReference("Judge12", kRefJudge), 12);
  EXPECT_EQ(ResolveRuleReference("Judge12", kRefItem), 0);
  EXPECT_EQ(ResolveRuleReference("AlertAction4", kRefAlertAction), 4);
  EXPECT_EQ(ResolveRuleReference("Alert4", kRefAlertAction), 0);
  EXPECT_EQ(ResolveRuleReference("NULL", kRefJudge), 0);
  // The digits before "=" are gathered across the "-", which only makes the result negative; the 3
  // after "=" does not count.
  EXPECT_EQ(ReadStatementNumber("1-2=x3"), -12);
}

TEST_F(RuleCompilerTest, EntryListKeywordsRecordTheirEntries) {
  Parse(
      "*Judge 1=J: ZKP_dmOrientation == 1\n"
      "*Item 0: { { TDMJOBCLASP_OFF J J J } }\n"
      "*Item 2=Values: { { TDMJOBCLASP_OFF J Judge9 NULL } { TDMJOBCLASP_PASSTHROUGH NULL NULL J } }\n"
      "*Item 3: { TDMJOBCLASP_OFF J Judge9 NULL TDMJOBCLASP_PASSTHROUGH NULL NULL J }\n"
      "*Item 4: TDMJOBCLASP_OFF J\n"
      "*Action 6=Set: { ZKP_tdmJobclasp 12 ZKP_dmOrientation DMORIENTATION_LANDSCAPE Nowhere 3 "
      "ZKP_tdmJobclasp Default }\n"
      "*AlertAction 8: { IDOKBUTTON Transact2 ZKP_IDD_NONE ZKP_IDC_NONE }\n"
      "*Alert 9: { J ZKP_ScaleIllegalMessage MB_ICONQUESTION MB_YESNO AlertDialog AlertAction8 "
      "Judge1 Nothing MB_ICONWHAT MB_OK AlertAtOnce NULL }\n"
      "*Exclusive: { { ZKP_dmOrientation J Judge2 Values Alert9 Transact3 Transact4 J } }\n"
      "*Exclusive: { { ZKP_tdmJobclasp NULL NULL NULL NULL NULL NULL NULL } }\n");

  // Item 0 is refused, and so is Item 4 whose value ends before its "}".
  const auto items = Statements(kRuleListItems);
  ASSERT_EQ(items.size(), 2u);
  // Item 2 wraps each entry in braces and Item 3 lists the same eight words flat. Both must give
  // two entries of value, excluded, greyed and lock.
  for (const RuleStatement* s : items) {
    SCOPED_TRACE(s->number);
    ASSERT_EQ(s->entry_count, 2u);
    const PerValueEntry* a = RuleEntryAt<PerValueEntry>(s, 0);
    const PerValueEntry* b = RuleEntryAt<PerValueEntry>(s, 1);
    EXPECT_EQ(a->value.get(), 0);
    EXPECT_EQ(a->excluded.get(), 1u);
    EXPECT_EQ(a->greyed.get(), 9u);
    EXPECT_EQ(a->lock.get(), 0u);
    EXPECT_EQ(b->value.get(), 1);
    EXPECT_EQ(b->lock.get(), 1u);
  }
  EXPECT_EQ(items[0]->number, 2);
  EXPECT_EQ(items[1]->number, 3);

  const auto actions = Statements(kRuleListActions);
  ASSERT_EQ(actions.size(), 1u);
  // The words are taken in pairs of target and value. An unknown target such as "Nowhere" keeps
  // its entry with target 0, so the pairs after it stay in step.
  ASSERT_EQ(actions[0]->entry_count, 4u);
  const AssignmentEntry* set = RuleEntryAt<AssignmentEntry>(actions[0], 0);
  EXPECT_EQ(set->target.get(), kJobclaspItem);
  EXPECT_EQ(set->target_is_page.get(), 0);
  EXPECT_EQ(set->value.get(), 12);
  EXPECT_EQ(RuleEntryAt<AssignmentEntry>(actions[0], 1)->value.get(), 2027);  // a value name
  EXPECT_EQ(RuleEntryAt<AssignmentEntry>(actions[0], 2)->target.get(), 0);     // not a page or field
  EXPECT_EQ(RuleEntryAt<AssignmentEntry>(actions[0], 2)->value.get(), 3);
  EXPECT_EQ(RuleEntryAt<AssignmentEntry>(actions[0], 3)->value.get(), 0);  // no default read yet

  const auto alert_actions = Statements(kRuleListAlertActions);
  ASSERT_EQ(alert_actions.size(), 1u);
  const AlertActionEntry* answer = RuleEntryAt<AlertActionEntry>(alert_actions[0], 0);
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->answer.get(), FindSymbolByName("IDOKBUTTON")->id);
  EXPECT_EQ(answer->transacts.get(), 2u);

  const auto alerts = Statements(kRuleListAlerts);
  ASSERT_EQ(alerts.size(), 1u);
  // Each entry takes six words: condition, message, icon, buttons, kind and actions.
  ASSERT_EQ(alerts[0]->entry_count, 2u);
  const AlertEntry* shown = RuleEntryAt<AlertEntry>(alerts[0], 0);
  EXPECT_EQ(shown->condition.get(), 1u);
  EXPECT_EQ(shown->message_id.get(), FindMessageNameByName(nullptr, "ZKP_ScaleIllegalMessage")->id);
  EXPECT_EQ(shown->icon.get(), 0x20);
  EXPECT_EQ(shown->buttons.get(), 4);
  EXPECT_EQ(shown->alert_kind.get(), 3);
  EXPECT_EQ(shown->actions.get(), 8u);
  // Unknown names do not drop the entry; the message falls back to 0 and the icon to -1. MB_OK is
  // itself 0.
  const AlertEntry* unknown = RuleEntryAt<AlertEntry>(alerts[0], 1);
  EXPECT_EQ(unknown->message_id.get(), 0);
  EXPECT_EQ(unknown->icon.get(), -1);
  EXPECT_EQ(unknown->buttons.get(), 0);
  EXPECT_EQ(unknown->alert_kind.get(), 0);

  // Both Exclusive statements add to one list, in statement order.
  const ExclusiveRuleEntry* first = state_->exclusive_rules;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->next, nullptr);
  const ExclusiveRule& rule = first->rule;
  // An exclusive rule holds the symbol's id, whereas the target of an assignment holds the item
  // number.
  EXPECT_EQ(rule.symbol_id.get(), FindSymbolByName("ZKP_dmOrientation")->id);
  EXPECT_EQ(rule.excluded.get(), 1u);
  EXPECT_EQ(rule.greyed.get(), 2u);
  EXPECT_EQ(rule.per_value.get(), 2u);
  EXPECT_EQ(rule.alerts.get(), 9u);
  EXPECT_EQ(rule.transacts1.get(), 3u);
  EXPECT_EQ(rule.transacts2.get(), 4u);
  EXPECT_EQ(rule.lock.get(), 1u);
  EXPECT_EQ(first->next->rule.symbol_id.get(), FindSymbolByName("ZKP_tdmJobclasp")->id);
}

// Items past the header's slot ranges are found by item number: the first
// node of the item, as a walk of the node list finds it.
TEST_F(RuleCompilerTest, ActionDefaultOfAnItemWithoutASlotReadsItsFirstNode) {
  const SymbolRow* row = FindSymbolByName("ZKP_RADIOLIST_1");
  ASSERT_NE(row, nullptr);
  // The item must have no slot, or the test would not reach the lookup by item number.
  ASSERT_LT(NodeSlotIndex(static_cast<uint16_t>(row->item)), 0);
  Parse(
      "*Action 1: { ZKP_RADIOLIST_1 Default }\n"  // no node yet
      "*OpenUI *ZKP_dmOrientation: Boolean\n*DefaultZKP_dmOrientation: True\n*CloseUI\n"
      // The first node of the item shares the values above; the second has
      // its own.
      "*OpenUI *ZKP_RADIOLIST_1: Identity *ZKP_dmOrientation\n*CloseUI\n"
      "*OpenUI *ZKP_RADIOLIST_1: Boolean\n*DefaultZKP_RADIOLIST_1: False\n*CloseUI\n"
      "*Action 2: { ZKP_RADIOLIST_1 Default }\n");
  const auto actions = Statements(kRuleListActions);
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(RuleEntryAt<AssignmentEntry>(actions[0], 0)->value.get(), 0);
  EXPECT_EQ(RuleEntryAt<AssignmentEntry>(actions[1], 0)->target.get(), row->item);
  // The first node shares the True of ZKP_dmOrientation and the second has its own False, so 1
  // shows that the first was read. Action 1 stays 0 because Default is resolved when its statement
  // is read, before any node exists.
  EXPECT_EQ(RuleEntryAt<AssignmentEntry>(actions[1], 0)->value.get(), 1);
}

}  // namespace
