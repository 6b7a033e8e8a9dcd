// Services of the printer-interface DLL's host and property-sheet engine
// that the settings library calls: the help-file language, the plug-in
// states the merge refreshes, the job items of the job-control plug-in and
// the user-code provider (switched off in this system).
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/language_services.h"

// The help-file languages (GetLanguageFromDriverHelpFile,
// GetLanguageFromHelpFileName) are language services.

// The watermark plug-in's state (IsWatermarkPluginEnabled,
// FindWatermarkPluginPath) and the UI-control probe (ProbeUiControlPlugins)
// that the merge refreshes are the plug-in registry's (plugin_registry.h).

// Job-item mask of the merge's read from the job-control plug-in.
inline constexpr uint32_t kMergeJobItemMask = 30879;
// The merge reads the masked job items with ReadJobItemsOnce
// (job_control_host.h).

// Once per printer prunes the stored presets (mode 0 may first ask the
// user, 1 and 2 do not); the callers rely on no result. The one-time
// preset refresh is the printer-interface DLL's: it registers its handler
// for the process; without one (the graphics and constraint DLLs) nothing
// is refreshed.
void RefreshPresetsOnce(DriverContext* context, int32_t mode);
using PresetRefreshHandler = int32_t (*)(DriverContext* context, int32_t mode);
// Null unregisters.
void SetPresetRefreshHandler(PresetRefreshHandler handler);

// The silent device query (QueryDeviceConfiguration without a window) that
// the common area asks for when an incoming DEVMODE wants the device asked,
// and the settings API's device refresh. The printer-interface DLL and the
// constraint DLL each register their own handler for the process; without
// one (the graphics DLL) no device is asked and the answer is 0.
int32_t QueryDeviceConfigurationSilent(DriverContext* context);
using DeviceQueryHandler = int32_t (*)(DriverContext* context);
// Null unregisters.
void SetDeviceQueryHandler(DeviceQueryHandler handler);

// Remote configuration: the download exchange that printer initialisation
// asks for through SyncRemoteConfiguration (model_tables.h; feature 0 or 7)
// and the read of one printer-data value through a remote-configuration
// link that the printer-data loader makes while it loads remotely. Both are
// the printer-interface DLL's: it registers its handlers for the process;
// without them (the graphics and constraint DLLs) nothing is downloaded and
// no value is read (answers 0).
int32_t RunRemoteConfigSync(DriverContext* context, int32_t feature);
int32_t FetchRemoteValueThroughLink(HANDLE printer, const WCHAR* value_name, DWORD* type, uint8_t* data,
                                    DWORD expected_size, DWORD* size, DWORD registry_type, void* remote_link);
using RemoteSyncHandler = int32_t (*)(DriverContext* context, int32_t feature);
using RemoteValueHandler = int32_t (*)(HANDLE printer, const WCHAR* value_name, DWORD* type, uint8_t* data,
                                       DWORD expected_size, DWORD* size, DWORD registry_type, void* remote_link);
// Nulls unregister.
void SetRemoteConfigHandlers(RemoteSyncHandler sync, RemoteValueHandler fetch);

// The user-code steps (RefreshUserCodeProvider, LoadUserCodeSettings ...)
// are the user-code store's (store/user_codes.h).
