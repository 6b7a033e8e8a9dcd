// The model's smallest and largest paper, as the device capabilities of
// both the printer-interface DLL and the constraint DLL report it: in
// tenths of a millimetre, kept within the custom-size limits.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Paper extents of the model in 1/1200 inch.
inline constexpr int32_t kCapsSmallestWidth = 3022;
inline constexpr int32_t kCapsSmallestLength = 6600;
inline constexpr int32_t kCapsLargestWidth = 10204;
inline constexpr int32_t kCapsLargestLength = 20408;

// The largest (or smallest) paper width and length in tenths of a
// millimetre. While the context's display unit is metric the width is
// clamped to the range GetFreeSizeRange gives for wdmFreeSizeWidth and the
// length to the one for wdmFreeSizeLength: those ranges are in the display
// unit, so they bound tenths of a millimetre only then.
void GetModelPaperExtent(DriverContext* context, bool largest, int32_t* width, int32_t* length);
