// The process heap of the stand-in layer. Blocks come from the C allocator,
// each behind a header of its own that holds its size. A map of live blocks
// (one bit per 16-byte unit of address space) lets every call refuse a
// pointer that is not a live block (double free, foreign pointer) instead of
// corrupting memory, before anything behind the pointer is read; a count of
// live blocks serves leak checks.
//
// The map is kept in bitmaps of 64 KiB of address space each: blocks that
// are allocated together lie together, so they share bitmap words and their
// headers lie beside them. A table keyed by the block addresses would be
// touched at a random place per call, which costs a cache miss per call once
// hundreds of thousands of blocks are live (a large model description's
// parse tree).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/base/reset.h"
#include "platform/kernel/kernel.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQDX_HEAP_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TQDX_HEAP_ASAN)
#define TQDX_HEAP_ASAN 1
#endif
#ifdef TQDX_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define TQDX_HEAP_NO_ASAN __attribute__((no_sanitize("address")))
#else
#define TQDX_HEAP_NO_ASAN
#endif

namespace {

// glibc's malloc already hands out 16-byte aligned memory on the hosts we run on.
static_assert(alignof(std::max_align_t) >= 16);

// Larger requests fail as out of memory rather than reaching the allocator
// (a sanitizer build aborts on absurd sizes instead of returning null).
constexpr SIZE_T kLargestBlock = SIZE_T{1} << 36;

// The header before each block: its size, padded so that the block keeps the
// allocator's 16-byte alignment.
constexpr size_t kHeaderBytes = 16;
constexpr unsigned kUnitShift = 4;      // one map bit per 16-byte unit
constexpr unsigned kRegionShift = 16;   // one bitmap per 64 KiB of address space
constexpr size_t kRegionWords = (size_t{1} << (kRegionShift - kUnitShift)) / 64;

char g_process_heap_tag;

// The live blocks that start in one 64 KiB of address space.
struct Region {
  uint64_t bits[kRegionWords] = {};
  uint32_t live = 0;
};

struct HeapState {
  std::mutex mutex;
  // Keyed by address >> kRegionShift; a region goes when its last block does.
  std::unordered_map<uintptr_t, Region> regions;
  // A region node kept for reuse: the last emptied one, or one set aside so
  // that a block moved by a reallocation can always be marked.
  std::unordered_map<uintptr_t, Region>::node_type spare;
  // The region of the last call, which the next one most often needs again.
  uintptr_t last_key = 0;
  Region* last_region = nullptr;
  long live_blocks = 0;
  // Failure injection: -1 = off; otherwise successes still to grant, then
  // failures still to hand out.
  long successes_left = -1;
  long failures_left = 0;
};

HeapState& State() {
  static auto* state = new HeapState();  // never destroyed: used by late frees
  return *state;
}

HANDLE ProcessHeapHandle() { return &g_process_heap_tag; }

// Decides whether the next allocation may succeed under failure injection.
bool TakeAllocationTicket() {
  HeapState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.successes_left < 0) return true;
  if (state.successes_left > 0) {
    --state.successes_left;
    return true;
  }
  if (--state.failures_left <= 0) state.successes_left = -1;  // last injected failure
  return false;
}

// ---------------------------------------------------------------------------
// The map of live blocks (callers hold the mutex)

uintptr_t Address(const void* block) { return reinterpret_cast<uintptr_t>(block); }
uintptr_t RegionKey(uintptr_t address) { return address >> kRegionShift; }
size_t UnitOf(uintptr_t address) { return (address >> kUnitShift) & ((size_t{1} << (kRegionShift - kUnitShift)) - 1); }

// The region of the address; null when no live block starts in it.
Region* FindRegion(HeapState& state, uintptr_t address) {
  const uintptr_t key = RegionKey(address);
  if (state.last_region != nullptr && state.last_key == key) return state.last_region;
  const auto found = state.regions.find(key);
  if (found == state.regions.end()) return nullptr;
  state.last_key = key;
  state.last_region = &found->second;
  return state.last_region;
}

bool IsLive(HeapState& state, const void* block) {
  const uintptr_t address = Address(block);
  if (address == 0 || (address & ((uintptr_t{1} << kUnitShift) - 1)) != 0) return false;
  const Region* region = FindRegion(state, address);
  if (region == nullptr) return false;
  const size_t unit = UnitOf(address);
  return (region->bits[unit / 64] >> (unit % 64) & 1) != 0;
}

// A key no user-space address gives: the spare node's while it is set aside.
constexpr uintptr_t kSpareKey = ~uintptr_t{0};

