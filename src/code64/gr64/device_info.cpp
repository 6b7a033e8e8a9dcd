// What the engine learns of a device at enable: its GDIINFO (sizes,
// resolution, colours, halftoning) and DEVINFO (capabilities, default
// fonts, dithering and the default palette).
#include <algorithm>
#include <cstring>
#include <iterator>

#include "code64/gr64/pdev.h"

namespace {

// The device's colour description, in the order of COLORINFO's 30 values.
constexpr LONG kColorInfo[30] = {6380, 3350, 0,     2345,  6075,  0,   1410, 932, 0, 2000,
                                 2450, 0,    5210,  2100,  0,     4750, 5100, 0,   3127, 3290,
                                 0,    12500, 12500, 12500, 585,  120,  0,    0,   0,    10000};
// FillGdiInfo copies this table over ciDevice byte for byte, so a size mismatch has to stop the
// build rather than shift or truncate the colour values.
static_assert(sizeof(kColorInfo) == sizeof(COLORINFO), "COLORINFO holds 30 values");

constexpr ULONG kTextCaps = 0x581F;
constexpr ULONG kPrimaryOrder = 4;
constexpr ULONG kHalftoneFlags = HT_FLAG_HAS_BLACK_DYE;
constexpr ULONG kAllColors = 0xFFFFFF;

// FillDevInfo picks one of these two sets by raster_mode and then adds further flags for
// journaling, colour management and forced dithering.
constexpr FLONG kRasterCaps = GCAPS_HALFTONE | GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER;
constexpr FLONG kVectorCaps =
    GCAPS_BEZIERS | GCAPS_GEOMETRICWIDE | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE;

// The printer's own font, offered as default in vector mode.
constexpr char16_t kDeviceFontFace[] = u"\u660E\u671D";

struct CharsetRow {
  uint32_t charset;
  uint32_t code_page;
};
// No charset and no code page occurs twice, so a lookup gives one definite answer in either
// direction. A new row must keep that, because the first match wins.
constexpr CharsetRow kCharsetRows[] = {{0, 1252},   {128, 932},  {129, 949},  {130, 1361}, {134, 936},
                                       {136, 950},  {177, 1255}, {178, 1256}, {161, 1253}, {162, 1254},
                                       {186, 1257}, {238, 1250}, {204, 1251}, {222, 874}};
static_assert(std::size(kCharsetRows) == 14);

// Both fields must be 1: with color_process 1 but color 2 the output still counts as colour.
bool IsMonochromeOutput(const Pdev* pdev) { return pdev->color_process == 1 && pdev->color == 1; }

}  // namespace

// Scans the table in the direction given by kind. A value without a row, or an unknown kind, gives
// 0; when looking for a charset, 0 is also the regular answer for code page 1252, so the caller
// cannot tell the two apart.
uint32_t CharsetToCodePage(int kind, uint32_t value) {
  for (const CharsetRow& row : kCharsetRows) {
    if (kind == kCharsetToCodePage && row.charset == value) return row.code_page;
    if (kind == kCodePageToCharset && row.code_page == value) return row.charset;
  }
  return 0;
}

// The thresholds are tested from high to low, so their order matters. The last return covers 180
// to 399; 600, for example, stops at the 400 test and gives 7.
ULONG HalftonePatternSize(uint32_t resolution) {
  if (resolution >= 2400) return 15;
  if (resolution >= 1800) return 13;
  if (resolution >= 1200) return 11;
  if (resolution >= 900) return 9;
  if (resolution >= 400) return 7;
  if (resolution < 180) return 3;
  return 5;
}

