#include "code64/gr64/job_identity.h"

// Completed by the job-control plug-in host; until then no connection is
// opened and the items keep the values the settings gave them.
int32_t QueryJobIdentity(DriverContext* /*context*/, HANDLE /*printer*/, DWORD /*job_id*/, uint32_t /*item_mask*/) {
  return 0;
}
