// Painting a layered picture control (the printer with its trays and
// output tray, composed off screen and shown with one copy) into a DC of
// the picture's size, against the baseline of one copy of that size,
// measured first in the same run: the counter "x_copy" is how many such
// copies one layered painting costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/ui64/sheet/illustration.h"
#include "model_printer.h"
#include "platform/gdi/gdi32.h"
#include "platform/win32.h"

namespace {

// The printer picture and the layers drawn over it.
constexpr uint16_t kLayers[] = {6001, 6801, 6821, 6822, 6823, 6826};
constexpr int kWidth = 108;
constexpr int kHeight = 91;

struct Illustration {
  DriverContext* context = nullptr;
  ItemNode node{};
  std::vector<ListValueRecord> records;
  DialogItem control{};
  HDC target = nullptr;
  HDC source = nullptr;
};

HDC SurfaceDc() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  if (surface == nullptr || dc == nullptr) std::abort();
  SelectObject(dc, surface);
  return dc;
}

Illustration& Bench() {
  static Illustration bench = [] {
    Illustration made;
    InitDriverLocks();
    if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-illustration-bench-")) std::abort();
    HANDLE printer = tqdx::testkit::InstallModelPrinter(u"Bench Printer");
    if (printer == nullptr) std::abort();
    made.context = CreateFullContext(printer, printer, nullptr, kModeEntryPoint);
    if (made.context == nullptr) std::abort();
    return made;
  }();
  if (bench.records.empty()) {
    // A picture node whose values are the layers, in drawing order.
    bench.records.resize(std::size(kLayers));
    for (size_t i = 0; i < bench.records.size(); ++i) {
      bench.records[i].value.set(kLayers[i]);
      if (i + 1 < bench.records.size()) bench.records[i].next.set(AddressLink(&bench.records[i + 1]));
    }
    bench.node.type_word.set(kUiPickMany);
    bench.node.values.set(AddressLink(bench.records.data()));
    bench.control.control_id = kIllustrationPrinterControl;
    bench.control.control_type = 2;
    bench.control.node = &bench.node;
    bench.target = SurfaceDc();
    bench.source = SurfaceDc();
  }
  return bench;
}

// Seconds of one copy, from the baseline's run.
double g_copy_seconds = 0;

void BM_CopyOfThePicturesSize(benchmark::State& state) {
  Illustration& bench = Bench();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(BitBlt(bench.target, 0, 0, kWidth, kHeight, bench.source, 0, 0, SRCCOPY));
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0) g_copy_seconds = elapsed.count() / static_cast<double>(state.iterations());
}

void BM_LayeredIllustration(benchmark::State& state) {
  Illustration& bench = Bench();
  const RECT area{0, 0, kWidth, kHeight};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    DrawIllustrationLayers(bench.context, nullptr, &bench.control, bench.target, &area);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0 && g_copy_seconds > 0) {
    state.counters["x_copy"] = elapsed.count() / static_cast<double>(state.iterations()) / g_copy_seconds;
  }
}

// The baseline runs first.
BENCHMARK(BM_CopyOfThePicturesSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayeredIllustration)->Unit(benchmark::kMicrosecond);

}  // namespace
