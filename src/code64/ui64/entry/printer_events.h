// The spooler's installation entry points: DEVMODE conversion between
// driver versions and the driver's default DEVMODE, the printer events
// (initialisation, connection added or removed, printer deleted) and the
// upgrade of a printer to a new driver. They choose the mode of printer
// initialisation and the lock it runs under, stamp the installation and
// tidy the job-control plug-in's stored values.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/spooler/printer_interface.h"
#include "platform/win32.h"

BOOL DrvConvertDevModeBody(LPWSTR printer_name, DEVMODEW* devmode_in, DEVMODEW* devmode_out, LONG* size,
                           DWORD mode);
BOOL DrvPrinterEventBody(LPWSTR printer_name, int event, DWORD flags, LPARAM lparam);
BOOL DrvUpgradePrinterBody(DWORD level, LPBYTE info);

// The four event handlers.
BOOL OnAddConnection(LPWSTR printer_name);
BOOL OnDeleteConnection(LPWSTR printer_name);
BOOL OnInitializePrinter(LPWSTR printer_name);
BOOL OnDeletePrinter(LPWSTR printer_name);

// "UserCustomizePopup" of the printer's section of an installer ini into
// printer data (REG_DWORD), the key then removed; 1 when copied.
int32_t CopyUserCustomizePopup(HANDLE printer, const WCHAR* section, const WCHAR* ini);
// 1 when the printer, opened for reading, is reached through a server.
int32_t IsRemotePrinterByName(const WCHAR* printer_name);

// The DEVMODE a remote-configuration server holds for the printer
// (GetDevmodeSize() bytes) as the driver default: an older minor version of
// this model's settings is converted into the context and copied out; this
// driver's current DEVMODE is copied as it is; anything else (another
// model, driver or layout, a version that cannot be converted) is not
// taken. 1 when the output was written.
int32_t TakeServerDevmode(const WCHAR* printer_name, const uint8_t* server_devmode, DriverContext* context,
                          DEVMODEW* output);
