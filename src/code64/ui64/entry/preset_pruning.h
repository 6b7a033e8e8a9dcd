// Preset pruning and the one-time preset refresh: presets that no longer
// fit the model (a default preset whose condition options now fail, a user
// preset whose settings raise the preset selector's alert) are dropped, the
// list is rebuilt with the rest and the fitting default presets of the
// printer's default setting file are added again; once per printer, when a
// property sheet opens or its results are committed.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Modes of RefreshPresetsOnce.
inline constexpr int32_t kPresetRefreshAsk = 0;         // printing preferences: may run page 1011 first
inline constexpr int32_t kPresetRefreshCommit = 1;      // device settings committed
inline constexpr int32_t kPresetRefreshDeviceSheet = 2; // device sheet without a device query result

// 1 when the list was rebuilt and the default presets were imported again;
// 0 when there is nothing to prune against, the user cancelled (`ask`
// allows the question) or memory runs out.
int32_t PrunePresetList(DriverContext* context, uint8_t ask);
// 1 when the preset file may stay.
int32_t IsPresetFileUsable(const WCHAR* file, DriverContext* context);
// Runs pruning once per printer; 1.
int32_t RunPresetRefreshOnce(DriverContext* context, int32_t mode);
// Registers RunPresetRefreshOnce as the process's RefreshPresetsOnce
// handler (the printer-interface DLL's attach), and removes it.
void RegisterPresetRefresh();
void UnregisterPresetRefresh();
