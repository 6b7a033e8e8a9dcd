// Painting the printer illustration of the shipped model's Basic page (the
// printer, its paper units, duplex unit and finisher, the printed sheet with
// N-up, duplex, a stamp and the staple, the arrow at the paper source),
// composed off screen from the language and neutral modules' pictures and
// shown with one copy, into a DC of the control's size, against the
// baseline of one copy of that size, measured first in the same run: the
// counter "x_copy" is how many such copies one layered painting costs,
// "layers" how many pictures each painting draws and "painted_pixels" how
// many pixels of a white target it changes (the set-up fails when a layer's
// picture does not load or the painting changes none).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/model/compiled_format.h"
#include "code64/common/model/image_queries.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/ui64/sheet/control_types.h"
#include "code64/ui64/sheet/illustration.h"
#include "code64/ui64/sheet/pictures.h"
#include "item_numbers.h"
#include "model_printer.h"
#include "platform/gdi/gdi32.h"
#include "platform/win32.h"

namespace {

constexpr uint16_t kBasicPage = 1002;
// The illustration's size on the Basic page, in pixels.
constexpr int kWidth = 171;
constexpr int kHeight = 137;

struct Illustration {
  DriverContext* context = nullptr;
  DialogItem control{};
  int layers = 0;  // pictures one painting draws
  int painted = 0;  // pixels one painting changes on a white target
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

[[noreturn]] void Fail(const char* why, int value = 0) {
  std::fprintf(stderr, "illustration_bench: %s %d\n", why, value);
  std::abort();
}

Illustration& Bench() {
  static Illustration bench = [] {
    Illustration made;
    InitDriverLocks();
    if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-illustration-bench-")) Fail("no machine root");
    HANDLE printer = tqdx::testkit::InstallModelPrinter(u"Bench Printer");
    if (printer == nullptr) Fail("no printer");
    made.context = CreateFullContext(printer, printer, nullptr, kModeEntryPoint);
    if (made.context == nullptr) Fail("no context");
    DriverContext* context = made.context;
    // Every option installed and everything chosen for the sheet, so that
    // every layer but the other sources' arrows is drawn.
    SetItemValue(context, items::tdmSourceOptionType1Step, 1);
    SetItemValueMapped(context, items::tdm1StepOptionNum, 2);
    SetItemValue(context, items::tdmInOptionSupportDuplex, 1);
    SetItemValue(context, items::tdmOutputOptionTypeFin2000, 1);
    SetItemValue(context, items::tdmFuncSelectDuplex, 1);
    SetItemValue(context, items::tdmFuncSelectNup, 1);
    SetItemValue(context, items::tdmFuncSelectWaterMark, 1);
    SetItemValue(context, items::tdmFuncSelectStaple, 1);
    // The Basic page's illustration with the shipped description's node.
    PageDescriptor* page = FindDialogPage(context, kBasicPage);
    DialogItem* control = page != nullptr ? FindDialogItem(context, page, kIllustrationPrinterControl) : nullptr;
    if (control == nullptr) Fail("no illustration on page", kBasicPage);
    made.control = *control;
    made.control.node = FindItemNode(context, static_cast<int16_t>(control->symbol_id));
    if (made.control.node == nullptr) Fail("no description node for the illustration");
    // Every layer drawn must load: a missing picture would time nothing.
    const ItemNode* node = made.control.node;
    for (const void* record = GetNodeValueRecords(node); record != nullptr; record = GetNextValueRecord(node, record)) {
      int32_t value = 0;
      const bool offered = IsRecordValueOffered(context, node, record, &value);
      if (value == 0) break;
      if (!offered) continue;
      HBITMAP picture = LoadResourceBitmap(context, static_cast<uint16_t>(value));
      if (picture == nullptr) Fail("no picture for layer", value);
      DeleteObject(picture);
      ++made.layers;
    }
    made.target = SurfaceDc();
    made.source = SurfaceDc();
    // The painting must reach the target: one that drew nothing would time
    // nothing.
    PatBlt(made.target, 0, 0, kWidth, kHeight, WHITENESS);
    const RECT area{0, 0, kWidth, kHeight};
    DrawIllustrationLayers(context, nullptr, &made.control, made.target, &area);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) made.painted += GetPixel(made.target, x, y) != RGB(255, 255, 255) ? 1 : 0;
    }
    if (made.painted == 0) Fail("the painting drew nothing on", kBasicPage);
    return made;
  }();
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
  state.counters["layers"] = bench.layers;
  state.counters["painted_pixels"] = bench.painted;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0 && g_copy_seconds > 0) {
    state.counters["x_copy"] = elapsed.count() / static_cast<double>(state.iterations()) / g_copy_seconds;
  }
}

// The baseline runs first.
BENCHMARK(BM_CopyOfThePicturesSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayeredIllustration)->Unit(benchmark::kMicrosecond);

}  // namespace
