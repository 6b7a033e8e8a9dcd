// Device contexts of windows and memory bitmaps, drawing objects and
// palettes. A window DC is the window system's; its drawing state (objects,
// colours, pen position) is kept here from its first use until the window
// system gives it back.
#include <algorithm>
#include <cstring>

#include "platform/base/reset.h"
#include "platform/gdi/gdi32_internal.h"
#include "platform/gdi/system_drawing.h"
#include "platform/kernel/kernel.h"

namespace standin::gdi::win {

namespace {

constexpr int kStockCount = 21;
constexpr int kStockMonoBitmap = 20;  // the 1 x 1 bitmap of a new memory DC
constexpr int kMaxSide = 32767;
constexpr int64_t kMaxBitmapBytes = int64_t(256) << 20;
constexpr uintptr_t kOwnDcFirst = 0x30000000;
constexpr uintptr_t kOwnDcEnd = 0x40000000;

// The sixteen standard colours and four more: the default palette.
constexpr DWORD kDefaultPalette[20] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
                                       0xC0C0C0, 0xC0DCC0, 0xA6CAF0, 0xFFFBF0, 0xA0A0A4, 0x808080, 0xFF0000,
                                       0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
constexpr DWORD kStandard16[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                   0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

bool IsOwnDc(HDC dc) {
  const auto value = reinterpret_cast<uintptr_t>(dc);
  return value >= kOwnDcFirst && value < kOwnDcEnd;
}

std::shared_ptr<Object> Solid(Kind kind, UINT style, DWORD rgb) {
  auto object = std::make_shared<Object>();
  object->kind = kind;
  object->stock = true;
  object->style = style;
  object->colour = RgbToColorref(rgb);
  return object;
}

std::shared_ptr<Object> StockFont(const char16_t* face, LONG height, LONG weight) {
  auto object = std::make_shared<Object>();
  object->kind = Kind::kFont;
  object->stock = true;
  object->logfont.lfHeight = height;
  object->logfont.lfWeight = weight;
  object->logfont.lfQuality = NONANTIALIASED_QUALITY;
  for (size_t i = 0; face[i] != 0 && i + 1 < LF_FACESIZE; ++i) object->logfont.lfFaceName[i] = face[i];
  return object;
}

// Caller holds the lock.
void MakeStock() {
  State& state = S();
  if (!state.stock.empty()) return;
  state.stock.assign(kStockCount, nullptr);
  auto put = [&](int index, std::shared_ptr<Object> object) { state.stock[index] = AddObject(std::move(object)); };
  put(WHITE_BRUSH, Solid(Kind::kBrush, BS_SOLID, 0xFFFFFF));
  put(LTGRAY_BRUSH, Solid(Kind::kBrush, BS_SOLID, 0xC0C0C0));
  put(GRAY_BRUSH, Solid(Kind::kBrush, BS_SOLID, 0x808080));
  put(DKGRAY_BRUSH, Solid(Kind::kBrush, BS_SOLID, 0x404040));
  put(BLACK_BRUSH, Solid(Kind::kBrush, BS_SOLID, 0x000000));
  put(NULL_BRUSH, Solid(Kind::kBrush, BS_NULL, 0));
  put(WHITE_PEN, Solid(Kind::kPen, PS_SOLID, 0xFFFFFF));
  put(BLACK_PEN, Solid(Kind::kPen, PS_SOLID, 0x000000));
  put(NULL_PEN, Solid(Kind::kPen, PS_NULL, 0));
  put(OEM_FIXED_FONT, StockFont(u"DejaVu Sans Mono", -12, FW_NORMAL));
  put(ANSI_FIXED_FONT, StockFont(u"DejaVu Sans Mono", -12, FW_NORMAL));
  put(ANSI_VAR_FONT, StockFont(u"DejaVu Sans", -12, FW_NORMAL));
  put(SYSTEM_FONT, StockFont(u"DejaVu Sans", -13, FW_BOLD));
  put(DEVICE_DEFAULT_FONT, StockFont(u"DejaVu Sans", -13, FW_NORMAL));
  put(SYSTEM_FIXED_FONT, StockFont(u"DejaVu Sans Mono", -13, FW_NORMAL));
  put(DEFAULT_GUI_FONT, StockFont(u"DejaVu Sans", -11, FW_NORMAL));
  auto palette = std::make_shared<Object>();
  palette->kind = Kind::kPalette;
  palette->stock = true;
  for (DWORD rgb : kDefaultPalette) {
    palette->entries.push_back(PALETTEENTRY{BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb), 0});
  }
  put(DEFAULT_PALETTE, palette);
  auto dc_brush = Solid(Kind::kBrush, BS_SOLID, 0xFFFFFF);
  dc_brush->dc_colour = true;
  put(DC_BRUSH, dc_brush);
  auto dc_pen = Solid(Kind::kPen, PS_SOLID, 0);
  dc_pen->dc_colour = true;
  put(DC_PEN, dc_pen);
  auto mono = std::make_shared<Object>();
  mono->kind = Kind::kBitmap;
  mono->stock = true;
  mono->bitmap = MakeBitmap(1, 1, 1, false);
  put(kStockMonoBitmap, mono);
}

HGDIOBJ Stock(int index) {
  MakeStock();
  return S().stock[index];
}

DcRecord NewRecord() {
  DcRecord record;
  record.brush = Stock(WHITE_BRUSH);
  record.pen = Stock(BLACK_PEN);
  record.font = Stock(SYSTEM_FONT);
  record.palette = static_cast<HPALETTE>(Stock(DEFAULT_PALETTE));
  return record;
}

void ResetWindowDrawing() {
  // Printer DCs left open close their devices after the lock is given up.
  std::unordered_map<uintptr_t, DcRecord> dcs;
  auto guard = Guard();
  State& state = S();
  state.objects.clear();
  dcs.swap(state.dcs);
  state.rasters.clear();
  state.stock.clear();
  state.calls.clear();
  state.next_object = 0x40000010;
  state.next_dc = 0x30000010;
  ResetText();
  guard.unlock();
}

[[maybe_unused]] const bool kResetRegistered = RegisterResetHook(&ResetWindowDrawing);

RECT ScreenToLogical(RECT rect, POINT origin) {
  OffsetRect(&rect, -origin.x, -origin.y);
  return rect;
}

void ExcludeWindows(HWND first, UINT step, POINT origin, std::vector<RECT>* exclude) {
  for (HWND each = first; each != nullptr; each = GetWindow(each, step)) {
    if (!IsWindowVisible(each)) continue;
    RECT box;
    if (GetWindowRect(each, &box)) exclude->push_back(ScreenToLogical(box, origin));
  }
}

// Rasters of windows that are gone are dropped when a new one is made.
void DropDeadRasters() {
  std::vector<HWND> roots;
  {
    auto guard = Guard();
    for (const auto& [root, raster] : S().rasters) roots.push_back(root);
  }
  std::vector<HWND> dead;
  for (HWND root : roots) {
    if (!IsWindow(root)) dead.push_back(root);
  }
  auto guard = Guard();
  for (HWND root : dead) S().rasters.erase(root);
}

// The logical font a dialog font of the window system stands for: its face,
// weight and slant, its point size at 96 dots per inch.
LOGFONTW LogfontOfWindowFont(const standin::ui::FontFace& face) {
  LOGFONTW logfont{};
  logfont.lfHeight = -((face.point_size * 96 + 36) / 72);
  logfont.lfWeight = face.weight;
  logfont.lfItalic = face.italic ? 1 : 0;
  for (size_t i = 0; i < face.typeface.size() && i + 1 < LF_FACESIZE; ++i) logfont.lfFaceName[i] = face.typeface[i];
  return logfont;
}

}  // namespace

State& S() {
  static State* state = new State();
  return *state;
}

std::unique_lock<std::mutex> Guard() { return std::unique_lock<std::mutex>(S().lock); }

Object* FindObject(HGDIOBJ handle) {
  auto found = S().objects.find(reinterpret_cast<uintptr_t>(handle));
  return found == S().objects.end() ? nullptr : found->second.get();
}

HGDIOBJ AddObject(std::shared_ptr<Object> object) {
  const uintptr_t handle = S().next_object;
  S().next_object += 0x10;
  S().objects.emplace(handle, std::move(object));
  return reinterpret_cast<HGDIOBJ>(handle);
}

DcRecord* FindDc(HDC dc) {
  auto found = S().dcs.find(reinterpret_cast<uintptr_t>(dc));
  if (found != S().dcs.end()) return &found->second;
  return nullptr;
}

namespace {
// How many UnrecordedDrawing scopes the calling thread is in.
thread_local int t_unrecorded = 0;
}  // namespace

void Record(DrawCall call) {
  if (t_unrecorded > 0) return;
  constexpr size_t kMaxCalls = 100000;  // a long run keeps the latest ones
  if (S().calls.size() >= kMaxCalls) S().calls.erase(S().calls.begin(), S().calls.begin() + kMaxCalls / 2);
  S().calls.push_back(std::move(call));
}

DWORD ToRgb(const DcRecord& dc, COLORREF colour) {
  if ((colour >> 24) == 0x01) {
    const Object* palette = FindObject(dc.palette);
    const WORD index = LOWORD(colour);
    if (palette == nullptr || index >= palette->entries.size()) return 0;
    const PALETTEENTRY& entry = palette->entries[index];
    return (DWORD(entry.peRed) << 16) | (DWORD(entry.peGreen) << 8) | entry.peBlue;
  }
  return (DWORD(GetRValue(colour)) << 16) | (DWORD(GetGValue(colour)) << 8) | GetBValue(colour);
}

// Bitmaps.

DWORD Bitmap::Raw(int x, int y) const {
  const uint8_t* row = Row(y);
  switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    case 8: return row[x];
    case 24: return DWORD(row[x * 3]) | (DWORD(row[x * 3 + 1]) << 8) | (DWORD(row[x * 3 + 2]) << 16);
    default: {
      DWORD value;
      std::memcpy(&value, row + int64_t(x) * 4, 4);
      return value & 0xFFFFFF;
    }
  }
}

