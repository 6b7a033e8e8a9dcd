// Strings of a language module: 1,000 string loads from a loaded module
// against one load of the module, so a caller that keeps the module (as a
// driver context does) pays the module load once, not per string. A load
// of a language module that is not installed is asked for at every string
// a context loads; it is measured against the same baseline.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "model_printer.h"
#include "platform/win32.h"

namespace {

const char16_t* ModulePath() {
  static const std::u16string path = [] {
    HANDLE printer =
        tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-resource-strings-bench-", u"Bench Printer");
    if (printer == nullptr) std::abort();
    return std::u16string(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TQDXUS.DLL");
  }();
  return path.c_str();
}

void BM_ModuleLoad(benchmark::State& state) {
  const char16_t* path = ModulePath();
  for (auto _ : state) {
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
      state.SkipWithError("the module does not load");
      return;
    }
    FreeLibrary(module);
  }
}
BENCHMARK(BM_ModuleLoad);

// The module of a language that is not installed, in the driver directory.
void BM_MissingModuleLoad(benchmark::State& state) {
  ModulePath();
  const char16_t* path = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TQDXfr.DLL";
  for (auto _ : state) {
    if (LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE) != nullptr) {
      state.SkipWithError("the module is there");
      return;
    }
  }
}
BENCHMARK(BM_MissingModuleLoad);

void BM_ThousandStringLoads(benchmark::State& state) {
  HMODULE module = LoadLibraryExW(ModulePath(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) {
    state.SkipWithError("the module does not load");
    return;
  }
  char16_t text[260];
  for (auto _ : state) {
    int total = 0;
    // Ids of value labels, unit names and message texts, spread over blocks.
    for (UINT n = 0; n < 1000; ++n) total += LoadStringW(module, 2 + (n * 37) % 2100, text, 260);
    benchmark::DoNotOptimize(total);
  }
  FreeLibrary(module);
}
BENCHMARK(BM_ThousandStringLoads);

}  // namespace
