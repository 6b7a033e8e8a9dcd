// Services of the property-sheet engine that later work builds. Each seam
// answers "nothing was done" or "no", never a made-up success, so that its
// callers take their failure or no-op paths until the service exists.
#include "code64/ui64/sheet/file_dialog_pages.h"

int IsFileDialogPage(const PageDescriptor* page) {
  return page != nullptr && (page->flags & kPageFileDialogMask) != 0 ? 1 : 0;
}
