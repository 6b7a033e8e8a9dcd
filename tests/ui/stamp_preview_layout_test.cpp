// The geometry of the stamp and anti-copy-pattern miniatures, as tables:
// the turning tables, the turned text box and circle, the places of one
// copy, the page area, the tints, the scale and font height, the image
// miniature and the tilings and pattern rows.
#include "code64/ui64/pages/stamp_preview_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

namespace {

TEST(StampPreviewLayoutTest, TurningTablesHoldRoundedHundredfoldSinesAndCosines) {
  struct Case {
    int32_t degrees;
    int32_t sine;
    int32_t cosine;
  };
  const Case cases[] = {{0, 0, 100},    {30, 50, 87},   {45, 71, 71},     {90, 100, 0},   {135, 71, -71},
                        {180, 0, -100}, {270, -100, 0}, {315, -71, 71},   {359, -2, 100}, {360, 0, 100},
                        {-90, -100, 0}, {450, 100, 0},  {-315, 71, 71}};
  for (const Case& c : cases) {
    EXPECT_EQ(PreviewSine(c.degrees), c.sine) << c.degrees;
    EXPECT_EQ(PreviewCosine(c.degrees), c.cosine) << c.degrees;
  }
  // Each entry is within half a unit of 100 sin and 100 cos, so the squares
  // add up to 10000 within |sin| + |cos| + 1/2 (at most 142).
  for (int32_t a = 0; a < 360; ++a) {
    const int32_t norm = PreviewSine(a) * PreviewSine(a) + PreviewCosine(a) * PreviewCosine(a);
    EXPECT_LE(std::abs(norm - 10000), 142) << a;
  }
}

TEST(StampPreviewLayoutTest, AnglesOutsideATurnComeBackIntoIt) {
  const std::pair<int64_t, int32_t> cases[] = {{0, 0},     {359, 359}, {360, 0},   {361, 1},    {-1, 359},
                                               {-360, 0},  {725, 5},   {65535, 15}, {std::numeric_limits<int64_t>::min(), 352}};
  for (const auto& [given, wanted] : cases) EXPECT_EQ(NormalisePreviewAngle(given), wanted) << given;
}

TEST(StampPreviewLayoutTest, TurnedPointsAreTruncatedTowardZero) {
  struct Case {
    PreviewPoint point;
    int32_t index;
    PreviewPoint turned;
  };
  const Case cases[] = {
      {{10, 0}, 0, {10, 0}},   {{10, 0}, 90, {0, 10}},   {{10, 0}, 270, {0, -10}}, {{10, 0}, 45, {7, 7}},
      {{-10, 0}, 45, {-7, -7}}, {{0, 10}, 45, {-7, 7}},  {{3, 4}, 180, {-3, -4}},  {{7, 0}, 30, {6, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TurnPreviewPoint(c.point, c.index), c.turned) << c.point.x << "," << c.point.y << " by " << c.index;
  }
}

TEST(StampPreviewLayoutTest, TextBoxesTurnWithTheAngle) {
  struct Case {
    int32_t angle;
    PreviewPoint origin_given;
    int32_t width;
    int32_t height;
    PreviewPoint corners[4];
    PreviewPoint origin;
  };
  // A 40 x 20 box, the text at (1, 5) as the stamp draws it.
  const Case cases[] = {
      {0, {1, 5}, 40, 20, {{0, 0}, {0, 20}, {40, 20}, {40, 0}}, {1, 5}},
      // A quarter turn stands the box up: its width and height swap and
      // the text starts at the bottom left, reading upwards.
      {90, {1, 5}, 20, 40, {{0, 40}, {20, 40}, {20, 0}, {0, 0}}, {5, 39}},
      {180, {1, 5}, 40, 20, {{40, 20}, {40, 0}, {0, 0}, {0, 20}}, {39, 15}},
      {270, {1, 5}, 20, 40, {{20, 0}, {0, 0}, {0, 40}, {20, 40}}, {15, 1}},
      {-90, {1, 5}, 20, 40, {{20, 0}, {0, 0}, {0, 40}, {20, 40}}, {15, 1}},
      {0, {0, 0}, 40, 20, {{0, 0}, {0, 20}, {40, 20}, {40, 0}}, {0, 0}},
  };
  for (const Case& c : cases) {
    const PreviewBox box = BuildTextBox(40, 20, c.angle, c.origin_given);
    EXPECT_EQ(box.width, c.width) << c.angle;
    EXPECT_EQ(box.height, c.height) << c.angle;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(box.corners[i], c.corners[i]) << c.angle << " corner " << i;
    EXPECT_EQ(box.origin, c.origin) << c.angle;
  }
  // At 45 degrees the box holds the turned one, within the tables'
  // rounding: each side about (40 + 20) * 0.71.
  const PreviewBox slanted = BuildTextBox(40, 20, 45, PreviewPoint{1, 5});
  EXPECT_NEAR(slanted.width, 42, 1);
  EXPECT_NEAR(slanted.height, 42, 1);
  for (const PreviewPoint& corner : slanted.corners) {
    EXPECT_GE(corner.x, 0);
    EXPECT_GE(corner.y, 0);
    EXPECT_LE(corner.x, slanted.width);
    EXPECT_LE(corner.y, slanted.height);
  }
}

TEST(StampPreviewLayoutTest, TheCircleIsASquareAroundTheCentredTextTurnedAboutItsCentre) {
  // 20 x 10: a square of 32 with the text box from (6, 11).
  const PreviewBox straight = BuildCircleBox(20, 10, 0);
  EXPECT_EQ(straight.width, 32);
  EXPECT_EQ(straight.height, 32);
  const PreviewPoint corners[4] = {{6, 11}, {6, 21}, {26, 21}, {26, 11}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(straight.corners[i], corners[i]) << i;
  EXPECT_EQ(straight.origin, (PreviewPoint{7, 16}));

  const PreviewBox upside_down = BuildCircleBox(20, 10, 180);
  EXPECT_EQ(upside_down.width, 32);
  EXPECT_EQ(upside_down.corners[0], (PreviewPoint{26, 21}));
  EXPECT_EQ(upside_down.corners[2], (PreviewPoint{6, 11}));
  EXPECT_EQ(upside_down.origin, (PreviewPoint{25, 16}));
  // A taller box sets the side.
  EXPECT_EQ(BuildCircleBox(5, 30, 0).width, 42);
}

TEST(StampPreviewLayoutTest, PositionCodesPlaceOneCopy) {
  struct Case {
    int64_t code;
    PreviewPoint at;
  };
  // A 21 x 11 box in a 48 x 67 picture.
  const Case cases[] = {{0, {14, 28}}, {2, {14, 0}},  {4, {27, 0}}, {8, {0, 56}},
                        {16, {14, 56}}, {32, {27, 56}}, {1, {0, 0}},  {64, {0, 0}}, {-1, {0, 0}}};
  for (const Case& c : cases) EXPECT_EQ(PlacePreviewBox(c.code, 48, 67, 21, 11), c.at) << c.code;
  // A box larger than the picture goes above and left of it when centred.
  EXPECT_EQ(PlacePreviewBox(0, 48, 67, 100, 100), (PreviewPoint{-26, -17}));
}

TEST(StampPreviewLayoutTest, ThePictureAreaSitsAroundThePagesCentre) {
  struct Case {
    RECT page;
    int32_t width;
    int32_t height;
    RECT stamp;
    RECT pattern;
  };
  const Case cases[] = {
      // Portrait (50 x 69 pictures): the width is the smaller side.
      {{10, 10, 60, 79}, 48, 67, {10, 9, 58, 76}, {9, 9, 57, 76}},
      // Landscape (68 x 50 pictures).
      {{0, 0, 68, 50}, 66, 48, {0, -2, 66, 46}, {-1, 0, 65, 48}},
      {{-5, -5, 45, 64}, 48, 67, {-5, -6, 43, 61}, {-6, -6, 42, 61}},
  };
  for (const Case& c : cases) {
    const RECT stamp = StampPictureArea(c.page, c.width, c.height);
    const RECT pattern = CopyPatternPictureArea(c.page, c.width, c.height);
    EXPECT_EQ(stamp.left, c.stamp.left);
    EXPECT_EQ(stamp.top, c.stamp.top);
    EXPECT_EQ(stamp.right, c.stamp.right);
    EXPECT_EQ(stamp.bottom, c.stamp.bottom);
    EXPECT_EQ(pattern.left, c.pattern.left);
    EXPECT_EQ(pattern.top, c.pattern.top);
    EXPECT_EQ(pattern.right, c.pattern.right);
    EXPECT_EQ(pattern.bottom, c.pattern.bottom);
  }
}

TEST(StampPreviewLayoutTest, TintsAreTheDensitysGreyWithTheColoursChannelsFull) {
  struct Case {
    int64_t density;
    int64_t colour;
    COLORREF stamp;
  };
  const Case stamp_cases[] = {
      {100, 0, RGB(0, 0, 0)},       {0, 0, RGB(255, 255, 255)},   {50, 0, RGB(128, 128, 128)},
      {50, 1, RGB(255, 128, 128)},  {70, 2, RGB(77, 255, 77)},    {70, 3, RGB(77, 77, 255)},
      {100, 4, RGB(0, 255, 255)},   {100, 5, RGB(255, 0, 255)},   {20, 6, RGB(255, 255, 204)},
      {100, 7, RGB(0, 0, 0)},       {-5, 1, RGB(255, 255, 255)},  {500, 3, RGB(0, 0, 255)},
  };
  for (const Case& c : stamp_cases) {
    EXPECT_EQ(StampTint(c.density, c.colour), c.stamp) << c.density << "/" << c.colour;
  }
  const Case pattern_cases[] = {
      {0, 0, RGB(255, 255, 255)}, {1, 0, RGB(204, 204, 204)}, {3, 1, RGB(255, 102, 102)},
      {5, 4, RGB(0, 255, 255)},   {9, 0, RGB(0, 0, 0)},       {-2, 2, RGB(255, 255, 255)},
  };
  for (const Case& c : pattern_cases) {
    EXPECT_EQ(CopyPatternTint(c.density, c.colour), c.stamp) << c.density << "/" << c.colour;
  }
}

TEST(StampPreviewLayoutTest, TheScaleNeedsAResolutionAndAPaper) {
  struct Case {
    int64_t width;
    int64_t length;
    int64_t resolution;
    bool made;
    int32_t short_side;
    int32_t inches;
  };
  const Case cases[] = {
      {4960, 7016, 600, true, 4960, 8},    // A4 at 600 dpi
      {7016, 4960, 600, true, 4960, 8},    // the length when it is the smaller
      {5000, 5000, 600, true, 5000, 8},
      {300, 7016, 600, true, 300, 1},      // under an inch: at least 1
      {4960, 7016, 0, false, 0, 0},        // no resolution: no scale
      {4960, 7016, -600, false, 0, 0},
      {0, 7016, 600, false, 0, 0},
      {-1, 7016, 600, false, 0, 0},
      {int64_t{1} << 40, int64_t{1} << 41, 1, true, std::numeric_limits<int32_t>::max(),
       std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    PreviewScale scale;
    EXPECT_EQ(MakePreviewScale(c.width, c.length, c.resolution, &scale), c.made) << c.width << "x" << c.length;
    EXPECT_EQ(scale.short_side, c.short_side);
    EXPECT_EQ(scale.inches, c.inches);
  }
}

TEST(StampPreviewLayoutTest, FontHeightsAreScaledToTheMiniatureWithAFloor) {
  PreviewScale a4;
  ASSERT_TRUE(MakePreviewScale(4960, 7016, 600, &a4));
  PreviewScale small;
  ASSERT_TRUE(MakePreviewScale(300, 400, 600, &small));
  struct Case {
    int64_t points;
    const PreviewScale* scale;
    int32_t angle;
    int32_t height;
  };
  const Case cases[] = {
      {6, &a4, 0, 2},        // MulDiv(6, 50, 72) / 8 = 0
      {6, &a4, 30, 3},       // turned text is at least 3
      {6, &a4, 360, 2},      // a whole turn is no turn
      {24, &a4, 0, 2},       // 17 / 8 = 2
      {24, &a4, 45, 3},
      {72, &a4, 0, 6},
      {72, &a4, 90, 6},
      {144, &small, 0, 100},  // one inch at least
      {0, &a4, 0, 2},
      {-50, &a4, 10, 3},
      {std::numeric_limits<int64_t>::max(), &a4, 0, 186413511},  // the largest 32-bit size
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreviewFontHeight(c.points, *c.scale, c.angle), c.height) << c.points << " pt at " << c.angle;
  }
}

TEST(StampPreviewLayoutTest, TheTurnedFontIsHalfATurnOn) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 1800}, {900, 2700}, {1799, 3599}, {1800, 0}, {3590, 1790}};
  for (const auto& [given, turned] : cases) EXPECT_EQ(TurnedEscapement(given), turned) << given;
}

