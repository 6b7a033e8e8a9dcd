// Kernel handles of the stand-in layer. A HANDLE is the address of a live
// KernelObject; the table of live objects lets every call refuse a stale or
// foreign handle with ERROR_INVALID_HANDLE instead of touching freed memory.
#pragma once

#include <memory>

#include "platform/base/types.h"

namespace standin {

class TQDX_PLATFORM_API KernelObject {
 public:
  virtual ~KernelObject();
};

// Takes ownership and returns the handle.
TQDX_PLATFORM_API HANDLE RegisterHandle(std::unique_ptr<KernelObject> object);

// The live object of a handle, or null.
TQDX_PLATFORM_API KernelObject* LookupObject(HANDLE handle);

template <typename T>
T* LookupHandle(HANDLE handle) {
  return dynamic_cast<T*>(LookupObject(handle));
}

// Removes the handle from the table and destroys its object; false for a
// handle that is not live.
TQDX_PLATFORM_API bool CloseObject(HANDLE handle);

}  // namespace standin
