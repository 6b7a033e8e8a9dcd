// A long base command text handed to a constraint handle: a base of
// distinct keys against a base of the same size that repeats one key. The
// merge and change of a base look each line's key up in an index, so the
// distinct keys cost about what the one key costs; the distinct-key runs
// report their time as a ratio to the one-key base of the same size,
// measured in the same run. Both bases carry the four lines every base
// needs first; the rest are keys the command table does not know, which
// the merge drops.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/exclude/exc/exc_commands.h"
#include "code64/exclude/exc/exc_handle.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

constexpr char kPrinter[] = "Bench Base Printer";
constexpr int kBaselineRounds = 2;

void PreparePrinter() {
  static const bool ready = [] {
    InitDriverLocks();
    SetDriverDllKind(DriverDllKind::kConstraint);
    HANDLE printer =
        tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-command-base-bench-", u"Bench Base Printer");
    if (printer == nullptr) return false;
    WCHAR root[MAX_PATH] = {};
    if (GetDataRootFolderByHandle(root, MAX_PATH, printer) == 0) return false;
    return CreateDirectoryW(root, nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
  }();
  if (!ready) std::abort();
}

// A base of `size` bytes at most: the four required lines, then lines of
// keys K0000000, K0000001, ... (distinct) or K0000000 again and again.
std::string LongBase(size_t size, bool distinct) {
  std::string text =
      "@PJL SET APLPAGESIZE = A4\r\n"
      "@PJL SET APLPAGELAYOUT = PORTRAIT\r\n"
      "@PJL SET PAPER = A4\r\n"
      "@PJL SET TRAY = ALL\r\n";
  text.reserve(size);
  char line[40];
  for (unsigned n = 0;; ++n) {
    const int length = std::snprintf(line, sizeof line, "@PJL SET K%07u = 1\r\n", distinct ? n % 10000000 : 0);
    if (text.size() + static_cast<size_t>(length) > size) break;
    text.append(line, static_cast<size_t>(length));
  }
  return text;
}

// Seconds of one base handed to the handle; negative when it is refused.
double BaseSeconds(ExcHandle* handle, const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  if (SetExcCommandBase(handle, text.c_str(), nullptr) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// state.range(0): the size of the base in bytes; state.range(1): 1 for
// distinct keys, 0 for one key.
void BM_LongBase(benchmark::State& state) {
  PreparePrinter();
  const auto size = static_cast<size_t>(state.range(0));
  const bool distinct = state.range(1) != 0;
  ExcHandle* handle = OpenExcHandle(kPrinter);
  if (handle == nullptr) {
    state.SkipWithError("the printer refused a handle");
    return;
  }
  double baseline = 0;
  if (distinct) {
    const std::string one_key = LongBase(size, false);
    for (int round = 0; round < kBaselineRounds; ++round) baseline += BaseSeconds(handle, one_key) / kBaselineRounds;
  }
  const std::string text = LongBase(size, distinct);
  double seconds = 0;
  for (auto _ : state) {
    const double once = BaseSeconds(handle, text);
    if (once < 0) {
      state.SkipWithError("the base was refused");
      break;
    }
    seconds += once;
  }
  FreeExcHandle(handle);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  if (distinct && state.iterations() > 0 && baseline > 0) {
    state.counters["ratio_to_one_key"] = seconds / static_cast<double>(state.iterations()) / baseline;
  }
}

// 256 KiB and 1 MiB, and the largest base a handle keeps (16 MiB with its
// NUL); one key, then distinct keys.
constexpr int64_t kLargestBase = int64_t{kExcLargestText} - 1;
BENCHMARK(BM_LongBase)
    ->ArgsProduct({{256 * 1024, 1024 * 1024, kLargestBase}, {0, 1}})
    ->ArgNames({"bytes", "distinct"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
