// How the standard controls draw themselves: plain shapes through the
// stand-in GDI in the system colours (GetSysColor) and the colours the
// parent gave for the control (WM_CTLCOLOR*: the brush that fills the
// background, the text colour set on the DC).
//
// Every helper draws as the window system's own painting: its drawing calls
// are not recorded (standin::gdi::UnrecordedDrawing), so the record keeps
// what the program drew. Nothing here calls the parent.
#pragma once

#include <string>
#include <string_view>

#include "platform/gdi/gdi32.h"
#include "platform/gdi/system_drawing.h"
#include "platform/user/commctrl.h"
#include "platform/user/user.h"

namespace standin::ui::controls {

// The side of a box each pixel edge of a 3-D frame takes its colour for.
enum class Edge {
  kSunken,  // a field: the light falls on its lower right (edits, lists)
  kRaised,  // a face: the light falls on its upper left (buttons, thumbs)
  kEtched,  // a groove (group boxes, etched statics)
  kThin,    // one pixel, shadow upper left and highlight lower right
};

// The window's text (empty when it has none).
std::u16string WindowText(HWND window);

// Fills a rectangle with a brush (a system colour brush included); a null
// brush fills nothing.
void FillWith(HDC dc, const RECT& rect, HBRUSH brush);
// Fills a rectangle with a system colour (COLOR_*).
void FillSystem(HDC dc, const RECT& rect, int colour);
// A one-pixel frame in a system colour.
void FrameSystem(HDC dc, const RECT& rect, int colour);
// Draws the 3-D edge along the inside of `rect` (two pixels, one for kThin)
// and returns the rectangle inside it.
RECT DrawEdgeOf(HDC dc, RECT rect, Edge edge);

// Text in `rect` with DrawTextW's `format`, on a transparent background:
// in the DC's text colour (the one the parent set), in the grey of
// disabled text when not `enabled`.
void DrawLabel(HDC dc, RECT rect, std::u16string_view text, UINT format, bool enabled);
// Where DrawLabel's text lands in `rect` (the box its lines cover).
RECT LabelBounds(HDC dc, const RECT& rect, std::u16string_view text, UINT format);
// Text on the selection: the rectangle filled with the highlight colour,
// the text in the highlight text colour.
void DrawSelectedLabel(HDC dc, const RECT& rect, std::u16string_view text, UINT format);
// The dotted focus rectangle.
void DrawFocus(HDC dc, const RECT& rect);

// The box of a check box (its state BST_*), the circle of a radio button,
// the face of a push button (its edge, pressed or not, with the dark
// outline of the default button) and an arrow (a small filled triangle
// pointing up, down, left or right) centred in `rect`.
void DrawCheckBox(HDC dc, const RECT& box, UINT check, bool enabled, bool pushed);
void DrawRadio(HDC dc, const RECT& box, bool checked, bool enabled, bool pushed);
RECT DrawPushFace(HDC dc, RECT rect, bool pushed, bool default_button);
enum class Arrow { kUp, kDown, kLeft, kRight };
void DrawArrow(HDC dc, const RECT& rect, Arrow arrow, bool enabled);
// A push-button face with an arrow in it (scroll arrows, combo buttons).
void DrawArrowButton(HDC dc, const RECT& rect, Arrow arrow, bool enabled, bool pushed);

// A bitmap and an icon at their own size in `rect`: at its top left, or
// centred in it. A null handle draws nothing.
void DrawBitmapIn(HDC dc, const RECT& rect, HBITMAP bitmap, bool centre);
void DrawIconIn(HDC dc, const RECT& rect, HICON icon, bool centre);

// Picture `index` of an image list centred in `box` (ILD_TRANSPARENT); a
// null list or a negative index draws nothing.
void DrawListImage(HDC dc, HIMAGELIST list, int index, const RECT& box);

// A scroll bar's parts along its length: an arrow button at each end, the
// track between them and the thumb on the track (thumb 0: none).
struct ScrollBarParts {
  int length = 0;
  int arrow = 0;
  int track = 0;  // between the arrows
  int thumb_start = 0;
  int thumb = 0;
};
// The range, page and the position the thumb shows.
struct ScrollValues {
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
};
// Where the parts of a bar `length` pixels long lie; a range of one value
// or less, or `no_thumb`, gives no thumb, and so does a track too short
// for it.
ScrollBarParts LayScrollBar(int length, bool vertical, const ScrollValues& values, bool no_thumb);
// The largest position of the values: the page ends at the range's end.
int LastScrollPos(const ScrollValues& values);
// Draws a bar in `rect`: the track in `track`, the arrow buttons (their
// arrows grey when not enabled), the thumb as a raised face.
void DrawScrollBar(HDC dc, const RECT& rect, bool vertical, const ScrollBarParts& parts, HBRUSH track,
                   bool first_arrow, bool last_arrow);

// The window's non-client area as its styles give it, drawn on its window
// DC: the frame (WS_BORDER, a dialog or sizing frame), WS_EX_CLIENTEDGE and
// WS_EX_STATICEDGE, the caption bar with the window's text, and the
// window's own scroll bars (WS_VSCROLL, WS_HSCROLL) with the box where
// they meet.
void DrawNonClient(HWND window);

}  // namespace standin::ui::controls
