// The process heap of the stand-in layer. Blocks come from the C allocator;
// a table of live blocks gives their sizes, lets every call refuse a pointer
// that is not a live block (double free, foreign pointer) instead of
// corrupting memory, and counts blocks for leak checks.

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/base/reset.h"
#include "platform/kernel/kernel.h"

namespace {

// glibc's malloc already hands out 16-byte aligned memory on the hosts we run on.
static_assert(alignof(std::max_align_t) >= 16);

// Larger requests fail as out of memory rather than reaching the allocator
// (a sanitizer build aborts on absurd sizes instead of returning null).
constexpr SIZE_T kLargestBlock = SIZE_T{1} << 36;

char g_process_heap_tag;

struct HeapState {
  std::mutex mutex;
  std::unordered_map<void*, SIZE_T> blocks;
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

void* Allocate(SIZE_T bytes, bool zero) {
  if (bytes > kLargestBlock || !TakeAllocationTicket()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SIZE_T real = bytes == 0 ? 1 : bytes;  // a zero-byte block still has its own address
  void* block = zero ? std::calloc(1, real) : std::malloc(real);
  if (block == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HeapState& state = State();
  std::lock_guard lock(state.mutex);
  state.blocks[block] = bytes;
  return block;
}

// Removes a live block from the table; false when it is not live.
bool Release(void* block) {
  HeapState& state = State();
  {
    std::lock_guard lock(state.mutex);
    auto it = state.blocks.find(block);
    if (it == state.blocks.end()) return false;
    state.blocks.erase(it);
  }
  std::free(block);
  return true;
}

bool BlockSize(const void* block, SIZE_T* size) {
  HeapState& state = State();
  std::lock_guard lock(state.mutex);
  auto it = state.blocks.find(const_cast<void*>(block));
  if (it == state.blocks.end()) return false;
  *size = it->second;
  return true;
}

void* Reallocate(void* block, SIZE_T bytes, bool zero, bool in_place_only) {
  HeapState& state = State();
  SIZE_T old_size = 0;
  {
    std::lock_guard lock(state.mutex);
    auto it = state.blocks.find(block);
    if (it == state.blocks.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    old_size = it->second;
    if (in_place_only) {
      // Shrinking keeps the block where it is; growing in place is never offered.
      if (bytes > old_size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      it->second = bytes;
      return block;
    }
  }
  if (bytes > kLargestBlock || !TakeAllocationTicket()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::unique_lock lock(state.mutex);
  auto it = state.blocks.find(block);
  if (it == state.blocks.end()) {  // freed by another thread meanwhile
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
  if (moved == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;  // the old block stays valid
  }
  state.blocks.erase(it);
  state.blocks[moved] = bytes;
  lock.unlock();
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
  return static_cast<long>(state.blocks.size());
}

}  // namespace standin
