// Paths drawn by the engine: figures flattened into polygons, filled scan
// line by scan line or stroked (one pixel wide, or as the outline of a
// geometric pen), inside the clip. On an engine bitmap the pixels are
// written directly; on a device surface they are gathered into rectangles
// that the device's own blit hooks paint, as the engine does for a driver
// that leaves a path to it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace standin::gdi {
namespace {

constexpr ULONG kCopyMix = 13;
// Each Bezier curve becomes this many lines.
constexpr int kBezierSteps = 16;
// Flattened points of one path, at most.
constexpr size_t kMaxFlatPoints = 1u << 22;
// Spans gathered for a device before they are painted.
constexpr size_t kSpanBatch = 1u << 20;
// A geometric pen narrower than this (device pixels) is stroked one pixel
// wide; a wider one than the cap is drawn at the cap.
constexpr double kThinPen = 1.5;
constexpr double kWidestPen = 65536;

struct FlatPoint {
  int64_t x;  // 28.4
  int64_t y;
};

struct Polygon {
  std::vector<FlatPoint> points;
  bool closed = false;
};

bool Flatten(const EnginePath::Impl& path, std::vector<Polygon>* polygons) {
  size_t total = 0;
  for (const PathFigure& figure : path.figures) {
    if (figure.segments.empty()) continue;
    Polygon polygon;
    polygon.closed = figure.closed;
    FlatPoint current{figure.start.x, figure.start.y};
    polygon.points.push_back(current);
    for (const PathSegment& segment : figure.segments) {
      total += segment.bezier ? kBezierSteps : 1;
      if (total > kMaxFlatPoints) return false;
      if (!segment.bezier) {
        current = {segment.points[0].x, segment.points[0].y};
        polygon.points.push_back(current);
        continue;
      }
      const double x0 = static_cast<double>(current.x), y0 = static_cast<double>(current.y);
      const POINTFIX* p = segment.points;
      for (int step = 1; step <= kBezierSteps; ++step) {
        const double t = static_cast<double>(step) / kBezierSteps, u = 1 - t;
        const double x = u * u * u * x0 + 3 * u * u * t * p[0].x + 3 * u * t * t * p[1].x + t * t * t * p[2].x;
        const double y = u * u * u * y0 + 3 * u * u * t * p[0].y + 3 * u * t * t * p[1].y + t * t * t * p[2].y;
        polygon.points.push_back({static_cast<int64_t>(x), static_cast<int64_t>(y)});
      }
      current = {p[2].x, p[2].y};
    }
    polygons->push_back(std::move(polygon));
  }
  return true;
}

// ---- where pixels go ---------------------------------------------------------

// A run of pixels [left, right) on one row.
struct Span {
  LONG y;
  LONG left;
  LONG right;
};

// What painting a device surface needs, copied from the engine's records
// so that the spans are found and painted without the lock.
struct DevicePaint {
  SURFOBJ* so = nullptr;
  SIZEL size{};
  PFN_DrvBitBlt bit_blt = nullptr;  // null: EngBitBlt through the device's copy hook
  std::vector<RECTL> clip;
  bool unclipped = true;
  BRUSHOBJ* brush = nullptr;
  POINTL* brush_origin = nullptr;
  ROP4 rop4 = 0;
};

// Spans cut to the clip and joined into rectangles: the spans of a row are
// merged where they touch, and a rectangle grows downwards while the next
// row has the same run.
std::vector<RECTL> SpanRectangles(std::vector<Span>& spans, const std::vector<RECTL>& clip, bool unclipped) {
  std::sort(spans.begin(), spans.end(),
            [](const Span& a, const Span& b) { return a.y != b.y ? a.y < b.y : a.left < b.left; });
  std::vector<RECTL> rects;
  std::map<std::pair<LONG, LONG>, size_t> open;     // runs of the row above -> their rectangle
  std::map<std::pair<LONG, LONG>, size_t> growing;  // runs of this row
  auto add_run = [&](LONG y, LONG left, LONG right) {
    auto it = open.find({left, right});
    if (it != open.end() && rects[it->second].bottom == y) {
      rects[it->second].bottom = y + 1;
      growing.emplace(it->first, it->second);
      open.erase(it);
    } else {
      rects.push_back(RECTL{left, y, right, y + 1});
      growing.emplace(std::make_pair(left, right), rects.size() - 1);
    }
  };
  for (size_t i = 0; i < spans.size();) {
    const LONG y = spans[i].y;
    if (i > 0 && spans[i - 1].y != y) {
      open.swap(growing);
      growing.clear();
    }
    // One run of the row: the union of the spans that touch.
    LONG left = spans[i].left, right = spans[i].right;
    size_t j = i + 1;
    while (j < spans.size() && spans[j].y == y && spans[j].left <= right) right = std::max(right, spans[j++].right);
    i = j;
    if (unclipped) {
      add_run(y, left, right);
      continue;
    }
    for (const RECTL& r : clip) {
      if (y < r.top || y >= r.bottom) continue;
      const LONG l = std::max(left, r.left), rr = std::min(right, r.right);
      if (l < rr) add_run(y, l, rr);
    }
  }
  return rects;
}

// Paints collected spans through the device's blit hooks, then empties them.
bool PaintSpans(const DevicePaint& paint, std::vector<Span>& spans) {
  std::vector<RECTL> rects = SpanRectangles(spans, paint.clip, paint.unclipped);
  spans.clear();
  for (RECTL& rect : rects) {
    const BOOL painted =
        paint.bit_blt != nullptr
            ? paint.bit_blt(paint.so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, paint.brush,
                            paint.brush_origin, paint.rop4)
            : EngBitBlt(paint.so, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, paint.brush,
                        paint.brush_origin, paint.rop4);
    if (!painted) return false;
  }
  return true;
}

// The pixels of a call: written into an engine bitmap inside the clip, or,
// for a device surface, collected as spans and painted batch by batch
// (cut to the clip then). Spans are merged within a batch only, so with a
// mix that is not idempotent a pixel on the edge of two batches may be
// painted twice.
struct DrawTarget {
  SIZEL size{};
  // Bitmap drawing.
  SURFOBJ* so = nullptr;
  ULONG color = 0;
  std::vector<RECTL> clip;  // empty with `unclipped`
  bool unclipped = true;
  // Device drawing.
  const DevicePaint* paint = nullptr;
  mutable std::vector<Span> spans;
  mutable bool failed = false;

