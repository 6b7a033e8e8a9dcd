// Drawing for windows and printers, as the driver's dialogs and pages call
// it: device contexts over the window system's DCs and memory bitmaps,
// drawing objects, raster operations, text on the engine's fonts, palettes
// and printer DCs whose escapes reach the printer's graphics DLL.
//
// Every top-level window has one 32-bit raster the size of its window
// rectangle; a DC of the window or of one of its children draws into it at
// the DC's origin, inside the DC's clip, less the siblings above it in the
// z-order when it has WS_CLIPSIBLINGS and less its children when it has
// WS_CLIPCHILDREN. A memory DC draws into the bitmap selected into it.
// Text is drawn without smoothing: each glyph is the engine's one-bit image.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"
#include "platform/gdi/ddi_types.h"
#include "platform/user/ui_types.h"

// Raster operations: the ternary operation index in bits 16..23 (bit n of
// the index is the result for pattern, source and destination bits P S D
// with n = P*4 + S*2 + D).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// Object types (GetObjectType).
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_MEMDC = 10;

// Pens and brushes.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_NULL = 5;
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};
struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};

// Bitmaps.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
static_assert(sizeof(BITMAP) == 32);

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: bottom-up rows; negative: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

// Palettes. A colour 0x01000000 | i names entry i of the DC's palette
// (PALETTEINDEX); 0x02BBGGRR is the nearest palette colour (PALETTERGB),
// drawn here as the colour itself.
struct PALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
};
struct LOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  PALETTEENTRY palPalEntry[1];
};
inline constexpr COLORREF PALETTEINDEX(WORD index) { return 0x01000000u | index; }
inline constexpr COLORREF PALETTERGB(BYTE r, BYTE g, BYTE b) { return 0x02000000u | RGB(r, g, b); }
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Fonts.
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr DWORD RASTER_FONTTYPE = 1;
constexpr DWORD DEVICE_FONTTYPE = 2;
constexpr DWORD TRUETYPE_FONTTYPE = 4;

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
static_assert(sizeof(TEXTMETRICW) == 60);

using FONTENUMPROCW = int(CALLBACK*)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);

struct ABC {
  int abcA;
  UINT abcB;
  int abcC;
};

// DrawTextW.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// ExtTextOutW.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// GetDeviceCaps.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int SIZEPALETTE = 104;
constexpr int NUMCOLORS = 24;
constexpr int TECHNOLOGY = 2;

extern "C" {

// Device contexts.
TQDX_PLATFORM_API HDC CreateCompatibleDC(HDC dc);
TQDX_PLATFORM_API BOOL DeleteDC(HDC dc);
// A DC of an installed printer (device: its name): its graphics DLL is
// loaded and a device enabled as the engine does. Null for an unknown
// printer or a driver that enables none. driver and port are not read.
TQDX_PLATFORM_API HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);
// A printer DC's escape goes to the driver's DrvEscape; its answer returns.
// 0 for another DC, -1 when the driver has no escape hook.
TQDX_PLATFORM_API int ExtEscape(HDC dc, int escape, int in_size, LPCSTR in, int out_size, LPSTR out);
TQDX_PLATFORM_API int GetDeviceCaps(HDC dc, int index);

// Objects.
TQDX_PLATFORM_API HGDIOBJ GetStockObject(int index);
TQDX_PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
TQDX_PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
TQDX_PLATFORM_API int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
TQDX_PLATFORM_API DWORD GetObjectType(HGDIOBJ object);
TQDX_PLATFORM_API HGDIOBJ GetCurrentObject(HDC dc, UINT type);
TQDX_PLATFORM_API HBRUSH CreateSolidBrush(COLORREF colour);
TQDX_PLATFORM_API HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
TQDX_PLATFORM_API HBRUSH CreatePatternBrush(HBITMAP bitmap);
TQDX_PLATFORM_API HPEN CreatePen(int style, int width, COLORREF colour);
TQDX_PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A bitmap of 1 or 32 bits per pixel (planes must be 1); bits, when given,
// are rows of the 16-bit aligned length, top row first.
TQDX_PLATFORM_API HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
// A DIB section of 1, 4, 8, 24 or 32 bits per pixel (BI_RGB); *bits gets
// its rows (32-bit aligned, bottom-up unless biHeight is negative).
TQDX_PLATFORM_API HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                           DWORD offset);

// Colours and modes. SetROP2 takes the binary operations R2_BLACK..R2_WHITE.
TQDX_PLATFORM_API COLORREF SetTextColor(HDC dc, COLORREF colour);
TQDX_PLATFORM_API COLORREF GetTextColor(HDC dc);
TQDX_PLATFORM_API COLORREF SetBkColor(HDC dc, COLORREF colour);
TQDX_PLATFORM_API COLORREF GetBkColor(HDC dc);
TQDX_PLATFORM_API int SetBkMode(HDC dc, int mode);
TQDX_PLATFORM_API int GetBkMode(HDC dc);
TQDX_PLATFORM_API int SetROP2(HDC dc, int mode);
TQDX_PLATFORM_API COLORREF SetDCBrushColor(HDC dc, COLORREF colour);
TQDX_PLATFORM_API COLORREF SetDCPenColor(HDC dc, COLORREF colour);

