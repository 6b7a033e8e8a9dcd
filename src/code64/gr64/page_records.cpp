#include "code64/gr64/page_records.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr uint64_t kLargestRecord = 0xFFFFFFFFu;  // the length field is 32 bits

constexpr uint64_t RoundUp4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Image rows are copied into the chain in pieces of about this many bytes.
constexpr uint32_t kImagePieceBytes = 0x100000;

// Reserves a record and clears it, so every byte without a field is 0.
uint8_t* ReserveCleared(RecordWriter& writer, uint64_t size) {
  if (size > kLargestRecord) return nullptr;
  uint8_t* at = ReserveRecord(writer, static_cast<uint32_t>(size));
  if (at != nullptr) std::memset(at, 0, static_cast<size_t>(size));
  return at;
}

void PutRect(uint8_t* at, const RecordRect& rect) {
  StoreLe32(at, rect.left);
  StoreLe32(at + 4, rect.top);
  StoreLe32(at + 8, rect.right);
  StoreLe32(at + 12, rect.bottom);
}

// The three low bytes of a colour value, least significant first.
void PutColor(uint8_t* at, uint32_t color) {
  at[0] = static_cast<uint8_t>(color);
  at[1] = static_cast<uint8_t>(color >> 8);
  at[2] = static_cast<uint8_t>(color >> 16);
}

// Opcode, flags byte at 2, length at 4: the head shared by most records.
void PutHead(uint8_t* at, uint8_t opcode, uint8_t flags, uint64_t length) {
  at[0] = opcode;
  at[2] = flags;
  StoreLe32(at + 4, static_cast<uint32_t>(length));
}

uint8_t* EmitSmall(RecordWriter& writer, uint8_t opcode, uint8_t value) {
  uint8_t* at = ReserveCleared(writer, kSmallRecordBytes);
  if (at == nullptr) return nullptr;
  at[0] = opcode;
  at[1] = value;
  return at;
}

// ---- images ----------------------------------------------------------------

uint32_t BitsPerPixel(uint32_t depth_code) {
  switch (depth_code) {
    case 0: return 1;
    case 1: return 4;
    case 2: return 8;
    default: return 24;
  }
}

uint32_t PaletteBytes(uint32_t depth_code) {
  switch (depth_code) {
    case 0: return 6;
    case 1: return 48;
    case 2: return 768;
    default: return 0;
  }
}

// Where the rows come from and how each becomes a row of the record.
struct RowSource {
  const uint8_t* first = nullptr;  // the first row to send
  ptrdiff_t stride = 0;            // from one source row to the next
  uint32_t copy_bytes = 0;         // source bytes taken per row (24-bit pixels when grey)
  uint32_t pixels = 0;             // pixels per row (grey conversion)
  bool grey = false;
};

// Everything of one image record but its destination and source fields.
struct ImagePlan {
  uint8_t byte1 = 0;
  uint8_t byte2 = 0;
  uint8_t byte3 = 0;
  uint32_t palette_bytes = 0;  // in the record
  const uint8_t* palette = nullptr;
  uint32_t palette_given = 0;  // bytes the caller has
  uint32_t row_bytes = 0;      // per row in the record, a multiple of 4
  uint32_t rows = 0;
  uint32_t length = 0;  // the record's length
  RowSource source;
};

enum class RowPieces { kWhole, kAboutOneMegabyte, kSingleRows };

// Plans the record of a caller's image: row bytes padded to 32 bits, the
// palette by depth, grey rows of one byte a pixel. False when the record
// cannot exist (rows without bits, a length beyond 32 bits).
bool PlanRequest(const ImageTransferRequest& request, uint32_t depth_code, bool raster_bit, bool grey,
                 ImagePlan* plan) {
  const uint32_t bits_per_pixel = BitsPerPixel(depth_code);
  const uint64_t source_row_bytes = (uint64_t{request.src_width} * bits_per_pixel + 31) / 32 * 4;
  const bool has_palette = request.palette != nullptr && bits_per_pixel != 24;
  plan->palette_bytes = has_palette ? PaletteBytes(depth_code) : 0;
  plan->palette = has_palette ? request.palette : nullptr;
  plan->palette_given = has_palette ? request.palette_bytes : 0;

  plan->byte1 = static_cast<uint8_t>(request.format >> 16);
  plan->byte2 = static_cast<uint8_t>(request.format | (has_palette ? 0 : 0x20));
  plan->byte3 = static_cast<uint8_t>((request.format >> 8) | (raster_bit ? 0x04 : 0));
  uint64_t row_bytes = source_row_bytes;
  if (grey) {
    // Eight-bit grey without palette: the depth code becomes 2.
    plan->byte2 = static_cast<uint8_t>((plan->byte2 & 0xF0) | 0x10 | 0x02);
    row_bytes = RoundUp4(request.src_width);
  }
  const uint64_t length = RoundUp4(kImageHeaderBytes + plan->palette_bytes + uint64_t{request.src_rows} * row_bytes);
  if (length > kLargestRecord || source_row_bytes > kLargestRecord) return false;
  if (request.bits == nullptr && request.src_rows != 0 && row_bytes != 0) return false;

  plan->row_bytes = static_cast<uint32_t>(row_bytes);
  plan->rows = request.src_rows;
  plan->length = static_cast<uint32_t>(length);
  plan->source.first = request.bits;
  plan->source.stride = request.bottom_up ? -static_cast<ptrdiff_t>(source_row_bytes)
                                          : static_cast<ptrdiff_t>(source_row_bytes);
  plan->source.copy_bytes = static_cast<uint32_t>(source_row_bytes);
  plan->source.pixels = request.src_width;
  plan->source.grey = grey;
  return true;
}

