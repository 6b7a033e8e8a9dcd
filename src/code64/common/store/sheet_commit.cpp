#include "code64/common/store/sheet_commit.h"

// Completed by the commit of the property sheets, which also stores the
// printer's DEVMODE; until then no stored DEVMODE is found and the caller
// builds the defaults.
int32_t LoadPrinterDevmode(DriverContext* /*context*/) { return 0; }
