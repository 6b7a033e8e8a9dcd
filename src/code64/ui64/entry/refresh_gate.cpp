#include "code64/ui64/entry/refresh_gate.h"

#include "code64/common/core/environment.h"
#include "code64/common/core/printer_info.h"

int32_t RefreshPrinterSetup(HANDLE printer, int32_t /*flags*/, const PRINTER_INFO_2W* info) {
  // Seam: the installation services compare and copy the stored settings of
  // a server's printers and of shared systems; until they exist only the
  // case with nothing to do passes.
  const int32_t remote = info != nullptr ? IsRemotePrinterInfo(info) : IsRemotePrinterHandle(printer);
  if (remote != 0) return 0;
  return IsSharedEnvironment(printer) != 0 ? 0 : 1;
}

int32_t RefreshPrinterSetupByHandle(HANDLE printer) { return RefreshPrinterSetup(printer, kRefreshFull, nullptr); }

// Seam: moving a renamed printer's stored settings comes with the
// installation services; nothing is moved yet.
int32_t HandlePrinterRename(DriverContext* /*context*/) { return 0; }

// Seam: the remote-configuration link comes with its own service; nothing
// is distributed yet.
void ApplyRemoteConfiguration(DriverContext* /*context*/) {}
