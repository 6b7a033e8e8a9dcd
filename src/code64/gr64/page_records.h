// The page records: every record layout of the printer's page description
// with the function that emits it into the record writer, and the
// graphics-state cache functions that send the raster operation, background
// mode, brush and colour set only when they change.
//
// Records are little-endian, a whole number of 4-byte units, each starting
// with its opcode byte; every byte that carries no field is 0. Each emitter
// answers the record's address in the chain (valid until the next
// reservation) or null when the record could not be written; on failure
// nothing of the record is left in the chain.
#pragma once

#include <cstdint>
#include <span>

#include "code64/gr64/record_writer.h"

enum RecordOpcode : uint8_t {
  kOpRectangle = 16,  // also the clip rectangle (kind 5)
  kOpPathBeziers = 17,
  kOpPathLines = 18,
  kOpClipSpans = 19,
  kOpImage = 32,
  kOpColorSet = 48,
  kOpRop3 = 49,
  kOpBackgroundMode = 50,
  kOpLineStyle = 51,
  kOpStylePhase = 52,
  kOpLineCap = 53,
  kOpLineJoin = 54,
  kOpClipReset = 55,
  kOpBrush = 64,
  kOpFontSelect = 80,
  kOpGlyph = 81,
  kOpGlyphString = 82,
  kOpGlyphBitmapCached = 83,
  kOpGlyphDownload = 84,
  kOpCachedGlyphString = 85,
  kOpDownloadFontSelect = 86,
  kOpGlyphBitmapOnce = 87,
  kOpPageStart = 96,
  kOpPageEnd = 97,
};

// Fixed record sizes and header sizes of the variable records.
inline constexpr uint32_t kRectangleRecordBytes = 40;
inline constexpr uint32_t kClipRectangleRecordBytes = 24;
inline constexpr uint32_t kClipSpansHeaderBytes = 24;
inline constexpr uint32_t kImageHeaderBytes = 56;
inline constexpr uint32_t kSmallRecordBytes = 4;  // 49, 50, 52, 53, 55, 97
inline constexpr uint32_t kLineStyleRecordBytes = 8;
inline constexpr uint32_t kLineJoinRecordBytes = 8;
inline constexpr uint32_t kBrushHeaderBytes = 6;
inline constexpr uint32_t kFontSelectHeaderBytes = 24;
inline constexpr uint32_t kDownloadFontSelectHeaderBytes = 32;
inline constexpr uint32_t kGlyphRecordBytes = 36;
inline constexpr uint32_t kGlyphStringHeaderBytes = 36;
inline constexpr uint32_t kGlyphBitmapHeaderBytes = 64;
inline constexpr uint32_t kGlyphDownloadHeaderBytes = 28;
inline constexpr uint32_t kCachedGlyphStringHeaderBytes = 36;
inline constexpr uint32_t kPageStartRecordBytes = 16;
inline constexpr uint32_t kMaxClipSpansPerRecord = 2000;
inline constexpr uint32_t kFaceNameFieldBytes = 260;

// A rectangle as the records carry it: left, top, right, bottom.
struct RecordRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// Rectangle kinds of record 16.
inline constexpr uint8_t kRectangleFilled = 1;
inline constexpr uint8_t kRectangleClip = 5;  // kinds 5 and 6 carry one rectangle

// The realised brush: kind, origin, two colours, depth and size; for kinds 2
// and 3 the pattern bytes follow the head directly (size rows top to bottom,
// one bit a pixel most significant bit leftmost, or three bytes a pixel).
struct DeviceBrush {
  uint16_t kind;  // 0 solid (no pattern), 2 one-bit pattern, 3 pattern of depth 1 or 24
  uint16_t origin_x;
  uint16_t origin_y;
  uint32_t color1;  // the colour of 1 bits, or of a solid brush
  uint32_t color2;  // the colour of 0 bits
  uint16_t bits_per_pixel;
  uint16_t size;  // pixels per side
  uint32_t host_icm;

  const uint8_t* pattern() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(DeviceBrush); }
};
static_assert(sizeof(DeviceBrush) == 24, "the brush head is 24 bytes");

// The colour description of one drawing call (record 48).
struct ColorSet {
  uint16_t mix;
  uint16_t color_kind;  // 1 one colour (transparent background), 2 two colours (opaque)
  uint32_t color2;
  uint32_t color1;
  uint32_t spare_color;  // not sent
  uint32_t color3;
  uint16_t third_color;  // non-zero: colour 3 follows
  uint16_t operation;    // 0 fill, 1 stroke, 2 text, 3 stroke and fill, 4 image transfer
  uint32_t host_icm;
};

