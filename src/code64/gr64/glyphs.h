// Text as glyph bitmaps the printer keeps: the device's glyph cache (which
// glyphs the printer holds from earlier downloads on the current page, under
// which generation), the font descriptor of download mode, and the three
// ways a string is sent in that mode: glyph by glyph (each kept or drawn
// once), or downloaded first and then referred to by one string record.
#pragma once

#include <cstdint>

#include "code64/gr64/page_records.h"
#include "platform/gdi/ddi_types.h"

struct Pdev;
struct TextSizes;

inline constexpr uint32_t kGlyphCacheBuckets = 1024;

// One glyph the printer holds (a pool block each).
struct GlyphCacheEntry {
  uint32_t font_id;  // the font's iUniq
  uint16_t generation;
  uint16_t character;  // the string's code: a character, or a glyph index
  GlyphCacheEntry* next;  // the next entry of the bucket
  uint8_t glyph_index_mode;  // 3 glyph-index strings, else 2
  GlyphCacheEntry* older;  // the entry added before this one, for a clear in reverse order
};

// The cache of a device. The generation grows with every clear and is part
// of every key, so nothing cached before a clear is found after it.
struct GlyphCache {
  GlyphCacheEntry* buckets[kGlyphCacheBuckets];
  uint16_t generation;
  GlyphCacheEntry* newest;  // every entry, newest first
  uint32_t entries;
};

// The bucket of a glyph: (font id + generation + character) & 0x3FF.
uint32_t GlyphCacheBucket(Pdev* pdev, uint32_t font_id, uint16_t generation, uint16_t character);
// Whether the bucket holds an entry with all four keys; a bucket above 1023
// holds nothing.
bool GlyphCacheFind(Pdev* pdev, uint32_t bucket, uint32_t font_id, uint16_t generation, uint16_t character,
                    uint8_t glyph_index_mode);
// Links a new entry into its bucket; null for a bucket above 1023 or when
// no block can be had.
GlyphCacheEntry* GlyphCacheAdd(Pdev* pdev, uint32_t bucket, uint32_t font_id, uint16_t generation,
                               uint16_t character, uint8_t glyph_index_mode);
// Forgets every cached glyph and moves to the next generation (at page end,
// when a device is reset, and when memory runs short).
void ClearGlyphCache(Pdev* pdev);

// The descriptor of download mode (glyph mode 5, or 2 for the printer's own
// Mincho and Gothic families) and its font select (86, or 80 for mode 2),
// unless the font-select cache shows the font is selected. 0 when the
// record could not be written.
int BuildDownloadFontDescriptor(Pdev* pdev, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, IFIMETRICS* metrics,
                                const XFORML& transform, const TextSizes& sizes, FontDescriptor* descriptor);

// Glyph mode 5: downloads the glyphs and refers to them by one string
// record (85), or, for text in an "EUDC" font, mirrored, rotated or vertical
// text, sends glyph by glyph. 0 on failure.
int SendGlyphsAsImages(Pdev* pdev, FONTOBJ* font, STROBJ* string, const TextSizes& sizes, int32_t ascent,
                       int32_t descent, const XFORML& transform, FontDescriptor* descriptor);
// Glyph by glyph: with the cache, each glyph is kept (83 with data) or
// referred to (83 without data); without it, drawn once (87).
int SendGlyphImages(Pdev* pdev, FONTOBJ* font, STROBJ* string, int32_t ascent, bool use_cache,
                    FontDescriptor* descriptor);
// Sends every glyph of the string the cache lacks as a download (84) and
// caches it. 0 when memory runs short or a record cannot be written.
int DownloadGlyphs(Pdev* pdev, FONTOBJ* font, STROBJ* string, FontDescriptor* descriptor);
// Downloads, then one cached-glyph-string record; when the download fails,
// the cache is cleared and the glyphs are drawn once instead.
int SendDownloadedString(Pdev* pdev, FONTOBJ* font, STROBJ* string, int32_t ascent, int32_t descent,
                         FontDescriptor* descriptor);
