#include "code64/common/devmode/devmode_setup.h"

// Seam: the context DEVMODE set-up (item defaults and the printer's stored
// DEVMODE) completes these; until then the items keep their values and no
// stored DEVMODE is adopted.
void SetItemDefaults(DriverContext* /*context*/) {}

void AdoptPrinterDevmode(DriverContext* /*context*/) {}
