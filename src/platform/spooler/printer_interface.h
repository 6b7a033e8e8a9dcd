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

// The entry points the spooler's document-properties calls forward to.
using PFN_DrvDocumentProperties = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD);
using PFN_DrvAdvancedDocumentProperties = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*);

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

}  // extern "C"