void Bitmap::SetRaw(int x, int y, DWORD value) {
  uint8_t* row = Row(y);
  switch (bpp) {
    case 1: {
      const uint8_t bit = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = (value & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case 4:
      row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | (value & 0x0F))
                            : uint8_t((row[x >> 1] & 0x0F) | ((value & 0x0F) << 4));
      break;
    case 8: row[x] = uint8_t(value); break;
    case 24:
      row[x * 3] = uint8_t(value);
      row[x * 3 + 1] = uint8_t(value >> 8);
      row[x * 3 + 2] = uint8_t(value >> 16);
      break;
    default: {
      const DWORD full = value & 0xFFFFFF;
      std::memcpy(row + int64_t(x) * 4, &full, 4);
    }
  }
}

DWORD Bitmap::Rgb(int x, int y) const {
  const DWORD raw = Raw(x, y);
  if (bpp > 8) return raw;
  return raw < colours.size() ? colours[raw] : 0;
}

void Bitmap::SetRgb(int x, int y, DWORD rgb) { SetRaw(x, y, Nearest(rgb)); }

DWORD Bitmap::Nearest(DWORD rgb) const {
  rgb &= 0xFFFFFF;
  if (bpp > 8) return rgb;
  DWORD best = 0;
  int64_t best_distance = INT64_MAX;
  for (size_t i = 0; i < colours.size(); ++i) {
    const int dr = int((colours[i] >> 16) & 0xFF) - int((rgb >> 16) & 0xFF);
    const int dg = int((colours[i] >> 8) & 0xFF) - int((rgb >> 8) & 0xFF);
    const int db = int(colours[i] & 0xFF) - int(rgb & 0xFF);
    const int64_t distance = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
    if (distance < best_distance) {
      best_distance = distance;
      best = DWORD(i);
    }
  }
  return best;
}

std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, bool bottom_up) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  const int64_t stride = ((int64_t(width) * bpp + 31) / 32) * 4;
  if (stride * height > kMaxBitmapBytes) return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bpp = bpp;
  bitmap->stride = stride;
  bitmap->bottom_up = bottom_up;
  bitmap->bits = std::make_unique<uint8_t[]>(size_t(stride * height));  // zeroed
  if (bpp == 1) bitmap->colours = {0x000000, 0xFFFFFF};
  if (bpp == 4) bitmap->colours.assign(std::begin(kStandard16), std::end(kStandard16));
  if (bpp == 8) {
    for (DWORD v = 0; v < 256; ++v) bitmap->colours.push_back((v << 16) | (v << 8) | v);
  }
  return bitmap;
}

