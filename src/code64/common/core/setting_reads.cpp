/*
 * Reads items through the context's item table and derives the sheet's orientation from them; a
 * missing context, DEVMODE or item reads as 0.
 */
#include "code64/common/core/setting_reads.h"

#include "code64/common/core/item_access.h"
#include "item_numbers.h"

namespace {

bool IsTurningNupType(int32_t type) {
  return (type >= 1 && type <= 18) || (type >= 129 && type <= 130) || (type >= 161 && type <= 164);
}

}  // namespace

int32_t ReadSettingItem(DriverContext* context, ItemNumber item) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  const ItemDescriptor* descriptor = FindItem(context, item);
  if (descriptor == nullptr) return 0;
  return static_cast<int32_t>(ReadItemField(context, descriptor));
}

int IsEffectiveLandscape(DriverContext* context) {
  bool portrait = ReadSettingItem(context, items::dmOrientation) == 1;
  // A type counts only while its function switch is 1. N-up and duplex together invert once, not
  // twice: orientation 1 with both turning still gives 1.
  bool turned = (ReadSettingItem(context, items::tdmFuncSelectNup) == 1 &&
                 IsTurningNupType(ReadSettingItem(context, items::tdmNUPType))) ||
                (ReadSettingItem(context, items::tdmFuncSelectDuplex) == 1 &&
                 ReadSettingItem(context, items::tdmDuplexType) >= 17);
  return (turned ? portrait : !portrait) ? 1 : 0;
}