void PutImageHeader(uint8_t* at, const ImagePlan& plan, int32_t dest_x, int32_t dest_y, int32_t dest_width,
                    int32_t dest_height, uint32_t src_x, uint32_t src_y, uint32_t src_width, uint32_t src_rows) {
  std::memset(at, 0, kImageHeaderBytes);
  at[0] = kOpImage;
  at[1] = plan.byte1;
  at[2] = plan.byte2;
  at[3] = plan.byte3;
  StoreLe32(at + 4, plan.length);
  // The destination rectangle wraps like the printer's 32-bit arithmetic.
  StoreLe32(at + 8, dest_x);
  StoreLe32(at + 12, dest_y);
  StoreLe32(at + 16, static_cast<uint32_t>(dest_x) + static_cast<uint32_t>(dest_width));
  StoreLe32(at + 20, static_cast<uint32_t>(dest_y) + static_cast<uint32_t>(dest_height));
  StoreLe32(at + 24, src_x);
  StoreLe32(at + 28, src_y);
  StoreLe32(at + 32, src_width);
  StoreLe32(at + 36, src_rows);
  StoreLe32(at + 40, dest_x);
  StoreLe32(at + 44, dest_y);
  StoreLe32(at + 48, dest_width);
  StoreLe32(at + 52, dest_height);
  if (plan.palette_bytes != 0) {
    uint8_t* palette = at + kImageHeaderBytes;
    const uint32_t given = std::min(plan.palette_bytes, plan.palette_given);
    std::memcpy(palette, plan.palette, given);
    std::memset(palette + given, 0, plan.palette_bytes - given);
  }
}

#if defined(__SSE2__)
// One riffle of 48 bytes held in three registers: the first 24 bytes go to
// the even places, the last 24 to the odd ones, so byte p moves to 2p mod 47
// (byte 47 stays).
void Riffle(__m128i& first, __m128i& second, __m128i& third) {
  const __m128i a = _mm_unpacklo_epi8(first, _mm_unpackhi_epi64(second, second));
  const __m128i b = _mm_unpacklo_epi8(_mm_unpackhi_epi64(first, first), third);
  const __m128i c = _mm_unpacklo_epi8(second, _mm_unpackhi_epi64(third, third));
  first = a;
  second = b;
  third = c;
}

// Grey values of four pixels in 32-bit lanes, from 16-bit lanes where blue
// and green alternate and lanes where red alternates with zero: each
// multiply-add forms one part of the weighted sum, exactly.
__m128i GreyOfFour(__m128i blue_green, __m128i red_zero) {
  const __m128i blue_green_weights = _mm_set1_epi32(static_cast<int>(kGreyWeightBlue | kGreyWeightGreen << 16));
  const __m128i red_weights = _mm_set1_epi32(static_cast<int>(kGreyWeightRed));
  const __m128i sum =
      _mm_add_epi32(_mm_madd_epi16(blue_green, blue_green_weights), _mm_madd_epi16(red_zero, red_weights));
  return _mm_srli_epi32(sum, 10);
}

// Grey values of eight pixels in 16-bit lanes, from their levels in 16-bit lanes.
__m128i GreyOfEight(__m128i blue, __m128i green, __m128i red) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_packs_epi32(GreyOfFour(_mm_unpacklo_epi16(blue, green), _mm_unpacklo_epi16(red, zero)),
                         GreyOfFour(_mm_unpackhi_epi16(blue, green), _mm_unpackhi_epi16(red, zero)));
}

// Sixteen pixels (48 bytes) as sixteen grey bytes, the same values as
// GreyOfPixel. Four riffles move byte 3k + c to 16c + k (16 x 3 = 48 is 1
// mod 47), which leaves the blue, green and red levels each in one register
// in pixel order.
void PutGreySixteen(const uint8_t* pixel, uint8_t* grey) {
  __m128i blue = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel));
  __m128i green = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 16));
  __m128i red = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 32));
  for (int round = 0; round < 4; ++round) Riffle(blue, green, red);
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = GreyOfEight(_mm_unpacklo_epi8(blue, zero), _mm_unpacklo_epi8(green, zero),
                                  _mm_unpacklo_epi8(red, zero));
  const __m128i high = GreyOfEight(_mm_unpackhi_epi8(blue, zero), _mm_unpackhi_epi8(green, zero),
                                   _mm_unpackhi_epi8(red, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(grey), _mm_packus_epi16(low, high));
}

// How far ahead of the conversion the source row is asked into the cache:
// the conversion outruns the processor's own prefetching, and waiting for
// each line from memory would halve its speed.
constexpr ptrdiff_t kGreyPrefetchBytes = 2048;

