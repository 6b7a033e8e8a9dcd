// Entry points whose bodies come with later services: until then each one
// fails with ERROR_NOT_SUPPORTED in its protocol's failure answer.
#pragma once

#include "platform/spooler/printer_interface.h"
#include "platform/win32.h"

DWORD DrvDeviceCapabilitiesBody(HANDLE printer, LPWSTR device_name, WORD capability, LPVOID output,
                                DEVMODEW* devmode);
int DrvDocumentEventBody(HANDLE printer, HDC dc, int event, ULONG in_size, PVOID in, ULONG out_size, PVOID out);
BOOL DrvPrinterEventBody(LPWSTR printer_name, int event, DWORD flags, LPARAM lparam);
BOOL DrvConvertDevModeBody(LPWSTR printer_name, DEVMODEW* devmode_in, DEVMODEW* devmode_out, LONG* size,
                           DWORD mode);
BOOL DrvUpgradePrinterBody(DWORD level, LPBYTE info);
