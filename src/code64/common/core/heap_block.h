// A zero-filled block of the process heap, freed at the end of its scope:
// the scratch buffers whose size is known only at run time or is too large
// for the stack, and the blocks the printer-information reads hand over.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// The empty-size rule: a request for 0 bytes takes nothing from the heap.
// Such a block has no address (get() and as() are null) and still counts as
// had (ok() is true), since nothing asked for is missing: a caller whose
// size comes out 0 goes on with an empty run instead of reporting a failed
// allocation, and never touches the missing address when it reads or
// writes 0 bytes. A request of one byte or more that the heap refuses has no
// address and is not ok().
class HeapBlock {
 public:
  explicit HeapBlock(size_t bytes)
      : data_(bytes != 0 ? static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes)) : nullptr),
        had_(data_ != nullptr || bytes == 0) {}
  // Takes over a block of the process heap that another call allocated
  // (GetPrinterBuffer, GetDriverBuffer); null is a block not had.
  static HeapBlock Adopt(void* block) { return HeapBlock(static_cast<uint8_t*>(block), kAdopted); }
  ~HeapBlock() {
    if (data_ != nullptr) HeapFree(GetProcessHeap(), 0, data_);
  }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;

  // The block was had, or none was asked for.
  bool ok() const { return had_; }
  uint8_t* get() const { return data_; }
  template <typename T>
  T* as() const {
    return reinterpret_cast<T*>(data_);
  }

 private:
  enum AdoptedTag { kAdopted };
  HeapBlock(uint8_t* adopted, AdoptedTag) : data_(adopted), had_(adopted != nullptr) {}

  uint8_t* data_;
  bool had_;
};