// Asks for the line kGreyPrefetchBytes ahead while the row lasts that far.
void PrefetchAhead(const uint8_t* pixel, const uint8_t* end) {
  __builtin_prefetch(end - pixel > kGreyPrefetchBytes ? pixel + kGreyPrefetchBytes : pixel);
}

// Converts the leading blocks of sixteen pixels of a row; returns the pixels done.
uint32_t PutGreySse2(const uint8_t* pixel, uint8_t* grey, uint32_t count) {
  const uint8_t* const end = pixel + size_t{count} * 3;
  uint32_t x = 0;
  for (; count - x >= 16; x += 16, pixel += 48) {
    PrefetchAhead(pixel, end);
    PutGreySixteen(pixel, grey + x);
  }
  return x;
}
#endif

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define TQDX_GREY_AVX2 1
// The 256-bit converter splits each weight w into 8h + l with h and l below
// 128 (117 = 8 * 14 + 5, 601 = 8 * 75 + 1, 306 = 8 * 38 + 2), so that one
// multiply-add of unsigned bytes by signed bytes forms each part's pair sums
// in 16 bits without saturating; a multiply-add of 16-bit lanes then sums
// each pixel's parts into 8 * high + low, the exact weighted sum, in 32 bits.
constexpr int8_t kGreyHighWeights[4] = {14, 75, 38, 0};  // blue, green, red, none
constexpr int8_t kGreyLowWeights[4] = {5, 1, 2, 0};
static_assert(8 * kGreyHighWeights[0] + kGreyLowWeights[0] == kGreyWeightBlue);
static_assert(8 * kGreyHighWeights[1] + kGreyLowWeights[1] == kGreyWeightGreen);
static_assert(8 * kGreyHighWeights[2] + kGreyLowWeights[2] == kGreyWeightRed);

__attribute__((target("avx2"))) __m256i WeightsAvx2(const int8_t (&weights)[4]) {
  return _mm256_set1_epi32(static_cast<int>(static_cast<uint8_t>(weights[0]) | static_cast<uint8_t>(weights[1]) << 8 |
                                            static_cast<uint8_t>(weights[2]) << 16));
}

// Grey values of four pixels in each 128-bit half, in 32-bit lanes: `spread`
// picks each half's twelve bytes of pixels into one 32-bit lane a pixel
// (blue, green, red, zero) before the weighting.
__attribute__((target("avx2"))) __m256i GreyOfFourTwiceAvx2(__m256i twelve_bytes, __m256i spread, __m256i high,
                                                            __m256i low) {
  const __m256i pixels = _mm256_shuffle_epi8(twelve_bytes, spread);
  const __m256i high_sums = _mm256_madd_epi16(_mm256_maddubs_epi16(pixels, high), _mm256_set1_epi16(8));
  const __m256i low_sums = _mm256_madd_epi16(_mm256_maddubs_epi16(pixels, low), _mm256_set1_epi16(1));
  return _mm256_srli_epi32(_mm256_add_epi32(high_sums, low_sums), 10);
}

// Sixteen bytes from `at` in the low half and from `at + 48` in the high half.
__attribute__((target("avx2"))) __m256i LoadHalves(const uint8_t* at) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 48)), 1);
}

// Converts the leading blocks of thirty-two pixels of a row; returns the
// pixels done. The low half of each vector takes the block's first sixteen
// pixels, the high half the next sixteen; every load stays within the block:
// the last four pixels of each half are loaded from 4 bytes before them and
// picked with a spread moved on by 4.
__attribute__((target("avx2"))) uint32_t PutGreyAvx2(const uint8_t* pixel, uint8_t* grey, uint32_t count) {
  const __m256i high = WeightsAvx2(kGreyHighWeights);
  const __m256i low = WeightsAvx2(kGreyLowWeights);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i spread_skip4 = _mm256_add_epi8(spread, _mm256_set1_epi32(0x00040404));
  const uint8_t* const end = pixel + size_t{count} * 3;
  uint32_t x = 0;
  for (; count - x >= 32; x += 32, pixel += 96) {
    PrefetchAhead(pixel, end);
    PrefetchAhead(pixel + 64, end);
    const __m256i first = GreyOfFourTwiceAvx2(LoadHalves(pixel), spread, high, low);
    const __m256i second = GreyOfFourTwiceAvx2(LoadHalves(pixel + 12), spread, high, low);
    const __m256i third = GreyOfFourTwiceAvx2(LoadHalves(pixel + 24), spread, high, low);
    const __m256i fourth = GreyOfFourTwiceAvx2(LoadHalves(pixel + 32), spread_skip4, high, low);
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(first, second), _mm256_packs_epi32(third, fourth));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(grey + x), bytes);
  }
  return x;
}
#endif

