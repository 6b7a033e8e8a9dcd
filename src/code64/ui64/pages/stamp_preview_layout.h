// The geometry of the stamp and anti-copy-pattern miniatures: where the
// page lies in the composed picture, the tint of the ink, the font height
// at the miniature's scale, the text box turned by the angle, where one
// copy goes and where the copies of a tiling or of the pattern's rows go.
// Pure functions of their numbers; the previews draw what they answer.
//
// Coordinates are the miniature's pixels, x to the right and y downwards.
// An angle turns counter-clockwise on the screen.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "code64/common/store/ink_tints.h"
#include "platform/gdi/gdi32.h"

struct PreviewPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PreviewPoint&) const = default;
};

// The short side of the paper is drawn this many pixels long.
inline constexpr int32_t kPreviewShortSidePixels = 50;

// round(100 sin a) and round(100 cos a) of a whole degree a; an index
// outside 0-359 is taken modulo 360.
int32_t PreviewSine(int32_t degrees);
int32_t PreviewCosine(int32_t degrees);
// Any angle in degrees as 0-359.
int32_t NormalisePreviewAngle(int64_t degrees);
// The point turned by the table index `index` about (0, 0), each
// coordinate divided by 100 truncating toward zero.
PreviewPoint TurnPreviewPoint(PreviewPoint point, int32_t index);

// A text box turned by an angle, moved so that its smallest x and y are 0:
// its width and height, its four corners (from the top-left one of the
// unturned box, through the bottom-left, bottom-right and top-right) and
// the point the text is drawn at.
struct PreviewBox {
  int32_t width = 0;
  int32_t height = 0;
  PreviewPoint corners[4]{};
  PreviewPoint origin{};
};
// The w x h box with the text drawn at `text_origin`, turned by `angle`.
PreviewBox BuildTextBox(int32_t w, int32_t h, int32_t angle, PreviewPoint text_origin);
// The stamp's circle: a square of side max(w, h) + 12 with the w x h box
// centred in it, the text at that box's top-left plus (1, 5), all turned
// about the square's centre; the box is the square.
PreviewBox BuildCircleBox(int32_t w, int32_t h, int32_t angle);

// Position codes of one copy.
inline constexpr int64_t kPreviewCentre = 0;
inline constexpr int64_t kPreviewTopCentre = 2;
inline constexpr int64_t kPreviewTopRight = 4;
inline constexpr int64_t kPreviewBottomLeft = 8;
inline constexpr int64_t kPreviewBottomCentre = 16;
inline constexpr int64_t kPreviewBottomRight = 32;
// The top-left corner of a box_w x box_h box in a width x height area by
// the position code; any other code is the top left.
PreviewPoint PlacePreviewBox(int64_t position_code, int32_t width, int32_t height, int32_t box_w, int32_t box_h);

// The width x height area of the composed picture that the stamp preview
// and the anti-copy preview draw over, around the page rectangle's centre.
RECT StampPictureArea(const RECT& page, int32_t width, int32_t height);
RECT CopyPatternPictureArea(const RECT& page, int32_t width, int32_t height);

// The scale of the miniature: the paper's short side in printer dots, the
// printer's resolution and the short side in whole inches (at least 1).
struct PreviewScale {
  int32_t short_side = 0;
  int32_t resolution = 0;
  int32_t inches = 0;
};
// False (no miniature can be drawn) for a resolution or a short side of 0
// or less.
bool MakePreviewScale(int64_t width_dots, int64_t length_dots, int64_t resolution, PreviewScale* scale);
// The height of a font of `points` points at the miniature's scale: at
// least 2, at least 3 for turned text.
int32_t PreviewFontHeight(int64_t points, const PreviewScale& scale, int32_t angle);
// The escapement (tenths of a degree) turned by half a turn.
int32_t TurnedEscapement(int32_t escapement);

// The width a text is given: the larger of its extent and the sum of its
// characters' A + B + C widths, to which a negative A of the first
// character and a negative C of the last (of two or more) add their size.
int32_t MeasuredTextWidth(int32_t extent, std::span<const ABC> widths);

// The size of an image stamp's miniature: bitmap_w x bitmap_h pixels at
// `scale_percent`, at least 1 x 1 for a non-empty bitmap and at most the
// picture; 0 x 0 for an empty bitmap.
SIZE MiniatureSize(int32_t bitmap_w, int32_t bitmap_h, int64_t scale_percent, const PreviewScale& scale,
                   int32_t width, int32_t height);

// The top-left corners of copies laid edge to edge from (0, 0) over a
// width x height area, step_x and step_y apart (a step below 1 counts as 1).
std::vector<PreviewPoint> PlanPreviewTiles(int32_t width, int32_t height, int32_t step_x, int32_t step_y);

// One copy of the anti-copy pattern: the point its text is drawn at, and
// whether it is drawn with the font turned by half a turn.
struct PatternCopy {
  PreviewPoint at;
  bool reversed = false;
  bool operator==(const PatternCopy&) const = default;
};
// The rows of the pattern over a width x height area: rows from y = 0,
// each advanced by line_pitch / 70 + the box height (at least 1). With
// `reverse`, every second row runs from the right edge leftwards in the
// turned box; the others run from the left edge.
std::vector<PatternCopy> PlanPatternRows(int32_t width, int32_t height, const PreviewBox& box,
                                         const PreviewBox& turned_box, int64_t line_pitch, bool reverse);
