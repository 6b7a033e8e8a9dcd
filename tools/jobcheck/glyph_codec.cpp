#include "jobcheck/glyph_codec.h"

#include <algorithm>

namespace tqdx::jobcheck {
namespace {

constexpr uint8_t kRepeatBit = 0x80;
constexpr unsigned kZeroSkipShift = 3;
constexpr unsigned kFieldMax = 15;  // zero-skip value that asks for extension bytes
constexpr unsigned kCountMax = 7;   // count value that asks for extension bytes

// Reads an extension (bytes of 255 continue, the first below 255 ends it)
// and adds it to `value`. The sum is clamped at `limit` + 1 so that a long
// chain of 255s cannot overflow; the caller refuses anything above `limit`.
bool ReadExtension(std::span<const uint8_t> in, size_t& pos, uint64_t& value, uint64_t limit) {
  for (;;) {
    if (pos >= in.size()) return false;
    uint8_t byte = in[pos++];
    value = std::min<uint64_t>(value + byte, limit + 1);
    if (byte != 255) return true;
  }
}

class RunWriter {
 public:
  explicit RunWriter(std::span<uint8_t> out) : out_(out) {}
  bool Put(uint8_t byte) {
    if (length_ >= out_.size()) return false;
    out_[length_++] = byte;
    return true;
  }
  // Writes the extension bytes of `value`.
  bool PutExtension(uint64_t value) {
    while (value >= 255) {
      if (!Put(255)) return false;
      value -= 255;
    }
    return Put(static_cast<uint8_t>(value));
  }
  size_t length() const { return length_; }

 private:
  std::span<uint8_t> out_;
  size_t length_ = 0;
};

}  // namespace

GlyphExpandResult ExpandGlyphRuns(std::span<const uint8_t> in, size_t glyph_size, uint8_t* out) {
  GlyphExpandResult result;
  size_t pos = 0;
  uint64_t produced = 0;
  auto fail = [&](size_t at, std::string reason) {
    result.error_at = at;
    result.reason = std::move(reason);
    result.consumed = pos;
    result.produced = static_cast<size_t>(produced);
    return result;
  };
  while (pos < in.size()) {
    const size_t run_start = pos;
    const uint8_t control = in[pos++];
    const bool repeat = (control & kRepeatBit) != 0;
    uint64_t zeros = (control >> kZeroSkipShift) & 0x0F;
    uint64_t count = control & 0x07;
    const uint64_t room = glyph_size - produced;
    if (zeros == kFieldMax && !ReadExtension(in, pos, zeros, room)) {
      return fail(run_start, "compressed glyph run ends inside its zero-skip extension");
    }
    if (count == kCountMax && !ReadExtension(in, pos, count, room)) {
      return fail(run_start, "compressed glyph run ends inside its count extension");
    }
    if (repeat && count == 0) {
      return fail(run_start, "compressed glyph repeat run of 2 bytes (a repeat run holds at least 3)");
    }
    const uint64_t data_bytes = repeat ? 1 : count + 1;
    const uint64_t run_bytes = repeat ? count + 2 : count + 1;
    if (in.size() - pos < data_bytes) {
      return fail(run_start, "compressed glyph run ends inside its data");
    }
    if (zeros > room || run_bytes > room - zeros) {
      return fail(run_start, "compressed glyph run writes past the end of the glyph (" +
                                 std::to_string(glyph_size) + " bytes)");
    }
    if (out != nullptr) {
      std::fill_n(out + produced, zeros, uint8_t{0});
      uint8_t* dest = out + produced + zeros;
      if (repeat) {
        std::fill_n(dest, run_bytes, in[pos]);
      } else {
        std::copy_n(in.begin() + static_cast<ptrdiff_t>(pos), run_bytes, dest);
      }
    }
    pos += data_bytes;
    produced += zeros + run_bytes;
  }
  if (out != nullptr) std::fill(out + produced, out + glyph_size, uint8_t{0});
  result.ok = true;
  result.consumed = pos;
  result.produced = static_cast<size_t>(produced);
  return result;
}

int64_t CompressGlyphRuns(std::span<const uint8_t> in, std::span<uint8_t> out) {
  RunWriter writer(out);
  const size_t n = in.size();
  size_t pos = 0;
  for (;;) {
    size_t start = pos;
    while (pos < n && in[pos] == 0) ++pos;
    if (pos >= n) break;  // trailing zeros are left to the expander's fill
    const uint64_t zeros = pos - start;
    const uint8_t b = in[pos];
    size_t same = 0;
    while (pos + 1 + same < n && in[pos + 1 + same] == b) ++same;

    bool repeat = same >= 2;
    size_t length = 0;
    if (repeat) {
      length = 1 + same;
    } else {
      // A literal takes at least its first byte, then stops before a zero,
      // before four equal bytes and before exactly three equal bytes that a
      // zero follows; whatever is left at the end of the input joins it.
      size_t j = pos + 1;
      while (j < n) {
        if (in[j] == 0) break;
        if (j + 3 < n && in[j + 1] == in[j] && in[j + 2] == in[j] && in[j + 3] == in[j]) break;
        if (j + 3 < n && in[j + 1] == in[j] && in[j + 2] == in[j] && in[j + 3] == 0) break;
        ++j;
      }
      length = j - pos;
    }

    const uint64_t count = repeat ? length - 2 : length - 1;
    uint8_t control = repeat ? kRepeatBit : 0;
    control |= static_cast<uint8_t>(std::min<uint64_t>(zeros, kFieldMax) << kZeroSkipShift);
    control |= static_cast<uint8_t>(std::min<uint64_t>(count, kCountMax));
    if (!writer.Put(control)) return -1;
    if (zeros >= kFieldMax && !writer.PutExtension(zeros - kFieldMax)) return -1;
    if (count >= kCountMax && !writer.PutExtension(count - kCountMax)) return -1;
    if (repeat) {
      if (!writer.Put(b)) return -1;
    } else {
      for (size_t k = 0; k < length; ++k) {
        if (!writer.Put(in[pos + k])) return -1;
      }
    }
    pos += length;
  }
  return static_cast<int64_t>(writer.length());
}

}  // namespace tqdx::jobcheck
