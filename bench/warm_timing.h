// Timing of one step of a benchmark that needs work around it: `prepare`
// before the step and `finish` after it run untimed (freeing what the step
// made, deleting a file it must not find), only `step` is timed. The
// benchmark reports the step's wall time as its time (register it with
// UseManualTime()) and the step's CPU time on this thread, in seconds per
// step, as the counter "step_cpu_s" (steadier on a busy machine; the steps
// timed this way run on this thread alone). A few untimed rounds run first,
// so every benchmark starts from the same warm state whatever ran before it
// in the process. Meant for steps of tens of microseconds or more: each
// step costs two clock reads of each kind on top.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>

namespace tqdx::bench {

inline constexpr int kWarmUpRounds = 3;

inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// `step` answers false when it failed; the benchmark then ends with
// `failure` as its error.
template <typename Prepare, typename Step, typename Finish>
void TimeStep(benchmark::State& state, const char* failure, Prepare prepare, Step step, Finish finish) {
  for (int round = 0; round < kWarmUpRounds; ++round) {
    prepare();
    const bool ok = step();
    finish();
    if (!ok) {
      state.SkipWithError(failure);
      return;
    }
  }
  double cpu_seconds = 0;
  for (auto _ : state) {
    prepare();
    const double cpu_start = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = step();
    const auto end = std::chrono::steady_clock::now();
    cpu_seconds += ThreadCpuSeconds() - cpu_start;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    finish();
    if (!ok) {
      state.SkipWithError(failure);
      break;
    }
  }
  if (state.iterations() > 0) state.counters["step_cpu_s"] = cpu_seconds / static_cast<double>(state.iterations());
}

inline void Nothing() {}

}  // namespace tqdx::bench
