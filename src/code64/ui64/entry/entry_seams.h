// Entry points whose bodies come with later services: until then each one
// fails with ERROR_NOT_SUPPORTED in its protocol's failure answer. Beside
// them the calls of the property-sheet entry points into services still to
// come (the bidirectional device query and its state, the watermark
// plug-in's page), each answering "nothing".
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/spooler/printer_interface.h"
#include "platform/win32.h"

DWORD DrvDeviceCapabilitiesBody(HANDLE printer, LPWSTR device_name, WORD capability, LPVOID output,
                                DEVMODEW* devmode);
BOOL DrvPrinterEventBody(LPWSTR printer_name, int event, DWORD flags, LPARAM lparam);
BOOL DrvConvertDevModeBody(LPWSTR printer_name, DEVMODEW* devmode_in, DEVMODEW* devmode_out, LONG* size,
                           DWORD mode);
BOOL DrvUpgradePrinterBody(DWORD level, LPBYTE info);

// The bidirectional query of the installed options, asked when the device
// sheet opens; its answer (0: nothing was asked).
int32_t RequestDeviceQuery(DriverContext* context, HWND window);
// The query the printing preferences run when the stored device state is
// missing or stale; its answer (0: nothing was asked).
int32_t EnsureDeviceConfiguration(DriverContext* context, HWND window);
// The default trays the device reported, taken into the tray settings.
void ApplyDeviceDefaultTrays(DriverContext* context);
// The bidirectional state flags: whether the device's trays were taken
// over already ("BidiExFlag"), whether the bidirectional ini holds a
// "BidiFlag" for the printer, and whether the printer data's "BidiFlag"
// is set. 0 each: no device state is known.
int32_t IsBidiExFlagSet(DriverContext* context);
int32_t HasBidiIniFlag(DriverContext* context);
int32_t IsBidiPrinterDataFlagSet(HANDLE printer);
// Notes that the device's trays were taken over; the write's result.
int32_t MarkBidiExFlag(DriverContext* context);

// The watermark plug-in's page of the device sheet (1: page added) and its
// release when the sheet ends.
int32_t LoadTbuiPlugin(DriverContext* context);
void UnloadTbuiPlugin(DriverContext* context);
