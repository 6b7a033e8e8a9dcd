/*
 * Turns GDI paths into the printer's path records and answers the stroke, fill and stroke-and-fill
 * hooks. A hook first asks StartHook whether to draw, then sends the pen, brush, modes, clip and
 * colours it needs through the writer's state cache, and the path record last, so that the record
 * is drawn under that state. SendPathRecord encodes straight into a worst-case reservation and
 * trims it; a stroke of several subpaths with a closed one goes through a scratch copy and becomes
 * one record per subpath. Paths over the device's curve limit go to the engine, except cosmetic
 * strokes. The same encoder also builds glyph outlines in a caller's buffer.
 */
#include "code64/gr64/paths.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "code64/gr64/brushes.h"
#include "code64/gr64/clip.h"
#include "code64/gr64/page_records.h"
#include "code64/gr64/pdev.h"
#include "platform/gdi/gdi.h"

namespace {

// All 32 steps of the pattern are dash.
constexpr uint32_t kSolidPattern = 0xFFFFFFFF;
constexpr uint32_t kDefaultMiterLimit = 2560;  // 10.0
// The line style record takes the width as a signed 16-bit value, so this is the widest pen it can
// carry.
constexpr int32_t kMaxPenWidth = 0x7FFF;
// Style arrays longer than this are not taken as styles: a cosmetic line is
// drawn solid, a geometric one is left to the engine.
constexpr ULONG kMaxStyleEntries = 256;
// Lengths of style entries are kept well inside 32 bits.
constexpr int64_t kMaxStyleLength = 0x1000000;
// Bytes a path may need per curve (a Bezier with its subpath's head) and
// for the record's head.
constexpr uint64_t kBytesPerCurve = 40;
// Must not drop below kPathHeaderBytes: SendPathRecord subtracts the header from the reservation
// in unsigned arithmetic, and for a path with a curve count of 0 these bytes are the whole
// reservation.
constexpr uint64_t kPathSlackBytes = 40;

// ---- pens -----------------------------------------------------------------

// A float truncated toward zero into [lo, hi]; NaN gives lo.
int64_t TruncClamp(float value, int64_t lo, int64_t hi) {
  // The negated comparison is also true for NaN, which would be undefined to convert to an
  // integer.
  if (!(value >= static_cast<float>(lo))) return lo;
  // With hi at the 32-bit maximum the float rounds up to 2147483648, so >= catches that value too
  // and answers 2147483647.
  if (value >= static_cast<float>(hi)) return hi;
  return static_cast<int64_t>(value);
}

// The width field of geometric line attributes: a float, or an integer
// width in the same 32 bits (which reads as a float of almost 0).
int64_t GeometricWidth(const FLOAT_LONG& width) {
  // An integer width of 5 has the bits 0x00000005, a denormal float, and comes back as 5; this
  // holds up to 0x007FFFFF. A float width of 2.75 gives 2, and NaN gives the lowest integer, which
  // BuildPen turns into a one-pixel pen.
  const float value = width.e;
  if (std::fabs(value) < FLT_MIN) return width.l;  // zero or denormal: an integer width
  return TruncClamp(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

// With both flags false the pattern, unit and phase were stored in the pen. Solid asks the caller
// to draw without a style, failed to give the pen up.
struct StyleResult {
  bool solid = false;
  bool failed = false;
};

// Steps 32 of a pattern from the style entries, starting with a dash.
StyleResult BuildStyle(const Pdev* pdev, const LINEATTRS& attributes, bool geometric, int32_t scale,
                       PenAttributes* pen) {
  ULONG n = attributes.cstyle;
  // A dash needs a gap to go with it. The code below relies on at least two entries, since a zero
  // last entry looks at the one before it.
  if (n < 2) return {true, false};
  if (n > kMaxStyleEntries) return {!geometric, geometric};
  const PFLOAT_LONG entries = attributes.pstyle;
  // Cosmetic entries count in steps of this many device units: a resolution of 600 gives 12, so an
  // entry of 3 becomes 36. Below 50 the step is 0, the sum is 0 and the line is solid.
  const int64_t unit = pdev->resolution / 50;
  size_t first = 0;
  int64_t gap = 0;
  // A leading gap is taken off the list and goes into the phase, so the remaining list starts with
  // a dash. That can leave fewer than two entries, hence the second check.
  if (attributes.fl & LA_STARTGAP) {
    gap = geometric ? (TruncClamp(entries[0].e, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()) & 0xFF)
                    : (entries[0].l & 0xFF);
    first = 1;
    --n;
    if (n < 2) return {true, false};
  }
  std::vector<int64_t> lengths(n);
  int64_t sum = 0;
  for (ULONG i = 0; i < n; ++i) {
    int64_t length = geometric ? TruncClamp(entries[first + i].e, 0, kMaxStyleLength)
                               : std::min<int64_t>(std::max<int64_t>(entries[first + i].l, 0), kMaxStyleLength) * unit;
    // The scale has 8 fraction bits: 512 doubles a length. The cap on lengths keeps the product
    // within 64 bits. A scale of -1 leaves lengths as they are.
    if (geometric && scale > 0) length = (length * scale) >> 8;
    lengths[i] = length;
    sum += length;
  }
  // Also guards the division by the sum just below.
  if (sum == 0) return {true, false};
  pen->phase = static_cast<uint16_t>(gap * 32 / sum);
  for (ULONG i = 0; i < n; ++i) {
    // A zero entry takes the length of its successor, the last one that of its predecessor: 0, 5
    // becomes 5, 5. The total is therefore summed again afterwards.
    if (lengths[i] == 0) lengths[i] = i + 1 < n ? lengths[i + 1] : lengths[i - 1];
  }
  int64_t total = 0;
  for (int64_t length : lengths) total += length;
  if (total <= 32) {
    pen->unit = 1;
  } else {
    // Longer patterns are scaled to 32 steps of `step` units each. The record carries the unit in
    // one byte, so above 255 a geometric style is refused and a cosmetic one is held at 255.
    int64_t step = total / 32;
    if (step > 255) {
      if (geometric) return {false, true};
      step = 255;
    }
    pen->unit = static_cast<uint16_t>(step);
    int64_t scaled_total = 0;
    for (int64_t& length : lengths) {
      // Lengths 60, 20, 10, 10 (total 100) become 19, 6, 3, 3. The minimum of 1 keeps a short
      // entry from vanishing, but many short entries can then exceed 32 steps, which the next
      // check rejects.
      length = std::max<int64_t>((length * 32 / total) & 0xFF, 1);
      scaled_total += length;
    }
    if (scaled_total > 32) return {!geometric, geometric};
    // Rounding down loses less than one step per entry, so one pass from the front makes up the
    // shortfall: 19, 6, 3, 3 sums to 31 and becomes 20, 6, 3, 3.
    for (ULONG i = 0; i < n && scaled_total < 32; ++i, ++scaled_total) ++lengths[i];
    int64_t others = 0;
    for (ULONG i = 0; i + 1 < n; ++i) others += lengths[i];
    lengths[n - 1] = std::max<int64_t>(32 - others, 0);
    total = 32;
  }
  // The total is between 1 and 32 here. A total of 20 gives one repeat with 12 steps left over, a
  // total of 10 three repeats with 2 left over.
  int64_t repeat = 32 / total;
  int64_t remainder = 32 % total;
  if (repeat > 1) {
    // The list repeated until it spans the 32 steps, the remainder spread.
    std::vector<int64_t> repeated;
    repeated.reserve(lengths.size() * static_cast<size_t>(repeat));
    for (int64_t r = 0; r < repeat; ++r) repeated.insert(repeated.end(), lengths.begin(), lengths.end());
    const int64_t count = static_cast<int64_t>(repeated.size());
    // Lengths 6, 4 repeated three times make 30 steps; the 2 left over go to the first two
    // entries, giving 7, 5, 6, 4, 6, 4.
    for (int64_t i = 0; i < count; ++i) repeated[i] += remainder / count + (i < remainder % count ? 1 : 0);
    lengths.swap(repeated);
    repeat = 1;
    remainder = 0;
  }
  uint32_t pattern = 0;
  int steps = 0;
  bool dash = true;
  // When the list was not repeated, the leftover steps are handed out one per entry: 12, 8 with 12
  // left over becomes 13 and 9, and the loop after this one extends the final gap by the other 10.
  int64_t counter = remainder;
  for (int64_t length : lengths) {
    int64_t run = length * repeat + (counter > 0 ? 1 : 0);
    --counter;
    // The first step ends up in the most significant bit: runs of 20 and 12 give 0xFFFFF000.
    for (; run > 0 && steps < 32; --run, ++steps) pattern = (pattern << 1) | (dash ? 1u : 0u);
    // Dash and gap alternate per entry, not per copy of the list, so a repeated list of odd length
    // swaps its dashes and gaps in every second copy.
    dash = !dash;
  }
  // Entries ran out with steps still due: the last step repeats.
  for (; counter > 0 && steps < 32; --counter, ++steps) pattern = (pattern << 1) | (pattern & 1u);
  pen->pattern = pattern;
  return {};
}

// ---- path encoding ----------------------------------------------------------

struct SubpathSpan {
  size_t offset;  // of its segment count
  // Counted from the segment count, so it includes the count and the start point; set when the
  // subpath ends.
  size_t bytes;
  bool closed;
  bool bezier;
  uint32_t lines;
  uint32_t beziers;
};

// Totals over the whole path. `closed` is set as soon as one subpath is closed. After a failed
// encoding the totals cover just the part read so far and must not be used.
struct EncodedPath {
  size_t bytes = 0;
  uint64_t lines = 0;
  uint64_t beziers = 0;
  uint64_t subpaths = 0;
  bool closed = false;
  std::vector<SubpathSpan>* spans = nullptr;  // filled when given
};

// Writes the subpaths of a path into `out`, never beyond `capacity`: per
// subpath its segment count, start point and segments. False for a
// malformed path (points outside a subpath, Bezier points not in threes, a
// run without points), one that does not fit, or a point beyond 32 bits.
bool EncodeSubpaths(PATHOBJ* path, uint8_t* out, size_t capacity, int64_t dx, int64_t dy, EncodedPath* result) {
  size_t pos = 0;
  auto put = [&](int64_t value) {
    // `pos` never passes `capacity`, because it grows only after this check, so the unsigned
    // subtraction cannot wrap.
    if (capacity - pos < 4 || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
      return false;
    }
    StoreLe32(out + pos, static_cast<uint32_t>(static_cast<int32_t>(value)));
    pos += 4;
    return true;
  };
  // The offset is added in 64 bits, so a sum outside 32 bits is refused by `put` instead of
  // wrapping.
  auto put_point = [&](const POINTFIX& p) { return put(int64_t{p.x} + dx) && put(int64_t{p.y} + dy); };

  bool open = false;
  SubpathSpan current{};
  int32_t segments = 0;
  // Fills in the segment count that was written as 0 when the subpath began, since the number of
  // segments is known only at its end.
  auto end_subpath = [&]() {
    StoreLe32(out + current.offset, static_cast<uint32_t>(segments));
    current.bytes = pos - current.offset;
    if (result->spans != nullptr) result->spans->push_back(current);
    ++result->subpaths;
    open = false;
  };

  // Restarts the enumeration, so the same path can be encoded again, as happens when a stroke is
  // split by subpath or a fill is followed by a stroke.
  PATHOBJ_vEnumStart(path);
  bool more = true;
  while (more) {
    PATHDATA data{};
    // FALSE means that no further batch follows, but this batch can still hold points, so it is
    // processed before the loop ends.
    more = PATHOBJ_bEnum(path, &data) != FALSE;
    if (data.count == 0) {
      // An empty batch is accepted just as a plain end of the path; with flags, or with more to
      // come, it is malformed.
      if (more || data.flags != 0) return false;
      break;
    }
    if (data.pptfx == nullptr) return false;
    ULONG index = 0;
    if (data.flags & PD_BEGINSUBPATH) {
      // A new subpath may begin without an end flag on the one before, which must still get its
      // segment count.
      if (open) end_subpath();
      current = SubpathSpan{pos, 0, false, false, 0, 0};
      segments = 0;
      if (!put(0) || !put_point(data.pptfx[0])) return false;
      open = true;
      // The first point of the batch was the start point and is not a segment.
      index = 1;
    } else if (!open) {
      return false;
    }
    if (data.flags & PD_BEZIERS) {
      if ((data.count - index) % 3 != 0) return false;
      for (; index < data.count; index += 3) {
        // A Bezier is tag 1 and three points, 28 bytes; a line is tag 0 and one point, 12 bytes.
        if (!put(1) || !put_point(data.pptfx[index]) || !put_point(data.pptfx[index + 1]) ||
            !put_point(data.pptfx[index + 2])) {
          return false;
        }
        ++segments;
        ++current.beziers;
        ++result->beziers;
        current.bezier = true;
      }
    } else {
      for (; index < data.count; ++index) {
        if (!put(0) || !put_point(data.pptfx[index])) return false;
        ++segments;
        ++current.lines;
        ++result->lines;
      }
    }
    if (data.flags & PD_CLOSEFIGURE) {
      current.closed = true;
      result->closed = true;
    }
    if (data.flags & PD_ENDSUBPATH) end_subpath();
  }
  // The last subpath may also lack its end flag.
  if (open) end_subpath();
  result->bytes = pos;
  return true;
}

// Size in 4-byte words: a line is a tag and a point (3), a Bezier a tag and three points (7), a
// subpath head a count and a point (3). A start point with two lines makes 9 words, 36 bytes.
uint64_t SubpathWords(uint64_t lines, uint64_t beziers, uint64_t subpaths) {
  return 3 * lines + 7 * beziers + 3 * subpaths;
}

// Clears the header first, so that the bytes without a field are 0 as the records require. Bounds
// are shifted from 28.4 fixed point to whole pixels, rounding down (40 gives 2, -8 gives -1),
// while the points in the body keep their fraction bits.
void PutPathHeader(uint8_t* at, uint8_t opcode, uint8_t mode_byte, uint32_t length, const RECTFX& bounds,
                   uint32_t words) {
  std::memset(at, 0, kPathHeaderBytes);
  at[0] = opcode;
  at[2] = mode_byte;
  StoreLe32(at + 4, length);
  StoreLe32(at + 8, bounds.xLeft >> 4);
  StoreLe32(at + 12, bounds.yTop >> 4);
  StoreLe32(at + 16, bounds.xRight >> 4);
  StoreLe32(at + 20, bounds.yBottom >> 4);
  StoreLe32(at + 24, words);
}

uint64_t RoundUp4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// The worst case of a path's record: 40 bytes a curve and 40 more.
uint64_t PathReservation(const PATHOBJ* path) { return uint64_t{path->cCurves} * kBytesPerCurve + kPathSlackBytes; }

RECTFX PathBounds(PATHOBJ* path) {
  RECTFX bounds{};
  PATHOBJ_vGetBounds(path, &bounds);
  return bounds;
}

// Common start of the three hooks: the device, or the answer to give.
struct HookStart {
  Pdev* pdev = nullptr;
  bool done = false;
  BOOL answer = FALSE;
};

// The order of the tests decides the answer: no device is an error, suppressed drawing reports
// success with nothing sent, and an earlier write failure reports FALSE. The pdev may be used only
// when `done` is false.
HookStart StartHook(SURFOBJ* pso) {
  HookStart start;
  start.pdev = PdevOfSurface(pso);
  if (start.pdev == nullptr) {
    start.done = true;
    start.answer = static_cast<BOOL>(DDI_ERROR);
  } else if (start.pdev->drawing_suppressed != 0) {
    start.done = true;
    start.answer = TRUE;
  } else if (HasWriteFailed(start.pdev)) {
    start.done = true;
    start.answer = FALSE;
  }
  return start;
}

// Sets the last error before answering DDI_ERROR; the hooks use it both for a brush that was not
// found and for a brush record that could not be written.
BOOL BrushFailed() {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return static_cast<BOOL>(DDI_ERROR);
}

// GDI gives this colour value to a brush that is not solid.
bool IsPattern(const BRUSHOBJ* brush) { return brush->iSolidColor == 0xFFFFFFFF; }

// A kind 3 pattern brush is sent as opaque (2) whatever the mix says; other brushes follow the
// mix.
uint8_t FillBackground(const ColorSet& colors, const DeviceBrush& brush) {
  return brush.kind == 3 ? 2 : static_cast<uint8_t>(colors.color_kind);
}

BOOL FillThenStroke(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                    LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
  const BOOL filled = DrvFillPath(pso, ppo, pco, pboFill, pptlBrushOrg, mixFill, flOptions);
  const BOOL stroked = DrvStrokePath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, mixFill);
  // Both calls are made even if the fill fails. The answers are compared with TRUE because
  // DDI_ERROR is non-zero and would otherwise pass as success.
  return filled == TRUE && stroked == TRUE ? TRUE : FALSE;
}

}  // namespace

// ---- pens -------------------------------------------------------------------

int32_t XformWidthScale(XFORMOBJ* transform) {
  // The answer has 8 fraction bits; -1 means that widths need no scaling, and 0 makes BuildPen
  // fail.
  if (transform == nullptr) return -1;
  XFORML matrix{};
  const ULONG complexity = XFORMOBJ_iGetXform(transform, &matrix);
  if (complexity == GX_IDENTITY || complexity == DDI_ERROR) return -1;
  // The area scale of the transform: rotations and shears keep their width.
  const double determinant = static_cast<double>(matrix.eM11) * matrix.eM22 -
                             static_cast<double>(matrix.eM12) * matrix.eM21;
  // A transform that doubles both axes has determinant 4 and gives 512; a plain rotation gives
  // about 256. Taking the absolute value lets mirrored transforms through.
  const double scale = std::sqrt(std::fabs(determinant)) * 256.0;
  // The negated comparison catches NaN as well as values too large for 32 bits.
  if (!(scale < 0x7FFFFFFF)) return std::isnan(scale) ? 0 : 0x7FFFFFFF;
  return static_cast<int32_t>(scale);
}

// Answers 1 when the pen can be sent and 0 when it cannot. `geometric` is set before any later
// failure, because the stroke hook reads it together with a 0 answer. The style is built last,
// since it depends on the device width and scale worked out first.
int BuildPen(Pdev* pdev, const LINEATTRS* attributes, uint32_t color, XFORMOBJ* transform, PenAttributes* pen,
             int* geometric) {
  *pen = PenAttributes{};
  pen->pattern = kSolidPattern;
  pen->unit = 1;
  *geometric = 0;
  if (pdev == nullptr || attributes == nullptr) return 0;
  const bool is_geometric = (attributes->fl & LA_GEOMETRIC) != 0;
  *geometric = is_geometric ? 1 : 0;
  int32_t scale = -1;
  if (is_geometric) {
    const int64_t width = GeometricWidth(attributes->elWidth);
    if (width < 1) {
      // Thinner than a pixel: one pixel, with unscaled styles.
      pen->width = 1;
    } else {
      scale = XformWidthScale(transform);
      if (scale == 0) return 0;
      // Width 3 at scale 384 (1.5) gives 1152 >> 8 = 4. The product of two 32-bit values fits in
      // 64 bits; the result is then held between 1 and kMaxPenWidth.
      int64_t device_width = scale == -1 ? width : (width * scale) >> 8;
      if (device_width > kMaxPenWidth) device_width = kMaxPenWidth;
      pen->width = static_cast<uint16_t>(device_width < 1 ? 1 : device_width);
    }
    pen->join = attributes->iJoin == JOIN_BEVEL ? 1 : attributes->iJoin == JOIN_MITER ? 2 : 0;
    pen->cap = attributes->iEndCap == ENDCAP_SQUARE ? 2 : attributes->iEndCap == ENDCAP_BUTT ? 1 : 0;
  } else {
    pen->width = 1;
  }
  // True for every geometric line, styled or not, so the caller's miter limit is used there too; a
  // plain cosmetic line gets the default.
  const bool styled = (attributes->fl & (LA_GEOMETRIC | LA_STYLED)) != 0;
  if (styled) {
    float limit = attributes->eMiterLimit;
    // The negated comparison turns NaN into 1.0 too. With the upper bound the value times 256
    // stays well inside 32 bits: 2.5 becomes 640.
    if (!(limit >= 1.0f)) limit = 1.0f;
    if (limit > 32767.0f) limit = 32767.0f;
    pen->miter_limit = static_cast<uint32_t>(limit * 256.0f);
  } else {
    pen->miter_limit = kDefaultMiterLimit;
  }
  pen->color = color;
  if (styled && attributes->pstyle != nullptr && attributes->cstyle != 0) {
    // Dash patterns are built just for pens one pixel wide; a wider pen with a style array is
    // refused.
    if (pen->width != 1) return 0;
    const StyleResult style = BuildStyle(pdev, *attributes, is_geometric, scale, pen);
    if (style.failed) return 0;
    // BuildStyle may already have stored a unit and phase when it finds that the steps do not fit,
    // so all three fields go back to solid.
    if (style.solid) {
      pen->pattern = kSolidPattern;
      pen->unit = 1;
      pen->phase = 0;
    }
  }
  return 1;
}

// Sends those pen records whose values differ from the cache, or all four when the cache is not
// valid. The colour is not among them; the hooks put it in the colour set.
int SendPenAttributes(Pdev* pdev, const PenAttributes& pen) {
  RecordWriter& writer = pdev->writer;
  GraphicsStateCache& state = writer.state;
  // Values are narrowed to the record's field sizes before comparing, so the cache holds exactly
  // what was sent.
  const auto width = static_cast<int16_t>(pen.width);
  const auto unit = static_cast<uint8_t>(pen.unit);
  const auto phase = static_cast<uint8_t>(pen.phase);
  const auto cap = static_cast<uint8_t>(pen.cap);
  const auto join = static_cast<uint8_t>(pen.join);
  const bool full = state.pen_valid;
  if (!full || state.pen_width != width || state.pen_pattern != pen.pattern || state.pen_unit != unit) {
    // Each cache field is updated only after its record was written. On failure `pen_valid` keeps
    // its old value, so an invalid cache stays invalid and the next call sends everything again.
    if (EmitLineStyle(writer, unit, width, pen.pattern) == nullptr) return 0;
    state.pen_width = width;
    state.pen_pattern = pen.pattern;
    state.pen_unit = unit;
  }
  if (!full || state.pen_phase != phase) {
    if (EmitStylePhase(writer, phase) == nullptr) return 0;
    state.pen_phase = phase;
  }
  if (!full || state.pen_cap != cap) {
    if (EmitLineCap(writer, cap) == nullptr) return 0;
    state.pen_cap = cap;
  }
  if (!full || state.pen_join != join || state.pen_miter_limit != pen.miter_limit) {
    if (EmitLineJoin(writer, join, pen.miter_limit) == nullptr) return 0;
    state.pen_join = join;
    state.pen_miter_limit = pen.miter_limit;
  }
  state.pen_valid = true;
  return 1;
}

// ---- path records -------------------------------------------------------------

BOOL PathWithinLimit(const Pdev* pdev, const PATHOBJ* path) {
  // A path_limit of 0 means that the device has no limit; a path of exactly kPathCurveLimit curves
  // is still within it.
  return pdev->path_limit != 0 && path->cCurves > kPathCurveLimit ? FALSE : TRUE;
}

uint8_t* SendPathRecord(Pdev* pdev, PATHOBJ* path, uint8_t mode) {
  if (pdev == nullptr || path == nullptr) return nullptr;
  RecordWriter& writer = pdev->writer;
  const uint64_t reservation = PathReservation(path);
  if (reservation > 0x7FFFFFFF) return nullptr;
  uint8_t* at = ReserveRecord(writer, static_cast<uint32_t>(reservation));
  if (at == nullptr) return nullptr;
  EncodedPath encoded;
  if (!EncodeSubpaths(path, at + kPathHeaderBytes, reservation - kPathHeaderBytes, 0, 0, &encoded) ||
      encoded.subpaths == 0) {
    // Trimming to the record's own start gives the whole reservation back, so a malformed or empty
    // path leaves nothing in the chain.
    TrimLastRecord(writer, at);
    return nullptr;
  }
  // Just strokes are split. A fill stays one record, in which a single closed subpath sets the
  // closed bit for the whole path.
  if (mode == kPathStroke && encoded.closed && encoded.subpaths > 1) {
    // A closed figure is stroked subpath by subpath, so the printer closes
    // only the figure that asked for it.
    TrimLastRecord(writer, at);
    return SendPathPerSubpath(pdev, path, mode);
  }
  const bool several = encoded.subpaths > 1;
  const uint64_t words = SubpathWords(encoded.lines, encoded.beziers, encoded.subpaths) + (several ? 1 : 0);
  const uint64_t length = RoundUp4(kPathHeaderBytes + encoded.bytes);
  const uint8_t mode_byte = static_cast<uint8_t>(mode | (encoded.closed ? kPathClosed : 0) | (several ? kPathSeveral : 0));
  PutPathHeader(at, encoded.beziers != 0 ? kOpPathBeziers : kOpPathLines, mode_byte, static_cast<uint32_t>(length),
                PathBounds(path), static_cast<uint32_t>(words));
  std::memset(at + kPathHeaderBytes + encoded.bytes, 0, static_cast<size_t>(length - kPathHeaderBytes - encoded.bytes));
  // Gives back the unused part of the worst-case reservation. Rounding the length up cannot pass
  // its end, because the reservation is itself a multiple of 4.
  TrimLastRecord(writer, at + length);
  return at;
}

uint8_t* SendPathPerSubpath(Pdev* pdev, PATHOBJ* path, uint8_t mode) {
  if (pdev == nullptr || path == nullptr) return nullptr;
  const uint64_t reservation = PathReservation(path);
  if (reservation > 0x7FFFFFFF) return nullptr;
  // One enumeration into a scratch copy; each subpath then gets a record of
  // exactly its size.
  std::vector<uint8_t> scratch;
  std::vector<SubpathSpan> spans;
  EncodedPath encoded;
  encoded.spans = &spans;
  scratch.resize(static_cast<size_t>(reservation));
  // The path is checked completely before the first reservation, so a malformed one writes no
  // record.
  if (!EncodeSubpaths(path, scratch.data(), scratch.size(), 0, 0, &encoded) || spans.empty()) return nullptr;
  const RECTFX bounds = PathBounds(path);
  RecordWriter& writer = pdev->writer;
  uint8_t* first = nullptr;
  RecordMark mark;
  bool bezier_seen = false;
  for (const SubpathSpan& span : spans) {
    // Stays set from the first subpath with a Bezier on: subpaths of lines, Beziers, lines go out
    // as opcodes 18, 17, 17.
    bezier_seen = bezier_seen || span.bezier;
    const uint64_t length = RoundUp4(kPathHeaderBytes + span.bytes);
    uint8_t* at = ReserveRecord(writer, static_cast<uint32_t>(length));
    if (at == nullptr) {
      // The mark was taken at the first record, so rolling back removes all the subpaths already
      // sent: the path is written whole or not at all.
      if (first != nullptr) RollBackRecord(writer, mark);
      return nullptr;
    }
    if (first == nullptr) {
      first = at;
      mark = MarkRecord(writer, at, static_cast<uint32_t>(length));
    }
    const uint8_t mode_byte = static_cast<uint8_t>(mode | (span.closed ? kPathClosed : 0));
    // Each record carries the bounds of the whole path, but the word count and closed bit of its
    // own subpath.
    PutPathHeader(at, bezier_seen ? kOpPathBeziers : kOpPathLines, mode_byte, static_cast<uint32_t>(length), bounds,
                  static_cast<uint32_t>(SubpathWords(span.lines, span.beziers, 1)));
    std::memcpy(at + kPathHeaderBytes, scratch.data() + span.offset, span.bytes);
    std::memset(at + kPathHeaderBytes + span.bytes, 0, static_cast<size_t>(length - kPathHeaderBytes - span.bytes));
  }
  // Later reservations can end the validity of this address, so treat it as a sign of success; the
  // hooks here just compare it with null.
  return first;
}

// Writes a word count followed by the subpaths and answers the bytes used, or 0 on failure, when
// `closed` is left untouched. One subpath of two lines takes 4 + 36 = 40 bytes. The offsets are
// added to the points as they are, so they must be in the same fixed-point units.
uint32_t BuildGlyphOutline(Pdev* /*pdev*/, PATHOBJ* path, int* closed, uint8_t* buffer, size_t capacity,
                           int32_t x_offset, int32_t y_offset) {
  if (path == nullptr || buffer == nullptr || capacity < 4) return 0;
  EncodedPath encoded;
  if (!EncodeSubpaths(path, buffer + 4, capacity - 4, x_offset, y_offset, &encoded) || encoded.subpaths == 0) {
    return 0;
  }
  const uint64_t used = RoundUp4(4 + encoded.bytes);
  if (used > capacity || used > 0xFFFFFFFF) return 0;
  StoreLe32(buffer, static_cast<uint32_t>(SubpathWords(encoded.lines, encoded.beziers, encoded.subpaths)));
  std::memset(buffer + 4 + encoded.bytes, 0, static_cast<size_t>(used - 4 - encoded.bytes));
  if (closed != nullptr) *closed = encoded.closed ? 1 : 0;
  return static_cast<uint32_t>(used);
}

// ---- hooks ----------------------------------------------------------------------

BOOL DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                   LINEATTRS* plineattrs, MIX mix) {
  const HookStart start = StartHook(pso);
  if (start.done) return start.answer;
  Pdev* pdev = start.pdev;
  if (ppo == nullptr || pbo == nullptr || plineattrs == nullptr || IsPattern(pbo)) return FALSE;
  PenAttributes pen;
  int geometric = 0;
  if (!BuildPen(pdev, plineattrs, pbo->iSolidColor, pxo, &pen, &geometric) && geometric) return FALSE;
  if (!SendPenAttributes(pdev, pen)) return FALSE;
  DeviceBrush* brush = LookupBrush(pdev, pso, pbo, pptlBrushOrg);
  if (brush == nullptr || !SetBrush(pdev->writer, *brush)) return BrushFailed();
  ColorSet colors{};
  SetModeFromMix(pdev, mix, &colors, false);
  // The colour kind comes from SetModeFromMix, so that call has to be made first.
  if (!SetBackgroundMode(pdev->writer, static_cast<uint8_t>(colors.color_kind)) ||
      !SetRop3(pdev->writer, MixToRop3(mix & 0xFF))) {
    return FALSE;
  }
  if (SelectClip(pdev, pco) == -1) return FALSE;
  // A stroke takes its colour from the pen, not from the brush looked up above, which supplies
  // only the host colour matching value here.
  colors.color1 = pen.color;
  colors.color2 = 0xFFFFFF;
  colors.color3 = 0;
  colors.operation = 1;
  colors.host_icm = brush->host_icm;
  SwapStateColours(colors);
  if (!SetColorSet(pdev->writer, colors)) return FALSE;
  // A cosmetic line is sent as a record whatever its curve count; a geometric one over the limit
  // is left to the engine.
  if (PathWithinLimit(pdev, ppo) || !geometric) return SendPathRecord(pdev, ppo, kPathStroke) != nullptr ? TRUE : FALSE;
  return EngStrokePath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, mix);
}

