#include "code64/gr64/glyphs.h"

#include "code64/gr64/pdev.h"

// Completed by the glyph download; until then no glyph is ever cached, so
// there is nothing to forget beyond the empty buckets.
void ClearGlyphCache(Pdev* pdev) {
  if (pdev == nullptr) return;
  for (void*& bucket : pdev->glyph_cache.buckets) bucket = nullptr;
}
