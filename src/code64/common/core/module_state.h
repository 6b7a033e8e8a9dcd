// Per-DLL module state: each DLL links its own copy of the settings library,
// so each keeps its own module handle and knows which DLL it is part of.
#pragma once

#include "platform/win32.h"

// Which driver DLL the settings library is running in; the graphics DLL
// builds lighter contexts (shared page table, no resource DLLs).
enum class DriverDllKind { kInterface, kGraphics, kConstraint };

DriverDllKind GetDriverDllKind();
void SetDriverDllKind(DriverDllKind kind);

// The two switches the shared code branches on: the graphics DLL builds
// lighter contexts; the constraint DLL serves programs that query and
// negotiate settings, so it shows no message, asks no question and runs no
// first-use installation.
bool IsGraphicsBuild();
bool IsConstraintBuild();

// The module handle that DllMain received at process attach.
HMODULE GetDriverModule();

// The process-attach and process-detach work shared by the three DLLs:
// attach keeps the module handle and prepares the cache locks; detach frees
// the parked contexts, the description cache and the locks, unless the
// process is ending (`reserved` non-null), when it leaves them.
BOOL HandleDllMain(HINSTANCE instance, DWORD reason, DriverDllKind kind, LPVOID reserved = nullptr);
