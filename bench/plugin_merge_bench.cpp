// The DEVMODE merge of a printer-properties sheet on a model with
// UI-control plug-ins: with two plug-ins listed for the driver, each loaded,
// opened, asked and freed at every merge, against the same merge with none
// listed. The ratio is what the probe costs every merge of such a model.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/store/devmode_setup.h"
#include "code64/common/store/plugin_registry.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/modules/plugins/plugin_standins.h"
#include "platform/win32.h"

namespace {

constexpr int32_t kUiControlFeature = 10;
constexpr uint32_t kSheetMerge = kMergeSheet | kMergeInPrompt;

struct Bench {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  std::string list_file;  // host path of the driver directory's TQDXPLUG.ini
};

std::string HostPath(const std::u16string& windows_path) {
  std::string host;
  if (!standin::MapWindowsPath(windows_path, host)) std::abort();
  return host;
}

Bench& Setup() {
  static Bench bench = [] {
    Bench made;
    InitDriverLocks();
    made.printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-plugin-merge-bench-", u"Bench Printer");
    if (made.printer == nullptr) std::abort();
    made.context = CreateFullContext(made.printer, made.printer, nullptr, kModeEntryPoint);
    if (made.context == nullptr) std::abort();
    BYTE buffer[4096] = {};
    DWORD needed = 0;
    if (!GetPrinterDriverW(made.printer, nullptr, 3, buffer, sizeof(buffer), &needed)) std::abort();
    std::u16string directory = reinterpret_cast<DRIVER_INFO_3W*>(buffer)->pDriverPath;
    directory.resize(directory.rfind(u'\\') + 1);
    for (const char16_t* file : {u"UICTRL1.DLL", u"UICTRL2.DLL"}) {
      std::filesystem::copy_file(TQDX_TQUICTRL_PATH, HostPath(directory + file),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    // The first reports the copy guard, the second both: the second is
    // asked for the watermark only.
    HKEY key = nullptr;
    for (auto [file, capabilities] : {std::pair{u"UICTRL1.DLL", 1u}, std::pair{u"UICTRL2.DLL", 3u}}) {
      const std::u16string path = std::u16string(tqdx_plugins::kUiControlKey) + u"\\" + file;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
          ERROR_SUCCESS) {
        std::abort();
      }
      const DWORD value = capabilities;
      RegSetValueExW(key, u"Capabilities", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
      RegCloseKey(key);
    }
    made.list_file = HostPath(directory + u"TQDXPLUG.ini");
    SetModelFeatureForTesting(kUiControlFeature, 1);
    return made;
  }();
  return bench;
}

void WriteListFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void Merge(benchmark::State& state, bool with_plugins) {
  Bench& bench = Setup();
  WriteListFile(bench.list_file, with_plugins ? "[UIControl]\r\nCount=2\r\nPluginID0=ui.one\r\nPluginID1=ui.two\r\n"
                                                "[ui.one]\r\nInstallPath=UICTRL1.DLL\r\n"
                                                "[ui.two]\r\nInstallPath=UICTRL2.DLL\r\n"
                                              : "");
  if (MergeDevmode(bench.context, nullptr, kSheetMerge) != 1) {
    state.SkipWithError("the merge failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(MergeDevmode(bench.context, nullptr, kSheetMerge));
}

void BM_MergeWithoutPlugins(benchmark::State& state) { Merge(state, false); }
void BM_MergeWithTwoUiControlPlugins(benchmark::State& state) { Merge(state, true); }
BENCHMARK(BM_MergeWithoutPlugins)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergeWithTwoUiControlPlugins)->Unit(benchmark::kMicrosecond);

}  // namespace
