#include "code64/common/devmode/field_handlers.h"

// Seam: the field validators and their handler table complete this; until
// then no handler runs and the items keep their values.
void RunFieldHandlers(DEVMODEW* /*devmode*/, DriverContext* /*context*/, int32_t /*mode*/) {}

// The slot papers: the ten custom sizes and the two free sizes.
int32_t IsPaperInSlotTable(int32_t paper, DriverContext* /*context*/) {
  return (paper >= 384 && paper <= 393) || paper == 256 || paper == 448 ? 1 : 0;
}
