// Miniatures of the printed stamp and of the printed anti-copy pattern,
// painted over the page picture of a preview control when the engine
// composes the picture (event 7).
#pragma once

#include "code64/common/core/driver_context.h"
#include "platform/gdi/gdi32.h"

// Both draw into the context's composition surface over the page rectangle
// `page` of a page picture `width` x `height` (the event's record); `dc`,
// the event's target DC, is not drawn into. Each releases every drawing
// object it makes and leaves the surface untouched when it draws nothing.
//
// The stamp, for a control with a stamp preview record while stamp
// printing is on: a text stamp in its tint, font, angle, effect and place
// or tiling; an image stamp scaled to the miniature.
void DrawWatermarkPreview(DriverContext* context, DialogItem* control, HDC dc, const RECT* page, int width,
                          int height);
// The anti-copy pattern, for the pictures of the page as printed (a plain
// tint) and as copied (the pattern's text, in rows when repeated), while
// the pattern is on.
void DrawCopyPatternPreview(DriverContext* context, DialogItem* control, HDC dc, const RECT* page, int width,
                            int height);
