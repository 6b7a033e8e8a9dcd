// The drawing surface of a device: a banding bitmap in raster mode (the
// engine renders a page band by band and the driver sends each band as an
// image), a device surface in vector mode (the drawing hooks encode each
// call as page records).
#pragma once

#include <cstdint>

#include "platform/gdi/ddi_types.h"

struct Pdev;

// Lines of a band of a one-bit bitmap `width` pixels wide: about 300 KB of
// rows, rounded down to 32 lines and one 32-line step added, no more than
// the surface height.
uint32_t BandHeight(uint32_t width, uint32_t surface_height);

// The engine hooks the device takes for its surface: those asked for, as
// far as the driver has them.
FLONG SurfaceHooks(const Pdev* pdev);

HSURF DrvEnableSurface(DHPDEV dhpdev);
void DrvDisableSurface(DHPDEV dhpdev);
BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl);
BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl);
