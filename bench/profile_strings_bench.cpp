// Profile strings under load. Processes that share one ini file each run
// read-modify-write rounds (read back the key written last, write the next
// one), so the file grows to thousands of keys while every process keeps
// reading and rewriting it; each process keeps the file parsed between its
// calls. After the run every key of every process must be there.
//
// The baseline, run first with the same processes and rounds: the file I/O
// those rounds cannot avoid, done directly on the file: under an exclusive
// lock the read reads the whole file, the write reads it, adds its line and
// writes the whole file through a temporary file renamed over it, as every
// rewrite of an ini file does. `x_file_io` is the run's time over the
// baseline's. A single process's reads of a large file show the two ways a
// kept copy is checked: on the file's stamp alone, once the file has
// settled, and by comparing the file's bytes, while it changed too recently.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/kernel/profile.h"
#include "platform/win32.h"

namespace {

constexpr char16_t kSection[] = u"Keys";

bool Ready(benchmark::State& state) {
  static const bool ready = tqdx::testkit::UseTemporaryMachineRoot("tqdx-bench-profile-");
  if (!ready) state.SkipWithError("no machine root");
  return ready;
}

std::string KeyText(int process, int round) { return "p" + std::to_string(process) + "_" + std::to_string(round); }

std::u16string KeyName(int process, int round) { return standin::Utf8ToUtf16(KeyText(process, round)); }

// The host path of a file of the Windows directory, or "" when there is none.
std::string HostPathOf(const std::u16string& file) {
  std::string host;
  return standin::MapWindowsPath(u"C:\\Windows\\" + file, host) ? host : std::string{};
}

// One process's rounds through the profile API; its exit code: 0, or 1 for
// a failed write, 3 for a key that read back wrong.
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

// The whole file at `path` into `text`; false when it cannot be read.
bool ReadFile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[16384];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

// `text` as the whole file at `path`, through a temporary file renamed over it.
bool ReplaceFile(const std::string& path, const std::string& text, int process) {
  const std::string temp = path + ".new" + std::to_string(process);
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written && rename(temp.c_str(), path.c_str()) == 0;
}

// Runs `action` under an exclusive lock of `lock_path`.
template <typename Action>
bool Locked(const std::string& lock_path, Action action) {
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 || flock(fd, LOCK_EX) != 0) {
    if (fd >= 0) close(fd);
    return false;
  }
  const bool ok = action();
  flock(fd, LOCK_UN);
  close(fd);
  return ok;
}

// One process's rounds as file I/O alone (the baseline); its exit code: 0,
// or 1 when the file could not be read or written.
int RunFileRounds(const std::string& path, int process, int rounds) {
  const std::string lock = path + ".lock";
  std::string text;
  for (int round = 0; round < rounds; ++round) {
    if (round > 0 && !Locked(lock, [&] { return ReadFile(path, text); })) return 1;
    const std::string line = KeyText(process, round) + "=" + std::to_string(round) + "\r\n";
    if (!Locked(lock, [&] { return ReadFile(path, text) && ReplaceFile(path, text + line, process); })) return 1;
  }
  return 0;
}

// Runs `rounds(process)` in `processes` processes at once; the seconds until
// all ended, or a negative number when one could not start or failed.
template <typename Rounds>
double RunProcesses(int processes, Rounds rounds) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (int process = 0; process < processes; ++process) {
    const pid_t pid = fork();
    if (pid == 0) _exit(rounds(process));
    if (pid > 0) children.push_back(pid);
  }
  bool failed = static_cast<int>(children.size()) != processes;
  for (pid_t pid : children) {
    int status = 0;
    failed |= waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return failed ? -1 : seconds;
}

// Seconds per run of the baseline, by processes and rounds.
std::map<std::pair<int, int>, double> g_file_io_seconds;

void BM_ProcessesRewriteFile(benchmark::State& state) {
  if (!Ready(state)) return;
  const int processes = static_cast<int>(state.range(0));
  const int rounds = static_cast<int>(state.range(1));
  int run = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = HostPathOf(u"file-rounds" + standin::Utf8ToUtf16(std::to_string(run++)) + u".ini");
    FILE* out = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    const bool made = out != nullptr && std::fputs("[Keys]\r\n", out) >= 0;
    if (out != nullptr) std::fclose(out);
    state.ResumeTiming();
    const auto file_rounds = [&](int process) { return RunFileRounds(path, process, rounds); };
    const double taken = made ? RunProcesses(processes, file_rounds) : -1;
    if (taken < 0) {
      state.SkipWithError("a process failed its file rounds");
      return;
    }
    seconds += taken;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["rounds_per_s"] = static_cast<double>(processes) * rounds * runs / seconds;
  g_file_io_seconds[{processes, rounds}] = seconds / runs;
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
    const double taken = RunProcesses(processes, [&](int process) { return RunRounds(file, process, rounds); });
    if (taken < 0) {
      state.SkipWithError("a process failed its rounds");
      return;
    }
    seconds += taken;
    state.PauseTiming();
    for (int process = 0; process < processes; ++process) {
      for (int round = 0; round < rounds; ++round) {
        const std::u16string key = KeyName(process, round);
        lost += GetPrivateProfileIntW(kSection, key.c_str(), -1, file.c_str()) != static_cast<UINT>(round);
      }
    }
    state.ResumeTiming();
  }
  if (lost != 0) state.SkipWithError("keys were lost");
  const double runs = static_cast<double>(state.iterations());
  state.counters["rounds_per_s"] = static_cast<double>(processes) * rounds * runs / seconds;
  state.counters["keys_lost"] = static_cast<double>(lost);
  const auto baseline = g_file_io_seconds.find({processes, rounds});
  if (baseline != g_file_io_seconds.end() && baseline->second > 0) {
    state.counters["x_file_io"] = seconds / runs / baseline->second;
  }
}

// The small run is a quick look; the large one is the full load. The
// baseline runs first.
void Loads(benchmark::internal::Benchmark* bench) {
  bench->Args({2, 50})->Args({8, 500})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ProcessesRewriteFile)->Apply(Loads);
BENCHMARK(BM_ProcessesReadModifyWrite)->Apply(Loads);

// One key of a file of 4000, read by one process: argument 0 trusts the kept
// copy on the file's stamp (the file counts as settled at once), 1 compares
// the file's bytes on every call (it never counts as settled).
void BM_ReadKeyOfLargeFile(benchmark::State& state) {
  if (!Ready(state)) return;
  const bool compare_bytes = state.range(0) != 0;
  const std::u16string file = compare_bytes ? u"large-compared.ini" : u"large-settled.ini";
  std::string text = "[Keys]\r\n";
  for (int i = 0; i < 4000; ++i) text += "p0_" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  const std::string host = HostPathOf(file);
  if (host.empty()) {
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
