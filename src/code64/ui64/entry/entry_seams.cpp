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

// Seam: the printer events (initialisation and connections).
BOOL DrvPrinterEventBody(LPWSTR, int, DWORD, LPARAM) { return NotSupported(FALSE); }

// Seam: the DEVMODE conversion of the spooler.
BOOL DrvConvertDevModeBody(LPWSTR, DEVMODEW*, DEVMODEW*, LONG*, DWORD) { return NotSupported(FALSE); }

// Seam: the upgrade of a printer to a new driver.
BOOL DrvUpgradePrinterBody(DWORD, LPBYTE) { return NotSupported(FALSE); }

// Seam: the bidirectional device query comes with the bidirectional
// communication service; nothing is asked of the device yet.
int32_t RequestDeviceQuery(DriverContext* /*context*/, HWND /*window*/) { return 0; }

// Seam: the bidirectional communication service decides when the device is
// asked again; nothing is asked yet.
int32_t EnsureDeviceConfiguration(DriverContext* /*context*/, HWND /*window*/) { return 0; }

// Seam: the device's default trays come with the bidirectional
// communication service; the tray settings stay as they are.
void ApplyDeviceDefaultTrays(DriverContext* /*context*/) {}

// Seam: the bidirectional state flags come with the bidirectional
// communication service; no device state is known, so the sheets take no
// device trays over.
int32_t IsBidiExFlagSet(DriverContext* /*context*/) { return 0; }
int32_t HasBidiIniFlag(DriverContext* /*context*/) { return 0; }
int32_t IsBidiPrinterDataFlagSet(HANDLE /*printer*/) { return 0; }

// Seam: the bidirectional communication service keeps the taken-over mark;
// nothing is written yet.
int32_t MarkBidiExFlag(DriverContext* /*context*/) { return 0; }

// Seam: the watermark plug-in comes with the plug-in registry; no page is
// added and nothing is held.
int32_t LoadTbuiPlugin(DriverContext* /*context*/) { return 0; }
void UnloadTbuiPlugin(DriverContext* /*context*/) {}
