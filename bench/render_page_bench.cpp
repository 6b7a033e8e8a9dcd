// Pages through the graphics DLL's drawing hooks in-process, as the graphics
// engine draws them on a vector-mode device of the model printer (A4 at
// 600 dpi, 24-bit colour): an image page, one 24-bit bitmap of the whole
// printable area (4760 x 6816 pixels, about 97 MB) given to DrvStretchBlt,
// against the copy of the same rows in the encoder's pieces into reused
// blocks (image_block_copy.h) in the same run; the same image but its
// margin, which the engine copies into a bitmap of its own before it is
// sent; and a vector page of
// 10,000 lines (DrvStrokePath, four pens in turn) and 1,000 closed Bezier
// shapes (DrvStrokeAndFillPath, each of four curves). Each iteration is one
// page: its records are built and flushed into a channel that drops them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/module_state.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/services/process_attach.h"
#include "code64/gr64/bitblt.h"
#include "code64/gr64/page_records.h"
#include "code64/gr64/paths.h"
#include "code64/gr64/pdev.h"
#include "code64/gr64/surfaces.h"
#include "image_block_copy.h"
#include "item_numbers.h"
#include "model_printer.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/win32.h"

namespace {

using standin::gdi::EngineBrush;
using standin::gdi::EnginePath;
using standin::gdi::EngineTransform;

constexpr LONG kWidth = 4760;  // the printable area of A4 at 600 dpi
constexpr LONG kHeight = 6816;
constexpr size_t kRowBytes = size_t{kWidth} * 3;  // 14280 bytes, a multiple of 4
constexpr size_t kImageBytes = kRowBytes * kHeight;
constexpr int kLines = 10000;
constexpr int kShapes = 1000;

struct NullSink {
  uint64_t bytes = 0;
  static BOOL Write(void* context, const uint8_t*, uint32_t length, uint32_t* written) {
    static_cast<NullSink*>(context)->bytes += length;
    *written = length;
    return TRUE;
  }
};

// The device's context: names only, with a working DEVMODE of A4 at 600 dpi
// in 24-bit colour and vector mode.
DriverContext* OpenBenchContext(HANDLE printer) {
  DriverContext* context = CreateContextOfKind(printer, printer, nullptr, kContextNamesOnly, kPdevContextMode);
  if (context == nullptr) return nullptr;
  if (context->devmode == nullptr) {
    context->devmode = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, kPrivateDevmodeSize));
    if (context->devmode == nullptr) {
      ReleaseDriverContextAs(context, kReleaseFree);
      return nullptr;
    }
  }
  std::memset(context->devmode, 0, kPrivateDevmodeSize);
  DEVMODEW* devmode = AsDevmode(context->devmode);
  WritePrivateHeader(devmode, context);
  devmode->dmSpecVersion = DM_SPECVERSION;
  devmode->dmSize = sizeof(DEVMODEW);
  devmode->dmDriverExtra = static_cast<WORD>(kPrivateDevmodeExtra);
  const struct {
    ItemNumber item;
    uint32_t value;
  } settings[] = {
      {items::tdmSrcPaperWidthDot, 4960},    {items::tdmSrcPaperLengthDot, 7016}, {items::tdmSrcPaperPrnWidthDot, 4760},
      {items::tdmSrcPaperPrnLengthDot, 6816}, {items::tdmSrcXOffset, 100},         {items::tdmSrcYOffset, 100},
      {items::dmPrintQuality, 600},           {items::dmColor, 2},                 {items::tdmColorProcess, 0},
      {items::tdmHidden2Func9, 1},            {items::tdmImagePrint, 0},           {items::dmCopies, 1},
      {items::tdmMachineTypeColor, 1},
  };
  for (const auto& setting : settings) SetItemValue(context, setting.item, setting.value);
  return context;
}

// A device of the model printer with its surface; the record writer sends
// into a sink that drops the bytes.
struct Device {
  Pdev* pdev = nullptr;
  SURFOBJ* so = nullptr;
  NullSink sink;
};

