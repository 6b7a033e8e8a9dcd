#include "code64/common/core/extension_modules.h"

int32_t BroadcastEvent(DriverContext* /*context*/, uint32_t /*event_code*/, void* /*argument*/) {
  // Seam: the extension-module table and its event callbacks answer here;
  // until they exist no module answers and every record keeps its value.
  return 0;
}

// Seam: the extension-module table brings the rows; until then a context
// holds none.
bool LoadExtensionCallbacks(DriverContext* context) {
  context->state->extension_modules = nullptr;
  context->state->extension_module_count = 0;
  return true;
}

void FreeExtensionCallbacks(DriverContext* /*context*/) {}
