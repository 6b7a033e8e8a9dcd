// The allowed-value query runs for every list a page or a capability call
// shows and for the sort check of every DEVMODE validation. Here it is asked
// for every item that has a value list in the model's allowed-value table,
// on a full context of each shipped model (the monochrome model and the
// colour model with its finisher), each list walking its values and their
// conditions, against reading the same items' values as the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/rules/allowed_values.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

struct Machine {
  DriverContext* context = nullptr;
  std::vector<uint16_t> items;  // the items with a value list
};

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "allowed_values_bench: %s\n", why);
  std::abort();
}

// The items of the allowed-value table that have a value list.
std::vector<uint16_t> ListedItems() {
  std::vector<uint16_t> items;
  const ValueListTable* table = GetItemValueListTable();
  for (uint32_t i = 0; i < table->count; ++i) {
    const ValueListRow& row = table->rows[i];
    if (row.item != 0 && (row.usage & kUseAllowedValues) != 0 && row.values != nullptr && row.values->count > 0) {
      items.push_back(static_cast<uint16_t>(row.item));
    }
  }
  return items;
}

// A full context of a printer of the model `install` installs, in the
// process's machine root.
Machine SetUpMachine(HANDLE (*install)(const std::u16string&, const std::u16string&), const char16_t* name) {
  static const bool root = [] {
    InitDriverLocks();
    return tqdx::testkit::UseTemporaryMachineRoot("tqdx-bench-allowed-values-");
  }();
  if (!root) Fail("no machine root");
  HANDLE printer = install(name, u"TQDXUS.CHM");
  if (printer == nullptr) Fail("no printer of the model");
  Machine machine;
  machine.context =
      CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
  if (machine.context == nullptr || machine.context->description == nullptr || machine.context->devmode == nullptr) {
    Fail("no full context of the model");
  }
  machine.items = ListedItems();
  if (machine.items.empty()) Fail("no item has a value list");
  return machine;
}

Machine& MonoMachine() {
  static Machine machine = SetUpMachine(tqdx::testkit::InstallModelPrinter, u"Bench Printer");
  return machine;
}

Machine& ColourMachine() {
  static Machine machine = SetUpMachine(tqdx::testkit::InstallColourModelPrinter, u"Bench Colour Printer");
  return machine;
}

using MachineOf = Machine& (*)();

// Baseline: one value read per listed item.
void BM_ReadListedItems(benchmark::State& state, MachineOf machine_of) {
  Machine& machine = machine_of();
  for (auto _ : state) {
    for (const uint16_t item : machine.items) benchmark::DoNotOptimize(GetItemValue(machine.context, item));
  }
  state.counters["items"] = static_cast<double>(machine.items.size());
}
BENCHMARK_CAPTURE(BM_ReadListedItems, model, MonoMachine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadListedItems, colour, ColourMachine)->Unit(benchmark::kMicrosecond);

// The allowed values of every listed item, copied into a buffer large
// enough for any list, as the capability answers ask for them. "offering"
// counts the items that offer at least one value now, "values" the values
// offered.
void BM_AllowedValuesOfListedItems(benchmark::State& state, MachineOf machine_of) {
  Machine& machine = machine_of();
  std::vector<int32_t> values(1024);
  int64_t offering = 0;
  int64_t allowed = 0;
  for (auto _ : state) {
    offering = 0;
    allowed = 0;
    for (const uint16_t item : machine.items) {
      int32_t count = 0;
      const int32_t result =
          GetAllowedValues(machine.context, item, static_cast<int32_t>(values.size()), values.data(), &count);
      if (result != 0) {
        state.SkipWithError(result < 0 ? "out of memory" : "a list did not fit the buffer");
        return;
      }
      offering += count > 0 ? 1 : 0;
      allowed += count;
      benchmark::DoNotOptimize(values.data());
    }
  }
  state.counters["items"] = static_cast<double>(machine.items.size());
  state.counters["offering"] = static_cast<double>(offering);
  state.counters["values"] = static_cast<double>(allowed);
}
BENCHMARK_CAPTURE(BM_AllowedValuesOfListedItems, model, MonoMachine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_AllowedValuesOfListedItems, colour, ColourMachine)->Unit(benchmark::kMicrosecond);

}  // namespace
