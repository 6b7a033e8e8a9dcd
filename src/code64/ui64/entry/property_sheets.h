// The property-sheet entry points and the loader of the common property
// sheet. The sheets themselves come with the property-sheet engine; until
// then a request with a sheet fails with ERROR_NOT_SUPPORTED, and only the
// document-properties request without a sheet is answered.
#pragma once

#include "platform/cpsui/compstui.h"
#include "platform/spooler/printer_interface.h"

LONG DrvDocumentPropertySheetsBody(PPROPSHEETUI_INFO info, LPARAM lparam);
LONG DrvDevicePropertySheetsBody(PPROPSHEETUI_INFO info, LPARAM lparam);
BOOL PrinterPropertiesBody(HWND window, HANDLE printer);

// Loads "compstui.dll" by name, runs CommonPropertySheetUIW with the
// arguments and frees the DLL: its answer, or -1 when the DLL or the
// function is missing (`*result` is then left as it was).
LONG CallCommonPropertySheetUI(HWND window, PFNPROPSHEETUI entry, LPARAM lparam, DWORD* result);