TEST(StampPreviewLayoutTest, TextWidthsCoverOverhangingCharacters) {
  struct Case {
    const char* name;
    int32_t extent;
    std::vector<ABC> widths;
    int32_t width;
  };
  const Case cases[] = {
      {"extent wins", 30, {{1, 8, 1}, {1, 8, 1}}, 30},
      {"sum wins", 15, {{1, 8, 1}, {1, 8, 1}}, 20},
      {"first overhangs left", 20, {{-3, 12, 1}, {1, 8, 1}}, 23},
      {"last overhangs right", 20, {{1, 8, 1}, {1, 12, -3}}, 23},
      {"both", 20, {{-2, 12, 0}, {0, 12, -2}}, 24},
      {"one character's C counts once", 9, {{0, 12, -3}}, 9},
      {"no widths", 17, {}, 17},
  };
  for (const Case& c : cases) EXPECT_EQ(MeasuredTextWidth(c.extent, c.widths), c.width) << c.name;
}

TEST(StampPreviewLayoutTest, ImageMiniaturesAreAtLeastOnePixelAndAtMostThePicture) {
  PreviewScale a4;
  ASSERT_TRUE(MakePreviewScale(4960, 7016, 600, &a4));
  PreviewScale fine;
  ASSERT_TRUE(MakePreviewScale(19840, 28064, 2400, &fine));
  struct Case {
    const char* name;
    int32_t bitmap_w;
    int32_t bitmap_h;
    int64_t scale;
    const PreviewScale* paper;
    SIZE size;
  };
  const Case cases[] = {
      // ((w * scale / 100) * (dpi / 100)) * 50 / S, each step truncated.
      {"plain", 100, 50, 100, &a4, {6, 3}},
      {"doubled", 100, 50, 200, &a4, {12, 6}},
      {"too small to show", 4, 4, 1, &a4, {1, 1}},
      {"scale 0", 40, 40, 0, &a4, {1, 1}},
      {"wider than the picture", 30000, 10, 100, &a4, {48, 1}},
      // 32767 * 65535 / 100 * 24 * 50 overflows 32 bits many times over.
      {"large in 64 bits", 32767, 32767, 65535, &fine, {48, 67}},
      {"empty bitmap", 0, 10, 100, &a4, {0, 0}},
  };
  for (const Case& c : cases) {
    const SIZE size = MiniatureSize(c.bitmap_w, c.bitmap_h, c.scale, *c.paper, 48, 67);
    EXPECT_EQ(size.cx, c.size.cx) << c.name;
    EXPECT_EQ(size.cy, c.size.cy) << c.name;
  }
  // No paper side: nothing to scale by.
  const SIZE none = MiniatureSize(100, 100, 100, PreviewScale{}, 48, 67);
  EXPECT_EQ(none.cx, 0);
  EXPECT_EQ(none.cy, 0);
}

