#include "code64/common/devmode/common_area.h"

// Completed by the common-area reader and writer; until then no common area
// is applied and the DEVMODE stays as it is.
int32_t ApplyCommonArea(DriverContext* context, DEVMODEW* /*devmode*/) { return context != nullptr ? 1 : 0; }
