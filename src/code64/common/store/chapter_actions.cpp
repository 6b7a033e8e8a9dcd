#include "code64/common/store/chapter_actions.h"

// Placeholders until the chapter pages are built.
int32_t ChapterAction(DriverContext* /*context*/, uint16_t /*action*/, void* /*private_data*/) { return 0; }
int32_t ChapterEventHook(DriverContext* /*context*/, uint32_t /*event_code*/, void* /*argument*/,
                         void* /*private_data*/) {
  return 0;
}