// Builds the whole structure locally and copies it out at the end. It also sets the surface size
// in the Pdev, which does not happen when out is null.
void FillGdiInfo(Pdev* pdev, ULONG size, GDIINFO* out) {
  if (out == nullptr) return;
  GDIINFO info{};
  info.ulVersion = 0x500;
  info.ulTechnology = DT_RASPRINTER;
  // Positive sizes are whole millimetres: a printable width of 2100 becomes 210, and a remainder
  // is dropped, so 2159 becomes 215.
  if (pdev->extended_print_area == 2) {
    info.ulHorzSize = static_cast<ULONG>(pdev->printable_width_01mm / 10);
    info.ulVertSize = static_cast<ULONG>(pdev->printable_length_01mm / 10);
  } else {
    // Negative sizes are micrometres.
    info.ulHorzSize = static_cast<ULONG>(-static_cast<int64_t>(pdev->printable_width_01mm) * 100);
    // The product is formed in 64 bits and then stored as the bit pattern of a negative number:
    // 2970 becomes -297000.
    info.ulVertSize = static_cast<ULONG>(-static_cast<int64_t>(pdev->printable_length_01mm) * 100);
  }
  info.ulHorzRes = pdev->printable_width;
  info.ulVertRes = pdev->printable_length;
  pdev->surface_width = pdev->printable_width;
  pdev->surface_height = pdev->printable_length;

  if (pdev->raster_mode != 0) {
    if (IsMonochromeOutput(pdev)) {
      info.cBitsPixel = 1;
      info.cPlanes = 1;
      info.ulNumColors = 2;
      info.ulNumPalReg = 2;
    } else {
      info.cBitsPixel = 8;
      info.cPlanes = 3;
      info.ulNumColors = kAllColors;
      info.ulNumPalReg = kAllColors;
    }
  } else if (pdev->color_process == 1) {
    info.cBitsPixel = 1;
    info.cPlanes = 1;
    // The format stays one bit in one plane even when color is 2; only the reported numbers of
    // colours and palette entries change.
    info.ulNumColors = pdev->color == 2 ? 8 : 2;
    info.ulNumPalReg = pdev->color == 2 ? 20 : 2;
  } else if (pdev->color_process == 2) {
    info.cBitsPixel = 24;
    info.cPlanes = 1;
    info.ulNumColors = kAllColors;
    info.ulNumPalReg = kAllColors;
  } else {
    info.cBitsPixel = 8;
    info.cPlanes = 3;
    info.ulNumColors = kAllColors;
    info.ulNumPalReg = kAllColors;
  }
  info.flRaster = 0;
  info.ulLogPixelsX = pdev->resolution;
  info.ulLogPixelsY = pdev->resolution;
  info.ulAspectX = pdev->resolution;
  info.ulAspectY = pdev->resolution;
  info.flTextCaps = kTextCaps;
  // The diagonal resolution, with 1.414 standing for the square root of 2: 600 gives 848. The
  // 64-bit product keeps a large resolution from overflowing.
  info.ulAspectXY = static_cast<ULONG>(static_cast<uint64_t>(pdev->resolution) * 1414 / 1000);
  info.xStyleStep = 1;
  info.yStyleStep = 1;
  info.denStyleStep = static_cast<LONG>(pdev->resolution / 25);
  info.ptlPhysOffset = POINTL{pdev->x_offset, pdev->y_offset};
  info.szlPhysSize = SIZEL{static_cast<LONG>(pdev->paper_width), static_cast<LONG>(pdev->paper_length)};
  std::memcpy(&info.ciDevice, kColorInfo, sizeof(kColorInfo));
  info.ulDevicePelsDPI = 0;
  info.ulPrimaryOrder = kPrimaryOrder;
  info.ulHTPatternSize = HalftonePatternSize(pdev->resolution);
  // Monochrome output alone is not enough for the one-bit halftone format: in vector mode
  // one_bit_vector_surface must be set as well.
  const bool one_bit = IsMonochromeOutput(pdev) && (pdev->raster_mode != 0 || pdev->one_bit_vector_surface != 0);
  info.ulHTOutputFormat = one_bit ? HT_FORMAT_1BPP : HT_FORMAT_24BPP;
  info.flHTFlags = kHalftoneFlags;
  // The caller's size limits the copy, so a shorter GDIINFO is not overrun, and bytes past this
  // structure stay untouched in a longer one.
  std::memcpy(out, &info, std::min<size_t>(size, sizeof(info)));
}

