#include "code64/common/core/context_cache.h"

#include <cstring>
#include <mutex>

#include "code64/common/core/item_access.h"
#include "code64/common/core/text_copy.h"
#include "platform/security/security.h"
#include "item_numbers.h"

namespace {

struct Slot {
  DriverContext* context;
  DWORD stamp;
};

// Cache 1 (index 0) serves device-capability requests, cache 2 (index 1)
// every other request.
struct ContextCache {
  Slot slots[2];
  CRITICAL_SECTION lock;
  bool lock_ready;
};

ContextCache g_caches[2];
std::mutex g_lock_creation;  // guards the first-use creation of the locks

HANDLE g_driver_mutex = nullptr;
std::mutex g_mutex_creation;

constexpr int kDeviceCapabilitiesCache = 1;
constexpr int kGeneralCache = 2;
constexpr DWORD kCacheSpinCount = 4000;

ContextCache& CacheAt(int cache) { return g_caches[cache == kDeviceCapabilitiesCache ? 0 : 1]; }

// Age in milliseconds, right across the 32-bit wrap of the tick count.
DWORD AgeOf(DWORD stamp, DWORD now) { return now - stamp; }

bool SameText(const WCHAR* a, const WCHAR* b) {
  size_t i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  return a[i] == b[i];
}

bool HasDevmodeKind(uint16_t flags) { return (flags & kContextKindMask) <= kContextDefaultsOnly; }

bool Matches(const DriverContext* parked, HANDLE printer, uint16_t flags, int32_t mode, int32_t fmode,
             const WCHAR* printer_name) {
  const ContextState& state = *parked->state;
  if (!(flags & kContextReuseAnyHandle) && parked->printer != printer) return false;
  if (flags != 0 && !(flags & kContextReuseDespiteFlags)) return false;
  // A context made without the mutex or with administrator rights assumed
  // serves only requests that ask for the same; and a context without a
  // DEVMODE never serves a request that needs one, nor the other way round.
  constexpr uint16_t kBehaviourFlags = kContextNoMutex | kContextAssumeAdministrator;
  if ((state.creation_flags & kBehaviourFlags) != (flags & kBehaviourFlags)) return false;
  if (HasDevmodeKind(state.creation_flags) != HasDevmodeKind(flags)) return false;
  if (state.mode != mode) return false;
  if (!SameText(state.printer_name, printer_name)) return false;
  if (mode == kModeDocumentProperties && fmode == 2 && state.recorded_fmode != 2) return false;
  return true;
}

void FreeParked(DriverContext* context) { DestroyDriverContext(context, kReleaseFree); }

}  // namespace

void InitDriverLocks() {
  std::lock_guard guard(g_lock_creation);
  for (ContextCache& cache : g_caches) {
    std::memset(cache.slots, 0, sizeof(cache.slots));
    if (!cache.lock_ready) cache.lock_ready = InitializeCriticalSectionAndSpinCount(&cache.lock, kCacheSpinCount);
  }
  std::lock_guard mutex_guard(g_mutex_creation);
  g_driver_mutex = nullptr;
}

void DeleteDriverLocks() {
  {
    std::lock_guard guard(g_lock_creation);
    for (ContextCache& cache : g_caches) {
      if (cache.lock_ready) DeleteCriticalSection(&cache.lock);
      cache.lock_ready = false;
    }
  }
  std::lock_guard mutex_guard(g_mutex_creation);
  if (g_driver_mutex != nullptr) CloseHandle(g_driver_mutex);
  g_driver_mutex = nullptr;
}

void EnterCacheLock(int cache) {
  ContextCache& c = CacheAt(cache);
  {
    std::lock_guard guard(g_lock_creation);
    if (!c.lock_ready) c.lock_ready = InitializeCriticalSectionAndSpinCount(&c.lock, kCacheSpinCount);
  }
  if (c.lock_ready) EnterCriticalSection(&c.lock);
}

void LeaveCacheLock(int cache) {
  ContextCache& c = CacheAt(cache);
  if (c.lock_ready) LeaveCriticalSection(&c.lock);
}

