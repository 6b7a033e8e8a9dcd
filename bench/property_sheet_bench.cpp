// The printing preferences from the application's request to the sheet's
// first idle moment (context, merge, pages added, the first page built and
// shown), closed there with Cancel, against the baseline of a
// document-properties round trip on a parked context, measured first in
// the same run: the sheet's counter "x_round_trip" is how many such round
// trips one sheet costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/ui64/entry/document_properties.h"
#include "model_printer.h"
#include "platform/user/ui_script.h"
#include "platform/win32.h"

namespace {

HANDLE BenchPrinter() {
  static HANDLE printer = [] {
    InitDriverLocks();
    HANDLE installed =
        tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-property-sheet-bench-", u"Bench Printer");
    if (installed == nullptr) std::abort();
    return installed;
  }();
  return printer;
}

WCHAR g_name[] = u"Bench Printer";
// Seconds of one parked-context round trip, from the baseline's run.
double g_round_trip_seconds = 0;

// One request of both benchmarks: the printer's current settings as the
// application's input and room for the answer.
struct Request {
  HANDLE printer = nullptr;
  std::vector<uint8_t> input;
  std::vector<uint8_t> output;

  LONG Run(DWORD mode) {
    return DrvDocumentPropertiesBody(nullptr, printer, g_name, reinterpret_cast<DEVMODEW*>(output.data()),
                                     reinterpret_cast<DEVMODEW*>(input.data()), mode);
  }
};

// The request on the bench printer; false, with the benchmark skipped, when
// the printer gives no settings.
bool PrepareRequest(benchmark::State& state, Request* request) {
  request->printer = BenchPrinter();
  request->input.assign(GetDevmodeSize(), 0);
  if (DrvDocumentPropertiesBody(nullptr, request->printer, g_name, reinterpret_cast<DEVMODEW*>(request->input.data()),
                                nullptr, DM_OUT_BUFFER) != IDOK) {
    state.SkipWithError("no document properties");
    return false;
  }
  request->output.assign(GetDevmodeSize(), 0);
  return true;
}

// Runs `once` for every iteration until it answers false, and answers the
// seconds one iteration took on average (0 without iterations).
template <typename Once>
double SecondsPerIteration(benchmark::State& state, Once once) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!once()) break;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return state.iterations() > 0 ? elapsed.count() / static_cast<double>(state.iterations()) : 0;
}

void BM_ParkedContextRoundTrip(benchmark::State& state) {
  Request request;
  if (!PrepareRequest(state, &request)) return;
  const double seconds = SecondsPerIteration(state, [&] {
    benchmark::DoNotOptimize(request.Run(DM_IN_BUFFER | DM_OUT_BUFFER));
    return true;
  });
  if (state.iterations() > 0) g_round_trip_seconds = seconds;
}

void BM_DocumentSheetToFirstIdle(benchmark::State& state) {
  Request request;
  if (!PrepareRequest(state, &request)) return;
  const double seconds = SecondsPerIteration(state, [&] {
    // Cancel is the first step: it runs when the sheet's loop first idles.
    standin::ui::Click(standin::ui::Control(IDCANCEL));
    const LONG answer = request.Run(DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
    if (answer != IDCANCEL || !standin::ui::Failure().empty()) {
      state.SkipWithError("the sheet did not open and end as cancelled");
      return false;
    }
    return true;
  });
  if (state.iterations() > 0 && g_round_trip_seconds > 0) {
    state.counters["x_round_trip"] = seconds / g_round_trip_seconds;
  }
}

// The baseline runs first.
BENCHMARK(BM_ParkedContextRoundTrip);
BENCHMARK(BM_DocumentSheetToFirstIdle)->Unit(benchmark::kMillisecond);

}  // namespace
