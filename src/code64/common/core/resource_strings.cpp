#include "code64/common/core/resource_strings.h"

void LoadResourceString(DriverContext* /*context*/, UINT /*string_id*/, WCHAR* buffer, int capacity,
                        int /*decorate*/) {
  if (buffer == nullptr || capacity < 1) return;
  buffer[0] = 0;
  // Seam: the resource-DLL loader and the label decoration of the property
  // sheets fill the buffer; until they exist every id is one without text.
}
