/*
 * Sends a string's glyphs to the printer as one-bit images and tracks which of them the printer
 * already holds. The font descriptor is built first; then SendGlyphsAsImages picks between one
 * record per glyph and a download followed by a single string record. Both routes share the
 * device's glyph cache, keyed with the current generation, and take memory from the device's pool.
 * A glyph enters the cache after its record has been written, so a hit means its data went out
 * earlier. When memory runs short the cache is cleared, and the descriptor then takes over the new
 * generation.
 */
#include "code64/gr64/glyphs.h"

#include <algorithm>
#include <cstring>

#include "code64/gr64/fonts.h"
#include "code64/gr64/glyph_compressor.h"
#include "code64/gr64/pdev.h"
#include "code64/gr64/text_out.h"

// ---- glyph cache ---------------------------------------------------------------

uint32_t GlyphCacheBucket(Pdev* /*pdev*/, uint32_t font_id, uint16_t generation, uint16_t character) {
  // The mask works as a modulo because the bucket count is a power of two: font id 1020,
  // generation 3 and character 65 add up to 1088, which lands in bucket 64.
  return (font_id + generation + character) & (kGlyphCacheBuckets - 1);
}

// Different glyphs share a bucket when their sums agree, such as font 5 with character 66 and font
// 6 with character 65, so the walk compares the keys themselves.
bool GlyphCacheFind(Pdev* pdev, uint32_t bucket, uint32_t font_id, uint16_t generation, uint16_t character,
                    uint8_t glyph_index_mode) {
  if (pdev == nullptr || bucket >= kGlyphCacheBuckets) return false;
  for (const GlyphCacheEntry* entry = pdev->glyph_cache.buckets[bucket]; entry != nullptr; entry = entry->next) {
    if (entry->font_id == font_id && entry->generation == generation && entry->character == character &&
        entry->glyph_index_mode == glyph_index_mode) {
      return true;
    }
  }
  return false;
}

// Puts the entry at the head of two lists, its bucket's and the device-wide one by age. No
// duplicate check is made; the callers here look the glyph up first.
GlyphCacheEntry* GlyphCacheAdd(Pdev* pdev, uint32_t bucket, uint32_t font_id, uint16_t generation,
                               uint16_t character, uint8_t glyph_index_mode) {
  if (pdev == nullptr || bucket >= kGlyphCacheBuckets) return nullptr;
  auto* entry = static_cast<GlyphCacheEntry*>(PdevAlloc(pdev->pool, sizeof(GlyphCacheEntry)));
  if (entry == nullptr) return nullptr;
  GlyphCache& cache = pdev->glyph_cache;
  *entry = GlyphCacheEntry{font_id, generation, character, cache.buckets[bucket], glyph_index_mode, cache.newest};
  cache.buckets[bucket] = entry;
  cache.newest = entry;
  ++cache.entries;
  return entry;
}

void ClearGlyphCache(Pdev* pdev) {
  if (pdev == nullptr) return;
  GlyphCache& cache = pdev->glyph_cache;
  // Newest first: each entry is then near the front of the pool's list.
  for (GlyphCacheEntry* entry = cache.newest; entry != nullptr;) {
    GlyphCacheEntry* older = entry->older;
    PdevFree(pdev->pool, entry);
    entry = older;
  }
  // The buckets still point at the freed entries and must be emptied before the next lookup.
  for (GlyphCacheEntry*& bucket : cache.buckets) bucket = nullptr;
  cache.newest = nullptr;
  cache.entries = 0;
  // The counter is 16 bits wide and goes from 65535 back to 0. A descriptor that copied the old
  // value is stale from here on.
  ++cache.generation;
}

