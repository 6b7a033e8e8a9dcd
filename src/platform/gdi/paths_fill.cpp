// Paths drawn by the engine on its own bitmaps: figures flattened into
// polygons, filled scan line by scan line or stroked one pixel wide, inside
// the clip.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace standin::gdi {
namespace {

constexpr ULONG kCopyMix = 13;
// Each Bezier curve becomes this many lines.
constexpr int kBezierSteps = 16;
// Flattened points of one path, at most.
constexpr size_t kMaxFlatPoints = 1u << 22;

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

// Where a call may draw: the bitmap, cut to the clip's rectangles.
struct DrawTarget {
  SURFOBJ* so = nullptr;
  std::vector<RECTL> clip;  // empty with `unclipped`
  bool unclipped = true;
  ULONG color = 0;

  bool Inside(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= so->sizlBitmap.cx || y >= so->sizlBitmap.cy) return false;
    if (unclipped) return true;
    for (const RECTL& r : clip) {
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
  }
  void Plot(int64_t x, int64_t y) const {
    if (Inside(x, y)) {
      WritePixelRaw(static_cast<uint8_t*>(so->pvScan0) + y * so->lDelta, so->iBitmapFormat, x, color);
    }
  }
};

// The surface, clip and brush of a call, checked. Caller holds the lock.
bool OpenTarget(Engine& engine, SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, MIX mix, DrawTarget* target) {
  SurfaceRecord* record = FindSurfaceObject(engine, pso);
  if (record == nullptr || record->so.iType != STYPE_BITMAP || record->so.pvScan0 == nullptr ||
      BitsPerPixel(record->so.iBitmapFormat) == 0) {
    return false;
  }
  if (pbo == nullptr || pbo->iSolidColor == 0xFFFFFFFF || (mix & 0xFF) != kCopyMix) return false;
  target->so = &record->so;
  target->color = CutToFormat(record->so.iBitmapFormat, pbo->iSolidColor);
  if (pco == nullptr || pco->iDComplexity == DC_TRIVIAL) return true;
  target->unclipped = false;
  if (pco->iDComplexity == DC_RECT) {
    target->clip.push_back(pco->rclBounds);
    return true;
  }
  auto clip = engine.clips.find(pco);
  if (clip == engine.clips.end()) return false;
  target->clip = clip->second->rects;
  return true;
}

bool OpenPath(Engine& engine, PATHOBJ* ppo, std::vector<Polygon>* polygons) {
  auto path = engine.paths.find(ppo);
  return path != engine.paths.end() && Flatten(*path->second, polygons);
}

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
  const int64_t last_row = std::min<int64_t>(target.so->sizlBitmap.cy - 1, bottom / 16 + 1);
  std::vector<std::pair<int64_t, int>> crossings;
  for (int64_t row = first_row; row <= last_row; ++row) {
    const int64_t y = row * 16 + 8;  // the pixel centres' line
    crossings.clear();
    for (const Edge& e : edges) {
      const bool down = e.a.y < e.b.y;
      const FlatPoint& lo = down ? e.a : e.b;
      const FlatPoint& hi = down ? e.b : e.a;
      if (y < lo.y || y >= hi.y) continue;
      const int64_t x = lo.x + (hi.x - lo.x) * (y - lo.y) / (hi.y - lo.y);
      crossings.push_back({x, down ? 1 : -1});
    }
    std::sort(crossings.begin(), crossings.end());
    int count = 0;
    for (size_t i = 0; i + 1 < crossings.size(); ++i) {
      count += winding ? crossings[i].second : 1;
      const bool inside = winding ? count != 0 : (count % 2) != 0;
      if (!inside) continue;
      // Pixels whose centres lie between the two crossings.
      const int64_t from = std::max<int64_t>((crossings[i].first - 8 + 15) / 16, 0);
      const int64_t to = std::min<int64_t>((crossings[i + 1].first - 8 + 15) / 16, target.so->sizlBitmap.cx);
      for (int64_t x = from; x < to; ++x) target.Plot(x, row);
    }
  }
}

// Cuts a segment (pixel coordinates) to the bitmap; false when nothing is left.
bool CutToBitmap(const SURFOBJ* so, double* x0, double* y0, double* x1, double* y1) {
  double t0 = 0, t1 = 1;
  const double dx = *x1 - *x0, dy = *y1 - *y0;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {*x0 + 1, so->sizlBitmap.cx - *x0, *y0 + 1, so->sizlBitmap.cy - *y0};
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
  if (!CutToBitmap(target.so, &fx0, &fy0, &fx1, &fy1)) return;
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

void Stroke(const DrawTarget& target, const std::vector<Polygon>& polygons) {
  for (const Polygon& polygon : polygons) {
    for (size_t i = 0; i + 1 < polygon.points.size(); ++i) Line(target, polygon.points[i], polygon.points[i + 1]);
    if (polygon.closed && polygon.points.size() > 2) Line(target, polygon.points.back(), polygon.points.front());
  }
}

}  // namespace
}  // namespace standin::gdi

using namespace standin::gdi;

extern "C" {

BOOL EngFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* /*pptlBrushOrg*/, MIX mix,
                 FLONG flOptions) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  DrawTarget target;
  std::vector<Polygon> polygons;
  if (!OpenTarget(engine, pso, pco, pbo, mix, &target) || !OpenPath(engine, ppo, &polygons)) return FALSE;
  Fill(target, polygons, (flOptions & FP_WINDINGMODE) != 0);
  return TRUE;
}

BOOL EngStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* /*pxo*/, BRUSHOBJ* pbo,
                   POINTL* /*pptlBrushOrg*/, LINEATTRS* /*plineattrs*/, MIX mix) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  DrawTarget target;
  std::vector<Polygon> polygons;
  if (!OpenTarget(engine, pso, pco, pbo, mix, &target) || !OpenPath(engine, ppo, &polygons)) return FALSE;
  Stroke(target, polygons);
  return TRUE;
}

BOOL EngStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  if (!EngFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions)) return FALSE;
  return EngStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
}

}  // extern "C"
