// Pixels, shapes and raster operations on window rasters and bitmaps.
//
// A raster operation combines pattern P (the brush), source S and
// destination D bit by bit: bit n of the operation's index (bits 16..23 of
// the code) is the result for P S D with n = P*4 + S*2 + D. A pen's binary
// operation (SetROP2) does the same over P and D with index rop2 - 1 and
// n = P*2 + D. Between a one-bit bitmap and a colour DC the text and
// background colours translate: a 0 bit is the destination DC's text colour
// and a 1 bit its background colour; a colour equal to the source DC's
// background colour becomes a 1 bit and any other colour a 0 bit.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/gdi32_internal.h"

namespace standin::gdi::win {

namespace {

// Draws lines, shapes, fills and block transfers into bitmaps by combining pen, brush, source and
// destination pixels. An entry point normally calls BeginCall, which takes the lock and resolves
// the DC and its target, then resolves pen or brush, records the call with Note and paints. Areas
// go through PatternRect and lines through PenLine and PenPixel, which clip in logical coordinates
// and add the target's shift to reach bitmap pixels. Between BeginPath and EndPath the same
// drawing lands on a separate canvas, whose outline StrokePath later draws on the real surface.
constexpr int kMaxPolygonPoints = 65536;

// Ors together one term for each set bit of the index, working on all colour bits at once. For
// 0x5A the set bits 1, 3, 4 and 6 are the cases where P and D differ, giving P xor D. The
// complements also set the top byte, hence the final mask.
DWORD Ternary(BYTE index, DWORD p, DWORD s, DWORD d) {
  DWORD result = 0;
  for (int n = 0; n < 8; ++n) {
    if (((index >> n) & 1) == 0) continue;
    result |= ((n & 4) ? p : ~p) & ((n & 2) ? s : ~s) & ((n & 1) ? d : ~d);
  }
  return result & 0xFFFFFF;
}

// Works like Ternary with four cases. R2_COPYPEN is 13, so the index is 12, bits 2 and 3, and the
// result is P. R2_NOT is 6, index 5, bits 0 and 2, and the result is the inverse of D.
DWORD Binary(int rop2, DWORD p, DWORD d) {
  const int index = rop2 - 1;
  DWORD result = 0;
  for (int n = 0; n < 4; ++n) {
    if (((index >> n) & 1) == 0) continue;
    result |= ((n & 2) ? p : ~p) & ((n & 1) ? d : ~d);
  }
  return result & 0xFFFFFF;
}

BYTE RopIndex(DWORD rop) { return static_cast<BYTE>(rop >> 16); }
// Compares the result bits for S = 1 (2, 3, 6, 7) with those for S = 0 (0, 1, 4, 5); if they
// match, the source has no effect. 0xF0 gives 0x30 on both sides, so no source; 0xCC gives 0x33
// against 0.
bool UsesSource(BYTE index) { return ((index >> 2) & 0x33) != (index & 0x33); }

// What a brush paints at a logical point.
struct Paint {
  bool none = false;
  DWORD rgb = 0;
  std::shared_ptr<Bitmap> pattern;
  DWORD fore = 0;  // a one-bit pattern's 0 and 1 colours
  DWORD back = 0xFFFFFF;

