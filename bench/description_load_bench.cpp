// Every context that uses settings loads its model's compiled description.
// The three ways a load can go: the process already holds the image (the
// printer's description path kept too, so the spooler is not asked); the
// cache file beside the description is read, validated and fixed up (the
// first context of each later process); the description is compiled and the
// cache file written (the first context after an install or an update).
// Against a compile alone (the baseline), a process-cache hit should cost a
// hundredth or less and a cache-file load a fifth or less.
//
// Each is measured for three descriptions in one run: the two shipped
// models' (the monochrome model and the colour model) and a large synthetic
// one (200 items of 10 values, 1,500 rule statements; written at build time
// by make_large_description.py). Beside them, what a full context answers
// as a property sheet fills its lists: every Exclusive rule evaluated once,
// and the allowed values of every list item. When the system's printing
// library is there, peer_description_loads.cpp adds its reader on peer
// descriptions of the same sizes to the same run.
//
// Only the step itself is timed (freeing an image or the cache, and deleting
// the cache file, are not), after a few untimed rounds, on a heap that
// keeps what is freed: the figures do not depend on which benchmark ran
// before.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/model/serialiser.h"
#include "code64/common/rules/rule_evaluation.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"
#include "warm_timing.h"

namespace {

using tqdx::bench::Nothing;
using tqdx::bench::TimeStep;

// The heap in one state for the whole run: freed memory stays with the
// process (the heap is never trimmed and no block is mapped on its own), so
// no benchmark pays the page faults of memory an earlier one gave back to
// the system.
[[maybe_unused]] const bool g_steady_heap =
    mallopt(M_MMAP_THRESHOLD, 32 << 20) != 0 && mallopt(M_TRIM_THRESHOLD, 1 << 30) != 0;

struct Machine {
  HANDLE printer = nullptr;
  DriverContext* names_only = nullptr;
  std::u16string description;
  std::u16string cache_file;
  std::vector<uint16_t> items;  // every list item of the description
  int64_t exclusive_rules = 0;
  int64_t image_bytes = 0;
  bool ready = false;
};

// One machine root for the process, holding both printers.
bool MachineRoot() {
  static const bool made = tqdx::testkit::UseTemporaryMachineRoot("tqdx-bench-description-load-");
  return made;
}

// A printer on `description` (a host file), the description dated in the
// past, its names-only context, cache-file path and list items.
Machine SetUpMachine(const std::u16string& driver, const std::u16string& data_file, const std::string& description) {
  Machine machine;
  if (!MachineRoot()) return machine;
  machine.printer =
      tqdx::testkit::InstallPrinterWithDescription(driver + u" Printer", driver, data_file, description);
  if (machine.printer == nullptr) return machine;
  LPWSTR data_path = GetDescriptionFilePath(machine.printer);
  if (data_path == nullptr) return machine;
  machine.description = data_path;
  GlobalFree(data_path);
  std::string host;
  if (!standin::MapWindowsPath(machine.description, host)) return machine;
  std::error_code ec;
  std::filesystem::last_write_time(host, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24), ec);

