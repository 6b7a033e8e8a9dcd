// Pictures of the property sheets: loading from the resource modules and
// from bitmap files, placement, transparent and combined drawing, the
// layered preview buffer, colour adjustment and the display palette.
#include "code64/ui64/sheet/pictures.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_modules.h"
#include "code64/ui64/sheet/drawing_utils.h"
#include "item_numbers.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/user/commctrl.h"
#include "platform/user/property_sheets.h"
#include "platform/user/resources.h"

namespace {

// The bitmap ranges of the two modules. The ranges do not overlap; 6001-
// 10000 are the pictures of the pages, 220-222 the corner glyphs of the
// owner-drawn faces, which every language module carries.
constexpr BitmapModuleRow kBitmapModuleTable[] = {
    {8213, 10000, kBitmapNeutralModule}, {6001, 6228, kBitmapLanguageModule},
    {6239, 6400, kBitmapLanguageModule}, {7955, 7972, kBitmapLanguageModule},
    {7983, 7999, kBitmapLanguageModule}, {8101, 8169, kBitmapLanguageModule},
    {8184, 8212, kBitmapLanguageModule}, {6229, 6238, kBitmapNeutralModule},
    {6401, 7954, kBitmapNeutralModule},  {7973, 7982, kBitmapNeutralModule},
    {8000, 8100, kBitmapNeutralModule},  {8170, 8183, kBitmapNeutralModule},
    {220, 222, kBitmapLanguageModule},   {0, 0, 0},
};
// The table ends in a zero row, which is left out of the count: 14 rows give a count of 13. The
// loops over the table stop at that zero row instead of using the count.
constexpr int kBitmapModuleCount = static_cast<int>(std::size(kBitmapModuleTable)) - 1;

// At 32 bits per pixel the largest picture has rows of 131068 bytes, and 32767 of them make
// 4294705156 bytes, which still fits an unsigned 32-bit size such as biSizeImage. A larger limit
// would break that.
constexpr int kMaxSide = 32767;
// Bitmap files larger than this are refused unread.
constexpr int64_t kMaxBitmapFileBytes = int64_t{256} << 20;
constexpr size_t kFileHeaderSize = 14;
// No other header size is accepted, in files or in resources, so the colour table starts at a
// known place: byte 54 of a file and byte 40 of packed resource data.
constexpr size_t kInfoHeaderSize = 40;
// ReadAt splits its reads into pieces of at most this size: 40000 bytes are read as 16384, 16384
// and 7232.
constexpr size_t kReadPiece = 16384;
// The part and state of the tab pane in the visual style's "Tab" class.
constexpr int kTabPanePart = 9;
constexpr int kTabPaneState = 0;
// Written the way GetCommonControlsVersion counts, major version times 100 plus the minor one, so
// 600 is version 6.0.
constexpr int kThemedControlsVersion = 600;
// The furthest any colour-adjustment item moves from neutral.
constexpr int64_t kMaxAdjustment = 100;

// 16 bits per pixel is refused. Up to 8 bits a picture has a colour table and can have a key
// colour; 24 and 32 bits are drawn without either.
bool IsKnownBitCount(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }

// RGBQUAD stores blue first and COLORREF stores red lowest, so a plain cast would swap red and
// blue. The reserved byte is dropped, which lets DrawKeyed compare table entries with the key
// colour by colour alone.
COLORREF ColourOf(const RGBQUAD& entry) { return RGB(entry.rgbRed, entry.rgbGreen, entry.rgbBlue); }
RGBQUAD QuadOf(COLORREF colour) { return RGBQUAD{GetBValue(colour), GetGValue(colour), GetRValue(colour), 0}; }

// Points into the context's own state and is null when there is no context or no state. The
// callers take null as having nothing to draw or store.
PreviewState* PreviewOf(DriverContext* context) {
  return context != nullptr && context->state != nullptr ? &context->state->engine.preview : nullptr;
}

// The page background: the drawing background word once a page set it,
// else the button-face colour.
COLORREF PageBackground(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return GetSysColor(COLOR_BTNFACE);
  return context->state->engine.background_colour;
}

// A memory DC with a bitmap selected into it, both given back on scope exit
// (the bitmap is deleted only when owned).
class BitmapDc {
 public:
  // A null bitmap is allowed and leaves the object without a DC, so a failed load can be passed
  // straight in. Callers check ok() before they use dc().
  BitmapDc(HBITMAP bitmap, bool owned) : bitmap_(bitmap), owned_(owned) {
    if (bitmap_ == nullptr) return;
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_ != nullptr) previous_ = SelectObject(dc_, bitmap_);
  }
  ~BitmapDc() {
    if (dc_ != nullptr) {
      // GDI does not delete a bitmap that is still selected into a DC, so the previous object goes
      // back first, then the DC is deleted and the bitmap last.
      SelectObject(dc_, previous_);
      DeleteDC(dc_);
    }
    if (owned_ && bitmap_ != nullptr) DeleteObject(bitmap_);
  }
  // A copy would delete the same DC and bitmap a second time.
  BitmapDc(const BitmapDc&) = delete;
  BitmapDc& operator=(const BitmapDc&) = delete;
  HDC dc() const { return dc_; }
  bool ok() const { return dc_ != nullptr && bitmap_ != nullptr; }