DriverContext* FindCachedContext(HANDLE printer, HANDLE /*caller*/, uint16_t flags, int32_t mode, int32_t fmode,
                                 const PRINTER_INFO_2W* printer_info) {
  ReleaseAgedContexts(false);
  WCHAR* allocated = nullptr;
  const WCHAR* name = printer_info != nullptr ? printer_info->pPrinterName : nullptr;
  if (name == nullptr) name = allocated = AllocPrinterName(printer);
  if (name == nullptr) return nullptr;

  const int cache = mode == kModeDeviceCapabilities ? kDeviceCapabilitiesCache : kGeneralCache;
  DriverContext* found = nullptr;
  EnterCacheLock(cache);
  for (Slot& slot : CacheAt(cache).slots) {
    if (slot.context != nullptr && Matches(slot.context, printer, flags, mode, fmode, name)) {
      found = slot.context;
      slot = Slot{};
      break;
    }
  }
  LeaveCacheLock(cache);
  if (allocated != nullptr) HeapFree(GetProcessHeap(), 0, allocated);
  return found;
}

ParkResult ParkContext(DriverContext* context, uint16_t release_kind, DriverContext** evicted) {
  *evicted = nullptr;
  if (release_kind != kReleasePark && release_kind != kReleaseParkDeviceCapabilities) return ParkResult::kNotParked;
  // The pass-through job-merge modes never park.
  if (GetItemValue(context, items::tdmJobclasp) & 1) return ParkResult::kNotParked;

  const int cache = release_kind == kReleaseParkDeviceCapabilities ? kDeviceCapabilitiesCache : kGeneralCache;
  const DWORD now = GetTickCount();
  ParkResult result = ParkResult::kParkedInEmptySlot;
  EnterCacheLock(cache);
  Slot* slots = CacheAt(cache).slots;
  Slot* target = slots[0].context == nullptr ? &slots[0] : slots[1].context == nullptr ? &slots[1] : nullptr;
  if (target == nullptr) {
    // Both full: the older context gives way (slot 0 on a tie).
    target = AgeOf(slots[1].stamp, now) > AgeOf(slots[0].stamp, now) ? &slots[1] : &slots[0];
    *evicted = target->context;
    result = ParkResult::kParkedEvicting;
  }
  *target = Slot{context, now};
  LeaveCacheLock(cache);
  return result;
}

int ReleaseAgedContexts(bool force) {
  const DWORD now = GetTickCount();
  DriverContext* aged[4] = {};
  int count = 0;
  for (int cache : {kDeviceCapabilitiesCache, kGeneralCache}) {
    EnterCacheLock(cache);
    for (Slot& slot : CacheAt(cache).slots) {
      if (slot.context != nullptr && (force || AgeOf(slot.stamp, now) > kParkedContextLifetimeMs)) {
        aged[count++] = slot.context;
        slot = Slot{};
      }
    }
    LeaveCacheLock(cache);
  }
  for (int i = 0; i < count; ++i) FreeParked(aged[i]);
  return count;
}

void ClearContextCaches() { ReleaseAgedContexts(true); }

void LockDriverMutex(DriverContext* context) {
  if (context != nullptr && (context->state == nullptr || context->state->use_mutex == 0)) return;
  HANDLE mutex = nullptr;
  {
    std::lock_guard guard(g_mutex_creation);
    if (g_driver_mutex == nullptr) {
      // Every process of every user shares it (the spooler, applications,
      // outside programs), so everyone may open, wait on and release it. A
      // null DACL would also let anyone rewrite its DACL or take its
      // ownership and so lock the others out; the DACL grants everyone only
      // the rights of a waiter. Another process's mutex of the same name is
      // opened rather than created. The handle is not inherited.
      SECURITY_ATTRIBUTES attributes = {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
      SECURITY_DESCRIPTOR descriptor{};
      alignas(DWORD) BYTE acl_buffer[64] = {};
      PACL acl = reinterpret_cast<PACL>(acl_buffer);
      PSID everyone = nullptr;
      SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
      if (AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone) &&
          InitializeAcl(acl, sizeof acl_buffer, ACL_REVISION) &&
          AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE | MUTEX_MODIFY_STATE, everyone) &&
          InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
        attributes.lpSecurityDescriptor = &descriptor;
      }
      g_driver_mutex = CreateMutexW(&attributes, FALSE, kDriverMutexName);
      if (everyone != nullptr) FreeSid(everyone);
    }
    mutex = g_driver_mutex;
  }
  if (mutex != nullptr) WaitForSingleObject(mutex, INFINITE);
}

void UnlockDriverMutex(DriverContext* context) {
  if (context != nullptr && (context->state == nullptr || context->state->use_mutex == 0)) return;
  HANDLE mutex = nullptr;
  {
    std::lock_guard guard(g_mutex_creation);
    mutex = g_driver_mutex;
  }
  if (mutex != nullptr) ReleaseMutex(mutex);
}
