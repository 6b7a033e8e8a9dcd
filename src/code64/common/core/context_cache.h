// The two caches of released driver contexts (two slots each, 500 ms ageing)
// and the process-wide locks of the settings core: the cache critical
// sections and the named mutex that serialises shared files and printer
// data across processes.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

inline constexpr DWORD kParkedContextLifetimeMs = 500;
inline constexpr const char16_t* kDriverMutexName = u"Global\\TqdxMutexTse";

// Finds a parked context that matches the request and takes it out of its
// slot; null when none matches.
DriverContext* FindCachedContext(HANDLE printer, HANDLE caller, uint16_t flags, int32_t mode, int32_t fmode,
                                 const PRINTER_INFO_2W* printer_info);

// Parks a released context. Answers:
//   kParkedInEmptySlot - the cache took it, nothing to free;
//   kParkedEvicting    - the cache took it; *evicted is the older context to free;
//   kNotParked         - the caller frees it.
enum class ParkResult { kParkedInEmptySlot, kParkedEvicting, kNotParked };
ParkResult ParkContext(DriverContext* context, uint16_t release_kind, DriverContext** evicted);

// Frees every parked context older than the lifetime (every one when forced)
// and answers their number.
int ReleaseAgedContexts(bool force);
void ClearContextCaches();

void InitDriverLocks();
void DeleteDriverLocks();
void EnterCacheLock(int cache);
void LeaveCacheLock(int cache);

void LockDriverMutex(DriverContext* context);
void UnlockDriverMutex(DriverContext* context);

// Holds DriverMutex for a scope (nothing for a context created without it).
// The mutex nests per thread, so a holder may call code that takes it too.
class DriverMutexLock {
 public:
  explicit DriverMutexLock(DriverContext* context) : context_(context) { LockDriverMutex(context_); }
  ~DriverMutexLock() { UnlockDriverMutex(context_); }
  DriverMutexLock(const DriverMutexLock&) = delete;
  DriverMutexLock& operator=(const DriverMutexLock&) = delete;

 private:
  DriverContext* context_;
};
