/*
 * Works out in integer pixels where the miniatures' text, frames and images go; nothing here draws
 * or keeps state beyond a rotation table built once. Points are turned through that table, and the
 * box builders then shift the result so that a whole copy can be placed by its top-left corner.
 * The placing and tiling functions take the finished box sizes and answer the points to draw at.
 * Sums run in 64 bits and are clamped to 32 on the way out, so extreme input sticks at a limit
 * instead of wrapping.
 */
#include "code64/ui64/pages/stamp_preview_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/kernel/kernel.h"

namespace {

constexpr int32_t kFullTurn = 360;

int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The rotation tables: round(100 sin a) and round(100 cos a) for each whole
// degree, as 16-bit values.
struct RotationTables {
  std::array<int16_t, kFullTurn> sine{};
  std::array<int16_t, kFullTurn> cosine{};
};

const RotationTables& Tables() {
  // Filled on the first call and shared read-only afterwards; the language makes this
  // initialisation thread-safe.
  static const RotationTables tables = [] {
    RotationTables made;
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    for (int32_t a = 0; a < kFullTurn; ++a) {
      // Rounding matters: 100 sin 30 can come out just under 50 in floating point, and a plain
      // cast would store 49.
      made.sine[a] = static_cast<int16_t>(std::lround(100.0 * std::sin(a * kRadiansPerDegree)));
      made.cosine[a] = static_cast<int16_t>(std::lround(100.0 * std::cos(a * kRadiansPerDegree)));
    }
    return made;
  }();
  return tables;
}

// The table index that turns a point by `angle` degrees counter-clockwise
// on the screen (whose y grows downwards).
int32_t RotationIndexOf(int32_t angle) { return (kFullTurn - NormalisePreviewAngle(angle)) % kFullTurn; }

PreviewPoint Offset(PreviewPoint point, int64_t dx, int64_t dy) {
  return PreviewPoint{Saturate(int64_t{point.x} + dx), Saturate(int64_t{point.y} + dy)};
}

}  // namespace

int32_t NormalisePreviewAngle(int64_t degrees) {
  // The remainder keeps the sign of its input, hence the second step: -90 stays -90, becomes 270
  // and is left at 270, a valid table index.
  return static_cast<int32_t>(((degrees % kFullTurn) + kFullTurn) % kFullTurn);
}

int32_t PreviewSine(int32_t degrees) { return Tables().sine[static_cast<size_t>(NormalisePreviewAngle(degrees))]; }
int32_t PreviewCosine(int32_t degrees) {
  return Tables().cosine[static_cast<size_t>(NormalisePreviewAngle(degrees))];
}

PreviewPoint TurnPreviewPoint(PreviewPoint point, int32_t index) {
  const int64_t sine = PreviewSine(index);
  const int64_t cosine = PreviewCosine(index);
  const int64_t x = point.x;
  const int64_t y = point.y;
  // With y growing downwards a positive index turns clockwise on the screen, so the box builders
  // pass 360 minus the angle. The division removes the tables' factor of 100.
  return PreviewPoint{Saturate((cosine * x - sine * y) / 100), Saturate((sine * x + cosine * y) / 100)};
}

PreviewBox BuildTextBox(int32_t w, int32_t h, int32_t angle, PreviewPoint text_origin) {
  const int32_t index = RotationIndexOf(angle);
  PreviewPoint points[5] = {{0, 0}, {0, h}, {w, h}, {w, 0}, text_origin};
  // Starts at 1 because the first corner is (0, 0), the point turned about. That corner also keeps
  // both minima at 0 or below, whatever they start from.
  for (int i = 1; i < 5; ++i) points[i] = TurnPreviewPoint(points[i], index);
  int64_t min_x = 65535;
  int64_t min_y = 65535;
  for (const PreviewPoint& point : points) {
    min_x = std::min<int64_t>(min_x, point.x);
    min_y = std::min<int64_t>(min_y, point.y);
  }
  PreviewBox box;
  for (PreviewPoint& point : points) {
    // Shifts before measuring, so the largest coordinates are the size. A 40 x 10 box at 90
    // degrees has its corners at (0, 0), (10, 0), (10, -40) and (0, -40); moved down by 40 it
    // measures 10 x 40, with the first corner at (0, 40). The text origin counts towards the
    // extent too.
    point = Offset(point, -min_x, -min_y);
    box.width = std::max(box.width, point.x);
    box.height = std::max(box.height, point.y);
  }
  std::copy_n(points, 4, box.corners);
  box.origin = points[4];
  return box;
}

