/*
 * Evaluates the rules of the model description against the current settings. Conditions are
 * postfix programs that EvalCondition runs on a stack kept in the context state; the excluded,
 * greyed and locked tests, the alerts and the conditional assignment lists all rest on it.
 * Assignments change items, so they can change what later conditions answer. The lookups lead from
 * an item, symbol or control to its node and rule, and the dialog functions compare fresh answers
 * with the state stored in the control. Value 0 asks about the item itself, another value about
 * that value's own entry.
 */
#include "code64/common/rules/rule_evaluation.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "code64/common/core/extension_modules.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/model/node_index.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/common/rules/computed_conditions.h"
#include "item_numbers.h"

namespace {

// Item ranges whose value is computed whenever a condition reads them.
constexpr uint16_t kFirstComputedCondition = 746;
// Both ends of these ranges are inclusive, and ReadConditionItem tests them before it looks at the
// item's type, so an item numbered inside one is computed even if its descriptor describes a
// stored field.
constexpr uint16_t kLastComputedCondition = 937;
constexpr uint16_t kFirstModuleComputedItem = 1347;
constexpr uint16_t kLastModuleComputedItem = 1506;
constexpr uint16_t kFirstCoreJudgeHook = 1507;  // wdmJudgeHookCore00, the only one with a value
constexpr uint16_t kLastCoreJudgeHook = 1538;

// Custom media need feature group 5, model feature 12 and model-entry flag 1;
// feature group 2 lets the media-type lock keep a custom media's own rule.
constexpr int32_t kCustomMediaFeatureGroup = 5;
constexpr int32_t kCustomMediaModelFeature = 12;
constexpr int32_t kCustomMediaEntryFlag = 1;
constexpr int32_t kLockFeatureGroup = 2;

constexpr uint16_t kFontTableType = 0x401;  // FontTbl, no flag bits
constexpr int kFontNameChars = 32;

// Null until SetRuleActionHandler stores a function. RunTransactList loads it anew for each
// built-in function request, so a handler set or cleared during a run counts from the next request
// on.
std::atomic<RuleActionHandler> g_rule_action_handler{nullptr};

// Turns a stored link into a typed pointer. The list walks below use a null result as the end of
// the list, and optional parts such as a condition or a rule are absent when it is null.
template <typename T>
const T* Target(const LittleEndian<uint64_t>& link) {
  return LinkTarget<T>(link.get());
}

const CompiledDescription* DescriptionOf(const DriverContext* context) {
  return context != nullptr ? context->description : nullptr;
}

// Value types whose rule value is the length of their text.
bool IsTextValueType(uint32_t type) {
  return type == 7 || type == 8 || type == 10 || type == 11 || type == 13 || type == 14 || type == 15;
}

// The length in characters of a text item's current text; 0 when the
// buffer cannot be had.
int32_t ItemTextLength(DriverContext* context, const ItemDescriptor* descriptor) {
  const uint32_t size = FieldSizeOf(descriptor->size_type);
  if (size == 0) return 0;
  // The size counts characters here, so the buffer takes two bytes for each: a size of 32 needs 64
  // bytes.
  auto* buffer = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 2 * static_cast<size_t>(size)));
  if (buffer == nullptr) return 0;
  int32_t length = 0;
  // The size bound matters when the text fills the buffer and leaves no terminator; the length is
  // then the full size. A text that cannot be read counts as length 0, the same as an empty one.
  if (GetItemText(context, descriptor, buffer)) {
    while (static_cast<uint32_t>(length) < size && buffer[length] != 0) ++length;
  }
  HeapFree(GetProcessHeap(), 0, buffer);
  return length;
}

// The value an item cell pushes; false when the dictionary does not know
// the item.
bool ReadConditionItem(DriverContext* context, uint16_t item, int32_t* value) {
  // An unknown item is a failure and not a 0: EvalCondition gives up the whole condition.
  // Otherwise a condition such as "item == 0" would hold for an item the model does not have.
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return false;
  if (item >= kFirstComputedCondition && item <= kLastComputedCondition) {
    *value = GetComputedCondition(context, item);
  } else if (item >= kFirstModuleComputedItem && item <= kLastModuleComputedItem) {
    *value = GetModuleComputedItem(context, item);
  } else if (item >= kFirstCoreJudgeHook && item <= kLastCoreJudgeHook) {
    *value = GetCoreJudgeHook(item, context);
  } else if (IsTextValueType(TypeCodeOf(descriptor->size_type))) {
    *value = ItemTextLength(context, descriptor);
  } else {
    *value = static_cast<int32_t>(GetItemValueMapped(context, item));
  }
  return true;
}

// One evaluation on the context's stack, above the entries of any outer
// evaluation. Pops never reach below the entries this evaluation pushed.
class ConditionRun {
 public:
  // Starting at the base makes the run look empty although entries of an outer evaluation may lie
  // below it. The depth is the index of the next free slot.
  ConditionRun(int32_t* stack, int16_t base) : stack_(stack), base_(base), depth_(base) {}

  bool Push(int32_t value) {
    // A full stack refuses the value instead of writing past the last entry, and the failure ends
    // the evaluation with 0.
    if (depth_ >= kConditionStackEntries) return false;
    stack_[depth_++] = value;
    return true;
  }
  bool Pop(int32_t* value) {
    // Stopping at the base and not at 0 keeps a program with too many operators from consuming the
    // operands of the evaluation that is waiting for this one.
    if (depth_ <= base_) return false;
    *value = stack_[--depth_];
    return true;
  }
  int16_t depth() const { return depth_; }

