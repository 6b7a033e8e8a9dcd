// Process state of the stand-in layer that tests and the host put back to
// its defaults (role, clock, code page, failure injection, caches). Each
// family registers its own reset; ResetPlatformState runs them all.
#pragma once

#include "platform/base/types.h"

namespace standin {

using ResetHook = void (*)();

// Registers a reset; meant for static initialisers of the family sources.
TQDX_PLATFORM_API bool RegisterResetHook(ResetHook hook);

TQDX_PLATFORM_API void ResetPlatformState();

}  // namespace standin
