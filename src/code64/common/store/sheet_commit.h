// Committing the results of the property sheets: the DEVMODE back to the
// caller (with its collation fields), the printer-wide values to printer
// data and the settings ini, the job items to the job-control plug-in and
// the result to the common property sheet; and reading back the DEVMODE
// that the printer keeps as its own.
//
// The commit functions answer 1 when every store they wrote succeeded and
// 0 when one failed (the others are still written).
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// The page and control of the network-key edit that a device-sheet apply
// empties when no key was entered.
inline constexpr uint16_t kNetworkKeyPage = 4019;
inline constexpr uint16_t kNetworkKeyControl = 2988;

// The apply of a sheet: commits it, takes the committed values as the new
// original values, re-reads the job items and tells the common property
// sheet. The commit's result.
int32_t ApplyDeviceSettings(DriverContext* context);
// The device sheet's job items (with feature group 0): the authentication
// items go to the plug-in, the network key only when one was entered (else
// it is emptied, in the item and in its edit), and the secure mode is
// switched off with the authentication mode.
void CommitDeviceJobItems(DriverContext* context);
// The commit sequence of the context's sheet kind.
int32_t CommitSheetSettings(DriverContext* context);
int32_t CommitDocumentSettings(DriverContext* context);
int32_t CommitDeviceSettings(DriverContext* context);
int32_t CommitDocumentSheet(DriverContext* context, int32_t sync_mode);
int32_t WriteBackAndSaveDocument(DriverContext* context);
int32_t CommitDeviceSheet(DriverContext* context, int32_t sync_mode);

// Hands the context's DEVMODE back to the caller's pdmOut as the recorded
// fMode asks (DM_COPY, DM_UPDATE), without the job items; 1, also when
// nothing was asked; 0 when the copy into pdmOut failed.
int32_t WriteBackCallerDevmode(DriverContext* context);

// Copies the printer's stored DEVMODE (dmSize 220, dmDriverExtra 1016) into
// the context's buffer; 1 when it was copied and is of the model and size,
// else 0 (another size leaves the context's DEVMODE unchanged).
int32_t LoadPrinterDevmode(DriverContext* context);
int32_t CopyPrinterDevmode(DriverContext* context);
// 1 when the printer's PRINTER_INFO_2 carries a DEVMODE.
int32_t HasPrinterDevmode(HANDLE printer);
