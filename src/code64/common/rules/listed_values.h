// The walk over the values of a list item in the compiled model
// description that the capability lists and the resolution enumeration
// share: each value in list order with its row of the enumerated names,
// leaving out the values the rules exclude now.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"

// One value of a list item as the walk hands it on.
struct ListedValue {
  const void* record;
  uint16_t ui_value;
  const EnumNameRow* row;
};

// Walks the value records of the item's node in list order and hands each
// value the rules do not exclude (every value with `show_excluded`) to
// `visit`, which answers false to fail the walk. Every value needs a named
// row of the enumerated names, shown or not: without one the walk fails.
template <typename Visit>
bool WalkListValues(DriverContext* context, ItemNumber item, const ItemNode* node, bool show_excluded,
                    Visit&& visit) {
  const int32_t count = GetItemValueCount(item, context);
  const void* record = GetItemValueList(item, context);
  for (int32_t i = 0; record != nullptr && i < count; ++i, record = GetNextValueRecord(node, record)) {
    const auto ui_value = static_cast<uint16_t>(GetValueRecordValue(node, record, nullptr));
    const EnumNameRow* row = FindEnumNameByValue(static_cast<int16_t>(item), static_cast<int16_t>(ui_value));
    if (row == nullptr || row->name == nullptr || row->name[0] == 0) return false;
    if (!show_excluded && IsValueDisabled(node, ui_value, context) != 0) continue;
    if (!visit(ListedValue{record, ui_value, row})) return false;
  }
  return true;
}
