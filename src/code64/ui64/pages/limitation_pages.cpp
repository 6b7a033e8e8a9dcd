#include "code64/ui64/pages/limitation_pages.h"

LONG_PTR LimitationItemHook(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/,
                            UINT /*message*/, UINT_PTR /*wparam*/, LONG_PTR /*lparam*/, void* /*private_data*/) {
  return 0;
}
