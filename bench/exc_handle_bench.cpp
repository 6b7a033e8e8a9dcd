// The constraint API as a client uses it: a handle opened and freed, and on
// one open handle with a base an update of one line under the rules. The
// update also reports its time as a ratio to an open plus free measured in
// the same run (a client that opened a handle for every line would pay
// that instead). Last, the composition of a handle that holds a line of
// every key the command table knows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/module_state.h"
#include "code64/common/core/paths.h"
#include "code64/common/rules/allowed_values.h"
#include "code64/exclude/exc/exc_commands.h"
#include "code64/exclude/exc/exc_handle.h"
#include "code64/exclude/pjl/pjl_engine.h"
#include "model_printer.h"
#include "platform/win32.h"

namespace {

constexpr char kPrinter[] = "Bench Exc Printer";
constexpr int kBaselineRounds = 20;

const char kSampleBase[] =
    "@PJL SET APLPAGESIZE = A4\r\n"
    "@PJL SET APLPAGELAYOUT = PORTRAIT\r\n"
    "@PJL SET PAPER = A4\r\n"
    "@PJL SET TRAY = ALL\r\n"
    "@PJL SET COPIES = 2\r\n"
    "@PJL SET DUPLEX = OFF\r\n"
    "@PJL SET COLLATE = OFF\r\n"
    "@PJL SET NUP = OFF\r\n";

void PreparePrinter() {
  static const bool ready = [] {
    InitDriverLocks();
    SetDriverDllKind(DriverDllKind::kConstraint);
    HANDLE printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-exc-handle-bench-",
                                                                       u"Bench Exc Printer");
    if (printer == nullptr) return false;
    WCHAR root[MAX_PATH] = {};
    if (GetDataRootFolderByHandle(root, MAX_PATH, printer) == 0) return false;
    return CreateDirectoryW(root, nullptr) != FALSE || GetLastError() == ERROR_ALREADY_EXISTS;
  }();
  if (!ready) std::abort();
}

// Seconds of one open plus free, over a few rounds.
double OpenFreeSeconds() {
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kBaselineRounds; ++round) FreeExcHandle(OpenExcHandle(kPrinter));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kBaselineRounds;
}

void BM_OpenFree(benchmark::State& state) {
  PreparePrinter();
  for (auto _ : state) {
    ExcHandle* handle = OpenExcHandle(kPrinter);
    if (handle == nullptr) {
      state.SkipWithError("the printer refused a handle");
      return;
    }
    FreeExcHandle(handle);
  }
}

// An update that alternates 3 and 4 copies, so that every line changes the
// base.
void BM_UpdateCopies(benchmark::State& state) {
  PreparePrinter();
  const double baseline = OpenFreeSeconds();
  ExcHandle* handle = OpenExcHandle(kPrinter);
  if (handle == nullptr || SetExcCommandBase(handle, kSampleBase, nullptr) != 0) {
    state.SkipWithError("the printer refused the handle or the base");
    FreeExcHandle(handle);
    return;
  }
  const char* lines[] = {"@PJL SET COPIES = 3\r\n", "@PJL SET COPIES = 4\r\n"};
  size_t next = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (UpdateExcCommand(handle, lines[next], nullptr) < 0) {
      state.SkipWithError("the update was refused");
      break;
    }
    next ^= 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  FreeExcHandle(handle);
  if (state.iterations() > 0 && baseline > 0) {
    state.counters["ratio_to_open_free"] = seconds / static_cast<double>(state.iterations()) / baseline;
  }
}

// A base with one line for every key of the command table that a base
// takes: an option key with its first option's name, a number key with 1.
std::string BaseOfEveryKey() {
  std::string base;
  const ValueListTable* table = GetItemValueListTable();
  for (uint32_t i = 0; i < table->count; ++i) {
    const CommandDefinition& row = table->rows[i];
    if ((row.usage & (kUsageCommand | kUsagePrinterOption)) == 0 || row.key == nullptr) continue;
    std::string value;
    if (row.kind == kValueKindNumber) {
      value = "1";
    } else if (row.values != nullptr && row.values->count > 0) {
      value = row.values->entries[0].name;
    } else if ((row.flags & kCommandForceFeed) != 0) {
      value = kForceFeedNames[0];
    }
    if (!value.empty()) base += std::string("@PJL SET ") + row.key + " = " + value + "\r\n";
  }
  return base;
}

void BM_ComposeEveryKey(benchmark::State& state) {
  PreparePrinter();
  ExcHandle* handle = OpenExcHandle(kPrinter);
  const std::string base = BaseOfEveryKey();
  if (handle == nullptr || SetExcCommandBase(handle, base.c_str(), nullptr) < 0) {
    state.SkipWithError("the printer refused the handle or the base");
    FreeExcHandle(handle);
    return;
  }
  for (auto _ : state) {
    CommandTextBuffer composed;
    if (ComposeAllCommands(&composed, handle) != 0) {
      state.SkipWithError("the composition failed");
      break;
    }
    benchmark::DoNotOptimize(composed.length());
  }
  FreeExcHandle(handle);
}

BENCHMARK(BM_OpenFree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateCopies)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeEveryKey)->Unit(benchmark::kMicrosecond);

}  // namespace
