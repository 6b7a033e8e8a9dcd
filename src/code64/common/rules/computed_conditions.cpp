#include "code64/common/rules/computed_conditions.h"

#include "code64/common/core/item_access.h"
#include "item_numbers.h"

namespace {

bool IsTurningNupType(int32_t type) {
  return (type >= 1 && type <= 18) || (type >= 129 && type <= 130) || (type >= 161 && type <= 164);
}

int32_t Value(DriverContext* context, ItemNumber item) {
  return static_cast<int32_t>(GetItemValue(context, item));
}

}  // namespace

int IsEffectiveLandscape(DriverContext* context) {
  bool portrait = Value(context, items::dmOrientation) == 1;
  bool turned = (Value(context, items::tdmFuncSelectNup) == 1 && IsTurningNupType(Value(context, items::tdmNUPType))) ||
                (Value(context, items::tdmFuncSelectDuplex) == 1 && Value(context, items::tdmDuplexType) >= 17);
  return (turned ? portrait : !portrait) ? 1 : 0;
}

// Seam: the model's finishing, feed, paper and custom-media tests complete
// this; until they exist no computed condition holds.
int32_t GetComputedCondition(DriverContext* /*context*/, uint16_t /*item*/) { return 0; }

// Seam: the colour-profile and general pages' computed items complete this;
// until they exist no module answers.
int32_t GetModuleComputedItem(DriverContext* /*context*/, uint16_t /*item*/) { return 0; }