 private:
  int32_t* stack_;
  int16_t base_;
  int16_t depth_;
};

// Applies one operator; false on a stack underflow or overflow.
bool ApplyOperator(ConditionRun& run, int16_t op) {
  int32_t right = 0;
  int32_t left = 0;
  // Not takes a single operand, so it has to be handled before the two pops below, which would
  // take an entry belonging to another part of the expression.
  if (op == kOpNot) {
    if (!run.Pop(&right)) return false;
    return run.Push(right == 0 ? 1 : 0);
  }
  // The operand pushed last comes off first. For "A > 5" the cells are A, 5, >, so the first pop
  // gives 5 as the right side and the second gives A as the left.
  if (!run.Pop(&right) || !run.Pop(&left)) return false;
  // The ordering comparisons work on unsigned values. A stored -1 becomes 4294967295, so "-1 > 10"
  // holds. Equality gives the same answer either way and uses the signed values.
  const auto uleft = static_cast<uint32_t>(left);
  const auto uright = static_cast<uint32_t>(right);
  bool result = false;
  switch (op) {
    case kOpEqual: result = left == right; break;
    case kOpNotEqual: result = left != right; break;
    // Both sides have been evaluated by the time And or Or is reached. There is no short circuit,
    // so an unknown item in either half makes the whole condition fail.
    case kOpAnd: result = left != 0 && right != 0; break;
    case kOpOr: result = left != 0 || right != 0; break;
    case kOpGreater: result = uleft > uright; break;
    case kOpLess: result = uleft < uright; break;
    case kOpGreaterEqual: result = uleft >= uright; break;
    case kOpLessEqual: result = uleft <= uright; break;
    default: return false;
  }
  return run.Push(result ? 1 : 0);
}

// The condition of a rule or per-value entry for a test.
const ConditionCell* ConditionOf(const ExclusiveRule* rule, RuleTest test) {
  switch (test) {
    case RuleTest::kExcluded: return Target<ConditionCell>(rule->excluded);
    case RuleTest::kGreyed: return Target<ConditionCell>(rule->greyed);
    case RuleTest::kLocked: return Target<ConditionCell>(rule->lock);
  }
  return nullptr;
}
const ConditionCell* ConditionOf(const PerValueEntry* entry, RuleTest test) {
  switch (test) {
    case RuleTest::kExcluded: return Target<ConditionCell>(entry->excluded);
    case RuleTest::kGreyed: return Target<ConditionCell>(entry->greyed);
    case RuleTest::kLocked: return Target<ConditionCell>(entry->lock);
  }
  return nullptr;
}

// A missing condition counts as not holding, and a non-zero result is reduced to 1, so that
// callers can compare answers with stored 0 or 1 states.
int Holds(const ConditionCell* condition, DriverContext* context) {
  return condition != nullptr && EvalCondition(condition, context) != 0 ? 1 : 0;
}

// The greyed and locked tests: the rule's own condition for value 0, the
// value's entry otherwise (0 without one).
int RuleValueTest(const ExclusiveRule* rule, uint16_t value, RuleTest test, DriverContext* context) {
  if (rule == nullptr) return 0;
  if (value == 0) return Holds(ConditionOf(rule, test), context);
  // A value without its own entry has no greyed or locked condition. The rule's own condition is
  // not used in its place; a caller that wants both has to ask for value 0 as well.
  const PerValueEntry* entry = FindValueNode(rule, value, context);
  return entry != nullptr ? Holds(ConditionOf(entry, test), context) : 0;
}

bool CustomMediaAvailable(DriverContext* context) {
  return IsFeatureGroupEnabled(context, kCustomMediaFeatureGroup, 0) != 0 &&
         HasModelFeature(kCustomMediaModelFeature) != 0 && HasModelEntryFlag(context, kCustomMediaEntryFlag) != 0;
}

// A custom media is excluded while fewer custom media are defined than its
// number; otherwise the media it is based on decides. -1 when neither
// applies (no base media, or no condition for it).
int CustomMediaExcluded(const ExclusiveRule* rule, const CustomMediaRow& row, DriverContext* context) {
  const auto defined = static_cast<int32_t>(GetItemValue(context, items::wdmCustomMediaDataNum));
  // With 2 custom media defined, the row numbered 3 is excluded because 2 < 3, while rows 1 and 2
  // go on to the test of their base media.
  if (defined < static_cast<int32_t>(row.number)) return 1;
  const ConditionCell* base = GetBaseMediaExcludedCondition(rule, row.quota_item, context);
  return base != nullptr ? Holds(base, context) : -1;
}

const EnumNameRow* FindBaseMediaName(DriverContext* context, const ItemNode* node, int32_t stored) {
  // Tables set in the context take precedence over the built-in ones, each slot by itself, so one
  // may be replaced while the other stays. The first table is searched to its end before the
  // second.
  const EnumNameTable* tables[2] = {context->enum_names_first != nullptr ? context->enum_names_first
                                                                          : GetEnumNameTable(0),
                                    context->enum_names_second != nullptr ? context->enum_names_second
                                                                           : GetEnumNameTable(1)};
  const int16_t item = node->item.get();
  const int16_t symbol = node->symbol_id.get();
  for (const EnumNameTable* table : tables) {
    if (table == nullptr || table->rows == nullptr) continue;
    for (int i = 0; i < table->count; ++i) {
      const EnumNameRow& row = table->rows[i];
      // The stored value alone does not identify a name, since different items and symbols can use
      // the same number. All three fields must match the node's item, its symbol and the value.
      if (row.item == item && row.owner_symbol == symbol && row.stored_value == stored) return &row;
    }
  }
  return nullptr;
}

