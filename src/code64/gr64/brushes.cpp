#include "code64/gr64/brushes.h"

#include <cstdlib>
#include <cstring>

#include "code64/gr64/pdev.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr uint8_t kMixToRop3[17] = {0xCC, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                    0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0x00};

// The six hatch styles, 8 rows of 8 pixels, most significant bit leftmost.
constexpr uint8_t kHatchRows[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x08, 0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

constexpr int kRowBytesOneBit = kDevicePatternSize / 8;
constexpr int kRowBytesColor = kDevicePatternSize * 3;

// A pattern surface checked for reading: rows from the top one (pvScan0)
// lDelta bytes apart, each long enough for the width.
struct PatternSource {
  const uint8_t* scan0 = nullptr;
  int64_t delta = 0;
  int32_t width = 0;
  int32_t height = 0;
  ULONG format = 0;

  const uint8_t* Row(int32_t y) const { return scan0 + delta * y; }

  // The pixel value at (x, y): an index for 1, 4 and 8 bits, the 16-bit
  // word, or the three colour bytes as b0 | b1 << 8 | b2 << 16.
  uint32_t Pixel(int32_t x, int32_t y) const {
    const uint8_t* row = Row(y);
    switch (format) {
      case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
      case BMF_4BPP: return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
      case BMF_8BPP: return row[x];
      case BMF_16BPP: return LoadLe16(row + 2 * x);
      case BMF_24BPP: return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<uint32_t>(row[3 * x + 2]) << 16);
      case BMF_32BPP: return row[4 * x] | (row[4 * x + 1] << 8) | (static_cast<uint32_t>(row[4 * x + 2]) << 16);
      default: return 0;
    }
  }
};

