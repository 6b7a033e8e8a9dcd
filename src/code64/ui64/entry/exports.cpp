// The exports of the printer-interface DLL, each a forwarder to its body
// entered through the exception guard.
#include "code64/common/driver_export.h"
#include "code64/common/export_guard.h"
#include "code64/ui64/entry/device_capabilities.h"
#include "code64/ui64/entry/dll_lifecycle.h"
#include "code64/ui64/entry/document_events.h"
#include "code64/ui64/entry/document_properties.h"
#include "code64/ui64/entry/printer_events.h"
#include "code64/ui64/entry/print_check.h"
#include "code64/ui64/entry/property_sheets.h"

TQDX_EXPORT BOOL DevQueryPrintEx(PDEVQUERYPRINT_INFO info) { return Guarded<&DevQueryPrintExBody, FALSE>::Call(info); }

// TRUE is the fallback because FALSE on process attach would make the loading of the DLL fail.
TQDX_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return Guarded<&HandleInterfaceDllMain, TRUE>::Call(instance, reason, reserved);
}

// The fallback 0 equals the body's answer for a sheet that was not accepted, so callers see one
// failure value.
TQDX_EXPORT LONG DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR device_name, DEVMODEW* devmode_out,
                                               DEVMODEW* devmode_in) {
  return Guarded<&DrvAdvancedDocumentPropertiesBody, 0>::Call(window, printer, device_name, devmode_out, devmode_in);
}

TQDX_EXPORT BOOL DrvConvertDevMode(LPWSTR printer_name, DEVMODEW* devmode_in, DEVMODEW* devmode_out, LONG* size,
                                   DWORD mode) {
  return Guarded<&DrvConvertDevModeBody, FALSE>::Call(printer_name, devmode_in, devmode_out, size, mode);
}

// The fallback is -1 as an unsigned DWORD, 0xFFFFFFFF, the failure value of this call; 0 could be
// taken for a valid answer.
TQDX_EXPORT DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR device_name, WORD capability, LPVOID output,
                                        DEVMODEW* devmode) {
  return Guarded<&DrvDeviceCapabilitiesBody, static_cast<DWORD>(-1)>::Call(printer, device_name, capability, output,
                                                                           devmode);
}

TQDX_EXPORT LONG DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lparam) {
  return Guarded<&DrvDevicePropertySheetsBody, -1>::Call(info, lparam);
}

// The fallback 0 is DOCUMENTEVENT_UNSUPPORTED, the same answer an unhandled event gets, and not
// the failure value -1.
TQDX_EXPORT int DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG in_size, PVOID in, ULONG out_size,
                                 PVOID out) {
  return Guarded<&DrvDocumentEventBody, 0>::Call(printer, dc, event, in_size, in, out_size, out);
}

// The fallback -1 stays distinct from the body's IDOK (1) and IDCANCEL (2), so a failure is not
// mistaken for the user's cancel.
TQDX_EXPORT LONG DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR device_name, DEVMODEW* devmode_out,
                                       DEVMODEW* devmode_in, DWORD fmode) {
  return Guarded<&DrvDocumentPropertiesBody, -1>::Call(window, printer, device_name, devmode_out, devmode_in, fmode);
}

// A prompt in DrvDocumentProperties hands this body to the common sheet host directly, without
// passing through this export; behaviour both paths need belongs in the body.
TQDX_EXPORT LONG DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lparam) {
  return Guarded<&DrvDocumentPropertySheetsBody, -1>::Call(info, lparam);
}

TQDX_EXPORT BOOL DrvPrinterEvent(LPWSTR printer_name, int event, DWORD flags, LPARAM lparam) {
  return Guarded<&DrvPrinterEventBody, FALSE>::Call(printer_name, event, flags, lparam);
}

TQDX_EXPORT BOOL DrvUpgradePrinter(DWORD level, LPBYTE info) {
  return Guarded<&DrvUpgradePrinterBody, FALSE>::Call(level, info);
}

// The sheet opens its context with the same table row as DrvDevicePropertySheets, so a change to
// that row affects both.
TQDX_EXPORT BOOL PrinterProperties(HWND window, HANDLE printer) {
  return Guarded<&PrinterPropertiesBody, FALSE>::Call(window, printer);
}
