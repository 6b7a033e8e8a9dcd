#include "code64/common/core/host_services.h"

#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/store/registry_values.h"
#include "platform/win32.h"

// Completed by the plug-in host of the printer-interface DLL; until then no
// watermark plug-in is listed or found.
int32_t IsWatermarkPluginEnabled(DriverContext* /*context*/) { return 0; }
int32_t FindWatermarkPluginPath(DriverContext* /*context*/, char* /*path*/) { return 0; }
// Completed by the UI-control plug-in host; until then no plug-in answers.
void ProbeUiControlPlugins(DriverContext* /*context*/) {}

namespace {
PresetRefreshHandler g_preset_refresh = nullptr;
DeviceQueryHandler g_device_query = nullptr;
}  // namespace

void SetPresetRefreshHandler(PresetRefreshHandler handler) { g_preset_refresh = handler; }

void RefreshPresetsOnce(DriverContext* context, int32_t mode) {
  if (g_preset_refresh != nullptr) g_preset_refresh(context, mode);
}

void SetDeviceQueryHandler(DeviceQueryHandler handler) { g_device_query = handler; }

int32_t QueryDeviceConfigurationSilent(DriverContext* context) {
  return g_device_query != nullptr ? g_device_query(context) : 0;
}
