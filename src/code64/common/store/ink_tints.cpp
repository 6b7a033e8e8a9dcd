/*
 * Turns an ink density and a colour code into a COLORREF, fading white towards black as the
 * density rises and then forcing the code's channels to 255.
 */
#include "code64/common/store/ink_tints.h"

#include <algorithm>

#include "platform/kernel/kernel.h"

namespace {

// The channel value c of a density, with the colour code's channels at full
// strength.
COLORREF TintOf(int32_t c, int64_t colour_code) {
  const auto grey = static_cast<BYTE>(std::clamp(c, 0, 255));
  BYTE red = grey;
  BYTE green = grey;
  BYTE blue = grey;
  switch (colour_code) {
    case 1: red = 255; break;
    case 2: green = 255; break;
    case 3: blue = 255; break;
    case 4: green = blue = 255; break;
    case 5: red = blue = 255; break;
    case 6: red = green = 255; break;
    default: break;
  }
  return RGB(red, green, blue);
}

}  // namespace

COLORREF StampTint(int64_t density, int64_t colour_code) {
  const auto percent = static_cast<int>(std::clamp<int64_t>(density, 0, 100));
  // MulDiv rounds to nearest: density 30 gives 255 * 70 / 100 = 178.5, so 179, and code 1 makes
  // that RGB(255, 179, 179).
  return TintOf(MulDiv(255, 100 - percent, 100), colour_code);
}

COLORREF CopyPatternTint(int64_t density, int64_t colour_code) {
  const auto level = static_cast<int>(std::clamp<int64_t>(density, 0, 5));
  return TintOf(MulDiv(255, 5 - level, 5), colour_code);
}
