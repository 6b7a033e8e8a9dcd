#include "code64/common/store/stamp_actions.h"

#include "code64/common/core/item_access.h"
#include "code64/common/store/quality_sets.h"
#include "item_numbers.h"

namespace {

// A rule's request to write the stamp being printed back to its place in
// the stamp list, so that what was changed in its items is kept.
constexpr uint16_t kActionSaveSelectedStamp = 327;

}  // namespace

int32_t StampActions(DriverContext* context, uint16_t action, void* /*private_data*/) {
  if (action != kActionSaveSelectedStamp) return 0;
  if (context == nullptr) return 1;
  if (GetItemValue(context, items::tdmFuncSelectWaterMark) == 0) return 1;
  const auto index = static_cast<int32_t>(GetItemValue(context, items::tdmWmID));
  // tdmWmID is unsigned: an index at or past the count names no stored stamp.
  if (index < GetStampCount(context)) SaveStamp(context, index);
  return 1;
}
