#include "code64/common/store/admin_locks.h"

int32_t LimitationActions(DriverContext* /*context*/, uint16_t /*action*/, void* /*private_data*/) {
  // Placeholder until the lock actions are built.
  return 0;
}

int32_t LimitationEvents(DriverContext* /*context*/, uint32_t /*event_code*/, void* /*argument*/,
                         void* /*private_data*/) {
  return 0;
}

const char16_t* GetHelpTopicPath(int32_t /*help_id*/) { return nullptr; }
