#include "code64/ui64/pages/free_size_pages.h"

LONG_PTR FreeSizeItemCallback(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/, UINT /*message*/,
             UINT_PTR /*wparam*/, LONG_PTR /*lparam*/, void* /*private_data*/) {
  return 0;
}
