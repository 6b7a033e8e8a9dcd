#include "code64/gr64/clip.h"

#include <algorithm>
#include <vector>

#include "code64/gr64/page_records.h"
#include "code64/gr64/paths.h"
#include "code64/gr64/pdev.h"
#include "platform/gdi/gdi.h"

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
  // The kind outlives the page: the printer keeps its last clip until told
  // otherwise, so an unclipped call after a clipped page still sends the
  // reset. Only what the cache says of the page's clip records (valid) is
  // forgotten at a page start.
  if (clip == nullptr || clip->iDComplexity == DC_TRIVIAL) {
    if (cache.kind == 0) return 0;
    if (EmitClipReset(pdev->writer) == nullptr) return -1;
    cache.kind = 0;
    return 0;
  }
  if (clip->iDComplexity == DC_RECT) {
    if (cache.valid && cache.kind == 1 && SameRect(cache.bounds, clip->rclBounds)) return cache.token;
    const RecordRect rect{clip->rclBounds.left, clip->rclBounds.top, clip->rclBounds.right, clip->rclBounds.bottom};
    // A clip the printer did not get must not let the call draw unclipped.
    if (EmitClipRectangle(pdev->writer, rect) == nullptr) return -1;
    cache.valid = 1;
    cache.id = clip->iUniq;
    cache.token = NextToken(cache);
    cache.kind = 1;
    cache.bounds = clip->rclBounds;
    return cache.token;
  }
  // A complex clip: its region as a clip path, sent once while it stays
  // the same (equal regions keep their iUniq).
  if (cache.valid && clip->iUniq != 0 && cache.kind == 3 && cache.id == clip->iUniq) return cache.token;
  PATHOBJ* path = CLIPOBJ_ppoGetPath(clip);
  if (path == nullptr) return -1;
  const uint8_t* record = SendPathRecord(pdev, path, kPathClip);
  EngDeletePath(path);
  if (record == nullptr) return -1;
  cache.valid = 1;
  cache.id = clip->iUniq;
  cache.token = NextToken(cache);
  cache.kind = 3;
  cache.bounds = clip->rclBounds;
  return cache.token;
}

uint8_t* SendClipSpans(Pdev* pdev, CLIPOBJ* clip, const RECTL& target) {
  if (pdev == nullptr || clip == nullptr) return nullptr;
  const bool wide = target.left > 0x7FFF || target.top > 0x7FFF || target.right > 0x7FFF || target.bottom > 0x7FFF;
  const RecordRect record_target{target.left, target.top, target.right, target.bottom};
  const uint8_t wide_flag = wide ? kClipSpans32Bit : 0;
  std::vector<ClipSpan> spans;
  spans.reserve(kMaxClipSpansPerRecord);
  uint8_t* last = nullptr;
  bool sent_batch = false;
  auto flush = [&](uint8_t flags) {
    last = EmitClipSpans(pdev->writer, static_cast<uint8_t>(flags | wide_flag), record_target, spans);
    spans.clear();
    return last != nullptr;
  };
  // Spans inside the target only: the items are sized for its coordinates.
  const int64_t target_left = std::min(target.left, target.right);
  const int64_t target_right = std::max(target.left, target.right);
  const int64_t target_top = std::min(target.top, target.bottom);
  const int64_t target_bottom = std::max(target.top, target.bottom);
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_ANY, 0);
  bool more = true;
  while (more) {
    struct {
      ULONG c;
      RECTL rect;
    } batch{};
    more = CLIPOBJ_bEnum(clip, sizeof(batch), &batch.c) != FALSE;
    if (batch.c == 0) continue;
    const RECTL& r = batch.rect;
    const int64_t left = std::max<int64_t>(std::min(r.left, r.right), target_left);
    const int64_t right = std::min<int64_t>(std::max(r.left, r.right), target_right);
    const int64_t top = std::max<int64_t>(std::min(r.top, r.bottom), target_top);
    const int64_t bottom = std::min<int64_t>(std::max(r.top, r.bottom), target_bottom);
    if (left >= right || top >= bottom) continue;
    for (int64_t y = top; y < bottom; ++y) {
      if (spans.size() == kMaxClipSpansPerRecord) {
        if (!flush(sent_batch ? kClipSpansFollowing : kClipSpansFirst)) return nullptr;
        sent_batch = true;
      }
      spans.push_back(ClipSpan{static_cast<int32_t>(y), static_cast<int32_t>(left), static_cast<int32_t>(right - 1)});
    }
  }
  if (spans.empty()) return nullptr;
  if (!flush(static_cast<uint8_t>((sent_batch ? kClipSpansFollowing : kClipSpansFirst) | kClipSpansLast))) {
    return nullptr;
  }
  return last;
}

void ResetClipCache(Pdev* pdev) {
  if (pdev != nullptr && pdev->clip_cache != nullptr) pdev->clip_cache->valid = 0;
}
