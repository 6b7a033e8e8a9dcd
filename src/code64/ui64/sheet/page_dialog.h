// The dialog procedure of every page and sub-dialog, the property-page
// front procedure, page initialisation, layout and context help.
#pragma once

#include "code64/common/core/driver_context.h"

INT_PTR CALLBACK DescriptionDialogProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK PropertyPageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void InitPageControls(DriverContext* context, PageDescriptor* page);
void LayoutPageControls(DriverContext* context, HWND page_window);
void ShowContextHelp(HWND page_window, HWND control_window, UINT message);

// Private messages and commands of the pages.
inline constexpr UINT kMessageNumericAlert = 0x8001;    // WM_APP+1
inline constexpr UINT kMessageStepHold = 0x8002;        // WM_APP+2
inline constexpr UINT kMessageComboDropped = 0x8005;    // WM_APP+5
inline constexpr UINT kMessageLayout = 0x8006;          // WM_APP+6
inline constexpr UINT kMessageChangeRefused = 0x8007;   // WM_APP+7
inline constexpr uint16_t kCommandSaveNewPreset = 11111;
inline constexpr uint16_t kCommandOverwritePreset = 22222;
inline constexpr uint16_t kCommandContextHelp = 20004;
inline constexpr uint16_t kCommandPressOk = 32771;
