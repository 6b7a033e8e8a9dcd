// The ink of a stamp and of the anti-copy pattern: the grey of a density,
// or a colour code's channels at full strength over it. The previews of
// the sheets and the printed page use the same tints.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi32.h"

// Colour codes: 1 red, 2 green, 3 blue, 4 cyan, 5 magenta, 6 yellow; any
// other keeps the grey of the density.
// The stamp's ink at a density of 0-100 percent, the anti-copy pattern's at
// a density of 0-5; a density out of range counts as the nearest limit.
COLORREF StampTint(int64_t density, int64_t colour_code);
COLORREF CopyPatternTint(int64_t density, int64_t colour_code);