namespace {

// The printer's own families, as their names convert to device bytes:
// Mincho, Gothic (half-width katakana), and both for vertical writing.
constexpr uint8_t kMincho[] = {0x96, 0xBE, 0x92, 0xA9, 0};
constexpr uint8_t kGothic[] = {0xBA, 0xDE, 0xBC, 0xAF, 0xB8, 0};
constexpr uint8_t kMinchoVertical[] = {0x40, 0x96, 0xBE, 0x92, 0xA9, 0};
constexpr uint8_t kGothicVertical[] = {0x40, 0xBA, 0xDE, 0xBC, 0xAF, 0xB8, 0};

// The compared sizes take in the closing zero, so a name must match whole: a longer name that
// merely begins with one of these is not a printer family.
bool IsPrinterFamily(const uint8_t (&field)[kFaceNameFieldBytes]) {
  auto equals = [&field](const uint8_t* name, size_t size) { return std::memcmp(field, name, size) == 0; };
  return equals(kMincho, sizeof kMincho) || equals(kGothic, sizeof kGothic) ||
         equals(kMinchoVertical, sizeof kMinchoVertical) || equals(kGothicVertical, sizeof kGothicVertical);
}

bool IsEudc(const uint8_t (&field)[kFaceNameFieldBytes]) { return std::memcmp(field, "EUDC", 5) == 0; }

uint8_t StringFlags(const FontDescriptor& descriptor) {
  return descriptor.glyph_index_mode == kGlyphIndexString ? 0x04 : 0x08;
}

// The one-bit image of a glyph, or null when the engine has none.
const GLYPHBITS* GlyphBitsOf(FONTOBJ* font, HGLYPH handle) {
  GLYPHDATA* data = nullptr;
  if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &handle, reinterpret_cast<PVOID*>(&data)) != 1 || data == nullptr) {
    return nullptr;
  }
  const GLYPHBITS* bits = data->gdf.pgb;
  if (bits == nullptr || bits->sizlBitmap.cx <= 0 || bits->sizlBitmap.cy <= 0) return nullptr;
  return bits;
}

// A glyph's image as a record carries it: compressed when that is shorter,
// else the raw rows. The buffer is a pool block freed by the holder.
class GlyphData {
 public:
  explicit GlyphData(Pdev* pdev) : pdev_(pdev) {}
  GlyphData(const GlyphData&) = delete;
  GlyphData& operator=(const GlyphData&) = delete;
  ~GlyphData() {
    if (buffer_ != nullptr) PdevFree(pdev_->pool, buffer_);
  }

  // False when the glyph is too large for a record or no buffer can be
  // had; with `retry`, a failed buffer clears the glyph cache and is asked
  // for once more.
  bool Encode(const GLYPHBITS& bits, bool retry) {
    // Rows are padded to whole bytes: 17 pixels take (17 + 7) / 8 = 3 bytes, 21 such rows take 63,
    // and the buffer is rounded up to 64. The 64-bit types keep the product from overflowing.
    const uint64_t bytes_per_row = (static_cast<uint64_t>(bits.sizlBitmap.cx) + 7) / 8;
    const uint64_t raw = bytes_per_row * static_cast<uint64_t>(bits.sizlBitmap.cy);
    const uint64_t capacity = (raw + 3) & ~uint64_t{3};
    if (capacity > 0x7FFFFFFF) return false;
    // One Encode per object: the destructor frees just the buffer held last.
    buffer_ = static_cast<uint8_t*>(PdevAlloc(pdev_->pool, static_cast<size_t>(capacity)));
    if (buffer_ == nullptr && retry) {
      // Clearing hands the cache entries back to the same pool, which may make room for the
      // buffer. The price is that glyphs the printer holds are sent again when next needed.
      ClearGlyphCache(pdev_);
      buffer_ = static_cast<uint8_t*>(PdevAlloc(pdev_->pool, static_cast<size_t>(capacity)));
    }
    if (buffer_ == nullptr) return false;
    std::memset(buffer_, 0, static_cast<size_t>(capacity));
    const uint32_t compressed = CompressGlyph(pdev_, bits.aj, buffer_, static_cast<uint32_t>(capacity),
                                              static_cast<uint32_t>(bits.sizlBitmap.cy),
                                              static_cast<uint32_t>(bytes_per_row));
    // 0 covers both a glyph that did not fit and one of all zeros. Either goes out as raw rows,
    // copied over whatever the compressor had begun to write.
    if (compressed != 0) {
      form_ = 2;
      length_ = compressed;
    } else {
      std::memcpy(buffer_, bits.aj, static_cast<size_t>(raw));
      form_ = 0;
      length_ = static_cast<uint32_t>(raw);
    }
    return true;
  }
  // The view points into the pool block, so the record has to be written while this object lives.
  std::span<const uint8_t> bytes() const { return {buffer_, length_}; }
  uint8_t form() const { return form_; }

