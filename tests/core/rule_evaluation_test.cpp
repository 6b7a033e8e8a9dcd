// Rule evaluation over a names-only context that is given a working DEVMODE,
// an evaluation stack and a compiled description built from small model
// description texts, as a context that uses settings holds them.
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/serialiser.h"
#include "item_numbers.h"
#include "machine_root_fixture.h"
#include "platform/win32.h"

namespace {

// Symbols are the keys of item nodes and exclusive rules, while the items:: numbers are the keys
// of the stored values. The two are separate numberings, so a test often needs both for the same
// setting.
constexpr uint16_t kSymbolCopies = 22;     // ZKP_dmCopies
constexpr uint16_t kSymbolScale = 21;      // ZKP_dmScale
constexpr uint16_t kSymbolTTOption = 28;   // ZKP_dmTTOption
constexpr uint16_t kSymbolMediaType = 39;  // ZKP_dmMediaType
constexpr uint16_t kSymbolOwnerName = 172; // ZKP_tdmOwnerName
// These are the Win32 button ids IDCANCEL, IDYES and IDNO, as a message box returns them.
constexpr uint16_t kButtonCancel = 2, kButtonYes = 6, kButtonNo = 7;
// The value tests take the id of the value's name, here 2204, whereas the DEVMODE item holds the
// media number 258 itself.
constexpr uint16_t kMediaBase258 = 2204;                // DMMEDIATYPE_258
constexpr uint16_t kCustomMedia1 = 13708, kCustomMedia5 = 13712;  // DMMEDIATYPE_1025, _1029
// The number has no item behind it, which makes an item cell fail during evaluation.
constexpr ItemNumber kUnknownItem = 9999;

// The value is narrowed to 16 bits, so Const(65535) is stored as -1. The evaluator widens a
// constant without its sign and reads 65535 again.
ConditionCell Cell(int16_t kind, int value) {
  ConditionCell cell;
  cell.kind = kind;
  cell.value = static_cast<int16_t>(value);
  return cell;
}
ConditionCell Item(ItemNumber item) { return Cell(kCellItem, item); }
ConditionCell Const(int value) { return Cell(kCellConstant, value); }
ConditionCell Op(int op) { return Cell(kCellOperator, op); }
// Each list needs this cell as its end, because EvalCondition gets only a pointer and no length.
ConditionCell End() { return Op(kOpEnd); }
using Cells = std::vector<ConditionCell>;

// Built-in functions run by Transact lists, recorded in order.
std::vector<uint16_t> g_actions;
// The handler is a plain function that gets just the context and the action number, so the record
// is kept in a global, which SetUp clears before each test.
void RecordAction(DriverContext* /*context*/, uint16_t action) { g_actions.push_back(action); }

// Each test gets its own context with a zeroed DEVMODE and evaluation stack. The compiled image
// belongs to the fixture and not to the context, and a test that needs rules calls Load first.
class RuleEvaluationTest : public tqdx::test::MachineRootTest {
 protected:
  // The base fixture has to be set up first, since the context is created on top of what it
  // prepares. The zeroed DEVMODE matters too: several tests expect an item they have not set to
  // read as 0.
  void SetUp() override {
    MachineRootTest::SetUp();
    ctx_ = CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    ASSERT_NE(ctx_, nullptr);
    // Both blocks come from the process heap. TearDown does not free them itself but leaves them
    // with the context it hands to DestroyDriverContext.
    ctx_->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    // The stack has one 32-bit value per entry, and condition_depth in the same state counts the
    // entries in use.
    ctx_->state->condition_stack = static_cast<uint8_t*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kConditionStackEntries * sizeof(int32_t)));
    ASSERT_NE(ctx_->devmode, nullptr);
    ASSERT_NE(ctx_->state->condition_stack, nullptr);
    ctx_->state->model_entry_flags = 1;  // the model entry that offers custom media
    g_actions.clear();
  }
  // The allocation failure and the action handler are global settings, so they are reset first.
  // Otherwise a test that ended early on a failed assertion would pass them on to the next one.
  void TearDown() override {
    standin::InjectAllocationFailure(-1);
    SetRuleActionHandler(nullptr);
    // The context is null here when SetUp stopped at its first assertion.
    if (ctx_ != nullptr) {
      // The description was made from image_, which is freed separately below. Clearing the
      // pointer keeps the context's destruction away from it.
      ctx_->description = nullptr;
      DestroyDriverContext(ctx_, kReleaseFree);
    }
    // The image goes only after the context that used it. It is still null for tests that load no
    // description.
    FreeCompiledImage(image_);
    MachineRootTest::TearDown();
  }

  // Compiles the text into a fixed-up image and gives it to the context.
  void Load(const std::string& text) {
    // An ASSERT in this helper ends only the helper and not the test that called it. The text is
    // passed with its length, so no terminator is counted.
    ParseState* state = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    ASSERT_NE(state, nullptr);
    // This overwrites image_, so a test that loads a second description must free the first image
    // beforehand.
    image_ = BuildCompiledImage(state);
    ASSERT_NE(image_, nullptr);
    ctx_->description = FixUpDescription(image_);
    ASSERT_NE(ctx_->description, nullptr);
  }

  // The item is looked up first, so that a wrong item number shows up as a failure here with its
  // number and not as a puzzling result later. The cast keeps the bits of a negative value.
  void Set(ItemNumber item, int32_t value) {
    ASSERT_NE(FindItem(ctx_, item), nullptr) << item;
    SetItemValue(ctx_, item, static_cast<uint32_t>(value));
  }
  // The cast back to signed lets a test compare a stored -1 as -1.
  int32_t Get(ItemNumber item) { return static_cast<int32_t>(GetItemValue(ctx_, item)); }
  void SetText(ItemNumber item, const char16_t* text) { ASSERT_TRUE(SetItemText(ctx_, FindItem(ctx_, item), text)); }
  int32_t Eval(const Cells& cells) { return EvalCondition(cells.data(), ctx_); }
  int16_t Depth() const { return ctx_->state->condition_depth; }

  // A function that returns a value cannot use ASSERT, so this one records the failure and still
  // returns null. Tests that go on to use the node check it again.
  const ItemNode* Node(uint16_t symbol) {
    const ItemNode* node = FindItemNodeBySymbol(symbol, ctx_);
    EXPECT_NE(node, nullptr) << symbol;
    return node;
  }
  const ExclusiveRule* Rule(uint16_t symbol) {
    const ExclusiveRule* rule = FindExclusiveRule(symbol, ctx_);
    EXPECT_NE(rule, nullptr) << symbol;
    return rule;
  }

  // Gives the context one page holding one control bound to the symbol's
  // item and node, as the property-sheet engine binds its controls; the
  // context's copy of the static pages is set aside, so no other control
  // answers a lookup.
  DialogItem* BindControl(uint16_t symbol, ItemNumber item, uint16_t control_id) {
    // Load must have run before this call, because the control's node is looked up in the
    // description. The old pages are freed one level at a time: the items of each page first, then
    // the page array.
    PageTable* table = ctx_->pages;
    EXPECT_NE(table, nullptr);
    if (table->pages != nullptr) {
      for (int i = 0; i < table->count; ++i) HeapFree(GetProcessHeap(), 0, table->pages[i].items);
      HeapFree(GetProcessHeap(), 0, table->pages);
    }
    table->pages = nullptr;
    table->count = 0;
    // Page and control are allocated from the process heap like the blocks they replace, because
    // the context's page table owns them from now on.
    auto* page = static_cast<PageDescriptor*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PageDescriptor)));
    auto* control = static_cast<DialogItem*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DialogItem)));
    page->page_id = 1002;
    page->items = control;
    page->item_count = 1;
    // Lookups find the control by this symbol. The custom media test sets it to 0 to make the
    // control unfindable without taking the page away.
    control->symbol_id = static_cast<int16_t>(symbol);
    control->control_id = control_id;
    control->node = FindItemNodeBySymbol(symbol, ctx_);
    control->descriptor = FindItem(ctx_, item);
    table->pages = page;
    table->count = 1;
    // The control still belongs to the page table. The pointer is returned so that a test can
    // change the control, not free it.
    return control;
  }

  DriverContext* ctx_ = nullptr;
  unsigned char* image_ = nullptr;
};

