// Opening a driver context: building a fresh one against taking a parked
// one from the cache, which must cost no allocation. Both are asked with
// the same inputs: the printer's name from the caller's PRINTER_INFO_2, as
// entry points that already hold it pass it, so neither asks the spooler
// for it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "platform/base/machine_root.h"

namespace {

constexpr uint16_t kFlags = kContextNamesOnly | kContextReuseDespiteFlags;

// A machine root with one printer, shared by the benchmarks of this run.
HANDLE BenchPrinter() {
  static HANDLE printer = [] {
    std::string root = (std::filesystem::temp_directory_path() / "tqdx-bench-root").string();
    std::filesystem::remove_all(root);
    standin::SetMachineRoot(root);
    InitDriverLocks();
    std::u16string driver = u"TQDX Office 4500", environment = u"Windows x64", file = u"tqdxgr.dll";
    DRIVER_INFO_3W info{};
    info.cVersion = 3;
    info.pName = driver.data();
    info.pEnvironment = environment.data();
    info.pDriverPath = file.data();
    info.pDataFile = file.data();
    info.pConfigFile = file.data();
    AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&info));
    std::u16string name = u"Bench Printer", port = u"LPT1:";
    PRINTER_INFO_2W printer_info{};
    printer_info.pPrinterName = name.data();
    printer_info.pPortName = port.data();
    printer_info.pDriverName = driver.data();
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&printer_info));
  }();
  return printer;
}

// The caller's printer record both benchmarks pass.
struct CallerInfo {
  std::u16string name = u"Bench Printer";
  PRINTER_INFO_2W info{};
  CallerInfo() { info.pPrinterName = name.data(); }
};

void BM_CreateFreshContext(benchmark::State& state) {
  HANDLE printer = BenchPrinter();
  CallerInfo caller;
  for (auto _ : state) {
    DriverContext* context =
        CreateDriverContext(printer, printer, nullptr, kFlags, kModeEntryPoint, 0, &caller.info);
    benchmark::DoNotOptimize(context);
    DestroyDriverContext(context, kReleaseFree);
  }
}
BENCHMARK(BM_CreateFreshContext);

void BM_TakeParkedContext(benchmark::State& state) {
  HANDLE printer = BenchPrinter();
  CallerInfo caller;
  DriverContext* context = CreateDriverContext(printer, printer, nullptr, kFlags, kModeEntryPoint, 0, &caller.info);
  for (auto _ : state) {
    ReleaseDriverContext(context);
    context = CreateDriverContext(printer, printer, nullptr, kFlags, kModeEntryPoint, 0, &caller.info);
    benchmark::DoNotOptimize(context);
  }
  DestroyDriverContext(context, kReleaseFree);
  ClearContextCaches();
}
BENCHMARK(BM_TakeParkedContext);

}  // namespace
