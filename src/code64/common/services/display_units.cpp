// Lengths between 1/1200 inch and the display units (0.1 mm or 0.01 inch).
// The arithmetic is 32-bit and splits each product into a whole and a
// remainder part so that ordinary lengths do not overflow; values from
// outside that still do wrap around instead of trapping.
#include <cstring>

#include "code64/common/core/item_access.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/store/custom_sizes.h"
#include "item_numbers.h"

namespace {

constexpr int32_t kBaseUnits = 1200;  // lengths are stored in 1/1200 inch
constexpr int32_t kTenthMillimetresPerInch = 254;

int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t Neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
int32_t Div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return Neg(a);
  return a / b;
}
int32_t Mod(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

int32_t ToHundredthInches(int32_t value, int32_t base) {
  int32_t step = Div(base, 100);
  return step == 0 ? 0 : Div(value, step);
}

int32_t FromHundredthInches(int32_t value, int32_t base) { return Mul(value, Div(base, 100)); }

// 1/1200 inch to the display unit and back.
int32_t ToUnit(int unit_flags, int32_t value) {
  return unit_flags == kUnitTenthMillimetre ? ToTenthMillimetres(value, kBaseUnits)
                                            : ToHundredthInches(value, kBaseUnits);
}

int32_t FromUnit(int unit_flags, int32_t value) {
  return unit_flags == kUnitTenthMillimetre ? FromTenthMillimetres(value, kBaseUnits)
                                            : FromHundredthInches(value, kBaseUnits);
}

bool IsKnownUnit(int unit_flags) { return unit_flags == kUnitTenthMillimetre || unit_flags == kUnitHundredthInch; }

// The first estimate of both rounding walks is at most two steps from the
// answer; the bound only matters for values whose arithmetic wraps.
constexpr int kMaxRoundingSteps = 16;

int CurrentUnit(DriverContext* context) { return IsMetricUnit(context) ? kUnitTenthMillimetre : kUnitHundredthInch; }

// A range in 1/1200 inch in display units, rounded inwards so that both
// ends convert back inside the range.
void RoundRangeInwards(DriverContext* context, int32_t low, int32_t high, int32_t* min, int32_t* max) {
  int32_t display_min = GetDisplayLength(context, 0, low);
  if (SetDisplayLength(context, 0, display_min) < low) display_min = Add(display_min, 1);
  int32_t display_max = GetDisplayLength(context, 0, high);
  if (SetDisplayLength(context, 0, display_max) > high) display_max = Add(display_max, -1);
  *min = display_min;
  *max = display_max;
}

}  // namespace

bool IsMetricUnit(DriverContext* context) { return GetItemValue(context, items::tdmDspUnit) == 0; }

int32_t ScaleValue(int32_t value, int32_t from_base, int32_t to_base) {
  if (from_base == 0 || to_base == 0) return 0;
  return Add(Mul(to_base, Div(value, from_base)), Div(Mul(to_base, Mod(value, from_base)), from_base));
}

int32_t ToTenthMillimetres(int32_t value, int32_t base) {
  if (base == 0) return 0;
  return Add(Mul(Div(value, base), kTenthMillimetresPerInch),
             Div(Mul(Mod(value, base), kTenthMillimetresPerInch), base));
}

int32_t FromTenthMillimetres(int32_t value, int32_t base) {
  return Add(Mul(base, Div(value, kTenthMillimetresPerInch)),
             Div(Mul(base, Mod(value, kTenthMillimetresPerInch)), kTenthMillimetresPerInch));
}

int32_t FromDisplayUnits(int unit_flags, int32_t display_value, int32_t base) {
  if (!IsKnownUnit(unit_flags)) return 0;
  // The largest even length that does not show as more than the display
  // value.
  int32_t n = FromUnit(unit_flags, display_value);
  for (int step = 0; step < kMaxRoundingSteps; ++step) {
    if (n == 0 || ((n & 1) == 0 && ToUnit(unit_flags, n) <= display_value)) break;
    n = Add(n, -1);
  }
  return ScaleValue(n, kBaseUnits, base);
}

int32_t ToDisplayUnits(int unit_flags, int32_t value, int32_t base) {
  if (!IsKnownUnit(unit_flags)) return 0;
  int32_t length = ScaleValue(value, base, kBaseUnits);
  // The smallest display value that converts back to at least the length.
  int32_t shown = ToUnit(unit_flags, length);
  for (int step = 0; step < kMaxRoundingSteps && FromUnit(unit_flags, shown) < length; ++step) {
    shown = Add(shown, 1);
  }
  return shown;
}

int32_t GetDisplayLength(DriverContext* context, ItemNumber item, int32_t value) {
  if (item != 0) value = static_cast<int32_t>(GetItemValueMapped(context, item));
  int32_t shown = ToDisplayUnits(CurrentUnit(context), value < 0 ? Neg(value) : value, kBaseUnits);
  return value < 0 ? Neg(shown) : shown;
}

int32_t SetDisplayLength(DriverContext* context, ItemNumber item, int32_t display_value) {
  int32_t length = FromDisplayUnits(CurrentUnit(context), display_value < 0 ? Neg(display_value) : display_value,
                                    kBaseUnits);
  if (display_value < 0) length = Neg(length);
  if (item != 0) SetItemValueMapped(context, item, static_cast<uint32_t>(length));
  return length;
}

bool GetFreeSizeRange(DriverContext* context, ItemNumber item, int32_t* min, int32_t* max) {
  if (context == nullptr || context->model == nullptr || min == nullptr || max == nullptr) return false;
  const ModelBlock& model = *context->model;
  if (item == items::wdmFreeSizeWidth) {
    RoundRangeInwards(context, model.custom_width_min, model.custom_width_max, min, max);
    return true;
  }
  if (item == items::wdmFreeSizeLength) {
    RoundRangeInwards(context, model.custom_length_min, model.custom_length_max, min, max);
    return true;
  }
  return false;
}

bool GetDialogItemDisplayRange(DriverContext* context, DialogItem* dialog_item, int32_t* min, int32_t* max) {
  if (dialog_item == nullptr || min == nullptr || max == nullptr) return false;
  int32_t low = 0;
  int32_t high = 0;
  if (GetFreeSizeControlLimits(context, dialog_item, &high, &low) != 0) {
    RoundRangeInwards(context, low, high, min, max);
    return true;
  }
  if (dialog_item->descriptor == nullptr) return false;
  ItemNumber item = static_cast<ItemNumber>(dialog_item->descriptor->item);
  if ((GetItemUiType(item, context) & 0xFF) != kUiNumeric) return false;
  // The Numeric type record holds the minimum at byte 16 and the maximum at
  // byte 20.
  const auto* record = static_cast<const uint8_t*>(GetItemValueList(item, context));
  if (record == nullptr) return false;
  std::memcpy(&low, record + 16, sizeof(low));
  std::memcpy(&high, record + 20, sizeof(high));
  RoundRangeInwards(context, low, high, min, max);
  return true;
}