// Gives the keyboard focus to the page's control of that id; a page that is
// not open, or has no such control, keeps the focus where it is.
void MoveFocusToControl(HWND page_window, uint16_t control_id) {
  if (page_window == nullptr) return;
  if (HWND control = GetDlgItem(page_window, control_id); control != nullptr) SetFocus(control);
}

}  // namespace

// ---------------------------------------------------------------- conditions

int32_t EvalCondition(const ConditionCell* condition, DriverContext* context) {
  // Without a condition, a context or a stack there is nothing to run, and the answer is 0, as for
  // a condition that does not hold.
  if (condition == nullptr || context == nullptr || context->state == nullptr ||
      context->state->condition_stack == nullptr) {
    return 0;
  }
  ContextState& state = *context->state;
  const int16_t start = state.condition_depth;
  // A start equal to the stack size is accepted: the first push then fails and the result is 0. A
  // depth outside this range would index beyond the stack.
  if (start < 0 || start > kConditionStackEntries) return 0;
  ConditionRun run(reinterpret_cast<int32_t*>(state.condition_stack), start);

  // The last item read, so that A == 1 || A == 2 reads A once.
  bool cached = false;
  uint16_t cached_item = 0;
  int32_t cached_value = 0;

  int32_t result = 0;
  bool ok = true;
  // "A == 1 || A == 2" is stored as A, 1, ==, A, 2, ==, ||, end. With A at 2 the stack holds 2; 2
  // 1; 0; 0 2; 0 2 2; 0 1; 1, and the end cell pops the 1. The loop knows no cell count: it stops
  // at the end cell or at the first failed step, so each program must be closed by an end cell.
  for (const ConditionCell* cell = condition; ok; ++cell) {
    const int16_t kind = cell->kind.get();
    const int16_t value = cell->value.get();
    if (kind == kCellItem) {
      const auto item = static_cast<uint16_t>(value);
      // Just one item is remembered, so a condition reading A, B and A again fetches A twice. The
      // separate flag is needed because 0 in cached_item could also be an item number.
      if (!cached || cached_item != item) {
        int32_t read = 0;
        // Nested evaluations of computed items run above this one's entries.
        state.condition_depth = run.depth();
        ok = ReadConditionItem(context, item, &read);
        state.condition_depth = start;
        if (!ok) break;
        cached = true;
        cached_item = item;
        cached_value = read;
      }
      ok = run.Push(cached_value);
    } else if (kind == kCellConstant) {
      // Constants are zero-extended from 16 bits: a cell holding 0xFFFF pushes 65535, not -1.
      // Casting straight to int32_t would sign-extend it.
      ok = run.Push(static_cast<int32_t>(static_cast<uint16_t>(value)));
    } else if (kind == kCellOperator) {
      if (value == kOpEnd) {
        // The result is the top entry. A program that reaches its end with nothing pushed fails
        // here and yields 0.
        ok = run.Pop(&result);
        break;
      }
      if (value >= kOpEqual && value <= kOpLessEqual) ok = ApplyOperator(run, value);
    }
  }
  // Resetting the depth drops entries left over by a failed program or by one that pushed more
  // than it used. Without it they would take up stack space in later evaluations on this context.
  state.condition_depth = start;
  // A failure and a false condition both give 0. A value whose excluded condition cannot be
  // evaluated therefore stays allowed, and a transaction entry with such a condition is not
  // carried out.
  return ok ? result : 0;
}

// ---------------------------------------------------------------- value tests

int IsRuleValueExcluded(const ExclusiveRule* rule, uint16_t value, DriverContext* context) {
  if (rule == nullptr) return 0;
  // Value 0 is answered by the rule's own condition before the custom media logic, which applies
  // to single values of the list only.
  if (value == 0) return Holds(Target<ConditionCell>(rule->excluded), context);
  const bool custom_media = CustomMediaAvailable(context);
  const PerValueEntry* entry = FindValueNode(rule, value, context);
  if (entry == nullptr) {
    if (!custom_media) return 0;
    const CustomMediaRow* row = FindCustomMediaRow(value, context);
    if (row == nullptr) return 0;
    const int excluded = CustomMediaExcluded(rule, *row, context);
    // The -1 for "nothing applies" becomes 0 here: with neither an entry nor a base media
    // condition, nothing excludes the value.
    return excluded > 0 ? 1 : 0;
  }
  const int own = Holds(Target<ConditionCell>(entry->excluded), context);
  // The value's own condition can only add an exclusion at this point. If it holds, the answer is
  // settled; if not, a custom media can still be excluded by its number or its base media below.
  if (own != 0 || !custom_media) return own;
  const CustomMediaRow* row = FindCustomMediaRow(value, context);
  if (row == nullptr) return own;
  // Under the media-type lock a custom media keeps its own rule.
  if (IsFeatureGroupEnabled(context, kLockFeatureGroup, 0) != 0 &&
      GetItemValue(context, items::tdmLock000InfoBitMedia) != 0) {
    return own;
  }
  const int excluded = CustomMediaExcluded(rule, *row, context);
  // An answer of -1 falls back to the value's own result, which is 0 by now.
  return excluded >= 0 ? excluded : own;
}

// The greyed and locked tests use the plain entry lookup; the custom media handling of
// IsRuleValueExcluded has no counterpart here.
int IsRuleValueGreyed(const ExclusiveRule* rule, uint16_t value, DriverContext* context) {
  return RuleValueTest(rule, value, RuleTest::kGreyed, context);
}

