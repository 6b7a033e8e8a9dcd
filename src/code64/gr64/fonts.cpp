/*
 * Does the integer arithmetic for text direction and size, remembers the selected font, and
 * answers the engine's font queries. A text transform passes through ScaleFloat into VectorAngle,
 * which finds whole degrees by searching the tangent table, and EscapementOf then reverses the
 * sense of rotation. The arithmetic keeps no state; the selected font is held in the device's
 * writer state. That record is right only if a font select is followed by RememberFontSelected and
 * a loss of the printer's font by ForgetFontSelected.
 */
#include "code64/gr64/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "code64/gr64/pdev.h"
#include "platform/win32.h"

namespace {

// sin(i degrees) * 16384 rounded, i = 0..90 (the entry of 21 degrees is 5871).
constexpr int16_t kSine[91] = {
    0, 286, 572, 857, 1143, 1428, 1713, 1997, 2280, 2563, 2845, 3126, 3406,
    3686, 3964, 4240, 4516, 4790, 5063, 5334, 5604, 5871, 6138, 6402, 6664, 6924,
    7182, 7438, 7692, 7943, 8192, 8438, 8682, 8923, 9162, 9397, 9630, 9860, 10087,
    10311, 10531, 10749, 10963, 11174, 11381, 11585, 11786, 11982, 12176, 12365, 12551, 12733,
    12911, 13085, 13255, 13421, 13583, 13741, 13894, 14044, 14189, 14330, 14466, 14598, 14726,
    14849, 14968, 15082, 15191, 15296, 15396, 15491, 15582, 15668, 15749, 15826, 15897, 15964,
    16026, 16083, 16135, 16182, 16225, 16262, 16294, 16322, 16344, 16362, 16374, 16382, 16384,
};

// tan(i / 10 degrees) * 32767 rounded, i = 0..449.
constexpr int16_t kTangent[450] = {
    0, 57, 114, 172, 229, 286, 343, 400, 458, 515, 572, 629, 686, 744, 801,
    858, 915, 973, 1030, 1087, 1144, 1202, 1259, 1316, 1373, 1431, 1488, 1545, 1603, 1660,
    1717, 1775, 1832, 1889, 1947, 2004, 2062, 2119, 2176, 2234, 2291, 2349, 2406, 2464, 2521,
    2579, 2636, 2694, 2752, 2809, 2867, 2924, 2982, 3040, 3097, 3155, 3213, 3271, 3328, 3386,
    3444, 3502, 3560, 3618, 3675, 3733, 3791, 3849, 3907, 3965, 4023, 4081, 4139, 4198, 4256,
    4314, 4372, 4430, 4489, 4547, 4605, 4663, 4722, 4780, 4839, 4897, 4956, 5014, 5073, 5131,
    5190, 5248, 5307, 5366, 5425, 5483, 5542, 5601, 5660, 5719, 5778, 5837, 5896, 5955, 6014,
    6073, 6132, 6191, 6251, 6310, 6369, 6429, 6488, 6547, 6607, 6667, 6726, 6786, 6845, 6905,
    6965, 7025, 7084, 7144, 7204, 7264, 7324, 7384, 7444, 7505, 7565, 7625, 7685, 7746, 7806,
    7867, 7927, 7988, 8048, 8109, 8170, 8231, 8291, 8352, 8413, 8474, 8535, 8596, 8657, 8719,
    8780, 8841, 8903, 8964, 9026, 9087, 9149, 9210, 9272, 9334, 9396, 9458, 9520, 9582, 9644,
    9706, 9768, 9831, 9893, 9955, 10018, 10080, 10143, 10206, 10269, 10331, 10394, 10457, 10520, 10583,
    10647, 10710, 10773, 10837, 10900, 10964, 11027, 11091, 11155, 11219, 11283, 11347, 11411, 11475, 11539,
    11603, 11668, 11732, 11797, 11861, 11926, 11991, 12056, 12121, 12186, 12251, 12316, 12382, 12447, 12513,
    12578, 12644, 12709, 12775, 12841, 12907, 12973, 13040, 13106, 13172, 13239, 13305, 13372, 13439, 13506,
    13573, 13640, 13707, 13774, 13841, 13909, 13976, 14044, 14112, 14180, 14247, 14316, 14384, 14452, 14520,
    14589, 14657, 14726, 14795, 14864, 14933, 15002, 15071, 15140, 15210, 15280, 15349, 15419, 15489, 15559,
    15629, 15699, 15770, 15840, 15911, 15982, 16052, 16123, 16194, 16266, 16337, 16408, 16480, 16552, 16624,
    16696, 16768, 16840, 16912, 16985, 17057, 17130, 17203, 17276, 17349, 17423, 17496, 17570, 17643, 17717,
    17791, 17865, 17939, 18014, 18088, 18163, 18238, 18313, 18388, 18463, 18539, 18614, 18690, 18766, 18842,
    18918, 18994, 19071, 19147, 19224, 19301, 19378, 19456, 19533, 19611, 19688, 19766, 19844, 19923, 20001,
    20080, 20158, 20237, 20316, 20396, 20475, 20555, 20634, 20714, 20795, 20875, 20955, 21036, 21117, 21198,
    21279, 21361, 21442, 21524, 21606, 21688, 21770, 21853, 21936, 22019, 22102, 22185, 22268, 22352, 22436,
    22520, 22604, 22689, 22774, 22859, 22944, 23029, 23115, 23200, 23286, 23372, 23459, 23545, 23632, 23719,
    23807, 23894, 23982, 24070, 24158, 24246, 24335, 24424, 24513, 24602, 24692, 24781, 24872, 24962, 25052,
    25143, 25234, 25325, 25417, 25508, 25600, 25693, 25785, 25878, 25971, 26064, 26158, 26251, 26345, 26440,
    26534, 26629, 26724, 26819, 26915, 27011, 27107, 27204, 27300, 27397, 27495, 27592, 27690, 27788, 27887,
    27986, 28085, 28184, 28284, 28384, 28484, 28584, 28685, 28787, 28888, 28990, 29092, 29194, 29297, 29400,
    29504, 29607, 29711, 29816, 29920, 30025, 30131, 30237, 30343, 30449, 30556, 30663, 30770, 30878, 30986,
    31095, 31204, 31313, 31422, 31532, 31643, 31753, 31865, 31976, 32088, 32200, 32313, 32426, 32539, 32653,
};

// Degrees into 0..359.
int32_t NormalDegrees(int32_t degrees) {
  // The remainder keeps the sign of the dividend, so -30 gives -30 here and 330 after the
  // correction.
  int32_t n = degrees % 360;
  return n < 0 ? n + 360 : n;
}

// The sine of the quadrant q (0-3, counted with wrap) and the rest r.
int32_t QuadrantSine(int32_t q, int32_t r) {
  // The table holds one quarter wave: odd quadrants read it backwards, and quadrants 2 and 3 are
  // negated. For 120 degrees q is 1 and r is 30, so entry 60 gives 14189. With r in 0..89 the
  // index stays within 0..90.
  const int32_t index = (q & 1) != 0 ? 90 - r : r;
  const int32_t value = kSine[index];
  return (q & 3) >= 2 ? -value : value;
}

}  // namespace

