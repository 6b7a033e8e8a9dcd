#include "code64/gr64/clip.h"

#include "code64/gr64/page_records.h"
#include "code64/gr64/pdev.h"

namespace {

// Tokens only tell one clip record from another on a page.
int32_t NextToken(ClipCache& cache) { return cache.token + 1 > 0 ? cache.token + 1 : 1; }

bool SameRect(const RECTL& a, const RECTL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

int32_t SelectClip(Pdev* pdev, CLIPOBJ* clip) {
  if (pdev == nullptr || pdev->clip_cache == nullptr) return -1;
  ClipCache& cache = *pdev->clip_cache;
  if (!cache.valid) {
    cache = ClipCache{};
    cache.valid = 1;
  }
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
    if (cache.kind == 0) return 0;
    if (EmitClipReset(pdev->writer) == nullptr) return -1;
    cache.kind = 0;
    return 0;
  }
  if (clip->iDComplexity == DC_RECT) {
    if (cache.kind == 1 && SameRect(cache.bounds, clip->rclBounds)) return cache.token;
    const RecordRect rect{clip->rclBounds.left, clip->rclBounds.top, clip->rclBounds.right, clip->rclBounds.bottom};
    if (EmitClipRectangle(pdev->writer, rect) == nullptr) return 0;
    cache.id = clip->iUniq;
    cache.token = NextToken(cache);
    cache.kind = 1;
    cache.bounds = clip->rclBounds;
    return cache.token;
  }
  // Completed by the path records of complex clips; until then a complex
  // clip cannot be sent.
  return -1;
}

void ResetClipCache(Pdev* pdev) {
  if (pdev != nullptr && pdev->clip_cache != nullptr) pdev->clip_cache->valid = 0;
}