PreviewBox BuildCircleBox(int32_t w, int32_t h, int32_t angle) {
  const int32_t index = RotationIndexOf(angle);
  const int32_t side = Saturate(int64_t{std::max(w, h)} + 12);
  const int32_t half = side / 2;
  // For a 40 x 20 box the side is 52 and half is 26, so the box starts at (6, 16) and its text at
  // (7, 21) before turning.
  const PreviewPoint top_left{Saturate(int64_t{half} - w / 2), Saturate(int64_t{half} - h / 2)};
  PreviewBox box;
  box.width = side;
  box.height = side;
  const PreviewPoint points[5] = {top_left, Offset(top_left, 0, h), Offset(top_left, w, h), Offset(top_left, w, 0),
                                  Offset(top_left, 1, 5)};
  PreviewPoint turned[5];
  // Points turn about (0, 0), so the square's centre is moved there first and back afterwards. The
  // square's own size does not depend on the angle.
  for (int i = 0; i < 5; ++i) turned[i] = Offset(TurnPreviewPoint(Offset(points[i], -half, -half), index), half, half);
  std::copy_n(turned, 4, box.corners);
  box.origin = turned[4];
  return box;
}

PreviewPoint PlacePreviewBox(int64_t position_code, int32_t width, int32_t height, int32_t box_w, int32_t box_h) {
  // Each half is truncated by itself. A box larger than the area gives a negative coordinate, so
  // it overhangs: 60 in 48 is centred at -6.
  const int64_t centre_x = int64_t{width / 2} - box_w / 2;
  const int64_t centre_y = int64_t{height / 2} - box_h / 2;
  const int64_t right = int64_t{width} - box_w;
  const int64_t bottom = int64_t{height} - box_h;
  switch (position_code) {
    case kPreviewCentre: return PreviewPoint{Saturate(centre_x), Saturate(centre_y)};
    case kPreviewTopCentre: return PreviewPoint{Saturate(centre_x), 0};
    case kPreviewTopRight: return PreviewPoint{Saturate(right), 0};
    case kPreviewBottomLeft: return PreviewPoint{0, Saturate(bottom)};
    case kPreviewBottomCentre: return PreviewPoint{Saturate(centre_x), Saturate(bottom)};
    case kPreviewBottomRight: return PreviewPoint{Saturate(right), Saturate(bottom)};
    default: return PreviewPoint{0, 0};
  }
}

RECT StampPictureArea(const RECT& page, int32_t width, int32_t height) {
  const int64_t cx = (int64_t{page.left} + page.right) / 2;
  const int64_t cy = (int64_t{page.top} + page.bottom) / 2;
  const int64_t left = cx - width / 2 - 1;
  const int64_t top = cy - height / 2 - (width < height ? 2 : 3);
  // The far edges are derived from the near ones, so the area keeps exactly the size of the
  // caller's picture, which is copied to and from it unscaled.
  return RECT{Saturate(left), Saturate(top), Saturate(left + width), Saturate(top + height)};
}

RECT CopyPatternPictureArea(const RECT& page, int32_t width, int32_t height) {
  const int64_t cx = (int64_t{page.left} + page.right) / 2;
  const int64_t cy = (int64_t{page.top} + page.bottom) / 2;
  const int64_t left = cx - width / 2 - 2;
  // The offsets differ from the stamp's by a pixel on some sides, so the two functions are not
  // interchangeable. A square picture takes the second case.
  const int64_t top = cy - height / 2 - (width < height ? 2 : 1);
  return RECT{Saturate(left), Saturate(top), Saturate(left + width), Saturate(top + height)};
}

bool MakePreviewScale(int64_t width_dots, int64_t length_dots, int64_t resolution, PreviewScale* scale) {
  if (scale == nullptr) return false;
  *scale = PreviewScale{};
  const int64_t short_side = width_dots < length_dots ? width_dots : length_dots;
  if (resolution <= 0 || short_side <= 0) return false;
  scale->short_side = Saturate(short_side);
  scale->resolution = Saturate(resolution);
  // Whole inches only: 4960 dots at 600 give 8. The minimum of 1 covers paper narrower than an
  // inch, as the font height is divided by this.
  scale->inches = std::max<int32_t>(1, scale->short_side / scale->resolution);
  return true;
}

int32_t PreviewFontHeight(int64_t points, const PreviewScale& scale, int32_t angle) {
  const int32_t inches = std::max<int32_t>(1, scale.inches);
  // MulDiv rounds, the second division truncates. At 8 inches, 60 points give 42 and then 5, while
  // 10 points give 7 and then 0, which the minimum below raises.
  int32_t height = MulDiv(Saturate(points), kPreviewShortSidePixels, 72) / inches;
  // Tested before the upright minimum, so turned text of height 2 also becomes 3.
  if (height <= 2 && NormalisePreviewAngle(angle) != 0) {
    height = 3;
  } else if (height <= 1) {
    height = 2;
  }
  return height;
}

