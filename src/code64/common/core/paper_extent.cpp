/*
 * Converts the model's fixed extents from 1/1200 inch to tenths of a millimetre, then bounds them
 * by the custom-size ranges while the display unit is metric.
 */
#include "code64/common/core/paper_extent.h"

#include "code64/common/core/item_access.h"
#include "item_numbers.h"

namespace {

// Lengths are kept in 1/1200 inch.
constexpr int32_t kBaseUnits = 1200;

int32_t ClampTo(DriverContext* context, ItemNumber item, int32_t value) {
  int32_t low = 0;
  int32_t high = 0;
  // Without a range the value passes through unchanged.
  if (!GetFreeSizeRange(context, item, &low, &high)) return value;
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace

void GetModelPaperExtent(DriverContext* context, bool largest, int32_t* width, int32_t* length) {
  // For example, 3022/1200 inch is about 64 mm, so roughly 640 tenths.
  int32_t w = ToDisplayUnits(kUnitTenthMillimetre, largest ? kCapsLargestWidth : kCapsSmallestWidth, kBaseUnits);
  int32_t l = ToDisplayUnits(kUnitTenthMillimetre, largest ? kCapsLargestLength : kCapsSmallestLength, kBaseUnits);
  if (IsMetricUnit(context)) {
    w = ClampTo(context, items::wdmFreeSizeWidth, w);
    l = ClampTo(context, items::wdmFreeSizeLength, l);
  }
  // Either output pointer may be null.
  if (width != nullptr) *width = w;
  if (length != nullptr) *length = l;
}
