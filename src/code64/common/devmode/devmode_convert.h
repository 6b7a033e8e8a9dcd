// DEVMODE versions and conversion: copying a DEVMODE between public and
// private sizes, and bringing a private part written by an older release up
// to the model's settings version.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// The dmSpecVersion that belongs to a DEVMODE's dmSize: 188 -> 0x320,
// 212 -> 0x400, 220 -> 0x401, another size its own dmSpecVersion; 0 for none.
uint16_t PublicDevmodeVersion(const DEVMODEW* devmode);

// Copies `source` into `destination` (a DEVMODE of the layout whose dmSize,
// dmDriverExtra and dmDriverVersion describe it and stay): the public bytes
// both have, dmSpecVersion of the destination's size, and the private part
// only when the source's dmDriverExtra is the private size and its
// dmDriverVersion the destination's. The number of bytes copied, or -1 when
// the private part was refused (the public fields are then copied) or an
// argument is missing. The source must hold dmSize + dmDriverExtra bytes.
int32_t ConvertDevModeForMerge(const DEVMODEW* source, DEVMODEW* destination);

// 0 usable, 1 convert, 2 not convertible.
int32_t CompareDriverVersions(uint32_t stored, uint32_t model);
// -1 without a DEVMODE, else CompareDriverVersions of its private settings
// version with the model's.
int32_t CheckDevmodeVersion(const DEVMODEW* devmode);

// When `devmode` is an older minor version of the model: runs the model's
// conversion rule on the context's DEVMODE and stamps the model's version
// into it; the rule's result. 0 when no conversion is due.
int32_t UpgradeDevmodeVersion(const DEVMODEW* devmode, DriverContext* context);
// 1 when the model's conversion rule ran for the steps stored + 1 .. model,
// 0 when the description has none.
int32_t ConvertDevmodeVersion(uint32_t stored, uint32_t model, DriverContext* context);
