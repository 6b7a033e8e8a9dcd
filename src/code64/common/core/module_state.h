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

// The module handle that DllMain received at process attach (kept by
// HandleDllMain, services/process_attach.h; null after detach).
HMODULE GetDriverModule();
void SetDriverModule(HMODULE module);
