// Rule evaluation: every question that the rules of the compiled model
// description put to the current settings of a driver context. Whether a
// condition holds, whether an item or one of its values is excluded (not
// offered), greyed (shown but not selectable) or locked (the administrator
// lock condition), which alert applies, and what the conditional
// assignments (Transact lists) of an item change.
//
// Conditions are postfix cell lists evaluated on the context's own stack
// (256 entries), so a context is used by one thread at a time and no lock is
// taken. Values are item values as the property sheet sees them (after the
// item's value map). Every query answers 0 or none for a missing context,
// image, node, rule, entry or page; a context without a compiled
// description answers "none" throughout.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "code64/common/core/driver_context.h"

// Records of the compiled description (model/compiled_format.h).
struct ItemNode;
struct ExclusiveRule;
struct ConditionCell;
struct PerValueEntry;
struct TransactEntry;
struct AlertEntry;

// Entries of the evaluation stack held in the context state.
inline constexpr int kConditionStackEntries = 256;

// ---------------------------------------------------------------- conditions

// The value left by the end cell (0 or 1 for a comparison or logical
// result); 0 for a null condition, an item the dictionary does not know, a
// stack overflow or underflow, or a context without an evaluation stack.
// The stack depth is always left as it was found.
int32_t EvalCondition(const ConditionCell* condition, DriverContext* context);

// ---------------------------------------------------------------- value tests
// Value 0 asks about the item itself; any other value about that value.

// 1 when the value is excluded (not offered; for value 0 the control is
// hidden). The rule form includes the custom-media step.
int IsValueExcluded(const ItemNode* node, uint16_t value, DriverContext* context);
int IsRuleValueExcluded(const ExclusiveRule* rule, uint16_t value, DriverContext* context);
// 1 when the value is greyed (shown but not selectable; for value 0 the
// control is disabled).
int IsValueGreyed(const ItemNode* node, uint16_t value, DriverContext* context);
int IsRuleValueGreyed(const ExclusiveRule* rule, uint16_t value, DriverContext* context);
// 1 when the administrator-lock condition holds.
int IsValueLocked(const ItemNode* node, uint16_t value, DriverContext* context);
int IsRuleValueLocked(const ExclusiveRule* rule, uint16_t value, DriverContext* context);

// The names by which the property-sheet engine and the constraint DLL know
// the excluded and greyed tests.
inline int IsValueDisabled(const ItemNode* node, uint16_t value, DriverContext* context) {
  return IsValueExcluded(node, value, context);
}
inline int IsValueRefused(const ItemNode* node, uint16_t value, DriverContext* context) {
  return IsValueGreyed(node, value, context);
}

// ---------------------------------------------------------------- alerts

// Message id of the first alert of the node's rule whose condition holds; 0
// when none holds (an alert without condition never holds).
uint16_t GetItemAlertCode(const ItemNode* node, DriverContext* context);
// Message id of the first entry of the list whose condition holds; 0 none.
uint16_t FindAlertCode(const AlertEntry* alerts, DriverContext* context);
// The first entry of the list whose condition holds; null none.
const AlertEntry* FindActiveAlert(const AlertEntry* alerts, DriverContext* context);

// ---------------------------------------------------------------- actions
// Each run answers the dialog-page id at which an assignment to a page
// stopped it, or 0.

// The first Transact list of the node's rule.
uint16_t RunItemActions(const ItemNode* node, DriverContext* context);
// The same for the rule keyed by the symbol id; 0 when there is none.
uint16_t RunExclusiveRuleActions(uint16_t symbol_id, int32_t ignored, DriverContext* context);
// Runs the entries whose conditions hold: a page assignment stops the run,
// an assignment to wdmBuiltInFunc runs the built-in function numbered by
// the value (in the constraint DLL it stores the value), any other stores
// the value (a text item takes it as a string id).
uint16_t RunTransactList(const TransactEntry* list, DriverContext* context);
// The user's answer to an alert: runs the alert-action entry of that answer
// and moves the keyboard focus to its control. The node is not used.
uint16_t RunAlertAnswer(const ItemNode* node, const AlertEntry* alert, int32_t answer, DriverContext* context);
uint16_t RunAlertActionList(const AlertEntry* alert, int32_t answer, DriverContext* context);

// The built-in functions (item wdmBuiltInFunc) belong to the property-sheet
// engine of the interface DLL; it registers its runner here for the whole
// process. Unset (the graphics and constraint DLLs), a built-in function
// does nothing. Null unregisters.
using RuleActionHandler = void (*)(DriverContext* context, uint16_t action);
void SetRuleActionHandler(RuleActionHandler handler);
RuleActionHandler GetRuleActionHandler();

// ---------------------------------------------------------------- computed items

// Items 1507..1538: only 1507 has a value (the core judge hook); 0 for the
// others.
int32_t GetCoreJudgeHook(uint16_t item, DriverContext* context);

// ---------------------------------------------------------------- lookups

// First node of the description's node list with the symbol id; null.
const ItemNode* FindItemNodeBySymbol(uint16_t symbol_id, DriverContext* context);
inline const ItemNode* LookupItemNodeBySymbol(uint16_t symbol_id, DriverContext* context) {
  return FindItemNodeBySymbol(symbol_id, context);
}
// FindItemNodeBySymbol for many symbols at once: one pass over the
// description's node list keeps the first node of each symbol, in symbol
// order for a binary search. Valid while the context keeps its description.
class ItemNodesBySymbol {
 public:
  explicit ItemNodesBySymbol(DriverContext* context);
  const ItemNode* Find(uint16_t symbol_id) const;