  DWORD At(int x, int y) const {
    if (pattern == nullptr) return rgb;
    // The second remainder keeps negative coordinates in range: with width 8, x = -1 gives -1,
    // then 7. The pattern is anchored at the logical origin, so adjoining fills line up.
    const int px = ((x % pattern->width) + pattern->width) % pattern->width;
    const int py = ((y % pattern->height) + pattern->height) % pattern->height;
    if (pattern->bpp == 1 && !pattern->dib) return pattern->Raw(px, py) ? back : fore;
    return pattern->Rgb(px, py);
  }
};

// A brush handle: one of ours, a system colour brush, or a system colour
// index plus one (as window classes give them).
Paint PaintOf(const DcRecord& dc, HGDIOBJ handle) {
  Paint paint;
  paint.fore = ToRgb(dc, dc.text);
  paint.back = ToRgb(dc, dc.background);
  // Text and background colours are resolved beforehand because a one-bit pattern takes its two
  // colours from the DC, not from the brush.
  if (const Object* brush = FindObject(handle); brush != nullptr && brush->kind == Kind::kBrush) {
    paint.none = brush->style == BS_NULL;
    paint.rgb = ToRgb(dc, brush->dc_colour ? dc.dc_brush : brush->colour);
    paint.pattern = brush->pattern;
    return paint;
  }
  const auto value = reinterpret_cast<uintptr_t>(handle);
  // System colour indices 0 to 30 are tried, so a handle of value 6 means colour 5. A handle that
  // matches nothing paints nothing.
  for (int i = 0; i < 31; ++i) {
    if (handle == GetSysColorBrush(i) || value == uintptr_t(i + 1)) {
      paint.rgb = ToRgb(dc, GetSysColor(i));
      return paint;
    }
  }
  paint.none = true;
  return paint;
}

struct Pen {
  bool none = true;
  DWORD rgb = 0;
  int width = 1;
};

Pen PenOf(const DcRecord& dc) {
  Pen pen;
  const Object* object = FindObject(dc.pen);
  // A missing object, one that is not a pen, or a null pen returns the default Pen, whose none
  // flag callers test before drawing.
  if (object == nullptr || object->kind != Kind::kPen || object->style == PS_NULL) return pen;
  pen.none = false;
  pen.rgb = ToRgb(dc, object->dc_colour ? dc.dc_pen : object->colour);
  pen.width = object->width;
  return pen;
}

// The value a destination pixel reads as in a raster operation: on a
// one-bit bitmap black or white.
DWORD Snap(const Bitmap& bitmap, DWORD rgb) {
  // Bitmaps of up to 8 bits a pixel hold table entries, so the colour is swapped for its nearest
  // entry before the bitwise operation; deeper ones take it as it is.
  return bitmap.bpp <= 8 ? bitmap.colours[bitmap.Nearest(rgb)] : rgb;
}

// Puts the corners in order, so a negative width works: x = 10 with width -4 covers 6 up to but
// not including 10.
RECT Normal(int left, int top, int right, int bottom) {
  return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// Every area fill ends here. Each visible pixel is combined under the operation with a source of
// 0, so callers must pass an index that does not depend on S.
void PatternRect(const Target& target, const RECT& rect, BYTE index, const Paint& paint) {
  RECT area;
  if (!IntersectRect(&area, &rect, &target.include)) return;
  Bitmap& bitmap = *target.bitmap;
  // A solid brush copied needs neither the destination nor the pattern.
  const bool solid_copy = index == RopIndex(PATCOPY) && paint.pattern == nullptr;
  // The raw pixel value is worked out once for the whole rectangle, so the plain fill below only
  // stores it.
  const DWORD solid = solid_copy ? bitmap.Nearest(Snap(bitmap, paint.rgb)) : 0;
  // The holes of the visible area that cross the row, found once a row.
  std::vector<RECT> holes;
  for (int y = area.top; y < area.bottom; ++y) {
    holes.clear();
    for (const RECT& hole : target.exclude) {
      // Edges are half-open like the rectangles themselves: a hole ending at row 20 no longer
      // hides row 20.
      if (y >= hole.top && y < hole.bottom && hole.left < area.right && hole.right > area.left) holes.push_back(hole);
    }
    for (int x = area.left; x < area.right; ++x) {
      bool hidden = false;
      for (const RECT& hole : holes) {
        if (x >= hole.left && x < hole.right) {
          hidden = true;
          break;
        }
      }
      if (hidden) continue;
      const int bx = x + target.shift.x;
      const int by = y + target.shift.y;
      if (solid_copy) {
        bitmap.SetRaw(bx, by, solid);
        continue;
      }
      // The brush is sampled at the logical point, before the shift, so its pattern stays fixed to
      // the DC's origin wherever that lies in the bitmap.
      const DWORD p = Snap(bitmap, paint.At(x, y));
      bitmap.SetRgb(bx, by, Ternary(index, p, 0, bitmap.Rgb(bx, by)));
    }
  }
}

void PenPixel(const Target& target, int x, int y, const Pen& pen, int rop2) {
  // The pen is a square around the point. Width 3 covers offsets -1 to 1; an even width has its
  // extra pixel to the left and above, so width 2 covers -1 and 0.
  const int from = -(pen.width / 2);
  for (int dy = from; dy < from + pen.width; ++dy) {
    for (int dx = from; dx < from + pen.width; ++dx) {
      const int px = x + dx;
      const int py = y + dy;
      if (!target.Visible(px, py)) continue;
      Bitmap& bitmap = *target.bitmap;
      const int bx = px + target.shift.x;
      const int by = py + target.shift.y;
      bitmap.SetRgb(bx, by, Binary(rop2, Snap(bitmap, pen.rgb), bitmap.Rgb(bx, by)));
    }
  }
}

// A line from (x0, y0) up to but not including (x1, y1): one pixel per step
// along the longer axis, the other coordinate rounded. Only the steps that
// can reach the target are visited.
void PenLine(const Target& target, int x0, int y0, int x1, int y1, const Pen& pen, int rop2) {
  // The differences are taken in 64 bits because two int coordinates can lie further apart than an
  // int holds.
  const int64_t dx = int64_t(x1) - x0;
  const int64_t dy = int64_t(y1) - y0;
  const int64_t major = std::max(std::abs(dx), std::abs(dy));
  if (major == 0) return;
  const bool along_x = std::abs(dx) >= std::abs(dy);
  const int64_t step = along_x ? (dx > 0 ? 1 : -1) : (dy > 0 ? 1 : -1);
  const int64_t minor_span = along_x ? dy : dx;
  // The steps whose major coordinate lies within the target, pen included.
  const int64_t reach = pen.width;
  const int64_t low = along_x ? target.include.left - reach : target.include.top - reach;
  const int64_t high = along_x ? target.include.right + reach : target.include.bottom + reach;
  const int64_t start = along_x ? x0 : y0;
  // Converts the range low to high into step numbers. For x from -1000 to 1000 on a target of 0 to
  // 100 with pen width 1, the range is -1 to 101, so steps 999 to 1101 are visited instead of
  // 2000.
  int64_t first = step > 0 ? low - start : start - high;
  int64_t last = step > 0 ? high - start : start - low;
  first = std::max<int64_t>(first, 0);
  // Step number major would be the end point, which the line leaves out.
  last = std::min<int64_t>(last, major - 1);
  for (int64_t k = first; k <= last; ++k) {
    const int64_t twice = 2 * k * minor_span;
    // Rounds k * minor_span / major to the nearest integer, with halves going to the larger
    // coordinate for either sign: 0.5 gives 1 and -0.5 gives 0. A line from (0, 0) to (4, 2) thus
    // visits (0, 0), (1, 1), (2, 1) and (3, 2).
    const int64_t minor = twice >= 0 ? (twice + major) / (2 * major) : -((-twice + major - 1) / (2 * major));
    const int64_t x = along_x ? x0 + k * step : x0 + minor;
    const int64_t y = along_x ? y0 + minor : y0 + k * step;
    PenPixel(target, int(x), int(y), pen, rop2);
  }
}

void Frame(const Target& target, const RECT& rect, int thickness, const Paint& paint, BYTE index) {
  // The thickness is held to half the box, rounded up, so a box 5 pixels high takes at most 3. An
  // empty rectangle gives 0 or less and draws nothing.
  const int t = std::min({thickness, int((rect.right - rect.left + 1) / 2), int((rect.bottom - rect.top + 1) / 2)});
  if (t <= 0) return;
  PatternRect(target, RECT{rect.left, rect.top, rect.right, rect.top + t}, index, paint);
  PatternRect(target, RECT{rect.left, rect.bottom - t, rect.right, rect.bottom}, index, paint);
  // The side strips leave out the rows of the top and bottom strips. Painting a corner from both
  // would undo it under an inverting operation.
  PatternRect(target, RECT{rect.left, rect.top + t, rect.left + t, rect.bottom - t}, index, paint);
  PatternRect(target, RECT{rect.right - t, rect.top + t, rect.right, rect.bottom - t}, index, paint);
}

// Entry points record before they check for a target, so a call that ends up painting nothing is
// still noted. The Call argument is not read, but its guard is held by the caller while Record
// runs.
void Note(const Call& call, HDC dc, const char* name, const RECT& rect, DWORD rop, COLORREF colour) {
  (void)call;
  DrawCall entry;
  entry.call = name;
  entry.dc = dc;
  entry.rect = rect;
  entry.rop = rop;
  entry.colour = colour;
  Record(std::move(entry));
}

COLORREF BrushColour(const DcRecord& dc, HGDIOBJ brush) { return RgbToColorref(PaintOf(dc, brush).rgb); }

}  // namespace

// Resolves the DC under the lock but leaves target and surface empty, for work that needs the DC's
// state and no pixels.
std::optional<Call> BeginMeasure(HDC dc) {
  const auto view = ViewOfWindowDc(dc);
  Call call{Guard(), nullptr, std::nullopt, std::nullopt};
  call.dc = DcFor(dc, view);
  if (call.dc == nullptr) return std::nullopt;
  return call;
}

std::optional<Call> BeginCall(HDC dc) {
  // The view is looked up before Guard() is taken; StretchBlt keeps the same order for its source
  // DC.
  const auto view = ViewOfWindowDc(dc);
  Call call{Guard(), nullptr, std::nullopt, std::nullopt};
  call.dc = DcFor(dc, view);
  if (call.dc == nullptr) return std::nullopt;
  call.target = TargetOf(dc, view);
  // Kept before the canvas is swapped in, so GetPixel can still read the real surface while a path
  // is open.
  call.surface = call.target;
  // While a path is recorded the DC draws into the path's canvas.
  if (call.dc->path_open && call.target) {
    const std::shared_ptr<Bitmap>& canvas = call.dc->path;
    // The canvas is used with the target's shift and clipping, so it must have the same size as
    // the bitmap. If the size has changed, or there is no canvas, the target is dropped and
    // drawing does nothing.
    if (canvas != nullptr && canvas->width == call.target->bitmap->width &&
        canvas->height == call.target->bitmap->height) {
      call.target->bitmap = canvas;
    } else {
      call.target.reset();
    }
  }
  return call;
}

void Plot(const Target& target, int x, int y, DWORD rgb) {
  if (!target.Visible(x, y)) return;
  target.bitmap->SetRgb(x + target.shift.x, y + target.shift.y, rgb);
}

void FillSolid(const Target& target, const RECT& rect, DWORD rgb) {
  Paint paint;
  paint.rgb = rgb;
  // PATCOPY with no pattern takes PatternRect's solid route, where the destination is not read.
  PatternRect(target, rect, RopIndex(PATCOPY), paint);
}

}  // namespace standin::gdi::win

using namespace standin::gdi::win;

extern "C" {

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  auto call = BeginCall(dc);
  if (!call) return CLR_INVALID;
  const DWORD rgb = ToRgb(*call->dc, colour);
  Note(*call, dc, "SetPixel", RECT{x, y, x + 1, y + 1}, 0, colour);
  if (!call->target || !call->target->Visible(x, y)) return CLR_INVALID;
  const Bitmap& bitmap = *call->target->bitmap;
  Plot(*call->target, x, y, rgb);
  // Returns the colour as the bitmap can hold it, which on a bitmap with a colour table may differ
  // from the one asked for.
  return RgbToColorref(Snap(bitmap, rgb));
}

COLORREF GetPixel(HDC dc, int x, int y) {
  auto call = BeginCall(dc);
  if (!call || !call->surface || !call->surface->Visible(x, y)) return CLR_INVALID;
  return RgbToColorref(call->surface->bitmap->Rgb(x + call->surface->shift.x, y + call->surface->shift.y));
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  if (previous != nullptr) *previous = call->dc->position;
  call->dc->position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  // The line starts at the DC's position and moves it to the end point, even with a null pen or no
  // target. The end pixel is not drawn, so a following LineTo begins with it.
  const POINT from = call->dc->position;
  const Pen pen = PenOf(*call->dc);
  Note(*call, dc, "LineTo", RECT{from.x, from.y, x, y}, DWORD(call->dc->rop2), RgbToColorref(pen.rgb));
  if (call->target && !pen.none) PenLine(*call->target, from.x, from.y, x, y, pen, call->dc->rop2);
  call->dc->position = POINT{x, y};
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  const RECT box = Normal(left, top, right, bottom);
  const Pen pen = PenOf(*call->dc);
  const Paint paint = PaintOf(*call->dc, call->dc->brush);
  Note(*call, dc, "Rectangle", box, 0, RgbToColorref(paint.rgb));
  if (!call->target) return TRUE;
  RECT inside = box;
  // The fill stays inside the outline: with pen width 1 a box from 0 to 10 is filled from 1 to 9
  // and framed on pixels 0 and 9.
  if (!pen.none) InflateRect(&inside, -pen.width, -pen.width);
  if (!paint.none) PatternRect(*call->target, inside, RopIndex(PATCOPY), paint);
  if (!pen.none) {
    Paint border;
    border.rgb = pen.rgb;
    Frame(*call->target, box, pen.width, border, RopIndex(PATCOPY));
  }
  return TRUE;
}

// Filled by the alternate rule: a pixel is inside when its centre lies
// left of an odd number of edges crossing its row; then outlined.
BOOL Polygon(HDC dc, const POINT* points, int count) {
  // The point limit bounds the work, since each row below goes through all the edges.
  if (points == nullptr || count < 2 || count > kMaxPolygonPoints) return FALSE;
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  RECT bounds{points[0].x, points[0].y, points[0].x, points[0].y};
  for (int i = 1; i < count; ++i) {
    bounds.left = std::min(bounds.left, points[i].x);
    bounds.top = std::min(bounds.top, points[i].y);
    bounds.right = std::max(bounds.right, points[i].x);
    bounds.bottom = std::max(bounds.bottom, points[i].y);
  }
  const Pen pen = PenOf(*call->dc);
  const Paint paint = PaintOf(*call->dc, call->dc->brush);
  Note(*call, dc, "Polygon", bounds, 0, RgbToColorref(paint.rgb));
  if (!call->target) return TRUE;
  const Target& target = *call->target;
  if (!paint.none) {
    // Only rows that are both in the polygon and on the target are scanned.
    const int top = std::max(bounds.top, target.include.top);
    const int bottom = std::min(bounds.bottom, target.include.bottom);
    std::vector<double> crossings;
    for (int y = top; y < bottom; ++y) {
      const double cy = y + 0.5;
      crossings.clear();
      for (int i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        // Vertices are integers and cy ends in .5, so no vertex lies on the scan line. A
        // horizontal edge has both ends on one side and is skipped, which also keeps the division
        // below from having a zero divisor.
        if ((a.y <= cy) == (b.y <= cy)) continue;
        crossings.push_back(a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y));
      }
      std::sort(crossings.begin(), crossings.end());
      for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        // Gives the first pixel whose centre is at or right of the crossing. Crossings at 2.3 and
        // 5.7 give 2 and 6, so pixels 2 to 5 are filled, and two polygons sharing an edge do not
        // both paint a pixel on it.
        const int from = int(std::ceil(crossings[k] - 0.5));
        const int to = int(std::ceil(crossings[k + 1] - 0.5));
        PatternRect(target, RECT{from, y, to, y + 1}, RopIndex(PATCOPY), paint);
      }
    }
  }
  if (!pen.none) {
    for (int i = 0; i < count; ++i) {
      const POINT& a = points[i];
      // The remainder joins the last point to the first, closing the outline.
      const POINT& b = points[(i + 1) % count];
      PenLine(target, a.x, a.y, b.x, b.y, pen, call->dc->rop2);
    }
  }
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (rect == nullptr) return 0;
  auto call = BeginCall(dc);
  if (!call) return 0;
  const Paint paint = PaintOf(*call->dc, brush);
  // Tells a handle that names nothing, which fails, from a null brush, which is a real object and
  // succeeds without painting.
  if (paint.none && FindObject(brush) == nullptr) return 0;
  Note(*call, dc, "FillRect", *rect, PATCOPY, BrushColour(*call->dc, brush));
  if (call->target && !paint.none) PatternRect(*call->target, *rect, RopIndex(PATCOPY), paint);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (rect == nullptr) return 0;
  auto call = BeginCall(dc);
  if (!call) return 0;
  const Paint paint = PaintOf(*call->dc, brush);
  Note(*call, dc, "FrameRect", *rect, PATCOPY, BrushColour(*call->dc, brush));
  // The frame is one pixel thick and drawn with the brush given; the DC's pen plays no part.
  if (call->target && !paint.none) Frame(*call->target, *rect, 1, paint, RopIndex(PATCOPY));
  return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
  if (rect == nullptr) return FALSE;
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  Note(*call, dc, "InvertRect", *rect, DSTINVERT, 0);
  // DSTINVERT's index 0x55 gives the inverse of D whatever P is, so an empty Paint will do.
  if (call->target) PatternRect(*call->target, *rect, RopIndex(DSTINVERT), Paint{});
  return TRUE;
}

