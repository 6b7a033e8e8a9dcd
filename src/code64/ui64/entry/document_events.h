// The document events the graphics engine raises around the printing of a
// document in the application's process. At the start of a document the
// printer's stored setup is refreshed, the localised-string table goes to
// the graphics DLL and the print-time pop-ups (billing code,
// authentication) are shown; at the start of each page the setup is
// refreshed again. Every other event is answered without work.
#pragma once

#include <cstdint>

#include "platform/spooler/printer_interface.h"
#include "platform/win32.h"

// The answer of the events the driver handles; 0 (DOCUMENTEVENT_UNSUPPORTED)
// for the others. The event is taken as an unsigned 16-bit number: the
// bits above the low word are not looked at.
int DrvDocumentEventBody(HANDLE printer, HDC dc, int event, ULONG in_size, PVOID in, ULONG out_size, PVOID out);

// 1 when the stored print method of the printer (the settings ini of the
// user in a shared environment, else of the data root) begins with '5'
// (merge) or '7' (overlay); such jobs get no pop-up.
int32_t IsMergeOrOverlayPrintMethodForUser(HANDLE printer);

// Bits of the printer data "UserCustomizePopup".
inline constexpr DWORD kPopupBillingCode = 0x1;
inline constexpr DWORD kPopupAuthentication = 0x2;

// Shows the pop-ups the bits ask for (billing code first) over the job
// values the job-control plug-in keeps, and hands what was entered back to
// the plug-in. 1 when a context was opened and the pop-ups ran, else 0.
int32_t RunPrintTimePopups(HANDLE printer, DWORD bits);
