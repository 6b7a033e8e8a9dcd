// Every context that uses settings loads its model's compiled description.
// The three ways a load can go: the process already holds the image; the
// cache file beside the description is read, validated and fixed up (the
// first context of each later process); the description is compiled and the
// cache file written (the first context after an install or an update). The
// cache-file load should cost a small fraction of a compile. Beside them,
// evaluating every Exclusive rule of the model once, as a full context of
// the model answers it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/description_cache.h"
#include "code64/common/model/description_reader.h"
#include "code64/common/rules/rule_evaluation.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

struct Machine {
  HANDLE printer = nullptr;
  DriverContext* names_only = nullptr;
  std::u16string cache_file;
  bool ready = false;
};

// A printer of the model in a machine root of its own, its description
// copied from the data folder of the source tree this file belongs to and
// dated in the past.
Machine SetUpMachine() {
  Machine machine;
  if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-bench-description-load-")) return machine;
  machine.printer = tqdx::testkit::InstallModelPrinter(u"Bench Printer");
  if (machine.printer == nullptr) return machine;

  // The model description where the spooler keeps the driver's data file,
  // dated in the past.
  LPWSTR data_path = GetDescriptionFilePath(machine.printer);
  if (data_path == nullptr) return machine;
  const std::u16string description = data_path;
  GlobalFree(data_path);
  std::string host;
  if (!standin::MapWindowsPath(description, host)) return machine;
  std::error_code ec;
  std::filesystem::last_write_time(host, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24), ec);

  InitDriverLocks();
  machine.names_only =
      CreateDriverContext(machine.printer, machine.printer, nullptr, kContextNamesOnly, kModeEntryPoint, 0, nullptr);
  WCHAR cache[kCompiledPathChars];
  if (machine.names_only == nullptr || !BuildCompiledFilePath(description.c_str(), cache)) return machine;
  machine.cache_file = cache;
  machine.ready = true;
  return machine;
}

Machine& TheMachine() {
  static Machine machine = SetUpMachine();
  return machine;
}

bool Ready(benchmark::State& state, const Machine& machine) {
  if (!machine.ready) state.SkipWithError("the model description could not be installed");
  return machine.ready;
}

void BM_LoadFromProcessCache(benchmark::State& state) {
  Machine& machine = TheMachine();
  if (!Ready(state, machine)) return;
  FreeDescriptionCache();
  if (LoadCompiledDescription(machine.names_only) == nullptr) {
    state.SkipWithError("the model description did not load");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(LoadCompiledDescription(machine.names_only));
  FreeDescriptionCache();
}
BENCHMARK(BM_LoadFromProcessCache);

// Read, size checks, validation, stamp test and fix-up of the cache file.
void BM_LoadFromCacheFile(benchmark::State& state) {
  Machine& machine = TheMachine();
  if (!Ready(state, machine)) return;
  FreeDescriptionCache();
  if (LoadCompiledDescription(machine.names_only) == nullptr ||
      GetFileAttributesW(machine.cache_file.c_str()) == INVALID_FILE_ATTRIBUTES) {
    state.SkipWithError("no cache file was written");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    FreeDescriptionCache();
    state.ResumeTiming();
    benchmark::DoNotOptimize(LoadCompiledDescription(machine.names_only));
  }
  FreeDescriptionCache();
}
BENCHMARK(BM_LoadFromCacheFile)->Unit(benchmark::kMicrosecond);

// Parse, image build, cache-file write and fix-up.
void BM_LoadByCompiling(benchmark::State& state) {
  Machine& machine = TheMachine();
  if (!Ready(state, machine)) return;
  for (auto _ : state) {
    state.PauseTiming();
    FreeDescriptionCache();
    DeleteFileW(machine.cache_file.c_str());
    state.ResumeTiming();
    benchmark::DoNotOptimize(LoadCompiledDescription(machine.names_only));
  }
  FreeDescriptionCache();
}
BENCHMARK(BM_LoadByCompiling)->Unit(benchmark::kMicrosecond);

// The excluded, greyed and lock conditions of every rule of the model, for
// the item itself and for each value the rule names, on a full context.
void BM_EvaluateEveryExclusiveRule(benchmark::State& state) {
  Machine& machine = TheMachine();
  if (!Ready(state, machine)) return;
  DriverContext* context = CreateDriverContext(machine.printer, machine.printer, nullptr,
                                               kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
  if (context == nullptr || context->description == nullptr) {
    state.SkipWithError("no full context");
    return;
  }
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
BENCHMARK(BM_EvaluateEveryExclusiveRule)->Unit(benchmark::kMicrosecond);

}  // namespace
