// Loading a setting file under DriverMutex. A plain file is found key by
// key where the previous key ended; a file whose section holds one long
// line and few of the keys (an older or a spoiled file) makes every missing
// key a lookup in the section, which the load's key index answers without
// scanning the line again. Each load is compared with reading the same file
// into memory (BM_ReadWholeFile), which every load does once anyway.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/paths.h"
#include "code64/common/store/ini_buffer.h"
#include "code64/common/store/setting_files.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/win32.h"

namespace {

struct Setup {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  std::u16string plain;  // a plain save of the model's defaults
  std::string plain_text;
  std::u16string root;

  Setup() {
    printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-setting-file-bench-", u"Bench Printer");
    if (printer == nullptr) return;
    context = CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0,
                                  nullptr);
    if (context == nullptr) return;
    WCHAR folder[MAX_PATH] = {};
    if (GetDataRootFolder(folder, MAX_PATH, context) == 0) return;
    CreateDirectoryW(folder, nullptr);
    root = folder;
    plain = root + u"\\plain.qst";
    if (SaveSettingFile(printer, plain.c_str(), 0, context) == 0) plain.clear();
    plain_text = HostText(plain);
  }
  bool ok() const { return context != nullptr && !plain.empty() && !plain_text.empty(); }

  static std::string HostText(const std::u16string& path) {
    std::string host;
    if (!standin::MapWindowsPath(path, host)) return {};
    std::ifstream in(host, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void WriteHostText(const std::u16string& path, const std::string& text) {
    std::string host;
    if (standin::MapWindowsPath(path, host)) std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
  }

  // The plain file's header, a line of `line_bytes` bytes and then only
  // the last entry: every other key is missing.
  std::u16string LongLineFile(int64_t line_bytes) {
    const std::string size = std::to_string(line_bytes);
    const std::u16string path = root + u"\\long" + std::u16string(size.begin(), size.end()) + u".qst";
    const size_t header_end = plain_text.find("QstOSKind=");
    const size_t header_line_end = plain_text.find("\r\n", header_end) + 2;
    const size_t tail = plain_text.rfind("\r\n", plain_text.size() - 3);
    std::string text = plain_text.substr(0, header_line_end);
    text += "comment=" + std::string(static_cast<size_t>(line_bytes), 'x') + "\r\n";
    text += plain_text.substr(tail + 2);
    WriteHostText(path, text);
    return path;
  }
};

Setup& Bench() {
  static Setup setup;
  return setup;
}

// The set-up of a run and the file it reads: the plain file for argument 0,
// else one with a long line of that many bytes. Null, with the run skipped,
// when there is no model printer.
Setup* Prepare(benchmark::State& state, std::u16string* path) {
  Setup& setup = Bench();
  if (!setup.ok()) {
    state.SkipWithError("no model printer");
    return nullptr;
  }
  *path = state.range(0) == 0 ? setup.plain : setup.LongLineFile(state.range(0));
  return &setup;
}

void BM_ReadWholeFile(benchmark::State& state) {
  std::u16string path;
  if (Prepare(state, &path) == nullptr) return;
  for (auto _ : state) {
    char* text = LoadIniBuffer(path.c_str());
    benchmark::DoNotOptimize(text);
    FreeIniBuffer(text);
  }
}

void BM_LoadSettingFile(benchmark::State& state) {
  std::u16string path;
  Setup* setup = Prepare(state, &path);
  if (setup == nullptr) return;
  for (auto _ : state) {
    LoadSettingFile(setup->printer, path.c_str(), kSettingNoMessage, setup->context);
    if (GetSettingFileLoadStatus(setup->context) != kSettingFileLoaded) {
      state.SkipWithError("the file did not load");
      return;
    }
  }
}

// 0: the plain file; else the length of the long line.
void Sizes(benchmark::internal::Benchmark* bench) { bench->Arg(0)->Arg(1 << 20)->Unit(benchmark::kMillisecond); }
// A line just below the 16 MiB a setting file may have: one load takes a
// tenth of a second, so a short run would time a single one; several run
// whatever the run's minimum time.
constexpr int64_t kLongestLine = 15 << 20;
constexpr int64_t kLongestLineIterations = 5;
void LongestLine(benchmark::internal::Benchmark* bench) {
  bench->Arg(kLongestLine)->Iterations(kLongestLineIterations)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_ReadWholeFile)->Apply(Sizes);
BENCHMARK(BM_ReadWholeFile)->Apply(LongestLine);
BENCHMARK(BM_LoadSettingFile)->Apply(Sizes);
BENCHMARK(BM_LoadSettingFile)->Apply(LongestLine);

}  // namespace
