// The per-handle state of the driver settings API that the shared code
// writes into: a handle opened through the constraint DLL's settings API owns
// one and hangs it on its context's state (ContextState::api_session); every
// other context has none.
#pragma once

#include <cstdint>

struct ApiSessionBlock {
  // The status the settings API's last-error query reports (200, 201, 202
  // or 0 after a failed exchange with the bidirectional manager).
  int32_t last_error;
  // The chapter the chapter-deletion status works on.
  int32_t chapter_index;
};

struct DriverContext;

// The session block of the context's state, or nullptr.
ApiSessionBlock* GetApiSession(DriverContext* context);