 private:
  HBITMAP bitmap_ = nullptr;
  bool owned_ = false;
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// A top-down 32-bit bitmap of that size (null for an empty or too large
// size).
HBITMAP MakeWorkBitmap(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes row 0 the top row.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

void FillColour(HDC dc, int width, int height, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  const RECT all{0, 0, width, height};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
}

// A bitmap of the DIB's rows under another colour table (entries beyond
// the DIB's own are black); above 8 bits the table is not used.
HBITMAP MakeDibBitmap(const PackedDib& dib, const std::vector<RGBQUAD>& table) {
  // Words rather than bytes, so that the header is aligned. The 40-byte header and 256 entries of
  // 4 bytes take 266 words, and the zero fill is what makes entries missing from the table black.
  std::vector<uint32_t> storage((sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)) / sizeof(uint32_t), 0);
  auto* info = reinterpret_cast<BITMAPINFO*>(storage.data());
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = dib.width;
  // The row order of the source is kept, so the rows can be copied in one block without turning
  // them over.
  info->bmiHeader.biHeight = dib.top_down ? -dib.height : dib.height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(dib.bits);
  info->bmiHeader.biCompression = BI_RGB;
  if (dib.bits <= 8) {
    const size_t entries = size_t{1} << dib.bits;
    for (size_t i = 0; i < entries && i < table.size(); ++i) info->bmiColors[i] = table[i];
  }
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The sizes agree because dib.stride is rounded up to 4 bytes, as GDI does for its own rows. The
  // returned bitmap belongs to the caller.
  if (bitmap != nullptr && bits != nullptr) std::memcpy(bits, dib.pixels, dib.stride * static_cast<size_t>(dib.height));
  return bitmap;
}

std::vector<RGBQUAD> TableOf(const PackedDib& dib) {
  // A copy, because the callers change entries and the DIB may point into resource memory. Above 8
  // bits per pixel colour_count is 0 and the table comes out empty.
  return std::vector<RGBQUAD>(dib.colours, dib.colours + dib.colour_count);
}

// The colour-table index of a pixel of an indexed DIB (row 0 the top row).
int IndexAt(const PackedDib& dib, int x, int row_from_top) {
  // Bottom-up DIBs store the lowest row first: with a height of 10, row 9 from the top is stored
  // row 0.
  const int row = dib.top_down ? row_from_top : dib.height - 1 - row_from_top;
  const uint8_t* line = dib.pixels + static_cast<size_t>(row) * dib.stride;
  switch (dib.bits) {
    case 1:
      // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right by 5.
      return (line[x / 8] >> (7 - x % 8)) & 1;
    case 4:
      // Two pixels share a byte, the left one in the high half: x = 3 reads the low half of byte
      // 1.
      return (line[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
    case 8:
      return line[x];
    default:
      return -1;
  }
}

// The key colour of a DIB with a colour table: the bottom-left pixel's for
// 4 bits per pixel, else kPictureKeyColour.
COLORREF KeyColourOf(const PackedDib& dib) {
  if (dib.bits == 4) {
    const int index = IndexAt(dib, 0, dib.height - 1);
    // A 4-bit DIB may carry fewer than 16 colours, so the pixel can name an entry that is not
    // there. The fixed key colour is used then.
    if (index >= 0 && index < dib.colour_count) return ColourOf(dib.colours[index]);
  }
  return kPictureKeyColour;
}

// The colour table through the context's colour adjustment (grey when the
// printer is not a colour model), each entry also stored in the palette of
// a palette-based display.
std::vector<RGBQUAD> AdjustedTable(DriverContext* context, const PackedDib& dib, HDC dc) {
  const int grey = GetItemValue(context, items::tdmMachineTypeColor) == 0 ? 1 : 0;
  std::vector<RGBQUAD> table = TableOf(dib);
  for (size_t i = 0; i < table.size(); ++i) {
    const COLORREF adjusted = AdjustPreviewColor(context, ColourOf(table[i]), grey);
    table[i] = QuadOf(adjusted);
    // With an index of 0 or more this call stores the entry and selects nothing. On a display
    // without a palette it has no effect.
    UsePreviewPalette(dc, static_cast<int32_t>(i), adjusted);
  }
  return table;
}

HMODULE ModuleOf(DriverContext* context, int32_t module) {
  return module == kBitmapNeutralModule ? GetNeutralResourceModule(context) : GetResourceModule(context);
}

// The resource bytes of a bitmap id from its module; the search goes on
// through the later rows when a module cannot be loaded.
bool FindBitmapBytes(DriverContext* context, uint16_t bitmap_id, const void** data, DWORD* size) {
  for (const BitmapModuleRow* row = kBitmapModuleTable; row->first_id != 0; ++row) {
    if (bitmap_id < row->first_id || bitmap_id > row->last_id) continue;
    HMODULE module = ModuleOf(context, row->module);
    if (module == nullptr) continue;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(bitmap_id), RT_BITMAP);
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    // A module that loads but lacks the picture ends the search; later rows are tried just when a
    // module cannot be loaded. The bytes belong to the module, so nothing has to be freed, but
    // they may not be used after it is unloaded.
    if (bytes == nullptr) return false;
    *data = bytes;
    *size = SizeofResource(module, found);
    return true;
  }
  return false;
}

// The pieces of one drawing: the picture as a bitmap, its size and, for a
// resource picture, its checked resource data.
struct Picture {
  // The kind steers DrawPictureBitmap: a file is stretched when it is a background and combined
  // with the target otherwise, and a handed bitmap is centred in the area. Resource and named
  // pictures may also bring their DIB data, which is what makes a key colour possible.
  enum Kind { kNone, kResource, kFile, kNamed, kHanded };
  Kind kind = kNone;
  HBITMAP bitmap = nullptr;  // owned
  int width = 0;
  int height = 0;
  bool has_dib = false;
  // Points into the module's resource data and is not owned. It has meaning just while has_dib is
  // true.
  PackedDib dib;

  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  // Transparent drawing and colour adjustment both work by changing the colour table, so they need
  // the DIB data and a table with entries.
  bool HasKey() const { return has_dib && dib.bits <= 8 && dib.colour_count > 0; }
};

// The size stays 0 when the bitmap cannot be queried, and LoadPicture then reports failure.
void SizeFromBitmap(Picture* picture) {
  BITMAP info{};
  if (picture->bitmap != nullptr && GetObjectW(picture->bitmap, sizeof(info), &info) != 0) {
    picture->width = info.bmWidth;
    picture->height = std::abs(info.bmHeight);
  }
}

// Loads the picture a DrawPictureBitmap call names; false when there is no
// bitmap.
bool LoadPicture(DriverContext* context, uintptr_t source, Picture* picture) {
  // One number carries three kinds of source: 0 means the handed-over bitmap, a value below
  // 0x10000 is a resource id as MAKEINTRESOURCE forms it, and anything else is a pointer to text,
  // either a path with a drive or a resource name.
  if (source == 0) {
    PreviewState* preview = PreviewOf(context);
    if (preview == nullptr || preview->handed_bitmap == nullptr) return false;
    picture->kind = Picture::kHanded;
    picture->bitmap = preview->handed_bitmap;
    // Ownership moves to the picture, whose destructor deletes the bitmap. Without clearing the
    // field the state would keep a dead handle. A handed bitmap can therefore be drawn once.
    preview->handed_bitmap = nullptr;
  } else if (source < 0x10000) {
    const auto id = static_cast<uint16_t>(source);
    picture->kind = Picture::kResource;
    picture->has_dib = FindBitmapResource(context, id, &picture->dib);
    // A resource id needs valid DIB data before its bitmap is loaded. A named picture is more
    // lenient: it is drawn even when its data fails the check, but then without a key colour.
    if (picture->has_dib) picture->bitmap = LoadResourceBitmap(context, id);
  } else {
    const auto* text = reinterpret_cast<const WCHAR*>(source);
    if (IsDriveQualifiedPath(text)) {
      picture->kind = Picture::kFile;
      int width = 0;
      int height = 0;
      picture->bitmap = LoadBitmapFile(text, &width, &height);
    } else {
      picture->kind = Picture::kNamed;
      picture->bitmap = LoadNamedBitmap(context, text);
      if (picture->bitmap != nullptr) {
        HMODULE module = GetNeutralResourceModule(context);
        HRSRC found = FindResourceW(module, text, RT_BITMAP);
        HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
        const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
        picture->has_dib =
            bytes != nullptr && ReadPackedDib(bytes, SizeofResource(module, found), false, &picture->dib);
      }
    }
  }
  if (picture->bitmap == nullptr) return false;
  SizeFromBitmap(picture);
  return picture->width > 0 && picture->height > 0;
}

// Selects the preview palette into the DC for a background picture and
// puts the previous one back.
class PaletteSelection {
 public:
  // Index -1 makes a palette from the stored entries and selects it. On a display without a
  // palette the result is null and the destructor has nothing to put back.
  explicit PaletteSelection(HDC dc) : dc_(dc), previous_(UsePreviewPalette(dc, -1, 0)) {}
  ~PaletteSelection() {
    if (previous_ != nullptr) SelectPalette(dc_, previous_, FALSE);
  }
  PaletteSelection(const PaletteSelection&) = delete;
  PaletteSelection& operator=(const PaletteSelection&) = delete;

 private:
  HDC dc_;
  HPALETTE previous_;
};

// The visual-style tab pane behind the area into the work DC, when visual
// styles are on, the page shows in a property sheet, the drawing is into
// the control's own DC, the common controls are themed and the page
// background is the button face. False (nothing drawn) otherwise.
bool DrawTabPane(DriverContext* context, PageDescriptor* page, DialogItem* control, HDC work, int width, int height,
                 const RECT& area, int into_supplied_dc) {
  if (into_supplied_dc != 0 || page == nullptr || page->window == nullptr || page->modal != 0 ||
      (page->flags & (kPageDocumentSheet | kPageDeviceSheet)) == 0) {
    return false;
  }
  if (PageBackground(context) != GetSysColor(COLOR_BTNFACE)) return false;
  if (GetCommonControlsVersion() < kThemedControlsVersion) return false;
  HMODULE theme_module = LoadLibraryW(u"UxTheme.DLL");
  if (theme_module == nullptr) return false;
  using OpenThemeProc = HTHEME(CALLBACK*)(HWND, LPCWSTR);
  using CloseThemeProc = HRESULT(CALLBACK*)(HTHEME);
  using DrawThemeProc = HRESULT(CALLBACK*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
  using ThemeActiveProc = BOOL(CALLBACK*)();
  // The theme functions are looked up at run time, so a missing module or function just means that
  // the pane is not drawn and the caller fills the background plainly.
  auto open_theme = standin::ProcAs<OpenThemeProc>(GetProcAddress(theme_module, "OpenThemeData"));
  auto close_theme = standin::ProcAs<CloseThemeProc>(GetProcAddress(theme_module, "CloseThemeData"));
  auto draw_theme = standin::ProcAs<DrawThemeProc>(GetProcAddress(theme_module, "DrawThemeBackground"));
  auto theme_active = standin::ProcAs<ThemeActiveProc>(GetProcAddress(theme_module, "IsThemeActive"));
  bool drawn = false;
  if (open_theme != nullptr && draw_theme != nullptr && theme_active != nullptr && theme_active() == 1) {
    if (HTHEME theme = open_theme(page->window, u"Tab"); theme != nullptr) {
      // The pane's display rectangle: the page's client area as the sheet's
      // tab control adjusts it, in the control's coordinates, offset so that
      // the area's top-left is the work bitmap's origin.
      RECT pane{};
      GetClientRect(page->window, &pane);
      if (HWND sheet = GetParent(page->window); sheet != nullptr) {
        if (HWND tabs = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0)); tabs != nullptr) {
          SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&pane));
        }
      }
      RECT clip{0, 0, width, height};
      HWND control_window = control != nullptr ? control->window : nullptr;
      if (control_window != nullptr) {
        // The two points are the corners of the rectangle, moved from the page's coordinates to
        // the control's. Without a control window the pane stays in page coordinates and the clip
        // covers the work bitmap.
        MapWindowPoints(page->window, control_window, reinterpret_cast<POINT*>(&pane), 2);
        GetClientRect(control_window, &clip);
      }
      // The work bitmap starts at the area's corner: with an area at (10, 5), a pane point at (10,
      // 5) lands on (0, 0). Pane and clip must move together.
      OffsetRect(&pane, -area.left, -area.top);
      OffsetRect(&clip, -area.left, -area.top);
      // The fill gives a defined colour to pixels the pane does not cover or the clip leaves out.
      // When the theme drawing fails, the result is false and DrawKeyed fills again.
      FillColour(work, width, height, PageBackground(context));
      drawn = draw_theme(theme, work, kTabPanePart, kTabPaneState, &pane, &clip) >= 0;
      if (close_theme != nullptr) close_theme(theme);
    }
  }
  // The function pointers lead into this module, so it may go just after the theme has been
  // closed.
  FreeLibrary(theme_module);
  return drawn;
}

