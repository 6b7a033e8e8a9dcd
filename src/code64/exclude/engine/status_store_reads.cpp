/*
 * Collects the items that a set of one status must read afresh from the store, by walking the
 * compiled rules. StoredFieldsTouchedBySet lists the status's own items and its follow-up items,
 * then feeds the rule of each such item on the description's node list to a ReadItems, which picks
 * out the item numbers in conditions and assignments and returns them sorted. The walk goes one
 * level deep: rules of items found this way are not followed. SetReloadsEveryStoredField answers
 * the coarser question and is the one that obeys the process-wide switch; the list is the same
 * whether narrowing is on or off.
 */
#include "code64/exclude/engine/status_store_reads.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>

#include "code64/common/model/compiled_format.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"

namespace {

std::atomic<bool> g_narrowed{true};

// The judge hook whose value the rule engine computes from stored fields.
constexpr uint16_t kFirstCoreJudgeHook = 1507;
constexpr uint16_t kLastCoreJudgeHook = 1538;
// The cells a compiled condition may hold; a longer run has no end cell.
constexpr size_t kCellLimit = size_t{1} << 16;

// Links are little-endian 64-bit values inside the compiled data. The chain walks below treat a
// null target as the end of the list, so an absent condition or list is simply skipped.
template <typename T>
const T* Target(const LittleEndian<uint64_t>& link) {
  return LinkTarget<T>(link.get());
}

// The items a set runs the actions of beyond the status's own items.
std::vector<ItemNumber> FollowUpItems(int32_t id) {
  switch (id) {
    case 3:
      return {items::tdmMediaType, items::wdmUIStart};
    case 11:
      return {items::tdmScaleType, items::tdmScaleV, items::tdmScaleH};
    case 14:
      return {items::tdmNUPPOSTKind, items::tdmNUPType};
    case 15:
      return {items::tdmDuplexType};
    case 19:
      return {items::tdmSortType};
    case 20:
      return {items::tdmStapleType};
    case 21:
      return {items::tdmPunchType};
    case 35:
      return {items::tdmPlaneUseCMYKMagenta, items::tdmPlaneUseCMYKYellow, items::tdmPlaneUseCMYKBlack};
    case 51:
      return {items::tdmFoldType};
    case 79:
      return {items::tdmFunc2SelectFoldingPunch, items::tdmFunc2SelectFoldingCorner, items::tdmFoldingType,
              items::tdmFoldingLongFanType, items::tdmFoldingCustomType, items::tdmFoldingProgramType};
    case 80:
      return {items::tdmPerfectBindPos};
    case 81:
      return {items::tdmFunc2SelectCutForeEdge};
    case 82:
      return {items::tdmFuncSelectFold};
    default:
      return {};
  }
}

// Gathers item numbers in any order and with repeats. Sorted moves the vector out, so call it
// once, after the last Add.
class ReadItems {
 public:
  void Add(ItemNumber item) {
    if (item == 0) return;
    items_.push_back(item);
    // The hook's value comes from stored fields the description never names.
    if (item >= kFirstCoreJudgeHook && item <= kLastCoreJudgeHook) {
      for (const ItemNumber read : {items::tdmFrontFunc, items::tdmAPIUseFlag, items::tdmJobclasp,
                                    items::tdmPreviewPrint, items::tdmPLInstalled}) {
        items_.push_back(read);
      }
    }
  }
  void AddCondition(const ConditionCell* cell) {
    // Condition cells lie side by side in memory, unlike the linked entries, so the walk stops at
    // the end marker or at the cap of 65,536 cells.
    for (size_t i = 0; cell != nullptr && i < kCellLimit; ++i, ++cell) {
      const int16_t kind = cell->kind.get();
      // Both kind and value are tested, because an item cell may carry the same number as the end
      // operator.
      if (kind == kCellOperator && cell->value.get() == kOpEnd) return;
      if (kind == kCellItem) Add(static_cast<ItemNumber>(cell->value.get()));
    }
  }
  void AddTransacts(const TransactEntry* entry) {
    for (; entry != nullptr; entry = Target<TransactEntry>(entry->next)) {
      AddCondition(Target<ConditionCell>(entry->condition));
      for (const AssignmentEntry* assignment = Target<AssignmentEntry>(entry->assignments); assignment != nullptr;
           assignment = Target<AssignmentEntry>(assignment->next)) {
        if (assignment->target_is_page.get() != 1) Add(static_cast<ItemNumber>(assignment->target.get()));
      }
    }
  }
  void AddRule(const ExclusiveRule* rule) {
    if (rule == nullptr) return;
    AddCondition(Target<ConditionCell>(rule->excluded));
    AddCondition(Target<ConditionCell>(rule->greyed));
    AddCondition(Target<ConditionCell>(rule->lock));
    // The asked value is not known here, so the conditions of every value entry are collected, not
    // just those of one value.
    for (const PerValueEntry* entry = Target<PerValueEntry>(rule->per_value); entry != nullptr;
         entry = Target<PerValueEntry>(entry->next)) {
      AddCondition(Target<ConditionCell>(entry->excluded));
      AddCondition(Target<ConditionCell>(entry->greyed));
      AddCondition(Target<ConditionCell>(entry->lock));
    }
    for (const AlertEntry* alert = Target<AlertEntry>(rule->alerts); alert != nullptr;
         alert = Target<AlertEntry>(alert->next)) {
      AddCondition(Target<ConditionCell>(alert->condition));
      for (const AlertActionEntry* action = Target<AlertActionEntry>(alert->actions); action != nullptr;
           action = Target<AlertActionEntry>(action->next)) {
        AddTransacts(Target<TransactEntry>(action->transacts));
      }
    }
    AddTransacts(Target<TransactEntry>(rule->transacts1));
    AddTransacts(Target<TransactEntry>(rule->transacts2));
  }