 private:
  Pdev* pdev_;
  uint8_t* buffer_ = nullptr;
  uint32_t length_ = 0;
  uint8_t form_ = 0;
};

// The generation is read from the device at each call, not from the descriptor, so a clear in the
// middle of a string takes effect with the next glyph.
bool InCache(Pdev* pdev, const FontDescriptor& descriptor, uint16_t character) {
  const uint16_t generation = pdev->glyph_cache.generation;
  return GlyphCacheFind(pdev, GlyphCacheBucket(pdev, descriptor.font_id, generation, character), descriptor.font_id,
                        generation, character, descriptor.glyph_index_mode);
}

GlyphCacheEntry* AddToCache(Pdev* pdev, const FontDescriptor& descriptor, uint16_t character) {
  const uint16_t generation = pdev->glyph_cache.generation;
  return GlyphCacheAdd(pdev, GlyphCacheBucket(pdev, descriptor.font_id, generation, character), descriptor.font_id,
                       generation, character, descriptor.glyph_index_mode);
}

int32_t Narrow(int64_t value) { return static_cast<int32_t>(value); }

}  // namespace

// ---- download mode ----------------------------------------------------------------

int BuildDownloadFontDescriptor(Pdev* pdev, STROBJ* string, FONTOBJ* font, CLIPOBJ* /*clip*/, IFIMETRICS* metrics,
                                const XFORML& transform, const TextSizes& sizes, FontDescriptor* descriptor) {
  *descriptor = FontDescriptor{};
  FillDescriptorBasics(string, font, metrics, transform, sizes, descriptor);
  descriptor->glyph_mode = kGlyphModeDownload;
  // Text in the printer's own families goes by character code.
  ConvertFontName(FamilyNameOf(metrics), descriptor->family_name, kFaceNameFieldBytes - 1);
  if (IsPrinterFamily(descriptor->family_name)) descriptor->glyph_mode = kGlyphModeByCode;
  ConvertFontName(FaceNameOf(metrics), descriptor->face_name, kFaceNameFieldBytes - 1);
  if (descriptor->glyph_mode != kGlyphModeByCode && IsPrinterFamily(descriptor->face_name)) {
    descriptor->glyph_mode = kGlyphModeByCode;
  }
  descriptor->cache_generation = pdev->glyph_cache.generation;

  if (IsFontSelected(pdev, descriptor->font_id, descriptor->glyph_index_mode)) return 1;
  RememberFontSelected(pdev, descriptor->font_id, descriptor->glyph_index_mode);
  const bool written = descriptor->glyph_mode == kGlyphModeByCode
                           ? EmitFontSelect(pdev->writer, *descriptor) != nullptr
                           : EmitDownloadFontSelect(pdev->writer, *descriptor) != nullptr;
  // The font was marked as selected before the write. Without taking the mark back, the next
  // string would skip a select that was never written.
  if (!written) ForgetFontSelected(pdev);
  return written ? 1 : 0;
}

int SendGlyphsAsImages(Pdev* pdev, FONTOBJ* font, STROBJ* string, const TextSizes& /*sizes*/, int32_t ascent,
                       int32_t descent, const XFORML& transform, FontDescriptor* descriptor) {
  // Text in an "EUDC" font or under a mirroring transform bypasses the cache altogether. Rotated
  // and vertical text still uses it, but goes glyph by glyph.
  const bool use_cache = !IsEudc(descriptor->family_name) && !IsEudc(descriptor->face_name) && !IsMirrored(transform);
  if (!use_cache || descriptor->escapement != 0 || (string->flAccel & SO_VERTICAL) != 0) {
    return SendGlyphImages(pdev, font, string, ascent, use_cache, descriptor);
  }
  return SendDownloadedString(pdev, font, string, ascent, descent, descriptor);
}

