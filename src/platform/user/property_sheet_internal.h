// What the common property-sheet host needs of the sheet beyond its
// exported calls.
#pragma once

#include "platform/user/property_sheets.h"

namespace standin::ui::detail {

// True for a page handle that CreatePropertySheetPageW made and that is not
// freed yet.
bool IsLivePropertySheetPage(HPROPSHEETPAGE page);

}  // namespace standin::ui::detail
