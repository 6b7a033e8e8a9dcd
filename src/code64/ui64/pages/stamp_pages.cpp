#include "code64/ui64/pages/stamp_pages.h"

LONG_PTR StampItemHook(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/,
                       UINT /*message*/, UINT_PTR /*wparam*/, LONG_PTR /*lparam*/, void* /*private_data*/) {
  return 0;
}

int32_t StampEvents(DriverContext* /*context*/, uint32_t /*event_code*/, void* /*argument*/,
                    void* /*private_data*/) {
  return 0;
}
