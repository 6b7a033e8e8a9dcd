// Brushes, mixes and colours: hatches and patterns realised into 32 x 32
// device patterns and the raster operation of a mix (the device's colour
// transforms are tested in colours_icm_test.cpp).
#include <cstring>
#include <vector>

#include "code64/gr64/brushes.h"
#include "code64/gr64/colours.h"
#include "render_fixture.h"

namespace tqdx::test {
namespace {

using standin::gdi::EngineBrush;
using standin::gdi::Translation;

// A pattern bitmap of the engine, top-down or bottom-up, with rows written
// top row first.
struct Pattern {
  HSURF handle = nullptr;
  // Null when creating or locking failed, so tests assert on it before they call Set, which does
  // not check.
  SURFOBJ* so = nullptr;
  Pattern(ULONG format, LONG width, LONG height, bool top_down) {
    handle = reinterpret_cast<HSURF>(
        EngCreateBitmap(SIZEL{width, height}, 0, format, top_down ? BMF_TOPDOWN : 0, nullptr));
    so = handle != nullptr ? EngLockSurface(handle) : nullptr;
  }
  // The lock is given up before its surface is deleted. A Pattern must not be copied, since both
  // copies would release the same handle.
  ~Pattern() {
    if (so != nullptr) EngUnlockSurface(so);
    if (handle != nullptr) EngDeleteSurface(handle);
  }
  void Set(LONG x, LONG y, ULONG value) { standin::gdi::WritePixel(so, x, y, value); }
};

// Realise is the usual way in: it builds the device on first use, points the brush at its surface
// and asks the engine for the device brush, which makes the engine call DrvRealizeBrush through
// the hook table.
class BrushesTest : public RenderTest {
 protected:
  void TearDown() override {
    // Undone in reverse order: this device was created after the driver device whose pdev it
    // carries.
    if (realizing_device_ != nullptr) standin::gdi::DeleteDevice(realizing_device_);
    RenderTest::TearDown();
  }
  // A device whose surface belongs to an engine device that knows the
  // driver's brush hook, as the engine's own devices do.
  TestDevice& BrushDevice() {
    // Call this once per test, directly or through Realise. A second call would overwrite
    // realizing_device_, and the first engine device would never be deleted.
    TestDevice& device = Enable(A4Monochrome());
    if (device.surface == nullptr) return device;
    standin::gdi::HookTable hooks{};
    // The step through void (*)() keeps compilers from warning about a cast between unlike
    // function types.
    hooks[INDEX_DrvRealizeBrush] = reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(&DrvRealizeBrush));
    realizing_device_ = standin::gdi::CreateDevice(hooks, reinterpret_cast<DHPDEV>(device.pdev));
    // EXPECT because ASSERT needs a function returning void. The 0 means that no drawing calls are
    // hooked.
    EXPECT_TRUE(EngAssociateSurface(device.surface, realizing_device_, 0));
    return device;
  }
  // The device brush the engine gets for a brush drawn on the device.
  const DeviceBrush* Realise(EngineBrush& brush) {
    if (device_ == nullptr) {
      device_ = &BrushDevice();
      if (device_->so == nullptr) return nullptr;
    }
    brush.SetTarget(device_->so);
    // Null when the driver refuses the brush. The result belongs to the engine brush, so keep that
    // in a named variable while reading it.
    return static_cast<const DeviceBrush*>(BRUSHOBJ_pvGetRbrush(brush.get()));
  }
  static std::vector<uint8_t> Row(const DeviceBrush* brush, int row) {
    // A row is 32 pixels: 32 / 8 = 4 bytes at one bit, 32 * 3 = 96 at 24 bits. Neither needs
    // padding, so row 15 of a colour brush starts at byte 1440.
    const int bytes = brush->bits_per_pixel == 1 ? 4 : 96;
    return std::vector<uint8_t>(brush->pattern() + row * bytes, brush->pattern() + (row + 1) * bytes);
  }
  TestDevice* device_ = nullptr;
  HDEV realizing_device_ = nullptr;
};

TEST_F(BrushesTest, HatchesBecomeFourPixelCells) {
  // For a hatch, color1 comes from entry 1 and color2 from entry 0; for a one-bit pattern it is
  // the other way round.
  const Translation colours = Translation::Table({0xFFFFFF, 0x0000FF});
  EngineBrush diagonal_cross = EngineBrush::Hatch(HS_DIAGCROSS, colours.get());
  const DeviceBrush* brush = Realise(diagonal_cross);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->kind, 2);
  EXPECT_EQ(brush->bits_per_pixel, 1);
  EXPECT_EQ(brush->size, 32);
  EXPECT_EQ(brush->color1, 0x0000FFu);
  EXPECT_EQ(brush->color2, 0xFFFFFFu);
  // Eight hatch pixels fill 32 device pixels, four each. 0xF0, 0, 0, 0x0F sets pixels 0-3 and
  // 28-31, the outer ends of both diagonals; from row 4 they move one cell inward, to 4-7 and
  // 24-27.
  for (int row = 0; row < 4; ++row) EXPECT_EQ(Row(brush, row), (std::vector<uint8_t>{0xF0, 0, 0, 0x0F}));
  EXPECT_EQ(Row(brush, 4), (std::vector<uint8_t>{0x0F, 0, 0, 0xF0}));

