/*
 * Answers two capability questions from the model data: the paper extent, and the stored codes of
 * a pick-one item's values that are not disabled now.
 */
#include "code64/exclude/other/capability_queries.h"

#include <vector>

#include "code64/common/core/model_tables.h"
#include "code64/common/core/paper_extent.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"

int32_t GetPaperExtent(DriverContext* context, int32_t* extent, int32_t largest) {
  int32_t width = 0;
  int32_t length = 0;
  GetModelPaperExtent(context, largest != 0, &width, &length);
  if (extent != nullptr) {
    extent[0] = width;
    extent[1] = length;
  }
  return 1;
}

// Returns the full number of enabled codes even when fewer are written: with 5 enabled and a
// capacity of 3, it writes 3 and returns 5. A null `codes` only counts. Failure is -1, and 0 is
// never returned.
int32_t ListEnabledValueCodes(DriverContext* context, int32_t* codes, int32_t capacity, ItemNumber item) {
  const ItemNode* node = GetItemNode(item, context);
  if (node == nullptr || GetItemUiType(item, context) != kUiPickOne) return -1;
  const int32_t count = GetItemValueCount(item, context);
  const void* record = GetItemValueList(item, context);
  if (count <= 0 || record == nullptr) return -1;
  // Gathered first: a list that turns out to fail leaves the caller's
  // array as it was.
  std::vector<int32_t> enabled;
  for (int32_t i = 0; record != nullptr && i < count; ++i, record = GetNextValueRecord(node, record)) {
    const auto ui_value = static_cast<uint16_t>(GetValueRecordValue(node, record, nullptr));
    const EnumNameRow* row = FindEnumNameByValue(static_cast<int16_t>(item), static_cast<int16_t>(ui_value));
    // This comes before the disabled test, so even a disabled value without a usable name row
    // fails the whole query.
    if (row == nullptr || row->kind == 0) return -1;
    if (IsValueDisabled(node, ui_value, context) != 0) continue;
    enabled.push_back(row->stored_value);
  }
  // An item whose values are all disabled counts as a failure, not an empty list.
  if (enabled.empty()) return -1;
  const auto total = static_cast<int32_t>(enabled.size());
  if (codes != nullptr) {
    for (int32_t i = 0; i < total && i < capacity; ++i) codes[i] = enabled[static_cast<size_t>(i)];
  }
  return total;
}
