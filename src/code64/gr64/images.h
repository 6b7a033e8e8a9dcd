// Image transfers of the device: bits of an engine surface sent as image
// records.
#pragma once

#include <cstdint>

#include "platform/gdi/ddi_types.h"

struct Pdev;

// Row length in bytes of a surface of the format and width: the bits of a
// row rounded up to whole bytes, then to a multiple of 4; 0 for a format
// without a fixed depth or a width below 1.
uint32_t ImageStride(ULONG format, int32_t width);

// The unscaled transfer: the area of the destination rectangle (any corner
// order) taken from the source surface at the source point, sent as one
// image record.
BOOL CopyImage(Pdev* pdev, XLATEOBJ* translation, SURFOBJ* source, POINTL source_point, RECTL destination);