  // Without colours, or a hatch index beyond the styles without a pattern,
  // nothing is realised.
  EngineBrush colourless = EngineBrush::Hatch(HS_CROSS, nullptr);
  EXPECT_EQ(Realise(colourless), nullptr);
  EngineBrush unknown = EngineBrush::Hatch(HS_DDI_MAX, colours.get());
  EXPECT_EQ(Realise(unknown), nullptr);
}

TEST_F(BrushesTest, OneBitPatternsKeepTheirOrientation) {
  // A pattern whose top row alone is black (index 0).
  for (bool top_down : {true, false}) {
    SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
    // Ignoring the orientation of the bottom-up pattern would put the black row at device rows
    // 14-15 and 30-31 instead.
    Pattern pattern(BMF_1BPP, 8, 8, top_down);
    ASSERT_NE(pattern.so, nullptr);
    for (LONG y = 0; y < 8; ++y) {
      for (LONG x = 0; x < 8; ++x) pattern.Set(x, y, y == 0 ? 0 : 1);
    }
    const Translation colours = Translation::Table({0x112233, 0xFFFFFF});
    EngineBrush engine_brush = EngineBrush::Pattern(pattern.so, colours.get());
    const DeviceBrush* brush = Realise(engine_brush);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->kind, 2);
    EXPECT_EQ(brush->color1, 0x112233u);  // the colour of index 0
    EXPECT_EQ(brush->color2, 0xFFFFFFu);
    // Each pattern pixel is two device pixels: rows 0-1 and 16-17 are set.
    for (int row = 0; row < 32; ++row) {
      // Eight pattern rows doubled make 16, repeated once to fill 32. Row 17 gives 17 % 16 = 1, so
      // it is set. A set bit selects color1, so index 0 turns into ones.
      const uint8_t expected = (row % 16) < 2 ? 0xFF : 0x00;
      EXPECT_EQ(Row(brush, row), std::vector<uint8_t>(4, expected)) << "row " << row;
    }
  }
}