// The transparent drawing of an indexed picture into the work bitmap at
// (px, py): the background everywhere except the picture's opaque pixels,
// then the picture ORed in. `table` is the picture's colour table (maybe
// adjusted); the key colour comes from the original table.
void DrawKeyed(DriverContext* context, PageDescriptor* page, DialogItem* control, HDC work, int width, int height,
               HDC target, const RECT& area, const PackedDib& dib, const std::vector<RGBQUAD>& table, int px, int py,
               uint32_t flags, int into_supplied_dc) {
  const COLORREF key = KeyColourOf(dib);
  // The given table must have at least as many entries as this one, because entries are marked in
  // it by the same index. An adjusted table may have moved the key colour, so it is not searched.
  const std::vector<RGBQUAD> original = TableOf(dib);
  // Key entries are compared in the original table, so mark them by index.
  std::vector<RGBQUAD> keyed = table;
  std::vector<RGBQUAD> inverted_mask(original.size(), QuadOf(RGB(0, 0, 0)));
  // A key pixel gets a white mask and a black picture: background AND white keeps the background,
  // and OR black changes nothing. Any other pixel gets a black mask: the background becomes 0 and
  // OR puts the picture's colour there.
  for (size_t i = 0; i < original.size(); ++i) {
    if (ColourOf(original[i]) == key) {
      keyed[i] = QuadOf(RGB(0, 0, 0));
      inverted_mask[i] = QuadOf(RGB(255, 255, 255));
    }
  }
  BitmapDc mask(MakeDibBitmap(dib, inverted_mask), true);
  BitmapDc picture(MakeDibBitmap(dib, keyed), true);
  if (!mask.ok() || !picture.ok()) return;
  // The background comes from one of three places: what the target already shows, the themed tab
  // pane, or a plain fill when the pane could not be drawn.
  if ((flags & kPictureOverDrawn) != 0 && target != nullptr) {
    BitBlt(work, 0, 0, width, height, target, area.left, area.top, SRCCOPY);
  } else if (!DrawTabPane(context, page, control, work, width, height, area, into_supplied_dc)) {
    FillColour(work, width, height, PageBackground(context));
  }
  // The AND has to come first. It clears the opaque pixels, and an OR onto pixels not yet cleared
  // would mix the picture with the background.
  BitBlt(work, px, py, dib.width, dib.height, mask.dc(), 0, 0, SRCAND);
  BitBlt(work, px, py, dib.width, dib.height, picture.dc(), 0, 0, SRCPAINT);
}

// The buffer of a layered preview, made at its first draw from a copy of
// the target's area (or the page background without a target).
HDC PreviewBufferFor(PreviewState* preview, HDC target, const RECT& area) {
  // Once made, the buffer is reused whatever area is passed, so the first picture drawn after
  // BeginPreviewBuffer fixes its size.
  if (preview->buffer_dc != nullptr) return preview->buffer_dc;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  // An empty or too large area gives no bitmap, and the caller then skips the drawing because its
  // target is null.
  HBITMAP bitmap = MakeWorkBitmap(width, height);
  if (bitmap == nullptr) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) {
    DeleteObject(bitmap);
    return nullptr;
  }
  preview->buffer_bitmap = bitmap;
  preview->buffer_dc = dc;
  preview->buffer_previous = SelectObject(dc, bitmap);
  if (target != nullptr) {
    // The area's top-left becomes the buffer's origin, which is why the callers move their own
    // rectangle to (0, 0) while buffering.
    BitBlt(dc, 0, 0, width, height, target, area.left, area.top, SRCCOPY);
  } else {
    FillColour(dc, width, height, GetSysColor(COLOR_BTNFACE));
  }
  return dc;
}