bool Target::Visible(int x, int y) const {
  if (x < include.left || x >= include.right || y < include.top || y >= include.bottom) return false;
  for (const RECT& hole : exclude) {
    if (x >= hole.left && x < hole.right && y >= hole.top && y < hole.bottom) return false;
  }
  return true;
}

std::optional<WindowView> ViewOfWindowDc(HDC dc) {
  if (dc == nullptr || IsOwnDc(dc)) return std::nullopt;
  standin::ui::DcState state;
  if (!standin::ui::DescribeDC(dc, &state)) return std::nullopt;
  WindowView view;
  view.origin = state.origin;
  view.include = state.clip;
  view.exclude = state.excluded;
  if (state.window == nullptr) return view;  // the screen: nothing is kept
  HWND root = GetAncestor(state.window, GA_ROOT);
  view.root = root != nullptr ? root : state.window;
  GetWindowRect(view.root, &view.root_rect);
  // A child draws only inside its ancestors' client areas and, with the
  // clip styles, not over the siblings above it or its own children.
  for (HWND each = state.window; each != nullptr && each != view.root;) {
    const LONG style = GetWindowLongW(each, GWL_STYLE);
    if (static_cast<DWORD>(style) & WS_CLIPSIBLINGS) {
      ExcludeWindows(GetWindow(each, GW_HWNDPREV), GW_HWNDPREV, view.origin, &view.exclude);
    }
    HWND parent = GetAncestor(each, GA_PARENT);
    if (parent == nullptr) break;
    RECT client;
    POINT corner{0, 0};
    if (GetClientRect(parent, &client) && ClientToScreen(parent, &corner)) {
      OffsetRect(&client, corner.x - view.origin.x, corner.y - view.origin.y);
      IntersectRect(&view.include, &view.include, &client);
    }
    each = parent;
  }
  if (static_cast<DWORD>(GetWindowLongW(state.window, GWL_STYLE)) & WS_CLIPCHILDREN) {
    ExcludeWindows(GetWindow(state.window, GW_CHILD), GW_HWNDNEXT, view.origin, &view.exclude);
  }
  bool known;
  {
    auto guard = Guard();
    known = S().rasters.count(view.root) != 0;
  }
  if (!known) DropDeadRasters();
  return view;
}