Device* MakeDevice() {
  auto* device = new Device;
  if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-bench-render-page-")) return device;
  HandleDllMain(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)), DLL_PROCESS_ATTACH, DriverDllKind::kGraphics);
  HANDLE printer = tqdx::testkit::InstallModelPrinter(u"Bench Printer");
  if (printer == nullptr) return device;
  static GDIINFO gdiinfo{};
  static DEVINFO devinfo{};
  PdevEnableRequest request;
  request.gdiinfo_size = sizeof(gdiinfo);
  request.gdiinfo = &gdiinfo;
  request.devinfo_size = sizeof(devinfo);
  request.devinfo = &devinfo;
  request.printer = printer;
  Pdev* pdev = EnablePdev(request, OpenBenchContext);
  if (pdev == nullptr) return device;
  HDEV hdev = standin::gdi::CreateDevice(standin::gdi::HookTable{}, reinterpret_cast<DHPDEV>(pdev));
  DrvCompletePDEV(reinterpret_cast<DHPDEV>(pdev), hdev);
  HSURF surface = DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev));
  if (surface == nullptr) return device;
  device->so = EngLockSurface(surface);
  pdev->writer.sink = {&NullSink::Write, &device->sink};
  ResetRecordWriter(pdev->writer);
  device->pdev = pdev;
  return device;
}

Device& TheDevice() {
  static Device* device = MakeDevice();
  return *device;
}

// The page image: a 24-bit bitmap of the printable area with varied bytes.
SURFOBJ* PageImage() {
  static SURFOBJ* image = [] {
    auto handle = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{kWidth, kHeight}, 0, BMF_24BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr));
    SURFOBJ* so = handle != nullptr ? EngLockSurface(handle) : nullptr;
    if (so == nullptr) return so;
    auto* bytes = static_cast<uint8_t*>(so->pvBits);
    for (size_t i = 0; i < so->cjBits; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    return so;
  }();
  return image;
}

// One page of records: the page start, what `draw` sends, the page end,
// all flushed. False when any of it failed.
template <typename Draw>
bool SendPage(Device& device, Draw draw) {
  Pdev* pdev = device.pdev;
  ResetGraphicsStateCache(pdev->writer);
  bool ok = EmitPageStart(pdev->writer, kWidth, kHeight, 600, 600) != nullptr;
  ok = ok && draw();
  return ok && EmitPageEnd(pdev->writer) != nullptr && FlushRecordBlocks(pdev->writer);
}

// Sends the page image's `src` rectangle to `dest` once an iteration.
void SendImagePage(benchmark::State& state, RECTL src, RECTL dest) {
  Device& device = TheDevice();
  SURFOBJ* image = PageImage();
  if (device.pdev == nullptr || device.so == nullptr || image == nullptr) {
    state.SkipWithError("no device of the model printer or no page image");
    return;
  }
  POINTL origin{0, 0};
  for (auto _ : state) {
    const bool ok = SendPage(device, [&] {
      return DrvStretchBlt(device.so, image, nullptr, nullptr, nullptr, nullptr, &origin, &dest, &src, nullptr,
                           COLORONCOLOR) == TRUE;
    });
    if (!ok) {
      state.SkipWithError("the image page could not be sent");
      break;
    }
  }
  const int64_t bytes = int64_t{src.right - src.left} * (src.bottom - src.top) * 3;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["bytes_per_page"] =
      state.iterations() > 0 ? static_cast<double>(device.sink.bytes) / static_cast<double>(state.iterations()) : 0;
  device.sink.bytes = 0;
}

void BM_ImagePage24Bit(benchmark::State& state) {
  SendImagePage(state, RECTL{0, 0, kWidth, kHeight}, RECTL{0, 0, kWidth, kHeight});
}
BENCHMARK(BM_ImagePage24Bit)->Unit(benchmark::kMillisecond);

// The page image but a margin of 8 pixels, drawn at its own size: a part of
// a bitmap is not sent as it lies, the engine copies it (row by row, one
// format) into a bitmap of its own first.
void BM_ImagePagePart24Bit(benchmark::State& state) {
  const RECTL part{8, 8, kWidth - 8, kHeight - 8};
  SendImagePage(state, part, part);
}
BENCHMARK(BM_ImagePagePart24Bit)->Unit(benchmark::kMillisecond);

