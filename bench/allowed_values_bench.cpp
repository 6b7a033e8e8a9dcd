// The allowed-value query runs for every list a page or a capability call
// shows and for the sort check of every DEVMODE validation. Here it is asked
// for every item of the dictionary on a full context of the model (most
// items have no list and answer at once; the listed ones walk their values
// and conditions), against reading every item's value as the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/rules/allowed_values.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

struct Machine {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  std::vector<uint16_t> items;
};

// A printer of the model in a machine root of its own, its description
// copied from the data folder of this source tree, and one full context.
Machine SetUpMachine() {
  Machine machine;
  HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-bench-allowed-values-", u"Bench Printer");
  if (printer == nullptr) return machine;

  InitDriverLocks();
  DriverContext* context =
      CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
  if (context == nullptr || context->description == nullptr || context->devmode == nullptr) return machine;
  machine.printer = printer;
  machine.context = context;
  const ItemDictionaryEntry* dictionary = GetItemDictionary();
  for (int16_t i = 0; i < GetItemDictionaryCount(); ++i) {
    if (dictionary[i].item != 0) machine.items.push_back(static_cast<uint16_t>(dictionary[i].item));
  }
  return machine;
}

Machine& TheMachine() {
  static Machine machine = SetUpMachine();
  return machine;
}

bool Ready(benchmark::State& state, const Machine& machine) {
  if (machine.context == nullptr) state.SkipWithError("no full context of the model");
  return machine.context != nullptr;
}

// Baseline: one value read per item.
void BM_ReadEveryItem(benchmark::State& state) {
  Machine& machine = TheMachine();
  if (!Ready(state, machine)) return;
  for (auto _ : state) {
    for (const uint16_t item : machine.items) benchmark::DoNotOptimize(GetItemValue(machine.context, item));
  }
  state.counters["items"] = static_cast<double>(machine.items.size());
}
BENCHMARK(BM_ReadEveryItem)->Unit(benchmark::kMicrosecond);

// The allowed values of every item, copied into a buffer large enough for
// any list, as the capability answers ask for them.
void BM_AllowedValuesOfEveryItem(benchmark::State& state) {
  Machine& machine = TheMachine();
  if (!Ready(state, machine)) return;
  std::vector<int32_t> values(1024);
  int64_t listed = 0;
  int64_t allowed = 0;
  for (auto _ : state) {
    listed = 0;
    allowed = 0;
    for (const uint16_t item : machine.items) {
      int32_t count = 0;
      const int32_t result =
          GetAllowedValues(machine.context, item, static_cast<int32_t>(values.size()), values.data(), &count);
      if (result < 0) {
        state.SkipWithError("out of memory");
        return;
      }
      listed += count > 0 ? 1 : 0;
      allowed += count;
      benchmark::DoNotOptimize(values.data());
    }
  }
  state.counters["items"] = static_cast<double>(machine.items.size());
  state.counters["listed"] = static_cast<double>(listed);
  state.counters["values"] = static_cast<double>(allowed);
}
BENCHMARK(BM_AllowedValuesOfEveryItem)->Unit(benchmark::kMicrosecond);

}  // namespace
