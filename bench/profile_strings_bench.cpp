// Profile strings under load. Processes that share one ini file each run
// read-modify-write rounds (read back the key written last, write the next
// one), so the file grows to thousands of keys while every process keeps
// reading and rewriting it; each process keeps the file parsed between its
// calls. After the run every key of every process must be there.
//
// Before processes kept the parsed file, 8 processes of 500 rounds each took
// 992 s; `of_reparsing_run` is the run's time as a share of that (the aim is
// 0.1 or less). A single process's reads of a large file show the two ways a
// kept copy is checked: on the file's stamp alone, once the file has settled,
// and by comparing the file's bytes, while it changed too recently.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/kernel/profile.h"
#include "platform/win32.h"

namespace {

constexpr double kReparsingRunSeconds = 992.0;
constexpr char16_t kSection[] = u"Keys";

bool Ready(benchmark::State& state) {
  static const bool ready = tqdx::testkit::UseTemporaryMachineRoot("tqdx-bench-profile-");
  if (!ready) state.SkipWithError("no machine root");
  return ready;
}

std::u16string KeyName(int process, int round) {
  return standin::Utf8ToUtf16("p" + std::to_string(process) + "_" + std::to_string(round));
}

// One process's rounds; its exit code: 0, or 1 for a failed write, 3 for a
// key that read back wrong.
int RunRounds(const std::u16string& file, int process, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    if (round > 0) {
      const std::u16string last = KeyName(process, round - 1);
      if (GetPrivateProfileIntW(kSection, last.c_str(), -1, file.c_str()) != static_cast<UINT>(round - 1)) return 3;
    }
    const std::u16string key = KeyName(process, round);
    const std::u16string value = standin::Utf8ToUtf16(std::to_string(round));
    if (!WritePrivateProfileStringW(kSection, key.c_str(), value.c_str(), file.c_str())) return 1;
  }
  return 0;
}

void BM_ProcessesReadModifyWrite(benchmark::State& state) {
  if (!Ready(state)) return;
  const int processes = static_cast<int>(state.range(0));
  const int rounds = static_cast<int>(state.range(1));
  int run = 0;
  double seconds = 0;
  int64_t lost = 0;
  for (auto _ : state) {
    const std::u16string file = u"rounds" + standin::Utf8ToUtf16(std::to_string(run++)) + u".ini";
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (int process = 0; process < processes; ++process) {
      const pid_t pid = fork();
      if (pid == 0) _exit(RunRounds(file, process, rounds));
      if (pid > 0) children.push_back(pid);
    }
    bool failed = static_cast<int>(children.size()) != processes;
    for (pid_t pid : children) {
      int status = 0;
      failed |= waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    for (int process = 0; process < processes; ++process) {
      for (int round = 0; round < rounds; ++round) {
        const std::u16string key = KeyName(process, round);
        lost += GetPrivateProfileIntW(kSection, key.c_str(), -1, file.c_str()) != static_cast<UINT>(round);
      }
    }
    state.ResumeTiming();
    if (failed) {
      state.SkipWithError("a process failed its rounds");
      return;
    }
  }
  if (lost != 0) state.SkipWithError("keys were lost");
  const double runs = static_cast<double>(state.iterations());
  state.counters["rounds_per_s"] = static_cast<double>(processes) * rounds * runs / seconds;
  state.counters["keys_lost"] = static_cast<double>(lost);
  if (processes == 8 && rounds == 500) state.counters["of_reparsing_run"] = seconds / runs / kReparsingRunSeconds;
}
// The small run is a quick look; the large one is the full load.
BENCHMARK(BM_ProcessesReadModifyWrite)
    ->Args({2, 50})
    ->Args({8, 500})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One key of a file of 4000, read by one process: argument 0 trusts the kept
// copy on the file's stamp (the file counts as settled at once), 1 compares
// the file's bytes on every call (it never counts as settled).
void BM_ReadKeyOfLargeFile(benchmark::State& state) {
  if (!Ready(state)) return;
  const bool compare_bytes = state.range(0) != 0;
  const std::u16string file = compare_bytes ? u"large-compared.ini" : u"large-settled.ini";
  std::string text = "[Keys]\r\n";
  for (int i = 0; i < 4000; ++i) text += "p0_" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  std::string host;
  if (!standin::MapWindowsPath(u"C:\\Windows\\" + file, host)) {
    state.SkipWithError("no path for the file");
    return;
  }
  if (FILE* out = std::fopen(host.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  standin::SetProfileSettleTime(compare_bytes ? INT64_MAX : 0);
  const std::u16string key = KeyName(0, 3999);
  for (auto _ : state) {
    if (GetPrivateProfileIntW(kSection, key.c_str(), -1, file.c_str()) != 3999u) {
      state.SkipWithError("the key read back wrong");
      break;
    }
  }
  standin::SetProfileSettleTime(-1);
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadKeyOfLargeFile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
