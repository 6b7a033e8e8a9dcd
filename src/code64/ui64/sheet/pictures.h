// Pictures of the property sheets: bitmaps and icons of the two resource
// modules and of bitmap files, placed in a control by the placement table
// and drawn with a transparent key colour over the page background (a solid
// colour, the visual-style tab pane or what the target already shows),
// colour-adjusted for the colour settings, and composed off screen when a
// preview is made of several layers.
//
// The key colour of a bitmap with a colour table is the colour of its
// bottom-left pixel for 4 bits per pixel, else 0x3300CC (red 0xCC, blue
// 0x33). A bitmap without a colour table (more than 8 bits per pixel) has no
// key colour and is drawn opaque.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/gdi/gdi32.h"
#include "platform/user/user.h"

// Placement flags: the placement table's row ORed with the caller's.
inline constexpr uint32_t kPictureOverDrawn = 0x0001;   // transparent parts show the target
inline constexpr uint32_t kPictureBackground = 0x0002;  // own size at the area's top-left
inline constexpr uint32_t kPictureOpaque = 0x0004;      // copied without transparency
inline constexpr uint32_t kPictureCentreX = 0x0010;
inline constexpr uint32_t kPictureRight = 0x0020;
inline constexpr uint32_t kPictureCentreY = 0x0040;
inline constexpr uint32_t kPictureBottom = 0x0080;
inline constexpr uint32_t kPictureAnd = 0x2000;         // SRCAND
inline constexpr uint32_t kPictureMergePaint = 0x4000;  // MERGEPAINT
inline constexpr uint32_t kPictureCentred = kPictureCentreX | kPictureCentreY;

// The key colour of bitmaps of 8 bits per pixel (and of 1-bit ones).
inline constexpr COLORREF kPictureKeyColour = 0x3300CC;

// Which resource module holds a bitmap: a row covers first..last; the first
// row that holds an id decides.
struct BitmapModuleRow {
  int32_t first_id;  // 0 ends the table
  int32_t last_id;
  int32_t module;  // kBitmapNeutralModule or kBitmapLanguageModule
};
inline constexpr int32_t kBitmapLanguageModule = 0;
inline constexpr int32_t kBitmapNeutralModule = 1;
const BitmapModuleRow* GetBitmapModuleTable(int* count = nullptr);
// The module of a bitmap id, -1 when no row holds it.
int32_t FindBitmapModule(uint32_t bitmap_id);

// A packed device-independent bitmap (info header, colour table, rows) as
// found in a resource, checked: 40-byte header, one plane, 1, 4, 8, 24 or
// 32 bits, no compression, sides of 1-32767, every byte inside the data.
struct PackedDib {
  const BITMAPINFOHEADER* header = nullptr;
  const RGBQUAD* colours = nullptr;  // `colour_count` entries
  int colour_count = 0;              // 0 above 8 bits per pixel
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;  // rows of the picture (an icon's colour rows)
  int bits = 0;
  bool top_down = false;
  size_t stride = 0;
};
// Checks `size` bytes at `data`; `icon` for the icon layout (the header's
// height counts the colour rows and the 1-bit mask rows after them).
bool ReadPackedDib(const void* data, size_t size, bool icon, PackedDib* dib);

// The icon of that id from the language module drawn at (x, y); nothing
// when the DC, the module or the icon is missing.
void DrawResourceIcon(DriverContext* context, HDC dc, int x, int y, uint16_t icon_id);
// The icon of that id from the language module at the top-left corner of
// the window.
void DrawWindowIcon(DriverContext* context, HWND window, uint16_t icon_id);

// The bitmap from the module the module table names, or null (an id no row
// holds, a module that cannot be loaded, a missing bitmap). The caller
// deletes it.
HBITMAP LoadResourceBitmap(DriverContext* context, uint16_t bitmap_id);
// A bitmap of the neutral module by name, or null.
HBITMAP LoadNamedBitmap(DriverContext* context, const WCHAR* name);
// The checked resource data of a bitmap, from the module the module table
// names; false when there is none. The data stays the module's.
bool FindBitmapResource(DriverContext* context, uint16_t bitmap_id, PackedDib* dib);

