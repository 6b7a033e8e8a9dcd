// Per-DLL module state: each DLL links its own copy of the settings library,
// so each keeps its own module handle.
#pragma once

#include "platform/win32.h"

// The module handle that DllMain received at process attach.
HMODULE GetDriverModule();

// The process-attach and process-detach work shared by the three DLLs.
BOOL HandleDllMain(HINSTANCE instance, DWORD reason);