int64_t BitsOf(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// The pattern's rows can be read: bits present, a positive size, rows at
// least as long as the width needs and, when the surface tells its byte
// count, every row inside it.
bool OpenPattern(const SURFOBJ* pattern, PatternSource* source) {
  if (pattern == nullptr || pattern->pvScan0 == nullptr) return false;
  const int64_t bits = BitsOf(pattern->iBitmapFormat);
  const int64_t width = pattern->sizlBitmap.cx;
  const int64_t height = pattern->sizlBitmap.cy;
  if (bits == 0 || width < 1 || height < 1) return false;
  const int64_t row_bytes = (width * bits + 7) / 8;
  const int64_t delta = pattern->lDelta;
  const int64_t stride = delta < 0 ? -delta : delta;
  if (stride < row_bytes) return false;
  if (pattern->cjBits != 0 && stride * (height - 1) + row_bytes > int64_t{pattern->cjBits}) return false;
  source->scan0 = static_cast<const uint8_t*>(pattern->pvScan0);
  source->delta = delta;
  source->width = static_cast<int32_t>(width);
  source->height = static_cast<int32_t>(height);
  source->format = pattern->iBitmapFormat;
  return true;
}

// A translation that maps anything: a table, or a conversion of the
// engine's. Without one, or with a trivial one, there is none.
bool HasTranslation(XLATEOBJ* translation) {
  if (translation == nullptr || (translation->flXlate & XO_TRIVIAL) != 0) return false;
  if ((translation->flXlate & XO_TABLE) != 0) return translation->pulXlate != nullptr && translation->cEntries != 0;
  return true;
}

// A source index through the translation; an index beyond the table gives 0.
uint32_t Translate(XLATEOBJ* translation, uint32_t index) {
  if (!HasTranslation(translation)) return index;
  if ((translation->flXlate & XO_TABLE) != 0) {
    return index < translation->cEntries ? translation->pulXlate[index] : 0;
  }
  return XLATEOBJ_iXlate(translation, index);
}

void PutColor3(uint8_t* at, uint32_t color) {
  at[0] = static_cast<uint8_t>(color);
  at[1] = static_cast<uint8_t>(color >> 8);
  at[2] = static_cast<uint8_t>(color >> 16);
}

uint32_t Scale5(uint32_t component) { return (component & 0x1F) * 255 / 31; }

// A pixel of a pattern brush as its three colour bytes.
uint32_t ColorOfPixel(const PatternSource& source, XLATEOBJ* translation, int32_t x, int32_t y) {
  const uint32_t value = source.Pixel(x, y);
  switch (source.format) {
    case BMF_4BPP:
    case BMF_8BPP: return Translate(translation, value) & 0xFFFFFF;
    case BMF_16BPP: return Scale5(value) | (Scale5(value >> 5) << 8) | (Scale5(value >> 10) << 16);
    default: return value;
  }
}

void SetBit(uint8_t* pattern, int row, int column) {
  pattern[row * kRowBytesOneBit + column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
}

DeviceBrush* AllocBrush(BRUSHOBJ* pbo, ULONG bytes, uint16_t kind, uint16_t bits_per_pixel) {
  auto* brush = static_cast<DeviceBrush*>(BRUSHOBJ_pvAllocRbrush(pbo, bytes));
  if (brush == nullptr) return nullptr;
  std::memset(brush, 0, bytes);
  brush->kind = kind;
  brush->bits_per_pixel = bits_per_pixel;
  brush->size = kDevicePatternSize;
  return brush;
}

uint8_t* PatternOf(DeviceBrush* brush) { return reinterpret_cast<uint8_t*>(brush) + sizeof(DeviceBrush); }

BOOL RealizeHatch(BRUSHOBJ* pbo, XLATEOBJ* translation, ULONG hatch) {
  if (!HasTranslation(translation)) return FALSE;
  DeviceBrush* brush = AllocBrush(pbo, kHatchBrushBytes, 2, 1);
  if (brush == nullptr) return FALSE;
  brush->color1 = Translate(translation, 1);
  brush->color2 = Translate(translation, 0);
  uint8_t* pattern = PatternOf(brush);
  // Each hatch pixel becomes 4 x 4 device pixels.
  for (int row = 0; row < kDevicePatternSize; ++row) {
    const uint8_t bits = kHatchRows[hatch][row / 4];
    for (int j = 0; j < 4; ++j) {
      uint8_t byte = 0;
      if (bits & (0x80 >> (2 * j))) byte |= 0xF0;
      if (bits & (0x40 >> (2 * j))) byte |= 0x0F;
      pattern[row * kRowBytesOneBit + j] = byte;
    }
  }
  return TRUE;
}

// One-bit brush from a one-bit pattern (1 bits of the brush are the
// pattern's 0 pixels) or from an 8 x 8 pattern of two colours; 8 x 8 sources
// are drawn two device pixels per pattern pixel.
BOOL RealizeOneBit(BRUSHOBJ* pbo, const PatternSource& source, XLATEOBJ* translation, const uint32_t* two_colours) {
  DeviceBrush* brush = AllocBrush(pbo, kOneBitBrushBytes, 2, 1);
  if (brush == nullptr) return FALSE;
  uint8_t* pattern = PatternOf(brush);
  const bool eight = source.width == 8 && source.height == 8;
  if (two_colours != nullptr) {
    brush->color1 = two_colours[0];
    brush->color2 = two_colours[1];
  } else if (HasTranslation(translation)) {
    brush->color1 = Translate(translation, 0);
    brush->color2 = Translate(translation, 1);
  } else {
    brush->color1 = 0x000000;
    brush->color2 = 0xFFFFFF;
  }
  for (int row = 0; row < kDevicePatternSize; ++row) {
    for (int column = 0; column < kDevicePatternSize; ++column) {
      const int32_t y = eight ? (row / 2) % 8 : row % source.height;
      const int32_t x = eight ? (column / 2) % 8 : column % source.width;
      const uint32_t value = source.Pixel(x, y);
      const bool set = two_colours != nullptr ? value == two_colours[0] : value == 0;
      if (set) SetBit(pattern, row, column);
    }
  }
  return TRUE;
}

BOOL RealizeColor(Pdev* pdev, BRUSHOBJ* pbo, SURFOBJ* surface, const PatternSource& source,
                  XLATEOBJ* translation) {
  DeviceBrush* brush = AllocBrush(pbo, kColorBrushBytes, 3, 24);
  if (brush == nullptr) return FALSE;
  brush->color1 = 0x000000;
  brush->color2 = 0xFFFFFF;
  uint8_t* pattern = PatternOf(brush);
  if ((source.format == BMF_8BPP || source.format == BMF_24BPP) &&
      StretchPatternTo32(pdev, surface, source.format == BMF_8BPP ? translation : nullptr, pattern)) {
    return TRUE;
  }
  // Tiled from the top left: an 8 x 8 pattern repeats four times each way.
  for (int row = 0; row < kDevicePatternSize; ++row) {
    for (int column = 0; column < kDevicePatternSize; ++column) {
      PutColor3(pattern + row * kRowBytesColor + column * 3,
                ColorOfPixel(source, translation, column % source.width, row % source.height));
    }
  }
  return TRUE;
}

}  // namespace

uint8_t MixToRop3(uint32_t mix) { return mix < 17 ? kMixToRop3[mix] : 0xCC; }

uint32_t SwapRedBlue(uint32_t color) { return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF); }

void SwapStateColours(ColorSet& colors) {
  colors.color1 = SwapRedBlue(colors.color1);
  colors.color2 = SwapRedBlue(colors.color2);
  if (colors.color3 != 0) colors.color3 = SwapRedBlue(colors.color3);
}