// Writes rows [first, first + count) of the image at `out`.
void PutRows(uint8_t* out, const ImagePlan& plan, uint32_t first, uint32_t count) {
  const RowSource& source = plan.source;
  const uint8_t* row = source.first + static_cast<ptrdiff_t>(first) * source.stride;
  if (!source.grey && source.stride == static_cast<ptrdiff_t>(plan.row_bytes) &&
      source.copy_bytes == plan.row_bytes) {
    std::memcpy(out, row, static_cast<size_t>(count) * plan.row_bytes);  // top-down rows lie together
    return;
  }
  const GreyRowConverter converter = FastestGreyRowConverter();
  for (uint32_t i = 0; i < count; ++i, row += source.stride, out += plan.row_bytes) {
    uint32_t filled = 0;
    if (source.grey) {
      PutGreyRow(converter, row, out, source.pixels);
      filled = source.pixels;
    } else {
      std::memcpy(out, row, source.copy_bytes);
      filled = source.copy_bytes;
    }
    std::memset(out + filled, 0, plan.row_bytes - filled);
  }
}

// Writes one image record: the header and palette, then the rows in pieces.
// A piece that cannot be reserved takes the whole record back out of the
// chain, so no record promises rows that never follow; when its beginning
// has already been sent the write failure is latched instead.
template <typename PutHeader>
uint8_t* WriteImage(RecordWriter& writer, const ImagePlan& plan, RowPieces pieces, PutHeader put_header) {
  const uint32_t head_bytes = kImageHeaderBytes + plan.palette_bytes;
  const uint64_t row_area = uint64_t{plan.rows} * plan.row_bytes;
  const auto padding = static_cast<uint32_t>(plan.length - head_bytes - row_area);

  if (pieces == RowPieces::kWhole || row_area == 0) {
    uint8_t* record = ReserveRecord(writer, plan.length);
    if (record == nullptr) return nullptr;
    put_header(record);
    if (row_area != 0) PutRows(record + head_bytes, plan, 0, plan.rows);
    std::memset(record + head_bytes + row_area, 0, padding);
    return record;
  }

  uint8_t* record = ReserveRecord(writer, head_bytes);
  if (record == nullptr) return nullptr;
  const RecordMark mark = MarkRecord(writer, record, head_bytes);
  put_header(record);
  const uint32_t rows_per_piece =
      pieces == RowPieces::kSingleRows ? 1 : std::max<uint32_t>(1, kImagePieceBytes / plan.row_bytes);
  for (uint32_t first = 0; first < plan.rows;) {
    const uint32_t count = std::min(rows_per_piece, plan.rows - first);
    const bool last = first + count == plan.rows;
    const uint64_t bytes = uint64_t{count} * plan.row_bytes + (last ? padding : 0);
    uint8_t* piece = bytes <= kLargestRecord ? ReserveRecord(writer, static_cast<uint32_t>(bytes)) : nullptr;
    if (piece == nullptr) {
      RollBackRecord(writer, mark);
      return nullptr;
    }
    PutRows(piece, plan, first, count);
    if (last) std::memset(piece + uint64_t{count} * plan.row_bytes, 0, padding);
    first += count;
  }
  return record;
}

uint8_t* EmitRequest(RecordWriter& writer, const ImageTransferRequest& request, uint32_t depth_code, bool raster_bit,
                     bool grey, RowPieces pieces) {
  ImagePlan plan;
  if (!PlanRequest(request, depth_code, raster_bit, grey, &plan)) return nullptr;
  return WriteImage(writer, plan, pieces, [&](uint8_t* at) {
    PutImageHeader(at, plan, request.dest_x, request.dest_y, request.dest_width, request.dest_height, request.src_x,
                   request.src_y, request.src_width, request.src_rows);
  });
}

// ---- fonts -----------------------------------------------------------------

// Bytes of the face name: whole 16-bit units up to the first all-zero one.
uint32_t FaceNameBytes(const FontDescriptor& font) {
  uint32_t units = 0;
  while (units < kFaceNameFieldBytes / 2 &&
         (font.face_name[2 * units] != 0 || font.face_name[2 * units + 1] != 0)) {
    ++units;
  }
  return units * 2;
}

}  // namespace

// ---- rectangles and clipping -------------------------------------------------

uint8_t* EmitRectangle(RecordWriter& writer, uint8_t kind, const RecordRect& first, const RecordRect& second) {
  const bool single = kind == 5 || kind == 6;
  const uint32_t size = single ? kClipRectangleRecordBytes : kRectangleRecordBytes;
  uint8_t* at = ReserveCleared(writer, size);
  if (at == nullptr) return nullptr;
  PutHead(at, kOpRectangle, kind, size);
  PutRect(at + 8, first);
  if (!single) PutRect(at + 24, second);
  return at;
}

uint8_t* EmitClipRectangle(RecordWriter& writer, const RecordRect& rect) {
  return EmitRectangle(writer, kRectangleClip, rect, rect);
}

