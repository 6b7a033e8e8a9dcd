// FindItem: every item found by its position against the fallback search
// that runs when an extended row is not where its position says.
#include <benchmark/benchmark.h>

#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"

namespace {

std::vector<ItemNumber> AllItems() {
  std::vector<ItemNumber> numbers;
  const ItemTable* table = GetTemplateItemTable();
  for (int i = 0; i < table->count; ++i) numbers.push_back(static_cast<ItemNumber>(table->rows[i].item));
  return numbers;
}

// A copy of the template's table without item 10001: every extended row
// sits one position early, so each extended lookup takes the search.
struct ShiftedTable {
  std::vector<ItemDescriptor> rows;
  ItemTable table{};
  DriverContext context{};

  ShiftedTable() {
    const ItemTable* source = GetTemplateItemTable();
    for (int i = 0; i < source->count; ++i)
      if (source->rows[i].item != kFirstExtendedItem) rows.push_back(source->rows[i]);
    table = {static_cast<int16_t>(rows.size()), rows.data()};
    context.items = &table;
  }
};

void BM_FindItemByPosition(benchmark::State& state) {
  const std::vector<ItemNumber> numbers = AllItems();
  for (auto _ : state)
    for (ItemNumber n : numbers) benchmark::DoNotOptimize(FindItem(nullptr, n));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * numbers.size()));
}
BENCHMARK(BM_FindItemByPosition);

void BM_FindItemExtendedByPosition(benchmark::State& state) {
  std::vector<ItemNumber> numbers;
  for (int n = kFirstExtendedItem + 1; n <= kLastExtendedItem; ++n) numbers.push_back(static_cast<ItemNumber>(n));
  for (auto _ : state)
    for (ItemNumber n : numbers) benchmark::DoNotOptimize(FindItem(nullptr, n));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * numbers.size()));
}
BENCHMARK(BM_FindItemExtendedByPosition);

void BM_FindItemExtendedBySearch(benchmark::State& state) {
  ShiftedTable shifted;
  benchmark::DoNotOptimize(FindItem(nullptr, kFirstExtendedItem));  // base-item count from the intact table
  std::vector<ItemNumber> numbers;
  for (int n = kFirstExtendedItem + 1; n <= kLastExtendedItem; ++n) numbers.push_back(static_cast<ItemNumber>(n));
  for (auto _ : state)
    for (ItemNumber n : numbers) benchmark::DoNotOptimize(FindItem(&shifted.context, n));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * numbers.size()));
}
BENCHMARK(BM_FindItemExtendedBySearch);

// A number the table does not hold: the binary search and the scan of all rows.
void BM_FindItemMissingScan(benchmark::State& state) {
  ShiftedTable shifted;
  benchmark::DoNotOptimize(FindItem(nullptr, kFirstExtendedItem));
  for (auto _ : state) benchmark::DoNotOptimize(FindItem(&shifted.context, kFirstExtendedItem));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FindItemMissingScan);

}  // namespace

// Name resolution of the description compiler: every enumerated name.
void BM_FindEnumNameByName(benchmark::State& state) {
  std::vector<const char*> names;
  for (int part = 0; part < 2; ++part)
    for (int i = 0; i < GetEnumNameTable(part)->count; ++i)
      if (GetEnumNameTable(part)->rows[i].name != nullptr) names.push_back(GetEnumNameTable(part)->rows[i].name);
  for (auto _ : state)
    for (const char* name : names) benchmark::DoNotOptimize(FindEnumNameByName(name));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_FindEnumNameByName);
