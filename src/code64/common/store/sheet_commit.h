// Committing the results of the property sheets, and reading back the
// DEVMODE that the printer keeps as its own.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Copies the printer's stored DEVMODE (dmSize 220, dmDriverExtra 1016) into
// the context's buffer; 1 when it was copied and is of the model and size,
// else 0.
int32_t LoadPrinterDevmode(DriverContext* context);
