/*
 * Answers rule and value questions by looking the item or symbol up by number and evaluating the
 * condition cells its rule links to. The item path runs from number to node to rule to per-value
 * entry, and the symbol path goes straight to the rule and leaves the test to the shared rule
 * evaluation. The two paths differ on a value outside 0 to 65535: the item path calls it disabled,
 * the symbol path does not. The resolution list is built in full first and then cut to the
 * caller's buffer.
 */
#include "code64/exclude/rules/rule_queries.h"

#include <algorithm>
#include <vector>

#include "code64/common/core/model_tables.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/resolution_list.h"
#include "code64/common/rules/rule_evaluation.h"

namespace {

constexpr int32_t kLargestValue = 0xFFFF;

// Checked before each narrowing to uint16_t. Without it 65537 would wrap to 1 and be answered from
// the entry of value 1.
bool IsValueRecordValue(int32_t value) { return value >= 0 && value <= kLargestValue; }

}  // namespace

int32_t IsItemValueAllowedById(ItemDescriptor* descriptor, ItemNumber item, uint32_t value, DriverContext* context) {
  return IsItemValueAllowed(descriptor, item, value, context, GetItemNode(item, context));
}

const ExclusiveRule* FindItemRuleById(ItemNumber item, DriverContext* context) {
  return GetNodeRule(FindItemById(item, context));
}

int32_t IsRuleValueDisabled(const ExclusiveRule* rule, int32_t value, DriverContext* context) {
  if (rule == nullptr) return 1;
  if (value == 0) return EvalCondition(LinkTarget<ConditionCell>(rule->excluded.get()), context) != 0 ? 1 : 0;
  if (!IsValueRecordValue(value)) return 1;
  // Value 0 was answered from the rule's own condition above, so an entry for 0 is not consulted
  // here.
  const PerValueEntry* entry = FindValueNode(rule, static_cast<uint16_t>(value), context);
  if (entry == nullptr) return 1;
  return EvalCondition(LinkTarget<ConditionCell>(entry->excluded.get()), context) != 0 ? 1 : 0;
}

int32_t IsItemValueDisabled(ItemNumber item, int32_t value, DriverContext* context) {
  const ExclusiveRule* rule = FindItemRuleById(item, context);
  // The null test comes first because IsRuleValueDisabled answers 1 for a null rule, which would
  // hide the -1.
  return rule != nullptr ? IsRuleValueDisabled(rule, value, context) : -1;
}

int32_t IsExclusiveRuleValueDisabled(uint16_t symbol_id, int32_t value, DriverContext* context) {
  const ExclusiveRule* rule = FindExclusiveRule(symbol_id, context);
  if (rule == nullptr) return -1;
  // A value no record can hold has no entry and no custom media: not excluded.
  if (!IsValueRecordValue(value)) return 0;
  return IsRuleValueExcluded(rule, static_cast<uint16_t>(value), context) != 0 ? 1 : 0;
}

int32_t IsExclusiveRuleValueRefused(uint16_t symbol_id, int32_t value, DriverContext* context) {
  const ExclusiveRule* rule = FindExclusiveRule(symbol_id, context);
  if (rule == nullptr) return -1;
  if (!IsValueRecordValue(value)) return 0;
  return IsRuleValueGreyed(rule, static_cast<uint16_t>(value), context) != 0 ? 1 : 0;
}

int32_t ListResolutionCodes(DriverContext* context, int32_t* output, int32_t capacity) {
  std::vector<int32_t> codes;
  const int32_t count = EnumerateResolutions(context, kResolutionCodes, codes);
  if (output != nullptr && capacity > 0) {
    // With five codes and a capacity of 2, two codes are written and the count still tells the
    // caller about five.
    std::copy_n(codes.begin(), std::min(codes.size(), static_cast<size_t>(capacity)), output);
  }
  return count;
}