 private:
  std::vector<std::pair<uint16_t, const ItemNode*>> nodes_;
};
// First rule of the description's rule list with the symbol id; null.
const ExclusiveRule* FindExclusiveRule(uint16_t symbol_id, DriverContext* context);
// The rule's per-value entry for the value; null.
const PerValueEntry* FindValueNode(const ExclusiveRule* rule, uint16_t value, DriverContext* context = nullptr);
// GetItemNode of the item in that row of the context's item table; null
// for a row outside the table.
const ItemNode* GetItemNodeOfRow(int32_t row, DriverContext* context);
// The custom-media row of the media code (13708..13723); null.
const CustomMediaRow* FindCustomMediaRow(uint16_t media_code, DriverContext* context = nullptr);
// The excluded condition of the media that a custom media is based on: the
// base-media item's value read through the rule's node, then that value's
// per-value entry; null when any step finds nothing.
const ConditionCell* GetBaseMediaExcludedCondition(const ExclusiveRule* rule, uint16_t base_media_item,
                                                   DriverContext* context);

// ---------------------------------------------------------------- item nodes
// What the sheet engine's rule-node operations read of an item node.

// The node's rule (ExclusiveRule of its symbol); null.
const ExclusiveRule* GetNodeRule(const ItemNode* node);
// PickOne and PickMany nodes and the list types built on them.
int IsPickNode(const ItemNode* node);
// The node's first value record, or its single type record; null.
const void* GetNodeValueRecords(const ItemNode* node);
// The value of one of the node's value records: the value word for pick
// nodes, the first word for String nodes, else 0.
int32_t ReadValueRecordValue(const ItemNode* node, const void* record);
// The next value record of a pick node; null for other nodes.
const void* ReadNextValueRecord(const ItemNode* node, const void* record);

// The three conditions a rule holds for the item and for each value.
enum class RuleTest { kExcluded, kGreyed, kLocked };
// Some condition of that test, of the item or of one of its values, names
// an item whose change state is 1.
int RuleConditionsUseChangedItem(const ExclusiveRule* rule, RuleTest test, DriverContext* context);
// What the administrator lock says about a control's notice: the lock
// condition of the value when the rule has one for it, else the rule's own
// lock condition; -1 when the rule has neither (or there is no rule).
int GetNoticeLockState(const ItemNode* node, uint16_t value, DriverContext* context);

// ---------------------------------------------------------------- lists

// One row of the TrueType font-substitution table: face name and the device
// font that replaces it, each at most 31 characters and NUL-terminated.
struct FontTableRecord {
  char16_t face_name[32];
  char16_t device_name[32];
};
static_assert(sizeof(FontTableRecord) == 128);

// The model's default substitution table: a zero-filled array taken from
// the process heap (the caller frees it with HeapFree) holding the pairs of
// the first non-empty value record of the first FontTbl node. `count`, when
// given, receives the number of records. Null, and `count` untouched, when
// there is no such node or record or memory runs out.
FontTableRecord* CopyFontTable(int32_t* count, DriverContext* context);

// The item's value (1/1200 inch) in 0.1 mm.
int32_t GetItemValueTenthMm(ItemNumber item, DriverContext* context);

// ---------------------------------------------------------------- item nodes and dialog items

// Test flags of SelectItemNode.
inline constexpr uint32_t kSelectTestExcluded = 0x1;
inline constexpr uint32_t kSelectTestGreyed = 0x2;

// The node to use for the item: FindItemById, except for the free paper
// width and length (items 342 and 343), whose node is chosen by the rules
// with the input free-size type set to 1 (SelectItemNode, excluded test).
// That value is put into the DEVMODE field only for the question: the
// DEVMODE, change marks and pending events are left exactly as they were.
const ItemNode* GetItemNode(ItemNumber item, DriverContext* context);

// The first node of the item whose rule allows it: the item's own node when
// none of the selected tests (kSelectTest*) holds for it, else the first
// node of the node list with the same item number and values of its own
// for which none holds; null when there is none. Without test flags the
// item's node.
const ItemNode* SelectItemNode(ItemNumber item, DriverContext* context, uint32_t test_flags);

// Operations of the sheet engine over the compiled description's item
// nodes and their conditions (evaluated by the rule engine). A context
// without a description finds no node and gets the answer for "no node".

const ItemNode* FindItemNode(DriverContext* context, int16_t symbol_id);
int32_t GetValueRecordValue(const ItemNode* node, const void* record, const void** conditions);
const void* GetNextValueRecord(const ItemNode* node, const void* record);
int IsItemExcludedById(DriverContext* context, int16_t symbol_id);
int EvaluateDialogItemExcluded(DriverContext* context, const ItemNode* node, uint16_t control_id);
int EvaluateDialogItemGreyed(DriverContext* context, PageDescriptor* page, DialogItem* dialog_item);
int HasDialogItemGreyChanged(DriverContext* context, PageDescriptor* page, DialogItem* dialog_item);
int HasDialogItemExclusionChanged(DriverContext* context, PageDescriptor* page, DialogItem* dialog_item);
// The control's notice applies now.
int IsItemNoticeActive(DriverContext* context, DialogItem* dialog_item);
