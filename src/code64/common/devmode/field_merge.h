// Taking the fields of an incoming DEVMODE into the context's: the public
// fields under the model's checks and the private items one by one.
#pragma once

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// `destination` is the context's DEVMODE, `source` the merge's scratch copy
// of the incoming DEVMODE (GetDevmodeSize() bytes). Nothing happens when
// either is missing.
void MergePublicFields(DEVMODEW* destination, const DEVMODEW* source, DriverContext* context);
void MergePrivateFields(DEVMODEW* destination, const DEVMODEW* source, DriverContext* context);
