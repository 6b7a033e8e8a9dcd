// Virtual memory of the stand-in platform: whole pages reserved and
// committed at once, optionally inside an address window, and released as
// one region. The driver uses it where an address must fit in 32 bits
// (it travels through a 32-bit result and the caller widens it again).
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "platform/kernel/files.h"  // PAGE_READONLY

// Allocation types and page protections served here (PAGE_READONLY comes
// with the file mappings).
constexpr ULONG MEM_COMMIT = 0x00001000;
constexpr ULONG MEM_RESERVE = 0x00002000;
constexpr ULONG MEM_RELEASE = 0x00008000;
constexpr ULONG PAGE_NOACCESS = 0x01;
constexpr ULONG PAGE_READWRITE = 0x04;

// The one extended parameter understood: an address window the whole
// region must lie in.
constexpr uint64_t MemExtendedParameterAddressRequirements = 1;

struct MEM_ADDRESS_REQUIREMENTS {
  PVOID LowestStartingAddress;  // null: no lower bound
  PVOID HighestEndingAddress;   // null: no upper bound; else the last byte allowed
  SIZE_T Alignment;             // 0 or a power of two up to the page size
};

struct MEM_EXTENDED_PARAMETER {
  uint64_t Type;
  PVOID Pointer;  // a MEM_ADDRESS_REQUIREMENTS for the address requirements
};

extern "C" {

// Reserves and commits `size` bytes (rounded up to whole pages, zero-filled)
// for the current process (null or GetCurrentProcess ()). `base` must be
// null, `type` MEM_COMMIT | MEM_RESERVE, `protect` one of the three page
// protections above. With an address requirement the region lies inside
// the window, or the call fails with ERROR_NOT_ENOUGH_MEMORY: the platform
// is asked for low memory where it offers it, and an address it hands out
// outside the window is given back rather than returned. Other requests
// fail with ERROR_INVALID_PARAMETER. Allocation failure injection
// (standin::InjectAllocationFailure) counts these calls too.
TQDX_PLATFORM_API PVOID VirtualAlloc2(HANDLE process, PVOID base, SIZE_T size, ULONG type, ULONG protect,
                                      MEM_EXTENDED_PARAMETER* parameters, ULONG parameter_count);
// Releases a whole region VirtualAlloc2 returned: `size` 0 and `type`
// MEM_RELEASE. An address that does not start a live region fails with
// ERROR_INVALID_ADDRESS, any other request with ERROR_INVALID_PARAMETER.
TQDX_PLATFORM_API BOOL VirtualFree(PVOID address, SIZE_T size, ULONG type);

}  // extern "C"

namespace standin {

// Number of live VirtualAlloc2 regions, for leak checks.
TQDX_PLATFORM_API long LiveVirtualRegions();

}  // namespace standin
