// Rule evaluation runs for every value of every list a page shows and after
// every change of a control: EvalCondition of a typical condition and a
// Transact run, against reading the same items directly as the baseline.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/rules/rule_evaluation.h"
#include "item_numbers.h"
#include "platform/base/machine_root.h"

namespace {

ConditionCell Cell(int16_t kind, int value) {
  ConditionCell cell;
  cell.kind = kind;
  cell.value = static_cast<int16_t>(value);
  return cell;
}

// A names-only context given a working DEVMODE and an evaluation stack, as
// a context that uses settings holds them.
DriverContext* BenchContext() {
  static DriverContext* context = [] {
    std::string root = (std::filesystem::temp_directory_path() / "tqdx-bench-rules").string();
    std::filesystem::remove_all(root);
    standin::SetMachineRoot(root);
    DriverContext* made =
        CreateDriverContext(nullptr, nullptr, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
    made->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    made->state->condition_stack = static_cast<uint8_t*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kConditionStackEntries * sizeof(int32_t)));
    SetItemValue(made, items::dmCopies, 3);
    SetItemValue(made, items::dmOrientation, 2);
    SetItemValue(made, items::tdmJobclasp, 1);
    return made;
  }();
  return context;
}

// ((copies > 1) && (orientation == landscape)) || (clasp != 0), as the
// compiler lays it out: eleven cells, three items, one of them mapped.
std::vector<ConditionCell> TypicalCondition() {
  return {Cell(kCellItem, items::dmCopies),      Cell(kCellConstant, 1),    Cell(kCellOperator, kOpGreater),
          Cell(kCellItem, items::dmOrientation), Cell(kCellConstant, 2027), Cell(kCellOperator, kOpEqual),
          Cell(kCellOperator, kOpAnd),           Cell(kCellItem, items::tdmJobclasp), Cell(kCellConstant, 0),
          Cell(kCellOperator, kOpNotEqual),      Cell(kCellOperator, kOpOr), Cell(kCellOperator, kOpEnd)};
}

void BM_ReadConditionItemsDirectly(benchmark::State& state) {
  DriverContext* context = BenchContext();
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetItemValueMapped(context, items::dmCopies));
    benchmark::DoNotOptimize(GetItemValueMapped(context, items::dmOrientation));
    benchmark::DoNotOptimize(GetItemValueMapped(context, items::tdmJobclasp));
  }
}
BENCHMARK(BM_ReadConditionItemsDirectly);

void BM_EvalTypicalCondition(benchmark::State& state) {
  DriverContext* context = BenchContext();
  const std::vector<ConditionCell> cells = TypicalCondition();
  for (auto _ : state) benchmark::DoNotOptimize(EvalCondition(cells.data(), context));
}
BENCHMARK(BM_EvalTypicalCondition);

// Four entries: two share a condition that fails (the second is skipped),
// one always runs and sets two items, one holds and sets an item.
void BM_RunTransactList(benchmark::State& state) {
  DriverContext* context = BenchContext();
  const std::vector<ConditionCell> fails = {Cell(kCellItem, items::dmCopies), Cell(kCellConstant, 50),
                                            Cell(kCellOperator, kOpGreater), Cell(kCellOperator, kOpEnd)};
  const std::vector<ConditionCell> holds = TypicalCondition();
  AssignmentEntry set_scale{}, set_collate{}, set_clasp{};
  set_scale.target = static_cast<int16_t>(items::dmScale);
  set_scale.value = 100;
  set_scale.next = AddressLink(&set_collate);
  set_collate.target = static_cast<int16_t>(items::dmCollate);
  set_collate.value = 1;
  set_clasp.target = static_cast<int16_t>(items::tdmJobclasp);
  set_clasp.value = 1;
  TransactEntry entries[4]{};
  entries[0].condition = AddressLink(fails.data());
  entries[0].assignments = AddressLink(&set_clasp);
  entries[1].condition = AddressLink(fails.data());
  entries[1].assignments = AddressLink(&set_clasp);
  entries[2].assignments = AddressLink(&set_scale);
  entries[3].condition = AddressLink(holds.data());
  entries[3].assignments = AddressLink(&set_clasp);
  for (int i = 0; i < 3; ++i) entries[i].next = AddressLink(&entries[i + 1]);
  for (auto _ : state) benchmark::DoNotOptimize(RunTransactList(entries, context));
}
BENCHMARK(BM_RunTransactList);

}  // namespace
