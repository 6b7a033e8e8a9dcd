// A page of text through the text hook in each of its three forms: about
// 3,500 glyphs (70 lines of 50 characters, 10 points at 600 dpi) sent by
// character code, as outlines, and as glyph images downloaded once and then
// referred to; and a page of 3,000 distinct glyphs in download mode, which
// fills the glyph cache with 3,000 entries and gives them back at the page's
// end. Each iteration is one page: its records are built and flushed into a
// channel that drops them, and the glyph cache is cleared as at page end.
// The baseline, measured in the same run, is what the engine itself costs
// the driver for the download page: enumerating every string and fetching
// every glyph's image.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/module_state.h"
#include "code64/common/services/process_attach.h"
#include "code64/gr64/glyphs.h"
#include "code64/gr64/pdev.h"
#include "code64/gr64/surfaces.h"
#include "code64/gr64/text_out.h"
#include "model_printer.h"
#include "platform/gdi/engine.h"
#include "platform/win32.h"

namespace {

using standin::gdi::EngineBrush;
using standin::gdi::EngineFont;
using standin::gdi::EngineString;
using standin::gdi::FontParams;
using standin::gdi::StringParams;

constexpr int kLines = 70;
constexpr int kColumns = 50;
constexpr double kEmPixels = 83;  // 10 points at 600 dpi
constexpr int kDistinctGlyphs = 3000;

struct NullSink {
  uint64_t bytes = 0;
  static BOOL Write(void* context, const uint8_t*, uint32_t length, uint32_t* written) {
    static_cast<NullSink*>(context)->bytes += length;
    *written = length;
    return TRUE;
  }
};

// A device of the model printer with its surface; the record writer sends
// into a sink that drops the bytes.
struct Device {
  HANDLE printer = nullptr;
  Pdev* pdev = nullptr;
  HDEV hdev = nullptr;
  SURFOBJ* so = nullptr;
  NullSink sink;
};

Device* MakeDevice() {
  auto* device = new Device;
  if (!tqdx::testkit::UseTemporaryMachineRoot("tqdx-bench-text-page-")) return device;
  HandleDllMain(reinterpret_cast<HINSTANCE>(GetModuleHandleW(nullptr)), DLL_PROCESS_ATTACH, DriverDllKind::kGraphics);
  device->printer = tqdx::testkit::InstallModelPrinter(u"Bench Printer");
  if (device->printer == nullptr) return device;
  GDIINFO gdiinfo{};
  DEVINFO devinfo{};
  PdevEnableRequest request;
  request.gdiinfo_size = sizeof(gdiinfo);
  request.gdiinfo = &gdiinfo;
  request.devinfo_size = sizeof(devinfo);
  request.devinfo = &devinfo;
  request.printer = device->printer;
  Pdev* pdev = EnablePdev(request, OpenPrinterContext);
  if (pdev == nullptr) return device;
  device->hdev = standin::gdi::CreateDevice(standin::gdi::HookTable{}, reinterpret_cast<DHPDEV>(pdev));
  DrvCompletePDEV(reinterpret_cast<DHPDEV>(pdev), device->hdev);
  HSURF surface = DrvEnableSurface(reinterpret_cast<DHPDEV>(pdev));
  if (surface == nullptr) return device;
  device->so = EngLockSurface(surface);
  // Vector mode, whatever the model's defaults say.
  pdev->raster_mode = 0;
  pdev->writer.image.raster_mode = false;
  pdev->drawing_suppressed = 0;
  pdev->writer.sink = {&NullSink::Write, &device->sink};
  ResetRecordWriter(pdev->writer);
  device->pdev = pdev;
  return device;
}

Device& TheDevice() {
  static Device* device = MakeDevice();
  return *device;
}

std::optional<EngineFont> PageFont(bool view_only) {
  FontParams params;
  params.font = "DejaVuSans.ttf";
  params.height = kEmPixels;
  if (view_only) params.embedding = FM_READONLY_EMBED;  // sent as outlines
  return EngineFont::Load(params);
}

// 70 lines of running text, 50 characters each.
std::vector<EngineString> TextLines(const EngineFont& font) {
  static const std::u16string kProse =
      u"The quick brown fox jumps over the lazy dog; 0123456789, PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS. "
      u"Sphinx of black quartz, judge my vow! How vexingly quick daft zebras jump (and why?) ";
  std::vector<EngineString> lines;
  for (int line = 0; line < kLines; ++line) {
    StringParams params;
    const size_t start = static_cast<size_t>(line * 7) % (kProse.size() - kColumns);
    params.text = kProse.substr(start, kColumns);
    params.origin = {300, 300 + line * 95};
    if (auto s = EngineString::Make(font, params)) lines.push_back(std::move(*s));
  }
  return lines;
}

// 3,000 distinct glyphs of the font as glyph-index strings of 50.
std::vector<EngineString> DistinctGlyphLines(const EngineFont& font) {
  std::vector<EngineString> lines;
  for (int first = 0; first < kDistinctGlyphs; first += kColumns) {
    StringParams params;
    params.glyph_indices = true;
    for (int k = 0; k < kColumns; ++k) params.text.push_back(static_cast<char16_t>(1 + first + k));
    params.origin = {300, 300 + (first / kColumns) * 110};
    if (auto s = EngineString::Make(font, params)) lines.push_back(std::move(*s));
  }
  return lines;
}

void PrintPages(benchmark::State& state, bool download, bool view_only, bool distinct) {
  Device& device = TheDevice();
  if (device.pdev == nullptr || device.so == nullptr) {
    state.SkipWithError("no device of the model printer");
    return;
  }
  std::optional<EngineFont> font = PageFont(view_only);
  if (!font) {
    state.SkipWithError("the page font is not installed");
    return;
  }
  const std::vector<EngineString> lines = distinct ? DistinctGlyphLines(*font) : TextLines(*font);
  const EngineBrush black = EngineBrush::Solid(0);
  Pdev* pdev = device.pdev;
  pdev->text_as_bitmap = download ? 1 : 0;
  int64_t glyphs = 0;
  for (const EngineString& line : lines) glyphs += line.get()->cGlyphs;
  for (auto _ : state) {
    ResetGraphicsStateCache(pdev->writer);
    bool ok = EmitPageStart(pdev->writer, 4760, 6816, 600, 600) != nullptr;
    for (const EngineString& line : lines) {
      ok = ok && DrvTextOut(device.so, line.get(), font->get(), nullptr, nullptr, nullptr, black.get(), nullptr,
                            nullptr, 0x0D0D) == TRUE;
    }
    ok = ok && EmitPageEnd(pdev->writer) != nullptr && FlushRecordBlocks(pdev->writer);
    ClearGlyphCache(pdev);
    if (!ok) {
      state.SkipWithError("a page could not be sent");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * glyphs);
  state.counters["glyphs"] = static_cast<double>(glyphs);
  state.counters["bytes_per_page"] =
      state.iterations() > 0 ? static_cast<double>(device.sink.bytes) / static_cast<double>(state.iterations()) : 0;
  device.sink.bytes = 0;
}

// Baseline: the engine's share of a download page.
void BM_EnumerateGlyphImages(benchmark::State& state) {
  std::optional<EngineFont> font = PageFont(false);
  if (!font) {
    state.SkipWithError("the page font is not installed");
    return;
  }
  const std::vector<EngineString> lines = TextLines(*font);
  int64_t glyphs = 0;
  for (auto _ : state) {
    glyphs = 0;
    for (const EngineString& line : lines) {
      STROBJ* string = line.get();
      STROBJ_vEnumStart(string);
      bool more = true;
      while (more) {
        ULONG count = 0;
        GLYPHPOS* batch = nullptr;
        more = STROBJ_bEnumPositionsOnly(string, &count, &batch) != FALSE;
        for (ULONG k = 0; k < count; ++k) {
          HGLYPH handle = batch[k].hg;
          GLYPHDATA* data = nullptr;
          FONTOBJ_cGetGlyphs(font->get(), FO_GLYPHBITS, 1, &handle, reinterpret_cast<PVOID*>(&data));
          benchmark::DoNotOptimize(data);
        }
        glyphs += count;
        if (count == 0) break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * glyphs);
}
BENCHMARK(BM_EnumerateGlyphImages)->Unit(benchmark::kMicrosecond);

void BM_TextPageByCode(benchmark::State& state) { PrintPages(state, false, false, false); }
void BM_TextPageAsOutlines(benchmark::State& state) { PrintPages(state, false, true, false); }
void BM_TextPageDownloaded(benchmark::State& state) { PrintPages(state, true, false, false); }
void BM_DistinctGlyphPageDownloaded(benchmark::State& state) { PrintPages(state, true, false, true); }
BENCHMARK(BM_TextPageByCode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextPageAsOutlines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextPageDownloaded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DistinctGlyphPageDownloaded)->Unit(benchmark::kMicrosecond);

}  // namespace
