/*
 * Binds the shared handle table to the driver settings API by passing one kind with each call and
 * casting the stored pointers back, which holds as long as only a DriverContext is ever opened
 * under that kind.
 */
#include "code64/exclude/frame/api_handles.h"

#include "code64/exclude/frame/api_frame.h"

namespace {

constexpr handle_table::Kind kKind = handle_table::Kind::kDriverApi;

// The table's release of a closed handle's context.
void ReleaseClosedContext(void* context) { ReleaseApiContext(static_cast<DriverContext*>(context)); }

}  // namespace

DriverApiHandle RegisterApiHandle(DriverContext* context) {
  return handle_table::Open(kKind, context, ReleaseClosedContext);
}

DriverContext* FindApiHandleContext(DriverApiHandle handle) {
  return static_cast<DriverContext*>(handle_table::Find(kKind, handle));
}

DriverApiHandle FindApiHandleOfContext(const DriverContext* context) { return handle_table::ValueOf(kKind, context); }

// The pointer Close returns only tells whether the handle was open; the context may already be
// released, so never dereference it.
bool CloseApiHandle(DriverApiHandle handle) { return handle_table::Close(kKind, handle) != nullptr; }

DriverContext* UnregisterApiHandle(DriverApiHandle handle) {
  return static_cast<DriverContext*>(handle_table::Take(kKind, handle));
}

size_t CountApiHandles() { return handle_table::Count(kKind); }

void CloseAllApiHandles() { handle_table::CloseAll(kKind); }
