// Services of the printer-interface DLL's host and property-sheet engine
// that the settings library calls: the help-file language, the plug-in
// states the merge refreshes, the job items of the job-control plug-in and
// the user-code provider (switched off in this system).
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/job_control_host.h"
#include "code64/common/core/language_services.h"

// The help-file languages (GetLanguageFromDriverHelpFile,
// GetLanguageFromHelpFileName) are language services.

// The security-watermark plug-in: listed in the printer's data, and found
// with an install path (copied into `path` when given).
int32_t IsWatermarkPluginEnabled(DriverContext* context);
int32_t FindWatermarkPluginPath(DriverContext* context, char* path);
// Asks the UI-control plug-ins for their copy-guard and watermark
// capabilities.
void ProbeUiControlPlugins(DriverContext* context);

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
// the common area asks for when an incoming DEVMODE wants the device asked.
// The query is the printer-interface DLL's: it registers its handler for
// the process; without one (the graphics and constraint DLLs) no device is
// asked and the answer is 0.
int32_t QueryDeviceConfigurationSilent(DriverContext* context);
using DeviceQueryHandler = int32_t (*)(DriverContext* context);
// Null unregisters.
void SetDeviceQueryHandler(DeviceQueryHandler handler);

// The user-code steps (RefreshUserCodeProvider, LoadUserCodeSettings ...)
// are the user-code store's (store/user_codes.h).
