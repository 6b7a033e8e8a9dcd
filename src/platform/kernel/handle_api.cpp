// Handle closing and process basics of the stand-in layer.

#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

#include "platform/base/handles.h"
#include "platform/kernel/kernel.h"

extern "C" {

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !standin::CloseObject(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// The kernel's thread id (not cached: a forked child's thread gets a new one).
DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  const uint64_t magnitude = static_cast<uint64_t>(product < 0 ? -product : product);
  const uint64_t divisor = static_cast<uint64_t>(c < 0 ? -static_cast<int64_t>(c) : c);
  const uint64_t quotient = (magnitude + divisor / 2) / divisor;  // half away from zero
  const bool negative = (product < 0) != (c < 0);
  if (quotient > static_cast<uint64_t>(INT_MAX)) return -1;
  return negative ? -static_cast<int>(quotient) : static_cast<int>(quotient);
}

}  // extern "C"
