// Start-up and shut-down of the printer-interface DLL.
#pragma once

#include "platform/win32.h"

// Process attach turns off the thread notifications (the DLL keeps no
// per-thread state that needs them), registers the sheet engine's runner of
// the rules' built-in functions and then does the settings library's
// attach; detach is the settings library's, after which the runner is
// unregistered. TRUE always.
BOOL HandleInterfaceDllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
