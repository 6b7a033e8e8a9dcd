// Handle closing and process basics of the stand-in layer.

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

#include "platform/base/handles.h"
#include "platform/kernel/kernel.h"

namespace {

// Raised in a forked child, whose process and only thread have ids of their
// own: the ids kept below are read from the kernel again there.
std::atomic<uint64_t> g_forks{0};

void CountFork() { g_forks.fetch_add(1, std::memory_order_relaxed); }

// The forks counted so far; the count starts with the first id asked for, so
// that no fork after an id was kept goes uncounted.
uint64_t Forks() {
  static const bool counting = pthread_atfork(nullptr, nullptr, CountFork) == 0;
  (void)counting;
  return g_forks.load(std::memory_order_relaxed);
}

// A thread's id as read from the kernel, with the forks counted then.
struct KeptId {
  uint64_t forks = UINT64_MAX;
  DWORD id = 0;
};

}  // namespace

extern "C" {

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !standin::CloseObject(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// The process's id, asked for at every hold of the spooler's lock: read
// once and kept, and read again in a forked child, which has an id of its
// own.
DWORD GetCurrentProcessId() {
  static std::atomic<uint64_t> kept_forks{UINT64_MAX};
  static std::atomic<DWORD> kept_id{0};
  const uint64_t forks = Forks();
  if (kept_forks.load(std::memory_order_acquire) != forks) {
    kept_id.store(static_cast<DWORD>(getpid()), std::memory_order_relaxed);
    kept_forks.store(forks, std::memory_order_release);
  }
  return kept_id.load(std::memory_order_relaxed);
}

// The kernel's thread id, asked for at every window made: read once per
// thread and kept, and read again in a forked child, whose thread has a new
// one.
DWORD GetCurrentThreadId() {
  thread_local KeptId kept;
  const uint64_t forks = Forks();
  if (kept.forks != forks) kept = KeptId{forks, static_cast<DWORD>(syscall(SYS_gettid))};
  return kept.id;
}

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
