// Services the graphics DLL calls while it enables a device and starts a
// document: the DEVMODE merge of the settings library with the flags this
// DLL passes, and the plug-in list reader, declared here until the plug-in
// host owns it (until then no plug-in is listed).
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/devmode/devmode_setup.h"
#include "platform/win32.h"

// Merge flags at enable and at a document start.
inline constexpr uint32_t kMergeAtEnable = kMergeFlagsPdevEnable;
inline constexpr uint32_t kMergeAtDocument = kMergeFlagsStartDoc;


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
