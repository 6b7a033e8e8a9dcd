// Colours of the device: the engine halftones every colour, and colour
// transforms are made by the colour-management system for the destination
// profile the engine gives.
#pragma once

#include "platform/gdi/ddi_types.h"
#include "platform/icm/icm.h"

// Slots of Pdev::color_transforms.
inline constexpr int kColorTransformSlot = 0;
inline constexpr int kDestinationProfileSlot = 1;

ULONG DrvDitherColor(DHPDEV dhpdev, ULONG iMode, ULONG rgb, ULONG* pul);
HANDLE DrvIcmCreateColorTransform(DHPDEV dhpdev, LPLOGCOLORSPACEW pLogColorSpace, PVOID pvSourceProfile,
                                  ULONG cjSourceProfile, PVOID pvDestProfile, ULONG cjDestProfile,
                                  PVOID pvTargetProfile, ULONG cjTargetProfile, DWORD dwReserved);
BOOL DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE hcmXform);