// ---------------------------------------------------------------- conditions

TEST_F(RuleEvaluationTest, OperatorsCompareAsTheTableSays) {
  const ItemNumber x = items::dmCopies;  // signed 16-bit, no value map
  struct Case {
    const char* name;
    int32_t x;
    Cells cells;
    int32_t expected;
  };
  // Cells are in postfix order. With x = 3 the first case pushes 3, pushes the constant 3,
  // replaces both with 1 for the equality, and the end cell pops that 1 as the result.
  const Case cases[] = {
      {"equal", 3, {Item(x), Const(3), Op(kOpEqual), End()}, 1},
      {"equal, differs", 4, {Item(x), Const(3), Op(kOpEqual), End()}, 0},
      {"not equal", 4, {Item(x), Const(3), Op(kOpNotEqual), End()}, 1},
      {"and", 7, {Item(x), Const(1), Op(kOpAnd), End()}, 1},
      {"and with 0", 7, {Item(x), Const(0), Op(kOpAnd), End()}, 0},
      {"or of zeros", 0, {Item(x), Const(0), Op(kOpOr), End()}, 0},
      {"not of 0", 0, {Item(x), Op(kOpNot), End()}, 1},
      {"not of 5", 5, {Item(x), Op(kOpNot), End()}, 0},
      // Relational operators compare unsigned: -1 is above every constant.
      {"-1 > 5", -1, {Item(x), Const(5), Op(kOpGreater), End()}, 1},
      {"-1 < 5", -1, {Item(x), Const(5), Op(kOpLess), End()}, 0},
      {"-1 >= 65535", -1, {Item(x), Const(65535), Op(kOpGreaterEqual), End()}, 1},
      {"4 <= 4", 4, {Item(x), Const(4), Op(kOpLessEqual), End()}, 1},
      {"5 <= 4", 5, {Item(x), Const(4), Op(kOpLessEqual), End()}, 0},
      // Constants are zero-extended; equality is on 32 bits.
      {"-1 == 65535", -1, {Item(x), Const(65535), Op(kOpEqual), End()}, 0},
      {"65535 > 1", 0, {Const(65535), Const(1), Op(kOpGreater), End()}, 1},
      // No precedence: strictly left to right, ((x == 1) && 0) == 0.
      {"left to right", 1, {Item(x), Const(1), Op(kOpEqual), Const(0), Op(kOpAnd), Const(0), Op(kOpEqual), End()}, 1},
      // The end cell yields whatever is on top.
      {"plain value", 42, {Item(x), End()}, 42},
      // Unknown operator codes and cell kinds are passed over.
      {"skipped cells", 1, {Item(x), Const(1), Op(11), Cell(9, 7), Op(kOpEqual), End()}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(x, c.x);
    // The result is compared as a full 32-bit number and not just as true or false, which is how
    // the plain value 42 can be told from 1.
    EXPECT_EQ(Eval(c.cells), c.expected);
    // Each evaluation has to leave the stack as it found it, or the leftovers would use up the
    // room of later ones.
    EXPECT_EQ(Depth(), 0);
  }
  // A missing condition list evaluates to 0, the same as a condition that does not hold.
  EXPECT_EQ(EvalCondition(nullptr, ctx_), 0);
}

TEST_F(RuleEvaluationTest, TextItemsCountTheirCharactersAndARepeatedItemIsReadOnce) {
  SetText(items::tdmOwnerName, u"abc");
  // The text has three characters, so the first comparison gives 0, the second gives 1, and the OR
  // of both is 1. The item stands in two cells on purpose.
  const Cells either = {Item(items::tdmOwnerName), Const(2), Op(kOpEqual), Item(items::tdmOwnerName), Const(3),
                        Op(kOpEqual), Op(kOpOr), End()};
  EXPECT_EQ(Eval(either), 1);
  // Reading a text item takes a buffer; the second cell of the same item
  // must use the value already read, so a failing second buffer is never
  // asked for.
  standin::InjectAllocationFailure(1, 100);
  // The injected setting lets one allocation succeed and fails the next hundred. A second read of
  // the item would count the text as empty, 0 == 3 would not hold, and the result would be 0.
  EXPECT_EQ(Eval(either), 1);
  standin::InjectAllocationFailure(-1);
  // Without a buffer the text counts as empty.
  standin::InjectAllocationFailure(0, 1);
  // Here the very first allocation fails. The length is then taken as 0, so the comparison with 0
  // holds and the evaluation still runs to its end.
  EXPECT_EQ(Eval({Item(items::tdmOwnerName), Const(0), Op(kOpEqual), End()}), 1);
}

TEST_F(RuleEvaluationTest, FailuresYieldZeroAndLeaveTheStackDepth) {
  Cells fits;  // 256 values and 255 operators: exactly the stack
  Cells too_deep;
  // Only the first value is 1. It survives all 255 ORs, so a successful run gives 1 and cannot be
  // confused with the 0 that a failure yields.
  for (int i = 0; i < kConditionStackEntries; ++i) fits.push_back(Const(i == 0 ? 1 : 0));
  for (int i = 1; i < kConditionStackEntries; ++i) fits.push_back(Op(kOpOr));
  fits.push_back(End());
  // The loop includes the limit itself, which makes 257 values, one more than the stack holds.
  for (int i = 0; i <= kConditionStackEntries; ++i) too_deep.push_back(Const(1));
  too_deep.push_back(End());

  struct Case {
    const char* name;
    int16_t start_depth;  // entries of an outer evaluation below this one
    Cells cells;
    int32_t expected;
  };
  // The start depth counts against the limit: at depth 1 only 255 places are left, so the list of
  // 256 values that fitted before now fails. In the last case 7 and 8 are pushed above depth 2,
  // the end cell yields 8, and the 7 is dropped.
  const Case cases[] = {
      {"256 entries fit", 0, fits, 1},
      {"a 257th entry overflows", 0, too_deep, 0},
      {"above an outer evaluation the room is smaller", 1, fits, 0},
      {"end cell alone pops an empty stack", 0, {End()}, 0},
      {"an outer evaluation's entries are not popped", 3, {Op(kOpNot), End()}, 0},
      {"a binary operator short of an operand", 3, {Const(1), Op(kOpEqual), End()}, 0},
      {"unknown item ends the evaluation", 0, {Const(1), Item(kUnknownItem), Op(kOpOr), End()}, 0},
      {"unknown item above an outer evaluation", 5, {Const(1), Item(kUnknownItem), Op(kOpOr), End()}, 0},
      {"leftover entries are dropped", 2, {Const(7), Const(8), End()}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the depth by hand imitates an evaluation that started while another one was still in
    // progress.
    ctx_->state->condition_depth = c.start_depth;
    EXPECT_EQ(Eval(c.cells), c.expected);
    // The depth must return to the start value and not to 0, on failure as well as on success, or
    // the outer evaluation would lose its entries.
    EXPECT_EQ(Depth(), c.start_depth);
  }
}

TEST_F(RuleEvaluationTest, CoreJudgeHookNeedsAllFiveSettings) {
  struct Case {
    const char* name;
    int32_t front, api, clasp, preview, installed;
    int32_t expected;
  };
  // Two of the settings are tested by a single bit. The value 0xFF sets every bit below 0x100 and
  // still fails, and a clasp value of 2 passes while 3 fails, because only bit 0 counts.
  const Case cases[] = {
      {"all hold", 0x100, 0, 2, 1, 1, 1},
      {"front bit clear", 0xFF, 0, 0, 1, 1, 0},
      {"api in use", 0x100, 1, 0, 1, 1, 0},
      {"clasp bit 0", 0x100, 0, 3, 1, 1, 0},
      {"no preview", 0x100, 0, 0, 0, 1, 0},
      {"not installed", 0x100, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(items::tdmFrontFunc, c.front);
    Set(items::tdmAPIUseFlag, c.api);
    Set(items::tdmJobclasp, c.clasp);
    Set(items::tdmPreviewPrint, c.preview);
    Set(items::tdmPLInstalled, c.installed);
    EXPECT_EQ(GetCoreJudgeHook(1507, ctx_), c.expected);
    // Under the same settings the neighbouring number 1508 gives 0, so the result belongs to 1507
    // alone.
    EXPECT_EQ(GetCoreJudgeHook(1508, ctx_), 0);
    // A condition reads the hook like any item.
    EXPECT_EQ(Eval({Item(1507), End()}), c.expected);
  }
}

// ---------------------------------------------------------------- value tests

const char kValueRules[] =
    "*Judge 1=Many: ZKP_dmCopies > 1\n"
    "*Judge 2=Clasp: ZKP_tdmJobclasp == 1\n"
    "*Judge 3=Locked: ZKP_tdmDiskSpace != 0\n"
    "*Item 1=TTValues: { { DMTTOPTION_1 Many NULL NULL } { DMTTOPTION_2 NULL Many Clasp } }\n"
    "*Exclusive: { { ZKP_dmTTOption Clasp Many TTValues NULL NULL NULL Locked } }\n"
    "*OpenUI *ZKP_dmTTOption: PickOne\n"
    "*ZKP_dmTTOption DMTTOPTION_1: \"a\"\n"
    "*ZKP_dmTTOption DMTTOPTION_2: \"b\"\n"
    "*ZKP_dmTTOption DMTTOPTION_3: \"c\"\n"
    "*CloseUI\n";

// In the rule, Clasp is the item's excluded condition, Many its greyed condition and Locked its
// lock condition. Each TTValues entry holds a value followed by its own excluded, greyed and lock
// conditions in that order, with NULL for none.
TEST_F(RuleEvaluationTest, ExcludedGreyedAndLockedTestsOfTheItemAndItsValues) {
  Load(kValueRules);
  const ItemNode* node = Node(kSymbolTTOption);
  ASSERT_NE(node, nullptr);
  enum Test { kExcluded, kGreyed, kLocked };
  struct Case {
    const char* name;
    int32_t copies, clasp, disk;
    Test test;
    // 0 asks about the item itself, and 1 to 3 ask about DMTTOPTION_1 to DMTTOPTION_3. The third
    // value has no entry in TTValues.
    uint16_t value;
    int expected;
  };
  const Case cases[] = {
      {"item excluded", 1, 1, 0, kExcluded, 0, 1},
      {"item not excluded", 1, 0, 0, kExcluded, 0, 0},
      {"value excluded", 2, 0, 0, kExcluded, 1, 1},
      {"value not excluded", 1, 0, 0, kExcluded, 1, 0},
      {"value without entry", 9, 1, 1, kExcluded, 3, 0},
      {"item greyed", 2, 0, 0, kGreyed, 0, 1},
      {"value greyed", 2, 0, 0, kGreyed, 2, 1},
      {"value with no greyed condition", 2, 0, 0, kGreyed, 1, 0},
      {"value without entry is never greyed", 9, 1, 1, kGreyed, 3, 0},
      {"item locked", 0, 0, 5, kLocked, 0, 1},
      {"value locked", 0, 1, 0, kLocked, 2, 1},
      {"value lock apart from the item's", 0, 0, 5, kLocked, 2, 0},
      {"value with no lock condition", 0, 0, 5, kLocked, 1, 0},
      {"nothing locked", 0, 0, 0, kLocked, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three settings are written for each case, since the cases share one DEVMODE and would
    // otherwise see the values of the case before.
    Set(items::dmCopies, c.copies);
    Set(items::tdmJobclasp, c.clasp);
    Set(items::tdmDiskSpace, c.disk);
    switch (c.test) {
      case kExcluded:
        EXPECT_EQ(IsValueExcluded(node, c.value, ctx_), c.expected);
        // The second function of each pair must give the same answer as the first in these cases:
        // Disabled goes with Excluded here, and Refused with Greyed below.
        EXPECT_EQ(IsValueDisabled(node, c.value, ctx_), c.expected);
        break;
      case kGreyed:
        EXPECT_EQ(IsValueGreyed(node, c.value, ctx_), c.expected);
        EXPECT_EQ(IsValueRefused(node, c.value, ctx_), c.expected);
        break;
      case kLocked:
        // Item and value locks are judged apart. With disk space 5 the item is locked, but value 2
        // follows its own Clasp condition, which fails at clasp 0.
        EXPECT_EQ(IsValueLocked(node, c.value, ctx_), c.expected);
        break;
    }
  }
  // A control's notice follows the lock condition of its value, else the
  // item's lock condition.
  Set(items::tdmJobclasp, 0);
  Set(items::tdmDiskSpace, 5);
  // Value 2 has a lock condition of its own, which fails, so the answer is 0 although the item's
  // lock holds. Value 1 has none and falls back to the item's condition, where 5 != 0 gives 1.
  EXPECT_EQ(GetNoticeLockState(node, 2, ctx_), 0);
  EXPECT_EQ(GetNoticeLockState(node, 1, ctx_), 1);
  // Without a node the answer is -1, which a caller can tell from 0 for not locked.
  EXPECT_EQ(GetNoticeLockState(nullptr, 1, ctx_), -1);

  // A missing node or rule excludes, greys and locks nothing.
  EXPECT_EQ(IsValueExcluded(nullptr, 0, ctx_), 0);
  EXPECT_EQ(IsRuleValueGreyed(nullptr, 0, ctx_), 0);
  EXPECT_EQ(IsRuleValueLocked(nullptr, 0, ctx_), 0);
}

const char kMediaRules[] =
    "*Judge 1=Never: ZKP_dmCopies == 12345\n"
    "*Judge 2=Many: ZKP_dmCopies > 1\n"
    "*Item 1=MediaValues: { { DMMEDIATYPE_1025 Never NULL NULL } { DMMEDIATYPE_258 Many NULL NULL } }\n"
    "*Exclusive: { { ZKP_dmMediaType NULL NULL MediaValues NULL NULL NULL NULL } }\n"
    "*OpenUI *ZKP_dmMediaType: PickOne\n"
    "*ZKP_dmMediaType DMMEDIATYPE_258: \"x\"\n"
    "*ZKP_dmMediaType DMMEDIATYPE_1025: \"c1\"\n"
    "*ZKP_dmMediaType DMMEDIATYPE_1029: \"c5\"\n"
    "*CloseUI\n";

// A custom media type is first checked against the count of defined ones and then against the
// media it is based on. With five defined and nine copies, custom media 5 leads to base 258, whose
// condition Many holds, so it is excluded too.
TEST_F(RuleEvaluationTest, CustomMediaAreExcludedUntilDefinedThenFollowTheirBaseMedia) {
  Load(kMediaRules);
  const ExclusiveRule* rule = Rule(kSymbolMediaType);
  ASSERT_NE(rule, nullptr);
  struct Case {
    const char* name;
    bool available;  // the model entry offers custom media
    // The base media become known through a bound control. Without one, a defined custom media
    // type is not excluded on account of its base.
    bool bound;      // a control binds the media item, so base media are known
    int32_t defined, lock, copies;
    uint16_t value;
    int expected;
  };
  // With the media lock set, custom media 1 is no longer excluded for being undefined. Its own
  // entry decides, and that condition never holds, so the answer turns from 1 to 0.
  const Case cases[] = {
      // Custom media 5 has no entry of its own.
      {"number above the defined count", true, false, 3, 0, 1, kCustomMedia5, 1},
      {"defined, no base media known", true, false, 5, 0, 9, kCustomMedia5, 0},
      {"defined, base media excluded", true, true, 5, 0, 9, kCustomMedia5, 1},
      {"defined, base media offered", true, true, 5, 0, 1, kCustomMedia5, 0},
      {"without custom media", false, true, 0, 0, 9, kCustomMedia5, 0},
      // Custom media 1 has an entry whose condition never holds.
      {"entry, not defined", true, false, 0, 0, 1, kCustomMedia1, 1},
      {"entry, not defined, media lock keeps the entry", true, false, 0, 1, 1, kCustomMedia1, 0},
      {"entry, defined, base media excluded", true, true, 1, 0, 9, kCustomMedia1, 1},
      {"entry, defined, no base media known", true, false, 1, 0, 9, kCustomMedia1, 0},
      {"entry without custom media", false, false, 0, 0, 1, kCustomMedia1, 0},
      // An ordinary media type follows its own entry only.
      {"ordinary media", true, true, 0, 0, 9, kMediaBase258, 1},
      {"ordinary media offered", true, true, 0, 0, 1, kMediaBase258, 0},
  };
  DialogItem* control = BindControl(kSymbolMediaType, items::dmMediaType, 2170);
  ASSERT_NE(control->node, nullptr);
  // Both custom media are based on media type 258.
  Set(items::wdmCustomMedia1Quot, 258);
  // The base media items follow one another, one for each custom media number, so number 5 is
  // found four places after number 1.
  Set(items::wdmCustomMedia1Quot + 4, 258);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag is set anew for each case, because SetUp turned it on and earlier cases may have
    // turned it off.
    ctx_->state->model_entry_flags = c.available ? 1 : 0;
    // Symbol 0 hides the control from the lookup while it stays in the page table.
    control->symbol_id = static_cast<int16_t>(c.bound ? kSymbolMediaType : 0);
    Set(items::wdmCustomMediaDataNum, c.defined);
    Set(items::tdmLock000InfoBitMedia, c.lock);
    Set(items::dmCopies, c.copies);
    EXPECT_EQ(IsRuleValueExcluded(rule, c.value, ctx_), c.expected);
  }
}

// ---------------------------------------------------------------- actions

const char kActionRules[] =
    "*Judge 1=Many: ZKP_dmCopies > 1\n"
    "*Judge 2=Owned: ZKP_tdmOwnerName == 3\n"
    "*Action 1=Collate: { ZKP_dmCollate DMCOLLATE_1 }\n"
    "*Action 2=HalfScale: { ZKP_dmScale 50 }\n"
    "*Action 3=OneCopy: { ZKP_dmCopies 1 }\n"
    "*Action 4=Builtin: { ZKP_wdmBuiltInFunc 7 ZKP_dmScale 75 ZKP_wdmBuiltInFunc 65539 }\n"
    "*Transact 1=SharedTrue: { Many OneCopy Many HalfScale }\n"
    "*Transact 2=SharedFalse: { Owned Collate Owned HalfScale }\n"
    "*Transact 3=Always: { NULL Builtin NULL Collate }\n"
    "*Exclusive: {\n"
    "  { ZKP_dmCopies NULL NULL NULL NULL SharedTrue Always NULL }\n"
    "  { ZKP_tdmOwnerName NULL NULL NULL NULL SharedFalse NULL NULL }\n"
    "  { ZKP_dmScale NULL NULL NULL NULL Always NULL NULL }\n"
    "}\n"
    "*OpenUI *ZKP_dmCopies: PickOne\n"
    "*CloseUI\n";

// Both entries of SharedTrue use the condition Many. With five copies the first entry runs and
// sets copies to 1, so a fresh evaluation of 1 > 1 fails and HalfScale is left out.
TEST_F(RuleEvaluationTest, TransactListsReevaluateAHeldConditionButSkipAFailedOne) {
  Load(kActionRules);
  // Copies > 1 holds; its assignment makes it fail, so the second entry
  // that shares it must see the new value.
  Set(items::dmCopies, 5);
  EXPECT_EQ(RunItemActions(Node(kSymbolCopies), ctx_), 0);
  EXPECT_EQ(Get(items::dmCopies), 1);
  // The scale also shows that the list Always, which stands next to SharedTrue in the rule, was
  // not run, as it would have set 75.
  EXPECT_EQ(Get(items::dmScale), 0);

  // Both entries of the owner rule run when the shared condition holds.
  SetText(items::tdmOwnerName, u"abc");
  // The owner name has three characters, so Owned holds. Neither assignment changes the name, and
  // the second evaluation holds as well.
  EXPECT_EQ(RunExclusiveRuleActions(kSymbolOwnerName, 0, ctx_), 0);
  EXPECT_EQ(Get(items::dmCollate), 1);
  EXPECT_EQ(Get(items::dmScale), 50);

  // When its first evaluation fails (here: no buffer for the text), the
  // shared condition is not evaluated again for the second entry.
  Set(items::dmCollate, 0);
  // The results of the run before are cleared, or they would pass for results of the next one.
  Set(items::dmScale, 0);
  // Just one allocation fails. If the condition were evaluated again, it would get its buffer,
  // count three characters and set the scale to 50, so the 0 expected below proves that it was
  // not.
  standin::InjectAllocationFailure(0, 1);
  EXPECT_EQ(RunExclusiveRuleActions(kSymbolOwnerName, 0, ctx_), 0);
  standin::InjectAllocationFailure(-1);
  EXPECT_EQ(Get(items::dmCollate), 0);
  EXPECT_EQ(Get(items::dmScale), 0);

  // A symbol without a rule, like a missing node, has nothing to run and gives 0, the same result
  // as a finished run.
  EXPECT_EQ(RunExclusiveRuleActions(kSymbolTTOption, 0, ctx_), 0);  // no rule
  EXPECT_EQ(RunItemActions(nullptr, ctx_), 0);
}

TEST_F(RuleEvaluationTest, BuiltInFunctionsGoToTheRegisteredRunner) {
  Load(kActionRules);
  // Unregistered, a built-in function does nothing and the run goes on.
  EXPECT_EQ(RunExclusiveRuleActions(kSymbolScale, 0, ctx_), 0);
  // The scale assignment stands between the two function calls, and Collate comes in the next
  // entry, so both values show that the run went past the calls.
  EXPECT_EQ(Get(items::dmScale), 75);
  EXPECT_EQ(Get(items::dmCollate), 1);
  EXPECT_EQ(Get(items::wdmBuiltInFunc), 0);  // never stored

  // TearDown removes the handler again, so the recording does not reach into other tests.
  SetRuleActionHandler(RecordAction);
  EXPECT_EQ(RunExclusiveRuleActions(kSymbolScale, 0, ctx_), 0);
  // 65539 is 65536 + 3, so only 3 reaches the handler. The scale assignment between the calls
  // leaves no record, and the order of the calls is kept.
  EXPECT_EQ(g_actions, (std::vector<uint16_t>{7, 3}));  // the low 16 bits of the value
}

// Page targets name the sheet engine's pages, which descriptions can only
// name once the page table is filled; the list is laid out by hand here.
TEST_F(RuleEvaluationTest, APageAssignmentStopsTheRun) {
  // The entries refer to each other by address links, so they are kept together in one local
  // object that stays in place until the last run is over.
  struct List {
    AssignmentEntry scale{}, page{}, collate{}, copies{};
    TransactEntry first{}, second{};
  } list;
  // A next link of 0 ends the chain of assignments. The entries start out zeroed, so the transact
  // entries carry no condition and run unconditionally, like NULL in a description.
  auto assign = [](AssignmentEntry& entry, int target, int page_flag, int value, const AssignmentEntry* next) {
    entry.target = static_cast<int16_t>(target);
    entry.target_is_page = static_cast<int16_t>(page_flag);
    entry.value = value;
    entry.next = next != nullptr ? AddressLink(next) : 0;
  };
  assign(list.scale, items::dmScale, 0, 60, &list.page);
  // The page target is placed in the middle of the chain, so that there is one assignment before
  // it and one after it.
  assign(list.page, 1017, 1, 0, &list.collate);
  assign(list.collate, items::dmCollate, 0, 1, nullptr);
  assign(list.copies, items::dmCopies, 0, 9, nullptr);
  list.first.assignments = AddressLink(&list.scale);
  list.first.next = AddressLink(&list.second);
  list.second.assignments = AddressLink(&list.copies);

  // The run returns the number of the page it met. The scale before the page is already set and
  // stays at 60, while the rest of the chain and the whole second entry are left out.
  EXPECT_EQ(RunTransactList(&list.first, ctx_), 1017);
  EXPECT_EQ(Get(items::dmScale), 60);
  EXPECT_EQ(Get(items::dmCollate), 0);
  EXPECT_EQ(Get(items::dmCopies), 0);
  // Run alone, the second entry does set copies to 9. The 0 seen before therefore came from the
  // stop and not from a broken entry.
  EXPECT_EQ(RunTransactList(&list.second, ctx_), 0);
  EXPECT_EQ(Get(items::dmCopies), 9);
  EXPECT_EQ(RunTransactList(nullptr, ctx_), 0);
}

// An administrator lock holds its item for every job: a rule's assignment
// to the locked item is passed over and the rest of the run goes on; the
// same assignments move a free item.
TEST_F(RuleEvaluationTest, AnAssignmentLeavesAnItemALockHolds) {
  struct List {
    AssignmentEntry media{}, source{}, scale{};
    TransactEntry entry{};
  } list;
  // The page flag is not touched and stays 0, so these targets are all items.
  auto assign = [](AssignmentEntry& entry, int target, int value, const AssignmentEntry* next) {
    entry.target = static_cast<int16_t>(target);
    entry.value = value;
    entry.next = next != nullptr ? AddressLink(next) : 0;
  };
  assign(list.media, items::tdmMediaType, 276, &list.source);
  assign(list.source, items::dmDefaultSource, 4, &list.scale);
  // The scale comes last and no lock covers it. It must reach 60 in each case, which shows that a
  // skipped assignment does not end the run.
  assign(list.scale, items::dmScale, 60, nullptr);
  list.entry.assignments = AddressLink(&list.media);

  struct Case {
    const char* what;
    ItemNumber lock_bit;  // 0: none
    int32_t media, source;
  };
  for (const Case& c : {Case{"no lock", 0, 276, 4}, Case{"media type locked", items::tdmLock000InfoBitMedia, 301, 4},
                        Case{"paper source locked", items::tdmLock000InfoBitTray, 276, 7}}) {
    SCOPED_TRACE(c.what);
    // Both lock bits are written each time, so the lock of one case is gone before the next
    // begins.
    for (const ItemNumber bit : {items::tdmLock000InfoBitMedia, items::tdmLock000InfoBitTray}) {
      Set(bit, bit == c.lock_bit ? 1 : 0);
    }
    // The start values 301, 7 and 100 differ from the assigned 276, 4 and 60, so a skipped
    // assignment can be told from one that was carried out.
    Set(items::tdmMediaType, 301);
    Set(items::dmDefaultSource, 7);
    Set(items::dmScale, 100);
    EXPECT_EQ(RunTransactList(&list.entry, ctx_), 0);
    EXPECT_EQ(Get(items::tdmMediaType), c.media);
    EXPECT_EQ(Get(items::dmDefaultSource), c.source);
    EXPECT_EQ(Get(items::dmScale), 60);
  }

  // The N-up lock holds the kind, unless it covers all kinds: then an N-up
  // type's rule sets the kind the user chose.
  AssignmentEntry kind{};
  assign(kind, items::tdmNUPPOSTKind, 2, nullptr);
  TransactEntry nup{};
  nup.assignments = AddressLink(&kind);
  Set(items::tdmLock000InfoBitNupKind, 1);
  for (const ItemValue all_kinds : {0, 1}) {
    Set(items::tdmLock000InfoBitNupKindAll, all_kinds);
    // The kind is set back to 1 for each round. With the lock alone it stays 1, and once the lock
    // covers all kinds the rule's 2 goes through.
    Set(items::tdmNUPPOSTKind, 1);
    EXPECT_EQ(RunTransactList(&nup, ctx_), 0);
    EXPECT_EQ(Get(items::tdmNUPPOSTKind), all_kinds != 0 ? 2 : 1) << all_kinds;
  }
}

// ---------------------------------------------------------------- alerts

const char kAlertRules[] =
    "*Judge 1=Many: ZKP_dmCopies > 1\n"
    "*Judge 2=Huge: ZKP_dmCopies > 99\n"
    "*Action 1=OneCopy: { ZKP_dmCopies 1 }\n"
    "*Action 2=Collate: { ZKP_dmCollate DMCOLLATE_1 }\n"
    "*Transact 1=ToOne: { NULL OneCopy }\n"
    "*Transact 2=ToCollate: { NULL Collate }\n"
    "*AlertAction 1=Answers: { { IDYESBUTTON ToOne NULL NULL } { IDNOBUTTON ToCollate NULL NULL } }\n"
    "*Alert 1=CopyAlerts: {\n"
    "  NULL ZKP_Notice03Message MB_ICONSTOP MB_OK AlertAtOnce NULL\n"
    "  Huge ZKP_ScaleIllegalMessage MB_ICONSTOP MB_OK AlertOkApply NULL\n"
    "  Many ZKP_Notice01Message MB_ICONQUESTION MB_YESNO AlertAtOnce Answers\n"
    "}\n"
    "*Exclusive: { { ZKP_dmCopies NULL NULL NULL CopyAlerts NULL NULL NULL } }\n"
    "*OpenUI *ZKP_dmCopies: PickOne\n"
    "*CloseUI\n";

// Each alert starts with its condition and ends with its list of answers. The alerts are tried in
// the order of the description, so a narrow condition has to stand before a wider one that also
// covers it.
TEST_F(RuleEvaluationTest, TheFirstHoldingAlertAppliesAndItsAnswersRunTheirActions) {
  Load(kAlertRules);
  const ItemNode* node = Node(kSymbolCopies);
  ASSERT_NE(node, nullptr);
  // Message ids are looked up by name, so the test does not depend on their numbers.
  const auto message = [](const char* name) {
    return static_cast<uint16_t>(FindMessageNameByName(nullptr, name)->id);
  };
  // The first alert has no condition and never applies.
  const struct {
    int32_t copies;
    uint16_t message;
  } cases[] = {{1, 0}, {5, message("ZKP_Notice01Message")}, {150, message("ZKP_ScaleIllegalMessage")}};
  // At 150 copies both Huge and Many hold, and Huge wins because it is listed first. At 5 only
  // Many holds, and at 1 no alert applies, which gives code 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copies);
    Set(items::dmCopies, c.copies);
    EXPECT_EQ(GetItemAlertCode(node, ctx_), c.message);
    const AlertEntry* alert = FindActiveAlert(LinkTarget<AlertEntry>(GetNodeRule(node)->alerts), ctx_);
    EXPECT_EQ(alert != nullptr ? static_cast<uint16_t>(alert->message_id.get()) : 0, c.message);
  }

  Set(items::dmCopies, 5);
  // With five copies this is the yes-or-no alert, the only one of the three that has answers.
  const AlertEntry* alert = FindActiveAlert(LinkTarget<AlertEntry>(GetNodeRule(node)->alerts), ctx_);
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(RunAlertAnswer(node, alert, kButtonCancel, ctx_), 0);  // no entry for the answer
  EXPECT_EQ(Get(items::dmCopies), 5);
  // The answer No runs ToCollate, which leaves the copies at 5. The alert found above can
  // therefore be used again for Yes.
  EXPECT_EQ(RunAlertAnswer(node, alert, kButtonNo, ctx_), 0);
  EXPECT_EQ(Get(items::dmCollate), 1);
  EXPECT_EQ(Get(items::dmCopies), 5);
  // The Yes answer is found in the alert's own list, so its action runs even without a node.
  EXPECT_EQ(RunAlertAnswer(nullptr, alert, kButtonYes, ctx_), 0);
  EXPECT_EQ(Get(items::dmCopies), 1);
  EXPECT_EQ(RunAlertActionList(nullptr, kButtonYes, ctx_), 0);
  EXPECT_EQ(GetItemAlertCode(nullptr, ctx_), 0);
}

// ---------------------------------------------------------------- rule nodes of the sheet engine

TEST_F(RuleEvaluationTest, RuleNodeOperationsWalkValuesAndJudgeControls) {
  // In these rules the media item has no excluded condition of its own. Whatever excludes the
  // control must come from the entry of its current value.
  Load(kMediaRules);
  const ItemNode* node = FindItemNode(ctx_, kSymbolMediaType);
  ASSERT_NE(node, nullptr);
  const ExclusiveRule* rule = GetNodeRule(node);

  std::vector<int32_t> values;
  std::vector<bool> with_conditions;
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = GetNextValueRecord(node, record)) {
    // The pointer is reset for each record, so that the conditions of the record before cannot be
    // taken for those of a record that has none.
    const void* conditions = nullptr;
    values.push_back(GetValueRecordValue(node, record, &conditions));
    with_conditions.push_back(conditions != nullptr);
  }
  // The records come in the order of the description and carry the ids of the value names, so 2204
  // stands here and not the media number 258.
  EXPECT_EQ(values, (std::vector<int32_t>{kMediaBase258, kCustomMedia1, kCustomMedia5}));
  // DMMEDIATYPE_1029 has no entry in MediaValues, so its record comes without conditions.
  EXPECT_EQ(with_conditions, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(CountListRecords(GetNodeValueRecords(node)), 3);
  // The same counter works on both kinds of list: three values in the node, but only two entries
  // in the rule's per-value list.
  EXPECT_EQ(CountListRecords(LinkTarget<PerValueEntry>(rule->per_value)), 2);
  EXPECT_EQ(CountListRecords(nullptr), 0);

  // The control's own value decides once the item itself is not excluded.
  DialogItem* control = BindControl(kSymbolMediaType, items::dmMediaType, 2170);
  Set(items::dmMediaType, 258);  // shown as DMMEDIATYPE_258
  Set(items::dmCopies, 5);
  // Five copies make Many hold, and the entry of media type 258 has Many as its excluded
  // condition, so the control's current value is excluded.
  EXPECT_EQ(EvaluateDialogItemExcluded(ctx_, node, 2170), 1);
  EXPECT_EQ(IsItemExcludedById(ctx_, kSymbolMediaType), 0);  // the item itself
  EXPECT_EQ(EvaluateDialogItemExcluded(ctx_, node, 2478), 1);
  Set(items::dmCopies, 1);
  // With one copy Many fails and the same control is offered again.
  EXPECT_EQ(EvaluateDialogItemExcluded(ctx_, node, 2170), 0);
  EXPECT_EQ(EvaluateDialogItemExcluded(ctx_, nullptr, 2478), 0);

  // A changed item that some exclusion condition reads marks the control.
  for (int i = 0; i < ctx_->items->count; ++i) ctx_->items->rows[i].state &= ~kStateChangedMask;
  // The settings made earlier in this test had marked their items as changed. With those marks
  // cleared, nothing is reported.
  EXPECT_EQ(HasDialogItemExclusionChanged(ctx_, nullptr, control), 0);
  // Copies is already 1 at this point. Writing the same value still marks the item, and the
  // MediaValues conditions read that item.
  Set(items::dmCopies, 1);
  EXPECT_EQ(HasDialogItemExclusionChanged(ctx_, nullptr, control), 1);
  EXPECT_EQ(HasDialogItemGreyChanged(ctx_, nullptr, control), 0);  // no greyed conditions
}

// ---------------------------------------------------------------- lookups and lists

std::string FontTableText(int pairs, int long_pair, const std::string& long_name) {
  // The text gives DMTTOPTION_1 no font pairs and puts all of them under DMTTOPTION_2. With no
  // pairs at all the list is still written, but empty.
  std::string text =
      "*OpenUI *ZKP_dmTTOption: FontTbl\n"
      "*ZKP_dmTTOption: IDList { DMTTOPTION_1 DMTTOPTION_2 }\n"
      "*TTFS x DMTTOPTION_2: IDList {\n";
  for (int i = 0; i < pairs; ++i) {
    // The long name replaces the face name of one chosen pair. An index of -1 matches no pair.
    const std::string face = i == long_pair ? long_name : "Face" + std::to_string(i);
    text += "  {\"" + face + "\" \"Device" + std::to_string(i) + "\"}\n";
  }
  return text + "}\n*CloseUI\n";
}

// The first value has no pairs, so the table has to come from the second.
TEST_F(RuleEvaluationTest, FontTableCopiesThePairsOfTheFirstNonEmptyValue) {
  const std::string long_name(40, 'L');
  Load(FontTableText(40, 7, long_name));
  // The blocks are counted after Load, so that the image is part of the baseline and only the
  // table can make a difference.
  const long before = standin::LiveHeapBlocks();
  // The count starts at -1, a number no table can have, to show whether the call wrote it.
  int32_t count = -1;
  FontTableRecord* table = CopyFontTable(&count, ctx_);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(count, 40);
  // The block has room for exactly the 40 records and no closing one, so a caller must go by the
  // count.
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, table), 40 * sizeof(FontTableRecord));
  EXPECT_EQ(std::u16string(table[0].face_name), u"Face0");
  EXPECT_EQ(std::u16string(table[0].device_name), u"Device0");
  EXPECT_EQ(std::u16string(table[39].device_name), u"Device39");
  // The name of 40 letters is cut to 31 characters and still ends with a terminator.
  EXPECT_EQ(std::u16string(table[7].face_name), std::u16string(31, u'L'));
  // The table belongs to the caller, who frees it on the process heap. The block count is then
  // back at its baseline, so the copy leaves nothing else behind.
  HeapFree(GetProcessHeap(), 0, table);
  EXPECT_EQ(standin::LiveHeapBlocks(), before);

  standin::InjectAllocationFailure(0, 1);
  count = -1;
  EXPECT_EQ(CopyFontTable(&count, ctx_), nullptr);
  // On failure the count keeps its old value, so callers must check the returned pointer before
  // they use the count.
  EXPECT_EQ(count, -1);
}