int32_t ScaleFloat(float x, int32_t n) {
  const double product = static_cast<double>(x) * n;
  // NaN and the two bounds are dealt with before the cast, because converting a double that does
  // not fit an int32_t is undefined.
  if (std::isnan(product)) return 0;
  if (product >= 2147483647.0) return INT32_MAX;
  if (product <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(product);  // truncates toward zero
}

float FloatRatio(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

int32_t IntHypot(int32_t a, int32_t b) {
  // Widened before the absolute value is taken, since INT32_MIN has no positive counterpart in 32
  // bits.
  const uint64_t ua = static_cast<uint64_t>(std::llabs(int64_t{a}));
  const uint64_t ub = static_cast<uint64_t>(std::llabs(int64_t{b}));
  if (ua == 0) return static_cast<int32_t>(ub > INT32_MAX ? INT32_MAX : ub);
  if (ub == 0) return static_cast<int32_t>(ua > INT32_MAX ? INT32_MAX : ua);
  // The smallest r whose square reaches the sum: the square root, moved to
  // the exact integer bound.
  const uint64_t sum = ua * ua + ub * ub;  // below 2^63
  // The sum can have more bits than a double holds, so the root is only a first guess. The loops
  // step below the bound and then up to it: 3 and 4 give 5, while 1 and 1 give 2, because 1 * 1 is
  // less than 2.
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(sum)));
  while (r > 0 && r * r >= sum) --r;
  while (r * r < sum) ++r;
  return static_cast<int32_t>(r > INT32_MAX ? INT32_MAX : r);
}

