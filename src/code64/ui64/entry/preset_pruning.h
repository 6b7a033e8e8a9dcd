// The one-time preset refresh: once per printer, when a property sheet
// opens or its results are committed, the stored presets are pruned
// (PrunePresetList of the settings store) after the installable options
// were confirmed.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/preset_pruning.h"

// Modes of RefreshPresetsOnce.
inline constexpr int32_t kPresetRefreshAsk = 0;         // printing preferences: may run page 1011 first
inline constexpr int32_t kPresetRefreshCommit = 1;      // device settings committed
inline constexpr int32_t kPresetRefreshDeviceSheet = 2; // device sheet without a device query result

// Runs pruning once per printer; 1.
int32_t RunPresetRefreshOnce(DriverContext* context, int32_t mode);
// Registers RunPresetRefreshOnce as the process's RefreshPresetsOnce
// handler (the printer-interface DLL's attach), and removes it.
void RegisterPresetRefresh();
void UnregisterPresetRefresh();