uint8_t* EmitClipSpans(RecordWriter& writer, uint8_t piece_flags, const RecordRect& target,
                       std::span<const ClipSpan> spans) {
  if (spans.size() > kMaxClipSpansPerRecord) return nullptr;
  const bool wide = (piece_flags & kClipSpans32Bit) != 0;
  const uint64_t entry_bytes = spans.size() * (wide ? 12u : 6u);
  const uint64_t length = RoundUp4(kClipSpansHeaderBytes + entry_bytes);
  uint8_t* at = ReserveCleared(writer, length);
  if (at == nullptr) return nullptr;
  PutHead(at, kOpClipSpans, piece_flags, length);
  PutRect(at + 8, target);
  uint8_t* entry = at + kClipSpansHeaderBytes;
  for (const ClipSpan& span : spans) {
    if (wide) {
      StoreLe32(entry, span.y);
      StoreLe32(entry + 4, span.x_first);
      StoreLe32(entry + 8, span.x_last);
      entry += 12;
    } else {
      StoreLe16(entry, static_cast<int16_t>(span.y));
      StoreLe16(entry + 2, static_cast<int16_t>(span.x_first));
      StoreLe16(entry + 4, static_cast<int16_t>(span.x_last));
      entry += 6;
    }
  }
  return at;
}

// ---- images ------------------------------------------------------------------

bool GreyRowConverterRuns(GreyRowConverter converter) {
  switch (converter) {
    case GreyRowConverter::kPixelByPixel:
      return true;
    case GreyRowConverter::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case GreyRowConverter::kAvx2:
#if defined(TQDX_GREY_AVX2)
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") != 0;
#else
      return false;
#endif
  }
  return false;
}

GreyRowConverter FastestGreyRowConverter() {
  static const GreyRowConverter fastest = [] {
    for (const GreyRowConverter converter : {GreyRowConverter::kAvx2, GreyRowConverter::kSse2}) {
      if (GreyRowConverterRuns(converter)) return converter;
    }
    return GreyRowConverter::kPixelByPixel;
  }();
  return fastest;
}

// The wider converters take the leading blocks they hold; the narrower ones
// finish the row.
void PutGreyRow(GreyRowConverter converter, const uint8_t* pixel, uint8_t* grey, uint32_t count) {
  uint32_t x = 0;
#if defined(TQDX_GREY_AVX2)
  if (converter == GreyRowConverter::kAvx2) x = PutGreyAvx2(pixel, grey, count);
#endif
#if defined(__SSE2__)
  if (converter != GreyRowConverter::kPixelByPixel) x += PutGreySse2(pixel + size_t{x} * 3, grey + x, count - x);
#endif
  for (pixel += size_t{x} * 3; x < count; ++x, pixel += 3) grey[x] = GreyOfPixel(pixel[0], pixel[1], pixel[2]);
}

uint8_t* EmitImage(RecordWriter& writer, const ImageTransferRequest& request) {
  if (writer.image.send_whole) return EmitImageWhole(writer, request);
  const bool grey = request.format == 4 && writer.image.grey;
  return EmitRequest(writer, request, request.format & 0x0F, writer.image.raster_mode, grey,
                     RowPieces::kAboutOneMegabyte);
}

uint8_t* EmitImageWhole(RecordWriter& writer, const ImageTransferRequest& request) {
  return EmitRequest(writer, request, request.format & 0x0F, writer.image.raster_mode, false, RowPieces::kWhole);
}

uint8_t* EmitImageByRows(RecordWriter& writer, const ImageTransferRequest& request) {
  return EmitRequest(writer, request, request.format & 0x7F, false, false, RowPieces::kSingleRows);
}

uint8_t* EmitBandImage(RecordWriter& writer, const BandSurface& surface, POINTL source, const RecordRect& dest) {
  if (surface.format != kBandFormat24Bits) return nullptr;
  const int64_t left = std::min(dest.left, dest.right);
  const int64_t right = std::max(dest.left, dest.right);
  const int64_t top = std::min(dest.top, dest.bottom);
  const int64_t bottom = std::max(dest.top, dest.bottom);
  const int64_t width = right - left;
  const int64_t height = bottom - top;
  if (width > INT32_MAX || height > INT32_MAX) return nullptr;
  if (source.x < 0 || source.y < 0 || source.x + width > surface.width || source.y + height > surface.height) {
    return nullptr;
  }
  const int64_t copy_bytes = width * 3;
  const int64_t first_byte = int64_t{source.x} * 3;
  if (height != 0 && copy_bytes != 0 &&
      (surface.scan0 == nullptr || std::abs(static_cast<int64_t>(surface.stride)) < first_byte + copy_bytes)) {
    return nullptr;
  }
  const uint64_t row_bytes = RoundUp4(static_cast<uint64_t>(copy_bytes));
  const uint64_t length = kImageHeaderBytes + static_cast<uint64_t>(height) * row_bytes;
  if (length > kLargestRecord) return nullptr;

  ImagePlan plan;
  plan.byte2 = 0x24;  // 24 bits, no palette
  plan.row_bytes = static_cast<uint32_t>(row_bytes);
  plan.rows = static_cast<uint32_t>(height);
  plan.length = static_cast<uint32_t>(length);
  if (surface.scan0 != nullptr) {
    plan.source.first = surface.scan0 + static_cast<ptrdiff_t>(source.y) * surface.stride + first_byte;
  }
  plan.source.stride = surface.stride;
  plan.source.copy_bytes = static_cast<uint32_t>(copy_bytes);
  const auto x = static_cast<int32_t>(left);
  const auto y = static_cast<int32_t>(top);
  const auto w = static_cast<int32_t>(width);
  const auto h = static_cast<int32_t>(height);
  return WriteImage(writer, plan, RowPieces::kAboutOneMegabyte,
                    [&](uint8_t* at) { PutImageHeader(at, plan, x, y, w, h, 0, 0, static_cast<uint32_t>(w),
                                                      static_cast<uint32_t>(h)); });
}