TEST(StampPreviewLayoutTest, TilesRunEdgeToEdgeFromTheTopLeft) {
  const std::vector<PreviewPoint> tiles = PlanPreviewTiles(10, 7, 4, 3);
  const std::vector<PreviewPoint> wanted = {{0, 0}, {4, 0}, {8, 0}, {0, 3}, {4, 3}, {8, 3}, {0, 6}, {4, 6}, {8, 6}};
  EXPECT_EQ(tiles, wanted);
  // A step below 1 still moves on; a step past the picture gives one copy.
  EXPECT_EQ(PlanPreviewTiles(3, 2, 0, -5).size(), 6u);
  EXPECT_EQ(PlanPreviewTiles(48, 67, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()).size(),
            1u);
  EXPECT_TRUE(PlanPreviewTiles(0, 67, 4, 4).empty());
}

TEST(StampPreviewLayoutTest, PatternRowsAlternateWhenReversed) {
  const PreviewBox box = BuildTextBox(10, 4, 0, PreviewPoint{0, 0});
  const PreviewBox turned = BuildTextBox(10, 4, 180, PreviewPoint{0, 0});
  ASSERT_EQ(turned.origin, (PreviewPoint{10, 4}));
  // Pitch 140 adds 2 to the box height of 4: rows at 0, 6, 12.
  const std::vector<PatternCopy> plain = PlanPatternRows(25, 15, box, turned, 140, false);
  const std::vector<PatternCopy> plain_wanted = {
      {{0, 0}, false}, {{11, 0}, false}, {{22, 0}, false},  {{0, 6}, false},  {{11, 6}, false},
      {{22, 6}, false}, {{0, 12}, false}, {{11, 12}, false}, {{22, 12}, false},
  };
  EXPECT_EQ(plain, plain_wanted);
  // Row 2 runs from the right edge leftwards, upside down: each copy's
  // text point is at x, its box ending there.
  const std::vector<PatternCopy> reversed = PlanPatternRows(25, 15, box, turned, 140, true);
  const std::vector<PatternCopy> reversed_wanted = {
      {{0, 0}, false}, {{11, 0}, false}, {{22, 0}, false},  {{25, 10}, true},  {{14, 10}, true},
      {{3, 10}, true}, {{0, 12}, false}, {{11, 12}, false}, {{22, 12}, false},
  };
  EXPECT_EQ(reversed, reversed_wanted);
}

TEST(StampPreviewLayoutTest, PatternRowsAlwaysMoveDown) {
  // A one-pixel text turned so that its box has no height, with no pitch
  // (or a negative one): each row still moves on by a pixel and the rows
  // end at the picture's foot.
  const PreviewBox flat{1, 0, {}, {}};
  for (int64_t pitch : {int64_t{0}, int64_t{-700}, std::numeric_limits<int64_t>::min()}) {
    const std::vector<PatternCopy> copies = PlanPatternRows(3, 67, flat, flat, pitch, true);
    EXPECT_EQ(copies.size(), 67u * 2) << pitch;  // 67 rows of two copies
  }
}

}  // namespace