int SendGlyphImages(Pdev* pdev, FONTOBJ* font, STROBJ* string, int32_t ascent, bool use_cache,
                    FontDescriptor* descriptor) {
  uint8_t flags = StringFlags(*descriptor);
  // The factors are fixed-point with 14 fraction bits, so 16384 stands for 1. With up_x 0 and up_y
  // 16384, an ascent of 20 moves the reference point from (100, 50) to (100, 30).
  const int32_t up_x = FixedSin(descriptor->escapement);
  const int32_t up_y = FixedCos(descriptor->escapement);
  const bool done = ForEachGlyph(string, [&](const GlyphVisit& visit) {
    const GLYPHBITS* bits = GlyphBitsOf(font, visit.glyph->hg);
    if (bits == nullptr) return true;  // left out of the string
    const uint16_t character = CharacterOf(string, visit.index);
    const POINTL& at = visit.glyph->ptl;
    GlyphBitmapFields fields{};
    fields.left = Narrow(int64_t{at.x} + bits->ptlOrigin.x);
    fields.top = Narrow(int64_t{at.y} + bits->ptlOrigin.y);
    fields.width = bits->sizlBitmap.cx;
    fields.height = bits->sizlBitmap.cy;
    fields.cell = {fields.left, fields.top, Narrow(int64_t{fields.left} + fields.width),
                   Narrow(int64_t{fields.top} + fields.height)};
    fields.x = Narrow(at.x - ((int64_t{ascent} * up_x) >> 14));
    fields.y = Narrow(at.y - ((int64_t{ascent} * up_y) >> 14));
    fields.glyph = character;

    if (use_cache && InCache(pdev, *descriptor, character)) {
      // Drawn from the printer's cache; the string's later records keep the mark.
      flags = static_cast<uint8_t>((flags | 0x40) & ~0x01);
      // The opcode is the same as for a glyph sent to be kept; the empty span makes the record a
      // reference. String flags of 0x04 have become 0x44 by now.
      fields.opcode = kOpGlyphBitmapCached;
      fields.flags = flags;
      return EmitGlyphBitmap(pdev->writer, fields, {}) != nullptr;
    }
    GlyphData data(pdev);
    // With retry on, this may clear the cache in mid-string. That is acceptable here because each
    // record stands alone and later glyphs are looked up under the new generation.
    if (!data.Encode(*bits, true)) return false;
    fields.opcode = use_cache ? kOpGlyphBitmapCached : kOpGlyphBitmapOnce;
    fields.flags = flags;
    fields.data_form = data.form();
    if (EmitGlyphBitmap(pdev->writer, fields, data.bytes()) == nullptr) return false;
    // The glyph has already been sent, so a missing cache entry does not fail the string.
    if (use_cache && AddToCache(pdev, *descriptor, character) == nullptr) ClearGlyphCache(pdev);
    return true;
  });
  descriptor->cache_generation = pdev->glyph_cache.generation;
  return done ? 1 : 0;
}

int DownloadGlyphs(Pdev* pdev, FONTOBJ* font, STROBJ* string, FontDescriptor* descriptor) {
  const uint8_t flags = StringFlags(*descriptor);
  const bool done = ForEachGlyph(string, [&](const GlyphVisit& visit) {
    const GLYPHBITS* bits = GlyphBitsOf(font, visit.glyph->hg);
    if (bits == nullptr) return true;
    const uint16_t character = CharacterOf(string, visit.index);
    // This also catches repeats within the string: "AAB" makes two downloads, as the second A is
    // found here.
    if (InCache(pdev, *descriptor, character)) return true;
    GlyphData data(pdev);
    // No retry: clearing the cache now would also drop glyphs of this string sent a moment ago, to
    // which the string record is about to refer.
    if (!data.Encode(*bits, false)) return false;
    if (EmitGlyphDownload(pdev->writer, flags, bits->sizlBitmap.cx, bits->sizlBitmap.cy, character, data.form(),
                          data.bytes()) == nullptr) {
      return false;
    }
    return AddToCache(pdev, *descriptor, character) != nullptr;
  });
  return done ? 1 : 0;
}