int32_t TurnedEscapement(int32_t escapement) { return escapement < 1800 ? escapement + 1800 : escapement - 1800; }

int32_t MeasuredTextWidth(int32_t extent, std::span<const ABC> widths) {
  int64_t sum = 0;
  // Widening A first keeps the sum signed; a negative int added to the unsigned B would wrap.
  for (const ABC& abc : widths) sum += int64_t{abc.abcA} + abc.abcB + abc.abcC;
  // Subtracting a negative bearing adds the overhang back. With extent 18 and characters (-2, 12,
  // -1) and (1, 11, -3), the sum 18 grows by 2 and 3 to 23, which is the answer.
  if (!widths.empty() && widths.front().abcA < 0) sum -= widths.front().abcA;
  if (widths.size() >= 2 && widths.back().abcC < 0) sum -= widths.back().abcC;
  return std::max(extent, Saturate(sum));
}

SIZE MiniatureSize(int32_t bitmap_w, int32_t bitmap_h, int64_t scale_percent, const PreviewScale& scale,
                   int32_t width, int32_t height) {
  // Limits below 1 must stop here, because the clamp further down needs an upper bound no smaller
  // than its lower one.
  if (bitmap_w <= 0 || bitmap_h <= 0 || scale.short_side <= 0 || width <= 0 || height <= 0) return SIZE{0, 0};
  // Each step an integer division, in this order, in 64 bits: a scale of a
  // million percent of the largest bitmap at any resolution still fits.
  const int64_t percent = std::clamp<int64_t>(scale_percent, -1000000, 1000000);
  const int64_t per_hundred_dots = scale.resolution / 100;
  auto side = [&](int64_t pixels, int32_t limit) {
    // 400 pixels at 100 percent, resolution 600 and a short side of 4960 give 400 * 6 * 50 / 4960
    // = 24. A resolution under 100 makes the factor 0, and the side then falls to 1.
    const int64_t scaled = ((pixels * percent / 100) * per_hundred_dots) * kPreviewShortSidePixels / scale.short_side;
    return static_cast<LONG>(std::clamp<int64_t>(scaled, 1, limit));
  };
  return SIZE{side(bitmap_w, width), side(bitmap_h, height)};
}

std::vector<PreviewPoint> PlanPreviewTiles(int32_t width, int32_t height, int32_t step_x, int32_t step_y) {
  std::vector<PreviewPoint> tiles;
  const int64_t dx = std::max<int64_t>(1, step_x);
  const int64_t dy = std::max<int64_t>(1, step_y);
  // Row by row, including copies that overhang the right and bottom edges: 48 x 68 with steps of
  // 20 and 30 gives 3 x 3 points.
  for (int64_t y = 0; y < height; y += dy) {
    for (int64_t x = 0; x < width; x += dx) tiles.push_back(PreviewPoint{Saturate(x), Saturate(y)});
  }
  return tiles;
}

std::vector<PatternCopy> PlanPatternRows(int32_t width, int32_t height, const PreviewBox& box,
                                         const PreviewBox& turned_box, int64_t line_pitch, bool reverse) {
  std::vector<PatternCopy> copies;
  // A row whose advance comes out 0 (a one-pixel text at some angles with
  // no pitch) would be drawn again and again: rows advance by at least 1.
  const int64_t advance = std::max<int64_t>(1, line_pitch / 70 + box.height);
  const int64_t step = int64_t{box.width} + 1;
  const int64_t turned_step = int64_t{turned_box.width} + 1;
  // Counted from 1, so the topmost row is never a turned one.
  int64_t row = 1;
  for (int64_t y = 0; y < height; y += advance, ++row) {
    if (reverse && row % 2 == 0) {
      for (int64_t x = width; x > 0; x -= std::max<int64_t>(1, turned_step)) {
        // x is the right edge of the turned box. That box is the plain one turned by half a turn,
        // so its text point lies box.origin.x in from the right. For a 20 x 8 text at angle 0 and
        // x = 48, the text starts at (48, y + 8) and runs back to 28; the next copy ends at 27.
        copies.push_back(PatternCopy{{Saturate(x - box.origin.x), Saturate(y + turned_box.origin.y)}, true});
      }
    } else {
      for (int64_t x = 0; x < width; x += std::max<int64_t>(1, step)) {
        copies.push_back(PatternCopy{{Saturate(box.origin.x + x), Saturate(box.origin.y + y)}, false});
      }
    }
  }
  return copies;
}
