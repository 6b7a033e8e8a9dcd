// Pixel layouts of the engine's bitmap formats and the default-palette
// colour model used to convert between them.
#include <cstdint>

#include "platform/gdi/gdi_internal.h"

namespace standin::gdi {
namespace {

// The sixteen standard colours of a 4-bit bitmap, as 0x00RRGGBB.
constexpr ULONG kStandardColors[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

ULONG Red(ULONG color) { return (color >> 16) & 0xFF; }
ULONG Green(ULONG color) { return (color >> 8) & 0xFF; }
ULONG Blue(ULONG color) { return color & 0xFF; }

ULONG Luminance(ULONG color) { return (Red(color) * 306 + Green(color) * 601 + Blue(color) * 117) >> 10; }

ULONG Expand5(ULONG c) { return (c << 3) | (c >> 2); }

ULONG NearestStandardColor(ULONG color) {
  ULONG best = 0;
  int64_t best_distance = INT64_MAX;
  for (ULONG i = 0; i < 16; ++i) {
    const int64_t dr = static_cast<int64_t>(Red(color)) - Red(kStandardColors[i]);
    const int64_t dg = static_cast<int64_t>(Green(color)) - Green(kStandardColors[i]);
    const int64_t db = static_cast<int64_t>(Blue(color)) - Blue(kStandardColors[i]);
    const int64_t distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

ULONG BitsPerPixel(ULONG format) {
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

int64_t MinimumRowBytes(ULONG format, int64_t width) {
  const ULONG bits = BitsPerPixel(format);
  if (bits == 0 || width < 1) return 0;
  const int64_t row_bits = width * bits;
  return ((row_bits + 31) / 32) * 4;
}

bool IsIndexedFormat(ULONG format) { return format == BMF_1BPP || format == BMF_4BPP || format == BMF_8BPP; }

ULONG CutToFormat(ULONG format, ULONG value) {
  const ULONG bits = BitsPerPixel(format);
  return bits >= 32 ? value : value & ((1u << bits) - 1u);
}

ULONG PixelToColor(ULONG format, ULONG value) {
  value = CutToFormat(format, value);
  switch (format) {
    case BMF_1BPP: return value != 0 ? 0xFFFFFF : 0x000000;
    case BMF_4BPP: return kStandardColors[value];
    case BMF_8BPP: return value * 0x010101u;
    case BMF_16BPP:
      return (Expand5((value >> 10) & 0x1F) << 16) | (Expand5((value >> 5) & 0x1F) << 8) | Expand5(value & 0x1F);
    case BMF_24BPP:
    case BMF_32BPP: return value & 0xFFFFFF;
    default: return 0;
  }
}

ULONG ColorToPixel(ULONG format, ULONG color) {
  color &= 0xFFFFFF;
  switch (format) {
    case BMF_1BPP: return Luminance(color) >= 128 ? 1 : 0;
    case BMF_4BPP: return NearestStandardColor(color);
    case BMF_8BPP: return Luminance(color);
    case BMF_16BPP: return ((Red(color) >> 3) << 10) | ((Green(color) >> 3) << 5) | (Blue(color) >> 3);
    case BMF_24BPP:
    case BMF_32BPP: return color;
    default: return 0;
  }
}

ULONG ReadPixelRaw(const uint8_t* row, ULONG format, int64_t x) {
  switch (format) {
    case BMF_1BPP: return (row[x / 8] >> (7 - x % 8)) & 1u;
    case BMF_4BPP: return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0Fu;
    case BMF_8BPP: return row[x];
    case BMF_16BPP: return row[x * 2] | (static_cast<ULONG>(row[x * 2 + 1]) << 8);
    case BMF_24BPP:
      return row[x * 3] | (static_cast<ULONG>(row[x * 3 + 1]) << 8) | (static_cast<ULONG>(row[x * 3 + 2]) << 16);
    case BMF_32BPP:
      return row[x * 4] | (static_cast<ULONG>(row[x * 4 + 1]) << 8) | (static_cast<ULONG>(row[x * 4 + 2]) << 16) |
             (static_cast<ULONG>(row[x * 4 + 3]) << 24);
    default: return 0;
  }
}

void WritePixelRaw(uint8_t* row, ULONG format, int64_t x, ULONG value) {
  switch (format) {
    case BMF_1BPP: {
      const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
      row[x / 8] = static_cast<uint8_t>((value & 1u) != 0 ? (row[x / 8] | bit) : (row[x / 8] & ~bit));
      break;
    }
    case BMF_4BPP:
      if (x % 2 == 0) {
        row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0x0Fu) | ((value & 0x0Fu) << 4));
      } else {
        row[x / 2] = static_cast<uint8_t>((row[x / 2] & 0xF0u) | (value & 0x0Fu));
      }
      break;
    case BMF_8BPP: row[x] = static_cast<uint8_t>(value); break;
    case BMF_16BPP:
      row[x * 2] = static_cast<uint8_t>(value);
      row[x * 2 + 1] = static_cast<uint8_t>(value >> 8);
      break;
    case BMF_24BPP:
      row[x * 3] = static_cast<uint8_t>(value);
      row[x * 3 + 1] = static_cast<uint8_t>(value >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(value >> 16);
      break;
    case BMF_32BPP:
      row[x * 4] = static_cast<uint8_t>(value);
      row[x * 4 + 1] = static_cast<uint8_t>(value >> 8);
      row[x * 4 + 2] = static_cast<uint8_t>(value >> 16);
      row[x * 4 + 3] = static_cast<uint8_t>(value >> 24);
      break;
    default: break;
  }
}

}  // namespace standin::gdi
