// Clip regions: normalised into bands of non-overlapping rectangles, given
// content-stable identities, enumerated in any of the four directions and
// turned into paths.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_internal.h"

namespace standin::gdi {
namespace {

bool IsEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// The union of the rectangles as bands: rows of equal vertical extent, each
// holding disjoint, non-touching intervals left to right; vertically
// adjacent bands with the same intervals are merged.
std::vector<RECTL> Normalise(std::span<const RECTL> input) {
  std::vector<RECTL> rects;
  for (const RECTL& r : input)
    if (!IsEmpty(r)) rects.push_back(r);
  std::vector<LONG> edges;
  for (const RECTL& r : rects) {
    edges.push_back(r.top);
    edges.push_back(r.bottom);
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

  struct Band {
    LONG top;
    LONG bottom;
    std::vector<std::pair<LONG, LONG>> spans;
  };
  std::vector<Band> bands;
  std::vector<std::pair<LONG, LONG>> spans;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    const LONG top = edges[i];
    const LONG bottom = edges[i + 1];
    spans.clear();
    for (const RECTL& r : rects)
      if (r.top <= top && r.bottom >= bottom) spans.emplace_back(r.left, r.right);
    if (spans.empty()) continue;
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<LONG, LONG>> merged;
    for (const auto& span : spans) {
      if (!merged.empty() && span.first <= merged.back().second) {
        merged.back().second = std::max(merged.back().second, span.second);
      } else {
        merged.push_back(span);
      }
    }
    if (!bands.empty() && bands.back().bottom == top && bands.back().spans == merged) {
      bands.back().bottom = bottom;
    } else {
      bands.push_back(Band{top, bottom, std::move(merged)});
    }
  }
  std::vector<RECTL> out;
  for (const Band& band : bands)
    for (const auto& span : band.spans) out.push_back(RECTL{span.first, band.top, span.second, band.bottom});
  return out;
}

ULONG RegionId(Engine& engine, const std::vector<RECTL>& rects) {
  std::vector<LONG> key;
  key.reserve(rects.size() * 4);
  for (const RECTL& r : rects) {
    key.push_back(r.left);
    key.push_back(r.top);
    key.push_back(r.right);
    key.push_back(r.bottom);
  }
  auto [it, added] = engine.region_ids.emplace(std::move(key), engine.next_region_id);
  if (added) ++engine.next_region_id;
  return it->second;
}

// Restarts the enumeration. Caller holds the lock.
ULONG StartEnumeration(ClipRegion::Impl& clip, bool all, ULONG direction) {
  clip.order.clear();
  clip.next = 0;
  if (clip.co.iDComplexity == DC_TRIVIAL) {
    if (!IsEmpty(clip.co.rclBounds)) clip.order.push_back(clip.co.rclBounds);
  } else {
    clip.order = clip.rects;
  }
  if (!all && clip.has_drawing_bounds) {
    std::vector<RECTL> inside;
    for (const RECTL& r : clip.order) {
      RECTL part{std::max(r.left, clip.drawing_bounds.left), std::max(r.top, clip.drawing_bounds.top),
                 std::min(r.right, clip.drawing_bounds.right), std::min(r.bottom, clip.drawing_bounds.bottom)};
      if (!IsEmpty(part)) inside.push_back(part);
    }
    clip.order = std::move(inside);
  }
  const bool leftward = direction == CD_LEFTDOWN || direction == CD_LEFTUP;
  const bool upward = direction == CD_RIGHTUP || direction == CD_LEFTUP;
  std::stable_sort(clip.order.begin(), clip.order.end(), [&](const RECTL& a, const RECTL& b) {
    if (a.top != b.top) return upward ? a.top > b.top : a.top < b.top;
    return leftward ? a.left > b.left : a.left < b.left;
  });
  return static_cast<ULONG>(clip.order.size());
}

std::unique_ptr<ClipRegion::Impl> MakeClip(BYTE complexity, const RECTL& bounds, std::vector<RECTL> rects) {
  auto impl = std::make_unique<ClipRegion::Impl>();
  impl->co.rclBounds = bounds;
  impl->co.iDComplexity = complexity;
  impl->co.iFComplexity = rects.size() <= 1 ? FC_RECT : rects.size() <= 4 ? FC_RECT4 : FC_COMPLEX;
  impl->co.iMode = TC_RECTANGLES;
  impl->rects = std::move(rects);
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  if (complexity != DC_TRIVIAL) impl->co.iUniq = RegionId(engine, impl->rects);
  StartEnumeration(*impl, false, CD_RIGHTDOWN);
  engine.clips.emplace(&impl->co, impl.get());
  return impl;
}

}  // namespace

ClipRegion::ClipRegion(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ClipRegion::ClipRegion(ClipRegion&& other) noexcept = default;

ClipRegion& ClipRegion::operator=(ClipRegion&& other) noexcept {
  if (this != &other) {
    ClipRegion discarded(std::move(*this));
    impl_ = std::move(other.impl_);
  }
  return *this;
}

ClipRegion::~ClipRegion() {
  if (impl_ == nullptr) return;
  auto guard = EngineLock();
  TheEngine().clips.erase(&impl_->co);
}

ClipRegion ClipRegion::Trivial(const RECTL& bounds) { return ClipRegion(MakeClip(DC_TRIVIAL, bounds, {})); }

ClipRegion ClipRegion::Rectangle(const RECTL& rect) {
  const RECTL one[] = {rect};
  return Region(one);
}

ClipRegion ClipRegion::Region(std::span<const RECTL> rects) {
  std::vector<RECTL> bands = Normalise(rects);
  RECTL bounds{0, 0, 0, 0};
  if (!bands.empty()) {
    bounds = bands.front();
    for (const RECTL& r : bands) {
      bounds.left = std::min(bounds.left, r.left);
      bounds.top = std::min(bounds.top, r.top);
      bounds.right = std::max(bounds.right, r.right);
      bounds.bottom = std::max(bounds.bottom, r.bottom);
    }
  }
  const BYTE complexity = bands.size() > 1 ? DC_COMPLEX : DC_RECT;
  return ClipRegion(MakeClip(complexity, bounds, std::move(bands)));
}

CLIPOBJ* ClipRegion::get() const { return impl_ == nullptr ? nullptr : &impl_->co; }

const std::vector<RECTL>& ClipRegion::rectangles() const {
  static const std::vector<RECTL> kNone;
  return impl_ == nullptr ? kNone : impl_->rects;
}

void ClipRegion::SetDrawingBounds(const RECTL& bounds) {
  if (impl_ == nullptr) return;
  auto guard = EngineLock();
  impl_->has_drawing_bounds = true;
  impl_->drawing_bounds = bounds;
  StartEnumeration(*impl_, false, CD_RIGHTDOWN);
}

void ClipRegion::ClearDrawingBounds() {
  if (impl_ == nullptr) return;
  auto guard = EngineLock();
  impl_->has_drawing_bounds = false;
  StartEnumeration(*impl_, false, CD_RIGHTDOWN);
}

}  // namespace standin::gdi

using namespace standin::gdi;

extern "C" {

ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.clips.find(pco);
  if (it == engine.clips.end()) return 0;
  ClipRegion::Impl& clip = *it->second;
  if (iType != CT_RECTANGLES) {
    clip.order.clear();
    clip.next = 0;
    return 0;
  }
  const ULONG count = StartEnumeration(clip, bAll != FALSE, iDirection);
  return cLimit != 0 && count > cLimit ? 0xFFFFFFFF : count;
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  if (pul == nullptr || cj < sizeof(ULONG)) return FALSE;
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.clips.find(pco);
  if (it == engine.clips.end()) {
    *pul = 0;
    return FALSE;
  }
  ClipRegion::Impl& clip = *it->second;
  const size_t capacity = (cj - sizeof(ULONG)) / sizeof(RECTL);
  const size_t remaining = clip.order.size() - clip.next;
  const size_t count = std::min(capacity, remaining);
  *pul = static_cast<ULONG>(count);
  if (count > 0) {
    std::memcpy(reinterpret_cast<uint8_t*>(pul) + offsetof(ENUMRECTS, arcl), clip.order.data() + clip.next,
                count * sizeof(RECTL));
  }
  clip.next += count;
  return capacity > 0 && clip.next < clip.order.size() ? TRUE : FALSE;
}

PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  auto guard = EngineLock();
  Engine& engine = TheEngine();
  auto it = engine.clips.find(pco);
  if (it == engine.clips.end()) return nullptr;
  const ClipRegion::Impl& clip = *it->second;
  auto path = std::make_unique<EnginePath::Impl>();
  path->engine_owned = true;
  if (clip.co.iDComplexity == DC_TRIVIAL) {
    if (!IsEmpty(clip.co.rclBounds)) AddRectangleFigure(*path, clip.co.rclBounds);
  } else {
    for (const RECTL& r : clip.rects) AddRectangleFigure(*path, r);
  }
  RefreshPathHeader(*path);
  PATHOBJ* result = &path->po;
  engine.paths.emplace(result, path.get());
  engine.engine_paths.push_back(std::move(path));
  return result;
}

}  // extern "C"