TEST_F(BrushesTest, TwoColourPatternsBecomeOneBitBrushes) {
  struct Case {
    const char* name;
    int colours;
    uint16_t kind;
  };
  for (const Case& c : {Case{"black and white", 2, 2}, Case{"three colours", 3, 3}}) {
    SCOPED_TRACE(c.name);
    Pattern pattern(BMF_24BPP, 8, 8, true);
    ASSERT_NE(pattern.so, nullptr);
    for (LONG y = 0; y < 8; ++y) {
      for (LONG x = 0; x < 8; ++x) pattern.Set(x, y, (x + y) % 2 ? 0xFFFFFF : 0x000000);
    }
    // (7, 7) was black, as 7 + 7 is even. A single pixel of a third colour is enough to move the
    // pattern from kind 2 to kind 3.
    if (c.colours == 3) pattern.Set(7, 7, 0x00FF00);
    // Without a translation the pixel values themselves are the colours.
    EngineBrush engine_brush = EngineBrush::Pattern(pattern.so, nullptr);
    const DeviceBrush* brush = Realise(engine_brush);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->kind, c.kind);
    if (c.kind == 2) {
      EXPECT_EQ(brush->color1, 0x000000u);
      EXPECT_EQ(brush->color2, 0xFFFFFFu);
      // Black at x = 0 doubles to two set bits, white to two clear ones: 11001100. Pattern row 1
      // starts with white, so device row 2 holds the inverse.
      EXPECT_EQ(Row(brush, 0), std::vector<uint8_t>(4, 0xCC));  // 2 x 2 checks of the first colour
      EXPECT_EQ(Row(brush, 2), std::vector<uint8_t>(4, 0x33));
    } else {
      EXPECT_EQ(brush->bits_per_pixel, 24);
      EXPECT_EQ(Row(brush, 7)[7 * 3 + 1], 0xFF);  // the green pixel, unscaled, tiled
      EXPECT_EQ(Row(brush, 15)[15 * 3 + 1], 0xFF);
    }
  }
}

TEST_F(BrushesTest, ColourPatternsByFormat) {
  // Each case: a pattern, its first pixel's three bytes and the period of
  // the tiling across the 32 device pixels.
  struct Case {
    const char* name;
    ULONG format;
    LONG width, height;
    ULONG first_pixel;
    std::vector<uint8_t> first_bytes;
    int period;
  };
  // The bytes run blue, green, red: index 1 looks up 0x102030 and gives 0x30, 0x20, 0x10. The
  // period is the pattern's size after stretching, so 3 x 3 repeats every 8 pixels.
  const Case cases[] = {
      {"2 x 2 eight-bit, stretched to 4 x 4", BMF_8BPP, 2, 2, 1, {0x30, 0x20, 0x10}, 4},
      {"16-bit white", BMF_16BPP, 8, 8, 0x7FFF, {0xFF, 0xFF, 0xFF}, 8},
      {"16-bit 4 x 4 tiled", BMF_16BPP, 4, 4, 0x001F, {0xFF, 0x00, 0x00}, 4},
      {"32-bit 8 x 8", BMF_32BPP, 8, 8, 0x00ABCDEF, {0xEF, 0xCD, 0xAB}, 8},
      {"24-bit 3 x 3, stretched to 8 x 8", BMF_24BPP, 3, 3, 0x00102030, {0x30, 0x20, 0x10}, 8},
  };
  const Translation table = Translation::Table({0x000000, 0x102030, 0x445566});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pattern pattern(c.format, c.width, c.height, false);
    ASSERT_NE(pattern.so, nullptr);
    // The first pixel differs from all others (index 2 / black elsewhere).
    for (LONG y = 0; y < c.height; ++y) {
      for (LONG x = 0; x < c.width; ++x) pattern.Set(x, y, c.format == BMF_8BPP ? 2 : 0);
    }
    pattern.Set(0, 0, c.first_pixel);
    EngineBrush engine_brush = EngineBrush::Pattern(pattern.so, table.get());
    const DeviceBrush* brush = Realise(engine_brush);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->kind, 3);
    EXPECT_EQ(brush->bits_per_pixel, 24);
    // The first, second and last tile: 0, 4 and 28 for a period of 4, or 0, 8 and 24 for 8.
    for (int row : {0, c.period, 32 - c.period}) {
      const auto bytes = Row(brush, row);
      for (int column : {0, c.period, 32 - c.period}) {
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + column * 3, bytes.begin() + column * 3 + 3), c.first_bytes)
            << "row " << row << " column " << column;
      }
    }
    const auto second = Row(brush, 0);
    // The last pixel of the first tile must differ, or a brush filled with one colour would pass
    // the loop above.
    EXPECT_NE(std::vector<uint8_t>(second.begin() + 3 * (c.period - 1), second.begin() + 3 * c.period), c.first_bytes);
  }
}

