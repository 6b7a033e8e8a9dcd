// A document-properties round trip (the application's DEVMODE merged and
// handed back) on a parked context against one on a context built from
// nothing, as every request was before parking: the ratio is the saving.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/ui64/entry/document_properties.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

HANDLE BenchPrinter() {
  static HANDLE printer = [] {
    InitDriverLocks();
    HANDLE installed =
        tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-document-properties-bench-", u"Bench Printer");
    if (installed == nullptr) std::abort();
    return installed;
  }();
  return printer;
}

void RoundTrip(benchmark::State& state, bool parked) {
  HANDLE printer = BenchPrinter();
  WCHAR name[] = u"Bench Printer";
  std::vector<uint8_t> input(GetDevmodeSize());
  std::vector<uint8_t> output(GetDevmodeSize());
  auto* in = reinterpret_cast<DEVMODEW*>(input.data());
  auto* out = reinterpret_cast<DEVMODEW*>(output.data());
  if (DrvDocumentPropertiesBody(nullptr, printer, name, in, nullptr, DM_OUT_BUFFER) != 1) {
    state.SkipWithError("no document properties");
    return;
  }
  for (auto _ : state) {
    if (!parked) ReleaseAgedContexts(true);
    benchmark::DoNotOptimize(
        DrvDocumentPropertiesBody(nullptr, printer, name, out, in, DM_IN_BUFFER | DM_OUT_BUFFER));
  }
}

void BM_RoundTripParkedContext(benchmark::State& state) { RoundTrip(state, true); }
void BM_RoundTripColdContext(benchmark::State& state) { RoundTrip(state, false); }
BENCHMARK(BM_RoundTripParkedContext);
BENCHMARK(BM_RoundTripColdContext);

}  // namespace
