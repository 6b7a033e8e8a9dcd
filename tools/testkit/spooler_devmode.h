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
  const auto* declared = reinterpret_cast<const DEVMODEW*>(made.header);
  made.bytes.assign(
      std::max({length, kSpoolerHeaderBytes, static_cast<size_t>(declared->dmSize) + declared->dmDriverExtra}), 0);
  if (length != 0) std::memcpy(made.bytes.data(), bytes, length);
  return made;
}

}  // namespace tqdx::testkit
