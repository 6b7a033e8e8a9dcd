// Setting up a context's working DEVMODE from the model's defaults and the
// printer's stored DEVMODE.
#pragma once

#include "code64/common/core/driver_context.h"

// Every item of the context := its model default, with the private header
// and the items whose defaults come from the environment.
void SetItemDefaults(DriverContext* context);
// Copies the printer's stored DEVMODE over the context's when it is current
// and of the same sizes and driver version.
void AdoptPrinterDevmode(DriverContext* context);