// Wide paths of bitmap files are at most this many characters; longer ones
// are refused.
inline constexpr size_t kMaxBitmapPathChars = MAX_PATH - 1;
// Opens a bitmap file for reading: 1, with the open handle in *file (the
// caller closes it), when the file opens and its info-header size is 40;
// else 0 with the file closed and *file INVALID_HANDLE_VALUE.
int OpenBmpFile(const WCHAR* path, HANDLE* file);
// 1 when the file opens as a bitmap file LoadBitmapFile accepts.
int CanOpenBmpFile(const WCHAR* path);
// The bitmap of a file, or null with width and height 0. The file must
// begin with "BM", have a 40-byte info header of one plane, 1, 4, 8, 24 or
// 32 bits, no compression, a positive height, and its colour table and rows
// inside the file; the rows are read from the file's pixel offset.
HBITMAP LoadBitmapFile(const WCHAR* path, int* width, int* height);

// Places an image by the placement table inside the window's client area,
// or inside `area` (then centred), and draws it into the control's DC (the
// context's paint DC, or its drawing DC when there is no window).
void DrawPreviewPicture(DriverContext* context, PageDescriptor* page, DialogItem* control, HWND window,
                        const RECT* area, uint16_t image_id, uint32_t flags, int into_supplied_dc);
// Draws one picture at the point (x, y) of the area. `picture` is a
// resource bitmap id (1-0xFFFF), a pointer to a wide file path whose second
// character is ':', a pointer to a bitmap name, or 0 for the bitmap handed
// over in the context (taken out of it and deleted after drawing).
void DrawPictureBitmap(DriverContext* context, PageDescriptor* page, DialogItem* control, HDC dc, const RECT* area,
                       int x, int y, uintptr_t picture, uint32_t flags, int into_supplied_dc);
// A colour-adjusted resource bitmap drawn as the background picture over
// what the target shows; nothing when flags is 0.
void DrawAdjustedBackground(DriverContext* context, HDC dc, const RECT* area, int x, int y, uint16_t bitmap_id,
                            uint32_t flags);

// Hands a bitmap to the next drawing of picture 0, which deletes it; a
// bitmap handed earlier and not drawn is deleted.
void HandOverPreviewBitmap(DriverContext* context, HBITMAP bitmap);
// The six colour adjustments as their items hold them (brightness,
// contrast, saturation, red, green, blue; 0 neutral).
void SetPreviewColorAdjustment(DriverContext* context, const int32_t values[6]);
// The next picture DrawPreviewPicture places is the colour-adjusted
// background (DrawAdjustedBackground); the mark goes with that drawing.
void MarkAdjustedBackground(DriverContext* context);

// Layered previews: every drawing between the two calls goes into one
// off-screen buffer, which the flush copies into the rectangle (or the
// window's client area), scaled from the background picture's size when one
// was drawn.
void BeginPreviewBuffer(DriverContext* context);
void FlushPreviewBuffer(DriverContext* context, HWND window, const RECT* rectangle);

// A colour (0x00BBGGRR) through the context's brightness, contrast,
// saturation and colour offsets; grey makes it a grey of its brightness.
COLORREF AdjustPreviewColor(DriverContext* context, COLORREF colour, int grey);

// With a null DC: non-null when the display is palette-based. On a
// true-colour display nothing else is done and null is returned; index -1
// selects and realises a palette of the 256 stored entries in the DC and
// returns the palette selected before; index 0-255 stores the colour.
HPALETTE UsePreviewPalette(HDC dc, int32_t index, COLORREF colour);

// comctl32's version as major * 100 + minor; 0 when it cannot be asked.
int GetCommonControlsVersion();