// The dotted frame drawn by inverting every other pixel, so that drawing it
// twice takes it away.
BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (rect == nullptr) return FALSE;
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  Note(*call, dc, "DrawFocusRect", *rect, PATINVERT, 0);
  if (!call->target || IsRectEmpty(rect)) return TRUE;
  Paint dots;
  // A 2 by 2 checkerboard: xor with white inverts a pixel and xor with black leaves it, so the two
  // pixels not set must read as 0. Being 32 bits deep, it bypasses the text and background colours
  // that one-bit patterns take.
  dots.pattern = MakeBitmap(2, 2, 32, false);
  dots.pattern->SetRaw(0, 0, 0xFFFFFF);
  dots.pattern->SetRaw(1, 1, 0xFFFFFF);
  Frame(*call->target, *rect, 1, dots, RopIndex(PATINVERT));
  return TRUE;
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop) {
  const BYTE index = RopIndex(rop);
  // No source is given here and PatternRect would use 0 for it, so an operation that depends on
  // one is refused.
  if (UsesSource(index)) return FALSE;
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  const RECT box = Normal(x, y, x + width, y + height);
  const Paint paint = PaintOf(*call->dc, call->dc->brush);
  Note(*call, dc, "PatBlt", box, rop, RgbToColorref(paint.rgb));
  if (call->target) PatternRect(*call->target, box, index, paint);
  return TRUE;
}

