// The run-length compressor of one-bit glyph bitmaps (data form 2 of the
// glyph records).
//
// The compressed glyph is a sequence of runs. Each run is a control byte
// (bit 7: 1 repeat run, 0 literal run; bits 6-3: the zero skip Z, 0-14 as is
// and 15 meaning 15 plus extension bytes; bits 2-0: the count C, 0-6 as is
// and 7 meaning 7 plus extension bytes), the zero-skip extension bytes, the
// count extension bytes, then the data: one byte written C + 2 times for a
// repeat run, C + 1 literal bytes otherwise. Z zero bytes come before the
// run's data. Extension bytes of 255 add 255 and continue; the first byte
// below 255 is added and ends the extension. Zero bytes at the end of the
// glyph are not encoded: the receiver fills the rest of the glyph with 0.
#pragma once

#include <cstddef>
#include <cstdint>

struct Pdev;

// Compresses `length` bytes of `bits` into `out` (room for `capacity`
// bytes) in one pass. Answers the compressed length, or -1 as soon as one
// more byte would not fit (the glyph is then sent raw). A glyph of only
// zero bytes compresses to length 0.
int64_t CompressGlyphBits(const uint8_t* bits, size_t length, uint8_t* out, size_t capacity);

// Compresses a glyph of `rows` rows of `bytes_per_row` bytes into `out`.
// Answers the compressed length, or 0 when the glyph is to be sent raw
// (it does not compress into `capacity` bytes, or it is all zeros). The
// length is 32 bits wide: large glyphs at high resolutions exceed 64 KB.
uint32_t CompressGlyph(Pdev* pdev, const uint8_t* bits, uint8_t* out, uint32_t capacity, uint32_t rows,
                       uint32_t bytes_per_row);
