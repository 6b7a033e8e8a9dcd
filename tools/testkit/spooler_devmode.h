// A DEVMODE made of any bytes as the spooler hands one to the driver, for
// fuzz targets of the spooler's entry points: the spooler passes a DEVMODE
// that holds what its header says, so the bytes are zero-extended to at
// least dmSize + dmDriverExtra of that header.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32.h"

namespace tqdx::testkit {

// The bytes of the DEVMODE header that give its sizes and layout.
inline constexpr size_t kSpoolerHeaderBytes = 72;

struct SpoolerDevmode {
  // The header as the bytes give it, zero-extended when they are shorter.
  alignas(DEVMODEW) uint8_t header[kSpoolerHeaderBytes] = {};
  // The whole DEVMODE: the bytes, zero-extended to at least the header and
  // to the size the header names.
  std::vector<uint8_t> bytes;

  DEVMODEW* devmode() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
};

inline SpoolerDevmode MakeSpoolerDevmode(const uint8_t* bytes, size_t length) {
  SpoolerDevmode made;
  if (length != 0) std::memcpy(made.header, bytes, std::min(length, kSpoolerHeaderBytes));
  // The two sizes are read from the bytes: the header is shorter than a
  // whole DEVMODEW, so it is never accessed as one.
  WORD declared_size = 0;
  WORD driver_extra = 0;
  std::memcpy(&declared_size, made.header + offsetof(DEVMODEW, dmSize), sizeof declared_size);
  std::memcpy(&driver_extra, made.header + offsetof(DEVMODEW, dmDriverExtra), sizeof driver_extra);
  made.bytes.assign(std::max({length, kSpoolerHeaderBytes, static_cast<size_t>(declared_size) + driver_extra}), 0);
  if (length != 0) std::memcpy(made.bytes.data(), bytes, length);
  return made;
}

}  // namespace tqdx::testkit