// Each destination pixel takes the source pixel under its centre; a width or
// height whose sign differs between source and destination mirrors.
BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, int swidth, int sheight,
                DWORD rop) {
  const BYTE index = RopIndex(rop);
  if (!UsesSource(index)) return PatBlt(dc, x, y, width, height, rop);
  // Fetched before BeginCall takes the lock, in the order BeginCall itself uses.
  const auto source_view = ViewOfWindowDc(source);
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  const DcRecord* from = DcFor(source, source_view);
  if (from == nullptr || swidth == 0 || sheight == 0) return FALSE;
  // Taken straight from TargetOf, so an open path on the source DC does not put its canvas in
  // place of the real pixels.
  const std::optional<Target> source_target = TargetOf(source, source_view);
  const RECT box = Normal(x, y, x + width, y + height);
  const Paint paint = PaintOf(*call->dc, call->dc->brush);
  // BitBlt comes through here with equal sizes and is therefore recorded under its own name.
  Note(*call, dc, width == swidth && height == sheight ? "BitBlt" : "StretchBlt", box, rop,
       RgbToColorref(paint.rgb));
  if (!call->target || !source_target) return TRUE;
  const Target& target = *call->target;
  const Bitmap& src = *source_target->bitmap;
  Bitmap& dst = *target.bitmap;
  const int64_t dw = box.right - box.left;
  const int64_t dh = box.bottom - box.top;
  const int64_t nsw = std::abs(int64_t(swidth));
  const int64_t nsh = std::abs(int64_t(sheight));
  // A negative size runs back from the start: sx = 10 with swidth = -4 covers source columns 6 to
  // 9. Mirroring is left to the flip flags.
  const int64_t sx0 = std::min(int64_t(sx), int64_t(sx) + swidth);
  const int64_t sy0 = std::min(int64_t(sy), int64_t(sy) + sheight);
  const bool flip_x = (width < 0) != (swidth < 0);
  const bool flip_y = (height < 0) != (sheight < 0);
  RECT area;
  // A non-empty intersection means the box has width and height, so the divisions by dw and dh
  // below cannot be by zero.
  if (!IntersectRect(&area, &box, &target.include)) return TRUE;
  const bool mono_source = src.bpp == 1 && !src.dib;
  const bool mono_dest = dst.bpp == 1 && !dst.dib;
  const DWORD text = ToRgb(*call->dc, call->dc->text);
  const DWORD background = ToRgb(*call->dc, call->dc->background);
  const DWORD source_background = ToRgb(*from, from->background);
  // Does the combining and writing for one logical pixel; both the direct route and the delayed
  // one use it.
  const auto put = [&](int px, int py, DWORD s) {
    const int bx = px + target.shift.x;
    const int by = py + target.shift.y;
    const DWORD p = Snap(dst, paint.At(px, py));
    dst.SetRgb(bx, by, Ternary(index, p, s, dst.Rgb(bx, by)));
  };
  // When source and destination are the same raster, the source is read in
  // full before anything is written; another raster (each owns its bits) is
  // written as it is read.
  struct Pixel {
    int x, y;
    DWORD s;
  };
  const bool same_raster = &src == &dst;
  std::vector<Pixel> pixels;
  if (same_raster) pixels.reserve(size_t(area.right - area.left) * size_t(area.bottom - area.top));
  for (int py = area.top; py < area.bottom; ++py) {
    // Maps the centre of a destination row to a source row. From 2 rows to 4 the results are 0, 0,
    // 1, 1; from 8 rows to 4 they are 1, 3, 5, 7. With equal sizes row k maps to k.
    int64_t j = ((py - box.top) * 2 + 1) * nsh / (2 * dh);
    if (flip_y) j = nsh - 1 - j;
    const int64_t ly = sy0 + j + source_target->shift.y;
    // Where the source falls outside its bitmap, the destination keeps its pixels; the column
    // check below does the same.
    if (ly < 0 || ly >= src.height) continue;
    for (int px = area.left; px < area.right; ++px) {
      if (!target.Visible(px, py)) continue;
      int64_t i = ((px - box.left) * 2 + 1) * nsw / (2 * dw);
      if (flip_x) i = nsw - 1 - i;
      const int64_t lx = sx0 + i + source_target->shift.x;
      if (lx < 0 || lx >= src.width) continue;
      DWORD s;
      if (mono_source && !mono_dest) {
        s = src.Raw(int(lx), int(ly)) ? background : text;
      } else if (mono_dest && !mono_source) {
        s = src.Rgb(int(lx), int(ly)) == source_background ? 0xFFFFFF : 0x000000;
      } else {
        // With both sides one-bit or both in colour there is no text or background translation,
        // only a match to the colours the destination can hold.
        s = Snap(dst, src.Rgb(int(lx), int(ly)));
      }
      if (same_raster) {
        // Writing at once could change pixels that a later step still has to read, as when
        // scrolling within one window.
        pixels.push_back(Pixel{px, py, s});
      } else {
        put(px, py, s);
      }
    }
  }
  for (const Pixel& pixel : pixels) put(pixel.x, pixel.y, pixel.s);
  return TRUE;
}

BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  if (!UsesSource(RopIndex(rop))) return PatBlt(dc, x, y, width, height, rop);
  // Passing the same width and height for both sides gives an unscaled copy, and their signs
  // agree, so nothing is mirrored.
  return StretchBlt(dc, x, y, width, height, source, sx, sy, width, height, rop);
}

// The ellipse through the box's outer pixels, followed in steps short enough
// that consecutive points touch, each step a line of the pen.
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int x_start, int y_start, int x_end, int y_end) {
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  const RECT box = Normal(left, top, right, bottom);
  const Pen pen = PenOf(*call->dc);
  Note(*call, dc, "Arc", box, DWORD(call->dc->rop2), RgbToColorref(pen.rgb));
  if (!call->target || pen.none || box.right - box.left < 1 || box.bottom - box.top < 1) return TRUE;
  constexpr double kTurn = 6.283185307179586;
  constexpr int kMaxSteps = 65536;
  // The box leaves out its right and bottom edges, so the outer pixels are left and right - 1: a
  // box from 0 to 10 has centre 4.5 and radius 4.5, reaching pixels 0 and 9.
  const double cx = (double(box.left) + box.right - 1) / 2;
  const double cy = (double(box.top) + box.bottom - 1) / 2;
  const double rx = (double(box.right) - box.left - 1) / 2;
  const double ry = (double(box.bottom) - box.top - 1) / 2;
  // Angles grow counter-clockwise on the screen, whose y grows downwards.
  const double start = std::atan2(-(y_start - cy), x_start - cx);
  // The sweep is brought above zero by whole turns, so equal start and end directions draw the
  // full ellipse.
  double sweep = std::atan2(-(y_end - cy), x_end - cx) - start;
  while (sweep <= 0) sweep += kTurn;
  // The sweep times the larger radius bounds the arc's length, so a step is about a pixel or less:
  // a full turn at radius 4.5 takes 29 steps. The count is held between 8 and 65536.
  const int steps = int(std::clamp(std::ceil(sweep * std::max({rx, ry, 1.0})), 8.0, double(kMaxSteps)));
  auto at = [&](int step) {
    const double angle = start + sweep * step / steps;
    return POINT{LONG(std::lround(cx + rx * std::cos(angle))), LONG(std::lround(cy - ry * std::sin(angle)))};
  };
  POINT from = at(0);
  for (int step = 1; step <= steps; ++step) {
    const POINT to = at(step);
    PenLine(*call->target, from.x, from.y, to.x, to.y, pen, call->dc->rop2);
    from = to;
  }
  // Each PenLine leaves out its end point, so the arc's last pixel is added here.
  PenPixel(*call->target, from.x, from.y, pen, call->dc->rop2);
  return TRUE;
}

