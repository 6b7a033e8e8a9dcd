// Windows of the stand-in platform, as far as the driver touches them: the
// text of a control window. There is no message loop and no screen; the
// property-sheet engine's controls are windows of this table, and tests
// make them with standin::CreateTextWindow.
#pragma once

#include "platform/base/types.h"

using LPARAM = LONG_PTR;
using WPARAM = UINT_PTR;
using LRESULT = LONG_PTR;

constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;

extern "C" {

// 0 with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist.
TQDX_PLATFORM_API BOOL SetWindowTextW(HWND window, LPCWSTR text);
// Copies at most `capacity` - 1 characters and a terminator; the number of
// characters copied, 0 for an empty text, a missing buffer or a window
// that does not exist (then with ERROR_INVALID_WINDOW_HANDLE).
TQDX_PLATFORM_API int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
TQDX_PLATFORM_API int GetWindowTextLengthW(HWND window);
TQDX_PLATFORM_API BOOL IsWindow(HWND window);
TQDX_PLATFORM_API BOOL DestroyWindow(HWND window);

}  // extern "C"

namespace standin {

// A window holding `text` (none for empty), as a dialog's control would.
TQDX_PLATFORM_API HWND CreateTextWindow(const char16_t* text);

}  // namespace standin
