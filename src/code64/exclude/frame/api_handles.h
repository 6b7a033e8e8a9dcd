// The handles of the driver settings API: nonzero 32-bit numbers, each
// naming one open driver context of this process. They live in the DLL's
// handle table (handle_table.h), which they share with the constraint API:
// a number is never handed out twice in the process, a closed one is
// refused forever, and a call holds its handle for its whole length so
// that closing the handle from another thread never frees the context
// under it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/exclude/frame/handle_table.h"

struct DriverContext;

using DriverApiHandle = uint32_t;

// Records the context under a new handle, a number no handle of the
// process had before. The handle owns the context from now on: closing it
// releases the context (ReleaseApiContext). 0 for a null context, when the
// numbers are spent or memory runs out.
DriverApiHandle RegisterApiHandle(DriverContext* context);
// The context of an open handle; nullptr for 0 and for a handle that is
// not open (never opened, or closed). The context stays alive only while
// the caller's call holds the handle (ApiHandleHold).
DriverContext* FindApiHandleContext(DriverApiHandle handle);
// The open handle whose context is `context`; 0 for null and when none is.
// Lets a capability ask another capability of its own handle through the
// export, gates included.
DriverApiHandle FindApiHandleOfContext(const DriverContext* context);
// Closes the handle: every later lookup of it fails, and its context is
// released at once, or when the last call that holds the handle ends.
// False when the handle was not open.
bool CloseApiHandle(DriverApiHandle handle);
// Forgets the handle and gives its context back to the caller, unreleased;
// nullptr when the handle was not open or while a call holds it.
DriverContext* UnregisterApiHandle(DriverApiHandle handle);
// The number of open handles.
size_t CountApiHandles();
// Closes every open handle (the DLL's process detach: a caller that never
// disabled its handles leaves no context behind).
void CloseAllApiHandles();

// Holds an open handle for the length of one export call: its context
// stays alive until the hold ends, even when another thread closes the
// handle meanwhile. context() is null when the handle was not open.
class ApiHandleHold {
 public:
  explicit ApiHandleHold(DriverApiHandle handle) : hold_(handle_table::Kind::kDriverApi, handle) {}
  DriverContext* context() const { return static_cast<DriverContext*>(hold_.object()); }

 private:
  handle_table::Hold hold_;
};
