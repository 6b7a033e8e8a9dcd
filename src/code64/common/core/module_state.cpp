#include "code64/common/core/module_state.h"

#include "code64/common/core/context_cache.h"
#include "code64/common/model/description_cache.h"

namespace {
HMODULE g_module = nullptr;
DriverDllKind g_kind = DriverDllKind::kInterface;
}  // namespace

DriverDllKind GetDriverDllKind() { return g_kind; }
void SetDriverDllKind(DriverDllKind kind) { g_kind = kind; }
bool IsGraphicsBuild() { return g_kind == DriverDllKind::kGraphics; }
bool IsConstraintBuild() { return g_kind == DriverDllKind::kConstraint; }

HMODULE GetDriverModule() { return g_module; }

BOOL HandleDllMain(HINSTANCE instance, DWORD reason, DriverDllKind kind, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      g_module = instance;
      g_kind = kind;
      InitDriverLocks();
      break;
    case DLL_PROCESS_DETACH:
      // A process that is ending (a non-null `reserved`) takes its memory
      // back by itself; freeing would wait on DriverMutex and call the
      // spooler from the loader, where another process holding the mutex
      // would hang the exit.
      if (reserved != nullptr) break;
      // Every parked context first (freeing one may still read its image),
      // then the description cache, then the locks.
      ReleaseAgedContexts(true);
      FreeDescriptionCache();
      DeleteDriverLocks();
      g_module = nullptr;
      break;
    default:
      break;
  }
  return TRUE;
}
