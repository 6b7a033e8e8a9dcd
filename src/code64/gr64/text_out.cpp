/*
 * Turns a text call into page records in vector mode and hands it back to the engine in raster
 * mode. DrvTextOut first sends the state the glyphs depend on: clip, opaque rectangle, then the
 * text's brush and colours. It then fills a font descriptor, whose `glyph_mode` decides whether
 * glyphs go as character codes or as outlines or images, and ends with the underline and
 * strike-out rectangles. The Pdev remembers the selected font, so an unchanged font is not
 * selected again for each string.
 */
#include "code64/gr64/text_out.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "code64/gr64/brushes.h"
#include "code64/gr64/clip.h"
#include "code64/gr64/device_bytes.h"
#include "code64/gr64/fonts.h"
#include "code64/gr64/glyphs.h"
#include "code64/gr64/paths.h"
#include "code64/gr64/pdev.h"

namespace {

// The private-use area of the character set.
constexpr char16_t kPrivateFirst = 0xE000;
constexpr char16_t kPrivateLast = 0xF8FF;
// The name of the font of user-defined characters.
constexpr uint8_t kEudcName[] = {'E', 'U', 'D', 'C', 0};
// Full-width "DFG" in the device's double-byte code: names of temporary
// device fonts begin with it.
constexpr uint8_t kTemporaryFontPrefix[] = {0x82, 0x63, 0x82, 0x65, 0x82, 0x66};
// "gaiji", user-defined characters.
constexpr char16_t kGaijiName[] = u"\u5916\u5B57";
// Room for "_" and eight hexadecimal digits of a font id.
constexpr uint32_t kFontIdSuffixBytes = 9;

// Tenths to whole units, halves up: 124 gives 12 and 125 gives 13. The sum is 64-bit so that
// adding 5 cannot overflow.
int32_t Round10(int32_t value) { return static_cast<int32_t>((int64_t{value} + 5) / 10); }

// The length of a transform's row scaled by `units` tenths.
int32_t ScaledLength(float first, float second, int32_t units_times_10) {
  // Both elements of the row count, so rotated text keeps the size of upright text; one element
  // alone would shrink towards 0 as the text turns.
  return IntHypot(Round10(ScaleFloat(first, units_times_10)), Round10(ScaleFloat(second, units_times_10)));
}

// Values outside the 16-bit range stick at 0 or 65535 instead of wrapping.
uint16_t Clamp16(int64_t value) { return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 0xFFFF)); }

// A name of the metrics: its offset must lie inside the metrics block and
// the name must end there.
const WCHAR* NameAt(const IFIMETRICS* metrics, PTRDIFF offset) {
  // A static empty string stands in for a missing or malformed name, so callers need no null
  // check.
  static const WCHAR kEmpty[1] = {0};
  // The offset counts bytes from the start of the metrics. It must lie past the fixed structure,
  // leave room for at least one character and be even, because the name is read as 16-bit units.
  if (metrics == nullptr || offset < static_cast<PTRDIFF>(sizeof(IFIMETRICS)) ||
      static_cast<uint64_t>(offset) + sizeof(WCHAR) > metrics->cjThis || offset % 2 != 0) {
    return kEmpty;
  }
  const auto* name = reinterpret_cast<const WCHAR*>(reinterpret_cast<const uint8_t*>(metrics) + offset);
  const size_t units = (metrics->cjThis - static_cast<size_t>(offset)) / sizeof(WCHAR);
  // The search for the terminator stops at the end of the block, so a name without one is refused
  // instead of being read beyond the metrics.
  for (size_t i = 0; i < units; ++i) {
    if (name[i] == 0) return name;
  }
  return kEmpty;
}

// Compares only the first `length` bytes. Whether this tests a prefix or a whole name depends on
// the caller including the terminating zero in the length.
bool FieldEquals(const uint8_t (&field)[kFaceNameFieldBytes], const uint8_t* bytes, size_t length) {
  return std::memcmp(field, bytes, length) == 0;
}

// `sizeof` counts the terminating zero, so only the exact name matches, not a longer one that
// begins with it.
bool IsEudcField(const uint8_t (&field)[kFaceNameFieldBytes]) { return FieldEquals(field, kEudcName, sizeof kEudcName); }

bool Contains(std::u16string_view text, std::u16string_view part) { return text.find(part) != std::u16string_view::npos; }

