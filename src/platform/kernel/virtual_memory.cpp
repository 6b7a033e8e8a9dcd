// Virtual memory of the stand-in platform: anonymous private mappings, kept
// in a table of live regions so that a release can refuse an address it
// never handed out and leak checks can count what is still mapped.

#include "platform/kernel/virtual_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"

namespace standin::internal {
bool TakeAllocationTicketForRegion();  // heap.cpp
}  // namespace standin::internal

namespace {

// The pseudo handle of the current process (GetCurrentProcess ()).
const HANDLE kCurrentProcessPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Larger requests fail as out of memory rather than reaching the kernel.
constexpr SIZE_T kLargestRegion = SIZE_T{1} << 36;

struct RegionTable {
  std::mutex mutex;
  std::unordered_map<void*, size_t> regions;  // start -> mapped length
};

RegionTable& Regions() {
  static auto* table = new RegionTable();  // never destroyed: used by late releases
  return *table;
}

size_t PageSize() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096;
}

int ProtectionOf(ULONG protect) {
  switch (protect) {
    case PAGE_NOACCESS:
      return PROT_NONE;
    case PAGE_READONLY:
      return PROT_READ;
    case PAGE_READWRITE:
      return PROT_READ | PROT_WRITE;
    default:
      return -1;
  }
}

struct Window {
  uintptr_t lowest = 0;
  uintptr_t highest = UINTPTR_MAX;
  bool limited = false;  // an upper bound below the top of the address space
};

// Reads the extended parameters; false for anything not understood.
bool ReadWindow(const MEM_EXTENDED_PARAMETER* parameters, ULONG count, Window* window) {
  if (count != 0 && parameters == nullptr) return false;
  for (ULONG i = 0; i < count; ++i) {
    if (parameters[i].Type != MemExtendedParameterAddressRequirements || parameters[i].Pointer == nullptr) {
      return false;
    }
    const auto* requirements = static_cast<const MEM_ADDRESS_REQUIREMENTS*>(parameters[i].Pointer);
    const SIZE_T alignment = requirements->Alignment;
    if (alignment != 0 && ((alignment & (alignment - 1)) != 0 || alignment > PageSize())) return false;
    window->lowest = reinterpret_cast<uintptr_t>(requirements->LowestStartingAddress);
    if (requirements->HighestEndingAddress != nullptr) {
      window->highest = reinterpret_cast<uintptr_t>(requirements->HighestEndingAddress);
      window->limited = true;
    }
    if (window->lowest > window->highest) return false;
  }
  return true;
}

}  // namespace

extern "C" {

PVOID VirtualAlloc2(HANDLE process, PVOID base, SIZE_T size, ULONG type, ULONG protect,
                    MEM_EXTENDED_PARAMETER* parameters, ULONG parameter_count) {
  const int protection = ProtectionOf(protect);
  Window window;
  if ((process != nullptr && process != kCurrentProcessPseudo) || base != nullptr || size == 0 ||
      type != (MEM_COMMIT | MEM_RESERVE) || protection < 0 || !ReadWindow(parameters, parameter_count, &window)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t page = PageSize();
  if (size > kLargestRegion || !standin::internal::TakeAllocationTicketForRegion()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const size_t length = (size + page - 1) / page * page;
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_32BIT)
  // The platform's low-memory window (the first 2 GB) serves any upper
  // bound at or above it; a tighter bound is checked below like any other.
  if (window.limited && window.highest <= UINT32_MAX) flags |= MAP_32BIT;
#endif
  void* address = mmap(nullptr, length, protection, flags, -1, 0);
  if (address == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const auto start = reinterpret_cast<uintptr_t>(address);
  if (start < window.lowest || start + (length - 1) > window.highest) {
    // The platform cannot place it inside the window: refuse rather than
    // hand out an address the caller cannot use.
    munmap(address, length);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  RegionTable& table = Regions();
  std::lock_guard lock(table.mutex);
  table.regions[address] = length;
  return address;
}

BOOL VirtualFree(PVOID address, SIZE_T size, ULONG type) {
  if (type != MEM_RELEASE || size != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t length = 0;
  {
    RegionTable& table = Regions();
    std::lock_guard lock(table.mutex);
    auto it = table.regions.find(address);
    if (it == table.regions.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    length = it->second;
    table.regions.erase(it);
  }
  munmap(address, length);
  return TRUE;
}

}  // extern "C"

namespace standin {

long LiveVirtualRegions() {
  RegionTable& table = Regions();
  std::lock_guard lock(table.mutex);
  return static_cast<long>(table.regions.size());
}

}  // namespace standin
