// The driver settings API's capabilities as a client collects them: the
// aggregate record (CAP_ALL: one collection, then its release) against the
// same capabilities asked one by one through the export, each list first
// for its count and then into a buffer of that count, a pair into its
// buffer, everything else without one. The one-by-one run also reports its
// time as a ratio to the aggregate record measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "api_bench_printer.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/records/caps_records.h"
#include "platform/win32.h"

namespace {

constexpr char kPrinter[] = "Bench Caps Printer";
constexpr int32_t kApiVersion = 21;
constexpr int kBaselineRounds = 20;

void PreparePrinter() { tqdx::bench::PrepareApiPrinter("tqdx-capabilities-bench-", u"Bench Caps Printer"); }

DriverApiHandle Open() { return tqdx::bench::OpenApiHandle(kPrinter, kApiVersion); }

// One aggregate record collected and released; false when it was refused.
bool CollectAndFree(DriverApiHandle handle) {
  const int32_t answer = ApiGetCaps(handle, kCapsCollectAll, nullptr);
  if (answer == 0) return false;
  void* record = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(answer)));
  return ApiGetCaps(handle, kCapsFreeAll, record) == 1;
}

// The record's capabilities asked one by one, as the collection asks them:
// the status-id bitmap first, then every field whose status is supported
// and whose version the handle reaches, a dependent one only when the
// capability it depends on answered nonzero. The number of questions.
int AskOneByOne(DriverApiHandle handle, std::vector<uint8_t>& block) {
  const int32_t bitmap_bytes = ApiGetCaps(handle, 0, nullptr);
  if (bitmap_bytes <= 0) return 0;
  std::vector<uint8_t> bitmap(static_cast<size_t>(bitmap_bytes));
  ApiGetCaps(handle, 0, bitmap.data());
  int questions = 1;
  std::map<uint32_t, int32_t> answers;
  for (const tqdxdrv::AllCapsField& field : tqdxdrv::kAllCapsFields) {
    if (field.version > kApiVersion || !TestIdBit(bitmap.data(), bitmap.size(), field.status)) continue;
    if (field.depends_on != 0) {
      const auto found = answers.find(field.depends_on);
      if (found == answers.end() || found->second == 0) continue;
    }
    int32_t answer = 0;
    switch (field.kind) {
      case tqdxdrv::CapsFieldKind::kList:
        answer = ApiGetCaps(handle, field.capability, nullptr);
        ++questions;
        if (answer > 0) {
          block.assign(static_cast<size_t>(answer) * field.entry_width, 0);
          benchmark::DoNotOptimize(ApiGetCaps(handle, field.capability, block.data()));
          ++questions;
        }
        break;
      case tqdxdrv::CapsFieldKind::kShortPair:
      case tqdxdrv::CapsFieldKind::kLongPair: {
        int32_t pair[2] = {};
        answer = ApiGetCaps(handle, field.capability, pair);
        benchmark::DoNotOptimize(pair);
        ++questions;
        break;
      }
      case tqdxdrv::CapsFieldKind::kAnswer:
      case tqdxdrv::CapsFieldKind::kMagnitude:
        answer = ApiGetCaps(handle, field.capability, nullptr);
        ++questions;
        break;
    }
    answers[field.capability] = answer;
  }
  return questions;
}

// Seconds of one aggregate record, over a few rounds after a first one
// that warms the caches.
double CollectAllSeconds(DriverApiHandle handle) {
  CollectAndFree(handle);
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kBaselineRounds; ++round) CollectAndFree(handle);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kBaselineRounds;
}

void BM_CapAll(benchmark::State& state) {
  PreparePrinter();
  const DriverApiHandle handle = Open();
  if (handle == 0) {
    state.SkipWithError("the printer refused a handle");
    return;
  }
  for (auto _ : state) {
    if (!CollectAndFree(handle)) {
      state.SkipWithError("the aggregate record was refused");
      break;
    }
  }
  ApiDisable(handle);
}

void BM_CapsOneByOne(benchmark::State& state) {
  PreparePrinter();
  const DriverApiHandle handle = Open();
  if (handle == 0) {
    state.SkipWithError("the printer refused a handle");
    return;
  }
  const double baseline = CollectAllSeconds(handle);
  std::vector<uint8_t> block;
  int questions = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) questions = AskOneByOne(handle, block);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ApiDisable(handle);
  state.counters["questions"] = questions;
  if (state.iterations() > 0 && baseline > 0) {
    state.counters["ratio_to_cap_all"] = seconds / static_cast<double>(state.iterations()) / baseline;
  }
}

BENCHMARK(BM_CapAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapsOneByOne)->Unit(benchmark::kMillisecond);

}  // namespace