// The font description of one text call (records 80 and 86).
struct FontDescriptor {
  uint8_t italic_simulation;
  uint8_t bold_simulation;
  uint8_t glyph_mode;  // 2 by code, 4 outlines, 5 downloaded images
  uint8_t vertical;
  uint8_t reserved_flag;
  uint8_t char_set;
  uint8_t pitch_and_family;
  uint8_t bold_copy;
  uint16_t weight;
  uint16_t escapement;  // 0-359
  uint16_t height;
  uint16_t width;
  uint16_t average_width;
  uint8_t family_name[kFaceNameFieldBytes];
  uint8_t face_name[kFaceNameFieldBytes];  // device bytes, NUL-terminated
  uint16_t internal_leading;
  uint16_t default_char;
  uint32_t font_id;
  uint16_t cache_generation;
  uint8_t glyph_index_mode;  // 3 glyph-index strings, else 2
};

// What a transfer routine hands over for one image record (opcode 32).
struct ImageTransferRequest {
  int32_t dest_x;
  int32_t dest_y;
  int32_t dest_width;
  int32_t dest_height;
  uint32_t src_x;
  uint32_t src_y;
  uint32_t src_width;  // pixels per row
  uint32_t src_rows;
  uint32_t format;       // depth code in bits 0-3 (0 one bit, 1 four, 2 eight, other 24) and added bits
  const uint8_t* bits;   // first scan line
  const uint8_t* palette = nullptr;  // three bytes an entry; none: the record has no palette
  uint32_t palette_bytes = 0;
  bool bottom_up = false;  // rows step backwards through memory from `bits`
};

// A 24-bit band surface as the band copy sends it.
struct BandSurface {
  uint32_t format;  // engine bitmap format; only 5 (24 bits) is sent
  int32_t width;
  int32_t height;
  const uint8_t* scan0;  // first row
  int32_t stride;        // bytes from one row to the next (negative: bottom-up)
};
inline constexpr uint32_t kBandFormat24Bits = 5;

// One scan line of a clip region: y, first x, last x (inclusive).
struct ClipSpan {
  int32_t y;
  int32_t x_first;
  int32_t x_last;
};
inline constexpr uint8_t kClipSpansFirst = 0x02;
inline constexpr uint8_t kClipSpansFollowing = 0x04;
inline constexpr uint8_t kClipSpansLast = 0x08;
inline constexpr uint8_t kClipSpans32Bit = 0x10;

// The fields of a glyph-bitmap record (83 kept in the printer's glyph cache
// or drawn from it, 87 drawn once).
struct GlyphBitmapFields {
  uint8_t opcode;  // 83 or 87
  uint8_t flags;   // 0x04 glyph-index string, 0x08 not; 0x40 a cached glyph was referenced
  RecordRect cell;
  int32_t x;  // reference point
  int32_t y;
  int32_t left;  // the bitmap's place and size
  int32_t top;
  int32_t width;
  int32_t height;
  uint16_t glyph;
  uint8_t data_form;  // 0 raw rows, 2 compressed
};

// One step of a cached glyph string: the move from the previous glyph and
// the glyph's code.
struct CachedGlyphStep {
  int16_t dx;
  int16_t dy;
  uint16_t glyph;
};

// Record 16: kinds 5 and 6 carry one rectangle (24 bytes), others two (40).
uint8_t* EmitRectangle(RecordWriter& writer, uint8_t kind, const RecordRect& first, const RecordRect& second);
// Record 16 kind 5: the clip becomes the rectangle.
uint8_t* EmitClipRectangle(RecordWriter& writer, const RecordRect& rect);
// Record 19: at most 2000 scan lines, 16-bit entries unless the flags have 0x10.
uint8_t* EmitClipSpans(RecordWriter& writer, uint8_t piece_flags, const RecordRect& target,
                       std::span<const ClipSpan> spans);

// Record 32. EmitImage hands over to EmitImageWhole when the encoding asks
// for whole images; otherwise it reserves the header and palette, then the
// rows in pieces of about 1 MB, converting a 24-bit image of format 4 to
// eight-bit grey when the encoding says grey.
uint8_t* EmitImage(RecordWriter& writer, const ImageTransferRequest& request);
// The same header with the raster-mode bit, no grey conversion, and header
// and rows in one reservation.
uint8_t* EmitImageWhole(RecordWriter& writer, const ImageTransferRequest& request);
// Without the raster-mode bit, depth code from bits 0-6 of the format word,
// and every row in a reservation of its own; the fallback of a failed EmitImage.
uint8_t* EmitImageByRows(RecordWriter& writer, const ImageTransferRequest& request);
// A part of a 24-bit band: `size of dest` rows from the source point. Null
// for another format or when the rows do not lie inside the surface.
uint8_t* EmitBandImage(RecordWriter& writer, const BandSurface& surface, POINTL source, const RecordRect& dest);