void DropPreviewBuffer(PreviewState* preview) {
  if (preview->buffer_dc != nullptr) {
    // The order matters: the bitmap must be out of the DC before it can be deleted. Clearing the
    // fields afterwards makes a second call harmless and lets PreviewBufferFor make a new buffer.
    SelectObject(preview->buffer_dc, preview->buffer_previous);
    DeleteDC(preview->buffer_dc);
  }
  if (preview->buffer_bitmap != nullptr) DeleteObject(preview->buffer_bitmap);
  preview->buffer_dc = nullptr;
  preview->buffer_bitmap = nullptr;
  preview->buffer_previous = nullptr;
}

// Process-wide palette state: whether the display is palette-based, asked
// once, and the 256 entries of the preview palette.
struct PaletteStore {
  std::once_flag asked;
  bool palette_based = false;
  // Held by UsePreviewPalette while it reads or changes the entries and the last palette. The
  // answer about the display is guarded by the once flag instead.
  std::mutex lock;
  PALETTEENTRY entries[256] = {};
  HPALETTE made = nullptr;  // the last palette made from the entries
};
PaletteStore& Palettes() {
  static PaletteStore store;
  return store;
}

bool IsPaletteDisplay() {
  PaletteStore& store = Palettes();
  std::call_once(store.asked, [&store] {
    HDC screen = GetDC(nullptr);
    // Without a screen DC the answer stays false, and it is not asked again in this process.
    if (screen == nullptr) return;
    constexpr COLORREF kProbe = 0x00FF3333;
    const COLORREF nearest = GetNearestColor(screen, kProbe);
    // GetNearestColor gives the colour back unchanged when the display can show it exactly. Any
    // other valid answer is taken as a sign of a palette.
    store.palette_based = nearest != CLR_INVALID && nearest != kProbe;
    ReleaseDC(nullptr, screen);
  });
  return store.palette_based;
}

// Reads exactly `size` bytes at `offset` of the file.
bool ReadAt(HANDLE file, uint64_t offset, void* buffer, size_t size) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN)) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    const DWORD piece = static_cast<DWORD>(std::min(kReadPiece, size - done));
    DWORD got = 0;
    // A short read counts as a failure, so a file that ends early is refused. The buffer may then
    // be partly filled and must not be used.
    if (!ReadFile(file, out + done, piece, &got, nullptr) || got != piece) return false;
    done += piece;
  }
  return true;
}

// Put together byte by byte, so the data needs no alignment. The top byte is widened to unsigned
// first, since shifting it as an int could reach the sign bit. Bytes 36 04 00 00 in hex give 1078,
// the usual pixel offset of a 256-colour file: 14 + 40 + 1024.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool PathFits(const WCHAR* path) {
  if (path == nullptr || path[0] == 0) return false;
  // Looks at no more than kMaxBitmapPathChars + 1 characters, so text without an end within that
  // limit is refused instead of being read on.
  for (size_t i = 0; i <= kMaxBitmapPathChars; ++i) {
    if (path[i] == 0) return true;
  }
  return false;
}