  bool InsideClip(int64_t x, int64_t y) const {
    if (unclipped) return true;
    for (const RECTL& r : clip) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
  }
  // Pixels [from, to) of a row, cut to the surface.
  void Run(int64_t y, int64_t from, int64_t to) const {
    if (y < 0 || y >= size.cy) return;
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, size.cx);
    if (from >= to) return;
    if (paint != nullptr) {
      // A pixel that continues the last run extends it.
      if (!spans.empty() && spans.back().y == y && spans.back().right == from) {
        spans.back().right = static_cast<LONG>(to);
      } else {
        spans.push_back({static_cast<LONG>(y), static_cast<LONG>(from), static_cast<LONG>(to)});
      }
      return;
    }
    uint8_t* row = static_cast<uint8_t*>(so->pvScan0) + y * so->lDelta;
    for (int64_t x = from; x < to; ++x) {
      if (InsideClip(x, y)) WritePixelRaw(row, so->iBitmapFormat, x, color);
    }
  }
  void Plot(int64_t x, int64_t y) const { Run(y, x, x + 1); }
  // Paints the spans of a device when they fill a batch (all of them with
  // `all`); a hook that fails stops the drawing.
  void Flush(bool all) const {
    if (paint == nullptr || failed || spans.empty() || (!all && spans.size() < kSpanBatch)) return;
    failed = !PaintSpans(*paint, spans);
  }
};

// ---- rasterising -------------------------------------------------------------

