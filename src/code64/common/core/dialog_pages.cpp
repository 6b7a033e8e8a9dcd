// The static page table of the model template.
#include "code64/common/core/dialog_pages.h"

namespace {

// Empty until the property-sheet engine supplies its 82 pages and their
// dialog items; contexts copy whatever this table holds.
constinit const PageTable kStaticPageTable = {0, nullptr};

}  // namespace

const PageTable* GetStaticPageTable() { return &kStaticPageTable; }
