// The protocol between the spooler (or an application through it) and a
// printer driver's printer-interface DLL: the records handed to the DLL's
// entry points, their mode bits and result codes, and the spooler's
// document-properties calls that reach the DLL.
#pragma once

#include <cstddef>

#include "platform/spooler/dev_query_print.h"
#include "platform/spooler/spooler.h"
#include "platform/user/ui_types.h"

// DocumentProperties mode bits beyond the DM_IN_* / DM_OUT_* pairs.
constexpr DWORD DM_ADVANCED = 0x10;
constexpr DWORD DM_NOPERMISSION = 0x20;
constexpr DWORD DM_USER_DEFAULT = 0x40;

// The request of DrvDocumentPropertySheets: lParamInit of its
// PROPSHEETUI_INFO, or its LPARAM when it is called without one.
struct DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  DEVMODEW* pdmIn;
  DEVMODEW* pdmOut;
  DWORD cbOut;
  DWORD fMode;
};
using PDOCUMENTPROPERTYHEADER = DOCUMENTPROPERTYHEADER*;
static_assert(sizeof(DOCUMENTPROPERTYHEADER) == 48, "DOCUMENTPROPERTYHEADER layout");
static_assert(offsetof(DOCUMENTPROPERTYHEADER, cbOut) == 40, "DOCUMENTPROPERTYHEADER layout");

// The request of DrvDevicePropertySheets.
constexpr WORD DPS_NOPERMISSION = 0x0001;
struct DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
};
using PDEVICEPROPERTYHEADER = DEVICEPROPERTYHEADER*;
static_assert(sizeof(DEVICEPROPERTYHEADER) == 24, "DEVICEPROPERTYHEADER layout");

// DrvDocumentEvent: the events the graphics engine raises around a
// document (STARTDOC is raised before the driver's own start of document,
// ENDDOC before its end) and the answers.
constexpr int DOCUMENTEVENT_CREATEDCPRE = 1;
constexpr int DOCUMENTEVENT_CREATEDCPOST = 2;
constexpr int DOCUMENTEVENT_RESETDCPRE = 3;
constexpr int DOCUMENTEVENT_RESETDCPOST = 4;
constexpr int DOCUMENTEVENT_STARTDOC = 5;
constexpr int DOCUMENTEVENT_STARTDOCPRE = DOCUMENTEVENT_STARTDOC;
constexpr int DOCUMENTEVENT_STARTPAGE = 6;
constexpr int DOCUMENTEVENT_ENDPAGE = 7;
constexpr int DOCUMENTEVENT_ENDDOC = 8;
constexpr int DOCUMENTEVENT_ENDDOCPRE = DOCUMENTEVENT_ENDDOC;
constexpr int DOCUMENTEVENT_ABORTDOC = 9;
constexpr int DOCUMENTEVENT_DELETEDC = 10;
constexpr int DOCUMENTEVENT_ESCAPE = 11;
constexpr int DOCUMENTEVENT_ENDDOCPOST = 12;
constexpr int DOCUMENTEVENT_STARTDOCPOST = 13;
constexpr int DOCUMENTEVENT_QUERYFILTER = 14;
constexpr int DOCUMENTEVENT_FAILURE = -1;
constexpr int DOCUMENTEVENT_UNSUPPORTED = 0;
constexpr int DOCUMENTEVENT_SUCCESS = 1;
using PFN_DrvDocumentEvent = int (*)(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID);

// DrvUpgradePrinter's level-1 record.
struct DRIVER_UPGRADE_INFO_1 {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
};
using PDRIVER_UPGRADE_INFO_1 = DRIVER_UPGRADE_INFO_1*;
static_assert(sizeof(DRIVER_UPGRADE_INFO_1) == 16, "DRIVER_UPGRADE_INFO_1 layout");

// DrvPrinterEvent: what happened to a printer, and the event's flags.
constexpr int PRINTER_EVENT_ADD_CONNECTION = 1;
constexpr int PRINTER_EVENT_DELETE_CONNECTION = 2;
constexpr int PRINTER_EVENT_INITIALIZE = 3;
constexpr int PRINTER_EVENT_DELETE = 4;
constexpr int PRINTER_EVENT_CACHE_REFRESH = 5;
constexpr int PRINTER_EVENT_CACHE_DELETE = 6;
constexpr DWORD PRINTER_EVENT_FLAG_NO_UI = 0x00000001;

// DrvConvertDevMode modes: convert a DEVMODE between driver versions, or
// build the driver's default DEVMODE.
constexpr DWORD CDM_CONVERT = 0x01;
constexpr DWORD CDM_CONVERT351 = 0x02;
constexpr DWORD CDM_DRIVER_DEFAULT = 0x04;

