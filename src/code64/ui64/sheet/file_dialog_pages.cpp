// The file-dialog page test: a page is a file dialog when its flags carry
// the file-dialog bits.
#include "code64/ui64/sheet/file_dialog_pages.h"

int IsFileDialogPage(const PageDescriptor* page) {
  return page != nullptr && (page->flags & kPageFileDialogMask) != 0 ? 1 : 0;
}
