// Drawing the window system does for itself. It paints its standard
// controls with the same drawing calls a program makes, but the record of
// drawing calls (standin::gdi::DrawCalls) keeps only what the program drew.
#pragma once

#include "platform/base/types.h"

namespace standin::gdi {

// While an UnrecordedDrawing lives, the drawing calls of its thread draw as
// always and are left out of the record.
class TQDX_PLATFORM_API UnrecordedDrawing {
 public:
  UnrecordedDrawing();
  ~UnrecordedDrawing();
  UnrecordedDrawing(const UnrecordedDrawing&) = delete;
  UnrecordedDrawing& operator=(const UnrecordedDrawing&) = delete;
};

}  // namespace standin::gdi
