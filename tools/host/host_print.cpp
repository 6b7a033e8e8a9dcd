// print: the host plays the application and the graphics engine. It loads
// the printer's graphics DLL through the engine stand-in, enables a device
// for the printer with its DEVMODE, prints a document (blank pages, the
// images, vector drawings and text of a host document, or a plain-text
// file laid out in a fixed-pitch font) through the output library into a
// job file, and runs the job-stream checker on that file.
// Drawing goes to the driver's hooks where the device's surface takes them
// and to the engine's own functions elsewhere; a device that renders in
// raster mode is drawn band by band.
// On a printer that has the spooler ask the driver first, a job whose
// settings the printer-interface DLL refuses is held: nothing is printed.
// Around the job the printer-interface DLL gets the document events an
// application's printing raises, with the application's device context of
// the printer: its creation, the start of the document, each page, the end
// of the document and the context's deletion.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "host.h"
#include "host_document.h"
#include "jobcheck/job_checker.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi32.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/modules/output_library/output_library.h"
#include "platform/registry/registry.h"
#include "platform/spooler/dev_query_print.h"
#include "platform/spooler/printer_interface.h"
#include "platform/spooler/spooler.h"

namespace tqdx::host {
namespace {

constexpr int kMaxPages = 10000;
constexpr char16_t kDocumentName[] = u"Sample document";
// The copy mix for foreground and background.
constexpr MIX kCopyMix = 0x0D0D;
// The engine keeps every glyph image it makes with its font, about an em
// square each: a document's text may need this much of them at most.
constexpr double kMaxGlyphImageBytes = 1024.0 * 1024 * 1024;
// Plain-text files: the size of their font and the margin from the paper's
// edges (at least the printer's own), in points.
constexpr double kPlainTextPoints = 10;
constexpr double kPlainTextMargin = 36;

int ParsePages(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw HostError("--pages takes a number from 1 to " + std::to_string(kMaxPages));
  }
  const int pages = std::stoi(text);
  if (pages < 1 || pages > kMaxPages) throw HostError("--pages takes a number from 1 to " + std::to_string(kMaxPages));
  return pages;
}

DWORD ParseJobId(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(text) == 0) {
    throw HostError("--job-id takes a positive number");
  }
  return static_cast<DWORD>(std::stoul(text));
}

// A spooler information block of a printer, fetched with the size query first.
std::vector<uint64_t> PrinterBlock(HANDLE printer, bool driver) {
  DWORD needed = 0;
  if (driver) {
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  } else {
    GetPrinterW(printer, 2, nullptr, 0, &needed);
  }
  std::vector<uint64_t> block((needed + 7) / 8 + 1);
  const auto bytes = reinterpret_cast<LPBYTE>(block.data());
  const auto size = static_cast<DWORD>(block.size() * 8);
  const BOOL ok = driver ? GetPrinterDriverW(printer, nullptr, 2, bytes, size, &needed)
                         : GetPrinterW(printer, 2, bytes, size, &needed);
  if (!ok) {
    throw HostError(std::string(driver ? "GetPrinterDriverW" : "GetPrinterW") + " failed: " +
                    ErrorText(GetLastError()));
  }
  return block;
}

// The output library's job folder for this run: the one given, else the
// one configured, else its default. A folder given for the run is put back
// to what it was afterwards.
class OutputFolder {
 public:
  explicit OutputFolder(const std::string& given) {
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, standin_config::KeyPath(tqdx_output::kModuleName).c_str(), 0, nullptr, 0,
                        KEY_READ | KEY_WRITE, nullptr, &key_, nullptr) != ERROR_SUCCESS) {
      throw HostError("cannot open the output library's settings");
    }
    WCHAR value[MAX_PATH] = {};
    DWORD type = 0;
    DWORD size = sizeof(value) - sizeof(WCHAR);
    had_value_ = RegQueryValueExW(key_, tqdx_output::kFolderValue, nullptr, &type, reinterpret_cast<LPBYTE>(value),
                                  &size) == ERROR_SUCCESS &&
                 type == REG_SZ;
    if (had_value_) previous_ = standin::WideView(value);
    if (!given.empty()) {
      const std::u16string folder = Wide(given);
      if (folder.size() < 3 || folder[1] != u':' || folder[2] != u'\\') {
        throw HostError("--output-dir takes a Windows path of the machine, such as C:\\Jobs");
      }
      Set(folder);
      changed_ = true;
    }
    // The folder as the library reads it from its settings.
    folder_ = tqdx_output::ConfiguredOutputFolder();
  }
  ~OutputFolder() {
    if (changed_) {
      if (had_value_) {
        Set(previous_);
      } else {
        RegDeleteValueW(key_, tqdx_output::kFolderValue);
      }
    }
    RegCloseKey(key_);
  }
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  const std::u16string& path() const { return folder_; }
  // The Windows path of a job's file.
  std::u16string JobFile(DWORD job_id) const { return folder_ + u"\\" + tqdx_output::JobFileName(job_id, u".prn"); }

 private:
  void Set(const std::u16string& folder) {
    RegSetValueExW(key_, tqdx_output::kFolderValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * sizeof(char16_t)));
  }

  HKEY key_ = nullptr;
  bool had_value_ = false;
  bool changed_ = false;
  std::u16string previous_;
  std::u16string folder_;
};