std::optional<Target> TargetOf(HDC dc, const std::optional<WindowView>& view) {
  Target target;
  if (view.has_value()) {
    if (view->root == nullptr) return std::nullopt;
    const int width = view->root_rect.right - view->root_rect.left;
    const int height = view->root_rect.bottom - view->root_rect.top;
    std::shared_ptr<Bitmap>& raster = S().rasters[view->root];
    if (raster == nullptr || raster->width != width || raster->height != height) {
      std::shared_ptr<Bitmap> fresh = MakeBitmap(width, height, 32, false);
      if (fresh == nullptr) return std::nullopt;
      std::memset(fresh->bits.get(), 0xFF, size_t(fresh->stride * height));
      if (raster != nullptr) {
        for (int y = 0; y < std::min(height, raster->height); ++y) {
          std::memcpy(fresh->Row(y), raster->Row(y), size_t(std::min(width, raster->width)) * 4);
        }
      }
      raster = fresh;
    }
    target.bitmap = raster;
    target.shift = POINT{view->origin.x - view->root_rect.left, view->origin.y - view->root_rect.top};
    target.include = view->include;
    target.exclude = view->exclude;
  } else {
    const DcRecord* record = FindDc(dc);
    if (record == nullptr || !record->memory) return std::nullopt;
    const Object* bitmap = FindObject(record->bitmap);
    if (bitmap == nullptr || bitmap->bitmap == nullptr) return std::nullopt;
    target.bitmap = bitmap->bitmap;
    target.include = RECT{0, 0, target.bitmap->width, target.bitmap->height};
  }
  RECT bounds{-target.shift.x, -target.shift.y, target.bitmap->width - target.shift.x,
              target.bitmap->height - target.shift.y};
  IntersectRect(&target.include, &target.include, &bounds);
  return target;
}

// The drawing record of a DC after the window system has vouched for a
// window DC (view); made on first use.
DcRecord* DcFor(HDC dc, const std::optional<WindowView>& view) {
  DcRecord* record = FindDc(dc);
  if (record != nullptr || !view.has_value()) return record;
  return &(S().dcs[reinterpret_cast<uintptr_t>(dc)] = NewRecord());
}

HDC AddPrinterDc(std::shared_ptr<PrinterDevice> printer) {
  auto guard = Guard();
  DcRecord record = NewRecord();
  record.printer = std::move(printer);
  const uintptr_t handle = S().next_dc;
  S().next_dc += 0x10;
  S().dcs.emplace(handle, std::move(record));
  return reinterpret_cast<HDC>(handle);
}

}  // namespace standin::gdi::win

namespace standin::gdi::detail {

void ForgetWindowDc(HDC dc) {
  auto guard = win::Guard();
  win::S().dcs.erase(reinterpret_cast<uintptr_t>(dc));
}

}  // namespace standin::gdi::detail

namespace standin::gdi {

std::vector<DrawCall> DrawCalls() {
  auto guard = win::Guard();
  return win::S().calls;
}

void ClearDrawCalls() {
  auto guard = win::Guard();
  win::S().calls.clear();
}

UnrecordedDrawing::UnrecordedDrawing() { ++win::t_unrecorded; }
UnrecordedDrawing::~UnrecordedDrawing() { --win::t_unrecorded; }

GdiCounts LiveGdiCounts() {
  auto guard = win::Guard();
  GdiCounts counts;
  for (const auto& [handle, object] : win::S().objects) counts.objects += object->stock ? 0 : 1;
  for (const auto& [handle, record] : win::S().dcs) counts.memory_dcs += record.memory ? 1 : 0;
  return counts;
}

bool WindowPixel(HWND top_level, int x, int y, DWORD* rgb) {
  auto guard = win::Guard();
  auto found = win::S().rasters.find(top_level);
  if (found == win::S().rasters.end() || rgb == nullptr) return false;
  const win::Bitmap& raster = *found->second;
  if (x < 0 || y < 0 || x >= raster.width || y >= raster.height) return false;
  *rgb = raster.Rgb(x, y);
  return true;
}

}  // namespace standin::gdi

