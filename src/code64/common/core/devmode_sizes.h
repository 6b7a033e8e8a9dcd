// Sizes of the private DEVMODE buffer, where its sections start, the
// little-endian helpers that every stored field of it is read and written
// with, and the buffer seen as the DEVMODE it begins with.
#pragma once

#include <cstdint>

#include "platform/win32.h"

inline constexpr uint32_t kPublicDevmodeSize = 220;
inline constexpr uint32_t kPrivateDevmodeExtra = 1016;
inline constexpr uint32_t kOutwardDevmodeSize = kPublicDevmodeSize + kPrivateDevmodeExtra;  // 1236
inline constexpr uint32_t kExtendedSectionSize = 5264;
inline constexpr uint32_t kWorkSectionSize = 4700;
inline constexpr uint32_t kPrivateDevmodeSize = kOutwardDevmodeSize + kExtendedSectionSize + kWorkSectionSize;
static_assert(kOutwardDevmodeSize == 1236);
static_assert(kPrivateDevmodeSize == 11200);

// Section 1 is the outward DEVMODE, section 2 the extended section and
// section 3 the work section; they follow each other without gaps.
inline constexpr uint32_t kExtendedSectionStart = kOutwardDevmodeSize;                      // 1236
inline constexpr uint32_t kWorkSectionStart = kExtendedSectionStart + kExtendedSectionSize;  // 6500
static_assert(kWorkSectionStart == 6500);
static_assert(kWorkSectionStart + kWorkSectionSize == kPrivateDevmodeSize);

// The section starts are also stored in the DEVMODE itself, as u16 words at
// these byte positions, so that the stored format carries them. Field
// addresses never come from the stored words: a DEVMODE from outside could
// hold any value there.
inline constexpr uint32_t kSectionStartPositions[3] = {361, 363, 365};
inline constexpr uint16_t kDefaultSectionStarts[3] = {0, kExtendedSectionStart, kWorkSectionStart};

// The start of section 1-3 in the buffer layout; -1 for another section.
inline constexpr int32_t LayoutSectionStart(uint32_t section) {
  return section >= 1 && section <= 3 ? static_cast<int32_t>(kDefaultSectionStarts[section - 1]) : -1;
}

// The start of section 1-3 in a given buffer of the layout: the layout's
// constant, whatever the buffer's own words say; -1 for another section or
// no buffer.
inline int32_t SectionStart(const uint8_t* buffer, uint32_t section) {
  return buffer != nullptr ? LayoutSectionStart(section) : -1;
}

// Little-endian access to the stored fields of a DEVMODE.
namespace le {

inline uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline void Write16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline void Write32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace le

// The start of section 1-3 as stored in a buffer's own words, for the
// checks of the stored format; -1 for another section or no buffer.
inline int32_t StoredSectionStart(const uint8_t* buffer, uint32_t section) {
  if (buffer == nullptr || section < 1 || section > 3) return -1;
  return le::Read16(buffer + kSectionStartPositions[section - 1]);
}

// A byte buffer of the layout seen as the DEVMODE it begins with.
inline DEVMODEW* AsDevmode(uint8_t* buffer) { return reinterpret_cast<DEVMODEW*>(buffer); }
inline const DEVMODEW* AsDevmode(const uint8_t* buffer) { return reinterpret_cast<const DEVMODEW*>(buffer); }