BOOL DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg, MIX mix,
                 FLONG flOptions) {
  const HookStart start = StartHook(pso);
  if (start.done) return start.answer;
  Pdev* pdev = start.pdev;
  if (ppo == nullptr) return FALSE;
  DeviceBrush* brush = LookupBrush(pdev, pso, pbo, pptlBrushOrg);
  if (brush == nullptr || !SetBrush(pdev->writer, *brush)) return BrushFailed();
  ColorSet colors{};
  SetModeFromMix(pdev, mix, &colors, false);
  colors.color1 = brush->color1;
  colors.color2 = brush->color2;
  colors.color3 = 0;
  colors.operation = 0;
  colors.host_icm = brush->host_icm;
  // Taken before SwapStateColours is handed the colour set, so the background follows the mix and
  // brush alone.
  const uint8_t background = FillBackground(colors, *brush);
  SwapStateColours(colors);
  // The chain stops at the first failure; records sent before it stay in the chain, and the cache
  // still matches them.
  if (!SetColorSet(pdev->writer, colors) || !SetBackgroundMode(pdev->writer, background) ||
      !SetRop3(pdev->writer, MixToRop3(mix & 0xFF)) || SelectClip(pdev, pco) == -1) {
    return FALSE;
  }
  const uint8_t mode = (flOptions & FP_WINDINGMODE) != 0 ? kPathFillWinding : kPathFillAlternate;
  if (PathWithinLimit(pdev, ppo)) return SendPathRecord(pdev, ppo, mode) != nullptr ? TRUE : FALSE;
  return EngFillPath(pso, ppo, pco, pbo, pptlBrushOrg, mix, flOptions);
}

