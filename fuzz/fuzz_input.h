// Reads a fuzz input front to back as the targets take their records from
// it; past its end every read gives 0 and every byte run is empty. Makes an
// application's DEVMODE of input bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32.h"

namespace tqdx::fuzz {

// The bytes of a DEVMODE's header up to and with dmFields.
inline constexpr size_t kDevmodeHeaderBytes = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

// An application's DEVMODE holds what its header says: the bytes
// zero-extended to at least that and to a whole header, in a buffer of
// exactly that size. No bytes at all give an empty buffer.
inline std::vector<uint8_t> ApplicationDevmode(const uint8_t* data, size_t size) {
  if (size == 0) return {};
  // The two sizes are read from the bytes: the header is shorter than a
  // whole DEVMODEW, so it is never accessed as one.
  uint8_t header[kDevmodeHeaderBytes] = {};
  std::memcpy(header, data, std::min(size, kDevmodeHeaderBytes));
  WORD declared_size = 0;
  WORD driver_extra = 0;
  std::memcpy(&declared_size, header + offsetof(DEVMODEW, dmSize), sizeof declared_size);
  std::memcpy(&driver_extra, header + offsetof(DEVMODEW, dmDriverExtra), sizeof driver_extra);
  std::vector<uint8_t> devmode(
      std::max({size, kDevmodeHeaderBytes, static_cast<size_t>(declared_size) + driver_extra}), 0);
  std::memcpy(devmode.data(), data, size);
  return devmode;
}

class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t U16() { return Byte() | (static_cast<uint32_t>(Byte()) << 8); }
  uint32_t U32() { return U16() | (U16() << 16); }
  // Up to `count` bytes, fewer where the input ends.
  std::vector<uint8_t> Bytes(size_t count) {
    const size_t taken = std::min(count, size_ - std::min(at_, size_));
    std::vector<uint8_t> bytes(data_ + at_, data_ + at_ + taken);
    at_ += taken;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace tqdx::fuzz