  std::vector<ItemNumber> Sorted() {
    // unique drops only neighbouring repeats, so the sort must come first: 7, 3, 7 becomes 3, 7, 7
    // and then 3, 7.
    std::sort(items_.begin(), items_.end());
    items_.erase(std::unique(items_.begin(), items_.end()), items_.end());
    return std::move(items_);
  }

 private:
  std::vector<ItemNumber> items_;
};

}  // namespace

std::vector<ItemNumber> StoredFieldsTouchedBySet(DriverContext* context, const StatusItemRow* row) {
  ReadItems reads;
  if (row == nullptr) return {};
  std::vector<ItemNumber> own;
  own.push_back(row->primary_item);
  for (const ItemNumber item : row->dependent_items) {
    // The first 0 ends the dependent items; anything after it in the array is ignored.
    if (item == 0) break;
    own.push_back(item);
  }
  for (const ItemNumber item : FollowUpItems(row->id)) own.push_back(item);
  for (const ItemNumber item : own) reads.Add(item);
  // Without a description there are no rules to walk, and the result is just the status's own and
  // follow-up items, plus the fields behind any judge hook among them.
  if (context != nullptr && context->description != nullptr) {
    for (const ItemNode* node = LinkTarget<ItemNode>(context->description->node_list); node != nullptr;
         node = LinkTarget<ItemNode>(node->next)) {
      const auto item = static_cast<ItemNumber>(node->item.get());
      if (item != 0 && std::find(own.begin(), own.end(), item) != own.end()) reads.AddRule(GetNodeRule(node));
    }
  }
  return reads.Sorted();
}

bool SetReloadsEveryStoredField(int32_t id) {
  // With narrowing off the answer is true for every status, whatever the list below says.
  if (!g_narrowed.load()) return true;
  switch (id) {
    case 1:   // a setting file
    case 10:  // the job type and its texts
    case 16:  // the stamp definitions
    case 17:  // the stamp choice
    case 26:  // the user id
    case 50:  // the extended commands
    case 56:  // a preset
    case 57:  // the preview, kept in the settings ini too
    case 59:  // the authentication user
    case 60:  // the authentication mode
    case 67:  // the chapters
    case 262: // the quality sets
      return true;
    default:
      return (id >= 29 && id <= 33) || (id >= 76 && id <= 78);  // the action word
  }
}

void SetNarrowedStoreReads(bool on) { g_narrowed.store(on); }
bool NarrowedStoreReads() { return g_narrowed.load(); }
