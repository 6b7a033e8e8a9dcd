// Hover tooltips: the small pale-yellow text window a control shows when the
// pointer rests on it (its own tooltip string, the text of a list entry,
// the comment of a preset in the preset icon list, or the tray name of the
// printer illustration). The engine draws them itself.
//
// A tooltip is prepared (created hidden) as soon as the pointer reaches a
// new spot, and timer 1 of the page is started with one second; when it
// fires and the pointer still rests on the control, the page shows and
// paints it. One tooltip at a time exists per context
// (SheetEngineState::tooltip).
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// The page timer that shows a prepared tooltip, and its wait.
inline constexpr UINT_PTR kTooltipTimerId = 1;
inline constexpr UINT kTooltipDelayMs = 1000;
// The tooltip's face: pale yellow (red 255, green 255, blue 216), black text.
inline constexpr COLORREF kTooltipBackground = 0x00D8FFFF;

// Prepares the tooltip of a control for an anchor point in the page
// window's client coordinates, or, with a null control, removes the
// current tooltip unless it still waits to be shown. `list_index` -1 stands
// for the current selection of the combo types 43 and 48; the open list of
// type 48 passes the entry under the pointer.
void ShowHoverTooltip(DriverContext* context, DialogItem* control, HWND page_window, int x, int y,
                      int32_t list_index);
// ShowHoverTooltip with the list's current selection; with a null control
// (the page window and point are then not needed) a hide request.
void UpdateHoverTooltip(DriverContext* context, DialogItem* control, HWND page_window = nullptr, int x = 0,
                        int y = 0);
// Timer `timer_id` of the page fired: when it is the tooltip's, the timer
// stops, and the prepared tooltip is shown and painted while the pointer
// rests on its control (for the list types on its dropped list) and the
// focus is on the control's page.
void ShowPreparedTooltip(DriverContext* context, HWND page_window, UINT_PTR timer_id = kTooltipTimerId);
// Paints the current tooltip window and validates it.
void PaintHoverTooltip(DriverContext* context);
// The tooltip's face in a DC: the window's client area filled pale yellow
// and its text drawn in black inside a 2-pixel margin.
void DrawHoverTooltipFace(HWND tooltip, HDC dc);