// Matches anywhere in the name, not only at its end, and only in all-lowercase or all-uppercase
// form.
bool HasTempExtension(std::u16string_view name) { return Contains(name, u".tmp") || Contains(name, u".TMP"); }

// An empty name is not a number; without the first test `all_of` would accept it.
bool IsAllDigits(std::u16string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool IsWindows6OrLater(const Pdev* pdev) { return pdev->version.dwMajorVersion >= 6; }

// Print method 5, API use or the settings record: the job is printed as
// the application describes it.
bool IsDescribedJob(const Pdev* pdev) {
  return pdev->print_method == 5 || pdev->api_use != 0 || pdev->send_settings_record != 0;
}

// The tests of a converted name that both names take: the font of
// user-defined characters, temporary device fonts and "gaiji" fonts.
void ApplyNameTests(const Pdev* pdev, const uint8_t (&field)[kFaceNameFieldBytes], std::u16string_view wide,
                    uint8_t* mode) {
  // With `font_flag` set, this font forces outlines. Without it, an outline choice made earlier is
  // taken back, including one made for embedding rights or for the other name, so the order of the
  // calls and tests in BuildFontDescriptor matters.
  if (IsEudcField(field)) {
    if (pdev->font_flag != 0) {
      *mode = kGlyphModeOutline;
    } else if (*mode == kGlyphModeOutline) {
      *mode = kGlyphModeByCode;
    }
  }
  // Comes after the step above and can choose outlines again. The length has no terminating zero
  // here, so this is a prefix test.
  if (*mode != kGlyphModeOutline && FieldEquals(field, kTemporaryFontPrefix, sizeof kTemporaryFontPrefix)) {
    *mode = kGlyphModeOutline;
  }
  if (pdev->font_flag != 0 && Contains(wide, kGaijiName)) *mode = kGlyphModeOutline;
}

// Appends "_" and the font id in lowercase hexadecimal to a name; the name
// is converted again shorter when the suffix would not fit.
void AppendFontId(const WCHAR* wide, uint8_t (&field)[kFaceNameFieldBytes], uint32_t font_id) {
  // `strnlen` is bounded by the field, so even a field without a terminator gives a usable length.
  uint32_t length = static_cast<uint32_t>(strnlen(reinterpret_cast<const char*>(field), kFaceNameFieldBytes));
  // One byte stays reserved for the terminating zero, hence the field size less one.
  if (length + kFontIdSuffixBytes > kFaceNameFieldBytes - 1) {
    length = ConvertFontName(wide, field, kFaceNameFieldBytes - 1 - kFontIdSuffixBytes);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  char suffix[kFontIdSuffixBytes + 1] = {'_'};
  int digits = 0;
  char reversed[8];
  // Digits come out lowest first and are reversed below: 0x1a3 yields 3, a, 1 and the suffix
  // "_1a3". The loop runs at least once, so id 0 gives "_0", and a 32-bit id fills at most the
  // eight places of `reversed`.
  do {
    reversed[digits++] = kHex[font_id & 0xF];
    font_id >>= 4;
  } while (font_id != 0);
  for (int i = 0; i < digits; ++i) suffix[1 + i] = reversed[digits - 1 - i];
  std::memcpy(field + length, suffix, static_cast<size_t>(1 + digits));
  // Fits even in the longest case: the name ends nine bytes before the last place of the field,
  // and "_" with eight digits takes exactly those nine.
  field[length + 1 + static_cast<uint32_t>(digits)] = 0;
}

// The glyph positions of a string, from its pgp or by enumeration, in a
// pool block the caller frees; null when none can be had.
POINTL* CollectPositions(Pdev* pdev, STROBJ* string) {
  const uint32_t count = string->cGlyphs;
  // Room for at least one point, so that an empty string does not ask for a block of zero bytes
  // and a null answer means failure.
  const size_t bytes = sizeof(POINTL) * std::max<uint32_t>(count, 1);
  auto* points = static_cast<POINTL*>(PdevAlloc(pdev->pool, bytes));
  if (points == nullptr) return nullptr;
  // A glyph that the enumeration does not reach stays at (0, 0) instead of holding stray memory.
  std::memset(points, 0, bytes);
  // The engine supplies `pgp` only when the whole string is available at once; otherwise the
  // glyphs come in batches through ForEachGlyph.
  if (string->pgp != nullptr) {
    for (uint32_t k = 0; k < count; ++k) points[k] = string->pgp[k].ptl;
  } else {
    ForEachGlyph(string, [&](const GlyphVisit& visit) {
      points[visit.index] = visit.glyph->ptl;
      return true;
    });
  }
  return points;
}

// Sets the error and supplies the FALSE that callers return in one step.
BOOL OutOfMemory() {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return FALSE;
}

// The colour set of a text call's brush: two colours of a pattern brush
// (white when it has no realisation), or the solid colour on white.
ColorSet TextColors(Pdev* pdev, MIX mix, const BRUSHOBJ* brush, const DeviceBrush* device_brush) {
  ColorSet colors{};
  // Runs before the fields below are assigned, so their values win over anything it stores in
  // them.
  SetModeFromMix(pdev, mix, &colors, false);
  // 0xFFFFFFFF in `iSolidColor` marks a brush that is not a solid colour, so its colours have to
  // come from the realised brush.
  if (brush->iSolidColor == 0xFFFFFFFF) {
    colors.color_kind = 2;
    colors.color1 = device_brush != nullptr ? device_brush->color1 : 0xFFFFFF;
    colors.color2 = device_brush != nullptr ? device_brush->color2 : 0xFFFFFF;
  } else {
    colors.color_kind = 1;
    colors.color1 = brush->iSolidColor;
    colors.color2 = 0xFFFFFF;
  }
  colors.color3 = 0;
  colors.operation = 2;
  colors.host_icm = (brush->flColorType & BR_HOST_ICM) != 0 ? 1 : 0;
  // Must come last, once all the colours are in place.
  SwapStateColours(colors);
  return colors;
}

// Stops at the first record that cannot be written. `color_kind` doubles as the background mode,
// and the low byte of `mix` is the foreground mix; the upper byte, for the background, is masked
// off.
bool SendColors(Pdev* pdev, const ColorSet& colors, MIX mix) {
  return SetColorSet(pdev->writer, colors) && SetBackgroundMode(pdev->writer, static_cast<uint8_t>(colors.color_kind)) &&
         SetRop3(pdev->writer, MixToRop3(mix & 0xFF));
}

// Also true for the all-zero rectangle that ends the engine's list of extra rectangles.
bool IsEmpty(const RECTL& rect) { return rect.left == rect.right || rect.top == rect.bottom; }

bool SendFilledRectangle(Pdev* pdev, const RECTL& rect) {
  const RecordRect area{rect.left, rect.top, rect.right, rect.bottom};
  return EmitRectangle(pdev->writer, kRectangleFilled, area, area) != nullptr;
}

// The opaque rectangle behind the text, in the opaque brush's colours.
bool SendOpaqueRectangle(Pdev* pdev, SURFOBJ* surface, const RECTL& rect, BRUSHOBJ* brush, MIX mix) {
  DeviceBrush* device_brush = LookupBrush(pdev, surface, brush, nullptr);
  // A solid brush without a device brush is a failure, while a pattern brush without one goes on
  // and is drawn in white by TextColors.
  if (brush->iSolidColor != 0xFFFFFFFF && device_brush == nullptr) return false;
  const ColorSet colors = TextColors(pdev, mix, brush, device_brush);
  return SendColors(pdev, colors, mix) && SendFilledRectangle(pdev, rect);
}

// The text's brush becomes the printer's brush and colours.
bool SendForeground(Pdev* pdev, SURFOBJ* surface, BRUSHOBJ* brush, POINTL* origin, MIX mix) {
  DeviceBrush* device_brush = LookupBrush(pdev, surface, brush, origin);
  // Stricter than the opaque rectangle: the glyphs need a device brush whatever its kind, because
  // the brush itself is sent here before the colours.
  if (device_brush == nullptr || !SetBrush(pdev->writer, *device_brush)) return false;
  return SendColors(pdev, TextColors(pdev, mix, brush, device_brush), mix);
}

// Moves from the glyph's origin on the baseline to the corner of its cell, by the ascent turned
// through the escapement. The sine and cosine carry 14 fraction bits. Upright text at (1000, 2000)
// with ascent 80 starts at (1000, 1920). The box keeps the unrotated width and height.
bool SendGlyphRecord(Pdev* pdev, const POINTL& at, int32_t ascent, const TextSizes& sizes, uint16_t escapement,
                     uint16_t code) {
  const int64_t x = at.x - ((int64_t{ascent} * FixedSin(escapement)) >> 14);
  const int64_t y = at.y - ((int64_t{ascent} * FixedCos(escapement)) >> 14);
  const auto x32 = static_cast<int32_t>(x);
  const auto y32 = static_cast<int32_t>(y);
  const RecordRect box{x32, y32, static_cast<int32_t>(x + sizes.width), static_cast<int32_t>(y + sizes.height)};
  return EmitGlyph(pdev->writer, box, x32, y32, code) != nullptr;
}

}  // namespace

// ---- font descriptor -----------------------------------------------------------

TextSizes ComputeTextSizes(const XFORML& transform, const IFIMETRICS& metrics) {
  // Sizes are passed in tenths because ScaledLength rounds them back by ten. The first row of the
  // transform gives horizontal lengths and the second vertical ones, so width uses the first and
  // height, ascent and descent the second.
  const int32_t em10 = int32_t{metrics.fwdUnitsPerEm} * 10;
  TextSizes sizes{};
  sizes.width = ScaledLength(transform.eM11, transform.eM12, em10);
  sizes.height = ScaledLength(transform.eM21, transform.eM22, em10);
  sizes.ascent = ScaledLength(transform.eM21, transform.eM22, int32_t{metrics.fwdWinAscender} * 10);
  sizes.descent = ScaledLength(transform.eM21, transform.eM22, int32_t{metrics.fwdWinDescender} * 10);
  return sizes;
}

const WCHAR* FamilyNameOf(const IFIMETRICS* metrics) {
  // Null metrics pass offset 0, and NameAt then answers with the empty name.
  return NameAt(metrics, metrics != nullptr ? metrics->dpwszFamilyName : 0);
}

const WCHAR* FaceNameOf(const IFIMETRICS* metrics) {
  return NameAt(metrics, metrics != nullptr ? metrics->dpwszFaceName : 0);
}

// Clears the whole field first and caps the capacity one byte below its size, so the name ends in
// a zero. AppendFontId uses the returned count as the length of the name.
uint32_t ConvertFontName(const WCHAR* name, uint8_t (&field)[kFaceNameFieldBytes], uint32_t capacity) {
  std::memset(field, 0, sizeof field);
  capacity = std::min<uint32_t>(capacity, kFaceNameFieldBytes - 1);
  const uint32_t characters = std::min(WideLength(name), kFontNameCharacters);
  // The source length is given in bytes, two for each UTF-16 unit.
  return UnicodeToDeviceBytes(field, capacity, name, characters * 2, kDeviceCharset);
}

void FillDescriptorBasics(STROBJ* string, FONTOBJ* font, const IFIMETRICS* metrics, const XFORML& transform,
                          const TextSizes& sizes, FontDescriptor* descriptor) {
  descriptor->italic_simulation = (font->flFontType & FO_SIM_ITALIC) != 0 ? 1 : 0;
  descriptor->bold_simulation = (font->flFontType & FO_SIM_BOLD) != 0 ? 1 : 0;
  descriptor->bold_copy = descriptor->bold_simulation;
  descriptor->vertical = (string->flAccel & SO_VERTICAL) != 0 ? 1 : 0;
  descriptor->weight = metrics->usWinWeight;
  descriptor->escapement = EscapementOf(transform);
  descriptor->height = Clamp16(sizes.height);
  descriptor->width = Clamp16(sizes.width);
  descriptor->average_width =
      Clamp16(ScaledLength(transform.eM11, transform.eM12, int32_t{metrics->fwdAveCharWidth} * 10));
  // What ascent and descent take beyond the em height: 90 + 22 - 100 gives 12. A font whose sum is
  // smaller than the em gets 0 through Clamp16.
  descriptor->internal_leading = Clamp16(int64_t{sizes.ascent} + sizes.descent - sizes.height);
  descriptor->char_set = metrics->jWinCharSet;
  descriptor->pitch_and_family = metrics->jWinPitchAndFamily;
  descriptor->default_char = metrics->wcDefaultChar;
  // BuildFontDescriptor sets this back to 0 for its own fonts.
  descriptor->font_id = font->iUniq;
  descriptor->glyph_index_mode = (string->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0 ? kGlyphIndexString : kCharacterString;
}

// Gives 0 when the string has no original text or the index is past its end. For a glyph-index
// string the value is a glyph index, not a character.
uint16_t CharacterOf(const STROBJ* string, uint32_t k) {
  if (string->pwszOrg == nullptr || k >= string->cGlyphs) return 0;
  return string->pwszOrg[k];
}

// With default placement and a fixed increment, the position is counted from the first glyph of
// the batch instead of being read from the glyph itself. With the first glyph at x = 100, an
// increment of 12 and `in_batch` 2, the point is 124, or 76 for a reversed string.
POINTL PlacedPosition(const STROBJ* string, const GlyphVisit& visit) {
  if ((string->flAccel & SO_FLAG_DEFAULT_PLACEMENT) == 0 || string->ulCharInc == 0) return visit.glyph->ptl;
  int64_t step = int64_t{visit.in_batch} * string->ulCharInc;
  if ((string->flAccel & SO_REVERSED) != 0) step = -step;
  POINTL point = visit.batch_first->ptl;
  if ((string->flAccel & SO_HORIZONTAL) != 0) {
    point.x = static_cast<LONG>(point.x + step);
  } else {
    point.y = static_cast<LONG>(point.y + step);
  }
  return point;
}

// Chooses the glyph mode and makes the font current in the printer. Returns 1 when the font is
// already selected or its record was written, 0 when the write failed. The descriptor is filled in
// either way, because DrvTextOut and the senders read the mode and the escapement from it.
int BuildFontDescriptor(Pdev* pdev, STROBJ* string, FONTOBJ* font, CLIPOBJ* /*clip*/, IFIMETRICS* metrics,
                        const XFORML& transform, const TextSizes& sizes, FontDescriptor* descriptor) {
  *descriptor = FontDescriptor{};
  FillDescriptorBasics(string, font, metrics, transform, sizes, descriptor);
  descriptor->font_id = 0;  // carried by download fonts only

  // Fonts that may be embedded only for viewing go as outlines.
  uint8_t mode = kGlyphModeByCode;
  // From version 6 on only read-only embedding forces outlines; earlier versions also treat
  // editable embedding that way.
  const USHORT outline_rights = IsWindows6OrLater(pdev) ? FM_READONLY_EMBED : FM_READONLY_EMBED | FM_EDITABLE_EMBED;
  if ((metrics->fsType & outline_rights) != 0) mode = kGlyphModeOutline;
  if (IsMirrored(transform)) mode = kGlyphModeOutline;

  const WCHAR* family = FamilyNameOf(metrics);
  // Cut to the same number of characters as the converted name, so both kinds of test look at the
  // same part of a long name.
  const std::u16string_view family_wide(family, std::min(WideLength(family), kFontNameCharacters));
  ConvertFontName(family, descriptor->family_name, kFaceNameFieldBytes - 1);
  ApplyNameTests(pdev, descriptor->family_name, family_wide, &mode);
  // From version 6 on the family name is tested for temporary names in every job, with two more
  // patterns; earlier versions look only for the extension, and only in a described job.
  if (IsWindows6OrLater(pdev)) {
    if (mode != kGlyphModeOutline &&
        (HasTempExtension(family_wide) || Contains(family_wide, u"___") || IsAllDigits(family_wide))) {
      mode = kGlyphModeOutline;
    }
  } else if (mode != kGlyphModeOutline && IsDescribedJob(pdev) && HasTempExtension(family_wide)) {
    mode = kGlyphModeOutline;
  }

  const WCHAR* face = FaceNameOf(metrics);
  const std::u16string_view face_wide(face, std::min(WideLength(face), kFontNameCharacters));
  ConvertFontName(face, descriptor->face_name, kFaceNameFieldBytes - 1);
  ApplyNameTests(pdev, descriptor->face_name, face_wide, &mode);
  // The face name gets the narrower test in both cases: extension only, described jobs only.
  if (mode != kGlyphModeOutline && IsDescribedJob(pdev) && HasTempExtension(face_wide)) mode = kGlyphModeOutline;

  // `pwszOrg` holds glyph indices here, not character codes, so glyphs cannot be sent by code. It
  // stands after the name tests, since ApplyNameTests may turn outlines back to codes.
  if ((string->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0) mode = kGlyphModeOutline;

  // User-defined characters: the printer cannot hold them under the font's
  // own name, so the font is named after its id and selected every time.
  bool private_text = false;
  if (pdev->font_flag != 0) {
    for (uint32_t k = 0; k < string->cGlyphs && string->pwszOrg != nullptr; ++k) {
      const char16_t c = string->pwszOrg[k];
      // One private-use character is enough to send the whole string as outlines, so the search
      // stops there.
      if (c >= kPrivateFirst && c <= kPrivateLast) {
        mode = kGlyphModeOutline;
        private_text = true;
        break;
      }
    }
    // Has to be tested before AppendFontId changes the fields, as the exact name would no longer
    // match.
    if (IsEudcField(descriptor->family_name) || IsEudcField(descriptor->face_name)) private_text = true;
  }
  descriptor->glyph_mode = mode;

  const bool renamed = private_text && mode == kGlyphModeOutline;
  if (renamed) {
    AppendFontId(family, descriptor->family_name, font->iUniq);
    AppendFontId(face, descriptor->face_name, font->iUniq);
    // Drops the remembered selection so that the test below fails and the record with the new name
    // is written.
    ForgetFontSelected(pdev);
  }
  if (IsFontSelected(pdev, font->iUniq, descriptor->glyph_index_mode)) return 1;
  RememberFontSelected(pdev, font->iUniq, descriptor->glyph_index_mode);
  const bool written = EmitFontSelect(pdev->writer, *descriptor) != nullptr;
  // A renamed font must not count as selected: a later string of the same font without private
  // characters goes under the plain name. After a failed write the printer may not have the font,
  // so the next call has to try again.
  if (renamed || !written) ForgetFontSelected(pdev);
  return written ? 1 : 0;
}

// ---- glyph mode 2 ------------------------------------------------------------------

int SendGlyphString(Pdev* pdev, FONTOBJ* /*font*/, STROBJ* string, const TextSizes& sizes, int32_t ascent,
                    const FontDescriptor& descriptor) {
  // Tries the most compact form first: one advance for the whole string, then one advance for each
  // glyph, and finally a separate record for each glyph through SendTextBoxes.
  const uint32_t count = string->cGlyphs;
  if (count == 0) return TRUE;
  const RECTL& background = string->rclBkGround;
  // Both string forms need the original text and a count that fits 16 bits.
  const bool codes_fit = count <= 0xFFFF && string->pwszOrg != nullptr;
  std::vector<uint16_t> codes;
  if (codes_fit) codes.assign(string->pwszOrg, string->pwszOrg + count);

  // An increment below 0x8000 fits a signed 16-bit advance, also when negated for a reversed
  // string.
  if ((string->flAccel & SO_FLAG_DEFAULT_PLACEMENT) != 0 && string->ulCharInc != 0 && string->ulCharInc < 0x8000 &&
      codes_fit) {
    int16_t advance = static_cast<int16_t>(string->ulCharInc);
    if ((string->flAccel & SO_REVERSED) != 0) advance = static_cast<int16_t>(-advance);
    // This form starts at the corner of the background rectangle, so no glyph positions are
    // collected.
    const RecordRect bounds{background.left, background.top, background.right, background.bottom};
    // A record that cannot be written inside a string is not reported.
    EmitGlyphString(pdev->writer, bounds, background.left, background.top, false,
                    std::span<const int16_t>(&advance, 1), codes);
    return TRUE;
  }
  // Rotated text, text that follows neither axis, and strings without usable codes cannot be
  // described by advances along one line.
  if (descriptor.escapement != 0 || (string->flAccel & (SO_HORIZONTAL | SO_VERTICAL)) == 0 || !codes_fit) {
    return SendTextBoxes(pdev, string, sizes, ascent, descriptor, nullptr);
  }

  POINTL* p = CollectPositions(pdev, string);
  if (p == nullptr) return OutOfMemory();
  auto* advances = static_cast<int16_t*>(PdevAlloc(pdev->pool, sizeof(int16_t) * count));
  if (advances == nullptr) {
    // The positions belong to this function, so they are freed on this early way out too.
    PdevFree(pdev->pool, p);
    return OutOfMemory();
  }
  const bool vertical = (string->flAccel & SO_VERTICAL) != 0;
  bool fits = true;
  for (uint32_t k = 0; k < count && fits; ++k) {
    // The last glyph has no successor to measure to, so its advance is 0. Positions 100, 112 and
    // 130 give 12, 18 and 0.
    if (k + 1 == count) {
      advances[k] = 0;
      break;
    }
    const int64_t along = vertical ? int64_t{p[k + 1].y} - p[k].y : int64_t{p[k + 1].x} - p[k].x;
    // Compared with the first glyph, not the previous one. A single glyph off the line, such as a
    // raised one, sends the whole string through SendTextBoxes.
    const bool off_line = vertical ? p[k + 1].x != p[0].x : p[k + 1].y != p[0].y;
    // Advances travel as signed 16-bit values.
    if (off_line || along >= 0x8000 || along <= -0x8000) {
      fits = false;
    } else {
      advances[k] = static_cast<int16_t>(along);
    }
  }
  int answer = TRUE;
  if (fits) {
    const RecordRect bounds{background.left, background.top, background.right, background.bottom};
    // The start is the first glyph's origin raised by the ascent, from the baseline to the top of
    // the cell.
    EmitGlyphString(pdev->writer, bounds, p[0].x, static_cast<int32_t>(int64_t{p[0].y} - ascent), true,
                    std::span<const int16_t>(advances, count), codes);
  } else {
    // Hands over the positions already collected, so they are not gathered a second time; they are
    // still freed here.
    answer = SendTextBoxes(pdev, string, sizes, ascent, descriptor, p);
  }
  PdevFree(pdev->pool, advances);
  PdevFree(pdev->pool, p);
  return answer;
}

// `positions` may be null, in which case they are collected and freed here. Positions passed in
// stay the caller's and must cover every glyph of the string.
int SendTextBoxes(Pdev* pdev, STROBJ* string, const TextSizes& sizes, int32_t ascent,
                  const FontDescriptor& descriptor, const POINTL* positions) {
  POINTL* collected = nullptr;
  if (positions == nullptr) {
    collected = CollectPositions(pdev, string);
    if (collected == nullptr) return OutOfMemory();
    positions = collected;
  }
  for (uint32_t k = 0; k < string->cGlyphs; ++k) {
    // A record that cannot be written inside a string is not reported.
    SendGlyphRecord(pdev, positions[k], ascent, sizes, descriptor.escapement, CharacterOf(string, k));
  }
  if (collected != nullptr) PdevFree(pdev->pool, collected);
  return TRUE;
}

// ---- glyph mode 4 ------------------------------------------------------------------

uint8_t* AllocGlyphOutline(Pdev* pdev, ULONG curves, size_t* size) {
  // The block is sized from the curve count: 100 curves need 4016 bytes. The product is 64-bit, so
  // a huge count meets the limit below instead of wrapping to a small block.
  const uint64_t bytes = uint64_t{curves} * 40 + 16;
  if (bytes > 0x7FFFFFFF) return nullptr;
  *size = static_cast<size_t>(bytes);
  return static_cast<uint8_t*>(PdevAlloc(pdev->pool, *size));
}

// Sends each glyph as its own outline image. It stops with FALSE at the first glyph whose path or
// buffer cannot be had; the glyphs before it have already been sent.
int SendGlyphOutlines(Pdev* pdev, FONTOBJ* font, STROBJ* string, const TextSizes& /*sizes*/) {
  bool failed = false;
  ForEachGlyph(string, [&](const GlyphVisit& visit) {
    HGLYPH handle = visit.glyph->hg;
    GLYPHDATA* data = nullptr;
    if (FONTOBJ_cGetGlyphs(font, FO_PATHOBJ, 1, &handle, reinterpret_cast<PVOID*>(&data)) != 1 || data == nullptr ||
        data->gdf.ppo == nullptr) {
      failed = true;
      // Returning false ends the enumeration; `failed` carries the reason out of the lambda.
      return false;
    }
    PATHOBJ* path = data->gdf.ppo;
    RECTFX bounds{};
    PATHOBJ_vGetBounds(path, &bounds);
    const POINTL placed = PlacedPosition(string, visit);
    // Path bounds are fixed-point with four fraction bits, and the shift rounds down: 24 (1.5
    // pixels) gives 1, -8 (-0.5) gives -1.
    const int64_t left = int64_t{placed.x} + (bounds.xLeft >> 4);
    const int64_t top = int64_t{placed.y} + (bounds.yTop >> 4);
    // Right and bottom add the whole pixels of the extent to the shifted corner: bounds from 24 to
    // 200 are 176 units, or 11 pixels.
    const RecordRect box{static_cast<int32_t>(left), static_cast<int32_t>(top),
                         static_cast<int32_t>(left + ((int64_t{bounds.xRight} - bounds.xLeft) >> 4)),
                         static_cast<int32_t>(top + ((int64_t{bounds.yBottom} - bounds.yTop) >> 4))};
    size_t capacity = 0;
    uint8_t* outline = AllocGlyphOutline(pdev, path->cCurves, &capacity);
    if (outline == nullptr) {
      failed = true;
      return false;
    }
    // The negated bounds shift the outline so that its top left corner lies at zero; the box
    // carries its place on the page.
    const uint32_t used = BuildGlyphOutline(pdev, path, nullptr, outline, capacity, -bounds.xLeft, -bounds.yTop);
    // When no outline bytes result, the glyph is passed over and the string goes on.
    if (used != 0) {
      EmitGlyphImage(pdev->writer, box, box.left, box.top, CharacterOf(string, visit.index),
                     std::span<const uint8_t>(outline, used));
    }
    PdevFree(pdev->pool, outline);
    return true;
  });
  return failed ? FALSE : TRUE;
}

// ---- the hook ----------------------------------------------------------------------

BOOL DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra, RECTL* prclOpaque,
                BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg, MIX mix) {
  if (pso == nullptr || pstro == nullptr || pfo == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Pdev* pdev = PdevOfSurface(pso);
  if (pdev == nullptr) return FALSE;
  IFIMETRICS* metrics = FONTOBJ_pifi(pfo);
  if (metrics == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Reports success without output, so the engine does not take the call as failed.
  if (pdev->drawing_suppressed != 0) return TRUE;
  if (HasWriteFailed(pdev)) return FALSE;

  if (pdev->raster_mode != 0) {
    // EngTextOut draws into the band bitmap; a zero brush origin replaces a missing one.
    POINTL origin{0, 0};
    return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque,
                      pptlOrg != nullptr ? pptlOrg : &origin, mix);
  }
  if (SelectClip(pdev, pco) == -1) return FALSE;
  // Sent before the glyphs so that the text lies on top of it. A missing brush or an empty
  // rectangle just skips this step.
  if (pboOpaque != nullptr && prclOpaque != nullptr && !IsEmpty(*prclOpaque) &&
      !SendOpaqueRectangle(pdev, pso, *prclOpaque, pboOpaque, mix)) {
    return FALSE;
  }
  // Must follow the opaque rectangle, which sets colours of its own. The colours sent here also
  // apply to the underline and strike-out rectangles.
  if (pboFore == nullptr || !SendForeground(pdev, pso, pboFore, pptlOrg, mix)) return FALSE;

  XFORMOBJ* transform_object = FONTOBJ_pxoGetXform(pfo);
  if (transform_object == nullptr) return FALSE;
  XFORML transform{};
  if (XFORMOBJ_iGetXform(transform_object, &transform) == DDI_ERROR) return FALSE;
  const TextSizes sizes = ComputeTextSizes(transform, *metrics);

  FontDescriptor descriptor{};
  // A described job uses device fonts even when `text_as_bitmap` is set.
  const bool device_font = pdev->text_as_bitmap == 0 || IsDescribedJob(pdev);
  int sent = 0;
  if (device_font) {
    if (BuildFontDescriptor(pdev, pstro, pfo, pco, metrics, transform, sizes, &descriptor)) {
      sent = descriptor.glyph_mode == kGlyphModeByCode
                 ? SendGlyphString(pdev, pfo, pstro, sizes, sizes.ascent, descriptor)
                 : SendGlyphOutlines(pdev, pfo, pstro, sizes);
    }
  } else if (BuildDownloadFontDescriptor(pdev, pstro, pfo, pco, metrics, transform, sizes, &descriptor)) {
    sent = descriptor.glyph_mode == kGlyphModeByCode
               ? SendGlyphString(pdev, pfo, pstro, sizes, sizes.ascent, descriptor)
               : SendGlyphsAsImages(pdev, pfo, pstro, sizes, sizes.ascent, sizes.descent, transform, &descriptor);
  }
  // Still 0 when no descriptor could be built, so that failure ends here as well.
  if (!sent) return FALSE;

  // Underline and strike-out, up to the first empty rectangle.
  for (const RECTL* extra = prclExtra; extra != nullptr; ++extra) {
    if (IsEmpty(*extra)) break;
    // Drawn after the glyphs, in the text colours still in force.
    if (!SendFilledRectangle(pdev, *extra)) return FALSE;
  }
  return TRUE;
}