// ---- graphics state ------------------------------------------------------------

uint8_t* EmitColorSet(RecordWriter& writer, const ColorSet& colors) {
  const bool opaque = colors.color_kind == 2;
  const bool third = colors.third_color != 0;
  const uint32_t count = 1 + (opaque ? 1 : 0) + (third ? 1 : 0);
  const auto length = static_cast<uint32_t>(RoundUp4(4 + 3 * count));  // 8, 12 or 16
  uint8_t* at = ReserveCleared(writer, length);
  if (at == nullptr) return nullptr;
  uint8_t flags = 0x01;
  if (opaque) flags |= 0x08;
  if (third) flags |= 0x10;
  if (colors.operation == 2) flags |= 0x40;
  if (colors.host_icm != 0) flags |= 0x80;
  at[0] = kOpColorSet;
  at[1] = static_cast<uint8_t>(length);
  at[2] = flags;
  uint8_t* color = at + 4;
  PutColor(color, colors.color1);
  color += 3;
  if (opaque) {
    PutColor(color, colors.color2);
    color += 3;
  }
  if (third) PutColor(color, colors.color3);
  return at;
}

uint8_t* EmitRop3(RecordWriter& writer, uint8_t rop3) {
  // The printer takes 0xCC for a plain source copy.
  return EmitSmall(writer, kOpRop3, rop3 == 0xF0 ? 0xCC : rop3);
}

uint8_t* EmitBackgroundMode(RecordWriter& writer, uint8_t mode) { return EmitSmall(writer, kOpBackgroundMode, mode); }

uint8_t* EmitLineStyle(RecordWriter& writer, uint8_t unit, int16_t width, uint32_t pattern) {
  uint8_t* at = ReserveCleared(writer, kLineStyleRecordBytes);
  if (at == nullptr) return nullptr;
  at[0] = kOpLineStyle;
  at[1] = unit;
  StoreLe16(at + 2, width);
  StoreLe32(at + 4, pattern);
  return at;
}

uint8_t* EmitStylePhase(RecordWriter& writer, uint8_t phase) { return EmitSmall(writer, kOpStylePhase, phase); }

uint8_t* EmitLineCap(RecordWriter& writer, uint8_t cap) { return EmitSmall(writer, kOpLineCap, cap); }

uint8_t* EmitLineJoin(RecordWriter& writer, uint8_t join, uint32_t miter_limit) {
  uint8_t* at = ReserveCleared(writer, kLineJoinRecordBytes);
  if (at == nullptr) return nullptr;
  at[0] = kOpLineJoin;
  at[1] = join;
  StoreLe32(at + 4, miter_limit);
  return at;
}

uint8_t* EmitClipReset(RecordWriter& writer) { return EmitSmall(writer, kOpClipReset, 0); }

uint8_t* EmitBrushPattern(RecordWriter& writer, const DeviceBrush& brush) {
  uint8_t flags = 0;
  uint64_t pattern_bytes = 0;
  const uint64_t pixels = uint64_t{brush.size} * brush.size;
  switch (brush.kind) {
    case 0:
      break;
    case 2:
      flags = 0x80;
      pattern_bytes = pixels / 8;
      break;
    case 3:
      if (brush.bits_per_pixel == 1) {
        flags = 0x80;
        pattern_bytes = pixels / 8;
      } else if (brush.bits_per_pixel == 24) {
        flags = 0x81;
        pattern_bytes = pixels * 3;
      } else {
        return nullptr;
      }
      break;
    default:
      return nullptr;
  }
  if (pattern_bytes > 0xFFFF) return nullptr;  // the count is 16 bits
  if (brush.host_icm != 0) flags |= 0x40;
  const uint64_t length = RoundUp4(kBrushHeaderBytes + pattern_bytes);
  uint8_t* at = ReserveCleared(writer, length);
  if (at == nullptr) return nullptr;
  at[0] = kOpBrush;
  at[1] = flags;
  at[2] = (brush.size == 16 || brush.size == 32 || brush.size == 64) ? static_cast<uint8_t>(brush.size) : 0;
  at[3] = 1;
  StoreLe16(at + 4, static_cast<uint16_t>(pattern_bytes));
  if (pattern_bytes != 0) std::memcpy(at + kBrushHeaderBytes, brush.pattern(), static_cast<size_t>(pattern_bytes));
  return at;
}

// ---- text ----------------------------------------------------------------------

uint16_t FontSelectFlags(const FontDescriptor& font) {
  uint16_t flags = 0;
  if (font.italic_simulation != 0) flags |= 0x01;
  if (font.bold_simulation != 0) flags |= 0x02 | 0x20;
  switch (font.glyph_mode) {
    case 1: flags |= 0x04; break;
    case 2: flags |= 0x08; break;
    case 3: flags |= 0x10; break;
    case 4: flags |= 0x200; break;
    default: break;
  }
  if (font.glyph_index_mode == 3) flags |= 0x10;
  if (font.vertical != 0) flags |= 0x80;
  if (font.reserved_flag == 1) flags |= 0x40;
  if (font.glyph_mode != 2) flags |= 0x2000;
  return flags;
}

