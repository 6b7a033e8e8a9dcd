#include "code64/common/services/process_attach.h"

#include "code64/common/core/context_cache.h"
#include "code64/common/model/description_cache.h"

BOOL HandleDllMain(HINSTANCE instance, DWORD reason, DriverDllKind kind, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      SetDriverModule(instance);
      SetDriverDllKind(kind);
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
      SetDriverModule(nullptr);
      break;
    default:
      break;
  }
  return TRUE;
}