// A bitmap file read and checked: its info header, colour table and rows.
struct BitmapFile {
  std::vector<uint32_t> info;  // header and a full colour table, aligned
  std::vector<uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// Reads the file when every check holds; `with_pixels` false checks only.
bool ReadBitmapFile(const WCHAR* path, bool with_pixels, BitmapFile* out) {
  HANDLE file = INVALID_HANDLE_VALUE;
  if (OpenBmpFile(path, &file) == 0) return false;
  bool ok = false;
  // The loop runs once. A failed check breaks out with ok still false, so each way out passes the
  // CloseHandle below.
  do {
    LARGE_INTEGER file_size{};
    if (!GetFileSizeEx(file, &file_size) || file_size.QuadPart < 0 || file_size.QuadPart > kMaxBitmapFileBytes) break;
    const uint64_t total = static_cast<uint64_t>(file_size.QuadPart);
    uint8_t head[kFileHeaderSize + kInfoHeaderSize] = {};
    if (total < sizeof(head) || !ReadAt(file, 0, head, sizeof(head))) break;
    if (head[0] != 'B' || head[1] != 'M') break;
    const uint64_t pixel_offset = Le32(head + 10);
    const uint8_t* info = head + kFileHeaderSize;
    const int64_t width = static_cast<int32_t>(Le32(info + 4));
    // Read as signed, so a top-down file, whose height is negative, is refused below.
    // ReadPackedDib does accept top-down data.
    const int64_t height = static_cast<int32_t>(Le32(info + 8));
    const int planes = Le16(info + 12);
    const int bits = Le16(info + 14);
    const uint32_t compression = Le32(info + 16);
    const uint32_t used = Le32(info + 32);
    if (Le32(info) != kInfoHeaderSize || planes != 1 || !IsKnownBitCount(bits) || compression != BI_RGB) break;
    if (width <= 0 || width > kMaxSide || height <= 0 || height > kMaxSide) break;
    const uint64_t full_table = bits <= 8 ? (uint64_t{1} << bits) : 0;
    if (used > 256 || (bits <= 8 && used > full_table)) break;
    // A count of 0 means a full table up to 8 bits and no table above. With 8 bits and 16 colours
    // used, the table ends at 14 + 40 + 64 = 118.
    const uint64_t colours = bits <= 8 ? (used != 0 ? used : full_table) : used;
    const uint64_t table_end = kFileHeaderSize + kInfoHeaderSize + 4 * colours;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 16 bytes.
    const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    const uint64_t image = stride * static_cast<uint64_t>(height);
    // The offset is compared with the file size before the subtraction, so the difference cannot
    // wrap below zero. It also keeps the image no larger than the file, which bounds the
    // allocation further down.
    if (pixel_offset < table_end || pixel_offset > total || image > total - pixel_offset) break;
    if (!with_pixels) {
      ok = true;
      break;
    }
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->info.assign((kInfoHeaderSize + 256 * 4) / 4, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(out->info.data());
    std::memcpy(bytes, info, kInfoHeaderSize);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
    header->biSizeImage = static_cast<DWORD>(image);
    // Zero stands for a full table. The storage has room for 256 entries and starts as zeros, so
    // colours the file does not define are black.
    header->biClrUsed = 0;
    if (bits <= 8 && colours > 0 &&
        !ReadAt(file, kFileHeaderSize + kInfoHeaderSize, bytes + kInfoHeaderSize, 4 * colours)) {
      break;
    }
    out->pixels.assign(image, 0);
    ok = ReadAt(file, pixel_offset, out->pixels.data(), image);
  } while (false);
  CloseHandle(file);
  return ok;
}

}  // namespace

const BitmapModuleRow* GetBitmapModuleTable(int* count) {
  // The count leaves out the closing zero row, so a caller can go by the count or stop at a
  // first_id of 0.
  if (count != nullptr) *count = kBitmapModuleCount;
  return kBitmapModuleTable;
}

// Answers from the table alone and loads nothing: 6235 falls in 6229-6238 and gives the neutral
// module, while 10001 is in no row and gives -1.
int32_t FindBitmapModule(uint32_t bitmap_id) {
  for (const BitmapModuleRow* row = kBitmapModuleTable; row->first_id != 0; ++row) {
    if (bitmap_id >= static_cast<uint32_t>(row->first_id) && bitmap_id <= static_cast<uint32_t>(row->last_id)) {
      return row->module;
    }
  }
  return -1;
}

bool ReadPackedDib(const void* data, size_t size, bool icon, PackedDib* dib) {
  if (data == nullptr || dib == nullptr || size < kInfoHeaderSize) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  const auto* header = static_cast<const BITMAPINFOHEADER*>(data);
  BITMAPINFOHEADER h{};
  // The fields are read from a copy, so the checks do not depend on the alignment of the data.
  std::memcpy(&h, bytes, sizeof(h));
  if (h.biSize != kInfoHeaderSize || h.biPlanes != 1 || !IsKnownBitCount(h.biBitCount) || h.biCompression != BI_RGB) {
    return false;
  }
  const int64_t width = h.biWidth;
  // Widened before the sign is turned, because the lowest 32-bit value has no positive counterpart
  // in 32 bits.
  int64_t height = h.biHeight < 0 ? -int64_t{h.biHeight} : int64_t{h.biHeight};
  if (icon) {
    if (h.biHeight < 0 || height % 2 != 0) return false;
    // An icon's header counts the colour rows and the mask rows together, so a 32 x 32 icon states
    // a height of 64. Icons must therefore be bottom-up with an even height.
    height /= 2;
  }
  if (width <= 0 || width > kMaxSide || height <= 0 || height > kMaxSide) return false;
  const uint64_t full_table = h.biBitCount <= 8 ? (uint64_t{1} << h.biBitCount) : 0;
  if (h.biClrUsed > 256 || (h.biBitCount <= 8 && h.biClrUsed > full_table)) return false;
  const uint64_t colours = h.biBitCount <= 8 ? (h.biClrUsed != 0 ? h.biClrUsed : full_table) : h.biClrUsed;
  const uint64_t stride = ((static_cast<uint64_t>(width) * h.biBitCount + 31) / 32) * 4;
  const uint64_t mask_stride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
  // For a 32 x 32 icon at 4 bits, the colour rows take 16 * 32 = 512 bytes and the mask 4 * 32 =
  // 128. With the header and 16 colours before them the data must hold at least 744 bytes.
  const uint64_t rows = stride * static_cast<uint64_t>(height) + (icon ? mask_stride * height : 0);
  const uint64_t offset = kInfoHeaderSize + 4 * colours;
  if (offset > size || rows > size - offset) return false;
  // The result points into the caller's data and copies nothing but numbers, so the data must
  // outlive it. The fields are set after the last check, so a refused DIB leaves them as they
  // were.
  dib->header = header;
  dib->colours = reinterpret_cast<const RGBQUAD*>(bytes + kInfoHeaderSize);
  // Above 8 bits a table may be present and is skipped by the pixel offset, but it is reported as
  // empty because the pixels do not use it.
  dib->colour_count = h.biBitCount <= 8 ? static_cast<int>(colours) : 0;
  dib->pixels = bytes + offset;
  dib->width = static_cast<int>(width);
  dib->height = static_cast<int>(height);
  dib->bits = h.biBitCount;
  dib->top_down = h.biHeight < 0;
  dib->stride = static_cast<size_t>(stride);
  return true;
}

void DrawResourceIcon(DriverContext* context, HDC dc, int x, int y, uint16_t icon_id) {
  if (dc == nullptr) return;
  HMODULE module = GetResourceModule(context);
  if (module == nullptr) return;
  // The id is that of a single RT_ICON image, not of an icon group, so no choice by size or depth
  // takes place.
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(icon_id), RT_ICON);
  HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  PackedDib icon;
  if (bytes == nullptr || !ReadPackedDib(bytes, SizeofResource(module, found), true, &icon)) return;
  // The colour rows and, after them, the 1-bit mask (1: the target shows).
  PackedDib mask = icon;
  mask.bits = 1;
  mask.colour_count = 2;
  mask.stride = ((static_cast<size_t>(icon.width) + 31) / 32) * 4;
  mask.pixels = icon.pixels + icon.stride * static_cast<size_t>(icon.height);
  // The same mask bits are used under two opposite tables: with keep, a mask bit of 1 is white and
  // saves the target; with cover, it is black and blanks the icon's own pixel.
  const std::vector<RGBQUAD> keep{QuadOf(RGB(0, 0, 0)), QuadOf(RGB(255, 255, 255))};
  const std::vector<RGBQUAD> cover{QuadOf(RGB(255, 255, 255)), QuadOf(RGB(0, 0, 0))};
  BitmapDc work(MakeWorkBitmap(icon.width, icon.height), true);
  BitmapDc colour(MakeDibBitmap(icon, TableOf(icon)), true);
  BitmapDc keep_mask(MakeDibBitmap(mask, keep), true);
  BitmapDc cover_mask(MakeDibBitmap(mask, cover), true);
  if (!work.ok() || !colour.ok() || !keep_mask.ok() || !cover_mask.ok()) return;
  // Icon pixels under a mask bit of 1 are made black here, so that the OR further down leaves the
  // target's pixels unchanged.
  BitBlt(colour.dc(), 0, 0, icon.width, icon.height, cover_mask.dc(), 0, 0, SRCAND);
  // The target is copied, masked and combined in the work bitmap, and written back in one step, so
  // the half-finished states do not show on it.
  BitBlt(work.dc(), 0, 0, icon.width, icon.height, dc, x, y, SRCCOPY);
  BitBlt(work.dc(), 0, 0, icon.width, icon.height, keep_mask.dc(), 0, 0, SRCAND);
  BitBlt(work.dc(), 0, 0, icon.width, icon.height, colour.dc(), 0, 0, SRCPAINT);
  BitBlt(dc, x, y, icon.width, icon.height, work.dc(), 0, 0, SRCCOPY);
}

void DrawWindowIcon(DriverContext* context, HWND window, uint16_t icon_id) {
  if (window == nullptr) return;
  HDC dc = GetDC(window);
  if (dc == nullptr) return;
  DrawResourceIcon(context, dc, 0, 0, icon_id);
  ReleaseDC(window, dc);
}

HBITMAP LoadResourceBitmap(DriverContext* context, uint16_t bitmap_id) {
  if (context == nullptr) return nullptr;
  // Follows the same rows in the same order as FindBitmapBytes. LoadPicture takes the DIB data
  // from one and the bitmap from the other, so both must choose the same module.
  for (const BitmapModuleRow* row = kBitmapModuleTable; row->first_id != 0; ++row) {
    if (bitmap_id < row->first_id || bitmap_id > row->last_id) continue;
    HMODULE module = ModuleOf(context, row->module);
    if (module == nullptr) continue;
    return LoadBitmapW(module, MAKEINTRESOURCEW(bitmap_id));
  }
  return nullptr;
}

