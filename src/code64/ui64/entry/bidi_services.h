// The printer-interface DLL's side of the bidirectional device query (the
// query itself is the settings library's, store/bidi_query.h): the wait
// window it shows while a query runs, the warning that the device could
// not be asked, and the printer's network address that the hyperlink
// control of the property sheet opens as a web page.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// The failure message's text.
inline constexpr UINT kBidiFailedText = 7002;

// Hands the wait window (the message window with text kBidiWaitText) to the
// device query for the process; registered at the DLL's attach.
void RegisterBidiWaitWindow();
void UnregisterBidiWaitWindow();

// The warning that the device could not be asked (text 7002).
void ShowDeviceQueryFailed(DriverContext* context, HWND owner);

// The printer's network address as 8-bit text into `buffer` (`size` bytes,
// terminated). 1 when the manager gave a host name or an IP address
// (optionally with a port); 0 otherwise, the buffer then zeroed once the
// manager was reached (not written at all when it cannot be).
int GetPrinterPortAddress(DriverContext* context, char* buffer, uint32_t size);
