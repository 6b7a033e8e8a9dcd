// The refresh gate the entry points pass before they work with a printer,
// and the rename handling that runs when a printer's name changed.
//
// Until the installation services keep a printer's settings current, the
// gate answers 1 only where there is nothing to refresh: a local printer
// outside a shared (terminal-server) environment; for a printer reached
// through a server, or on a shared system, it answers 0.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Flags of RefreshPrinterSetup: bit 0 asks for a full refresh (the entry
// gates); 0 is the device capabilities' lighter question.
inline constexpr int32_t kRefreshFull = 1;

// 1 when the printer's stored settings are current and the entry point may
// go on; `info` is the printer's PRINTER_INFO_2 when the caller has it.
int32_t RefreshPrinterSetup(HANDLE printer, int32_t flags, const PRINTER_INFO_2W* info);
// The gate of the entry points that hold no printer information.
int32_t RefreshPrinterSetupByHandle(HANDLE printer);
// Brings the stored settings of a renamed printer under its new name; 1
// when something was moved.
int32_t HandlePrinterRename(DriverContext* context);
// Takes the settings a remote-configuration service distributes.
void ApplyRemoteConfiguration(DriverContext* context);
