// Printer initialisation: the one pass that sets up a printer's stored
// settings when it is installed, initialised by the spooler, connected from
// a client, converted after a driver upgrade or refreshed for a client or a
// terminal-server user.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Modes of InitializePrinter.
inline constexpr int32_t kInitDriverDefault = 0;      // full installation, DEVMODE out
inline constexpr int32_t kInitRebuild = 1;            // full installation from the model defaults
inline constexpr int32_t kInitConnection = 2;         // a client's connection
inline constexpr int32_t kInitRebuildDefaults = 3;    // as 1, DEVMODE defaults first, DEVMODE out
inline constexpr int32_t kInitDefaultsOut = 4;        // as 0, DEVMODE defaults first, DEVMODE out
inline constexpr int32_t kInitInstallerIni = 5;       // as 0 on a context that loads the printer data
inline constexpr int32_t kInitUserRefresh = 6;        // as 2 for a terminal-server user's copy
inline constexpr int32_t kInitFirstConnection = 7;    // as 2 without remote configuration

// Runs the initialisation of the mode on its own context (which takes no
// DriverMutex: callers hold it where needed). `devmode_out`, when given,
// receives the DEVMODE in modes 0, 3 and 4. 1, or 0 only when the context
// cannot be created.
int32_t InitializePrinter(HANDLE printer, DEVMODEW* devmode_out, int32_t mode);