// Fills DEVINFO and replaces the device's default palette. The palette is made even when out is
// null; if that fails, the answer is false and out is left unwritten.
bool FillDevInfo(Pdev* pdev, ULONG size, DEVINFO* out, ULONG halftone_pattern_size) {
  DEVINFO info{};
  info.flGraphicsCaps = pdev->raster_mode != 0 ? kRasterCaps : kVectorCaps;
  // The engine may journal the job unless it is spooled as EMF for a chain
  // that takes it as it is.
  if (!(pdev->emf_spool != 0 && pdev->channel.filter_forces_raw == 0)) info.flGraphicsCaps |= GCAPS_DONTJOURNAL;
  if (pdev->color == 2 && pdev->color_matching == 1 && pdev->icm_type == 1) info.flGraphicsCaps |= GCAPS_ICM;

  if (pdev->raster_mode == 0 && pdev->language == 0 && pdev->default_device_font != 0) {
    LOGFONTW& font = info.lfDefaultFont;
    // Ten and a half points in device pixels, in integer arithmetic: at 600 dpi (6000 + 300) / 72
    // gives 87.
    font.lfHeight = static_cast<LONG>((pdev->resolution * 10u + pdev->resolution / 2u) / 72u);
    font.lfWidth = font.lfHeight / 2;
    font.lfWeight = 400;
    font.lfCharSet = 128;
    font.lfOutPrecision = 1;
    font.lfClipPrecision = 2;
    font.lfQuality = 0;
    font.lfPitchAndFamily = 0x11;
    std::memcpy(font.lfFaceName, kDeviceFontFace, sizeof(kDeviceFontFace));
  }
  // Both ANSI fonts are copied before the charsets are set below, so they share the face and size
  // but not the charset. Without the device font all three start out zeroed.
  info.lfAnsiVarFont = info.lfDefaultFont;
  info.lfAnsiFixFont = info.lfDefaultFont;
  USHORT ansi_code_page = 0;
  EngGetCurrentCodePage(nullptr, &ansi_code_page);
  // Replaces the charset set above with the one of the system's ANSI code page: 932 gives 128, and
  // a code page without a row gives 0.
  info.lfDefaultFont.lfCharSet = static_cast<BYTE>(CharsetToCodePage(kCodePageToCharset, ansi_code_page));
  info.lfAnsiVarFont.lfCharSet = 0;
  info.lfAnsiFixFont.lfCharSet = 0;

  // A repeated call must not leak the earlier palette. Clearing the pointer at once also keeps a
  // deleted handle from being left in the Pdev.
  if (pdev->default_palette != nullptr) {
    EngDeletePalette(pdev->default_palette);
    pdev->default_palette = nullptr;
  }
  if (pdev->raster_mode != 0 && IsMonochromeOutput(pdev)) {
    // Rounds the pattern size up to an even cell: 7 gives 2 * (3 + 1) = 8, and 15 gives 16.
    const auto dither = static_cast<USHORT>(2 * (halftone_pattern_size / 2 + 1));
    info.cxDither = dither;
    info.cyDither = dither;
    info.iDitherFormat = BMF_DITHER_1BPP;
    info.flGraphicsCaps |= GCAPS_FORCEDITHER;
    // Index 0 is black and index 1 white, which fixes what a bit means in the one-bit surface.
    ULONG colors[2] = {0x000000, 0xFFFFFF};
    pdev->default_palette = EngCreatePalette(PAL_INDEXED, 2, colors, 0, 0, 0);
  } else {
    info.iDitherFormat = BMF_DITHER_24BPP;
    pdev->default_palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  }
  if (pdev->default_palette == nullptr) return false;
  // The engine gets the same handle that the Pdev keeps, so the palette has to live as long as the
  // engine uses this device information.
  info.hpalDefault = pdev->default_palette;
  if (out != nullptr) std::memcpy(out, &info, std::min<size_t>(size, sizeof(info)));
  return true;
}