BOOL BeginPath(HDC dc) {
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  call->dc->path.reset();
  call->dc->path_open = false;
  // Used for its size alone. If a path was already open, this is the old canvas, kept alive by the
  // target's own reference after the reset above.
  const std::shared_ptr<Bitmap> drawn = call->target ? call->target->bitmap : nullptr;
  if (drawn != nullptr) {
    std::shared_ptr<Bitmap> canvas = MakeBitmap(drawn->width, drawn->height, 32, false);
    if (canvas == nullptr) return FALSE;
    // The canvas starts with every bit set, and StrokePath relies on InPath to tell drawn pixels
    // from this fill.
    std::memset(canvas->bits.get(), 0xFF, size_t(canvas->stride * canvas->height));
    call->dc->path = std::move(canvas);
  }
  // Without a target the path opens with no canvas; drawing then goes nowhere and StrokePath
  // returns FALSE.
  call->dc->path_open = true;
  return TRUE;
}

BOOL EndPath(HDC dc) {
  auto call = BeginCall(dc);
  if (!call || !call->dc->path_open) return FALSE;
  // The canvas stays on the DC for StrokePath, while later drawing goes to the real surface again.
  call->dc->path_open = false;
  return TRUE;
}

BOOL AbortPath(HDC dc) {
  auto call = BeginCall(dc);
  if (!call) return FALSE;
  // Drops the canvas whether the path is open or already ended, and succeeds even if there was
  // none.
  call->dc->path.reset();
  call->dc->path_open = false;
  return TRUE;
}

