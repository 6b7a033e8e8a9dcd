// Shared state of the window and printer drawing calls: the records behind
// drawing objects and DCs, bitmaps with their pixel access, and the drawing
// target a DC resolves to. One lock guards the tables; it is never held
// while the window system or a driver is called.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gdi/engine.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "platform/gdi/gdi32.h"
#include "platform/user/user.h"

namespace standin::gdi::win {

// A bitmap: 1, 4, 8, 24 or 32 bits per pixel, rows `stride` bytes apart,
// the top row first unless bottom_up. Indexed formats carry their colours
// (0x00RRGGBB).
struct Bitmap {
  int width = 0;
  int height = 0;
  int bpp = 32;
  int64_t stride = 0;
  bool bottom_up = false;
  bool dib = false;
  std::unique_ptr<uint8_t[]> bits;
  std::vector<DWORD> colours;
  HDC selected_in = nullptr;

  uint8_t* Row(int y) const { return bits.get() + (bottom_up ? int64_t(height - 1 - y) : int64_t(y)) * stride; }
  // The raw pixel value (an index for indexed formats, 0x00RRGGBB else).
  DWORD Raw(int x, int y) const;
  void SetRaw(int x, int y, DWORD value);
  DWORD Rgb(int x, int y) const;
  void SetRgb(int x, int y, DWORD rgb);
  // The value of the bitmap's format that shows rgb best.
  DWORD Nearest(DWORD rgb) const;
};

// Null for a size out of range (each side 1..32767, at most 256 MiB).
std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, bool bottom_up);

enum class Kind { kBrush, kPen, kFont, kBitmap, kPalette };

struct Object {
  Kind kind = Kind::kBrush;
  bool stock = false;
  // Brushes and pens.
  UINT style = BS_SOLID;
  COLORREF colour = 0;
  int width = 1;
  std::shared_ptr<Bitmap> pattern;  // pattern brushes
  bool dc_colour = false;           // DC_BRUSH, DC_PEN
  // Fonts; the realised font is made at first use.
  LOGFONTW logfont{};
  std::shared_ptr<EngineFont> realised;
  // Bitmaps.
  std::shared_ptr<Bitmap> bitmap;
  // Palettes.
  std::vector<PALETTEENTRY> entries;
};

struct PrinterDevice;

struct DcRecord {
  bool memory = false;
  std::shared_ptr<PrinterDevice> printer;
  HGDIOBJ bitmap = nullptr;  // memory DCs
  HGDIOBJ brush = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ font = nullptr;
  HPALETTE palette = nullptr;
  COLORREF text = RGB(0, 0, 0);
  COLORREF background = RGB(255, 255, 255);
  COLORREF dc_brush = RGB(255, 255, 255);
  COLORREF dc_pen = RGB(0, 0, 0);
  int bk_mode = OPAQUE;
  int rop2 = int(R2_COPYPEN);
  POINT position{};
  // The path being recorded (path_open) or ended and not yet stroked: a
  // canvas of the DC's bitmap size whose pixels start with their fourth
  // byte set; a pixel drawn into the path has it cleared.
  std::shared_ptr<Bitmap> path;
  bool path_open = false;
};

struct State {
  std::mutex lock;
  uintptr_t next_object = 0x40000010;
  uintptr_t next_dc = 0x30000010;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  std::unordered_map<uintptr_t, DcRecord> dcs;        // memory, printer and window DCs
  std::unordered_map<HWND, std::shared_ptr<Bitmap>> rasters;  // by top-level window
  std::vector<HGDIOBJ> stock;                          // by stock index
  std::vector<DrawCall> calls;
  // AddFontFamily: faces and font types, in the order added.
  std::vector<std::pair<std::u16string, DWORD>> families;
  // Whether the desktop lists the machine's own faces of the font mapper's
  // substitution table; ClearFontFamilies takes them away, the reset back.
  bool machine_faces = true;
};

State& S();
std::unique_lock<std::mutex> Guard();

// Caller holds the lock. Null for handles the tables do not hold.
Object* FindObject(HGDIOBJ handle);
DcRecord* FindDc(HDC dc);
HGDIOBJ AddObject(std::shared_ptr<Object> object);
void Record(DrawCall call);

// A colour as 0x00RRGGBB: PALETTEINDEX through the DC's palette.
DWORD ToRgb(const DcRecord& dc, COLORREF colour);
inline COLORREF RgbToColorref(DWORD rgb) {
  return RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
}

// Where a DC draws: a bitmap, the shift from logical to bitmap pixels and
// the visible area in logical coordinates (one rectangle less holes).
struct Target {
  std::shared_ptr<Bitmap> bitmap;
  POINT shift{};
  RECT include{};
  std::vector<RECT> exclude;
  bool Visible(int x, int y) const;
};
// What the window system says of a window DC, gathered without the lock
// (nullopt for a DC that is not a window DC).
struct WindowView {
  HWND root = nullptr;
  RECT root_rect{};
  POINT origin{};  // screen point of logical (0, 0)
  RECT include{};
  std::vector<RECT> exclude;
};
std::optional<WindowView> ViewOfWindowDc(HDC dc);
// Caller holds the lock; view is the window DC's view, if it is one.
std::optional<Target> TargetOf(HDC dc, const std::optional<WindowView>& view);
// The drawing record of a DC: memory and printer DCs from the table, a
// window DC (one the window system vouched for: view) made on first use.
// Caller holds the lock.
DcRecord* DcFor(HDC dc, const std::optional<WindowView>& view);

// One drawing call: the lock, the DC's record and where it draws (no
// target: the screen or a printer, where nothing is kept). Nullopt for an
// unknown DC.
struct Call {
  std::unique_lock<std::mutex> guard;
  DcRecord* dc = nullptr;
  std::optional<Target> target;
  // The DC's own bitmap, also while drawing goes into a path.
  std::optional<Target> surface;
};
std::optional<Call> BeginCall(HDC dc);
// A call that only reads the DC's state (its font and the text metrics): it
// has no target, so a window DC's raster is neither made nor resized for it.
std::optional<Call> BeginMeasure(HDC dc);
// Sets a visible logical pixel to a colour (0x00RRGGBB), the nearest one
// the bitmap holds; fills the visible part of a logical rectangle.
void Plot(const Target& target, int x, int y, DWORD rgb);
// Whether a pixel of a path canvas was drawn into the path.
inline bool InPath(const Bitmap& canvas, int x, int y) {
  return canvas.bpp == 32 && canvas.Row(y)[int64_t(x) * 4 + 3] == 0;
}
void FillSolid(const Target& target, const RECT& rect, DWORD rgb);

// Fonts (gdi_text.cpp). Caller holds the lock.
EngineFont* RealiseFont(Object& font);
HGDIOBJ DefaultFont();
void ResetText();

// Printer DCs (printer_dc.cpp). AddPrinterDc gives a DC of our range with
// the default objects (takes the lock).
HDC AddPrinterDc(std::shared_ptr<PrinterDevice> printer);
void ClosePrinterDevice(PrinterDevice& device);
int PrinterCaps(const PrinterDevice& device, int index);

}  // namespace standin::gdi::win

namespace standin::gdi::detail {
// The window system calls this when one of its DCs is given back.
void ForgetWindowDc(HDC dc);
}  // namespace standin::gdi::detail
