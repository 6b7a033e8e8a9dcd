// An A4 page image at 600 dpi, 24 bits (4960 x 7016 pixels, about 100 MB),
// encoded as one image record between the page's first and last records and
// flushed into a channel that drops the bytes, against the copy the encoder
// cannot avoid, measured in the same run: the same rows copied in the
// encoder's pieces of about 1 MB into reused blocks of that size
// (image_block_copy.h), so bytes_per_second of the two reads as the
// encoder's cost over that copy. The grey variant converts every pixel
// (monochrome output) and is weighed against the same copy of its input.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "code64/gr64/page_records.h"
#include "code64/gr64/record_writer.h"
#include "image_block_copy.h"

namespace {

constexpr uint32_t kWidth = 4960;
constexpr uint32_t kHeight = 7016;
constexpr uint32_t kRowBytes = kWidth * 3;  // a multiple of 4 already
constexpr size_t kImageBytes = size_t{kRowBytes} * kHeight;

const std::vector<uint8_t>& PageImage() {
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> bytes(kImageBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    return bytes;
  }();
  return image;
}

struct NullSink {
  uint64_t bytes = 0;
  static BOOL Write(void* context, const uint8_t*, uint32_t length, uint32_t* written) {
    static_cast<NullSink*>(context)->bytes += length;
    *written = length;
    return TRUE;
  }
};

void EncodePage(benchmark::State& state, bool grey) {
  const std::vector<uint8_t>& image = PageImage();
  NullSink sink;
  auto writer = std::make_unique<RecordWriter>();
  writer->sink = {&NullSink::Write, &sink};
  writer->image.grey = grey;
  ResetRecordWriter(*writer);
  const ImageTransferRequest request{0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, 4, image.data(), nullptr, 0, false};
  for (auto _ : state) {
    ResetGraphicsStateCache(*writer);
    bool ok = EmitPageStart(*writer, kWidth, kHeight, 600, 600) != nullptr;
    ok = ok && EmitImage(*writer, request) != nullptr;
    ok = ok && EmitPageEnd(*writer) != nullptr;
    ok = ok && FlushRecordBlocks(*writer);
    if (!ok) {
      state.SkipWithError("the encoder failed");
      break;
    }
    benchmark::DoNotOptimize(sink.bytes);
  }
  ResetRecordWriter(*writer);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_EncodeA4Image24Bit(benchmark::State& state) { EncodePage(state, false); }
void BM_EncodeA4ImageGrey(benchmark::State& state) { EncodePage(state, true); }

void BM_MemcpyA4Image(benchmark::State& state) {
  const std::vector<uint8_t>& image = PageImage();
  tqdx::bench::ImageBlockCopy copy(kRowBytes);
  for (auto _ : state) {
    copy.Copy(image.data(), kHeight);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(copy.data());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

BENCHMARK(BM_MemcpyA4Image)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeA4Image24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeA4ImageGrey)->Unit(benchmark::kMillisecond);

}  // namespace