TEST_F(RuleEvaluationTest, WithoutAFontTableNodeOrPairsThereIsNoTable) {
  // The first text has no font table node at all, and the second has one whose list is empty. Both
  // must end in the same answer.
  for (const std::string& text : {std::string(kValueRules), FontTableText(0, -1, "")}) {
    // The image of the round before is freed here because Load overwrites the pointer. In the
    // first round it is still null.
    FreeCompiledImage(image_);
    image_ = nullptr;
    Load(text);
    int32_t count = -1;
    EXPECT_EQ(CopyFontTable(&count, ctx_), nullptr);
    EXPECT_EQ(count, -1);
  }
}

TEST_F(RuleEvaluationTest, AContextWithoutADescriptionFindsNothing) {
  Set(items::dmCopies, 5);
  int32_t count = -1;
  EXPECT_EQ(FindItemNodeBySymbol(kSymbolCopies, ctx_), nullptr);
  EXPECT_EQ(LookupItemNodeBySymbol(kSymbolCopies, ctx_), nullptr);
  EXPECT_EQ(FindExclusiveRule(kSymbolCopies, ctx_), nullptr);
  EXPECT_EQ(RunExclusiveRuleActions(kSymbolCopies, 0, ctx_), 0);
  EXPECT_EQ(CopyFontTable(&count, ctx_), nullptr);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(IsItemExcludedById(ctx_, kSymbolCopies), 0);
  // Row 0 exists but has no node without a description. The rows -1 and count lie just outside the
  // two ends of the item table.
  EXPECT_EQ(GetItemNodeOfRow(0, ctx_), nullptr);
  EXPECT_EQ(GetItemNodeOfRow(-1, ctx_), nullptr);
  EXPECT_EQ(GetItemNodeOfRow(ctx_->items->count, ctx_), nullptr);

  // A context that never got an evaluation stack evaluates nothing.
  HeapFree(GetProcessHeap(), 0, ctx_->state->condition_stack);
  // The pointer is cleared after the block is freed, so that neither the evaluation below nor the
  // context's destruction uses it again.
  ctx_->state->condition_stack = nullptr;
  // With a stack this list would give 1, so the 0 comes from the missing stack alone.
  EXPECT_EQ(Eval({Const(1), End()}), 0);
}

