// Preset pruning: presets that no longer fit the model (a shipped default
// preset whose condition options now fail, a preset whose settings raise
// the preset selector's alert) are dropped, the list is rebuilt with the
// rest and the fitting default presets of the printer's default setting
// file are added again. The printer-interface DLL's refresh and preset page
// run it, and the driver settings API of the constraint DLL.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Message 10017 (OK/Cancel): drop the presets that no longer fit?
inline constexpr UINT kMessageDropPresets = 10017;

// With presets to drop and `ask` set, the printer-interface DLL first asks
// (message 10017, asked with AskStoreQuestion) and keeps the list on
// Cancel. The printer-interface and graphics DLLs answer 1 when the list
// was rebuilt and the default presets were imported again, 0 when there is
// nothing to prune against (no usable default setting file or list), the
// user cancelled or memory runs out. The constraint DLL never asks (`ask`
// is ignored: it drops as if the user had agreed) and answers the number
// of presets the list then holds.
int32_t PrunePresetList(DriverContext* context, uint8_t ask);
// 1 when the preset file may stay.
int32_t IsPresetFileUsable(const WCHAR* file, DriverContext* context);