int SetModeFromMix(Pdev* /*pdev*/, MIX mix, ColorSet* colors, bool third_color) {
  colors->mix = static_cast<uint16_t>(mix & 0xFF);
  colors->color_kind = ((mix >> 8) & 0xFF) == 11 ? 1 : 2;
  colors->third_color = third_color ? 1 : 0;
  return 1;
}

DeviceBrush* LookupBrush(Pdev* pdev, SURFOBJ* /*surface*/, BRUSHOBJ* brush, const POINTL* origin) {
  if (pdev == nullptr || brush == nullptr) return nullptr;
  DeviceBrush* device_brush = nullptr;
  if (brush->iSolidColor == 0xFFFFFFFF) {
    device_brush = static_cast<DeviceBrush*>(BRUSHOBJ_pvGetRbrush(brush));
    if (device_brush == nullptr) return nullptr;
    device_brush->origin_x = origin != nullptr ? static_cast<uint16_t>(origin->x & 0xFF) : 0;
    device_brush->origin_y = origin != nullptr ? static_cast<uint16_t>(origin->y & 0xFF) : 0;
  } else {
    device_brush = &pdev->scratch_brush;
    *device_brush = DeviceBrush{};
    device_brush->color1 = brush->iSolidColor;
    device_brush->color2 = 0xFFFFFF;
  }
  device_brush->host_icm = (brush->flColorType & BR_HOST_ICM) != 0 ? 1 : 0;
  return device_brush;
}

int TwoColourPattern(const uint8_t* pixels, ULONG format, uint32_t colours[2]) {
  if (format != BMF_24BPP || pixels == nullptr) return 0;
  auto pixel = [pixels](int i) {
    return pixels[3 * i] | (pixels[3 * i + 1] << 8) | (static_cast<uint32_t>(pixels[3 * i + 2]) << 16);
  };
  colours[0] = pixel(0);
  colours[1] = 0;
  bool second = false;
  for (int i = 1; i < 64; ++i) {
    const uint32_t value = pixel(i);
    if (value == colours[0]) continue;
    if (!second) {
      colours[1] = value;
      second = true;
    } else if (value != colours[1]) {
      return 0;
    }
  }
  return 1;
}

int StretchPatternTo32(Pdev* /*pdev*/, SURFOBJ* pattern, XLATEOBJ* translation, uint8_t* out) {
  PatternSource source;
  if (!OpenPattern(pattern, &source) || (source.width == 8 && source.height == 8)) return 0;
  if (source.format != BMF_8BPP && source.format != BMF_24BPP) return 0;
  const int32_t n = source.width <= 2 ? 4 : source.width <= 4 ? 8 : source.width > 10 ? 32 : 16;
  // Nearest source pixel of each pixel of the n x n square, then the square
  // tiled over the 32 x 32 pattern.
  for (int row = 0; row < kDevicePatternSize; ++row) {
    const int32_t y = static_cast<int32_t>(int64_t{row % n} * source.height / n);
    for (int column = 0; column < kDevicePatternSize; ++column) {
      const int32_t x = static_cast<int32_t>(int64_t{column % n} * source.width / n);
      PutColor3(out + row * kRowBytesColor + column * 3, ColorOfPixel(source, translation, x, y));
    }
  }
  return 1;
}

BOOL DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* /*psoMask*/,
                     XLATEOBJ* pxlo, ULONG iHatch) {
  Pdev* pdev = PdevOfSurface(psoTarget);
  if (pdev == nullptr) return FALSE;
  if (pbo == nullptr) return FALSE;
  if (iHatch < HS_DDI_MAX) return RealizeHatch(pbo, pxlo, iHatch);
  PatternSource source;
  if (!OpenPattern(psoPattern, &source)) {
    // A pattern of a format the device does not read is drawn black; one
    // without readable bits cannot be realised.
    if (psoPattern == nullptr || psoPattern->pvScan0 == nullptr || BitsOf(psoPattern->iBitmapFormat) != 0) {
      return FALSE;
    }
    DeviceBrush* brush = AllocBrush(pbo, kColorBrushBytes, 3, 24);
    if (brush == nullptr) return FALSE;
    brush->color2 = 0xFFFFFF;
    return TRUE;
  }
  if (source.format == BMF_1BPP) return RealizeOneBit(pbo, source, pxlo, nullptr);
  if (source.format == BMF_24BPP && source.width == 8 && source.height == 8) {
    uint8_t pixels[64 * 3];
    for (int y = 0; y < 8; ++y) std::memcpy(pixels + 24 * y, source.Row(y), 24);
    uint32_t colours[2];
    if (TwoColourPattern(pixels, BMF_24BPP, colours)) return RealizeOneBit(pbo, source, pxlo, colours);
  }
  return RealizeColor(pdev, pbo, psoPattern, source, pxlo);
}
