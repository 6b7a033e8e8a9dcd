// The process attach and detach of the three driver DLLs: attach keeps the
// module handle and prepares the cache locks, detach frees what the layers
// below keep for the process. It frees the description cache, so it sits
// above the model description.
#pragma once

#include "code64/common/core/module_state.h"

// The process-attach and process-detach work shared by the three DLLs:
// attach keeps the module handle and prepares the cache locks; detach frees
// the parked contexts, the description cache and the locks, unless the
// process is ending (`reserved` non-null), when it leaves them.
BOOL HandleDllMain(HINSTANCE instance, DWORD reason, DriverDllKind kind, LPVOID reserved = nullptr);
