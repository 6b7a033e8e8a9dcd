// The copy an image page's encoder cannot avoid, as the baseline of the
// image benchmarks: the image's rows copied in the encoder's pieces (whole
// rows, up to 1 MiB a piece) into blocks of the same size that are used
// again and again, as the record writer's chain takes the blocks a flush
// gave back for the next pieces (two pieces are pending when the writer
// flushes early). A copy into one fresh destination as large as the image
// would miss the cache on every line the encoder's reused blocks hit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tqdx::bench {

// The largest piece of rows the encoder copies at once.
inline constexpr size_t kEncoderPieceBytes = 0x100000;
// Pieces pending in the writer's chain when it flushes early.
inline constexpr size_t kPendingPieces = 2;

class ImageBlockCopy {
 public:
  explicit ImageBlockCopy(size_t row_bytes)
      : row_bytes_(row_bytes), rows_per_piece_(std::max<size_t>(1, kEncoderPieceBytes / row_bytes)) {
    for (auto& block : blocks_) block.resize(rows_per_piece_ * row_bytes_);
  }

  // Copies `rows` rows of `image` (rows of row_bytes, one after the other)
  // piece by piece, taking the blocks in turn.
  void Copy(const uint8_t* image, size_t rows) {
    size_t block = 0;
    for (size_t first = 0; first < rows; first += rows_per_piece_) {
      const size_t count = std::min(rows_per_piece_, rows - first);
      std::memcpy(blocks_[block].data(), image + first * row_bytes_, count * row_bytes_);
      block = (block + 1) % kPendingPieces;
    }
  }

  const uint8_t* data() const { return blocks_[0].data(); }

 private:
  size_t row_bytes_;
  size_t rows_per_piece_;
  std::vector<uint8_t> blocks_[kPendingPieces];
};

}  // namespace tqdx::bench
