// The driver settings API as a client uses it: a handle opened and closed
// (enable at API version 21, disable), and on one open handle a read and a
// set of the copy count. The read and the set also report their time as a
// ratio to an enable plus disable measured in the same run, the cost a
// client that opened a handle for every call would pay instead; the set
// reports its time as a ratio to the read (measured first) too. Last, every
// status the printer lets a client set, set to its current value (read,
// then set back), as a ratio to one enable plus disable.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "api_bench_printer.h"
#include "code64/common/core/context_cache.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/exclude/frame/api_frame.h"
#include "code64/exclude/frame/api_tables.h"
#include "code64/exclude/records/status_records.h"
#include "code64/exclude/records/status_tables.h"
#include "platform/win32.h"

namespace {

constexpr char kPrinter[] = "Bench Printer";
constexpr int kBaselineRounds = 20;

void PreparePrinter() { tqdx::bench::PrepareApiPrinter("tqdx-settings-api-bench-", u"Bench Printer"); }

DriverApiHandle Open() { return tqdx::bench::OpenApiHandle(kPrinter, 21); }

// Seconds of one enable plus disable, over a few rounds.
double EnableDisableSeconds() {
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kBaselineRounds; ++round) ApiDisable(Open());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kBaselineRounds;
}

// The printer prepared, one Enable + Disable timed into `baseline` and a
// handle opened; 0, with the benchmark marked failed, when the printer
// refuses the handle.
DriverApiHandle PrepareTimedHandle(benchmark::State& state, double* baseline) {
  PreparePrinter();
  *baseline = EnableDisableSeconds();
  const DriverApiHandle handle = Open();
  if (handle == 0) state.SkipWithError("the printer refused a handle");
  return handle;
}

void BM_EnableDisable(benchmark::State& state) {
  PreparePrinter();
  for (auto _ : state) {
    const DriverApiHandle handle = Open();
    if (handle == 0) {
      state.SkipWithError("the printer refused a handle");
      return;
    }
    benchmark::DoNotOptimize(ApiDisable(handle));
  }
}

// Seconds of one read of the copy count, from the read's run.
double g_get_seconds = 0;

// A read (set == false) or a set of status Copies on one handle; a set
// alternates 2 and 3 copies so that every set changes the value.
void CopiesCall(benchmark::State& state, bool set) {
  double baseline = 0;
  const DriverApiHandle handle = PrepareTimedHandle(state, &baseline);
  if (handle == 0) return;
  constexpr int32_t kCopies = static_cast<int32_t>(tqdxdrv::StatusId::Copies);
  tqdxdrv::ValueRecord record{};
  uint8_t changed[64] = {};
  int32_t copies = 2;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int32_t answer = 0;
    if (set) {
      record = {};
      record.StatusRecordVersion = 1;
      record.value = copies;
      copies = 5 - copies;
      answer = ApiSetStatus(handle, kCopies, &record, changed, 0);
    } else {
      answer = ApiGetStatus(handle, kCopies, &record, 0);
    }
    if (answer < 0) {
      state.SkipWithError("the driver refused the call");
      break;
    }
    benchmark::DoNotOptimize(record);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ApiDisable(handle);
  if (state.iterations() == 0) return;
  const double per_call = seconds / static_cast<double>(state.iterations());
  if (baseline > 0) state.counters["ratio_to_enable_disable"] = per_call / baseline;
  if (!set) g_get_seconds = per_call;
  if (set && g_get_seconds > 0) state.counters["x_get"] = per_call / g_get_seconds;
}

void BM_GetCopies(benchmark::State& state) { CopiesCall(state, false); }
void BM_SetCopies(benchmark::State& state) { CopiesCall(state, true); }

// Reads the status into `record` (its newest version) and sets it back;
// false when either is refused.
bool ReadAndSetBack(DriverApiHandle handle, int32_t id, std::vector<uint8_t>& record) {
  const uint32_t version = tqdxdrv::NewestRecordVersion(id);
  std::fill(record.begin(), record.end(), 0);
  std::memcpy(record.data(), &version, sizeof version);
  if (ApiGetStatus(handle, id, record.data(), version) < 0) return false;
  std::memcpy(record.data(), &version, sizeof version);
  uint8_t changed[kWideBitmapBytes] = {};
  return ApiSetStatus(handle, id, record.data(), changed, 0) >= 0;
}

// The statuses of the handle that take their own current value back: a
// record status with a set and a read that the handle's version supports
// and whose read and set both succeed on this printer.
std::vector<int32_t> SettableStatuses(DriverApiHandle handle, std::vector<uint8_t>& record) {
  std::vector<int32_t> ids;
  for (const tqdxdrv::StatusIdRow& row : tqdxdrv::StatusIdTable) {
    if (!row.has_set || !row.has_read || row.size == 0 || IsApiIdSupported(1, static_cast<uint32_t>(row.id)) == 0) {
      continue;
    }
    if (ReadAndSetBack(handle, row.id, record)) ids.push_back(row.id);
  }
  return ids;
}

void BM_SetEveryStatusToItself(benchmark::State& state) {
  double baseline = 0;
  const DriverApiHandle handle = PrepareTimedHandle(state, &baseline);
  if (handle == 0) return;
  uint32_t largest = sizeof(uint32_t);
  for (const tqdxdrv::StatusIdRow& row : tqdxdrv::StatusIdTable) largest = std::max(largest, row.size);
  std::vector<uint8_t> record(largest);
  const std::vector<int32_t> ids = SettableStatuses(handle, record);
  if (ids.empty()) {
    state.SkipWithError("no status took its own value back");
    ApiDisable(handle);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int32_t id : ids) {
      if (!ReadAndSetBack(handle, id, record)) {
        state.SkipWithError("a status refused its own value");
        break;
      }
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ApiDisable(handle);
  state.counters["statuses"] = static_cast<double>(ids.size());
  if (state.iterations() > 0 && baseline > 0) {
    state.counters["ratio_to_enable_disable"] = seconds / static_cast<double>(state.iterations()) / baseline;
  }
}

BENCHMARK(BM_EnableDisable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetCopies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetCopies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetEveryStatusToItself)->Unit(benchmark::kMicrosecond);

}  // namespace
