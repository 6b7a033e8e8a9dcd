// The window procedures the sheet engine puts on the controls it manages,
// and on the notice icons beside them.
//
// ControlSubclassProc sits between the window system and a control's own
// procedure: it limits what is typed or pasted into text and numeric edits,
// steps numeric edits with the arrow keys, makes pictures and owner-drawn
// lists clickable with the link cursor and hover tooltips, advances a radio
// group when a picture standing for it is clicked, runs the press-and-hold
// loop of step buttons, paints pictures and image sliders around the
// windows that overlap them, and hands everything else to the control's
// saved procedure.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/ui64/sheet/page_dialog.h"

// A step button sends itself kMessageStepHold (WM_APP+2): wParam = the
// message that started a press (WM_LBUTTONDOWN, WM_LBUTTONDBLCLK or
// WM_KEYDOWN) starts the press-and-hold loop; wParam 0 ends it.

// The window procedure of every managed control (the control's DialogItem
// is its window's user data, the context the page's DWLP_USER value).
LRESULT CALLBACK ControlSubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// 1 when the character (taken as a signed 8-bit value) may be typed into
// a numeric edit: digits, backspace, the language's decimal separator and,
// while a signed-input item is noted, "-". Else 0.
int IsNumericCharAllowed(DriverContext* context, int character);

// The window procedure of the notice icons the page refresh puts beside
// controls (the icon's user data is the control's DialogItem). Icons are
// subclassed through SubclassNoticeIcon, which keeps the procedure they had.
LRESULT CALLBACK PictureLinkProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Gives a notice icon PictureLinkProc as its window procedure; the first
// icon's previous procedure becomes the one every icon passes to.
void SubclassNoticeIcon(HWND icon);

// When a host application known to subclass the standard controls of
// other windows is running (its main window is found), gives every child
// of the dialog back its class's window procedure, before the engine
// subclasses them.
void RestoreCorelWindowProcs(DriverContext* context, HWND window);
