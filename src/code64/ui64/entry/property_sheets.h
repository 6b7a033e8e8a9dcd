// The property-sheet entry points (the printing preferences and the printer
// properties), the pages they add, the loader of the common property sheet
// and the COM initialisation that HTML Help needs on older systems.
//
// A sheet's driver context lives from INIT to DESTROY in the sheet's
// UserData; DESTROY commits what the sheet accepted and releases it.
#pragma once

#include <cstdint>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "platform/cpsui/compstui.h"
#include "platform/spooler/printer_interface.h"

// 1 handled, -1 failed or unsupported (GET_ICON is refused). Without a
// PROPSHEETUI_INFO, DrvDocumentPropertySheetsBody answers the document
// properties request without a sheet whose header is `lparam`.
LONG DrvDocumentPropertySheetsBody(PPROPSHEETUI_INFO info, LPARAM lparam);
LONG DrvDevicePropertySheetsBody(PPROPSHEETUI_INFO info, LPARAM lparam);

// The printer properties opened on their own: TRUE when the device sheet
// ran and its result word is not 0, FALSE when it could not be shown.
BOOL PrinterPropertiesBody(HWND window, HANDLE printer);

// Loads "compstui.dll" by name, runs CommonPropertySheetUIW with the
// arguments and frees the DLL: its answer, or -1 when the DLL or the
// function is missing (`*result` is then left as it was).
LONG CallCommonPropertySheetUI(HWND window, PFNPROPSHEETUI entry, LPARAM lparam, DWORD* result);

// Page flag bits that name the sheets.
inline constexpr uint16_t kSheetBitDocument = 0x0001;
inline constexpr uint16_t kSheetBitDevice = 0x0002;

// The ids of the pages a sheet shows: the pages of the context's page table
// flagged with `sheet_bit` whose own rule does not exclude them, in table
// order.
std::vector<uint16_t> SheetPageIds(DriverContext* context, uint16_t sheet_bit);
// Adds those pages as property pages through the sheet function kept in
// the context; answers the pages the sheet took. Clears the dialog-result
// flag.
int AddPropertyPages(DriverContext* context, uint16_t sheet_bit);

// The first-use preferences of the printer as a sheet opens: a language
// chosen by the installer, or the installer's and the locale's defaults.
void ReadFirstUsePreferences(DriverContext* context);

// COM for HTML Help, held by the context from StartHelpCom to StopHelpCom.
void StartHelpCom(DriverContext* context);
void StopHelpCom(DriverContext* context);
// Whether the sheets take COM for the help: HTML Help on a system older
// than Windows Vista.
bool SheetNeedsHelpCom(DriverContext* context);

// Icon id named in the sheets' header.
inline constexpr ULONG_PTR kSheetIconId = 64082;
