#include "code64/ui64/entry/entry_seams.h"

namespace {

template <typename Result>
Result NotSupported(Result answer) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return answer;
}

}  // namespace

// Seam: the device capabilities.
DWORD DrvDeviceCapabilitiesBody(HANDLE, LPWSTR, WORD, LPVOID, DEVMODEW*) {
  return NotSupported(static_cast<DWORD>(-1));
}

// Seam: the document events (pop-ups and the localised-string table).
int DrvDocumentEventBody(HANDLE, HDC, int, ULONG, PVOID, ULONG, PVOID) { return NotSupported(0); }

// Seam: the printer events (initialisation and connections).
BOOL DrvPrinterEventBody(LPWSTR, int, DWORD, LPARAM) { return NotSupported(FALSE); }

// Seam: the DEVMODE conversion of the spooler.
BOOL DrvConvertDevModeBody(LPWSTR, DEVMODEW*, DEVMODEW*, LONG*, DWORD) { return NotSupported(FALSE); }

// Seam: the upgrade of a printer to a new driver.
BOOL DrvUpgradePrinterBody(DWORD, LPBYTE) { return NotSupported(FALSE); }
