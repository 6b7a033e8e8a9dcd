// The per-field handlers that give every DEVMODE item the description does
// not describe its default and its range.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Runs the handlers of items 35-617 over the context's items: mode 1 writes
// the defaults of fresh settings, mode 2 checks a merged DEVMODE.
void RunFieldHandlers(DEVMODEW* devmode, DriverContext* context, int32_t mode);

// 1 when the non-zero paper value is that of a custom-size or free-size
// slot (384-393, 256, 448), else 0.
int32_t IsPaperInSlotTable(int32_t paper, DriverContext* context);