void Fill(const DrawTarget& target, const std::vector<Polygon>& polygons, bool winding) {
  struct Edge {
    FlatPoint a, b;
  };
  std::vector<Edge> edges;
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (const Polygon& polygon : polygons) {
    // A fill closes every figure.
    for (size_t i = 0; i < polygon.points.size(); ++i) {
      const FlatPoint& a = polygon.points[i];
      const FlatPoint& b = polygon.points[(i + 1) % polygon.points.size()];
      if (a.y == b.y) continue;
      edges.push_back({a, b});
      top = std::min({top, a.y, b.y});
      bottom = std::max({bottom, a.y, b.y});
    }
  }
  if (edges.empty()) return;
  const int64_t first_row = std::max<int64_t>(0, top / 16 - 1);
  const int64_t last_row = std::min<int64_t>(target.size.cy - 1, bottom / 16 + 1);
  std::vector<std::pair<int64_t, int>> crossings;
  for (int64_t row = first_row; row <= last_row && !target.failed; ++row) {
    target.Flush(false);
    const int64_t y = row * 16 + 8;  // the pixel centres' line
    crossings.clear();
    for (const Edge& e : edges) {
      const bool down = e.a.y < e.b.y;
      const FlatPoint& lo = down ? e.a : e.b;
      const FlatPoint& hi = down ? e.b : e.a;
      if (y < lo.y || y >= hi.y) continue;
      // 128 bits: both differences may span the whole 32-bit range.
      const auto step = static_cast<__int128>(hi.x - lo.x) * (y - lo.y) / (hi.y - lo.y);
      crossings.push_back({lo.x + static_cast<int64_t>(step), down ? 1 : -1});
    }
    std::sort(crossings.begin(), crossings.end());
    int count = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      count += winding ? crossings[i].second : 1;
      const bool inside = winding ? count != 0 : (count % 2) != 0;
      if (!inside) continue;
      // Pixels whose centres lie between the two crossings.
      const int64_t from = std::max<int64_t>((crossings[i].first - 8 + 15) / 16, 0);
      const int64_t to = std::min<int64_t>((crossings[i + 1].first - 8 + 15) / 16, target.size.cx);
      target.Run(row, from, to);
    }
  }
}

// Cuts a segment (pixel coordinates) to the surface; false when nothing is left.
bool CutToSurface(const SIZEL& size, double* x0, double* y0, double* x1, double* y1) {
  double t0 = 0, t1 = 1;
  const double dx = *x1 - *x0, dy = *y1 - *y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {*x0 + 1, size.cx - *x0, *y0 + 1, size.cy - *y0};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  const double ax = *x0 + t0 * dx, ay = *y0 + t0 * dy, bx = *x0 + t1 * dx, by = *y0 + t1 * dy;
  *x0 = ax, *y0 = ay, *x1 = bx, *y1 = by;
  return true;
}

void Line(const DrawTarget& target, FlatPoint a, FlatPoint b) {
  double fx0 = static_cast<double>(a.x >> 4), fy0 = static_cast<double>(a.y >> 4);
  double fx1 = static_cast<double>(b.x >> 4), fy1 = static_cast<double>(b.y >> 4);
  if (!CutToSurface(target.size, &fx0, &fy0, &fx1, &fy1)) return;
  const int64_t x0 = static_cast<int64_t>(fx0), y0 = static_cast<int64_t>(fy0);
  const int64_t x1 = static_cast<int64_t>(fx1), y1 = static_cast<int64_t>(fy1);
  const int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
  const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int64_t x = x0, y = y0, error = dx + dy;
  for (int64_t steps = 0; steps <= dx - dy; ++steps) {
    target.Plot(x, y);
    if (x == x1 && y == y1) break;
    const int64_t e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y += sy;
    }
  }
}

void ThinStroke(const DrawTarget& target, const std::vector<Polygon>& polygons) {
  for (const Polygon& polygon : polygons) {
    const size_t count = polygon.points.size();
    const size_t segments = polygon.closed && count > 2 ? count : count - 1;
    for (size_t i = 0; i < segments && !target.failed; ++i) {
      Line(target, polygon.points[i], polygon.points[(i + 1) % count]);
      target.Flush(false);
    }
  }
}

