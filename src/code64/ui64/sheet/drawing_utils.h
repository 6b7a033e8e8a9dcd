// Small drawing services the control painters share: message crackers, text
// measuring, a device context for drawing into a control, solid rectangles
// and the face of owner-drawn buttons, slider arrows and step buttons.
//
// While the context's current paint DC (SheetEngineState::paint_dc) is set,
// GetControlDC hands it out instead of fetching a DC of the window, and
// ReleaseControlDC releases nothing.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/gdi/gdi32.h"
#include "platform/user/user.h"

// The notification code of a WM_COMMAND message: the high word of wParam.
uint16_t GetHighWord(WPARAM wparam, LPARAM lparam);

// 1 when the scroll bar that sent WM_HSCROLL or WM_VSCROLL (lParam) is the
// control's own window, else 0.
int IsScrollFromControl(WPARAM ignored, LPARAM lparam, HWND control_window);

// The extent of the text over its whole length; for a null text the
// average character width and the height of the DC's font.
void MeasureText(HDC dc, const WCHAR* text, SIZE* size);

// A DC to draw into the control: the current paint DC while one is set,
// else the window's own DC clipped to its client rectangle.
HDC GetControlDC(DriverContext* context, HWND window);
// Gives a DC of GetControlDC back; nothing while a paint DC is set.
void ReleaseControlDC(DriverContext* context, HWND window, HDC dc);

// Characters of a control's label with its terminator.
inline constexpr int kControlLabelChars = 256;
// The label a control text id stands for, into `label` (room for
// kControlLabelChars): "..." for 0, nothing for kNoCaption (0xFFFF), else
// the id's resource string.
void LoadControlLabel(DriverContext* context, uint16_t text_id, WCHAR* label);

// The system colours (COLOR_* indexes) an owner-drawn entry is painted in:
// the button face behind grey text while the control is greyed, the
// highlight colours when the entry is selected, else the window colour
// behind menu text. Every owner-drawn list of the sheets and feature pages
// paints by it.
struct EntryColours {
  int background;
  int foreground;
};
EntryColours OwnerDrawColours(bool greyed, bool selected);

// Fills and frames the rectangle in one colour; the DC's objects are put
// back afterwards.
void FillSolidRect(HDC dc, const RECT* rect, COLORREF colour);

// Face styles of DrawControlFace: the low four bits choose the border; with
// corner glyphs, bits 0x30 pick the left half's bitmap and bits 0xC0 the
// right half's.
inline constexpr uint32_t kFaceBorderMask = 0x0F;
inline constexpr uint32_t kFaceBorder3d = 2;
inline constexpr uint32_t kFaceCornerGlyphs = 4;
inline constexpr uint32_t kFaceLeftGlyphMask = 0x30;
inline constexpr uint32_t kFaceRightGlyphMask = 0xC0;
// The corner glyph bitmaps.
inline constexpr uint16_t kFaceGlyphBitmapA = 220;
inline constexpr uint16_t kFaceGlyphBitmapB = 221;
inline constexpr uint16_t kFaceGlyphBitmapC = 222;

// Paints an owner-drawn control's face into the rectangle: the button-face
// fill framed in the DC's pen, the border or corner glyphs of the style,
// and, when a window is given, the label of the context's control text id
// (0 "...", 0xFFFF none, else a resource string; "<" and ">" are drawn as
// triangles), embossed while the window is disabled; the focus rectangle
// when focused. The label's width in pixels, 0 when no label was drawn.
int DrawControlFace(DriverContext* context, PageDescriptor* page, DialogItem* control, HWND window, HDC dc,
                    const RECT* rect, uint32_t style, int pressed, int focused);