// The one-pass lookup of a binding answers every symbol as
// FindItemNodeBySymbol does, with a description and without one.
TEST_F(RuleEvaluationTest, ItemNodesBySymbolAnswersEverySymbolAsTheNodeListScan) {
  // The two ends of the 16-bit range are added to the symbols of the table, to cover numbers at
  // the edges as well.
  std::vector<uint16_t> symbols = {0, 0xFFFF};
  const SymbolTable* table = GetSymbolTable();
  for (int i = 0; i < table->count; ++i) symbols.push_back(static_cast<uint16_t>(table->rows[i].id));
  EXPECT_EQ(ItemNodesBySymbol(ctx_).Find(kSymbolMediaType), nullptr);
  Load(kMediaRules);
  // A new lookup is built after Load, because the one above was made from the context while it had
  // no description.
  const ItemNodesBySymbol lookup(ctx_);
  // The node pointers themselves are compared, so both ways must lead to the same node and must
  // also agree on symbols that have none.
  for (const uint16_t symbol : symbols) ASSERT_EQ(lookup.Find(symbol), FindItemNodeBySymbol(symbol, ctx_)) << symbol;
  // Without this check the loop would also pass if both lookups found nothing for every symbol.
  EXPECT_NE(lookup.Find(kSymbolMediaType), nullptr);
}

TEST_F(RuleEvaluationTest, SmallLookups) {
  const CustomMediaRow* row = FindCustomMediaRow(kCustomMedia5);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->number, 5);
  // Number 5 has its base media item four places after that of number 1, the same step the custom
  // media test relies on.
  EXPECT_EQ(row->quota_item, items::wdmCustomMedia1Quot + 4);
  // 13724 lies 16 above the id of the first custom media type and has no row any more.
  EXPECT_EQ(FindCustomMediaRow(13724), nullptr);
  EXPECT_EQ(FindCustomMediaRow(0), nullptr);

  Set(items::tdmDiskSpace, 1200);  // one inch
  // The item counts 1200 units to the inch. One inch is 25.4 mm, which makes 254 tenths of a
  // millimetre.
  EXPECT_EQ(GetItemValueTenthMm(items::tdmDiskSpace, ctx_), 254);
}

}  // namespace
