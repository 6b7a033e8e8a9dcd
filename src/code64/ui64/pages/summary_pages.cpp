#include "code64/ui64/pages/summary_pages.h"

void ComposeSettingsSummary(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/) {}

LONG_PTR SettingsSummaryHook(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/,
                             UINT /*message*/, UINT_PTR /*wparam*/, LONG_PTR /*lparam*/, void* /*private_data*/) {
  return 0;
}