// A new, empty region for the key, the spare node if there is one; null
// when memory runs out.
Region* AddRegion(HeapState& state, uintptr_t key) {
  Region* region = nullptr;
  try {
    if (!state.spare.empty()) {
      state.spare.key() = key;
      state.spare.mapped() = Region{};
      region = &state.regions.insert(std::move(state.spare)).position->second;
    } else {
      region = &state.regions.try_emplace(key).first->second;
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  state.last_key = key;
  state.last_region = region;
  return region;
}

// Makes sure that marking one more block cannot fail: a spare node and room
// in the table for one more region. False when memory runs out.
bool ReserveOneRegion(HeapState& state) {
  try {
    if (state.spare.empty()) {
      state.regions.try_emplace(kSpareKey);
      state.spare = state.regions.extract(kSpareKey);
    }
    state.regions.reserve(state.regions.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Marks a new block live; false (nothing marked) when the map cannot grow,
// which never happens right after ReserveOneRegion.
bool MarkLive(HeapState& state, const void* block) {
  const uintptr_t address = Address(block);
  Region* region = FindRegion(state, address);
  if (region == nullptr) region = AddRegion(state, RegionKey(address));
  if (region == nullptr) return false;
  const size_t unit = UnitOf(address);
  region->bits[unit / 64] |= uint64_t{1} << (unit % 64);
  ++region->live;
  ++state.live_blocks;
  return true;
}

// Unmarks a block that IsLive answered true for. An emptied region goes, its
// node kept as the spare when there is none.
void MarkFreed(HeapState& state, const void* block) {
  const uintptr_t address = Address(block);
  Region* region = FindRegion(state, address);
  const size_t unit = UnitOf(address);
  region->bits[unit / 64] &= ~(uint64_t{1} << (unit % 64));
  --state.live_blocks;
  if (--region->live == 0) {
    state.last_region = nullptr;
    auto node = state.regions.extract(RegionKey(address));
    if (state.spare.empty()) state.spare = std::move(node);
  }
}

// ---------------------------------------------------------------------------
// Headers. A sanitizer build keeps a header poisoned while its block lives,
// so a caller's write before its block is still reported, as the allocator's
// own guard zone would report it.

unsigned char* BaseOf(const void* block) {
  return static_cast<unsigned char*>(const_cast<void*>(block)) - kHeaderBytes;
}
void* BlockOf(void* base) { return static_cast<unsigned char*>(base) + kHeaderBytes; }

TQDX_HEAP_NO_ASAN SIZE_T ReadSize(const void* block) {
  return *reinterpret_cast<const SIZE_T*>(BaseOf(block));
}
TQDX_HEAP_NO_ASAN void WriteSize(void* block, SIZE_T bytes) { *reinterpret_cast<SIZE_T*>(BaseOf(block)) = bytes; }

// A live block of the process heap belongs to the process until it is
// freed or the process ends, as on Windows; the heap knows its live blocks
// by their addresses' bits only, so the leak checker is told that a live
// block is held (and what it points to reached), as a table of the blocks
// would hold it.
void HoldLive([[maybe_unused]] void* base) {
#ifdef TQDX_HEAP_ASAN
  __lsan_ignore_object(base);
#endif
}

void CloseHeader([[maybe_unused]] void* base) {
#ifdef TQDX_HEAP_ASAN
  ASAN_POISON_MEMORY_REGION(base, kHeaderBytes);
#endif
}
void OpenHeader([[maybe_unused]] void* base) {
#ifdef TQDX_HEAP_ASAN
  ASAN_UNPOISON_MEMORY_REGION(base, kHeaderBytes);
#endif
}

void* Allocate(SIZE_T bytes, bool zero) {
  if (bytes > kLargestBlock || !TakeAllocationTicket()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A zero-byte block still has its own address (its header's).
  void* base = zero ? std::calloc(1, kHeaderBytes + bytes) : std::malloc(kHeaderBytes + bytes);
  if (base == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* block = BlockOf(base);
  WriteSize(block, bytes);
  CloseHeader(base);
  HeapState& state = State();
  std::unique_lock lock(state.mutex);
  if (!MarkLive(state, block)) {
    lock.unlock();
    OpenHeader(base);
    std::free(base);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HoldLive(base);
  return block;
}

// Takes a live block off the map; false when it is not live.
bool Release(void* block) {
  HeapState& state = State();
  {
    std::lock_guard lock(state.mutex);
    if (!IsLive(state, block)) return false;
    MarkFreed(state, block);
  }
  OpenHeader(BaseOf(block));
  std::free(BaseOf(block));
  return true;
}

bool BlockSize(const void* block, SIZE_T* size) {
  HeapState& state = State();
  std::lock_guard lock(state.mutex);
  if (!IsLive(state, block)) return false;
  *size = ReadSize(block);
  return true;
}

void* Reallocate(void* block, SIZE_T bytes, bool zero, bool in_place_only) {
  HeapState& state = State();
  SIZE_T old_size = 0;
  {
    std::lock_guard lock(state.mutex);
    if (!IsLive(state, block)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    old_size = ReadSize(block);
    if (in_place_only) {
      // Shrinking keeps the block where it is; growing in place is never offered.
      if (bytes > old_size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      WriteSize(block, bytes);
      return block;
    }
  }
  if (bytes > kLargestBlock || !TakeAllocationTicket()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard lock(state.mutex);
  if (!IsLive(state, block)) {  // freed by another thread meanwhile
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Room for the moved block is made first: once the allocator has moved
  // the block, the old one is gone and marking the new one must not fail.
  if (!ReserveOneRegion(state)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  unsigned char* base = BaseOf(block);
  OpenHeader(base);
  void* moved_base = std::realloc(base, kHeaderBytes + bytes);
  if (moved_base == nullptr) {
    CloseHeader(base);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;  // the old block stays valid
  }
  void* moved = BlockOf(moved_base);
  WriteSize(moved, bytes);
  CloseHeader(moved_base);
  HoldLive(moved_base);
  if (moved != block) {
    MarkFreed(state, block);
    MarkLive(state, moved);
  }
  if (zero && bytes > old_size) std::memset(static_cast<char*>(moved) + old_size, 0, bytes - old_size);
  return moved;
}

bool IsProcessHeap(HANDLE heap) {
  if (heap == ProcessHeapHandle()) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

void ResetHeap() { standin::InjectAllocationFailure(-1); }

[[maybe_unused]] const bool g_reset_registered = standin::RegisterResetHook(ResetHeap);

}  // namespace

namespace standin::internal {

// Virtual memory takes its tickets from the same failure injection.
bool TakeAllocationTicketForRegion() { return TakeAllocationTicket(); }

}  // namespace standin::internal

extern "C" {

HANDLE GetProcessHeap() { return ProcessHeapHandle(); }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (!IsProcessHeap(heap)) return nullptr;
  return Allocate(bytes, (flags & HEAP_ZERO_MEMORY) != 0);
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes) {
  if (!IsProcessHeap(heap)) return nullptr;
  if (block == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Reallocate(block, bytes, (flags & HEAP_ZERO_MEMORY) != 0, (flags & HEAP_REALLOC_IN_PLACE_ONLY) != 0);
}

BOOL HeapFree(HANDLE heap, DWORD /*flags*/, LPVOID block) {
  if (!IsProcessHeap(heap)) return FALSE;
  if (block == nullptr) return TRUE;
  if (!Release(block)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// One memset, then a compiler barrier that claims to read the block, so the
// clearing of a block that is freed right after is never dropped as a dead
// store. A byte-at-a-time volatile loop does the same at a fraction of the
// speed, and the driver wipes every DEVMODE copy it frees.
PVOID SecureZeroMemory(PVOID block, SIZE_T bytes) {
  if (block == nullptr || bytes == 0) return block;
  std::memset(block, 0, bytes);
  __asm__ __volatile__("" : : "r"(block) : "memory");
  return block;
}

SIZE_T HeapSize(HANDLE heap, DWORD /*flags*/, LPCVOID block) {
  if (!IsProcessHeap(heap)) return static_cast<SIZE_T>(-1);
  SIZE_T size = 0;
  if (block == nullptr || !BlockSize(block, &size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return size;
}

LPVOID LocalAlloc(UINT flags, SIZE_T bytes) {
  if ((flags & LMEM_MOVEABLE) != 0) {  // moveable blocks (and LocalLock) are not served
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Allocate(bytes, (flags & LMEM_ZEROINIT) != 0);
}

LPVOID LocalFree(LPVOID block) {
  if (block == nullptr || Release(block)) return nullptr;
  SetLastError(ERROR_INVALID_HANDLE);
  return block;
}

SIZE_T LocalSize(LPVOID block) {
  SIZE_T size = 0;
  if (block == nullptr || !BlockSize(block, &size)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return size;
}

LPVOID GlobalAlloc(UINT flags, SIZE_T bytes) {
  if ((flags & GMEM_MOVEABLE) != 0) {  // moveable blocks (and GlobalLock) are not served
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
}

LPVOID GlobalFree(LPVOID block) { return LocalFree(block); }

SIZE_T GlobalSize(LPVOID block) { return LocalSize(block); }

}  // extern "C"

namespace standin {

void InjectAllocationFailure(int successes, int failures) {
  HeapState& state = State();
  std::lock_guard lock(state.mutex);
  if (successes < 0 || failures <= 0) {
    state.successes_left = -1;
    state.failures_left = 0;
    return;
  }
  state.successes_left = successes;
  state.failures_left = failures;
}

long LiveHeapBlocks() {
  HeapState& state = State();
  std::lock_guard lock(state.mutex);
  return state.live_blocks;
}

}  // namespace standin
