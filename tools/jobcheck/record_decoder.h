// Decoder of a page's record sequence: the payloads of a page's 245 blocks,
// concatenated. Every record is a whole number of 4-byte units, little-endian,
// opcode in byte 0; the decoder finds each record's length by its opcode's
// rule, checks its fields and reserved bytes, and checks the rules that span
// records: page start first and page end last, clip-spans batches, and glyph
// references against the glyphs downloaded under the download font in force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tqdx::jobcheck {

// Opcodes of the page records.
inline constexpr uint8_t kOpRectangle = 16;
inline constexpr uint8_t kOpPathBeziers = 17;
inline constexpr uint8_t kOpPathLines = 18;
inline constexpr uint8_t kOpClipSpans = 19;
inline constexpr uint8_t kOpImage = 32;
inline constexpr uint8_t kOpColorSet = 48;
inline constexpr uint8_t kOpRop3 = 49;
inline constexpr uint8_t kOpBackgroundMode = 50;
inline constexpr uint8_t kOpLineStyle = 51;
inline constexpr uint8_t kOpStylePhase = 52;
inline constexpr uint8_t kOpLineCap = 53;
inline constexpr uint8_t kOpLineJoin = 54;
inline constexpr uint8_t kOpClipReset = 55;
inline constexpr uint8_t kOpBrush = 64;
inline constexpr uint8_t kOpFontSelect = 80;
inline constexpr uint8_t kOpGlyph = 81;
inline constexpr uint8_t kOpGlyphString = 82;
inline constexpr uint8_t kOpGlyphBitmap = 83;
inline constexpr uint8_t kOpGlyphDownload = 84;
inline constexpr uint8_t kOpCachedGlyphString = 85;
inline constexpr uint8_t kOpDownloadFontSelect = 86;
inline constexpr uint8_t kOpGlyphBitmapOnce = 87;
inline constexpr uint8_t kOpPageStart = 96;
inline constexpr uint8_t kOpPageEnd = 97;

// Readable name of an opcode; null for an opcode that is not a record.
const char* RecordName(uint8_t opcode);

// Little-endian field readers; the caller guarantees the bytes exist.
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int16_t LoadI16(const uint8_t* p) { return static_cast<int16_t>(LoadU16(p)); }
inline int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }

// A problem found at `offset` of the page's record bytes.
struct RecordIssue {
  size_t offset = 0;
  std::string reason;
};

struct DecodedRecord {
  size_t offset = 0;
  uint8_t opcode = 0;
  size_t length = 0;
  std::string description;  // filled only when descriptions are asked for
};

struct PageDecodeResult {
  std::vector<DecodedRecord> records;
  std::vector<RecordIssue> issues;
  // Bytes from which no record could be decoded (a length that cannot be
  // trusted ends the walk); equal to the input size when all were decoded.
  size_t decoded_bytes = 0;
};

// Decodes and checks one page's records. `describe` fills each record's
// readable description for the dump.
PageDecodeResult DecodePageRecords(std::span<const uint8_t> records, bool describe);

}  // namespace tqdx::jobcheck