namespace {

// The two font-select records share their fields; they differ in the
// opcode, where the character set and pitch sit, and the header length.
uint8_t* EmitFontRecord(RecordWriter& writer, const FontDescriptor& font, uint8_t opcode, uint32_t header_bytes,
                        uint32_t char_set_at) {
  const uint32_t name_bytes = FaceNameBytes(font);
  const uint32_t length = header_bytes + ((name_bytes + 4) & ~3u);
  uint8_t* at = ReserveCleared(writer, length);
  if (at == nullptr) return nullptr;
  at[0] = opcode;
  at[char_set_at] = font.char_set;
  at[char_set_at + 1] = font.pitch_and_family;
  StoreLe16(at + 4, FontSelectFlags(font));
  StoreLe16(at + 6, font.weight);
  StoreLe16(at + 8, font.escapement);
  StoreLe16(at + 10, font.width);
  StoreLe16(at + 12, font.height);
  StoreLe16(at + 14, static_cast<uint16_t>(length));
  StoreLe16(at + 20, font.internal_leading);
  StoreLe16(at + 22, font.default_char);
  std::memcpy(at + header_bytes, font.face_name, name_bytes);
  return at;
}

}  // namespace

uint8_t* EmitFontSelect(RecordWriter& writer, const FontDescriptor& font) {
  return EmitFontRecord(writer, font, kOpFontSelect, kFontSelectHeaderBytes, 2);
}

uint8_t* EmitDownloadFontSelect(RecordWriter& writer, const FontDescriptor& font) {
  return EmitFontRecord(writer, font, kOpDownloadFontSelect, kDownloadFontSelectHeaderBytes, 1);
}

uint8_t* EmitGlyph(RecordWriter& writer, const RecordRect& cell, int32_t x, int32_t y, uint16_t glyph) {
  return EmitGlyphImage(writer, cell, x, y, glyph, {});
}

uint8_t* EmitGlyphImage(RecordWriter& writer, const RecordRect& cell, int32_t x, int32_t y, uint16_t glyph,
                        std::span<const uint8_t> outline) {
  const uint64_t length = kGlyphRecordBytes + RoundUp4(outline.size());
  uint8_t* at = ReserveCleared(writer, length);
  if (at == nullptr) return nullptr;
  PutHead(at, kOpGlyph, outline.empty() ? 0 : 0x01, length);
  PutRect(at + 8, cell);
  StoreLe32(at + 24, x);
  StoreLe32(at + 28, y);
  StoreLe16(at + 32, glyph);
  if (!outline.empty()) std::memcpy(at + kGlyphRecordBytes, outline.data(), outline.size());
  return at;
}

uint8_t* EmitGlyphString(RecordWriter& writer, const RecordRect& bounds, int32_t x, int32_t y,
                         bool advance_per_glyph, std::span<const int16_t> advances,
                         std::span<const uint16_t> glyphs) {
  if (glyphs.size() > 0xFFFF) return nullptr;
  if (advances.size() != (advance_per_glyph ? glyphs.size() : 1)) return nullptr;
  const uint64_t length = kGlyphStringHeaderBytes + RoundUp4(2 * advances.size() + 2 * glyphs.size());
  uint8_t* at = ReserveCleared(writer, length);
  if (at == nullptr) return nullptr;
  PutHead(at, kOpGlyphString, advance_per_glyph ? 0x80 : 0, length);
  PutRect(at + 8, bounds);
  StoreLe32(at + 24, x);
  StoreLe32(at + 28, y);
  StoreLe16(at + 32, static_cast<uint16_t>(glyphs.size()));
  uint8_t* item = at + kGlyphStringHeaderBytes;
  for (int16_t advance : advances) {
    StoreLe16(item, advance);
    item += 2;
  }
  for (uint16_t glyph : glyphs) {
    StoreLe16(item, glyph);
    item += 2;
  }
  return at;
}

uint8_t* EmitGlyphBitmap(RecordWriter& writer, const GlyphBitmapFields& fields, std::span<const uint8_t> data) {
  if (fields.opcode != kOpGlyphBitmapCached && fields.opcode != kOpGlyphBitmapOnce) return nullptr;
  const uint64_t length = kGlyphBitmapHeaderBytes + RoundUp4(data.size());
  if (length > kLargestRecord) return nullptr;
  uint8_t* at = ReserveCleared(writer, length);
  if (at == nullptr) return nullptr;
  PutHead(at, fields.opcode, fields.flags, length);
  PutRect(at + 8, fields.cell);
  StoreLe32(at + 24, fields.x);
  StoreLe32(at + 28, fields.y);
  StoreLe32(at + 32, data.empty() ? 0u : kGlyphBitmapHeaderBytes);
  StoreLe32(at + 36, fields.left);
  StoreLe32(at + 40, fields.top);
  StoreLe32(at + 44, fields.width);
  StoreLe32(at + 48, fields.height);
  StoreLe32(at + 52, static_cast<uint32_t>(data.size()));
  StoreLe16(at + 60, fields.glyph);
  at[62] = fields.data_form;
  if (!data.empty()) std::memcpy(at + kGlyphBitmapHeaderBytes, data.data(), data.size());
  return at;
}