// Baseline: copying the image page's rows once, in the encoder's pieces.
void BM_MemcpyImagePage(benchmark::State& state) {
  SURFOBJ* image = PageImage();
  if (image == nullptr) {
    state.SkipWithError("no page image");
    return;
  }
  tqdx::bench::ImageBlockCopy copy(kRowBytes);
  for (auto _ : state) {
    copy.Copy(static_cast<const uint8_t*>(image->pvBits), kHeight);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(copy.data());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}
BENCHMARK(BM_MemcpyImagePage)->Unit(benchmark::kMillisecond);

// The vector page's drawings, made once: lines fanning over the page and
// blobs of four Bezier curves on a grid.
struct VectorPage {
  std::vector<EnginePath> lines;
  std::vector<EnginePath> shapes;
  std::vector<EngineBrush> pens;
  std::vector<EngineBrush> fills;
  std::vector<LINEATTRS> pen_lines;
  EngineTransform identity;

  VectorPage() {
    using P = EnginePath;
    for (int i = 0; i < kLines; ++i) {
      EnginePath path;
      const LONG x = 100 + (i * 37) % (kWidth - 200);
      const LONG y = 100 + (i * 53) % (kHeight - 200);
      path.MoveTo(P::Point(x, y));
      path.LineTo(P::Point((x + 700 + i % 300) % kWidth, (y + 400 + (i * 7) % 500) % kHeight));
      lines.push_back(std::move(path));
    }
    for (int i = 0; i < kShapes; ++i) {
      EnginePath path;
      const LONG cx = 150 + (i % 40) * 115;
      const LONG cy = 150 + (i / 40) * 260;
      const LONG r = 40 + i % 30;
      path.MoveTo(P::Point(cx + r, cy));
      path.BezierTo(P::Point(cx + r, cy + r / 2), P::Point(cx + r / 2, cy + r), P::Point(cx, cy + r));
      path.BezierTo(P::Point(cx - r / 2, cy + r), P::Point(cx - r, cy + r / 2), P::Point(cx - r, cy));
      path.BezierTo(P::Point(cx - r, cy - r / 2), P::Point(cx - r / 2, cy - r), P::Point(cx, cy - r));
      path.BezierTo(P::Point(cx + r / 2, cy - r), P::Point(cx + r, cy - r / 2), P::Point(cx + r, cy));
      path.CloseFigure();
      shapes.push_back(std::move(path));
    }
    const ULONG colours[] = {0x000000, 0x1F4E79, 0xC0392B, 0x2E86C1};
    const float widths[] = {0, 4, 8, 12};
    for (int k = 0; k < 4; ++k) {
      pens.push_back(EngineBrush::Solid(colours[k]));
      fills.push_back(EngineBrush::Solid(0xF2A900 + static_cast<ULONG>(k) * 0x10));
      LINEATTRS line{};
      if (widths[k] > 0) {
        line.fl = LA_GEOMETRIC;
        line.elWidth.e = widths[k];
      } else {
        line.elWidth.l = 1;
      }
      line.iJoin = JOIN_ROUND;
      line.iEndCap = ENDCAP_ROUND;
      line.eMiterLimit = 10;
      pen_lines.push_back(line);
    }
  }
};

void BM_VectorPageLinesAndBeziers(benchmark::State& state) {
  Device& device = TheDevice();
  if (device.pdev == nullptr || device.so == nullptr) {
    state.SkipWithError("no device of the model printer");
    return;
  }
  VectorPage page;
  POINTL origin{0, 0};
  for (auto _ : state) {
    const bool ok = SendPage(device, [&] {
      for (int i = 0; i < kLines; ++i) {
        const int k = i % 4;
        if (DrvStrokePath(device.so, page.lines[static_cast<size_t>(i)].get(), nullptr, page.identity.get(),
                          page.pens[static_cast<size_t>(k)].get(), &origin, &page.pen_lines[static_cast<size_t>(k)],
                          0x0D0D) != TRUE) {
          return false;
        }
      }
      for (int i = 0; i < kShapes; ++i) {
        const auto k = static_cast<size_t>(i % 4);
        if (DrvStrokeAndFillPath(device.so, page.shapes[static_cast<size_t>(i)].get(), nullptr, page.identity.get(),
                                 page.pens[k].get(), &page.pen_lines[k], page.fills[k].get(), &origin, 0x0D0D,
                                 FP_WINDINGMODE) != TRUE) {
          return false;
        }
      }
      return true;
    });
    if (!ok) {
      state.SkipWithError("the vector page could not be sent");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * (kLines + kShapes));
  state.counters["bytes_per_page"] =
      state.iterations() > 0 ? static_cast<double>(device.sink.bytes) / static_cast<double>(state.iterations()) : 0;
  device.sink.bytes = 0;
}
BENCHMARK(BM_VectorPageLinesAndBeziers)->Unit(benchmark::kMillisecond);

}  // namespace
