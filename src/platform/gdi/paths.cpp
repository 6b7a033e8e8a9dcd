// Paths: figures of lines and Bezier curves in 28.4 fixed point, enumerated
// as the engine's PATHDATA records.
#include <algorithm>

#include "platform/gdi/gdi_internal.h"

namespace standin::gdi {
namespace {

size_t SegmentPoints(const PathSegment& segment) { return segment.bezier ? 3 : 1; }

// Splits every figure into runs of one kind of segment. Caller holds the
// lock.
void BuildRecords(EnginePath::Impl& path) {
  path.points.clear();
  path.records.clear();
  for (const PathFigure& figure : path.figures) {
    if (figure.segments.empty()) continue;
    size_t i = 0;
    while (i < figure.segments.size()) {
      const bool bezier = figure.segments[i].bezier;
      EnginePath::Impl::Record record{bezier ? PD_BEZIERS : 0, path.points.size(), 0};
      if (i == 0) {
        record.flags |= PD_BEGINSUBPATH;
        path.points.push_back(figure.start);
      }
      for (; i < figure.segments.size() && figure.segments[i].bezier == bezier; ++i) {
        const PathSegment& segment = figure.segments[i];
        path.points.insert(path.points.end(), segment.points, segment.points + SegmentPoints(segment));
      }
      record.count = path.points.size() - record.first;
      path.records.push_back(record);
    }
    EnginePath::Impl::Record& last = path.records.back();
    last.flags |= PD_ENDSUBPATH;
    if (figure.closed) last.flags |= PD_CLOSEFIGURE;
  }
  path.next = 0;
  path.enumerating = true;
}

void AddSegment(EnginePath::Impl& path, const PathSegment& segment) {
  if (!path.open) {
    PathFigure figure;
    figure.start = path.current;
    path.figures.push_back(std::move(figure));
    path.open = true;
  }
  path.figures.back().segments.push_back(segment);
  path.current = segment.points[SegmentPoints(segment) - 1];
  RefreshPathHeader(path);
}

}  // namespace

void RefreshPathHeader(EnginePath::Impl& path) {
  ULONG curves = 0;
  bool beziers = false;
  bool integers = true;
  auto check = [&](const POINTFIX& p) { integers = integers && p.x % 16 == 0 && p.y % 16 == 0; };
  for (const PathFigure& figure : path.figures) {
    if (figure.segments.empty()) continue;
    check(figure.start);
    for (const PathSegment& segment : figure.segments) {
      ++curves;
      beziers = beziers || segment.bezier;
      for (size_t i = 0; i < SegmentPoints(segment); ++i) check(segment.points[i]);
    }
  }
  path.po.cCurves = curves;
  path.po.fl = (beziers ? PO_BEZIERS : 0) | (integers ? PO_ALL_INTEGERS : 0);
  path.enumerating = false;
}

void AddRectangleFigure(EnginePath::Impl& path, const RECTL& rect) {
  auto fix = [](LONG x, LONG y) { return POINTFIX{EnginePath::Fix(x), EnginePath::Fix(y)}; };
  PathFigure figure;
  figure.start = fix(rect.left, rect.top);
  for (const POINTFIX& p : {fix(rect.right, rect.top), fix(rect.right, rect.bottom), fix(rect.left, rect.bottom)}) {
    PathSegment segment;
    segment.points[0] = p;
    figure.segments.push_back(segment);
  }
  figure.closed = true;
  path.figures.push_back(std::move(figure));
  path.current = fix(rect.left, rect.top);
}

EnginePath::EnginePath() : impl_(std::make_unique<Impl>()) {
  RefreshPathHeader(*impl_);
  auto guard = EngineLock();
  TheEngine().paths.emplace(&impl_->po, impl_.get());
}

EnginePath::EnginePath(EnginePath&& other) noexcept = default;

EnginePath& EnginePath::operator=(EnginePath&& other) noexcept {
  if (this != &other) {
    EnginePath discarded(std::move(*this));
    impl_ = std::move(other.impl_);
  }
  return *this;
}

EnginePath::~EnginePath() {
  if (impl_ == nullptr) return;
  auto guard = EngineLock();
  TheEngine().paths.erase(&impl_->po);
}

void EnginePath::MoveTo(POINTFIX point) {
  auto guard = EngineLock();
  impl_->open = false;
  impl_->current = point;
}

void EnginePath::LineTo(POINTFIX point) {
  auto guard = EngineLock();
  PathSegment segment;
  segment.points[0] = point;
  AddSegment(*impl_, segment);
}

void EnginePath::BezierTo(POINTFIX control1, POINTFIX control2, POINTFIX end) {
  auto guard = EngineLock();
  PathSegment segment;
  segment.bezier = true;
  segment.points[0] = control1;
  segment.points[1] = control2;
  segment.points[2] = end;
  AddSegment(*impl_, segment);
}

void EnginePath::CloseFigure() {
  auto guard = EngineLock();
  if (!impl_->open) return;
  impl_->figures.back().closed = true;
  impl_->open = false;
  impl_->current = impl_->figures.back().start;
  RefreshPathHeader(*impl_);
}

PATHOBJ* EnginePath::get() const { return impl_ == nullptr ? nullptr : &impl_->po; }

}  // namespace standin::gdi

using namespace standin::gdi;

extern "C" {

void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.paths.find(ppo);
  if (it != engine.paths.end()) BuildRecords(*it->second);
}

BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  if (ppd == nullptr) return FALSE;
  *ppd = PATHDATA{0, 0, nullptr};
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.paths.find(ppo);
  if (it == engine.paths.end()) return FALSE;
  EnginePath::Impl& path = *it->second;
  if (!path.enumerating) BuildRecords(path);
  if (path.next >= path.records.size()) return FALSE;
  const EnginePath::Impl::Record& record = path.records[path.next++];
  ppd->flags = record.flags;
  ppd->count = static_cast<ULONG>(record.count);
  ppd->pptfx = path.points.data() + record.first;
  return path.next < path.records.size() ? TRUE : FALSE;
}

void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
  if (prectfx == nullptr) return;
  *prectfx = RECTFX{0, 0, 0, 0};
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.paths.find(ppo);
  if (it == engine.paths.end()) return;
  bool first = true;
  auto take = [&](const POINTFIX& p) {
    if (first) {
      *prectfx = RECTFX{p.x, p.y, p.x, p.y};
      first = false;
      return;
    }
    prectfx->xLeft = std::min(prectfx->xLeft, p.x);
    prectfx->yTop = std::min(prectfx->yTop, p.y);
    prectfx->xRight = std::max(prectfx->xRight, p.x);
    prectfx->yBottom = std::max(prectfx->yBottom, p.y);
  };
  for (const PathFigure& figure : it->second->figures) {
    if (figure.segments.empty()) continue;
    take(figure.start);
    for (const PathSegment& segment : figure.segments)
      for (size_t i = 0; i < SegmentPoints(segment); ++i) take(segment.points[i]);
  }
}

void EngDeletePath(PATHOBJ* ppo) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.paths.find(ppo);
  if (it == engine.paths.end() || !it->second->engine_owned) return;
  engine.paths.erase(it);
  auto& owned = engine.engine_paths;
  owned.erase(std::remove_if(owned.begin(), owned.end(), [&](const auto& p) { return &p->po == ppo; }),
              owned.end());
}

}  // extern "C"
