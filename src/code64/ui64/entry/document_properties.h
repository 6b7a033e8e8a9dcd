// Document properties as applications ask for them through the spooler:
// the size of the DEVMODE, the printing preferences shown through the
// common property sheet, or, without a window, the caller's DEVMODE merged
// into the printer's settings and handed back.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/spooler/printer_interface.h"

LONG DrvDocumentPropertiesBody(HWND window, HANDLE printer, LPWSTR device_name, DEVMODEW* devmode_out,
                               DEVMODEW* devmode_in, DWORD fmode);
// Always the sheet (DM_ADVANCED | DM_IN_PROMPT | DM_OUT_BUFFER): 1 when it
// was accepted, 0 otherwise; the DEVMODE size without an output DEVMODE.
LONG DrvAdvancedDocumentPropertiesBody(HWND window, HANDLE printer, LPWSTR device_name, DEVMODEW* devmode_out,
                                       DEVMODEW* devmode_in);

// The fMode of DrvAdvancedDocumentProperties.
inline constexpr DWORD kAdvancedDocumentFmode = DM_ADVANCED | DM_IN_PROMPT | DM_OUT_BUFFER;

// With DM_IN_PROMPT the sheet's result (1 accepted, 0 cancelled; -1 when the
// common property sheet cannot be loaded); else DocumentPropertiesNoUi
// with the rename handling left to decide whether the printer was renamed.
int ShowOrApplyDocumentProperties(HWND window, HANDLE printer, LPWSTR device_name, DEVMODEW* devmode_out,
                                  DEVMODEW* devmode_in, DWORD fmode);

// The request without a window: the DEVMODE size (also put in the
// header's cbOut) when fMode is 0 or there is no output DEVMODE; else 1
// once the output DEVMODE holds the printer's settings with the input
// DEVMODE merged in (DM_IN_BUFFER), -1 on failure, which leaves the output
// DEVMODE untouched. `info` is the printer's PRINTER_INFO_2 when the caller
// ran the entry gate.
int DocumentPropertiesNoUi(DOCUMENTPROPERTYHEADER* header, const PRINTER_INFO_2W* info, bool name_changed);

// tdmCallSrc and tdmOSKind of a document request for the caller's fMode.
void SetDocumentCallBytes(DriverContext* context, DWORD fmode);