// A geometric pen in device pixels.
struct Pen {
  double width = 0;  // 0: one pixel wide
  ULONG cap = ENDCAP_ROUND;
};

// Adds a polygon turning the way every other outline polygon turns, so
// that a winding fill paints their union.
void AddOutline(std::vector<Polygon>* outline, std::vector<FlatPoint> points) {
  double area = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const FlatPoint& a = points[i];
    const FlatPoint& b = points[(i + 1) % points.size()];
    area += static_cast<double>(a.x) * static_cast<double>(b.y) - static_cast<double>(b.x) * static_cast<double>(a.y);
  }
  if (area < 0) std::reverse(points.begin(), points.end());
  Polygon polygon;
  polygon.points = std::move(points);
  polygon.closed = true;
  outline->push_back(std::move(polygon));
}

// A disc round a point (joins and round caps), as a polygon.
void AddDisc(std::vector<Polygon>* outline, const FlatPoint& centre, double radius) {
  const int sides = static_cast<int>(std::clamp(std::ceil(radius / 16), 8.0, 64.0));
  std::vector<FlatPoint> points;
  for (int i = 0; i < sides; ++i) {
    const double angle = (i + 0.5) * 2 * std::numbers::pi / sides;
    points.push_back({centre.x + static_cast<int64_t>(std::lround(radius * std::cos(angle))),
                      centre.y + static_cast<int64_t>(std::lround(radius * std::sin(angle)))});
  }
  AddOutline(outline, std::move(points));
}

// A wide stroke, filled as its outline: a rectangle along each segment,
// discs at the joins (every join is drawn round) and the caps the pen asks
// for. The outline is filled a few hundred polygons at a time, so a long path
// never holds all of it.
void WideStroke(const DrawTarget& target, const std::vector<Polygon>& polygons, const Pen& pen) {
  constexpr size_t kPolygonsAtOnce = 512;
  const double half = pen.width * 16 / 2;  // 28.4
  std::vector<Polygon> outline;
  auto flush = [&](bool all) {
    if (outline.empty() || (!all && outline.size() < kPolygonsAtOnce)) return;
    Fill(target, outline, true);
    outline.clear();
  };
  auto at = [](double x, double y) { return FlatPoint{static_cast<int64_t>(std::llround(x)), static_cast<int64_t>(std::llround(y))}; };
  for (const Polygon& polygon : polygons) {
    const size_t count = polygon.points.size();
    const size_t segments = polygon.closed && count > 2 ? count : count - 1;
    for (size_t i = 0; i < segments && !target.failed; ++i) {
      const FlatPoint a = polygon.points[i];
      const FlatPoint b = polygon.points[(i + 1) % count];
      const double dx = static_cast<double>(b.x - a.x), dy = static_cast<double>(b.y - a.y);
      const double length = std::hypot(dx, dy);
      if (length != 0) {
        const double ux = dx / length * half, uy = dy / length * half;  // along, half the width
        const bool open = !polygon.closed || count <= 2;
        const double head = open && i == 0 && pen.cap == ENDCAP_SQUARE ? 1 : 0;
        const double tail = open && i + 1 == segments && pen.cap == ENDCAP_SQUARE ? 1 : 0;
        const double ax = static_cast<double>(a.x) - ux * head, ay = static_cast<double>(a.y) - uy * head;
        const double bx = static_cast<double>(b.x) + ux * tail, by = static_cast<double>(b.y) + uy * tail;
        AddOutline(&outline,
                   {at(ax - uy, ay + ux), at(bx - uy, by + ux), at(bx + uy, by - ux), at(ax + uy, ay - ux)});
      }
      flush(false);
    }
    // Joins between segments, and round caps at the open ends.
    for (size_t i = 0; i < count && !target.failed; ++i) {
      const bool end = (!polygon.closed || count <= 2) && (i == 0 || i + 1 == count);
      if (!end || pen.cap == ENDCAP_ROUND) AddDisc(&outline, polygon.points[i], half);
      flush(false);
    }
  }
  if (!target.failed) flush(true);
}

