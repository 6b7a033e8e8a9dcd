// The plug-in registry of the printer package: plug-in DLLs registered per
// category in HKLM "Software\ORVEX\TqdxPlugins\<category>" and in the list
// file "TQDXPLUG.ini" of a driver directory. One reader serves every DLL of
// the driver: the graphics DLL's output filters, the interface DLL's
// watermark page and the UI-control probe of the DEVMODE merge.
//
// Lists are process-heap blocks, every text and array a block of its own,
// so that whoever holds a list frees it with FreePluginList / FreeNameList.
#pragma once

#include <cstdint>

#include "code64/common/core/plugin_hosts.h"
#include "platform/modules/plugins/plugin_interfaces.h"
#include "platform/win32.h"

struct DriverContext;

// The categories the driver reads: the interface DLL's watermark page and
// UI-control plug-ins, and the graphics DLL's output filters.
inline constexpr char kWatermarkPluginCategory[] = "FawroUI";
inline constexpr char kUiControlPluginCategory[] = "UIControl";
inline constexpr char kOutputFilterPluginCategory[] = "iTQDXFilter";
// The security-watermark plug-in's fixed id, the same in printer data, the
// registry and the list file.
inline constexpr char kWatermarkPluginId[] = "com.orvex.tqdx.watermark";
// The list file of a driver directory.
inline constexpr char kPluginListFileName[] = "TQDXPLUG.ini";

// The longest id, name or install path taken, in characters.
inline constexpr size_t kMaxPluginTextChars = 250;
// The most ids a source lists, and the most enabled ids read from printer
// data: a larger "Count" or "PluginIDCount" is cut to this.
inline constexpr uint32_t kMaxPluginIds = 256;

// A plug-in of a category: its id, display name and install path (8-bit;
// name and path may be null) and its two switches.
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
// A list of 8-bit texts: `count` slots, any of which may be null.
struct NameList {
  uint32_t count;
  char** names;
};

// The plug-ins of `category` for the driver directory `directory` (both
// 8-bit; the directory without its trailing backslash): the registry's
// subkeys in enumeration order, then the list file's ids in their order;
// an id registered in both places (compared without regard to case) is
// listed once, from the registry. The registry is read with KEY_READ, so
// every user sees the plug-ins. A list-file install path is the directory,
// "\" and the file's "InstallPath", which must stay inside the directory
// (no "..", ":" or leading "\" or "/"; otherwise the entry has no path).
// Null when neither source lists an id, without category or directory, or
// when memory runs out.
PluginList* ReadPluginList(const char* category, const char* directory);
// Free a list, its entries and their texts; null is ignored.
void FreePluginList(PluginList* list);
void FreeNameList(NameList* list);

// The security-watermark plug-in's id is among the printer's enabled ids
// (printer data "PluginIDCount" and "PluginID%d", compared exactly).
int32_t IsWatermarkPluginEnabled(DriverContext* context);
// The watermark plug-in is listed under "FawroUI" for the driver directory
// with an install path; the path is copied into `path` (260 bytes) when
// one is given.
int32_t FindWatermarkPluginPath(DriverContext* context, char* path);
// The driver directory as 8-bit text in `buffer` (`size` bytes), without
// its trailing backslash; false when it cannot be converted whole.
bool GetPluginDirectory(DriverContext* context, char* buffer, size_t size);

// Asks every UI-control plug-in, in list order, for the copy-guard and
// watermark capabilities (each capability only until one plug-in reports
// it) and sets tdmFunc2SelectUICtrlCopyGuard / tdmFunc2SelectUICtrlWaterMark;
// a reported capability also clears the driver's own function
// (tdmFuncSelectCopyProtect / tdmFuncSelectWaterMark).
void ProbeUiControlPlugins(DriverContext* context);

// Printer data "QCapability" (REG_DWORD) := *value; the write's result (1
// success, 0 failure or without a value).
int32_t WriteQCapability(HANDLE printer, const DWORD* value);
