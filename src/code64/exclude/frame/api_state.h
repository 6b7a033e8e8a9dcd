// The driver settings API's process state (installed and active API
// version, the supported-id bitmaps) and the per-handle last error, kept in
// the session block of the handle's context.
//
// Handles may be used from several threads at once, so the process state
// sits behind one lock: every read and write below takes it, and the
// operations that change more than one field do so in one step.
#pragma once

#include <cstdint>

#include "code64/exclude/frame/api_tables.h"

struct DriverContext;

// Which supported-id bitmap: capabilities or status items.
enum class ApiIdKind : int32_t { kCapability = 0, kStatus = 1 };

// A consistent copy of the process state.
struct ApiProcessState {
  int32_t installed_version;
  int32_t active_version;
  IdBitmap caps_supported;
  IdBitmap status_supported;
};
ApiProcessState GetApiProcessState();

// The API version configured for the last printer checked (initially 21)
// and the version every version test of the API reads (initially 3).
int32_t GetInstalledApiVersion();
int32_t GetActiveApiVersion();
void SetInstalledApiVersion(int32_t version);
void SetActiveApiVersion(int32_t version);

// A printer's configured version becomes the installed version, and the
// active one too when it is 3 or less; one step.
void AdoptInstalledApiVersion(int32_t version);
// The active version := the installed version, or `requested` when that is
// lower; a negative request counts as 0. Answers the new active version.
int32_t NegotiateActiveApiVersion(int32_t requested);

// Replaces both supported-id bitmaps; one step.
void SetApiSupportBitmaps(const IdBitmap& caps, const IdBitmap& status);
// The id's bit in the supported-id bitmap of the kind (ids outside
// 1..512 are never supported).
bool IsIdInSupportedBitmap(ApiIdKind kind, int32_t id);
// Back to the start-up state: installed 21, active 3, empty bitmaps.
void ResetApiProcessState();

// Stores `code` as the last error of the handle that owns `context`; 1 when
// stored, 0 when the active version is 8 or less or the context has no
// session block.
int32_t SetContextApiLastError(DriverContext* context, int32_t code);
// The last error, or -1 when the active version is 8 or less or there is no
// session block.
int32_t GetContextApiLastError(DriverContext* context);
