// Run-length coding of one-bit glyph bitmaps as they travel in glyph records
// (data form 2). A run is a control byte (bit 7 repeat/literal, bits 6-3 the
// zero skip, bits 2-0 the count), optional zero-skip and count extension
// bytes, then the data: a repeat run carries one byte written count + 2
// times, a literal count + 1 bytes. Zero bytes at the end of a glyph are not
// encoded.
//
// The expander is what the checker uses to validate compressed glyph data;
// the compressor is a reference encoder for tests and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tqdx::jobcheck {

struct GlyphExpandResult {
  bool ok = false;
  // Bytes of the compressed stream read (all of it when ok).
  size_t consumed = 0;
  // Glyph bytes produced by the runs, before the zero fill of the rest.
  size_t produced = 0;
  // Position in the compressed stream of the run that failed, and why.
  size_t error_at = 0;
  std::string reason;
};

// Expands `in` into a glyph of `glyph_size` bytes. With `out` (glyph_size
// bytes) the glyph is written, the tail past the last run zero-filled;
// without it the stream is only validated, so a huge declared glyph costs no
// memory. Fails on a truncated run, a run that runs past the glyph's end and
// a repeat run of fewer than three bytes.
GlyphExpandResult ExpandGlyphRuns(std::span<const uint8_t> in, size_t glyph_size, uint8_t* out);

// Compresses `in` into `out`; returns the compressed length, or -1 as soon
// as one more byte would not fit `out`. An input of only zero bytes gives 0.
int64_t CompressGlyphRuns(std::span<const uint8_t> in, std::span<uint8_t> out);

}  // namespace tqdx::jobcheck
