#include "code64/ui64/pages/colour_profile_pages.h"

LONG_PTR ColorProfileItemHook(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/,
                              UINT /*message*/, UINT_PTR /*wparam*/, LONG_PTR /*lparam*/, void* /*private_data*/) {
  return 0;
}
