#include "code64/common/store/free_size_actions.h"

// Placeholders until the custom paper-size module is built.
int32_t FreeSizeAction(DriverContext* /*context*/, uint16_t /*action*/, void* /*private_data*/) { return 0; }
int32_t FreeSizeEventHook(DriverContext* /*context*/, uint32_t /*event_code*/, void* /*argument*/,
                          void* /*private_data*/) {
  return 0;
}
