// The common settings area ("QCOMMON") of the private DEVMODE: the settings
// that other drivers of the family understand, applied to an incoming
// DEVMODE when it carries them.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// Applies the common area of `devmode` (the merge's scratch copy of an
// incoming DEVMODE) to it; sets bit 0x40000000 of the context's merge flags
// when an area was applied. 1 done or nothing to do, 0 when a device query
// or an allocation failed.
int32_t ApplyCommonArea(DriverContext* context, DEVMODEW* devmode);
