// Picture controls and the printer illustration.
//
// A picture control shows the picture of its setting: every value of its
// rule node is an image id of the bitmap placement table, and the control
// is painted by composing the pictures of its current value, or of all
// its offered values, as layers off screen. Extension modules may recolour
// a layer (event 56) and draw over the composition (events 7 and 29).
//
// Two pictures of the basic page form the printer illustration: 2067 and
// 3203 (whose regions are measured leftwards from its right edge). The
// static region tables of the model make its trays clickable: hovering
// over a tray names it and shows the hand, clicking selects that tray in
// the paper-source list 2007 or the output-tray list 2066 of the page.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/model_tables.h"

inline constexpr uint16_t kIllustrationPrinterControl = 2067;
inline constexpr uint16_t kIllustrationExtensionsControl = 3203;
inline constexpr uint16_t kIllustrationSourceList = 2007;
inline constexpr uint16_t kIllustrationOutputList = 2066;

// Events the layered drawing broadcasts to the extension modules.
inline constexpr uint32_t kEventPictureMarks = 7;      // draw on the picture
inline constexpr uint32_t kEventUnnamedPicture = 29;   // draw on a picture whose id is 0
inline constexpr uint32_t kEventLayerColour = 56;      // colour adjustment of one layer
inline constexpr int32_t kNoLayerColour = 0xFFFF;      // the answer of event 56 when no module answers

// Event 56: the module writes a colour adjustment (an item value, 50 is
// added to it) into `answer`, which is kNoLayerColour before the call.
struct LayerColourEventRecord {
  DialogItem* control;
  int32_t picture_id;
  int32_t answer;
};
// Event 7: sent at most once per drawing, for the first drawn layer whose
// picture is in one of the two mark lists, with that list's offsets. The
// target rectangle has its origin at (0, 0); `placement_row` is the index
// of the picture's row in the bitmap placement table (0 when absent).
struct PictureMarkEventRecord {
  DialogItem* control;
  int32_t x_offset;
  int32_t y_offset;
  HDC dc;  // null when the picture is drawn into its own window
  const RECT* target;
  int32_t placement_row;
};
// Event 29: a picture control without an id may be drawn on by a module.
struct UnnamedPictureEventRecord {
  DialogItem* control;
  const RECT* target;
  uint64_t reserved;  // 0
};

// The first row of the table (ended by value 0) that counts and whose
// shifted rectangle holds the point, or null. A row counts when its
// condition item is 0 or has the mapped value 1, and its item is 0 or has
// the mapped value of the required value. `rectangle`, when given,
// receives the shifted rectangle of the last row that counted (also when
// it missed). Points with x of 0 or more hit left <= x < right; points
// with negative x (measured from the right edge) hit right <= x < left;
// in both cases top <= y < bottom.
const IllustrationRegion* HitTestIllustration(DriverContext* context, RECT* rectangle, POINT point,
                                              const IllustrationRegion* table);
// The same over the alternate rows, whose field condition list (null =
// none) must hold too.
const IllustrationRegionEx* HitTestIllustrationConditional(DriverContext* context, RECT* rectangle, POINT point,
                                                           const IllustrationRegionEx* table);

// Paints the picture control's layers into its own window (`dc` null) or
// into the given DC and target rectangle. Nothing is drawn when the
// control has no rule node or the node has no values.
void DrawIllustrationLayers(DriverContext* context, PageDescriptor* page, DialogItem* control, HDC dc,
                            const RECT* target);

// The printer illustration (2067 or 3203) under the pointer at the screen
// point: true when the point lies in a tray region of a usable list (paper
// source first, then output tray). The control's tooltip string id is
// cleared, and on a hit names the tray, and `anchor` (screen) receives the
// region's top-right corner.
bool HoverIllustration(DriverContext* context, PageDescriptor* page, DialogItem* control, int x, int y,
                       POINT* anchor);
// A click on the printer illustration at the screen point: selects the
// paper source and the output tray whose regions hold the point (both when
// they overlap), repaints the page and marks the sheet changed. Answers 1
// (the click is swallowed), or 0 when the administrator has locked the
// paper source to another tray: the click then goes on to the picture's
// own procedure and nothing is selected.
int ClickIllustration(DriverContext* context, PageDescriptor* page, DialogItem* control, int x, int y);
