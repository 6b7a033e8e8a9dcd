// Text output: the text hook and the three ways a string reaches the
// printer in vector mode: by character code in a printer font chosen by
// name (records 80 and 82, or one record 81 per glyph), as glyph outlines
// (one record 81 with its outline per glyph), or as glyph images downloaded
// into the printer (glyphs.h). In raster mode the engine draws the text
// into the band.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/gr64/page_records.h"
#include "platform/gdi/ddi_types.h"
#include "platform/gdi/gdi.h"

struct Pdev;

// The sizes of a text call in device pixels: the em's width and height and
// the font's ascent and descent, from the font's transform.
struct TextSizes {
  int32_t width;
  int32_t height;
  int32_t ascent;
  int32_t descent;
};

// Glyph modes of the font descriptor.
inline constexpr uint8_t kGlyphModeByCode = 2;
inline constexpr uint8_t kGlyphModeOutline = 4;
inline constexpr uint8_t kGlyphModeDownload = 5;
// Glyph-index modes.
inline constexpr uint8_t kGlyphIndexString = 3;
inline constexpr uint8_t kCharacterString = 2;
// At most this many characters of a font's name are converted.
inline constexpr uint32_t kFontNameCharacters = 128;

TextSizes ComputeTextSizes(const XFORML& transform, const IFIMETRICS& metrics);

// The family and face names of a font's metrics (empty when the metrics
// locate none inside themselves).
const WCHAR* FamilyNameOf(const IFIMETRICS* metrics);
const WCHAR* FaceNameOf(const IFIMETRICS* metrics);
// Converts at most 128 characters of a wide name into the device bytes of
// a name field, which is zero-filled first; whole characters only, up to
// `capacity` bytes (at most the field's size less its NUL). Answers the
// bytes written.
uint32_t ConvertFontName(const WCHAR* name, uint8_t (&field)[kFaceNameFieldBytes], uint32_t capacity);
// The descriptor fields both text modes share: simulations, vertical flag,
// weight, escapement, height, width, average width, character set, pitch
// and family, default character, font id and glyph-index mode.
void FillDescriptorBasics(STROBJ* string, FONTOBJ* font, const IFIMETRICS* metrics, const XFORML& transform,
                          const TextSizes& sizes, FontDescriptor* descriptor);
// The string's code of glyph k (a character, or a glyph index for
// glyph-index strings); 0 beyond the string.
uint16_t CharacterOf(const STROBJ* string, uint32_t k);

// One glyph of an enumeration: its index over the string and within its
// batch, its position, and the first position of its batch.
struct GlyphVisit {
  uint32_t index;
  uint32_t in_batch;
  const GLYPHPOS* glyph;
  const GLYPHPOS* batch_first;
};
// Calls `visit` for every glyph of the string in enumeration order (at most
// cGlyphs); false as soon as `visit` answers false.
template <class Visit>
bool ForEachGlyph(STROBJ* string, Visit&& visit);
// The position of a glyph: with default placement and a fixed advance, the
// first position of its batch moved by its index within the batch times the
// advance (backward for reversed strings) along x for horizontal strings,
// else along y; otherwise its own position.
POINTL PlacedPosition(const STROBJ* string, const GlyphVisit& visit);

// Device-font text (glyph modes 2 and 4): fills the descriptor and selects
// the font with record 80 unless it is the printer's current font. 0 when
// the record could not be written.
int BuildFontDescriptor(Pdev* pdev, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, IFIMETRICS* metrics,
                        const XFORML& transform, const TextSizes& sizes, FontDescriptor* descriptor);
// Glyph mode 2: one glyph-string record, or one record per glyph when the
// positions do not fit a string record.
int SendGlyphString(Pdev* pdev, FONTOBJ* font, STROBJ* string, const TextSizes& sizes, int32_t ascent,
                    const FontDescriptor& descriptor);
// One one-glyph record per character, each in its em box moved back by the
// ascent along the text's up direction. `positions`: the glyph positions
// already collected, or null.
int SendTextBoxes(Pdev* pdev, STROBJ* string, const TextSizes& sizes, int32_t ascent,
                  const FontDescriptor& descriptor, const POINTL* positions);
// Glyph mode 4: one record 81 with the glyph's outline per glyph.
int SendGlyphOutlines(Pdev* pdev, FONTOBJ* font, STROBJ* string, const TextSizes& sizes);
// A pool block for the outline of a path of `curves` curves (40 bytes a
// curve and 16 more); its size in *size. Null when none can be had.
uint8_t* AllocGlyphOutline(Pdev* pdev, ULONG curves, size_t* size);

// The hook.
BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix);

// ---- template ---------------------------------------------------------------

template <class Visit>
bool ForEachGlyph(STROBJ* string, Visit&& visit) {
  STROBJ_vEnumStart(string);
  uint32_t index = 0;
  bool more = true;
  while (more && index < string->cGlyphs) {
    ULONG count = 0;
    GLYPHPOS* batch = nullptr;
    more = STROBJ_bEnumPositionsOnly(string, &count, &batch) != FALSE;
    if (count == 0 || batch == nullptr) break;
    for (ULONG j = 0; j < count && index < string->cGlyphs; ++j, ++index) {
      if (!visit(GlyphVisit{index, j, &batch[j], &batch[0]})) return false;
    }
  }
  return true;
}
