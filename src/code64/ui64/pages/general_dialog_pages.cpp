#include "code64/ui64/pages/general_dialog_pages.h"

LONG_PTR GeneralDialogItemHook(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/, UINT /*message*/,
             UINT_PTR /*wparam*/, LONG_PTR /*lparam*/, void* /*private_data*/) {
  return 0;
}
