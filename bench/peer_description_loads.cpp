// The peer of the description loads, in the same run as them: the system
// printing library's reader of PostScript printer descriptions on peer
// descriptions of the same size as each description of
// description_load_bench.cpp (the two shipped models and the large one;
// written at build time by make_peer_ppd.py: an option per OpenUI block, a
// choice per value, a constraint per rule statement). Opening a description
// with its defaults marked is what a client of that library pays before it
// can answer for the options, as a cache-file load is here; the conflict
// check on the defaults stands beside the Exclusive rules' evaluation.
// Linked into description_load_bench only when the library is found.
#include <benchmark/benchmark.h>
#include <cups/ppd.h>

#include <string>

#include "warm_timing.h"

namespace {

std::string PeerPath(const char* file) { return std::string(TQDX_PEER_DESCRIPTION_DIR) + "/" + file; }

// The peer description's options, choices and constraints as counters.
void CountSize(benchmark::State& state, ppd_file_t* ppd) {
  int options = 0;
  int choices = 0;
  for (ppd_option_t* option = ppdFirstOption(ppd); option != nullptr; option = ppdNextOption(ppd)) {
    ++options;
    choices += option->num_choices;
  }
  state.counters["options"] = options;
  state.counters["choices"] = choices;
  state.counters["constraints"] = ppd->num_consts;
}

// ppdOpenFile and ppdMarkDefaults; closing it is not timed.
void BM_PeerOpenAndMarkDefaults(benchmark::State& state, const char* file) {
  const std::string path = PeerPath(file);
  ppd_file_t* ppd = nullptr;
  tqdx::bench::TimeStep(
      state, "the peer description did not open", tqdx::bench::Nothing,
      [&] {
        ppd = ppdOpenFile(path.c_str());
        if (ppd != nullptr) ppdMarkDefaults(ppd);
        return ppd != nullptr;
      },
      [&] {
        ppdClose(ppd);
        ppd = nullptr;
      });
  if (ppd_file_t* opened = ppdOpenFile(path.c_str())) {
    CountSize(state, opened);
    ppdClose(opened);
  }
}

// ppdConflicts on the opened description with its defaults marked.
void BM_PeerConflicts(benchmark::State& state, const char* file) {
  ppd_file_t* ppd = ppdOpenFile(PeerPath(file).c_str());
  if (ppd == nullptr) {
    state.SkipWithError("the peer description did not open");
    return;
  }
  ppdMarkDefaults(ppd);
  int conflicts = 0;
  for (auto _ : state) {
    conflicts = ppdConflicts(ppd);
    benchmark::DoNotOptimize(conflicts);
  }
  state.counters["conflicts"] = conflicts;
  ppdClose(ppd);
}

BENCHMARK_CAPTURE(BM_PeerOpenAndMarkDefaults, model, "TQDX4500.PPD")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PeerOpenAndMarkDefaults, colour, "TQDX7500C.PPD")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PeerOpenAndMarkDefaults, large, "TQDXLARGE.PPD")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PeerConflicts, model, "TQDX4500.PPD")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PeerConflicts, colour, "TQDX7500C.PPD")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PeerConflicts, large, "TQDXLARGE.PPD")->Unit(benchmark::kMicrosecond);

}  // namespace
