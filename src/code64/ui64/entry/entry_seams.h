// The calls of the entry points into services still to come (the
// watermark plug-in's page, the model database, the settings packages,
// remote configuration), each answering "nothing".
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/spooler/printer_interface.h"
#include "platform/win32.h"

// The watermark plug-in's page of the device sheet (1: page added) and its
// release when the sheet ends.
int32_t LoadTbuiPlugin(DriverContext* context);
void UnloadTbuiPlugin(DriverContext* context);

// The model database, the "Expand File" programs, the settings packages'
// default sections and the remote configuration that printer
// initialisation and the refresh paths call; each answers "nothing
// configured" until those services exist.
// Registers the model in "ovrdb.ini"; 1 when registered.
int32_t RegisterModelInDatabase(DriverContext* context);
// Checks the model's entry of the model database; 1 when it was current.
int32_t CheckModelDatabase(DriverContext* context);
// Runs the "Expand File" programs of the driver data ini; 1.
int32_t RunExpandPrograms(DriverContext* context);
// Refreshes the locked default section from the driver's defaults.
int32_t RefreshDefaultSection(DriverContext* context);
// Copies the printer-information key from the source ini into the
// destination; 1 when copied.
int32_t CopyPrinterInformationKey(const WCHAR* destination_ini, const WCHAR* source_ini);
// Hands the default-file sections of the settings packages out; 1.
int32_t DistributeDefaultFileSections(DriverContext* context);
// The server's DEVMODE (`size` bytes) of a remotely configured printer; 1
// when one was fetched.
int32_t FetchRemoteDevmode(DriverContext* context, uint8_t* buffer, uint32_t size, uint8_t* server_type);
// Forgets the remote-configuration server of the printer.
void ClearRemoteServerInformation(DriverContext* context);
// The remote-configuration state of the printer (0: not configured).
int32_t GetRemoteConfigState(DriverContext* context);
