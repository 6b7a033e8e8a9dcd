#include "code64/gr64/glyph_compressor.h"

#include <bit>
#include <cstring>

namespace {

constexpr uint8_t kRepeatRun = 0x80;
constexpr size_t kFieldLimit = 15;  // zero skip that asks for extension bytes
constexpr size_t kCountLimit = 7;   // count that asks for extension bytes

// Output that refuses the first byte that does not fit.
class RunOutput {
 public:
  RunOutput(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
  bool Put(uint8_t byte) {
    if (length_ >= capacity_) return false;
    out_[length_++] = byte;
    return true;
  }
  // Extension bytes of `value`: 255s while the rest is 255 or more, then the rest.
  bool PutExtension(size_t value) {
    for (; value >= 255; value -= 255) {
      if (!Put(255)) return false;
    }
    return Put(static_cast<uint8_t>(value));
  }
  // All of `bytes`, or nothing when they do not all fit.
  bool PutBytes(const uint8_t* bytes, size_t count) {
    if (capacity_ - length_ < count) return false;
    std::memcpy(out_ + length_, bytes, count);
    length_ += count;
    return true;
  }
  size_t length() const { return length_; }

 private:
  uint8_t* out_;
  size_t capacity_;
  size_t length_ = 0;
};

// The first non-zero byte at or after `pos`, or `length`; eight bytes at a
// time through the long zero stretches of a glyph.
size_t SkipZeros(const uint8_t* bits, size_t length, size_t pos) {
  while (pos + 8 <= length) {
    uint64_t word;
    std::memcpy(&word, bits + pos, sizeof word);
    if (word != 0) {
      if constexpr (std::endian::native == std::endian::little) return pos + std::countr_zero(word) / 8;
      break;
    }
    pos += 8;
  }
  while (pos < length && bits[pos] == 0) ++pos;
  return pos;
}

// Where the literal that begins at `start` ends: at a zero byte, at four
// equal bytes, at exactly three equal bytes followed by a zero (those are
// left for a repeat run), or at the end of the input. Pairs of equal bytes,
// and three not followed by a zero, stay inside.
size_t LiteralEnd(const uint8_t* bits, size_t length, size_t start) {
  size_t j = start + 1;
  for (; j < length; ++j) {
    const uint8_t b = bits[j];
    if (b == 0) break;
    if (j + 3 < length && bits[j + 1] == b && bits[j + 2] == b && (bits[j + 3] == b || bits[j + 3] == 0)) break;
  }
  return j;
}

}  // namespace

int64_t CompressGlyphBits(const uint8_t* bits, size_t length, uint8_t* out, size_t capacity) {
  if (bits == nullptr || (out == nullptr && capacity != 0)) return -1;
  RunOutput output(out, capacity);
  size_t pos = 0;
  for (;;) {
    const size_t zeros_start = pos;
    pos = SkipZeros(bits, length, pos);
    if (pos == length) break;  // trailing zeros are left to the receiver's fill
    const size_t zeros = pos - zeros_start;
    const uint8_t b = bits[pos];
    size_t same = 0;
    while (pos + 1 + same < length && bits[pos + 1 + same] == b) ++same;

    const bool repeat = same >= 2;
    const size_t run = repeat ? same + 1 : LiteralEnd(bits, length, pos) - pos;
    const size_t count = repeat ? run - 2 : run - 1;
    uint8_t control = repeat ? kRepeatRun : 0;
    control |= static_cast<uint8_t>((zeros < kFieldLimit ? zeros : kFieldLimit) << 3);
    control |= static_cast<uint8_t>(count < kCountLimit ? count : kCountLimit);
    if (!output.Put(control)) return -1;
    if (zeros >= kFieldLimit && !output.PutExtension(zeros - kFieldLimit)) return -1;
    if (count >= kCountLimit && !output.PutExtension(count - kCountLimit)) return -1;
    if (repeat ? !output.Put(b) : !output.PutBytes(bits + pos, run)) return -1;
    pos += run;
  }
  return static_cast<int64_t>(output.length());
}

uint32_t CompressGlyph(Pdev* /*pdev*/, const uint8_t* bits, uint8_t* out, uint32_t capacity, uint32_t rows,
                       uint32_t bytes_per_row) {
  const uint64_t length = uint64_t{rows} * bytes_per_row;
  if (length > SIZE_MAX) return 0;
  const int64_t compressed = CompressGlyphBits(bits, static_cast<size_t>(length), out, capacity);
  return compressed <= 0 ? 0 : static_cast<uint32_t>(compressed);
}