HBITMAP LoadNamedBitmap(DriverContext* context, const WCHAR* name) {
  // Names are looked up in the neutral module alone. A bitmap that is returned belongs to the
  // caller.
  if (context == nullptr || name == nullptr || name[0] == 0) return nullptr;
  HMODULE module = GetNeutralResourceModule(context);
  return module != nullptr ? LoadBitmapW(module, name) : nullptr;
}

bool FindBitmapResource(DriverContext* context, uint16_t bitmap_id, PackedDib* dib) {
  if (context == nullptr || dib == nullptr) return false;
  const void* data = nullptr;
  DWORD size = 0;
  return FindBitmapBytes(context, bitmap_id, &data, &size) && ReadPackedDib(data, size, false, dib);
}

// On success the caller owns the handle and must close it; on failure the handle is
// INVALID_HANDLE_VALUE. Just the header size field is checked here, and ReadBitmapFile makes the
// remaining checks.
int OpenBmpFile(const WCHAR* path, HANDLE* file) {
  if (file == nullptr) return 0;
  *file = INVALID_HANDLE_VALUE;
  if (!PathFits(path)) return 0;
  HANDLE opened =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return 0;
  uint8_t size_field[4] = {};
  if (!ReadAt(opened, kFileHeaderSize, size_field, sizeof(size_field)) || Le32(size_field) != kInfoHeaderSize) {
    CloseHandle(opened);
    return 0;
  }
  *file = opened;
  return 1;
}

// Makes all the header and size checks of a real load but does not read the colour table or the
// rows.
int CanOpenBmpFile(const WCHAR* path) { return ReadBitmapFile(path, false, nullptr) ? 1 : 0; }

HBITMAP LoadBitmapFile(const WCHAR* path, int* width, int* height) {
  // Set to 0 first, so a failed load does not leave old sizes with the caller.
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  BitmapFile read;
  if (!ReadBitmapFile(path, true, &read)) return nullptr;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(read.info.data()), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    return nullptr;
  }
  // The buffer holds stride times height with rows padded to 4 bytes, which is the layout of the
  // section made from the same header.
  std::memcpy(bits, read.pixels.data(), read.pixels.size());
  if (width != nullptr) *width = read.width;
  if (height != nullptr) *height = read.height;
  return bitmap;
}

void DrawPreviewPicture(DriverContext* context, PageDescriptor* page, DialogItem* control, HWND window,
                        const RECT* area, uint16_t image_id, uint32_t flags, int into_supplied_dc) {
  PreviewState* preview = PreviewOf(context);
  if (preview == nullptr || (window == nullptr && area == nullptr)) return;
  RECT place{};
  if (area != nullptr) {
    place = *area;
    // A given rectangle takes the place of the window's client area, even when there is a window,
    // and centres the picture in it.
    flags |= kPictureCentred;
  } else if (!GetClientRect(window, &place)) {
    return;
  }
  int x = 0;
  int y = 0;
  // The first row with this id adds its offset and its flags to those of the caller. A picture
  // without a row keeps an offset of 0.
  for (const BitmapPlacementRow* row = GetBitmapPlacementTable(); row->bitmap_id != 0; ++row) {
    if (row->bitmap_id != image_id) continue;
    x += row->x;
    y += row->y;
    flags |= row->draw_flags;
    break;
  }
  if ((flags & kPictureBackground) != 0) {
    PackedDib dib;
    // A background takes its own size, placed at the origin, instead of the area's size.
    if (FindBitmapResource(context, image_id, &dib)) place = RECT{0, 0, dib.width, dib.height};
  }
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  // Moves the anchor point to the side or middle of the area; the drawing function then takes off
  // the picture's size. In an area 200 wide with a row offset of 10, horizontal centring gives x =
  // 110, and a picture 40 wide starts at 90.
  if ((flags & kPictureRight) != 0) {
    x += width;
  } else if ((flags & kPictureCentreX) != 0) {
    x += width / 2;
  }
  if ((flags & kPictureBottom) != 0) {
    y += height;
  } else if ((flags & kPictureCentreY) != 0) {
    y += height / 2;
  }
  // Without a window the picture goes into the painter's DC or the DC the
  // caller set for drawing without a window.
  SheetEngineState& engine = context->state->engine;
  HDC dc = nullptr;
  bool release = false;
  if (window != nullptr) {
    dc = GetControlDC(context, window);
    release = true;
  } else {
    dc = engine.paint_dc != nullptr ? engine.paint_dc : engine.drawing_dc;
  }
  if (dc == nullptr) return;
  if (preview->adjusted_background != 0) {
    // The mark counts for one picture, so it is cleared before the drawing. MarkAdjustedBackground
    // has to be called again for the next one.
    preview->adjusted_background = 0;
    DrawAdjustedBackground(context, dc, &place, x, y, image_id, flags);
  } else {
    DrawPictureBitmap(context, page, control, dc, &place, x, y, image_id, flags, into_supplied_dc);
  }
  if (release) ReleaseControlDC(context, window, dc);
}

