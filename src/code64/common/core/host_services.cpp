/*
 * Forwards calls from the settings code to handlers that a DLL of the driver registers, so that
 * the callers need no link to that DLL. Each slot is a process-wide plain pointer without a lock,
 * so registration has to be finished before other threads call. An empty slot turns the call into
 * a no-op or a 0.
 */
#include "code64/common/core/host_services.h"

#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/registry_values.h"
#include "platform/win32.h"

namespace {
PresetRefreshHandler g_preset_refresh = nullptr;
DeviceQueryHandler g_device_query = nullptr;
RemoteSyncHandler g_remote_sync = nullptr;
RemoteValueHandler g_remote_value = nullptr;
}  // namespace

void SetPresetRefreshHandler(PresetRefreshHandler handler) { g_preset_refresh = handler; }

void RefreshPresetsOnce(DriverContext* context, int32_t mode) {
  if (g_preset_refresh != nullptr) g_preset_refresh(context, mode);
}

void SetDeviceQueryHandler(DeviceQueryHandler handler) { g_device_query = handler; }

int32_t QueryDeviceConfigurationSilent(DriverContext* context) {
  return g_device_query != nullptr ? g_device_query(context) : 0;
}

void SetRemoteConfigHandlers(RemoteSyncHandler sync, RemoteValueHandler fetch) {
  g_remote_sync = sync;
  g_remote_value = fetch;
}

int32_t RunRemoteConfigSync(DriverContext* context, int32_t feature) {
  return g_remote_sync != nullptr ? g_remote_sync(context, feature) : 0;
}

// Without a handler the type, data and size outputs stay untouched, so a caller must look at the
// result before it reads them.
int32_t FetchRemoteValueThroughLink(HANDLE printer, const WCHAR* value_name, DWORD* type, uint8_t* data,
                                    DWORD expected_size, DWORD* size, DWORD registry_type, void* remote_link) {
  if (g_remote_value == nullptr) return 0;
  return g_remote_value(printer, value_name, type, data, expected_size, size, registry_type, remote_link);
}