int32_t FixedSin(int32_t degrees) {
  const int32_t n = NormalDegrees(degrees);
  return QuadrantSine(n / 90, n % 90);
}

int32_t FixedCos(int32_t degrees) {
  const int32_t n = NormalDegrees(degrees);
  // A cosine is the sine one quadrant further on. For 300 degrees the quadrant becomes 4, which
  // QuadrantSine wraps to 0, and entry 30 gives 8192, or 0.5.
  return QuadrantSine(n / 90 + 1, n % 90);
}

int32_t AtanSearch(int32_t low, int32_t high, int32_t value) {
  if (low < 0) low = 0;
  // 450 is one past the table's end; the probes below always fall short of `high`, so that entry
  // is not read.
  if (high > 450) high = 450;
  // Each pass keeps one quarter of the range. Once `low` has moved, its entry is below the value,
  // and a `high` that has moved has an entry not below it. An exact match therefore returns the
  // index before it: 5778 is entry 100, and the result is 99.
  while (high - low >= 2) {
    const int32_t q3 = (low + 3 * high) >> 2;
    const int32_t mid = (low + high) >> 1;
    const int32_t q1 = (3 * low + high) >> 2;
    if (kTangent[q3] < value) {
      low = q3;
    } else if (kTangent[mid] < value) {
      low = mid;
      high = q3;
    } else if (kTangent[q1] < value) {
      low = q1;
      high = mid;
    } else {
      high = q1;
    }
  }
  return low;
}

int32_t VectorAngle(int32_t x32, int32_t y32) {
  // Both components scaled down together until each fits in 16 bits.
  int64_t x = x32;
  int64_t y = y32;
  // Halving both together keeps the direction: (100000, 50000) becomes (25000, 12500). A component
  // that is tiny beside the other may reach 0, and the vector then counts as lying on an axis.
  while (x > 0x7FFF || x < -0x7FFF || y > 0x7FFF || y < -0x7FFF) {
    x /= 2;
    y /= 2;
  }
  // The axes are answered first, so a and b are positive below and can be divided by. The zero
  // vector gives 0.
  if (y == 0) return x < 0 ? 180 : 0;
  if (x == 0) return y < 0 ? -90 : 90;
  int32_t base = 0;
  int32_t a = 0;
  int32_t b = 0;
  // Each quadrant is turned onto the first one: `base` is the angle of the axis it starts from, a
  // the length along that axis and b the length away from it. The angle is then base plus the
  // arctangent of b / a.
  if (x < 0 && y < 0) {
    base = -180;
    a = static_cast<int32_t>(-x);
    b = static_cast<int32_t>(-y);
  } else if (x > 0 && y < 0) {
    base = -90;
    a = static_cast<int32_t>(-y);
    b = static_cast<int32_t>(x);
  } else if (x < 0) {
    base = 90;
    a = static_cast<int32_t>(y);
    b = static_cast<int32_t>(-x);
  } else {
    a = static_cast<int32_t>(x);
    b = static_cast<int32_t>(y);
  }
  if (a == b) return base + 45;
  // One common factor leaves the ratio as it is and keeps both products within 0x7FFF.
  const int32_t factor = std::min(0x7FFF / a, 0x7FFF / b);
  a *= factor;
  b *= factor;
  const int32_t larger = std::max(a, b);
  const int32_t smaller = std::min(a, b);
  // Smaller over larger keeps the tangent below 1, the part the table covers. For (3, 4) the
  // factor is 8191, the sides become 24573 and 32764, v is 24575 and the search returns 368.
  const int32_t v = MulDiv(smaller, 0x7FFF, larger);
  int32_t m = AtanSearch(0, 450, v);
  // Above 45 degrees the search found the complement: 368 becomes 532 tenths, and adding 5 before
  // the division rounds it to 53 degrees.
  if (b > a) m = 900 - m;
  return base + (m + 5) / 10;
}

