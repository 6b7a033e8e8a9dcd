// Services the graphics DLL calls while it enables a device and starts a
// document: the DEVMODE merge of the settings library with the flags this
// DLL passes, and the plug-in list reader of the settings library
// (ReadPluginList, FreePluginList, FreeNameList), shared with the
// printer-interface DLL.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/store/plugin_registry.h"
#include "platform/win32.h"

// Merge flags at enable and at a document start.
inline constexpr uint32_t kMergeAtEnable = kMergeFlagsPdevEnable;
inline constexpr uint32_t kMergeAtDocument = kMergeFlagsStartDoc;