int SendDownloadedString(Pdev* pdev, FONTOBJ* font, STROBJ* string, int32_t ascent, int32_t /*descent*/,
                         FontDescriptor* descriptor) {
  const uint32_t count = string->cGlyphs;
  if (!DownloadGlyphs(pdev, font, string, descriptor)) {
    // After a failed write nothing more is sent. Otherwise, as with short memory or an oversized
    // glyph, the string is still drawn without the cache.
    if (HasWriteFailed(pdev)) return 0;
    ClearGlyphCache(pdev);
    descriptor->cache_generation = pdev->glyph_cache.generation;
    return SendGlyphImages(pdev, font, string, ascent, false, descriptor);
  }
  if (count == 0) return 1;
  // Six bytes a glyph, rounded up to a multiple of four: three glyphs make 18, then 20. The figure
  // serves as a limit; the array is sized from the struct.
  const uint64_t item_bytes = (uint64_t{count} * 6 + 3) & ~uint64_t{3};
  auto* steps = static_cast<CachedGlyphStep*>(PdevAlloc(pdev->pool, sizeof(CachedGlyphStep) * count));
  if (steps == nullptr || item_bytes > 0x7FFFFFFF) {
    if (steps != nullptr) PdevFree(pdev->pool, steps);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const RECTL& background = string->rclBkGround;
  POINTL start{background.left, background.top};
  POINTL previous = start;
  bool fits = count <= 0xFFFF;
  ForEachGlyph(string, [&](const GlyphVisit& visit) {
    CachedGlyphStep& step = steps[visit.index];
    step = CachedGlyphStep{0, 0, CharacterOf(string, visit.index)};
    // Fetched again: what the engine gave for the downloads may since have
    // been overwritten by its later answers.
    const GLYPHBITS* bits = GlyphBitsOf(font, visit.glyph->hg);
    if (bits == nullptr) return true;  // no offset, and the previous point stays
    const POINTL placed = PlacedPosition(string, visit);
    const POINTL point{Narrow(int64_t{placed.x} + bits->ptlOrigin.x), Narrow(int64_t{placed.y} + bits->ptlOrigin.y)};
    // Steps run from glyph to glyph: points at x 100, 112 and 125 give a start of 100 and steps of
    // 0, 12 and 13. If glyph 0 has no image, the start stays at the background's corner and the
    // next glyph is measured from there.
    if (visit.index == 0) {
      start = point;
    } else {
      const int64_t dx = int64_t{point.x} - previous.x;
      const int64_t dy = int64_t{point.y} - previous.y;
      // Steps travel as signed 16-bit values.
      if (dx < -0x8000 || dx > 0x7FFF || dy < -0x8000 || dy > 0x7FFF) fits = false;
      // Values out of range are cut here, but `fits` is then false and the array is not sent.
      step.dx = static_cast<int16_t>(dx);
      step.dy = static_cast<int16_t>(dy);
    }
    previous = point;
    return true;
  });
  int answer = 0;
  if (fits) {
    const RecordRect bounds{background.left, background.top, background.right, background.bottom};
    answer = EmitCachedGlyphString(pdev->writer, StringFlags(*descriptor), bounds, start.x, start.y,
                                   std::span<const CachedGlyphStep>(steps, count)) != nullptr
                 ? 1
                 : 0;
  } else {
    // Too far apart for one string record: each glyph refers to the cache.
    answer = SendGlyphImages(pdev, font, string, ascent, true, descriptor);
  }
  PdevFree(pdev->pool, steps);
  return answer;
}
