#include "code64/common/store/stamp_actions.h"

int32_t StampActions(DriverContext* /*context*/, uint16_t /*action*/, void* /*private_data*/) {
  // Placeholder until the stamp editor is built.
  return 0;
}