void DrawPictureBitmap(DriverContext* context, PageDescriptor* page, DialogItem* control, HDC dc, const RECT* area,
                       int x, int y, uintptr_t picture_source, uint32_t flags, int into_supplied_dc) {
  PreviewState* preview = PreviewOf(context);
  if (preview == nullptr || area == nullptr) return;
  RECT place = *area;
  HDC target = dc;
  if (preview->buffering != 0) {
    // All pictures between BeginPreviewBuffer and FlushPreviewBuffer go into the buffer, whose
    // origin is the area's corner. The DC passed in then serves just as the source of the buffer's
    // first contents.
    target = PreviewBufferFor(preview, dc, place);
    place = RECT{0, 0, place.right - place.left, place.bottom - place.top};
  }
  if (target == nullptr) return;

  Picture picture;
  // Comes after the check of the target, so a handed-over bitmap is not used up by a call that has
  // nowhere to draw.
  if (!LoadPicture(context, picture_source, &picture)) return;
  if (picture.kind == Picture::kHanded) {
    x = (place.right - place.left) / 2;
    y = (place.bottom - place.top) / 2;
    flags |= kPictureCentred;
  }
  // The picture keeps ownership of the bitmap. This object is declared after it and so is
  // destroyed first, which takes the bitmap out of its DC before the picture deletes it.
  BitmapDc source(picture.bitmap, false);
  if (!source.ok()) return;

  if ((flags & kPictureBackground) != 0) {
    if (picture.kind == Picture::kFile) {
      const int width = place.right - place.left;
      const int height = place.bottom - place.top;
      // A file background is stretched to fill the area, while a resource background below keeps
      // its own size. The size recorded is the drawn one, since later pictures and the flush
      // measure by it.
      StretchBlt(target, place.left, place.top, width, height, source.dc(), 0, 0, picture.width, picture.height,
                 SRCCOPY);
      preview->has_background = 1;
      preview->background_width = width;
      preview->background_height = height;
      return;
    }
    PaletteSelection palette(target);
    if (picture.HasKey()) {
      // The colour adjustment changes the table and not the pixels, so a background without a
      // colour table is copied with its colours as they are.
      BitmapDc adjusted(MakeDibBitmap(picture.dib, AdjustedTable(context, picture.dib, target)), true);
      if (!adjusted.ok()) return;
      BitBlt(target, place.left, place.top, picture.width, picture.height, adjusted.dc(), 0, 0, SRCCOPY);
    } else {
      BitBlt(target, place.left, place.top, picture.width, picture.height, source.dc(), 0, 0, SRCCOPY);
    }
    preview->has_background = 1;
    preview->background_width = picture.width;
    preview->background_height = picture.height;
    return;
  }

  // Once a background is drawn, further pictures work within its size and not within the area they
  // were given.
  if (preview->has_background != 0) {
    place.right = place.left + preview->background_width;
    place.bottom = place.top + preview->background_height;
  }
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  int px = x;
  int py = y;
  if ((flags & kPictureRight) != 0) {
    px -= picture.width;
  } else if ((flags & kPictureCentreX) != 0) {
    px -= picture.width / 2;
  }
  if ((flags & kPictureBottom) != 0) {
    py -= picture.height;
  } else if ((flags & kPictureCentreY) != 0) {
    py -= picture.height / 2;
  }
  BitmapDc work(MakeWorkBitmap(width, height), true);
  if (!work.ok()) return;

  const bool combined =
      picture.kind == Picture::kFile || (flags & (kPictureOpaque | kPictureAnd | kPictureMergePaint)) != 0;
  // Files are combined even without a flag, in which case the OR below applies. When several flags
  // are set, opaque wins over AND, and AND over merge paint.
  if (combined || !picture.HasKey()) {
    // Combined with what the target shows; a picture without a key colour
    // (no colour table, or handed over) is copied opaque.
    BitBlt(work.dc(), 0, 0, width, height, target, place.left, place.top, SRCCOPY);
    DWORD rop = SRCCOPY;
    if (combined) {
      rop = (flags & kPictureOpaque) != 0       ? SRCCOPY
            : (flags & kPictureAnd) != 0        ? SRCAND
            : (flags & kPictureMergePaint) != 0 ? MERGEPAINT
                                                : SRCPAINT;
    }
    BitBlt(work.dc(), px, py, picture.width, picture.height, source.dc(), 0, 0, rop);
  } else {
    // The foreground picture uses its own colour table; the preview's colour adjustment is applied
    // to backgrounds.
    DrawKeyed(context, page, control, work.dc(), width, height, target, place, picture.dib, TableOf(picture.dib), px,
              py, flags, into_supplied_dc);
  }
  BitBlt(target, place.left, place.top, width, height, work.dc(), 0, 0, SRCCOPY);
}

void DrawAdjustedBackground(DriverContext* context, HDC dc, const RECT* area, int x, int y, uint16_t bitmap_id,
                            uint32_t flags) {
  PreviewState* preview = PreviewOf(context);
  // Flags of 0 draw nothing at all. Pictures above 8 bits are refused just below, because the
  // adjustment and the key colour both need a colour table.
  if (preview == nullptr || dc == nullptr || area == nullptr || flags == 0) return;
  PackedDib dib;
  if (!FindBitmapResource(context, bitmap_id, &dib) || dib.bits > 8 || dib.colour_count == 0) return;
  HDC target = dc;
  RECT place{area->left, area->top, area->left + dib.width, area->top + dib.height};
  if (preview->buffering != 0) {
    target = PreviewBufferFor(preview, dc, place);
    place = RECT{0, 0, dib.width, dib.height};
  }
  if (target == nullptr) return;
  // The picture's own size at the area's top-left, placed at (x, y) of it.
  int px = x;
  int py = y;
  if ((flags & kPictureRight) != 0) {
    px -= dib.width;
  } else if ((flags & kPictureCentreX) != 0) {
    px -= dib.width / 2;
  }
  if ((flags & kPictureBottom) != 0) {
    py -= dib.height;
  } else if ((flags & kPictureCentreY) != 0) {
    py -= dib.height / 2;
  }
  BitmapDc work(MakeWorkBitmap(dib.width, dib.height), true);
  if (!work.ok()) return;
  PaletteSelection palette(target);
  // The colours are adjusted just when the background flag is set. Otherwise the picture is drawn
  // the same way with its own colours.
  const std::vector<RGBQUAD> table =
      (flags & kPictureBackground) != 0 ? AdjustedTable(context, dib, target) : TableOf(dib);
  // Over-drawn makes the target's present contents the background of the key-coloured pixels, so
  // the tab pane is not tried and no page or control is needed.
  DrawKeyed(context, nullptr, nullptr, work.dc(), dib.width, dib.height, target, place, dib, table, px, py,
            kPictureOverDrawn, 1);
  BitBlt(target, place.left, place.top, dib.width, dib.height, work.dc(), 0, 0, SRCCOPY);
  preview->has_background = 1;
  preview->background_width = dib.width;
  preview->background_height = dib.height;
}

// Takes ownership of the bitmap in every case: without a preview state it is deleted here. A
// bitmap that was not yet drawn is replaced and deleted, and null simply drops it.
void HandOverPreviewBitmap(DriverContext* context, HBITMAP bitmap) {
  PreviewState* preview = PreviewOf(context);
  if (preview == nullptr) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    return;
  }
  // Handing over the same handle again must not delete it, since it is stored once more below.
  if (preview->handed_bitmap != nullptr && preview->handed_bitmap != bitmap) DeleteObject(preview->handed_bitmap);
  preview->handed_bitmap = bitmap;
}

void SetPreviewColorAdjustment(DriverContext* context, const int32_t values[6]) {
  PreviewState* preview = PreviewOf(context);
  if (preview == nullptr || values == nullptr) return;
  // The caller must supply six values. AdjustPreviewColor reads them in the order brightness,
  // contrast, saturation, red, green, blue, with 0 as neutral.
  std::copy_n(values, 6, preview->colour_adjust);
}

void MarkAdjustedBackground(DriverContext* context) {
  if (PreviewState* preview = PreviewOf(context)) preview->adjusted_background = 1;
}

void BeginPreviewBuffer(DriverContext* context) {
  PreviewState* preview = PreviewOf(context);
  if (preview == nullptr) return;
  // A buffer left from a start without a flush is thrown away. The new one is made by the first
  // picture drawn, when its size is known.
  DropPreviewBuffer(preview);
  preview->buffering = 1;
  preview->has_background = 0;
  preview->background_width = 0;
  preview->background_height = 0;
}

void FlushPreviewBuffer(DriverContext* context, HWND window, const RECT* rectangle) {
  PreviewState* preview = PreviewOf(context);
  if (preview == nullptr || (window == nullptr && rectangle == nullptr) || preview->buffering == 0) return;
  // Buffering ends here even when nothing can be shown, so later pictures go straight to their DC
  // again. A call with neither window nor rectangle has already returned and leaves the buffer as
  // it was.
  preview->buffering = 0;
  RECT area{};
  bool have_area = true;
  if (rectangle != nullptr) {
    area = *rectangle;
  } else {
    have_area = GetClientRect(window, &area) != FALSE;
  }
  if (have_area && preview->buffer_dc != nullptr) {
    SheetEngineState& engine = context->state->engine;
    HDC dc = window != nullptr ? GetControlDC(context, window)
                               : (engine.paint_dc != nullptr ? engine.paint_dc : engine.drawing_dc);
    if (dc != nullptr) {
      const int width = area.right - area.left;
      const int height = area.bottom - area.top;
      // With a background, the part of the buffer it covers is stretched to the area, which scales
      // the pictures on top along with it. Without one, the buffer is copied at its own size.
      if (preview->has_background != 0) {
        StretchBlt(dc, area.left, area.top, width, height, preview->buffer_dc, 0, 0, preview->background_width,
                   preview->background_height, SRCCOPY);
      } else {
        BitBlt(dc, area.left, area.top, width, height, preview->buffer_dc, 0, 0, SRCCOPY);
      }
      if (window != nullptr) ReleaseControlDC(context, window, dc);
    }
  }
  preview->has_background = 0;
  DropPreviewBuffer(preview);
}