using namespace standin::gdi::win;

extern "C" {

HDC CreateCompatibleDC(HDC /*dc*/) {
  auto guard = Guard();
  DcRecord record = NewRecord();
  record.memory = true;
  record.bitmap = Stock(kStockMonoBitmap);
  const uintptr_t handle = S().next_dc;
  S().next_dc += 0x10;
  FindObject(record.bitmap)->bitmap->selected_in = reinterpret_cast<HDC>(handle);
  S().dcs.emplace(handle, std::move(record));
  return reinterpret_cast<HDC>(handle);
}

BOOL DeleteDC(HDC dc) {
  std::shared_ptr<PrinterDevice> printer;
  {
    auto guard = Guard();
    if (!IsOwnDc(dc)) return FALSE;
    DcRecord* record = FindDc(dc);
    if (record == nullptr) return FALSE;
    if (Object* bitmap = FindObject(record->bitmap); bitmap != nullptr && bitmap->bitmap != nullptr) {
      bitmap->bitmap->selected_in = nullptr;
    }
    printer = record->printer;
    S().dcs.erase(reinterpret_cast<uintptr_t>(dc));
  }
  if (printer != nullptr) ClosePrinterDevice(*printer);
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  const auto view = ViewOfWindowDc(dc);
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);
  const int screen_height = GetSystemMetrics(SM_CYSCREEN);
  std::shared_ptr<PrinterDevice> printer;
  int bpp = 32;
  {
    auto guard = Guard();
    DcRecord* record = DcFor(dc, view);
    if (record == nullptr) return 0;
    printer = record->printer;
    if (const Object* bitmap = FindObject(record->bitmap); record->memory && bitmap != nullptr) {
      bpp = bitmap->bitmap->bpp;
    }
  }
  if (printer != nullptr) return PrinterCaps(*printer, index);
  switch (index) {
    case TECHNOLOGY: return int(DT_RASDISPLAY);
    case HORZRES: return screen_width;
    case VERTRES: return screen_height;
    case BITSPIXEL: return bpp;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case NUMCOLORS: return -1;
    case SIZEPALETTE: return 0;
    default: return 0;
  }
}

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index >= kStockCount - 1 || index == 9) return nullptr;
  auto guard = Guard();
  return Stock(index);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  const auto view = ViewOfWindowDc(dc);
  // A dialog font of the window system is drawn with its face and size.
  standin::ui::FontFace face;
  const bool window_font = object != nullptr && standin::ui::DescribeFont(static_cast<HFONT>(object), &face);
  auto guard = Guard();
  DcRecord* record = DcFor(dc, view);
  if (record == nullptr || object == nullptr) return nullptr;
  if (window_font) {
    // The record of the font is made again only when the window system's
    // font changed, so the realised font is kept from one paint to the next.
    const LOGFONTW logfont = LogfontOfWindowFont(face);
    std::shared_ptr<Object>& font = S().objects[reinterpret_cast<uintptr_t>(object)];
    if (font == nullptr || font->kind != Kind::kFont || std::memcmp(&font->logfont, &logfont, sizeof(logfont)) != 0) {
      font = std::make_shared<Object>();
      font->kind = Kind::kFont;
      font->logfont = logfont;
    }
    std::swap(record->font, object);
    return object;
  }
  Object* found = FindObject(object);
  if (found == nullptr) return nullptr;
  switch (found->kind) {
    case Kind::kBrush: std::swap(record->brush, object); return object;
    case Kind::kPen: std::swap(record->pen, object); return object;
    case Kind::kFont: std::swap(record->font, object); return object;
    case Kind::kBitmap: {
      if (!record->memory || (found->bitmap->selected_in != nullptr && found->bitmap->selected_in != dc)) {
        return nullptr;
      }
      if (Object* old = FindObject(record->bitmap); old != nullptr && old->bitmap != nullptr) {
        old->bitmap->selected_in = nullptr;
      }
      found->bitmap->selected_in = dc;
      std::swap(record->bitmap, object);
      return object;
    }
    case Kind::kPalette: return nullptr;  // SelectPalette
  }
  return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
  auto guard = Guard();
  Object* found = FindObject(object);
  if (found == nullptr) return FALSE;
  if (found->stock) return TRUE;
  if (found->kind == Kind::kBitmap && found->bitmap->selected_in != nullptr) return FALSE;
  S().objects.erase(reinterpret_cast<uintptr_t>(object));
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
  auto guard = Guard();
  if (IsOwnDc(static_cast<HDC>(object))) {
    const DcRecord* record = FindDc(static_cast<HDC>(object));
    return record == nullptr ? 0 : (record->memory ? OBJ_MEMDC : OBJ_DC);
  }
  const Object* found = FindObject(object);
  if (found == nullptr) return 0;
  switch (found->kind) {
    case Kind::kBrush: return OBJ_BRUSH;
    case Kind::kPen: return OBJ_PEN;
    case Kind::kFont: return OBJ_FONT;
    case Kind::kBitmap: return OBJ_BITMAP;
    case Kind::kPalette: return OBJ_PAL;
  }
  return 0;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  const auto view = ViewOfWindowDc(dc);
  auto guard = Guard();
  const DcRecord* record = DcFor(dc, view);
  if (record == nullptr) return nullptr;
  switch (type) {
    case OBJ_BRUSH: return record->brush;
    case OBJ_PEN: return record->pen;
    case OBJ_FONT: return record->font;
    case OBJ_BITMAP: return record->bitmap;
    case OBJ_PAL: return record->palette;
    default: return nullptr;
  }
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  auto give = [&](const void* data, int needed) {
    if (buffer == nullptr) return needed;
    if (size < needed) return 0;
    std::memcpy(buffer, data, size_t(needed));
    return needed;
  };
  // A dialog font of the window system describes itself as the logical
  // font it draws with, selected into a DC or not.
  if (standin::ui::FontFace face; object != nullptr && standin::ui::DescribeFont(static_cast<HFONT>(object), &face)) {
    if (size < 0) return 0;
    const LOGFONTW logfont = LogfontOfWindowFont(face);
    return give(&logfont, sizeof(LOGFONTW));
  }
  auto guard = Guard();
  const Object* found = FindObject(object);
  if (found == nullptr || size < 0) return 0;
  switch (found->kind) {
    case Kind::kBrush: {
      const LOGBRUSH brush{found->style, found->colour, 0};
      return give(&brush, sizeof(brush));
    }
    case Kind::kPen: {
      const LOGPEN pen{found->style, POINT{found->width, 0}, found->colour};
      return give(&pen, sizeof(pen));
    }
    case Kind::kFont: return give(&found->logfont, sizeof(LOGFONTW));
    case Kind::kPalette: {
      const WORD count = static_cast<WORD>(found->entries.size());
      return give(&count, sizeof(count));
    }
    case Kind::kBitmap: {
      const Bitmap& bitmap = *found->bitmap;
      DIBSECTION section{};
      section.dsBm.bmWidth = bitmap.width;
      section.dsBm.bmHeight = bitmap.height;
      section.dsBm.bmWidthBytes = static_cast<LONG>(bitmap.stride);
      section.dsBm.bmPlanes = 1;
      section.dsBm.bmBitsPixel = static_cast<WORD>(bitmap.bpp);
      section.dsBm.bmBits = bitmap.dib ? bitmap.bits.get() : nullptr;
      if (bitmap.dib && (buffer == nullptr || size >= int(sizeof(DIBSECTION)))) {
        section.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        section.dsBmih.biWidth = bitmap.width;
        section.dsBmih.biHeight = bitmap.bottom_up ? bitmap.height : -bitmap.height;
        section.dsBmih.biPlanes = 1;
        section.dsBmih.biBitCount = static_cast<WORD>(bitmap.bpp);
        section.dsBmih.biSizeImage = static_cast<DWORD>(bitmap.stride * bitmap.height);
        section.dsBmih.biClrUsed = static_cast<DWORD>(bitmap.colours.size());
        return give(&section, sizeof(section));
      }
      return give(&section.dsBm, sizeof(BITMAP));
    }
  }
  return 0;
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (brush == nullptr || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL && brush->lbStyle != BS_HATCHED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<Object>();
  object->kind = Kind::kBrush;
  object->style = brush->lbStyle == BS_HATCHED ? BS_SOLID : brush->lbStyle;  // hatches fill solid here
  object->colour = brush->lbColor;
  auto guard = Guard();
  return static_cast<HBRUSH>(AddObject(std::move(object)));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  const LOGBRUSH brush{BS_SOLID, colour, 0};
  return CreateBrushIndirect(&brush);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto guard = Guard();
  const Object* found = FindObject(bitmap);
  if (found == nullptr || found->kind != Kind::kBitmap) return nullptr;
  // The brush keeps a copy: the bitmap may be deleted or drawn on later.
  const Bitmap& source = *found->bitmap;
  auto copy = MakeBitmap(source.width, source.height, source.bpp, source.bottom_up);
  if (copy == nullptr) return nullptr;
  std::memcpy(copy->bits.get(), source.bits.get(), size_t(source.stride * source.height));
  copy->colours = source.colours;
  auto object = std::make_shared<Object>();
  object->kind = Kind::kBrush;
  object->style = BS_PATTERN;
  object->pattern = std::move(copy);
  return static_cast<HBRUSH>(AddObject(std::move(object)));
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<Object>();
  object->kind = Kind::kPen;
  object->style = static_cast<UINT>(style);
  object->width = std::clamp(width, 1, 1000);
  object->colour = colour;
  auto guard = Guard();
  return static_cast<HPEN>(AddObject(std::move(object)));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits) {
  if (planes != 1 || (bits_per_pixel != 1 && bits_per_pixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = MakeBitmap(width, height, int(bits_per_pixel), false);
  if (bitmap == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bits != nullptr) {
    const int64_t source_stride = ((int64_t(width) * bits_per_pixel + 15) / 16) * 2;
    for (int y = 0; y < height; ++y) {
      std::memcpy(bitmap->Row(y), static_cast<const uint8_t*>(bits) + source_stride * y, size_t(source_stride));
    }
  }
  auto object = std::make_shared<Object>();
  object->kind = Kind::kBitmap;
  object->bitmap = std::move(bitmap);
  auto guard = Guard();
  return static_cast<HBITMAP>(AddObject(std::move(object)));
}

// Compatible with a memory DC is the format of its bitmap: one bit, the
// depth and colours of an indexed (4- or 8-bit) bitmap, else 32 bits.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  int bpp = 32;
  std::vector<DWORD> colours;
  {
    auto guard = Guard();
    if (const DcRecord* record = FindDc(dc); record != nullptr && record->memory) {
      if (const Object* bitmap = FindObject(record->bitmap); bitmap != nullptr) {
        bpp = bitmap->bitmap->bpp;
        colours = bitmap->bitmap->colours;
      }
    }
  }
  if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  if (bpp != 4 && bpp != 8) return CreateBitmap(width, height, 1, bpp == 1 ? 1 : 32, nullptr);
  auto bitmap = MakeBitmap(width, height, bpp, false);
  if (bitmap == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bitmap->colours = std::move(colours);
  auto object = std::make_shared<Object>();
  object->kind = Kind::kBitmap;
  object->bitmap = std::move(bitmap);
  auto guard = Guard();
  return static_cast<HBITMAP>(AddObject(std::move(object)));
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD /*offset*/) {
  if (bits != nullptr) *bits = nullptr;
  if (info == nullptr || section != nullptr || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& header = info->bmiHeader;
  const int bpp = header.biBitCount;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biCompression != BI_RGB ||
      header.biHeight == INT32_MIN || header.biHeight == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bitmap = MakeBitmap(header.biWidth, std::abs(header.biHeight), bpp, header.biHeight > 0);
  if (bitmap == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bitmap->dib = true;
  if (bpp <= 8) {
    const DWORD capacity = DWORD(1) << bpp;
    if (header.biClrUsed > capacity) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    const DWORD used = header.biClrUsed == 0 ? capacity : header.biClrUsed;
    const auto* table = reinterpret_cast<const uint8_t*>(info) + header.biSize;
    bitmap->colours.assign(capacity, 0);
    const auto view = usage == DIB_PAL_COLORS ? ViewOfWindowDc(dc) : std::nullopt;
    auto guard = Guard();
    const DcRecord* record = usage == DIB_PAL_COLORS ? DcFor(dc, view) : nullptr;
    for (DWORD i = 0; i < used; ++i) {
      if (usage == DIB_RGB_COLORS) {
        RGBQUAD quad;
        std::memcpy(&quad, table + size_t(i) * 4, 4);
        bitmap->colours[i] = (DWORD(quad.rgbRed) << 16) | (DWORD(quad.rgbGreen) << 8) | quad.rgbBlue;
      } else {
        WORD index;
        std::memcpy(&index, table + size_t(i) * 2, 2);
        bitmap->colours[i] = record != nullptr ? ToRgb(*record, PALETTEINDEX(index)) : 0;
      }
    }
  }
  auto object = std::make_shared<Object>();
  object->kind = Kind::kBitmap;
  if (bits != nullptr) *bits = bitmap->bits.get();
  object->bitmap = std::move(bitmap);
  auto guard = Guard();
  return static_cast<HBITMAP>(AddObject(std::move(object)));
}

// Colours and modes.

#define TQDX_DC_SETTER(Name, Type, member, fail)           \
  Type Name(HDC dc, Type value) {                          \
    const auto view = ViewOfWindowDc(dc);                  \
    auto guard = Guard();                                  \
    DcRecord* record = DcFor(dc, view);                    \
    if (record == nullptr) return fail;                    \
    std::swap(record->member, value);                      \
    return value;                                          \
  }
#define TQDX_DC_GETTER(Name, Type, member, fail) \
  Type Name(HDC dc) {                            \
    const auto view = ViewOfWindowDc(dc);        \
    auto guard = Guard();                        \
    DcRecord* record = DcFor(dc, view);          \
    return record == nullptr ? fail : record->member; \
  }

TQDX_DC_SETTER(SetTextColor, COLORREF, text, CLR_INVALID)
TQDX_DC_GETTER(GetTextColor, COLORREF, text, CLR_INVALID)
TQDX_DC_SETTER(SetBkColor, COLORREF, background, CLR_INVALID)
TQDX_DC_GETTER(GetBkColor, COLORREF, background, CLR_INVALID)
TQDX_DC_GETTER(GetBkMode, int, bk_mode, 0)
TQDX_DC_SETTER(SetDCBrushColor, COLORREF, dc_brush, CLR_INVALID)
TQDX_DC_SETTER(SetDCPenColor, COLORREF, dc_pen, CLR_INVALID)

#undef TQDX_DC_SETTER
#undef TQDX_DC_GETTER

int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  const auto view = ViewOfWindowDc(dc);
  auto guard = Guard();
  DcRecord* record = DcFor(dc, view);
  if (record == nullptr) return 0;
  std::swap(record->bk_mode, mode);
  return mode;
}

int SetROP2(HDC dc, int mode) {
  if (mode < int(R2_BLACK) || mode > int(R2_WHITE)) return 0;
  const auto view = ViewOfWindowDc(dc);
  auto guard = Guard();
  DcRecord* record = DcFor(dc, view);
  if (record == nullptr) return 0;
  std::swap(record->rop2, mode);
  return mode;
}

// Palettes.

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  constexpr WORD kMaxEntries = 1024;
  if (palette == nullptr || palette->palVersion != 0x300 || palette->palNumEntries == 0 ||
      palette->palNumEntries > kMaxEntries) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<Object>();
  object->kind = Kind::kPalette;
  object->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  auto guard = Guard();
  return static_cast<HPALETTE>(AddObject(std::move(object)));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL /*background*/) {
  const auto view = ViewOfWindowDc(dc);
  auto guard = Guard();
  DcRecord* record = DcFor(dc, view);
  const Object* found = FindObject(palette);
  if (record == nullptr || found == nullptr || found->kind != Kind::kPalette) return nullptr;
  std::swap(record->palette, palette);
  return palette;
}

// Every entry of the selected palette is usable as it stands (the surfaces
// are 32-bit): the count of its entries, none for the default palette.
UINT RealizePalette(HDC dc) {
  const auto view = ViewOfWindowDc(dc);
  auto guard = Guard();
  DcRecord* record = DcFor(dc, view);
  if (record == nullptr) return UINT(-1);
  const Object* palette = FindObject(record->palette);
  if (palette == nullptr || palette->stock) return 0;
  return static_cast<UINT>(palette->entries.size());
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
  auto guard = Guard();
  const Object* found = FindObject(palette);
  if (found == nullptr || found->kind != Kind::kPalette) return 0;
  const UINT size = static_cast<UINT>(found->entries.size());
  if (entries == nullptr) return size;
  if (start >= size) return 0;
  const UINT given = std::min(count, size - start);
  std::copy_n(found->entries.begin() + start, given, entries);
  return given;
}

// A colour the DC shows as it is: on an indexed bitmap the nearest colour
// of its table, else the colour itself (a palette index resolved).
COLORREF GetNearestColor(HDC dc, COLORREF colour) {
  const auto view = ViewOfWindowDc(dc);
  auto guard = Guard();
  DcRecord* record = DcFor(dc, view);
  if (record == nullptr) return CLR_INVALID;
  DWORD rgb = ToRgb(*record, colour);
  if ((colour >> 24) == 0x02) {
    const Object* palette = FindObject(record->palette);
    if (palette != nullptr && !palette->entries.empty()) {
      Bitmap probe;
      probe.bpp = 8;
      for (const PALETTEENTRY& e : palette->entries) {
        probe.colours.push_back((DWORD(e.peRed) << 16) | (DWORD(e.peGreen) << 8) | e.peBlue);
      }
      rgb = probe.colours[probe.Nearest(rgb)];
    }
  }
  if (record->memory) {
    if (const Object* bitmap = FindObject(record->bitmap); bitmap != nullptr && bitmap->bitmap->bpp <= 8) {
      rgb = bitmap->bitmap->colours[bitmap->bitmap->Nearest(rgb)];
    }
  }
  return RgbToColorref(rgb);
}

}  // extern "C"