void Stroke(const DrawTarget& target, const std::vector<Polygon>& polygons, const Pen& pen) {
  if (pen.width == 0) {
    ThinStroke(target, polygons);
  } else {
    WideStroke(target, polygons, pen);
  }
}

// ---- engine objects ------------------------------------------------------------

// The clip's rectangles; false for a clip the engine did not make. Caller
// holds the lock.
bool ClipRectangles(Engine& engine, CLIPOBJ* pco, std::vector<RECTL>* rects, bool* unclipped) {
  rects->clear();
  *unclipped = pco == nullptr || pco->iDComplexity == DC_TRIVIAL;
  if (*unclipped) return true;
  if (pco->iDComplexity == DC_RECT) {
    rects->push_back(pco->rclBounds);
    return true;
  }
  auto clip = engine.clips.find(pco);
  if (clip == engine.clips.end()) return false;
  *rects = clip->second->rects;
  return true;
}

bool OpenPath(Engine& engine, PATHOBJ* ppo, std::vector<Polygon>* polygons) {
  auto path = engine.paths.find(ppo);
  return path != engine.paths.end() && Flatten(*path->second, polygons);
}

// The pen of a call in device pixels. Caller holds the lock.
bool PenOf(Engine& engine, XFORMOBJ* pxo, const LINEATTRS* attributes, Pen* pen) {
  *pen = Pen{};
  if (attributes == nullptr || (attributes->fl & LA_GEOMETRIC) == 0) return true;
  double scale = 1;
  if (pxo != nullptr) {
    auto transform = engine.transforms.find(pxo);
    if (transform == engine.transforms.end()) return false;
    const XFORML& m = transform->second->matrix;
    scale = std::sqrt(std::fabs(static_cast<double>(m.eM11) * m.eM22 - static_cast<double>(m.eM12) * m.eM21));
  }
  const double width = std::fabs(static_cast<double>(attributes->elWidth.e)) * scale;
  if (!std::isfinite(width) || width < kThinPen) return true;
  pen->width = std::min(width, kWidestPen);
  pen->cap = attributes->iEndCap;
  return true;
}

// ROP3 of a mix code (1-16) in its pattern form: bits of code - 1 select
// the pattern-and-destination terms.
uint8_t MixRop3(ULONG code) {
  const ULONG v = code - 1;
  return static_cast<uint8_t>(((v & 1) != 0 ? 0x05 : 0) | ((v & 2) != 0 ? 0x0A : 0) | ((v & 4) != 0 ? 0x50 : 0) |
                              ((v & 8) != 0 ? 0xA0 : 0));
}

// The ROP4 of a mix: foreground from its low byte, background from the
// next (the foreground when that is 0); false for a code outside 1-16.
bool MixToRop4(MIX mix, ROP4* rop4) {
  const ULONG foreground = mix & 0xFF;
  ULONG background = (mix >> 8) & 0xFF;
  if (background == 0) background = foreground;
  if (foreground < 1 || foreground > 16 || background < 1 || background > 16) return false;
  *rop4 = (ROP4{MixRop3(background)} << 8) | MixRop3(foreground);
  return true;
}

// ---- device surfaces -------------------------------------------------------------

// A device surface and its blit hooks; false when the surface is not a
// device surface whose device paints (DrvBitBlt or DrvCopyBits). Caller
// holds the lock.
bool OpenDevice(Engine& engine, SURFOBJ* pso, DevicePaint* paint) {
  SurfaceRecord* record = FindSurfaceObject(engine, pso);
  if (record == nullptr || record->so.iType != STYPE_DEVICE) return false;
  auto device = engine.devices.find(reinterpret_cast<uintptr_t>(record->so.hdev));
  if (device == engine.devices.end()) return false;
  const HookTable& hooks = device->second.hooks;
  if (hooks[INDEX_DrvBitBlt] == nullptr && hooks[INDEX_DrvCopyBits] == nullptr) return false;
  paint->so = pso;
  paint->size = record->so.sizlBitmap;
  paint->bit_blt = reinterpret_cast<PFN_DrvBitBlt>(reinterpret_cast<void (*)()>(hooks[INDEX_DrvBitBlt]));
  return true;
}