BOOL DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pboStroke,
                          LINEATTRS* plineattrs, BRUSHOBJ* pboFill, POINTL* pptlBrushOrg, MIX mixFill,
                          FLONG flOptions) {
  const HookStart start = StartHook(pso);
  if (start.done) return start.answer;
  Pdev* pdev = start.pdev;
  if (ppo == nullptr || pboStroke == nullptr || pboFill == nullptr || plineattrs == nullptr) return FALSE;
  if (IsPattern(pboStroke) || IsPattern(pboFill)) {
    return FillThenStroke(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
  }
  PenAttributes pen;
  int geometric = 0;
  // Done before anything is sent, so a pen that cannot be built leaves no record behind.
  if (!BuildPen(pdev, plineattrs, pboStroke->iSolidColor, pxo, &pen, &geometric)) return FALSE;
  const bool within = PathWithinLimit(pdev, ppo) != FALSE;
  // Split because the two halves part ways over the limit: DrvFillPath hands the fill to the
  // engine, while DrvStrokePath still sends the cosmetic line itself.
  if (!within && !geometric) {
    return FillThenStroke(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
  }
  if (!SendPenAttributes(pdev, pen)) return FALSE;
  DeviceBrush* brush = LookupBrush(pdev, pso, pboFill, pptlBrushOrg);
  if (brush == nullptr || !SetBrush(pdev->writer, *brush)) return BrushFailed();
  ColorSet colors{};
  SetModeFromMix(pdev, mixFill, &colors, true);
  if (!SetBackgroundMode(pdev->writer, FillBackground(colors, *brush)) ||
      !SetRop3(pdev->writer, MixToRop3(mixFill & 0xFF)) || SelectClip(pdev, pco) == -1) {
    return FALSE;
  }
  // One record paints both parts: colours 1 and 2 belong to the fill, colour 3 to the outline, and
  // operation 3 says stroke and fill.
  colors.color1 = brush->color1;
  colors.color2 = brush->color2;
  colors.spare_color = 0xFFFFFF;
  colors.color3 = pen.color;
  colors.operation = 3;
  colors.host_icm = brush->host_icm;
  SwapStateColours(colors);
  if (!SetColorSet(pdev->writer, colors)) return FALSE;
  const uint8_t mode = (flOptions & FP_WINDINGMODE) != 0 ? kPathStrokeFillWinding : kPathStrokeFillAlternate;
  // Over the limit just geometric pens get this far, and the engine draws those.
  if (within) return SendPathRecord(pdev, ppo, mode) != nullptr ? TRUE : FALSE;
  return EngStrokeAndFillPath(pso, ppo, pco, pxo, pboStroke, plineattrs, pboFill, pptlBrushOrg, mixFill, flOptions);
}
