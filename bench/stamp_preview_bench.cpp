// Drawing the anti-copy pattern's "as copied" miniature (control 2943) with
// its text repeated in rows, reversed every second row, over a composition
// surface, and painting the whole preview control as a page does (the
// shipped page picture composed off screen, the pattern drawn over it by the
// stamp module, one copy to the target), against the baseline of one plain
// copy (SRCCOPY) of the miniature's size, measured first in the same run:
// the counter "x_copy" is how many such copies one preview costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/rules/rule_evaluation.h"
#include "code64/ui64/pages/module_table.h"
#include "code64/ui64/pages/stamp_previews.h"
#include "code64/ui64/sheet/illustration.h"
#include "item_numbers.h"
#include "model_printer.h"
#include "platform/gdi/gdi32.h"
#include "platform/win32.h"

namespace {

// A portrait page picture and the miniature drawn over it.
constexpr int kPictureWidth = 50;
constexpr int kPictureHeight = 69;
constexpr int kWidth = kPictureWidth - 2;
constexpr int kHeight = kPictureHeight - 2;
constexpr int kSurfaceWidth = 80;
constexpr int kSurfaceHeight = 90;

// The control the layered painting draws into, and its symbol.
constexpr int kControlWidth = 80;
constexpr int kControlHeight = 90;
constexpr const char* kCopiedPreviewSymbol = "ZKP_IDC_ILLEGALCOPY_PROTECT_STATIC_COPIED_PREVIEW";

struct Preview {
  DriverContext* context = nullptr;
  DialogItem control{};
  DialogItem picture_control{};
  HDC surface = nullptr;
  HDC source = nullptr;
  HDC target = nullptr;
};

HDC SurfaceDc() {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kSurfaceWidth;
  info.bmiHeader.biHeight = -kSurfaceHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  if (bitmap == nullptr || dc == nullptr) std::abort();
  SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, kSurfaceWidth, kSurfaceHeight, WHITENESS);
  return dc;
}

Preview& Bench() {
  static Preview bench = [] {
    Preview made;
    InitDriverLocks();
    // The printer-interface DLL's modules, whose stamp module draws the
    // pattern over a preview's page picture.
    InstallInterfaceModuleTable();
    if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-stamp-preview-bench-")) std::abort();
    HANDLE printer = tqdx::testkit::InstallModelPrinter(u"Bench Printer");
    if (printer == nullptr) std::abort();
    made.context = CreateFullContext(printer, printer, nullptr, kModeEntryPoint);
    if (made.context == nullptr) std::abort();
    DriverContext* context = made.context;
    // A4 at 600 dpi; "COPY" of 72 points (6 pixels) at 30 degrees, in rows
    // 2 pixels apart, every second row reversed, over the copy guard's tint.
    SetItemValue(context, items::tdmDstResolutionW, 600);
    SetItemValue(context, items::tdmDstPaperWidthDot, 4960);
    SetItemValue(context, items::tdmDstPaperLengthDot, 7016);
    SetItemValue(context, items::tdmFuncSelectCopyProtect, 1);
    SetItemTextByNumber(context, items::tdmCopyProtectChar, u"COPY");
    SetItemTextByNumber(context, items::tdmCopyProtectFontName, u"DejaVu Sans");
    SetItemValue(context, items::tdmCopyProtectFontPoint, 72);
    SetItemValue(context, items::tdmCopyProtectAngle, 30);
    SetItemValue(context, items::tdmCopyProtectDensity, 2);
    SetItemValue(context, items::tdmCopyProtectFuncSelectCopyGuard, 1);
    SetItemValue(context, items::tdmCopyProtectFuncSelectRepeat, 1);
    SetItemValue(context, items::tdmCopyProtectFuncSelectReverse, 1);
    SetItemValue(context, items::tdmCopyProtectLinePitch, 140);
    made.control.control_id = 2943;
    made.surface = SurfaceDc();
    made.source = SurfaceDc();
    // The preview control as the page binds it: the description's picture
    // node, whose value is the shipped page picture.
    made.picture_control.control_id = 2943;
    made.picture_control.control_type = 2;
    const SymbolRow* symbol = FindSymbolByName(kCopiedPreviewSymbol);
    if (symbol == nullptr) std::abort();
    made.picture_control.symbol_id = symbol->id;
    made.picture_control.node = FindItemNode(context, symbol->id);
    made.target = SurfaceDc();
    // The painting must draw the page picture (its grey edge at the left
    // of the centred 50 x 69 picture, seen while the pattern is off) and
    // the pattern over it (the copy guard's tint inside the page).
    const RECT area{0, 0, kControlWidth, kControlHeight};
    SetItemValue(context, items::tdmFuncSelectCopyProtect, 0);
    DrawIllustrationLayers(context, nullptr, &made.picture_control, made.target, &area);
    const COLORREF edge = GetPixel(made.target, (kControlWidth - kPictureWidth) / 2, kControlHeight / 2);
    SetItemValue(context, items::tdmFuncSelectCopyProtect, 1);
    DrawIllustrationLayers(context, nullptr, &made.picture_control, made.target, &area);
    const COLORREF inside = GetPixel(made.target, kControlWidth / 2, kControlHeight / 2);
    if (made.picture_control.node == nullptr || edge != RGB(0x80, 0x80, 0x80) || inside == RGB(255, 255, 255)) {
      std::fprintf(stderr, "the preview did not draw its page picture and pattern (edge %06lx, inside %06lx)\n",
                   static_cast<unsigned long>(edge), static_cast<unsigned long>(inside));
      std::abort();
    }
    return made;
  }();
  return bench;
}

// Seconds of one copy, from the baseline's run.
double g_copy_seconds = 0;

void BM_CopyOfTheMiniaturesSize(benchmark::State& state) {
  Preview& bench = Bench();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(BitBlt(bench.surface, 0, 0, kWidth, kHeight, bench.source, 0, 0, SRCCOPY));
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0) g_copy_seconds = elapsed.count() / static_cast<double>(state.iterations());
}

void BM_TiledCopyPatternPreview(benchmark::State& state) {
  Preview& bench = Bench();
  const RECT page{10, 10, 10 + kPictureWidth, 10 + kPictureHeight};
  bench.context->state->engine.preview.buffer_dc = bench.surface;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    DrawCopyPatternPreview(bench.context, &bench.control, nullptr, &page, kPictureWidth, kPictureHeight);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  bench.context->state->engine.preview.buffer_dc = nullptr;
  if (state.iterations() > 0 && g_copy_seconds > 0) {
    state.counters["x_copy"] = elapsed.count() / static_cast<double>(state.iterations()) / g_copy_seconds;
  }
}

void BM_PreviewControlOverItsPagePicture(benchmark::State& state) {
  Preview& bench = Bench();
  const RECT area{0, 0, kControlWidth, kControlHeight};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    DrawIllustrationLayers(bench.context, nullptr, &bench.picture_control, bench.target, &area);
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0 && g_copy_seconds > 0) {
    state.counters["x_copy"] = elapsed.count() / static_cast<double>(state.iterations()) / g_copy_seconds;
  }
}

// The baseline runs first.
BENCHMARK(BM_CopyOfTheMiniaturesSize)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TiledCopyPatternPreview)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreviewControlOverItsPagePicture)->Unit(benchmark::kMicrosecond);

}  // namespace