// A device of the loaded driver with its surface, given back in reverse.
class Device {
 public:
  Device(standin::gdi::DriverLoader& loader, HANDLE printer, DEVMODEW* devmode) : loader_(loader) {
    standin::gdi::PdevArguments arguments;
    arguments.devmode = devmode;
    arguments.gdiinfo = &gdiinfo_;
    arguments.devinfo = &devinfo_;
    arguments.printer = printer;
    SetLastError(0);
    hdev_ = loader.EnablePdev(arguments);
    if (hdev_ == nullptr) {
      throw HostError("the driver enabled no device for the printer: " + ErrorText(GetLastError()));
    }
    pdev_ = standin::gdi::DevicePdev(hdev_);
    std::optional<HSURF> surface = loader.Call<INDEX_DrvEnableSurface>(pdev_);
    if (!surface.has_value() || *surface == nullptr) {
      throw HostError("the driver made no drawing surface for the device (printable area " +
                      std::to_string(gdiinfo_.ulHorzRes) + " x " + std::to_string(gdiinfo_.ulVertRes) + " dots)");
    }
    surface_ = *surface;
    so_ = EngLockSurface(surface_);
    if (so_ == nullptr) throw HostError("the device's surface cannot be locked");
  }
  ~Device() {
    if (so_ != nullptr) EngUnlockSurface(so_);
    if (surface_ != nullptr) loader_.Call<INDEX_DrvDisableSurface>(pdev_);
    if (hdev_ != nullptr) loader_.DisablePdev(hdev_);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  SURFOBJ* surface() const { return so_; }
  bool banding() const {
    standin::gdi::SurfaceState state;
    return standin::gdi::QuerySurface(surface_, &state) && state.banding;
  }
  const GDIINFO& gdiinfo() const { return gdiinfo_; }

 private:
  standin::gdi::DriverLoader& loader_;
  GDIINFO gdiinfo_{};
  DEVINFO devinfo_{};
  HDEV hdev_ = nullptr;
  DHPDEV pdev_ = nullptr;
  HSURF surface_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

void Require(bool ok, const std::string& what) {
  if (!ok) throw HostError(what + " failed: " + ErrorText(GetLastError()));
}

// The spooler's job of the document, as the graphics engine starts it
// before the driver's document: ended after the driver's, deleted when
// printing fails. Without `start` there is none (the job id was given).
class SpoolerJob {
 public:
  SpoolerJob(HANDLE printer, std::u16string document_name, bool start) : printer_(printer) {
    if (!start) return;
    DOC_INFO_1W info{document_name.data(), nullptr, nullptr};
    id_ = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    Require(id_ != 0, "StartDocPrinterW");
  }
  ~SpoolerJob() {
    if (id_ != 0) AbortPrinter(printer_);
  }
  SpoolerJob(const SpoolerJob&) = delete;
  SpoolerJob& operator=(const SpoolerJob&) = delete;

  DWORD id() const { return id_; }
  void End() {
    if (id_ == 0) return;
    id_ = 0;
    Require(EndDocPrinter(printer_) != FALSE, "EndDocPrinter");
  }

 private:
  HANDLE printer_;
  DWORD id_ = 0;
};

// The spooler's question before it prints a job on a printer that asks for
// it (PRINTER_ATTRIBUTE_ENABLE_DEVQ): the printer-interface DLL, loaded by
// name from the driver's configuration file, answers whether the job's
// DEVMODE can print. Empty when it can (or the DLL has no answer to give);
// else the reason the job is held: the driver's text, or the spooler's own.
std::optional<std::string> HeldJobReason(HANDLE printer, const PRINTER_INFO_2W& printer_info,
                                         const DRIVER_INFO_2W& driver_info, DEVMODEW* devmode) {
  if ((printer_info.Attributes & PRINTER_ATTRIBUTE_ENABLE_DEVQ) == 0) return std::nullopt;
  if (driver_info.pConfigFile == nullptr || driver_info.pConfigFile[0] == 0) return std::nullopt;
  HMODULE module = LoadLibraryW(driver_info.pConfigFile);
  if (module == nullptr) {
    throw HostError("cannot load " + Narrow(standin::WideView(driver_info.pConfigFile)) + ": " +
                    ErrorText(GetLastError()));
  }
  std::unique_ptr<HINSTANCE__, BOOL (*)(HMODULE)> module_guard(module, FreeLibrary);
  FARPROC proc = GetProcAddress(module, "DevQueryPrintEx");
  if (proc == nullptr) return std::nullopt;
  WCHAR text[256] = {};
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof info;
  info.Level = 1;
  info.hPrinter = printer;
  info.pDevMode = devmode;
  info.pszErrorStr = text;
  info.cchErrorStr = static_cast<DWORD>(std::size(text));
  if (standin::ProcAs<DevQueryPrintExFunction>(proc)(&info)) return std::nullopt;
  text[std::size(text) - 1] = 0;
  if (text[0] == 0) return std::string("the driver cannot print the job's settings on this printer");
  return Narrow(standin::WideView(text));
}

// The document events of the job, raised as the graphics engine raises
// them for an application: the printer-interface DLL (the driver's
// configuration file) is loaded for the job and its DrvDocumentEvent called
// with the application's device context of the printer, made with the
// job's DEVMODE. A driver without the export gets no events; an event the
// driver answers with DOCUMENTEVENT_FAILURE ends the job.
class DocumentEvents {
 public:
  DocumentEvents(const DRIVER_INFO_2W& driver_info, const std::u16string& printer_name, HANDLE printer,
                 const DEVMODEW* devmode)
      : printer_(printer) {
    if (driver_info.pConfigFile != nullptr && driver_info.pConfigFile[0] != 0) {
      module_ = LoadLibraryW(driver_info.pConfigFile);
      if (module_ == nullptr) {
        throw HostError("cannot load " + Narrow(standin::WideView(driver_info.pConfigFile)) + ": " +
                        ErrorText(GetLastError()));
      }
      entry_ = standin::ProcAs<PFN_DrvDocumentEvent>(GetProcAddress(module_, "DrvDocumentEvent"));
    }
    Raise(DOCUMENTEVENT_CREATEDCPRE, "CREATEDCPRE");
    dc_ = CreateDCW(nullptr, printer_name.c_str(), nullptr, devmode);
    if (dc_ == nullptr) {
      Release();
      throw HostError("cannot make the application's device context of the printer: " + ErrorText(GetLastError()));
    }
    Raise(DOCUMENTEVENT_CREATEDCPOST, "CREATEDCPOST");
  }
  ~DocumentEvents() {
    if (dc_ != nullptr && entry_ != nullptr) entry_(printer_, dc_, DOCUMENTEVENT_DELETEDC, 0, nullptr, 0, nullptr);
    Release();
  }
  DocumentEvents(const DocumentEvents&) = delete;
  DocumentEvents& operator=(const DocumentEvents&) = delete;

  void Raise(int event, const char* name) {
    if (entry_ == nullptr) return;
    if (entry_(printer_, dc_, event, 0, nullptr, 0, nullptr) == DOCUMENTEVENT_FAILURE) {
      throw HostError(std::string("the driver refused the document at its ") + name + " event");
    }
  }

 private:
  void Release() {
    if (dc_ != nullptr) DeleteDC(dc_);
    dc_ = nullptr;
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
    entry_ = nullptr;
  }

  HANDLE printer_;
  HMODULE module_ = nullptr;
  PFN_DrvDocumentEvent entry_ = nullptr;
  HDC dc_ = nullptr;
};

bool Succeeded(std::optional<BOOL> answer) {
  return answer.has_value() && *answer != FALSE && *answer != static_cast<BOOL>(DDI_ERROR);
}
bool Succeeded(BOOL answer) { return Succeeded(std::optional<BOOL>(answer)); }

// An image of the document as an engine bitmap, made once for all pages.
class ImageBitmap {
 public:
  explicit ImageBitmap(const DocumentImage& image) {
    const SIZEL size{static_cast<LONG>(image.width), static_cast<LONG>(image.height)};
    handle_ = reinterpret_cast<HSURF>(EngCreateBitmap(size, 0, BMF_24BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr));
    so_ = handle_ != nullptr ? EngLockSurface(handle_) : nullptr;
    if (so_ == nullptr) {
      if (handle_ != nullptr) EngDeleteSurface(handle_);
      throw HostError("no memory for the image " + image.path);
    }
    const size_t row = size_t{image.width} * 3;
    for (uint32_t y = 0; y < image.height; ++y) {
      std::memcpy(static_cast<uint8_t*>(so_->pvScan0) + int64_t{y} * so_->lDelta, image.bgr.data() + y * row, row);
    }
  }
  ~ImageBitmap() {
    if (so_ != nullptr) EngUnlockSurface(so_);
    if (handle_ != nullptr) EngDeleteSurface(handle_);
  }
  ImageBitmap(const ImageBitmap&) = delete;
  ImageBitmap& operator=(const ImageBitmap&) = delete;
  SURFOBJ* so() const { return so_; }

 private:
  HSURF handle_ = nullptr;
  SURFOBJ* so_ = nullptr;
};

// Draws the elements of a document's pages on the device's surface.
class DocumentRenderer {
 public:
  DocumentRenderer(const standin::gdi::DriverLoader& loader, const Device& device, const Document* document)
      : loader_(loader), so_(device.surface()), document_(document) {
    standin::gdi::SurfaceState state;
    if (standin::gdi::QuerySurface(so_->hsurf, &state)) hooks_ = state.hooks;
    scale_x_ = device.gdiinfo().ulLogPixelsX / 72.0;
    scale_y_ = device.gdiinfo().ulLogPixelsY / 72.0;
    resolution_ = device.gdiinfo().ulLogPixelsX;
    if (document_ != nullptr) {
      for (const DocumentImage& image : document_->images) images_.push_back(std::make_unique<ImageBitmap>(image));
      CheckText();
    }
  }

  // Draws a page with the surface's pixel (0, 0) at device pixel `origin`
  // (a band's origin; 0, 0 for the whole page).
  void Draw(int page, POINTL origin) {
    if (document_ == nullptr) return;
    origin_ = origin;
    for (const DocumentElement& element : document_->pages[static_cast<size_t>(page - 1)].elements) {
      what_ = Where(page, element);
      if (element.kind == ElementKind::kText) {
        Text(element);
        continue;
      }
      if (!Visible(element)) continue;
      if (element.kind == ElementKind::kImage) {
        Image(element);
      } else {
        Shape(element);
      }
    }
  }

 private:
  using FontKey = std::tuple<std::string, double, double>;  // file, pixels, angle

  static std::string Where(int page, const DocumentElement& element) {
    return "page " + std::to_string(page) + (element.line > 0 ? ", line " + std::to_string(element.line) : "") + ": ";
  }

  bool Hooked(FLONG flag, ULONG index) const { return (hooks_ & flag) != 0 && loader_.Hook(index) != nullptr; }

  double PixelsOf(const DocumentElement& element) const {
    return element.size_in_pixels ? element.text_size : element.text_size * scale_y_;
  }

  // Refuses, before the job starts, text in a font size the rasteriser
  // does not take at this resolution, and a document whose distinct
  // characters, font by font, would need more glyph images than the budget.
  void CheckText() const {
    std::map<FontKey, std::vector<bool>> seen;
    double bytes = 0;
    for (size_t page = 0; page < document_->pages.size(); ++page) {
      for (const DocumentElement& element : document_->pages[page].elements) {
        if (element.kind != ElementKind::kText) continue;
        const double pixels = PixelsOf(element);
        if (!(pixels >= 1.0 / 16 && pixels <= kMaxFontPixels)) throw FontOutOfRange(page, element, pixels);
        std::vector<bool>& characters = seen[FontKey{element.font, pixels, element.escapement}];
        if (characters.empty()) characters.assign(0x10000, false);
        for (const char16_t c : element.text) {
          if (characters[c]) continue;
          characters[c] = true;
          bytes += (pixels + 2) * (pixels + 2) / 8;
        }
      }
    }
    if (bytes > kMaxGlyphImageBytes) {
      throw HostError(document_->name + ": the text needs about " + std::to_string(std::llround(bytes / (1 << 20))) +
                      " MiB of glyph images at this resolution, more than " +
                      std::to_string(std::llround(kMaxGlyphImageBytes / (1 << 20))) + " MiB");
    }
  }

  // The refusal of text in a font the rasteriser does not take: it names
  // the document, the line that chose the font (or the text's line for
  // the starting font), the font file and size, and the first text in it.
  HostError FontOutOfRange(size_t page, const DocumentElement& element, double pixels) const {
    auto number = [](double value) {
      char text[32];
      std::snprintf(text, sizeof text, "%.3g", value);
      return std::string(text);
    };
    const std::string size = element.size_in_pixels ? number(element.text_size) + "px"
                                                    : number(element.text_size) + " points";
    const int line = element.font_line > 0 ? element.font_line : element.line;
    return HostError(document_->name + " line " + std::to_string(line) + ": " +
                     (element.font_line > 0 ? "the font " : "the starting font ") +
                     std::filesystem::path(element.font).filename().string() + " at " + size + " is " +
                     number(pixels) + " pixels at " + std::to_string(resolution_) +
                     " dpi, outside what the rasteriser takes (1/16 to " +
                     std::to_string(static_cast<int>(kMaxFontPixels)) + " pixels); the text on line " +
                     std::to_string(element.line) + " (page " + std::to_string(page + 1) + ") is set in it");
  }

  // The realised font of a text element, one for every file, size and
  // angle, kept for the whole document: the driver knows a font again by
  // its realisation.
  const standin::gdi::EngineFont& FontOf(const DocumentElement& element) {
    const double pixels = PixelsOf(element);
    const FontKey key{element.font, pixels, element.escapement};
    auto known = fonts_.find(key);
    if (known != fonts_.end()) return known->second;
    standin::gdi::FontParams params;
    params.font = element.font;
    params.height = pixels;
    params.escapement = element.escapement;
    params.resolution = static_cast<LONG>(resolution_);
    std::optional<standin::gdi::EngineFont> font = standin::gdi::EngineFont::Load(params);
    if (!font.has_value()) throw HostError(what_ + "the font " + element.font + " cannot be read");
    return fonts_.emplace(key, std::move(*font)).first->second;
  }

  double X(double points) const { return points * scale_x_ - origin_.x; }
  double Y(double points) const { return points * scale_y_ - origin_.y; }
  POINTFIX Fix(const DocumentPoint& p) const {
    return POINTFIX{static_cast<FIX>(std::llround(X(p.x) * 16)), static_cast<FIX>(std::llround(Y(p.y) * 16))};
  }

  // Whether an element reaches the surface (bands hold a part of the page).
  bool Visible(const DocumentElement& element) const {
    if (element.points.empty()) return false;
    double top = element.points[0].y, bottom = top;
    for (const DocumentPoint& p : element.points) {
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    const double margin = element.pen_width * scale_y_ + 2;
    return Y(bottom) + margin >= 0 && Y(top) - margin <= so_->sizlBitmap.cy;
  }

  ULONG Pixel(uint32_t color) const { return standin::gdi::ColorToPixel(so_->iBitmapFormat, color & 0xFFFFFF); }

  void Check(bool ok, const char* call) const {
    if (!ok) throw HostError(what_ + call + " failed: " + ErrorText(GetLastError()));
  }

  void Shape(const DocumentElement& element) {
    const bool fill = element.closed && element.filled;
    if (!fill && !element.stroked) return;
    standin::gdi::EnginePath path;
    const std::vector<DocumentPoint>& p = element.points;
    if (element.kind == ElementKind::kRect) {
      path.MoveTo(Fix(p[0]));
      path.LineTo(Fix({p[1].x, p[0].y}));
      path.LineTo(Fix(p[1]));
      path.LineTo(Fix({p[0].x, p[1].y}));
    } else if (element.kind == ElementKind::kBezier) {
      path.MoveTo(Fix(p[0]));
      for (size_t i = 1; i + 2 < p.size(); i += 3) path.BezierTo(Fix(p[i]), Fix(p[i + 1]), Fix(p[i + 2]));
    } else {
      path.MoveTo(Fix(p[0]));
      for (size_t i = 1; i < p.size(); ++i) path.LineTo(Fix(p[i]));
    }
    if (element.closed) path.CloseFigure();

    const standin::gdi::EngineBrush pen = standin::gdi::EngineBrush::Solid(Pixel(element.pen_color));
    const standin::gdi::EngineBrush brush = standin::gdi::EngineBrush::Solid(Pixel(element.fill_color));
    LINEATTRS line{};
    if (element.pen_width > 0) {
      line.fl = LA_GEOMETRIC;
      line.elWidth.e = static_cast<FLOATL>(element.pen_width * scale_x_);
    } else {
      line.elWidth.l = 1;
    }
    line.iJoin = JOIN_ROUND;
    line.iEndCap = ENDCAP_ROUND;
    line.eMiterLimit = 10;
    POINTL brush_origin{0, 0};
    PATHOBJ* ppo = path.get();
    XFORMOBJ* pxo = identity_.get();
    if (fill && element.stroked && Hooked(HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath)) {
      Check(Succeeded(loader_.Call<INDEX_DrvStrokeAndFillPath>(so_, ppo, nullptr, pxo, pen.get(), &line, brush.get(),
                                                               &brush_origin, kCopyMix, FP_WINDINGMODE)),
            "DrvStrokeAndFillPath");
      return;
    }
    if (fill) {
      if (Hooked(HOOK_FILLPATH, INDEX_DrvFillPath)) {
        Check(Succeeded(loader_.Call<INDEX_DrvFillPath>(so_, ppo, nullptr, brush.get(), &brush_origin, kCopyMix,
                                                        FP_WINDINGMODE)),
              "DrvFillPath");
      } else {
        Check(Succeeded(EngFillPath(so_, ppo, nullptr, brush.get(), &brush_origin, kCopyMix, FP_WINDINGMODE)),
              "EngFillPath");
      }
    }
    if (element.stroked) {
      if (Hooked(HOOK_STROKEPATH, INDEX_DrvStrokePath)) {
        Check(Succeeded(loader_.Call<INDEX_DrvStrokePath>(so_, ppo, nullptr, pxo, pen.get(), &brush_origin, &line,
                                                          kCopyMix)),
              "DrvStrokePath");
      } else {
        Check(Succeeded(EngStrokePath(so_, ppo, nullptr, pxo, pen.get(), &brush_origin, &line, kCopyMix)),
              "EngStrokePath");
      }
    }
  }

  // A string is made at page coordinates, as the application places it,
  // and moved to the band's origin when the band shows any of it.
  void Text(const DocumentElement& element) {
    const standin::gdi::EngineFont& font = FontOf(element);
    standin::gdi::StringParams params;
    params.text = element.text;
    params.origin = POINTL{static_cast<LONG>(std::lround(element.points[0].x * scale_x_)),
                         static_cast<LONG>(std::lround(element.points[0].y * scale_y_))};
    std::optional<standin::gdi::EngineString> text = standin::gdi::EngineString::Make(font, params);
    if (!text.has_value()) throw HostError(what_ + "the text cannot be set in its font");
    // The glyphs' cells, and an em round them for ink beyond them.
    const RECTL cells = text->get()->rclBkGround;
    const LONG margin = static_cast<LONG>(std::ceil(PixelsOf(element))) + 2;
    if (cells.right + margin < origin_.x || cells.left - margin > origin_.x + so_->sizlBitmap.cx ||
        cells.bottom + margin < origin_.y || cells.top - margin > origin_.y + so_->sizlBitmap.cy) {
      return;
    }
    if (origin_.x != 0 || origin_.y != 0) text->Offset(-origin_.x, -origin_.y);
    const standin::gdi::EngineBrush fore = standin::gdi::EngineBrush::Solid(Pixel(element.text_color));
    if (Hooked(HOOK_TEXTOUT, INDEX_DrvTextOut)) {
      Check(Succeeded(loader_.Call<INDEX_DrvTextOut>(so_, text->get(), font.get(), nullptr, nullptr, nullptr,
                                                     fore.get(), nullptr, nullptr, kCopyMix)),
            "DrvTextOut");
    } else {
      Check(Succeeded(EngTextOut(so_, text->get(), font.get(), nullptr, nullptr, nullptr, fore.get(), nullptr, nullptr,
                                 kCopyMix)),
            "EngTextOut");
    }
  }

  void Image(const DocumentElement& element) {
    SURFOBJ* source = images_[element.image]->so();
    RECTL dest{static_cast<LONG>(std::lround(X(element.points[0].x))),
               static_cast<LONG>(std::lround(Y(element.points[0].y))),
               static_cast<LONG>(std::lround(X(element.points[1].x))),
               static_cast<LONG>(std::lround(Y(element.points[1].y)))};
    if (dest.left == dest.right || dest.top == dest.bottom) return;
    RECTL src{0, 0, source->sizlBitmap.cx, source->sizlBitmap.cy};
    POINTL halftone_origin{0, 0};
    if (Hooked(HOOK_STRETCHBLT, INDEX_DrvStretchBlt)) {
      Check(Succeeded(loader_.Call<INDEX_DrvStretchBlt>(so_, source, nullptr, nullptr, nullptr, nullptr,
                                                        &halftone_origin, &dest, &src, nullptr, ULONG{COLORONCOLOR})),
            "DrvStretchBlt");
    } else {
      Check(Succeeded(EngStretchBlt(so_, source, nullptr, nullptr, nullptr, nullptr, &halftone_origin, &dest, &src,
                                    nullptr, COLORONCOLOR)),
            "EngStretchBlt");
    }
  }

  const standin::gdi::DriverLoader& loader_;
  SURFOBJ* so_;
  const Document* document_;
  FLONG hooks_ = 0;
  double scale_x_ = 1;
  double scale_y_ = 1;
  ULONG resolution_ = 600;
  POINTL origin_{0, 0};
  std::string what_;
  standin::gdi::EngineTransform identity_;
  std::vector<std::unique_ptr<ImageBitmap>> images_;
  std::map<FontKey, standin::gdi::EngineFont> fonts_;
};

// Where the lines of a plain-text file go on the device's page, in the
// fixed-pitch face at its size.
PlainTextPage PlainTextPageOf(const GDIINFO& info) {
  if (info.ulLogPixelsX == 0 || info.ulLogPixelsY == 0 || info.ulHorzRes == 0 || info.ulVertRes == 0) {
    throw HostError("the device reports no resolution or printable area");
  }
  const double to_x = 72.0 / info.ulLogPixelsX, to_y = 72.0 / info.ulLogPixelsY;
  PlainTextPage page;
  page.width = info.ulHorzRes * to_x;
  page.height = info.ulVertRes * to_y;
  // What the printer leaves blank at each edge of the paper, when the
  // device tells.
  auto gap = [](LONG physical, LONG offset, ULONG printable) {
    return physical > offset + static_cast<int64_t>(printable) ? physical - offset - static_cast<double>(printable)
                                                              : 0.0;
  };
  page.left = std::max(0.0, kPlainTextMargin - std::max<LONG>(info.ptlPhysOffset.x, 0) * to_x);
  page.top = std::max(0.0, kPlainTextMargin - std::max<LONG>(info.ptlPhysOffset.y, 0) * to_y);
  page.right = std::max(0.0, kPlainTextMargin - gap(info.szlPhysSize.cx, info.ptlPhysOffset.x, info.ulHorzRes) * to_x);
  page.bottom =
      std::max(0.0, kPlainTextMargin - gap(info.szlPhysSize.cy, info.ptlPhysOffset.y, info.ulVertRes) * to_y);
  page.font = standin::gdi::FindFontFile(kFixedPitchFace);
  if (page.font.empty()) {
    throw HostError(std::string("no font \"") + kFixedPitchFace + "\" in the font folder " +
                    standin::gdi::FontFolder());
  }
  page.size = kPlainTextPoints;
  standin::gdi::FontParams params;
  params.font = page.font;
  params.height = kPlainTextPoints / to_y;
  params.resolution = static_cast<LONG>(info.ulLogPixelsX);
  std::optional<standin::gdi::EngineFont> font = standin::gdi::EngineFont::Load(params);
  if (!font.has_value()) throw HostError("the font " + page.font + " cannot be read");
  double dx = 0, dy = 0;
  font->Advance(font->GlyphOf(u'M'), &dx, &dy);
  page.advance = dx * to_x;
  const IFIMETRICS* metrics = font->metrics();
  const double em = metrics->fwdUnitsPerEm > 0 ? metrics->fwdUnitsPerEm : 2048;
  page.ascent = metrics->fwdWinAscender * page.size / em;
  page.line_height = (metrics->fwdWinAscender + metrics->fwdWinDescender) * page.size / em;
  return page;
}

// One page: started, drawn (band by band when the device renders into
// bands), then sent.
void PrintPage(const standin::gdi::DriverLoader& loader, const Device& device, DocumentRenderer& renderer,
               DocumentEvents& events, int page) {
  SURFOBJ* so = device.surface();
  const std::string what = "page " + std::to_string(page) + ": ";
  events.Raise(DOCUMENTEVENT_STARTPAGE, "STARTPAGE");
  Require(loader.Call<INDEX_DrvStartPage>(so).value_or(FALSE), what + "DrvStartPage");
  if (!device.banding()) {
    renderer.Draw(page, POINTL{0, 0});
    Require(loader.Call<INDEX_DrvSendPage>(so).value_or(FALSE), what + "DrvSendPage");
  } else {
    POINTL origin{};
    Require(loader.Call<INDEX_DrvStartBanding>(so, &origin).value_or(FALSE), what + "DrvStartBanding");
    for (int band = 0; origin.x != -1 || origin.y != -1; ++band) {
      if (band > 100000) throw HostError(what + "the bands never end");
      renderer.Draw(page, origin);
      Require(loader.Call<INDEX_DrvNextBand>(so, &origin).value_or(FALSE), what + "DrvNextBand");
    }
  }
  events.Raise(DOCUMENTEVENT_ENDPAGE, "ENDPAGE");
}

// The job-stream checker's verdict on the job file: the end of its readable
// dump from the summary on (the summary, then the errors when there are
// any) is shown; 0 when the job is valid, else 1.
int RunChecker(const std::string& job_file) {
  const std::optional<std::vector<uint8_t>> stream = jobcheck::ReadJobFile(job_file);
  if (!stream) throw HostError("the job-stream checker cannot read " + job_file);
  const jobcheck::JobCheckOptions options;
  const std::string dump = jobcheck::DumpJobStream(*stream, options);
  const size_t summary = dump.rfind(" document(s), ");
  const size_t line = summary == std::string::npos ? std::string::npos : dump.rfind('\n', summary);
  if (summary == std::string::npos) throw HostError("the job-stream checker cannot read " + job_file);
  std::fputs(dump.c_str() + (line == std::string::npos ? 0 : line + 1), stdout);
  return jobcheck::CheckJobStream(*stream, options).valid() ? 0 : 1;
}

}  // namespace

int RunPrint(const std::vector<std::string>& words) {
  Arguments args(words, {"pages", "document", "text", "output-dir", "job-id"});
  if (args.positional().size() != 1) throw HostError("print takes the printer's name");
  const std::string printer_name = args.positional()[0];
  const std::string document_path = args.Option("document", "");
  const std::string text_path = args.Option("text", "");
  if (!document_path.empty() && !text_path.empty()) throw HostError("--document and --text do not go together");
  if (!document_path.empty() && !args.Option("pages", "").empty()) {
    throw HostError("--pages is for blank pages; a document brings its own pages");
  }
  if (!text_path.empty() && !args.Option("pages", "").empty()) {
    throw HostError("--pages is for blank pages; a text file brings its own pages");
  }
  // The document or text file is read first: a malformed or unreadable one
  // is refused before the printer is touched. A text file is laid out once
  // the device tells its page.
  std::optional<Document> document;
  std::string plain_text;
  if (!document_path.empty()) {
    document = LoadDocument(document_path);
  } else if (!text_path.empty()) {
    plain_text = ReadInputFile(text_path, "text file");
  }
  int pages = document.has_value() ? static_cast<int>(document->pages.size()) : ParsePages(args.Option("pages", "1"));
  // A job id given is used as it stands; else the spooler gives the job's.
  const std::string given_job_id = args.Option("job-id", "");
  DWORD job_id = given_job_id.empty() ? 0 : ParseJobId(given_job_id);
  OutputFolder output(args.Option("output-dir", ""));
  // A job id given never replaces the file of another job (the spooler's
  // own ids skip those files).
  if (job_id != 0) {
    const std::u16string job_file = output.JobFile(job_id);
    std::string host_path;
    DWORD error = 0;
    if (!standin::MapWindowsPath(job_file, host_path, &error)) {
      throw HostError("cannot map " + Narrow(job_file) + ": " + ErrorText(error));
    }
    std::error_code status_error;
    const auto status = std::filesystem::symlink_status(host_path, status_error);
    if (status_error && status.type() != std::filesystem::file_type::not_found) {
      throw HostError("cannot tell whether the job file " + Narrow(job_file) + " exists: " + status_error.message());
    }
    if (status.type() != std::filesystem::file_type::not_found) {
      throw HostError("the job file " + Narrow(job_file) + " exists already; give another --job-id or remove the file");
    }
  }

  std::u16string wide_name = Wide(printer_name);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(wide_name.data(), &printer, &defaults)) {
    throw HostError("cannot open printer \"" + printer_name + "\": " + ErrorText(GetLastError()));
  }
  std::unique_ptr<void, BOOL (*)(HANDLE)> printer_guard(printer, ClosePrinter);
  std::vector<uint64_t> printer_info = PrinterBlock(printer, false);
  std::vector<uint64_t> driver_info = PrinterBlock(printer, true);
  DEVMODEW* devmode = reinterpret_cast<PRINTER_INFO_2W*>(printer_info.data())->pDevMode;
  const char16_t* driver_path = reinterpret_cast<DRIVER_INFO_2W*>(driver_info.data())->pDriverPath;
  if (driver_path == nullptr || driver_path[0] == 0) throw HostError("the printer's driver names no graphics DLL");
  if (std::optional<std::string> reason =
          HeldJobReason(printer, *reinterpret_cast<PRINTER_INFO_2W*>(printer_info.data()),
                        *reinterpret_cast<DRIVER_INFO_2W*>(driver_info.data()), devmode)) {
    std::printf("job held: %s\n", reason->c_str());
    return 1;
  }

  // The application's device context lives as long as the job.
  DocumentEvents events(*reinterpret_cast<DRIVER_INFO_2W*>(driver_info.data()), wide_name, printer, devmode);
  standin::gdi::DriverLoader loader;
  if (!loader.Load(standin::WideView(driver_path))) {
    throw HostError("cannot load " + Narrow(standin::WideView(driver_path)) + ": " + ErrorText(GetLastError()) +
                    " " + standin::LastModuleLoadDiagnostic());
  }
  {
    Device device(loader, printer, devmode);
    const GDIINFO& info = device.gdiinfo();
    std::printf("device: %u x %u dots at %u dpi, %s mode\n", info.ulHorzRes, info.ulVertRes, info.ulLogPixelsX,
                device.banding() ? "raster" : "vector");
    const std::string file_name =
        std::filesystem::path(text_path.empty() ? document_path : text_path).filename().string();
    if (!text_path.empty()) {
      document = LayOutPlainText(plain_text, PlainTextPageOf(info), file_name);
      pages = static_cast<int>(document->pages.size());
    }
    if (document.has_value()) {
      for (const std::string& note : document->notes) std::fprintf(stderr, "tqdxhost print: %s\n", note.c_str());
    }
    std::u16string document_name = document.has_value() ? Wide(file_name) : kDocumentName;
    DocumentRenderer renderer(loader, device, document.has_value() ? &*document : nullptr);
    SURFOBJ* so = device.surface();
    events.Raise(DOCUMENTEVENT_STARTDOC, "STARTDOC");
    SpoolerJob job(printer, document_name, job_id == 0);
    if (job_id == 0) job_id = job.id();
    Require(loader.Call<INDEX_DrvStartDoc>(so, document_name.data(), job_id).value_or(FALSE), "DrvStartDoc");
    events.Raise(DOCUMENTEVENT_STARTDOCPOST, "STARTDOCPOST");
    for (int page = 1; page <= pages; ++page) PrintPage(loader, device, renderer, events, page);
    events.Raise(DOCUMENTEVENT_ENDDOC, "ENDDOC");
    Require(loader.Call<INDEX_DrvEndDoc>(so, FLONG{0}).value_or(FALSE), "DrvEndDoc");
    job.End();
    events.Raise(DOCUMENTEVENT_ENDDOCPOST, "ENDDOCPOST");
  }
  loader.Unload();

  const std::u16string job_file = output.JobFile(job_id);
  std::string host_path;
  DWORD error = 0;
  if (!standin::MapWindowsPath(job_file, host_path, &error)) {
    throw HostError("cannot map " + Narrow(job_file) + ": " + ErrorText(error));
  }
  std::printf("job file: %s (%s)\n", Narrow(job_file).c_str(), host_path.c_str());
  return RunChecker(host_path);
}

}  // namespace tqdx::host
