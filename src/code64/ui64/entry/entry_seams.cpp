#include "code64/ui64/entry/entry_seams.h"

// Seam: the watermark plug-in comes with the plug-in registry; no page is
// added and nothing is held.
int32_t LoadTbuiPlugin(DriverContext* /*context*/) { return 0; }
void UnloadTbuiPlugin(DriverContext* /*context*/) {}

// Seam: the model database comes with its own service; nothing is
// registered.
int32_t RegisterModelInDatabase(DriverContext* /*context*/) { return 0; }
int32_t CheckModelDatabase(DriverContext* /*context*/) { return 0; }

// Seam: the "Expand File" programs come with the installation utilities;
// none is run.
int32_t RunExpandPrograms(DriverContext* /*context*/) { return 1; }

// Seam: the locked default section's refresh comes with the model-database
// service; nothing is refreshed.
int32_t RefreshDefaultSection(DriverContext* /*context*/) { return 0; }

// Seam: the printer-information key comes with the installation utilities;
// nothing is copied.
int32_t CopyPrinterInformationKey(const WCHAR* /*destination_ini*/, const WCHAR* /*source_ini*/) { return 0; }

// Seam: the settings packages' default sections come with the settings
// packages; there is nothing to hand out.
int32_t DistributeDefaultFileSections(DriverContext* /*context*/) { return 1; }

// Seam: remote configuration comes with its own service: no server DEVMODE
// is fetched, no server is known and the printer is not configured.
int32_t FetchRemoteDevmode(DriverContext* /*context*/, uint8_t* /*buffer*/, uint32_t /*size*/,
                           uint8_t* /*server_type*/) {
  return 0;
}
void ClearRemoteServerInformation(DriverContext* /*context*/) {}
int32_t GetRemoteConfigState(DriverContext* /*context*/) { return 0; }
