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
    if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-property-sheet-bench-")) std::abort();
    HANDLE installed = tqdx::testkit::InstallModelPrinter(u"Bench Printer");
    if (installed == nullptr) std::abort();
    return installed;
  }();
  return printer;
}

WCHAR g_name[] = u"Bench Printer";
// Seconds of one parked-context round trip, from the baseline's run.
double g_round_trip_seconds = 0;

std::vector<uint8_t> CurrentSettings(HANDLE printer) {
  std::vector<uint8_t> settings(GetDevmodeSize());
  if (DrvDocumentPropertiesBody(nullptr, printer, g_name, reinterpret_cast<DEVMODEW*>(settings.data()), nullptr,
                                DM_OUT_BUFFER) != IDOK) {
    return {};
  }
  return settings;
}

void BM_ParkedContextRoundTrip(benchmark::State& state) {
  HANDLE printer = BenchPrinter();
  std::vector<uint8_t> input = CurrentSettings(printer);
  if (input.empty()) {
    state.SkipWithError("no document properties");
    return;
  }
  std::vector<uint8_t> output(GetDevmodeSize());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DrvDocumentPropertiesBody(nullptr, printer, g_name,
                                                       reinterpret_cast<DEVMODEW*>(output.data()),
                                                       reinterpret_cast<DEVMODEW*>(input.data()),
                                                       DM_IN_BUFFER | DM_OUT_BUFFER));
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0) g_round_trip_seconds = elapsed.count() / static_cast<double>(state.iterations());
}

void BM_DocumentSheetToFirstIdle(benchmark::State& state) {
  HANDLE printer = BenchPrinter();
  std::vector<uint8_t> input = CurrentSettings(printer);
  if (input.empty()) {
    state.SkipWithError("no document properties");
    return;
  }
  std::vector<uint8_t> output(GetDevmodeSize());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Cancel is the first step: it runs when the sheet's loop first idles.
    standin::ui::Click(standin::ui::Control(IDCANCEL));
    const LONG answer = DrvDocumentPropertiesBody(nullptr, printer, g_name, reinterpret_cast<DEVMODEW*>(output.data()),
                                                  reinterpret_cast<DEVMODEW*>(input.data()),
                                                  DM_IN_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
    if (answer != IDCANCEL || !standin::ui::Failure().empty()) {
      state.SkipWithError("the sheet did not open and end as cancelled");
      break;
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0 && g_round_trip_seconds > 0) {
    state.counters["x_round_trip"] = elapsed.count() / static_cast<double>(state.iterations()) / g_round_trip_seconds;
  }
}

// The baseline runs first.
BENCHMARK(BM_ParkedContextRoundTrip);
BENCHMARK(BM_DocumentSheetToFirstIdle)->Unit(benchmark::kMillisecond);

}  // namespace
