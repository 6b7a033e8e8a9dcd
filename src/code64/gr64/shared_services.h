// Services of the settings library and of the plug-in list reader that the
// graphics DLL calls while it enables a device and starts a document. Each
// is declared here under its own name until the code that owns it lands in
// the settings library or the plug-in host; until then each gives the least
// answer that keeps the device honest (nothing merged, no flag set, no
// plug-in listed).
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// Merge flags the graphics DLL passes: the spooler's DM_IN_BUFFER with the
// graphics build's bit at enable, and the document bit at a document start.
inline constexpr uint32_t kMergeAtEnable = 0x10008;
inline constexpr uint32_t kMergeAtDocument = 0x20008;

// Merges an incoming DEVMODE (or none) into the context's own; non-zero
// on success.
int32_t MergeDevmode(DriverContext* context, const DEVMODEW* devmode, uint32_t flags);


// A plug-in of a category: its id, display name, install path (8-bit) and
// its two switches.
struct PluginEntry {
  char* id;
  char* name;
  char* install_path;
  uint32_t force_raw;
  uint32_t per_printer;
};
struct PluginList {
  uint32_t count;
  PluginEntry** entries;
};
// A list of 8-bit texts, ended by a null entry.
struct NameList {
  uint32_t count;
  char** names;
};

// The plug-ins of a category registered for a driver directory (both as
// 8-bit text); none when no source lists one or memory runs out.
PluginList* ReadPluginList(const char* category, const char* directory);
// Free a list, its entries and their texts (all process-heap blocks); a
// null list is ignored.
void FreePluginList(PluginList* list);
void FreeNameList(NameList* list);