// The installation entry points as the spooler calls them.
using PFN_DrvPrinterEvent = BOOL (*)(LPWSTR, int, DWORD, LPARAM);
using PFN_DrvConvertDevMode = BOOL (*)(LPWSTR, DEVMODEW*, DEVMODEW*, LONG*, DWORD);
using PFN_DrvUpgradePrinter = BOOL (*)(DWORD, LPBYTE);

// The entry points the spooler's document-properties calls forward to.
using PFN_DrvDocumentProperties = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD);
using PFN_DrvAdvancedDocumentProperties = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*);
using PFN_DrvDeviceCapabilities = DWORD (*)(HANDLE, LPWSTR, WORD, LPVOID, DEVMODEW*);

// What DeviceCapabilities asks of a printer.
constexpr WORD DC_FIELDS = 1;
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_MINEXTENT = 4;
constexpr WORD DC_MAXEXTENT = 5;
constexpr WORD DC_BINS = 6;
constexpr WORD DC_DUPLEX = 7;
constexpr WORD DC_SIZE = 8;
constexpr WORD DC_EXTRA = 9;
constexpr WORD DC_VERSION = 10;
constexpr WORD DC_DRIVER = 11;
constexpr WORD DC_BINNAMES = 12;
constexpr WORD DC_ENUMRESOLUTIONS = 13;
constexpr WORD DC_FILEDEPENDENCIES = 14;
constexpr WORD DC_TRUETYPE = 15;
constexpr WORD DC_PAPERNAMES = 16;
constexpr WORD DC_ORIENTATION = 17;
constexpr WORD DC_COPIES = 18;
constexpr WORD DC_BINADJUST = 19;
constexpr WORD DC_EMF_COMPLIANT = 20;
constexpr WORD DC_DATATYPE_PRODUCED = 21;
constexpr WORD DC_COLLATE = 22;
constexpr WORD DC_MANUFACTURER = 23;
constexpr WORD DC_MODEL = 24;
constexpr WORD DC_PERSONALITY = 25;
constexpr WORD DC_PRINTRATE = 26;
constexpr WORD DC_PRINTRATEUNIT = 27;
constexpr WORD DC_PRINTERMEM = 28;
constexpr WORD DC_MEDIAREADY = 29;
constexpr WORD DC_STAPLE = 30;
constexpr WORD DC_PRINTRATEPPM = 31;
constexpr WORD DC_COLORDEVICE = 32;
constexpr WORD DC_NUP = 33;
// DC_TRUETYPE's answer bits and DC_PRINTRATEUNIT's units.
constexpr DWORD DCTT_BITMAP = 0x1;
constexpr DWORD DCTT_DOWNLOAD = 0x2;
constexpr DWORD DCTT_SUBDEV = 0x4;
constexpr DWORD DCTT_DOWNLOAD_OUTLINE = 0x8;
constexpr DWORD PRINTRATEUNIT_PPM = 1;
constexpr DWORD PRINTRATEUNIT_CPS = 2;
constexpr DWORD PRINTRATEUNIT_LPM = 3;
constexpr DWORD PRINTRATEUNIT_IPM = 4;

extern "C" {

// The document properties of a printer as an application asks for them:
// the printer's configuration DLL (pConfigFile of its driver) is loaded,
// its DrvDocumentProperties called with the arguments and the DLL freed.
// Without a handle the printer named pDeviceName is opened for the call.
// The DLL's answer (the DEVMODE size for fMode 0, IDOK, IDCANCEL or a
// negative error); -1 with the last error set when the printer, its driver
// or the DLL's entry point cannot be reached.
TQDX_PLATFORM_API LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, DEVMODEW* pDevModeOutput,
                                           DEVMODEW* pDevModeInput, DWORD fMode);
// The same through DrvAdvancedDocumentProperties; 0 when the DLL cannot be
// reached.
TQDX_PLATFORM_API LONG AdvancedDocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName,
                                                   DEVMODEW* pDevModeOutput, DEVMODEW* pDevModeInput);
// What the printer named pDevice can do (a DC_ index): the printer is
// opened for the call, its configuration DLL loaded and its
// DrvDeviceCapabilities asked with the output and the DEVMODE (none: the
// printer's own settings); the port is not used. The DLL's answer as an
// int (a count, a value, or -1); -1 with the last error set when the
// printer, its driver or the DLL's entry point cannot be reached.
TQDX_PLATFORM_API int DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                                          const DEVMODEW* pDevMode);

}  // extern "C"
