#include "code64/ui64/pages/font_substitution_pages.h"

LONG_PTR FontSubstitutionDialogHook(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/,
                                    UINT /*message*/, UINT_PTR /*wparam*/, LONG_PTR /*lparam*/,
                                    void* /*private_data*/) {
  return 0;
}

int32_t FontSubstitutionEvents(DriverContext* /*context*/, uint32_t /*event_code*/, void* /*argument*/,
                               void* /*private_data*/) {
  return 0;
}