// The outline of what went into the path: every drawn canvas pixel beside
// an undrawn one (or at the canvas edge), drawn with the pen.
BOOL StrokePath(HDC dc) {
  auto call = BeginCall(dc);
  if (!call || call->dc->path_open) return FALSE;
  // The path is used up here, so it is gone even if a null pen or a missing target means that
  // nothing is drawn.
  const std::shared_ptr<Bitmap> canvas = std::move(call->dc->path);
  call->dc->path.reset();
  if (canvas == nullptr) return FALSE;
  const Pen pen = PenOf(*call->dc);
  // Canvas pixels are logical points plus the shift, so it is taken off again below: with a shift
  // of (8, 30), canvas pixel (10, 35) is logical (2, 5).
  const POINT shift = call->target ? call->target->shift : POINT{};
  std::vector<POINT> outline;
  // Starts inside out so that the first outline point sets all four sides.
  RECT bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int y = 0; y < canvas->height; ++y) {
    for (int x = 0; x < canvas->width; ++x) {
      if (!InPath(*canvas, x, y)) continue;
      // The border tests come first and stop the evaluation, so InPath is not asked about a pixel
      // outside the canvas. Diagonal neighbours do not count: a solid 3 by 3 block yields its 8
      // outer pixels.
      const bool edge = x == 0 || y == 0 || x + 1 == canvas->width || y + 1 == canvas->height ||
                        !InPath(*canvas, x - 1, y) || !InPath(*canvas, x + 1, y) || !InPath(*canvas, x, y - 1) ||
                        !InPath(*canvas, x, y + 1);
      if (!edge) continue;
      const POINT logical{x - shift.x, y - shift.y};
      outline.push_back(logical);
      bounds = RECT{std::min(bounds.left, logical.x), std::min(bounds.top, logical.y),
                    std::max(bounds.right, logical.x + 1), std::max(bounds.bottom, logical.y + 1)};
    }
  }
  // With no drawn pixels the inside-out bounds would otherwise go into the record.
  if (outline.empty()) bounds = RECT{};
  Note(*call, dc, "StrokePath", bounds, DWORD(call->dc->rop2), RgbToColorref(pen.rgb));
  if (!call->target || pen.none) return TRUE;
  for (const POINT& point : outline) PenPixel(*call->target, point.x, point.y, pen, call->dc->rop2);
  return TRUE;
}

}  // extern "C"
