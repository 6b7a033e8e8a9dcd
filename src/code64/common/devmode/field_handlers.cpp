#include "code64/common/devmode/field_handlers.h"

// Seam: the field validators and their handler table complete this; until
// then no handler runs and the items keep their values.
void RunFieldHandlers(DEVMODEW* /*devmode*/, DriverContext* /*context*/, int32_t /*mode*/) {}