int IsRuleValueLocked(const ExclusiveRule* rule, uint16_t value, DriverContext* context) {
  return RuleValueTest(rule, value, RuleTest::kLocked, context);
}

int IsValueExcluded(const ItemNode* node, uint16_t value, DriverContext* context) {
  return IsRuleValueExcluded(GetNodeRule(node), value, context);
}

int IsValueGreyed(const ItemNode* node, uint16_t value, DriverContext* context) {
  return IsRuleValueGreyed(GetNodeRule(node), value, context);
}

int IsValueLocked(const ItemNode* node, uint16_t value, DriverContext* context) {
  return IsRuleValueLocked(GetNodeRule(node), value, context);
}

// ---------------------------------------------------------------- alerts

const AlertEntry* FindActiveAlert(const AlertEntry* alerts, DriverContext* context) {
  // List order is priority: the first alert whose condition holds is returned, and the conditions
  // of the later ones are not evaluated.
  for (const AlertEntry* alert = alerts; alert != nullptr; alert = Target<AlertEntry>(alert->next)) {
    // An alert without condition never applies.
    if (Holds(Target<ConditionCell>(alert->condition), context)) return alert;
  }
  return nullptr;
}

// Gives the message number of the first alert that applies, and 0 when none does.
uint16_t FindAlertCode(const AlertEntry* alerts, DriverContext* context) {
  const AlertEntry* alert = FindActiveAlert(alerts, context);
  return alert != nullptr ? static_cast<uint16_t>(alert->message_id.get()) : 0;
}

uint16_t GetItemAlertCode(const ItemNode* node, DriverContext* context) {
  const ExclusiveRule* rule = GetNodeRule(node);
  return rule != nullptr ? FindAlertCode(Target<AlertEntry>(rule->alerts), context) : 0;
}

// ---------------------------------------------------------------- actions

void SetRuleActionHandler(RuleActionHandler handler) { g_rule_action_handler.store(handler); }

RuleActionHandler GetRuleActionHandler() { return g_rule_action_handler.load(); }

// Carries out the entries in list order, each when its condition holds or when it has none. Every
// assignment takes effect at once, so the condition of a later entry is tested against the values
// set by earlier ones. Returns the page id if a page assignment was reached, else 0.
uint16_t RunTransactList(const TransactEntry* list, DriverContext* context) {
  if (context == nullptr) return 0;
  const ConditionCell* previous_condition = nullptr;
  bool previous_held = true;
  for (const TransactEntry* entry = list; entry != nullptr; entry = Target<TransactEntry>(entry->next)) {
    const ConditionCell* condition = Target<ConditionCell>(entry->condition);
    bool held;
    if (condition == nullptr) {
      held = true;
    } else if (condition == previous_condition && !previous_held) {
      // The same condition just failed and nothing has been assigned since.
      held = false;
    } else {
      held = EvalCondition(condition, context) != 0;
    }
    // Only a failed test is reused. After an entry that held, the same condition is evaluated
    // again, because the entry's assignments may have changed an item it reads. An entry without a
    // condition is recorded as held and so also breaks the reuse.
    previous_condition = condition;
    previous_held = held;
    if (!held) continue;
    for (const AssignmentEntry* assignment = Target<AssignmentEntry>(entry->assignments); assignment != nullptr;
         assignment = Target<AssignmentEntry>(assignment->next)) {
      const auto target = static_cast<uint16_t>(assignment->target.get());
      const int32_t value = assignment->value.get();
      // A page assignment ends the whole run. Its target is a page id for the caller and not an
      // item; the remaining assignments and entries are left undone, while those already made
      // stay.
      if (assignment->target_is_page.get() == 1) return target;
      // The constraint DLL has no built-in functions: there wdmBuiltInFunc
      // is stored like any other item.
      if (target == items::wdmBuiltInFunc && !IsConstraintBuild()) {
        // Without a registered handler the request is dropped and the list goes on with the next
        // assignment.
        if (RuleActionHandler handler = GetRuleActionHandler()) handler(context, static_cast<uint16_t>(value));
      } else if (IsItemHeldByAdminLock(context, target) != 0) {
        // An administrator lock holds the item at its locked value for
        // every job: a rule that follows another change (an envelope paper
        // bringing envelope media) leaves it, and goes on with the rest.
        continue;
      } else {
        SetItemValueOrText(context, target, static_cast<uint32_t>(value));
      }
    }
  }
  return 0;
}

uint16_t RunItemActions(const ItemNode* node, DriverContext* context) {
  const ExclusiveRule* rule = GetNodeRule(node);
  return rule != nullptr ? RunTransactList(Target<TransactEntry>(rule->transacts1), context) : 0;
}

// Runs the same list as RunItemActions, but finds the rule by its symbol in the description
// instead of through a node's link.
uint16_t RunExclusiveRuleActions(uint16_t symbol_id, int32_t /*ignored*/, DriverContext* context) {
  const ExclusiveRule* rule = FindExclusiveRule(symbol_id, context);
  return rule != nullptr ? RunTransactList(Target<TransactEntry>(rule->transacts1), context) : 0;
}

// Picks the first action recorded for the user's answer, runs its assignments and then moves the
// focus to the control the action names. An answer without an action changes nothing and gives 0.
uint16_t RunAlertActionList(const AlertEntry* alert, int32_t answer, DriverContext* context) {
  if (alert == nullptr) return 0;
  const AlertActionEntry* action = Target<AlertActionEntry>(alert->actions);
  while (action != nullptr && action->answer.get() != answer) action = Target<AlertActionEntry>(action->next);
  if (action == nullptr) return 0;
  // The page id is kept while the focus is moved. That step follows the assignments and is also
  // done when they ended early at a page assignment.
  const uint16_t page_id = RunTransactList(Target<TransactEntry>(action->transacts), context);
  if (PageDescriptor* page = FindDialogPage(context, static_cast<uint16_t>(action->dialog_page.get()))) {
    MoveFocusToControl(page->window, static_cast<uint16_t>(action->dialog_item.get()));
  }
  return page_id;
}