// Palettes.
TQDX_PLATFORM_API HPALETTE CreatePalette(const LOGPALETTE* palette);
TQDX_PLATFORM_API HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
TQDX_PLATFORM_API UINT RealizePalette(HDC dc);
TQDX_PLATFORM_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries);
TQDX_PLATFORM_API COLORREF GetNearestColor(HDC dc, COLORREF colour);

// Drawing.
TQDX_PLATFORM_API COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
TQDX_PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);
TQDX_PLATFORM_API BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
TQDX_PLATFORM_API BOOL LineTo(HDC dc, int x, int y);
TQDX_PLATFORM_API BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
TQDX_PLATFORM_API BOOL Polygon(HDC dc, const POINT* points, int count);
TQDX_PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
TQDX_PLATFORM_API int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
TQDX_PLATFORM_API BOOL InvertRect(HDC dc, const RECT* rect);
TQDX_PLATFORM_API BOOL DrawFocusRect(HDC dc, const RECT* rect);
TQDX_PLATFORM_API BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
TQDX_PLATFORM_API BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
TQDX_PLATFORM_API BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, int swidth,
                                  int sheight, DWORD rop);
// The outline of the ellipse in the box from the angle of the start point's
// radial to the angle of the end point's, counter-clockwise; the whole
// ellipse when both give the same angle.
TQDX_PLATFORM_API BOOL Arc(HDC dc, int left, int top, int right, int bottom, int x_start, int y_start, int x_end,
                           int y_end);

// Paths: between BeginPath and EndPath the DC's drawing calls go into the
// path (the shapes they would draw) instead of the DC's bitmap; StrokePath
// draws the outline of those shapes with the pen and drops the path;
// AbortPath drops it. Text in a path strokes as outlined letters.
TQDX_PLATFORM_API BOOL BeginPath(HDC dc);
TQDX_PLATFORM_API BOOL EndPath(HDC dc);
TQDX_PLATFORM_API BOOL AbortPath(HDC dc);
TQDX_PLATFORM_API BOOL StrokePath(HDC dc);

// Text.
TQDX_PLATFORM_API HFONT CreateFontIndirectW(const LOGFONTW* font);
TQDX_PLATFORM_API BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
// The A (space before the glyph), B (the glyph's width) and C (space after
// it) widths of each character first..last of the DC's font.
TQDX_PLATFORM_API BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, ABC* widths);
TQDX_PLATFORM_API BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
TQDX_PLATFORM_API int GetTextFaceW(HDC dc, int count, LPWSTR name);
TQDX_PLATFORM_API BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                                   const INT* dx);
TQDX_PLATFORM_API BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
TQDX_PLATFORM_API int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
// Calls back once per listed family (AddFontFamily below tells which) whose
// name matches lfFaceName (all families for an empty name); the last answer
// returns.
TQDX_PLATFORM_API int EnumFontFamiliesExW(HDC dc, LOGFONTW* font, FONTENUMPROCW callback, LPARAM lParam,
                                          DWORD flags);
// The same for the families named `family` (all families for null or an
// empty name).
TQDX_PLATFORM_API int EnumFontFamiliesW(HDC dc, LPCWSTR family, FONTENUMPROCW callback, LPARAM lParam);

}  // extern "C"

namespace standin::gdi {

// One drawing call as the recorder keeps it.
struct DrawCall {
  std::string call;        // "BitBlt", "DrawTextW", ...
  HDC dc = nullptr;
  RECT rect{};             // the call's rectangle in the DC's logical units
  std::u16string text;     // for text calls
  DWORD rop = 0;           // for raster operations
  COLORREF colour = 0;     // the brush, pen or text colour
};
// Every drawing call since the platform reset (or the last clear).
TQDX_PLATFORM_API std::vector<DrawCall> DrawCalls();
TQDX_PLATFORM_API void ClearDrawCalls();

// The desktop lists the font folder's families, then the usual faces of a
// Windows machine the folder lacks (Arial, Courier New, Times New Roman),
// which the font mapper draws with the folder's face closest to each
// (DejaVu Sans, Sans Mono, Serif), then the families a test installs: a
// face (at most 31 characters; "@" first for a vertical face) and its font
// type (TRUETYPE_FONTTYPE, RASTER_FONTTYPE, DEVICE_FONTTYPE), drawn with
// the folder's fallback face unless the mapper substitutes it. A face
// listed already is not added twice. ClearFontFamilies leaves the folder's
// families alone listed; the platform reset removes the installed faces
// and lists the machine's own again.
TQDX_PLATFORM_API void AddFontFamily(std::u16string_view face, DWORD font_type);
TQDX_PLATFORM_API void ClearFontFamilies();

// How many drawing objects (stock objects left out) and memory DCs exist:
// a drawing that releases what it creates leaves both as it found them.
struct GdiCounts {
  size_t objects = 0;
  size_t memory_dcs = 0;
};
TQDX_PLATFORM_API GdiCounts LiveGdiCounts();

// The pixel at (x, y) of a top-level window's raster (window coordinates,
// 0x00RRGGBB); false for a window without a raster or a point outside.
TQDX_PLATFORM_API bool WindowPixel(HWND top_level, int x, int y, DWORD* rgb);

}  // namespace standin::gdi
