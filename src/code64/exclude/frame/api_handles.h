// The handles of the driver settings API: nonzero 32-bit numbers, each
// naming one open driver context of this process. Handles are opened and
// closed from any thread, so the mapping sits behind a lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>

struct DriverContext;

using DriverApiHandle = uint32_t;

// Records the context under a new handle: the numbers count up from 1
// (after the largest they start at 1 again), skipping every handle still
// open. 0 when no number is free or memory runs out.
DriverApiHandle RegisterApiHandle(DriverContext* context);
// The context of an open handle; nullptr for 0 and for a handle that is
// not open (never opened, or closed).
DriverContext* FindApiHandleContext(DriverApiHandle handle);
// The open handle whose context is `context`; 0 for null and when none is.
// Lets a capability ask another capability of its own handle through the
// export, gates included.
DriverApiHandle FindApiHandleOfContext(const DriverContext* context);
// Forgets the handle and answers its context; nullptr when it was not open.
DriverContext* UnregisterApiHandle(DriverApiHandle handle);
// The number of open handles.
size_t CountApiHandles();
