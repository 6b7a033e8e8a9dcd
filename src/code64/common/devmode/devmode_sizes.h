// Sizes of the private DEVMODE buffer and where its sections start.
#pragma once

#include <cstdint>

inline constexpr uint32_t kPublicDevmodeSize = 220;
inline constexpr uint32_t kPrivateDevmodeExtra = 1016;
inline constexpr uint32_t kOutwardDevmodeSize = kPublicDevmodeSize + kPrivateDevmodeExtra;  // 1236
inline constexpr uint32_t kExtendedSectionSize = 5264;
inline constexpr uint32_t kWorkSectionSize = 4700;
inline constexpr uint32_t kPrivateDevmodeSize = kOutwardDevmodeSize + kExtendedSectionSize + kWorkSectionSize;
static_assert(kPrivateDevmodeSize == 11200);

// The start of sections 1, 2 and 3 inside a buffer is the u16 stored at
// these byte positions of the buffer itself.
inline constexpr uint32_t kSectionStartPositions[3] = {361, 363, 365};
inline constexpr uint16_t kDefaultSectionStarts[3] = {0, kOutwardDevmodeSize, kOutwardDevmodeSize + kExtendedSectionSize};

// Reads the start of section 1-3 from a buffer; -1 for another section.
inline int32_t SectionStart(const uint8_t* buffer, uint32_t section) {
  if (buffer == nullptr || section < 1 || section > 3) return -1;
  const uint8_t* p = buffer + kSectionStartPositions[section - 1];
  return static_cast<int32_t>(p[0] | (p[1] << 8));
}
