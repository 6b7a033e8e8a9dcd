#include "code64/ui64/pages/chapter_pages.h"

LONG_PTR ChapterItemHook(DriverContext* /*context*/, PageDescriptor* /*page*/, DialogItem* /*control*/, UINT /*message*/,
             UINT_PTR /*wparam*/, LONG_PTR /*lparam*/, void* /*private_data*/) {
  return 0;
}
