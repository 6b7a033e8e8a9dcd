// All 33 DeviceCapabilities indexes of a printer, as an application asks
// them one after another: each context answer takes the context the
// previous one parked, against the same with the context cache emptied
// before every index, so that each builds its context from nothing. The
// ratio is what parking saves a print dialog that fills its lists.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/ui64/entry/device_capabilities.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

constexpr WORD kFirstIndex = DC_FIELDS;
constexpr WORD kLastIndex = DC_NUP;
// Room for the longest list of the model (64-character names).
constexpr size_t kOutputBytes = 64 * 1024;

HANDLE BenchPrinter() {
  static HANDLE printer = [] {
    InitDriverLocks();
    HANDLE installed =
        tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-device-capabilities-bench-", u"Bench Printer");
    if (installed == nullptr) std::abort();
    return installed;
  }();
  return printer;
}

void AllIndexes(benchmark::State& state, bool parked) {
  HANDLE printer = BenchPrinter();
  WCHAR name[] = u"Bench Printer";
  std::vector<uint64_t> output(kOutputBytes / sizeof(uint64_t));
  if (DrvDeviceCapabilitiesBody(printer, name, DC_PAPERS, nullptr, nullptr) == static_cast<DWORD>(-1)) {
    state.SkipWithError("the printer lists no papers");
    return;
  }
  for (auto _ : state) {
    for (WORD index = kFirstIndex; index <= kLastIndex; ++index) {
      if (!parked) ReleaseAgedContexts(true);
      benchmark::DoNotOptimize(DrvDeviceCapabilitiesBody(printer, name, index, output.data(), nullptr));
    }
  }
  const double indexes = static_cast<double>(state.iterations()) * (kLastIndex - kFirstIndex + 1);
  state.counters["indexes"] = benchmark::Counter(indexes, benchmark::Counter::kIsRate);
}

void BM_AllIndexesParkedContext(benchmark::State& state) { AllIndexes(state, true); }
void BM_AllIndexesEmptiedCache(benchmark::State& state) { AllIndexes(state, false); }
BENCHMARK(BM_AllIndexesParkedContext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllIndexesEmptiedCache)->Unit(benchmark::kMillisecond);

}  // namespace
