#include "code64/common/store/custom_sizes.h"

// Seam: the custom-size store loads the slot from the settings ini; until it
// exists the items keep their values.
void ApplyCustomSize(DriverContext* /*context*/, int /*slot*/) {}

// Seam: the custom-paper-size page knows its controls; until it exists no
// control is one of them.
int GetFreeSizeControlLimits(DriverContext* /*context*/, const DialogItem* /*dialog_item*/, int32_t* /*maximum*/,
                             int32_t* /*minimum*/) {
  return 0;
}
