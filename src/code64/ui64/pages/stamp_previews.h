// Miniatures of the printed stamp and of the printed anti-copy pattern,
// painted over the page picture of a preview control when the engine
// composes the picture (event 7).
#pragma once

#include "code64/common/core/driver_context.h"
#include "platform/gdi/gdi32.h"

// Paint into `dc` over the page rectangle of a picture `width` x `height`;
// nothing when the setting is off or a value is unusable.
void DrawWatermarkPreview(DriverContext* context, DialogItem* control, HDC dc, const RECT* page, int width,
                          int height);
void DrawCopyPatternPreview(DriverContext* context, DialogItem* control, HDC dc, const RECT* page, int width,
                            int height);