uint8_t* EmitGlyphDownload(RecordWriter& writer, uint8_t flags, int32_t width, int32_t height, uint16_t glyph,
                           uint8_t data_form, std::span<const uint8_t> data) {
  if (data.empty()) return nullptr;
  const uint64_t length = kGlyphDownloadHeaderBytes + RoundUp4(data.size());
  if (length > kLargestRecord) return nullptr;
  uint8_t* at = ReserveCleared(writer, length);
  if (at == nullptr) return nullptr;
  PutHead(at, kOpGlyphDownload, flags, length);
  StoreLe32(at + 8, static_cast<uint32_t>(data.size()));
  StoreLe32(at + 12, width);
  StoreLe32(at + 16, height);
  StoreLe16(at + 24, glyph);
  at[26] = data_form;
  std::memcpy(at + kGlyphDownloadHeaderBytes, data.data(), data.size());
  return at;
}

uint8_t* EmitCachedGlyphString(RecordWriter& writer, uint8_t flags, const RecordRect& bounds, int32_t x, int32_t y,
                               std::span<const CachedGlyphStep> steps) {
  if (steps.size() > 0xFFFF) return nullptr;
  const uint64_t length = kCachedGlyphStringHeaderBytes + RoundUp4(6 * steps.size());
  uint8_t* at = ReserveCleared(writer, length);
  if (at == nullptr) return nullptr;
  PutHead(at, kOpCachedGlyphString, flags, length);
  PutRect(at + 8, bounds);
  StoreLe32(at + 24, x);
  StoreLe32(at + 28, y);
  StoreLe16(at + 32, static_cast<uint16_t>(steps.size()));
  uint8_t* item = at + kCachedGlyphStringHeaderBytes;
  for (const CachedGlyphStep& step : steps) {
    StoreLe16(item, step.dx);
    StoreLe16(item + 2, step.dy);
    StoreLe16(item + 4, step.glyph);
    item += 6;
  }
  return at;
}

// ---- page ----------------------------------------------------------------------

uint8_t* EmitPageStart(RecordWriter& writer, uint32_t printable_width, uint32_t printable_length,
                       uint16_t x_resolution, uint16_t y_resolution) {
  uint8_t* at = ReserveCleared(writer, kPageStartRecordBytes);
  if (at == nullptr) return nullptr;
  at[0] = kOpPageStart;
  StoreLe32(at + 4, printable_width);
  StoreLe32(at + 8, printable_length);
  StoreLe16(at + 12, x_resolution);
  StoreLe16(at + 14, y_resolution);
  return at;
}

uint8_t* EmitPageEnd(RecordWriter& writer) { return EmitSmall(writer, kOpPageEnd, 0); }

// ---- graphics-state cache ----------------------------------------------------------

bool SetRop3(RecordWriter& writer, uint8_t rop3) {
  GraphicsStateCache& state = writer.state;
  if (state.rop_valid && state.rop3 == rop3) return true;
  if (EmitRop3(writer, rop3) == nullptr) return false;
  state.rop_valid = true;
  state.rop3 = rop3;
  return true;
}

bool SetBackgroundMode(RecordWriter& writer, uint8_t mode) {
  GraphicsStateCache& state = writer.state;
  if (state.background_valid && state.background_mode == mode) return true;
  if (EmitBackgroundMode(writer, mode) == nullptr) return false;
  state.background_valid = true;
  state.background_mode = mode;
  return true;
}

bool SetBrush(RecordWriter& writer, const DeviceBrush& brush) {
  GraphicsStateCache& state = writer.state;
  const bool send = !state.brush_valid || brush.kind != 0 || state.brush_kind != brush.kind;
  if (send && EmitBrushPattern(writer, brush) == nullptr) return false;
  state.brush_valid = true;
  state.brush_kind = brush.kind;
  state.brush_origin_x = brush.origin_x;
  state.brush_origin_y = brush.origin_y;
  return true;
}

bool SetColorSet(RecordWriter& writer, const ColorSet& colors) {
  GraphicsStateCache& state = writer.state;
  const bool same = state.color_valid && state.color_operation == colors.operation &&
                    state.color_kind == colors.color_kind && state.color_third == colors.third_color &&
                    state.color2 == colors.color2 && state.color1 == colors.color1 &&
                    (colors.third_color == 0 || state.color3 == colors.color3);
  if (!same && EmitColorSet(writer, colors) == nullptr) return false;
  state.color_valid = true;
  state.color_operation = colors.operation;
  state.color_kind = colors.color_kind;
  state.color_third = colors.third_color;
  state.color1 = colors.color1;
  state.color2 = colors.color2;
  state.color3 = colors.color3;
  state.color_host_icm = colors.host_icm;
  return true;
}
