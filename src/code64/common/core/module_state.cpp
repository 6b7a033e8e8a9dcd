/*
 * Holds the module handle and DLL kind in plain globals without locking; until the setters run
 * they read as null and the interface DLL.
 */
#include "code64/common/core/module_state.h"

namespace {
HMODULE g_module = nullptr;
DriverDllKind g_kind = DriverDllKind::kInterface;
}  // namespace

DriverDllKind GetDriverDllKind() { return g_kind; }
void SetDriverDllKind(DriverDllKind kind) { g_kind = kind; }
bool IsGraphicsBuild() { return g_kind == DriverDllKind::kGraphics; }
bool IsConstraintBuild() { return g_kind == DriverDllKind::kConstraint; }

HMODULE GetDriverModule() { return g_module; }
void SetDriverModule(HMODULE module) { g_module = module; }
