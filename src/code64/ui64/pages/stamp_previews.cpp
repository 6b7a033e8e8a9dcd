#include "code64/ui64/pages/stamp_previews.h"

// Placeholders until the previews are built.
void DrawWatermarkPreview(DriverContext* /*context*/, DialogItem* /*control*/, HDC /*dc*/, const RECT* /*page*/,
                          int /*width*/, int /*height*/) {}
void DrawCopyPatternPreview(DriverContext* /*context*/, DialogItem* /*control*/, HDC /*dc*/, const RECT* /*page*/,
                            int /*width*/, int /*height*/) {}