  InitDriverLocks();
  machine.names_only =
      CreateDriverContext(machine.printer, machine.printer, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
  WCHAR cache[kCompiledPathChars];
  if (machine.names_only == nullptr || !BuildCompiledFilePath(machine.description.c_str(), cache)) return machine;
  machine.cache_file = cache;
  const CompiledDescription* image = LoadCompiledDescription(machine.names_only);
  if (image == nullptr) return machine;
  for (auto* node = LinkTarget<ItemNode>(image->node_list); node != nullptr; node = LinkTarget<ItemNode>(node->next)) {
    if ((node->type_word.get() & 0x3) != 0) machine.items.push_back(static_cast<uint16_t>(node->item.get()));
  }
  for (auto* rule = LinkTarget<ExclusiveRule>(image->exclusive_rules); rule != nullptr;
       rule = LinkTarget<ExclusiveRule>(rule->next)) {
    ++machine.exclusive_rules;
  }
  machine.image_bytes = image->total_size.get();
  FreeDescriptionCache();
  machine.ready = true;
  return machine;
}

Machine& ModelMachine() {
  static Machine machine = SetUpMachine(tqdx::testkit::kModelDriverName, u"TQDX4500.TDD",
                                        tqdx::testkit::ModelDataPath("model/TQDX4500.TDD"));
  return machine;
}

Machine& ColourMachine() {
  static Machine machine = SetUpMachine(tqdx::testkit::kColourModelDriverName, tqdx::testkit::kColourModelDataFile,
                                        tqdx::testkit::ModelDataPath("model/TQDX7500C.TDD"));
  return machine;
}

Machine& LargeMachine() {
  static Machine machine = SetUpMachine(u"TQDX Large Bench", u"TQDXLARGE.TDD", TQDX_LARGE_DESCRIPTION_PATH);
  return machine;
}

using MachineOf = Machine& (*)();

bool Ready(benchmark::State& state, const Machine& machine) {
  if (!machine.ready) state.SkipWithError("the description could not be installed or loaded");
  return machine.ready;
}

// A load benchmark for each of the three descriptions, timed by TimeStep.
#define TQDX_EACH_DESCRIPTION(function)                                                                   \
  BENCHMARK_CAPTURE(function, model, ModelMachine)->UseManualTime()->Unit(benchmark::kMicrosecond);   \
  BENCHMARK_CAPTURE(function, colour, ColourMachine)->UseManualTime()->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(function, large, LargeMachine)->UseManualTime()->Unit(benchmark::kMicrosecond)

// The baseline: parse, image build and fix-up of the description, nothing
// written; freeing the image is not timed.
void BM_Compile(benchmark::State& state, MachineOf machine_of) {
  Machine& machine = machine_of();
  if (!Ready(state, machine)) return;
  CompiledDescription* image = nullptr;
  TimeStep(
      state, "the description did not compile", Nothing,
      [&] {
        image = CompileDescription(machine.names_only, machine.description.c_str(), false);
        return image != nullptr;
      },
      [&] {
        FreeCompiledImage(image);
        image = nullptr;
      });
  state.counters["items"] = static_cast<double>(machine.items.size());
  state.counters["exclusive_rules"] = static_cast<double>(machine.exclusive_rules);
  state.counters["image_bytes"] = static_cast<double>(machine.image_bytes);
}
TQDX_EACH_DESCRIPTION(BM_Compile);

// A load of the machine's description as the step of a timed round.
bool Load(const Machine& machine) { return LoadCompiledDescription(machine.names_only) != nullptr; }

// Every later context of the process. Aimed at a hundredth of a compile.
// A step of a few microseconds: timed by the benchmark's own clocks, after
// the loads that warm it.
void BM_LoadFromProcessCache(benchmark::State& state, MachineOf machine_of) {
  Machine& machine = machine_of();
  if (!Ready(state, machine)) return;
  FreeDescriptionCache();
  for (int round = 0; round < tqdx::bench::kWarmUpRounds; ++round) {
    if (!Load(machine)) {
      state.SkipWithError("the description did not load");
      return;
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(LoadCompiledDescription(machine.names_only));
  FreeDescriptionCache();
}
BENCHMARK_CAPTURE(BM_LoadFromProcessCache, model, ModelMachine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFromProcessCache, colour, ColourMachine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_LoadFromProcessCache, large, LargeMachine)->Unit(benchmark::kMicrosecond);

// The first load of every later process: the spooler asked for the
// printer's driver, both files opened and read once, checks and fix-up.
// Aimed at a fifth of a compile.
void BM_LoadFromCacheFile(benchmark::State& state, MachineOf machine_of) {
  Machine& machine = machine_of();
  if (!Ready(state, machine)) return;
  FreeDescriptionCache();
  if (!Load(machine) || GetFileAttributesW(machine.cache_file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    state.SkipWithError("no cache file was written");
    return;
  }
  TimeStep(state, "the description did not load", FreeDescriptionCache, [&] { return Load(machine); }, Nothing);
  FreeDescriptionCache();
}
TQDX_EACH_DESCRIPTION(BM_LoadFromCacheFile);

// The first load after an install: compile, cache-file write and fix-up.
void BM_LoadByCompiling(benchmark::State& state, MachineOf machine_of) {
  Machine& machine = machine_of();
  if (!Ready(state, machine)) return;
  const auto forget = [&] {
    FreeDescriptionCache();
    DeleteFileW(machine.cache_file.c_str());
  };
  TimeStep(state, "the description did not compile", forget, [&] { return Load(machine); }, Nothing);
  FreeDescriptionCache();
}
TQDX_EACH_DESCRIPTION(BM_LoadByCompiling);

// A full context of the machine's printer for the rule benchmarks, or null
// (the benchmark then skipped).
DriverContext* FullContext(benchmark::State& state, const Machine& machine) {
  DriverContext* context = CreateDriverContext(machine.printer, machine.printer, nullptr,
                                               kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
  if (context == nullptr || context->description == nullptr) {
    state.SkipWithError("no full context");
    if (context != nullptr) DestroyDriverContext(context, kReleaseFree);
    return nullptr;
  }
  return context;
}

// The excluded, greyed and lock conditions of every rule, for the item
// itself and for each value the rule names.
void BM_EvaluateEveryExclusiveRule(benchmark::State& state, MachineOf machine_of) {
  Machine& machine = machine_of();
  if (!Ready(state, machine)) return;
  DriverContext* context = FullContext(state, machine);
  if (context == nullptr) return;
  int64_t rules = 0;
  for (auto _ : state) {
    rules = 0;
    for (auto* rule = LinkTarget<ExclusiveRule>(context->description->exclusive_rules); rule != nullptr;
         rule = LinkTarget<ExclusiveRule>(rule->next)) {
      ++rules;
      benchmark::DoNotOptimize(IsRuleValueExcluded(rule, 0, context));
      benchmark::DoNotOptimize(IsRuleValueGreyed(rule, 0, context));
      benchmark::DoNotOptimize(IsRuleValueLocked(rule, 0, context));
      for (auto* entry = LinkTarget<PerValueEntry>(rule->per_value); entry != nullptr;
           entry = LinkTarget<PerValueEntry>(entry->next)) {
        const auto value = static_cast<uint16_t>(entry->value.get());
        benchmark::DoNotOptimize(IsRuleValueExcluded(rule, value, context));
        benchmark::DoNotOptimize(IsRuleValueGreyed(rule, value, context));
        benchmark::DoNotOptimize(IsRuleValueLocked(rule, value, context));
      }
    }
  }
  state.counters["rules"] = static_cast<double>(rules);
  DestroyDriverContext(context, kReleaseFree);
  FreeDescriptionCache();
}
BENCHMARK_CAPTURE(BM_EvaluateEveryExclusiveRule, model, ModelMachine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EvaluateEveryExclusiveRule, colour, ColourMachine)->Unit(benchmark::kMicrosecond);

// For every list item: its node, its value records, and which values its
// rules leave to offer.
void BM_AllowedValuesOfEveryItem(benchmark::State& state, MachineOf machine_of) {
  Machine& machine = machine_of();
  if (!Ready(state, machine)) return;
  DriverContext* context = FullContext(state, machine);
  if (context == nullptr) return;
  int64_t values = 0;
  int64_t allowed = 0;
  for (auto _ : state) {
    values = 0;
    allowed = 0;
    for (const uint16_t item : machine.items) {
      const ItemNode* node = GetItemNode(item, context);
      for (auto* record = static_cast<const ListValueRecord*>(GetItemValueList(item, context)); record != nullptr;
           record = LinkTarget<ListValueRecord>(record->next)) {
        ++values;
        if (!IsValueExcluded(node, static_cast<uint16_t>(record->value.get()), context)) ++allowed;
      }
    }
    benchmark::DoNotOptimize(allowed);
  }
  state.counters["items"] = static_cast<double>(machine.items.size());
  state.counters["values"] = static_cast<double>(values);
  state.counters["allowed"] = static_cast<double>(allowed);
  DestroyDriverContext(context, kReleaseFree);
  FreeDescriptionCache();
}
BENCHMARK_CAPTURE(BM_AllowedValuesOfEveryItem, large, LargeMachine)->Unit(benchmark::kMicrosecond);

}  // namespace
