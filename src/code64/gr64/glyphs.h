// The device's glyph cache: which glyphs the printer holds from earlier
// downloads on the current page, and its generation.
#pragma once

#include <cstdint>

struct Pdev;

inline constexpr uint32_t kGlyphCacheBuckets = 1024;

struct GlyphCache {
  void* buckets[kGlyphCacheBuckets];
  uint16_t generation;
};

// Forgets every cached glyph (at page end and when a device is reset).
void ClearGlyphCache(Pdev* pdev);
