// The model description of the data folder: compiling it (parse, image
// build and fix-up), which the first load of a process pays when there is
// no usable cache file, against the fix-up of a copied image alone, which a
// load from the cache file pays after reading it. Copying the image alone
// is the baseline of the second. Then descriptions of 1,000 to 30,000 OpenUI
// blocks: the compile time per block stays flat as they grow.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/serialiser.h"
#include "description_blocks.h"
#include "model_printer.h"

namespace {

const std::string& DescriptionBytes() {
  static const std::string bytes = [] {
    std::ifstream file(tqdx::testkit::ModelDataPath("model/TQDX4500.TDD"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// A compiled image before its fix-up, as the cache file holds it.
struct CachedImage {
  std::unique_ptr<uint64_t[]> words;  // 8-byte aligned, as the fix-up needs
  size_t size = 0;

  CachedImage() {
    const std::string& bytes = DescriptionBytes();
    ParseState* state = ParseDescriptionBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    unsigned char* image = state != nullptr ? BuildCompiledImage(state) : nullptr;
    if (image == nullptr) return;
    size = static_cast<size_t>(RecordAt<CompiledDescription>(image, 0)->total_size.get());
    words = std::make_unique<uint64_t[]>((size + 7) / 8);
    std::memcpy(words.get(), image, size);
    FreeCompiledImage(image);
  }
};

void BM_CompileDescription(benchmark::State& state) {
  const std::string& bytes = DescriptionBytes();
  if (bytes.empty()) {
    state.SkipWithError("the model description was not found");
    return;
  }
  for (auto _ : state) {
    ParseState* parsed = ParseDescriptionBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    unsigned char* image = parsed != nullptr ? BuildCompiledImage(parsed) : nullptr;
    if (image == nullptr) {
      state.SkipWithError("the model description did not compile");
      return;
    }
    benchmark::DoNotOptimize(FixUpDescription(image));
    FreeCompiledImage(image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CompileDescription);

// Copy and fix-up into one reused block: what a cache-file load adds to
// reading the file.
void BM_FixUpCopiedImage(benchmark::State& state) {
  static const CachedImage cached;
  if (cached.size == 0) {
    state.SkipWithError("the model description did not compile");
    return;
  }
  auto block = std::make_unique<uint64_t[]>((cached.size + 7) / 8);
  auto* bytes = reinterpret_cast<unsigned char*>(block.get());
  for (auto _ : state) {
    std::memcpy(bytes, cached.words.get(), cached.size);
    benchmark::DoNotOptimize(FixUpDescription(bytes));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cached.size));
}
BENCHMARK(BM_FixUpCopiedImage);

// The baseline: the copy without the fix-up.
void BM_CopyImage(benchmark::State& state) {
  static const CachedImage cached;
  if (cached.size == 0) {
    state.SkipWithError("the model description did not compile");
    return;
  }
  auto block = std::make_unique<uint64_t[]>((cached.size + 7) / 8);
  for (auto _ : state) {
    std::memcpy(block.get(), cached.words.get(), cached.size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cached.size));
}
BENCHMARK(BM_CopyImage);

// A description of N blocks, mostly variants of three items, compiled whole;
// "per_block" is the time of one block. No statement walks what the
// statements before it built, so it does not grow with N.
void BM_CompileBlocks(benchmark::State& state) {
  const int blocks = static_cast<int>(state.range(0));
  const std::string text = tqdx::testkit::VariantBlocks(blocks);
  for (auto _ : state) {
    ParseState* parsed = ParseDescriptionBytes(text.data(), static_cast<uint32_t>(text.size()));
    unsigned char* image = parsed != nullptr ? BuildCompiledImage(parsed) : nullptr;
    if (image == nullptr) {
      state.SkipWithError("the generated description did not compile");
      return;
    }
    benchmark::DoNotOptimize(FixUpDescription(image));
    FreeCompiledImage(image);
  }
  state.counters["per_block"] = benchmark::Counter(static_cast<double>(blocks),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// Half a second each whatever the run's minimum time, so that the largest
// description is compiled several times even in a short run.
BENCHMARK(BM_CompileBlocks)->Arg(1000)->Arg(10000)->Arg(30000)->MinTime(0.5)->Unit(benchmark::kMillisecond);

}  // namespace
