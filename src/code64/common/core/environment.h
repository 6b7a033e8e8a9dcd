// Tests of the environment the driver runs in: the Windows version, the
// terminal-server environment, the administrator test, the shell process,
// the ANSI character set, the print-notification component and the HTML
// Help control.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// 1 when GetVersionExW gives a major version of 5 or more; cached for the
// process. A failed call counts as no.
int32_t IsOsVersion5OrLater();
// 1 when the major version is above 5.
int32_t IsOsVersion6OrLater();
// 1 on the VER_PLATFORM_WIN32_WINDOWS platform.
int32_t IsWin9xPlatform();
// 1 for major version 6 or more, and for 5.2 and later 5.x versions whose
// product type is not a workstation; 0 up to 5.1.
int32_t IsServerOrLaterOs();
// Version 5.0 before service pack 4, and version 5.0 with service pack 4.
int32_t IsWindows2000BeforeSp4();
int32_t IsWindows2000Sp4();

// 1 when the system is a terminal server: from the suite mask before the
// server versions or without a printer, else from the driver's test
// module "QV00C150.dll" in the driver directory.
int32_t IsSharedEnvironment(HANDLE printer);
// The same, computed once per process.
int32_t IsSharedEnvironmentCached(HANDLE printer);

// 1 when the caller is a member of BUILTIN\Administrators.
int32_t IsUserAdmin();
// IsUserAdmin when no context is given or the context asks for the test,
// else 1.
int32_t IsAdminForContext(DriverContext* context);
// 1 when the printer data "AdminChange" (4 bytes) is read and non-zero;
// the value read is stored in *value when given.
int32_t IsAdminChangeSet(HANDLE printer, DWORD* value);

// 1 when the process image is explorer.exe of the Windows directory.
int32_t IsExplorerProcess();

// The small code of the character set of the system's ANSI code page:
// Shift-JIS 1, ANSI 2, Eastern Europe 3, Greek 4, Russian 5, Turkish 6,
// Baltic 7, GB2312 8, Big5 9, Hebrew 10, Arabic 11, Thai 12, Johab and
// Hangul 13; any other character set, or none, 0.
int32_t GetAnsiCharsetCode();
// The same for a given code page.
int32_t CharsetCodeOfCodePage(UINT code_page);

// Item tdmDriverID := "DriverID" of the model's section of the driver data
// ini when that path is drive-qualified, else 0.
void LoadDriverId(DriverContext* context);

// Flag of QueryPrintNotification: ask the capabilities only.
inline constexpr DWORD kPrintNotificationCapabilityOnly = 0x1;
// Asks "ZXPNInf.dll" of the system directory which job notifications the
// printer supports (tdmSupportFunc2SelectJobComplete / ...JobErr) and,
// unless kPrintNotificationCapabilityOnly, which are on
// (tdmFunc2SelectJobComplete / ...JobErr).
void QueryPrintNotification(DriverContext* context, DWORD flags);

// The HTML Help control's entry point called with the arguments; 0 when the
// control is not available.
HWND CallHtmlHelp(HWND window, const WCHAR* file, UINT command, DWORD_PTR data);

// Forgets the process-wide answers and frees the HTML Help control, so that
// each test starts as a fresh process does.
void ResetEnvironmentCaches();