// Records 48-55.
uint8_t* EmitColorSet(RecordWriter& writer, const ColorSet& colors);
uint8_t* EmitRop3(RecordWriter& writer, uint8_t rop3);
uint8_t* EmitBackgroundMode(RecordWriter& writer, uint8_t mode);
uint8_t* EmitLineStyle(RecordWriter& writer, uint8_t unit, int16_t width, uint32_t pattern);
uint8_t* EmitStylePhase(RecordWriter& writer, uint8_t phase);
uint8_t* EmitLineCap(RecordWriter& writer, uint8_t cap);
uint8_t* EmitLineJoin(RecordWriter& writer, uint8_t join, uint32_t miter_limit);
uint8_t* EmitClipReset(RecordWriter& writer);

// Record 64. Kind 0 sends no pattern; kind 2 a one-bit pattern; kind 3 a
// pattern of depth 1 or 24. Other kinds and depths: null.
uint8_t* EmitBrushPattern(RecordWriter& writer, const DeviceBrush& brush);

// Records 80 and 86.
uint8_t* EmitFontSelect(RecordWriter& writer, const FontDescriptor& font);
uint8_t* EmitDownloadFontSelect(RecordWriter& writer, const FontDescriptor& font);
// The flags word of records 80 and 86.
uint16_t FontSelectFlags(const FontDescriptor& font);

// Record 81, without and with a glyph outline.
uint8_t* EmitGlyph(RecordWriter& writer, const RecordRect& cell, int32_t x, int32_t y, uint16_t glyph);
uint8_t* EmitGlyphImage(RecordWriter& writer, const RecordRect& cell, int32_t x, int32_t y, uint16_t glyph,
                        std::span<const uint8_t> outline);
// Record 82: one advance for every glyph, or one advance per glyph.
uint8_t* EmitGlyphString(RecordWriter& writer, const RecordRect& bounds, int32_t x, int32_t y,
                         bool advance_per_glyph, std::span<const int16_t> advances,
                         std::span<const uint16_t> glyphs);
// Records 83 and 87; without data the data offset is 0.
uint8_t* EmitGlyphBitmap(RecordWriter& writer, const GlyphBitmapFields& fields, std::span<const uint8_t> data);
// Record 84; null without data.
uint8_t* EmitGlyphDownload(RecordWriter& writer, uint8_t flags, int32_t width, int32_t height, uint16_t glyph,
                           uint8_t data_form, std::span<const uint8_t> data);
// Record 85.
uint8_t* EmitCachedGlyphString(RecordWriter& writer, uint8_t flags, const RecordRect& bounds, int32_t x, int32_t y,
                               std::span<const CachedGlyphStep> steps);

// Records 96 and 97.
uint8_t* EmitPageStart(RecordWriter& writer, uint32_t printable_width, uint32_t printable_length,
                       uint16_t x_resolution, uint16_t y_resolution);
uint8_t* EmitPageEnd(RecordWriter& writer);

// The graphics-state cache: each sends its record only when the cache is not
// valid or the value changed, then caches it; false when a record could not
// be written.
bool SetRop3(RecordWriter& writer, uint8_t rop3);
bool SetBackgroundMode(RecordWriter& writer, uint8_t mode);
// Patterned brushes (kind not 0) are always sent again; the origin is cached
// but carried by no record.
bool SetBrush(RecordWriter& writer, const DeviceBrush& brush);
// Compares operation, colour kind, third-colour flag, colours 2 and 1 and,
// with the third-colour flag, colour 3; host colour matching is cached, not compared.
bool SetColorSet(RecordWriter& writer, const ColorSet& colors);

// The weights of red, green and blue in a grey value, in 1024ths.
inline constexpr uint32_t kGreyWeightRed = 306;
inline constexpr uint32_t kGreyWeightGreen = 601;
inline constexpr uint32_t kGreyWeightBlue = 117;

// The grey value of one 24-bit pixel stored blue, green, red.
inline uint8_t GreyOfPixel(uint8_t blue, uint8_t green, uint8_t red) {
  return static_cast<uint8_t>((red * kGreyWeightRed + green * kGreyWeightGreen + blue * kGreyWeightBlue) >> 10);
}

// The ways a row of 24-bit pixels becomes grey bytes, slowest first: pixel by
// pixel, sixteen pixels at a time in 128-bit vectors, thirty-two at a time in
// 256-bit vectors. Each gives GreyOfPixel of every pixel; the encoder takes
// the fastest one the processor runs.
enum class GreyRowConverter : uint8_t { kPixelByPixel, kSse2, kAvx2 };

bool GreyRowConverterRuns(GreyRowConverter converter);
GreyRowConverter FastestGreyRowConverter();
// Writes `count` grey bytes at `grey` from `count` pixels (blue, green, red)
// at `pixel`; reads no byte beyond the last pixel. The converter must run.
void PutGreyRow(GreyRowConverter converter, const uint8_t* pixel, uint8_t* grey, uint32_t count);