COLORREF AdjustPreviewColor(DriverContext* context, COLORREF colour, int grey) {
  // Each value is its item's value + 50, so 50 is neutral. A stored value
  // beyond what any adjustment item allows is taken as that item's limit,
  // so the arithmetic below cannot overflow.
  int64_t w[6] = {50, 50, 50, 50, 50, 50};
  if (const PreviewState* preview = PreviewOf(context)) {
    for (int i = 0; i < 6; ++i)
      w[i] = std::clamp<int64_t>(preview->colour_adjust[i], -kMaxAdjustment, kMaxAdjustment) + 50;
  }
  const int64_t brightness = w[0] - 50;
  // Contrast is counted from 100 and the others from 0: a stored 20 gives a contrast of 120 but a
  // brightness of 20.
  const int64_t contrast = w[1] + 50;
  const int64_t saturation = w[2] - 50;
  const int64_t d_red = w[3] - 50;
  const int64_t d_green = w[4] - 50;
  const int64_t d_blue = w[5] - 50;
  if (brightness == 0 && contrast == 100 && saturation == 0 && d_red == 0 && d_green == 0 && d_blue == 0) {
    return colour;
  }
  int64_t r = GetRValue(colour);
  int64_t g = GetGValue(colour);
  int64_t b = GetBValue(colour);
  // The weights add up to 100, so white stays 255. Red 200, green 100 and blue 50 give 12450 / 100
  // = 124, and then u = 76 and v = -74.
  int64_t luma = (30 * r + 59 * g + 11 * b) / 100;
  if (brightness != 0 || saturation != 0) {
    int64_t u = r - luma;
    int64_t v = b - luma;
    if (brightness != 0) {
      const int64_t a = (3 * brightness) / 2;
      // Above 128 the value moves towards 255, below it is scaled from 0, so black and white stay
      // where they are for any brightness. With a brightness of 20, a is 30: a luma of 124 becomes
      // 158 * 124 / 128 = 153, and 200 becomes 212.
      luma = luma > 128 ? ((128 - a) * luma + 255 * a) / 128 : ((a + 128) * luma) / 128;
    }
    if (saturation != 0) {
      const int64_t s = (3 * saturation) / 2;
      // Saturation scales the distance of red and blue from the luma. With a saturation of 20, s
      // is 30: a distance of 76 grows to 93 and one of -74 to -91.
      auto scale = [s](int64_t c) { return c > 128 ? ((128 - s) * c + 255 * s) / 128 : ((s + 128) * c) / 128; };
      u = scale(u);
      v = scale(v);
    }
    r = std::max<int64_t>(0, luma + u);
    // Green has no distance of its own; it follows from the luma weights. With luma 153, u = 76
    // and v = -74 it is 153 - 38 + 13 = 128, beside a red of 229 and a blue of 79.
    g = std::max<int64_t>(0, luma - (30 * u) / 59 - (11 * v) / 59);
    b = std::max<int64_t>(0, luma + v);
  }
  if (grey != 0) {
    // Grey takes the luma after the brightness step, and the red, green and blue offsets do not
    // apply to it.
    r = g = b = luma;
  } else {
    r += d_red;
    g += d_green;
    b += d_blue;
  }
  if (contrast != 100) {
    // The stretch turns around 128, which stays 128 for any contrast. At 120, 0 becomes -20 and
    // 255 becomes 274, so the clamp below has to come after it.
    auto stretch = [contrast](int64_t c) { return ((2 * contrast + 56) * c) / 256 + 100 - contrast; };
    r = stretch(r);
    g = stretch(g);
    b = stretch(b);
  }
  auto clamp = [](int64_t c) { return static_cast<BYTE>(std::clamp<int64_t>(c, 0, 255)); };
  return RGB(clamp(r), clamp(g), clamp(b));
}

HPALETTE UsePreviewPalette(HDC dc, int32_t index, COLORREF colour) {
  const bool palette_based = IsPaletteDisplay();
  // Without a DC the call is a question: the value 1 just says that the display uses a palette. It
  // is not a handle and must not be selected or deleted.
  if (dc == nullptr) return palette_based ? reinterpret_cast<HPALETTE>(uintptr_t{1}) : nullptr;
  if (!palette_based) return nullptr;
  PaletteStore& store = Palettes();
  std::lock_guard<std::mutex> hold(store.lock);
  if (index >= 0 && index <= 255) {
    // Entries are collected here one at a time and have no effect until a call with index -1 makes
    // a palette from them.
    store.entries[index] = PALETTEENTRY{GetRValue(colour), GetGValue(colour), GetBValue(colour), 0};
    return nullptr;
  }
  if (index != -1) return nullptr;
  // LOGPALETTE already contains one entry, so 255 more make 256. The sum is rounded up to whole
  // words, which also keep the structure aligned.
  std::vector<uint32_t> storage((sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY) + 3) / 4, 0);
  auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = 256;
  std::copy_n(store.entries, 256, logical->palPalEntry);
  HPALETTE made = CreatePalette(logical);
  if (made == nullptr) return nullptr;
  HPALETTE previous = SelectPalette(dc, made, FALSE);
  // Selecting the palette alone does not change the display; realizing it maps its entries to the
  // system palette.
  RealizePalette(dc);
  // The palette lives as long as the process; the one made before it is
  // given back once no longer the latest.
  if (store.made != nullptr && store.made != previous) DeleteObject(store.made);
  // Remembered so that a later call can delete it. The previous palette goes back to the caller,
  // which selects it again, as PaletteSelection does.
  store.made = made;
  return previous;
}

int GetCommonControlsVersion() {
  HMODULE module = LoadLibraryW(u"comctl32.dll");
  if (module == nullptr) return 0;
  using VersionProc = HRESULT(CALLBACK*)(DLLVERSIONINFO*);
  auto get_version = standin::ProcAs<VersionProc>(GetProcAddress(module, "DllGetVersion"));
  int version = 0;
  if (get_version != nullptr) {
    DLLVERSIONINFO info{};
    // DllGetVersion checks this size, so it must be set before the call.
    info.cbSize = sizeof(info);
    // Version 5.82 gives 582 and 6.0 gives 600. The result stays 0 when the module, the function
    // or the call fails, which DrawTabPane takes as not themed.
    if (get_version(&info) >= 0) version = static_cast<int>(info.dwMajorVersion * 100 + info.dwMinorVersion);
  }
  FreeLibrary(module);
  return version;
}