uint16_t RunAlertAnswer(const ItemNode* /*node*/, const AlertEntry* alert, int32_t answer, DriverContext* context) {
  return RunAlertActionList(alert, answer, context);
}

// ---------------------------------------------------------------- computed items

int32_t GetCoreJudgeHook(uint16_t item, DriverContext* context) {
  if (item != kFirstCoreJudgeHook || context == nullptr) return 0;
  // All five tests must pass. The last two look at the low byte alone, so a stored 0x0100 counts
  // as off and 0x0101 as on.
  auto value = [context](ItemNumber number) { return static_cast<uint32_t>(GetItemValue(context, number)); };
  return (value(items::tdmFrontFunc) & 0x100) != 0 && value(items::tdmAPIUseFlag) == 0 &&
                 (value(items::tdmJobclasp) & 1) == 0 && (value(items::tdmPreviewPrint) & 0xFF) != 0 &&
                 (value(items::tdmPLInstalled) & 0xFF) != 0
             ? 1
             : 0;
}

// ---------------------------------------------------------------- lookups

const ItemNode* FindItemNodeBySymbol(uint16_t symbol_id, DriverContext* context) {
  return FindNodeOfSymbol(DescriptionOf(context), symbol_id);
}

// Builds a sorted index of the node list once, so that many symbol lookups need not walk the list
// each time. The index holds pointers to the nodes and not copies, so it must not be used after
// the description is gone.
ItemNodesBySymbol::ItemNodesBySymbol(DriverContext* context) {
  const CompiledDescription* description = DescriptionOf(context);
  if (description == nullptr) return;
  for (const ItemNode* node = Target<ItemNode>(description->node_list); node != nullptr;
       node = Target<ItemNode>(node->next)) {
    nodes_.emplace_back(static_cast<uint16_t>(node->symbol_id.get()), node);
  }
  // In list order within a symbol, so that the first node of each stays.
  std::stable_sort(nodes_.begin(), nodes_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // unique keeps the first of each run of equal symbols. That is the earliest node in the list
  // only because the sort above is stable.
  nodes_.erase(std::unique(nodes_.begin(), nodes_.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               nodes_.end());
}

// The binary search gives the first entry not below the symbol, which may belong to a larger one.
// With symbols 10 and 30 a search for 20 lands on 30, hence the equality check.
const ItemNode* ItemNodesBySymbol::Find(uint16_t symbol_id) const {
  const auto found = std::lower_bound(nodes_.begin(), nodes_.end(), symbol_id,
                                      [](const auto& entry, uint16_t symbol) { return entry.first < symbol; });
  return found != nodes_.end() && found->first == symbol_id ? found->second : nullptr;
}

const ExclusiveRule* FindExclusiveRule(uint16_t symbol_id, DriverContext* context) {
  const CompiledDescription* description = DescriptionOf(context);
  if (description == nullptr) return nullptr;
  for (const ExclusiveRule* rule = Target<ExclusiveRule>(description->exclusive_rules); rule != nullptr;
       rule = Target<ExclusiveRule>(rule->next)) {
    if (static_cast<uint16_t>(rule->symbol_id.get()) == symbol_id) return rule;
  }
  return nullptr;
}

// The first entry with the value wins. The context plays no part in the search, which is why
// GetValueRecordValue can pass null for it.
const PerValueEntry* FindValueNode(const ExclusiveRule* rule, uint16_t value, DriverContext* /*context*/) {
  if (rule == nullptr) return nullptr;
  for (const PerValueEntry* entry = Target<PerValueEntry>(rule->per_value); entry != nullptr;
       entry = Target<PerValueEntry>(entry->next)) {
    if (static_cast<uint16_t>(entry->value.get()) == value) return entry;
  }
  return nullptr;
}

const ItemNode* GetItemNodeOfRow(int32_t row, DriverContext* context) {
  if (context == nullptr || context->items == nullptr || context->items->rows == nullptr) return nullptr;
  // The row is an index into the context's item table and not an item number; one outside the
  // table gives null.
  if (row < 0 || row >= context->items->count) return nullptr;
  return GetItemNode(static_cast<ItemNumber>(context->items->rows[row].item), context);
}

const CustomMediaRow* FindCustomMediaRow(uint16_t media_code, DriverContext* /*context*/) {
  if (media_code == 0) return nullptr;
  // The table has no count and is closed by a row whose string_id is 0, so it must keep that row
  // at its end.
  for (const CustomMediaRow* row = GetCustomMediaTable(); row->string_id != 0; ++row) {
    if (row->string_id == media_code) return row;
  }
  return nullptr;
}

// Finds the excluded condition of the media a custom media is based on. If the base item holds 5
// and the names list 5 for this node with UI value 300, the result is the excluded condition of
// the rule's entry for 300. Null means that some step found nothing, which CustomMediaExcluded
// reports as -1.
const ConditionCell* GetBaseMediaExcludedCondition(const ExclusiveRule* rule, uint16_t base_media_item,
                                                   DriverContext* context) {
  if (rule == nullptr || context == nullptr) return nullptr;
  const DialogItem* dialog_item = FindDialogItemBySymbol(context, nullptr, rule->symbol_id.get());
  const ItemNode* node = dialog_item != nullptr ? dialog_item->node : nullptr;
  if (node == nullptr || GetNodeValueRecords(node) == nullptr) return nullptr;
  const auto stored = static_cast<int32_t>(GetItemValue(context, base_media_item));
  const EnumNameRow* name = FindBaseMediaName(context, node, stored);
  if (name == nullptr || name->ui_value == 0) return nullptr;
  // The UI value must also occur among the node's own value records. A name row for a value this
  // node does not list gives no condition, even if the rule has an entry for it.
  for (const void* record = GetNodeValueRecords(node); record != nullptr; record = ReadNextValueRecord(node, record)) {
    if (static_cast<uint16_t>(ReadValueRecordValue(node, record)) != name->ui_value) continue;
    const PerValueEntry* entry = FindValueNode(rule, name->ui_value, context);
    return entry != nullptr ? Target<ConditionCell>(entry->excluded) : nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------- item nodes

const ExclusiveRule* GetNodeRule(const ItemNode* node) {
  return node != nullptr ? Target<ExclusiveRule>(node->exclusive_rule) : nullptr;
}

int IsPickNode(const ItemNode* node) { return node != nullptr && IsListType(node->type_word.get()) ? 1 : 0; }

const void* GetNodeValueRecords(const ItemNode* node) {
  return node != nullptr ? LinkTarget<void>(node->values.get()) : nullptr;
}

// The node's type decides how the untyped record is read, so node and record must belong together.
// List values are zero-extended from 16 bits, a string node gives its default value, and other
// types give 0.
int32_t ReadValueRecordValue(const ItemNode* node, const void* record) {
  if (node == nullptr || record == nullptr) return 0;
  if (IsPickNode(node)) return static_cast<uint16_t>(static_cast<const ListValueRecord*>(record)->value.get());
  if (BaseKindOf(node->type_word.get()) == BaseKindOf(kUiString)) {
    return static_cast<const StringRecord*>(record)->default_value.get();
  }
  return 0;
}

// Only list nodes chain their records. For other types the answer is null, so a loop over the
// records ends after the first one.
const void* ReadNextValueRecord(const ItemNode* node, const void* record) {
  if (!IsPickNode(node) || record == nullptr) return nullptr;
  return LinkTarget<void>(static_cast<const ListValueRecord*>(record)->next.get());
}

// Looks at the rule's own condition and at those of all its per-value entries, not just the entry
// of the current value. It can therefore answer 1 although the result of the test has stayed the
// same.
int RuleConditionsUseChangedItem(const ExclusiveRule* rule, RuleTest test, DriverContext* context) {
  if (rule == nullptr || context == nullptr) return 0;
  if (ConditionUsesChangedItem(context, ConditionOf(rule, test))) return 1;
  for (const PerValueEntry* entry = Target<PerValueEntry>(rule->per_value); entry != nullptr;
       entry = Target<PerValueEntry>(entry->next)) {
    if (ConditionUsesChangedItem(context, ConditionOf(entry, test))) return 1;
  }
  return 0;
}

// Answers 1 or 0 when a lock condition exists and -1 when there is none, so that the caller can
// tell "not locked" from "no lock defined".
int GetNoticeLockState(const ItemNode* node, uint16_t value, DriverContext* context) {
  const ExclusiveRule* rule = GetNodeRule(node);
  if (rule == nullptr) return -1;
  const PerValueEntry* entry = FindValueNode(rule, value, context);
  // The value's own lock takes precedence over the rule's. If it exists and does not hold, the
  // answer is 0 even when the rule's lock would hold.
  if (entry != nullptr && entry->lock.get() != 0) return Holds(Target<ConditionCell>(entry->lock), context);
  if (rule->lock.get() != 0) return IsRuleValueLocked(rule, 0, context);
  return -1;
}

// ---------------------------------------------------------------- lists

FontTableRecord* CopyFontTable(int32_t* count, DriverContext* context) {
  const CompiledDescription* description = DescriptionOf(context);
  if (description == nullptr) return nullptr;
  const ItemNode* node = Target<ItemNode>(description->node_list);
  while (node != nullptr && node->type_word.get() != kFontTableType) node = Target<ItemNode>(node->next);
  if (node == nullptr) return nullptr;
  // Records with no pairs are passed over, and the first one that has some supplies the whole
  // table; later records are not merged in. A negative count is refused below before it can reach
  // the size calculation.
  const FontValueRecord* record = Target<FontValueRecord>(node->values);
  while (record != nullptr && record->pair_count.get() == 0) record = Target<FontValueRecord>(record->next);
  if (record == nullptr || record->pair_count.get() < 0) return nullptr;

  const int32_t pairs = record->pair_count.get();
  // The block passes to the caller, who has to release it with HeapFree on the process heap.
  // Zeroed memory leaves a name empty when its link is missing. On the paths that return null, the
  // count is not written.
  auto* table = static_cast<FontTableRecord*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(FontTableRecord) * static_cast<size_t>(pairs)));
  if (table == nullptr) return nullptr;
  const auto* names = LinkTarget<LeU64>(record->names.get());
  const auto* substitutes = LinkTarget<LeU64>(record->substitutes.get());
  for (int32_t i = 0; i < pairs; ++i) {
    if (names != nullptr) {
      if (const char* name = LinkTarget<char>(names[i].get())) {
        ConvertAnsiToWide(table[i].face_name, name, kFontNameChars);
      }
    }
    if (substitutes != nullptr) {
      if (const char* name = LinkTarget<char>(substitutes[i].get())) {
        ConvertAnsiToWide(table[i].device_name, name, kFontNameChars);
      }
    }
  }
  if (count != nullptr) *count = pairs;
  return table;
}

int32_t GetItemValueTenthMm(ItemNumber item, DriverContext* context) {
  // The 1200 is the number of stored units per inch: a value of 1200 is one inch, or 254 tenths of
  // a millimetre.
  return ToDisplayUnits(kUnitTenthMillimetre, static_cast<int32_t>(GetItemValue(context, item)), 1200);
}

// ---------------------------------------------------------------- item nodes and dialog items

namespace {

// Puts a small integer into the working DEVMODE field of an integer or bit
// item for the length of one question and puts the field's bytes back
// afterwards. The write goes to the field alone: no change mark, no pending
// event and no linked item is touched, so the DEVMODE and the context's
// bookkeeping come out exactly as they went in.
class ScopedFieldValue {
 public:
  ScopedFieldValue(DriverContext* context, ItemNumber item, uint32_t value) {
    const ItemDescriptor* descriptor = FindItem(context, item);
    uint8_t* field = descriptor != nullptr ? GetItemFieldAddress(context, descriptor) : nullptr;
    if (field == nullptr) return;
    const uint32_t type = TypeCodeOf(descriptor->size_type);
    const uint32_t size = FieldSizeOf(descriptor->size_type);
    if (IsBitType(type)) {
      // The type code itself carries the bit number. A code 10 above kTypeFirstBit means bit 10,
      // which is byte 1 with mask 0x04. The check after it skips a bit that lies beyond the field.
      const uint32_t index = type - kTypeFirstBit;
      if (index / 8 >= size) return;
      // The byte must be saved before it is changed. Save also sets at_, which tells the
      // destructor that there is something to put back.
      Save(field + index / 8, 1);
      const auto mask = static_cast<uint8_t>(1u << (index % 8));
      *at_ = value != 0 ? static_cast<uint8_t>(*at_ | mask) : static_cast<uint8_t>(*at_ & ~mask);
      return;
    }
    uint32_t width = 0;
    if (type == kTypeSigned8 || type == kTypeUnsigned8) width = 1;
    if (type == kTypeSigned16 || type == kTypeUnsigned16) width = 2;
    if (type == kTypeSigned32 || type == kTypeUnsigned32) width = 4;
    if (width == 0 || width > size) return;  // not an integer field: left alone
    Save(field, width);
    // Writes the low byte first: the value 1 in a two-byte field becomes 01 00. Working byte by
    // byte also puts no alignment demand on the field.
    for (uint32_t i = 0; i < width; ++i) at_[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  ~ScopedFieldValue() {
    // A null at_ means the constructor left early without writing, so nothing is restored.
    if (at_ != nullptr) std::memcpy(at_, saved_, width_);
  }
  ScopedFieldValue(const ScopedFieldValue&) = delete;
  ScopedFieldValue& operator=(const ScopedFieldValue&) = delete;

 private:
  void Save(uint8_t* at, uint32_t width) {
    at_ = at;
    width_ = width;
    std::memcpy(saved_, at, width);
  }

  uint8_t* at_ = nullptr;
  uint32_t width_ = 0;
  uint8_t saved_[4] = {};
};

// The greyed and hidden states the last page refresh stored in the
// control's state word (greyed bits 2-3, hidden bits 0-1).
int IsDialogItemGreyed(const DialogItem* dialog_item) {
  return (dialog_item->state & kDialogItemGreyedMask) != 0 ? 1 : 0;
}
int IsDialogItemHidden(const DialogItem* dialog_item) {
  return (dialog_item->state & kDialogItemHiddenMask) != 0 ? 1 : 0;
}

// True when one of the selected tests holds for the item itself on the
// node's rule.
bool IsNodeRefused(const ItemNode* node, uint32_t test_flags, DriverContext* context) {
  const auto* rule = LinkTarget<ExclusiveRule>(node->exclusive_rule);
  if ((test_flags & kSelectTestExcluded) != 0 && IsRuleValueExcluded(rule, 0, context) != 0) return true;
  return (test_flags & kSelectTestGreyed) != 0 && IsRuleValueGreyed(rule, 0, context) != 0;
}

}  // namespace

// Takes the item's usual node unless one of the requested tests refuses it, and only then searches
// the item's other nodes for one that passes. With neither test flag set, no rule is evaluated.
const ItemNode* SelectItemNode(ItemNumber item, DriverContext* context, uint32_t test_flags) {
  const ItemNode* node = FindItemById(item, context);
  if (node == nullptr || (test_flags & (kSelectTestExcluded | kSelectTestGreyed)) == 0) return node;
  if (!IsNodeRefused(node, test_flags, context)) return node;
  // Nodes with a shared_key are passed over in this search, and each candidate is judged by its
  // own rule.
  return FindNodeOfItem(context->description, item, [test_flags, context](const ItemNode* other) {
    return other->shared_key == 0 && !IsNodeRefused(other, test_flags, context);
  });
}

const ItemNode* GetItemNode(ItemNumber item, DriverContext* context) {
  if ((item != items::tdmPaperFreeSizeWidth && item != items::tdmPaperFreeSizeLength) ||
      !HasDescriptionImage(context)) {
    return FindItemById(item, context);
  }
  // The description may give the free sizes several blocks; the rules pick
  // the one that applies to a size typed in by the user. The question is
  // asked with the input free-size type at 1 and leaves the settings as
  // they were, so repeated calls agree.
  const ScopedFieldValue typed_size(context, items::wdmInputFreeSizeType, 1);
  // The temporary value lasts until this call has returned, because typed_size is destroyed at the
  // end of the function. In a narrower scope the rules would be tested against the user's real
  // setting.
  return SelectItemNode(item, context, kSelectTestExcluded);
}

const ItemNode* FindItemNode(DriverContext* context, int16_t symbol_id) {
  return FindItemNodeBySymbol(static_cast<uint16_t>(symbol_id), context);
}

// Returns the record's value and, on request, the rule entry that holds its conditions. That entry
// is null for value 0, which stands for the item itself and has no per-value entry.
int32_t GetValueRecordValue(const ItemNode* node, const void* record, const void** conditions) {
  const int32_t value = ReadValueRecordValue(node, record);
  if (conditions != nullptr) {
    // The value's own conditions: its per-value entry in the node's rule.
    *conditions = value != 0 ? FindValueNode(GetNodeRule(node), static_cast<uint16_t>(value), nullptr) : nullptr;
  }
  return value;
}

const void* GetNextValueRecord(const ItemNode* node, const void* record) { return ReadNextValueRecord(node, record); }

// Takes a symbol id, not an item number. Symbol 0 and symbols without a node count as not
// excluded.
int IsItemExcludedById(DriverContext* context, int16_t symbol_id) {
  if (symbol_id == 0) return 0;
  const ItemNode* node = FindItemNode(context, symbol_id);
  return node != nullptr ? IsValueExcluded(node, 0, context) : 0;
}

// A control is hidden when its item is excluded or, for a list, when the value it currently shows
// is. The missing-node check comes first, so even the fixed control id gives 0 without a node.
int EvaluateDialogItemExcluded(DriverContext* context, const ItemNode* node, uint16_t control_id) {
  constexpr uint16_t kAlwaysHiddenControl = 2478;
  if (node == nullptr) return 0;
  if (control_id == kAlwaysHiddenControl) return 1;
  if (IsValueExcluded(node, 0, context)) return 1;
  if (!IsPickNode(node)) return 0;
  DialogItem* dialog_item = context != nullptr ? FindDialogItem(context, nullptr, control_id) : nullptr;
  if (dialog_item == nullptr) return 0;
  return IsValueExcluded(node, static_cast<uint16_t>(GetDialogItemValue(context, dialog_item)), context);
}

int EvaluateDialogItemGreyed(DriverContext* context, PageDescriptor* page, DialogItem* dialog_item) {
  if (dialog_item == nullptr) return 0;
  GreyedStateEventRecord record{dialog_item, page, 0};
  // Modules are asked before the rules, with handled preset to 0; a module that sets it keeps the
  // rules from being evaluated.
  BroadcastEvent(context, kEventGreyedState, &record);
  // A module's answer, or a control without a node, leaves the stored state.
  if (record.handled != 0 || dialog_item->node == nullptr) return IsDialogItemGreyed(dialog_item);
  const ItemNode* node = dialog_item->node;
  int greyed = IsValueGreyed(node, 0, context);
  // For a list the current value is tested only if the item itself is not greyed, which saves a
  // second evaluation when the answer is already known.
  if (greyed == 0 && IsPickNode(node)) {
    greyed = IsValueGreyed(node, static_cast<uint16_t>(GetDialogItemValue(context, dialog_item)), context);
  }
  return greyed;
}

// Answers 1 when the control needs another look: either the fresh greyed state differs from the
// stored one, or a greyed condition of its rule reads an item that has changed.
int HasDialogItemGreyChanged(DriverContext* context, PageDescriptor* page, DialogItem* dialog_item) {
  if (dialog_item == nullptr) return 0;
  const int stored = IsDialogItemGreyed(dialog_item);
  const int fresh = EvaluateDialogItemGreyed(context, page, dialog_item);
  if (fresh != stored) return 1;
  return RuleConditionsUseChangedItem(GetNodeRule(dialog_item->node), RuleTest::kGreyed, context);
}

// Works like HasDialogItemGreyChanged but on the hidden bits and the excluded conditions, and
// without asking the modules.
int HasDialogItemExclusionChanged(DriverContext* context, PageDescriptor* /*page*/, DialogItem* dialog_item) {
  if (dialog_item == nullptr) return 0;
  const int stored = IsDialogItemHidden(dialog_item);
  const int fresh = EvaluateDialogItemExcluded(context, dialog_item->node, dialog_item->control_id);
  if (fresh != stored) return 1;
  return RuleConditionsUseChangedItem(GetNodeRule(dialog_item->node), RuleTest::kExcluded, context);
}

// Decides whether the control's notice applies. It needs the feature group and a notice string;
// after that a lock condition has the first say and the notice item the last.
int IsItemNoticeActive(DriverContext* context, DialogItem* dialog_item) {
  constexpr int32_t kNoticeFeatureGroup = 2;
  if (dialog_item == nullptr || !IsFeatureGroupEnabled(context, kNoticeFeatureGroup, 0)) return 0;
  const uint16_t notice_string_id = dialog_item->notice_string_id;
  const ItemNumber notice_item = dialog_item->notice_item;
  if (notice_string_id == 0) return 0;
  // The administrator-lock condition of the control's value, else of the
  // item, decides; without one the notice item does.
  const int locked =
      GetNoticeLockState(dialog_item->node, static_cast<uint16_t>(GetDialogItemValue(context, dialog_item)), context);
  // A lock answer of 0 is final as well: the notice item is consulted only for -1, when neither
  // the value nor the item has a lock condition.
  if (locked >= 0) return locked;
  return notice_item != 0 && GetItemValue(context, notice_item) != 0 ? 1 : 0;
}
