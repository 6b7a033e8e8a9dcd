#include "code64/common/core/module_state.h"

namespace {
HMODULE g_module = nullptr;
}

HMODULE GetDriverModule() { return g_module; }

BOOL HandleDllMain(HINSTANCE instance, DWORD reason) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      g_module = instance;
      break;
    case DLL_PROCESS_DETACH:
      g_module = nullptr;
      break;
    default:
      break;
  }
  return TRUE;
}
