// The controls that move a numeric item by steps: the horizontal scroll-bar
// slider (type 82), the image slider that paints its own track, minus and
// plus boxes and thumb (type 84), the trackbar (type 85) and the spins
// (types 23 and 81, vertical scroll bars; a type-23 spin steps the numeric
// edit it is linked to).
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// The width of a scroll bar's arrow box (SM_CXHSCROLL); the image slider's
// thumb is as wide.
int GetScrollArrowWidth();

// Extension event 58: whether a module makes the slider run from its
// maximum to its minimum.
bool IsSliderReversed(DriverContext* context, DialogItem* control);

// Types 82 and 84.
LONG_PTR FillScrollSlider(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR ShowScrollSliderValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR ShowImageSliderValue(DriverContext* context, PageDescriptor* page, DialogItem* control);

// The image slider's own painting, over what the scroll bar painted: the
// track image, the two boxes (minus and plus in the given order) and the
// thumb. Draws into the current paint DC while one is set.
enum class SliderBoxOrder { kMinusFirst, kPlusFirst };
void PaintImageSlider(DriverContext* context, PageDescriptor* page, DialogItem* control, SliderBoxOrder order);
void PaintImageSliderMinusFirst(DriverContext* context, PageDescriptor* page, DialogItem* control);
void PaintImageSliderPlusFirst(DriverContext* context, PageDescriptor* page, DialogItem* control);

// WM_HSCROLL from this slider: one step through the change path (1).
// WM_CTLCOLORSCROLLBAR of an image slider with a track image: the null
// brush as the page's message result (1). WM_LBUTTONDOWN of an image
// slider, called by the subclass procedure: lparam is the click's client
// point and wparam the address of an HWND slot (or 0) that receives the
// pressed-arrow popup when the click is on an arrow box, else null; the
// caller destroys the popup when the scroll bar's own tracking returns.
// Answers 0 for the click and for every other message.
LONG_PTR OnScrollSliderMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                               WPARAM wparam, LPARAM lparam);

// Type 85.
LONG_PTR FillTrackbar(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR ShowTrackbarValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR OnTrackbarMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                           WPARAM wparam, LPARAM lparam);

// Types 23 and 81.
LONG_PTR FillSpinControl(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR ShowSpinValue(DriverContext* context, PageDescriptor* page, DialogItem* control);
LONG_PTR OnSpinMessage(DriverContext* context, PageDescriptor* page, DialogItem* control, UINT message,
                       WPARAM wparam, LPARAM lparam);
