// Composing the limitation page's settings summary (165 entries: the
// visibility tables, a label and a value per line, the option and tray
// lines) against the baseline of 165 plain loads of its label strings,
// measured first in the same run: the counter "x_loads" is how many such
// rounds of string loads one composition costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <span>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/resource_strings.h"
#include "code64/common/services/settings_summary.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

constexpr uint16_t kLimitationStatusPage = 4032;
constexpr uint16_t kLimitationStatusList = 3164;

struct SummaryBench {
  DriverContext* context = nullptr;
  std::span<const SummaryEntry> entries;
};

SummaryBench& Bench() {
  static SummaryBench bench = [] {
    SummaryBench made;
    InitDriverLocks();
    HANDLE printer =
        tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-settings-summary-bench-", u"Bench Printer");
    if (printer == nullptr) std::abort();
    made.context = CreateFullContext(printer, printer, nullptr, kModeEntryPoint);
    if (made.context == nullptr) std::abort();
    PageDescriptor* page = FindDialogPage(made.context, kLimitationStatusPage);
    const DialogItem* control = page != nullptr ? FindDialogItem(made.context, page, kLimitationStatusList) : nullptr;
    const auto* record = control != nullptr ? static_cast<const ExtraRecordKind7*>(control->extra) : nullptr;
    if (record == nullptr || record->kind != kExtraSummaryList) std::abort();
    made.entries = SummaryEntriesOf(record);
    if (made.entries.size() != 165) std::abort();
    return made;
  }();
  return bench;
}

// Seconds of one round of 165 string loads, from the baseline's run.
double g_loads_seconds = 0;

void BM_LoadLabelStrings(benchmark::State& state) {
  SummaryBench& bench = Bench();
  WCHAR text[1025];
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const SummaryEntry& entry : bench.entries) {
      LoadResourceString(bench.context, entry.label, text, 1025, 0);
      benchmark::DoNotOptimize(text[0]);
    }
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0) g_loads_seconds = elapsed.count() / static_cast<double>(state.iterations());
}

void BM_ComposeLimitationSummary(benchmark::State& state) {
  SummaryBench& bench = Bench();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::u16string text = ComposeSettingsSummary(bench.context, bench.entries);
    benchmark::DoNotOptimize(text.data());
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0 && g_loads_seconds > 0) {
    state.counters["x_loads"] = elapsed.count() / static_cast<double>(state.iterations()) / g_loads_seconds;
  }
}

// The baseline runs first.
BENCHMARK(BM_LoadLabelStrings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeLimitationSummary)->Unit(benchmark::kMicrosecond);

}  // namespace