bool IsDeviceSurface(Engine& engine, SURFOBJ* pso) {
  SurfaceRecord* record = FindSurfaceObject(engine, pso);
  return record != nullptr && record->so.iType == STYPE_DEVICE;
}

enum class Drawing { kFill, kStroke };

// Fills or strokes a path on a device surface through its blit hooks.
BOOL PaintOnDevice(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   const LINEATTRS* attributes, MIX mix, Drawing drawing, bool winding) {
  DevicePaint paint;
  std::vector<Polygon> polygons;
  Pen pen;
  {
    auto guard = EngineLock();
    Engine& engine = TheEngine();
    if (pbo == nullptr || (pbo->iSolidColor == 0xFFFFFFFF && engine.brushes.count(pbo) == 0)) return FALSE;
    if (!OpenDevice(engine, pso, &paint) || !ClipRectangles(engine, pco, &paint.clip, &paint.unclipped) ||
        !OpenPath(engine, ppo, &polygons) || (drawing == Drawing::kStroke && !PenOf(engine, pxo, attributes, &pen))) {
      return FALSE;
    }
  }
  if (!MixToRop4(mix, &paint.rop4)) return FALSE;
  if (paint.rop4 == 0xAAAA) return TRUE;  // leaves the destination as it is
  paint.brush = pbo;
  paint.brush_origin = pptlBrushOrg;
  DrawTarget target;
  target.size = paint.size;
  target.paint = &paint;
  if (drawing == Drawing::kFill) {
    Fill(target, polygons, winding);
  } else {
    Stroke(target, polygons, pen);
  }
  target.Flush(true);
  return target.failed ? FALSE : TRUE;
}

// ---- engine bitmaps --------------------------------------------------------------

// The bitmap, clip and brush of a call, checked. Caller holds the lock.
bool OpenBitmap(Engine& engine, SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, MIX mix, DrawTarget* target) {
  SurfaceRecord* record = FindSurfaceObject(engine, pso);
  if (record == nullptr || record->so.iType != STYPE_BITMAP || record->so.pvScan0 == nullptr ||
      BitsPerPixel(record->so.iBitmapFormat) == 0) {
    return false;
  }
  if (pbo == nullptr || pbo->iSolidColor == 0xFFFFFFFF || (mix & 0xFF) != kCopyMix) return false;
  target->so = &record->so;
  target->size = record->so.sizlBitmap;
  target->color = CutToFormat(record->so.iBitmapFormat, pbo->iSolidColor);
  return ClipRectangles(engine, pco, &target->clip, &target->unclipped);
}

}  // namespace
}  // namespace standin::gdi

using namespace standin::gdi;

extern "C" {

BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
  const bool winding = (flOptions & FP_WINDINGMODE) != 0;
  {
    auto guard = EngineLock();
    Engine& engine = TheEngine();
    if (!IsDeviceSurface(engine, pso)) {
      DrawTarget target;
      std::vector<Polygon> polygons;
      if (!OpenBitmap(engine, pso, pco, pbo, mix, &target) || !OpenPath(engine, ppo, &polygons)) return FALSE;
      Fill(target, polygons, winding);
      ++target.so->iUniq;
      return TRUE;
    }
  }
  return PaintOnDevice(pso, ppo, pco, nullptr, pbo, pptlBrushOrg, nullptr, mix, Drawing::kFill, winding);
}

BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
  {
    auto guard = EngineLock();
    Engine& engine = TheEngine();
    if (!IsDeviceSurface(engine, pso)) {
      DrawTarget target;
      std::vector<Polygon> polygons;
      Pen pen;
      if (!OpenBitmap(engine, pso, pco, pbo, mix, &target) || !OpenPath(engine, ppo, &polygons) ||
          !PenOf(engine, pxo, plineattrs, &pen)) {
        return FALSE;
      }
      Stroke(target, polygons, pen);
      ++target.so->iUniq;
      return TRUE;
    }
  }
  return PaintOnDevice(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix, Drawing::kStroke, false);
}

BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
  return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
}

}  // extern "C"
