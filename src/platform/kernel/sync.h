// Synchronisation objects of the stand-in platform: mutexes (named ones are
// shared by every process of the machine), waits and critical sections.
//
// A named mutex is one object per name across all processes that use the
// same machine root: while a thread of a process owns it, that process holds
// an exclusive lock on the name's lock file below the root, and a marker in
// that file tells the next owner whether the previous one died holding it
// (WAIT_ABANDONED). Names are case-sensitive and keep a "Global\" or
// "Local\" prefix as part of the name. Unnamed mutexes are process-local.
#pragma once

#include "platform/base/handles.h"
#include "platform/base/types.h"

extern "C" {

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;

// A new mutex, or the existing one of that name (then the last error is
// ERROR_ALREADY_EXISTS and initial_owner and the attributes are ignored;
// otherwise it is 0). A new mutex keeps the security descriptor of the
// attributes (an invalid one fails with ERROR_INVALID_SECURITY_DESCR), or
// without one the default of an object: owned by its creator, with a DACL
// of the creator and SYSTEM. Every process that opens a named mutex sees
// that descriptor (GetKernelObjectSecurity); it is a record only, waits and
// opens do not check it. Handles are never inherited.
TQDX_PLATFORM_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initial_owner, LPCWSTR name);
// The existing mutex of that name; none -> null, ERROR_FILE_NOT_FOUND.
TQDX_PLATFORM_API HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
// One release of a mutex the calling thread owns (ownership ends after as
// many releases as acquisitions); not the owner -> FALSE, ERROR_NOT_OWNER.
TQDX_PLATFORM_API BOOL ReleaseMutex(HANDLE mutex);
// WAIT_OBJECT_0, WAIT_ABANDONED (the previous owner thread or process ended
// while holding it; the caller owns it now), WAIT_TIMEOUT, or WAIT_FAILED
// with the last error set. Time-outs are measured in real time.
TQDX_PLATFORM_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Critical sections: process-local, recursive for the owning thread. The
// layout is private to the stand-in; it has the Windows size so structures
// that embed one keep their layout.
struct CRITICAL_SECTION {
  void* internal;
  ULONG_PTR check;
  ULONG_PTR reserved[3];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;
static_assert(sizeof(CRITICAL_SECTION) == 40);

TQDX_PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
// FALSE (ERROR_NOT_ENOUGH_MEMORY) when the section cannot be set up; the
// spin count is accepted and ignored.
TQDX_PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spin_count);
TQDX_PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION section);
TQDX_PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
// Leaving a section the thread does not hold is ignored.
TQDX_PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION section);
TQDX_PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION section);

}  // extern "C"

namespace standin {

// A kernel object that WaitForSingleObject can wait on. Families that add
// waitable objects (events, threads, processes) derive from it.
class TQDX_PLATFORM_API WaitableObject : public KernelObject {
 public:
  // Returns a WAIT_* code; on WAIT_FAILED the last error is set.
  virtual DWORD Wait(DWORD milliseconds) = 0;
};

}  // namespace standin