TEST_F(BrushesTest, MixesAndSolidBrushes) {
  struct Case {
    uint32_t mix;
    uint8_t rop;
  };
  // Mixes run from 1 to 16, so 0 and 17 fall back to the copy operation 0xCC. R2_BLACK (1) gives
  // 0xFF and R2_WHITE (16) gives 0x00, the reverse of the GDI codes for blackness and whiteness.
  for (const Case& c : {Case{13, 0xCC}, Case{0, 0xCC}, Case{17, 0xCC}, Case{1, 0xFF}, Case{16, 0x00}, Case{7, 0x66}}) {
    EXPECT_EQ(MixToRop3(c.mix), c.rop) << "mix " << c.mix;
  }
  ColorSet colors{};
  // The low byte 0x0D is the foreground mix, 13; the high byte 0x0B is the background mix, R2_NOP,
  // which draws nothing.
  SetModeFromMix(nullptr, 0x0B0D, &colors, true);
  EXPECT_EQ(colors.mix, 13);
  EXPECT_EQ(colors.color_kind, 1);  // the background is left alone
  EXPECT_EQ(colors.third_color, 1);
  SetModeFromMix(nullptr, 0x0D0D, &colors, false);
  EXPECT_EQ(colors.color_kind, 2);

  colors.color1 = 0x112233;
  // The swap exchanges red and blue and also clears the top byte: 0xFF445566 becomes 0x665544.
  colors.color2 = 0xFF445566;
  colors.color3 = 0;
  SwapStateColours(colors);
  EXPECT_EQ(colors.color1, 0x332211u);
  EXPECT_EQ(colors.color2, 0x665544u);
  EXPECT_EQ(colors.color3, 0u);

  // Called directly because LookupBrush needs the pdev; device_ stays null, so Realise must not be
  // used in this test.
  TestDevice& device = BrushDevice();
  ASSERT_NE(device.so, nullptr);
  EngineBrush solid = EngineBrush::Solid(0xABCDEF, BR_HOST_ICM);
  // Both values exceed 255 to show that only the low byte is kept: 300 becomes 44 and 257 becomes
  // 1.
  POINTL origin{300, 257};
  const DeviceBrush* brush = LookupBrush(device.pdev, device.so, solid.get(), &origin);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->kind, 0);
  EXPECT_EQ(brush->color1, 0xABCDEFu);
  EXPECT_EQ(brush->color2, 0xFFFFFFu);
  EXPECT_EQ(brush->host_icm, 1u);
  const Translation colours = Translation::Table({0, 0xFFFFFF});
  EngineBrush hatch = EngineBrush::Hatch(HS_CROSS, colours.get());
  // Unlike the solid brush, a hatch has to be realised by the engine, so its target is set before
  // the lookup.
  hatch.SetTarget(device.so);
  brush = LookupBrush(device.pdev, device.so, hatch.get(), &origin);
  ASSERT_NE(brush, nullptr);
  EXPECT_EQ(brush->origin_x, 300 & 0xFF);
  EXPECT_EQ(brush->origin_y, 257 & 0xFF);
  EXPECT_EQ(brush->host_icm, 0u);
  // DCR_HALFTONE leaves the colour to GDI's own halftoning, so no buffer for a dither pattern is
  // passed.
  EXPECT_EQ(DrvDitherColor(reinterpret_cast<DHPDEV>(device.pdev), 0, 0x808080, nullptr), DCR_HALFTONE);
}

}  // namespace
}  // namespace tqdx::test
