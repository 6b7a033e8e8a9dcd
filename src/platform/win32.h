// The Win32 interface of the stand-in platform, as the driver code uses it:
// the counterpart of windows.h and winspool.h.
#pragma once

#include "platform/base/types.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/files.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/processes.h"
#include "platform/kernel/virtual_memory.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"
#include "platform/user/property_sheets.h"
#include "platform/gdi/gdi32.h"
