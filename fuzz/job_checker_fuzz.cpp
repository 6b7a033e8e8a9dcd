// Job streams come from a driver under test or from a file: the checker and
// its dump never crash or loop on any bytes, in either job-merge mode. The
// glyph run-length codec expands whatever it is given without writing past
// the glyph, and expands its own compression back to the input.
//
// The first input byte picks the target: bits 0-1 = 0 or 1 the checker
// (bit 0 = job-merge mode), 2 or 3 the glyph codec.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "jobcheck/glyph_codec.h"
#include "jobcheck/job_checker.h"

namespace {

void FuzzChecker(std::span<const uint8_t> stream, bool merge) {
  tqdx::jobcheck::JobCheckOptions options;
  options.job_merge = merge;
  const auto result = tqdx::jobcheck::CheckJobStream(stream, options);
  const std::string dump = tqdx::jobcheck::DumpJobStream(stream, options);
  // The dump ends with the same verdict as the check.
  const bool dump_valid = dump.size() >= 7 && dump.compare(dump.size() - 7, 7, "\nvalid\n") == 0;
  if (dump_valid != result.valid()) std::abort();
}

void FuzzGlyphCodec(std::span<const uint8_t> data) {
  // Round trip: anything compresses within twice its size plus a little,
  // and expands back to itself.
  std::vector<uint8_t> packed(data.size() * 2 + 16);
  const int64_t n = tqdx::jobcheck::CompressGlyphRuns(data, packed);
  if (n < 0) std::abort();
  std::vector<uint8_t> back(data.size(), 0xA5);
  const auto expanded =
      tqdx::jobcheck::ExpandGlyphRuns(std::span(packed).first(static_cast<size_t>(n)), back.size(), back.data());
  if (!expanded.ok || expanded.consumed != static_cast<size_t>(n)) std::abort();
  if (!std::equal(back.begin(), back.end(), data.begin())) std::abort();

  // A capacity that is too small refuses instead of overrunning.
  if (n > 0) {
    std::vector<uint8_t> tight(static_cast<size_t>(n) - 1);
    if (tqdx::jobcheck::CompressGlyphRuns(data, tight) != -1) std::abort();
  }

  // The input as a compressed stream for a glyph of its own size: expanding
  // into a buffer and validating alone agree.
  std::vector<uint8_t> glyph(data.size());
  const auto written = tqdx::jobcheck::ExpandGlyphRuns(data, glyph.size(), glyph.data());
  const auto checked = tqdx::jobcheck::ExpandGlyphRuns(data, glyph.size(), nullptr);
  if (written.ok != checked.ok || written.consumed != checked.consumed || written.produced != checked.produced) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  const uint8_t selector = data[0] & 3;
  if (selector < 2) {
    FuzzChecker(rest, selector == 1);
  } else {
    FuzzGlyphCodec(rest);
  }
  return 0;
}