uint16_t EscapementOf(const XFORML& transform) {
  // The factor 5000 turns the fractions of a rotation into usable integers; a component smaller
  // than 1/5000 becomes 0.
  const int32_t a = VectorAngle(ScaleFloat(transform.eM11, 5000), ScaleFloat(transform.eM12, 5000));
  // VectorAngle counts from +x toward +y, and the escapement runs the other way: 90 becomes 270,
  // and -90 becomes 90.
  const int32_t escapement = a > 0 ? 360 - a : -a;
  return static_cast<uint16_t>(escapement % 360);
}

bool IsMirrored(const XFORML& transform) {
  const int32_t m11 = ScaleFloat(transform.eM11, 5000);
  const int32_t m22 = ScaleFloat(transform.eM22, 5000);
  // A quarter turn has both values at or near 0, which scale to 0, so it does not count as
  // mirrored.
  return m11 != 0 && m22 != 0 && (m11 < 0) != (m22 < 0);
}

uint32_t WideLength(const WCHAR* text) {
  if (text == nullptr) return 0;
  uint32_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// ---- font-select cache ----------------------------------------------------------

bool IsFontSelected(const Pdev* pdev, uint32_t font_id, uint8_t glyph_index_mode) {
  const GraphicsStateCache& state = pdev->writer.state;
  // The valid flag is tested first, because after ForgetFontSelected the old id and mode are still
  // stored.
  return state.font_valid && state.font_id == font_id && state.font_glyph_index_mode == glyph_index_mode;
}

void RememberFontSelected(Pdev* pdev, uint32_t font_id, uint8_t glyph_index_mode) {
  GraphicsStateCache& state = pdev->writer.state;
  state.font_valid = true;
  state.font_id = font_id;
  state.font_glyph_index_mode = glyph_index_mode;
}

void ForgetFontSelected(Pdev* pdev) { pdev->writer.state.font_valid = false; }

// ---- device-font hooks --------------------------------------------------------

ULONG DrvGetGlyphMode(DHPDEV /*dhpdev*/, FONTOBJ* /*pfo*/) {
  // The engine keeps one-bit glyph images for every font.
  return FO_GLYPHBITS;
}

IFIMETRICS* DrvQueryFont(DHPDEV /*dhpdev*/, ULONG_PTR /*iFile*/, ULONG /*iFace*/, ULONG_PTR* pid) {
  // The device has no fonts of its own to describe.
  if (pid != nullptr) *pid = 0;
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

PVOID DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR /*iFile*/, ULONG /*iFace*/, ULONG iMode, ULONG_PTR* pid) {
  // No device font has kerning pairs: the list holds only its end entry.
  static const FD_KERNINGPAIR kNoKerningPairs[1] = {};
  if (pid != nullptr) *pid = 0;
  // A handle that fails this check gets null whatever the mode, with the caller's identifier
  // already set to 0.
  if (CheckedPdev(dhpdev) == nullptr) return nullptr;
  switch (iMode) {
    case QFT_KERNPAIRS:
      // The array is static, so the pointer stays good after the return. The const is cast away
      // only to fit the hook's return type; the entry must not be written to.
      return const_cast<FD_KERNINGPAIR*>(kNoKerningPairs);
    case QFT_GLYPHSET:
      // Null without an error set here, unlike an unknown mode, which also sets
      // ERROR_INVALID_PARAMETER.
      return nullptr;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

LONG DrvQueryFontData(DHPDEV /*dhpdev*/, FONTOBJ* /*pfo*/, ULONG /*iMode*/, HGLYPH /*hg*/, GLYPHDATA* /*pgd*/,
                      PVOID /*pv*/, ULONG /*cjSize*/) {
  SetLastError(ERROR_INVALID_PARAMETER);
  // FD_ERROR has all bits set, so the engine receives -1.
  return static_cast<LONG>(FD_ERROR);
}

BOOL DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* /*pfo*/, ULONG iMode, HGLYPH* /*phg*/, PVOID /*pvWidths*/,
                           ULONG cGlyphs) {
  if (!IsValidPdev(reinterpret_cast<Pdev*>(dhpdev))) return FALSE;
  // A width request for no glyphs is met without writing anything. With one glyph or more it
  // fails, as there is no device font to take widths from.
  if ((iMode == QAW_GETWIDTHS || iMode == QAW_GETEASYWIDTHS) && cGlyphs == 0) return TRUE;
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
