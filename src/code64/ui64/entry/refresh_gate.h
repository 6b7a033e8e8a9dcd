// The refresh gate the entry points pass before they work with a printer:
// it brings the copy of the printer's settings they are about to use in
// line with the installation (a connection never initialised on this
// machine, a copy made by an older driver version, a terminal-server
// user's own copy), the install stamps that tell which copy is newer, and
// the handling of a printer whose name changed.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Flags of RefreshPrinterSetup: bit 0 asks for the connection check (the
// entry gates); 0 is the device capabilities' lighter question.
inline constexpr int32_t kRefreshFull = 1;

// Install types of StampInstall.
inline constexpr int32_t kInstallTypeInitialise = 1;  // initialisation or refresh
inline constexpr int32_t kInstallTypeVersion = 2;     // refresh after a DEVMODE version change
inline constexpr int32_t kInstallTypeInstallerIni = 3;  // an installer ini was applied
// Places of a settings ini.
inline constexpr int32_t kStampShared = 0;  // the data root's copy
inline constexpr int32_t kStampUser = 1;    // the per-user copy
inline constexpr int32_t kStampFirst = 2;   // the data root's copy, also its first installation

// Codes of CompareUserSettingsStamp.
inline constexpr int32_t kStampCurrent = 0;      // the user's copy is not older
inline constexpr int32_t kStampNewCopy = 1;      // no usable user copy
inline constexpr int32_t kStampRefresh = 2;      // the shared copy was re-stamped since
inline constexpr int32_t kStampReinitialise = 3; // as 2, and the administrator changed the settings
inline constexpr int32_t kStampNoShared = 5;     // no stamped shared copy

// 1 when the entry point may go on; `info` is the printer's PRINTER_INFO_2
// when the caller has it.
int32_t RefreshPrinterSetup(HANDLE printer, int32_t flags, const PRINTER_INFO_2W* info);
// The gate of the entry points that hold no printer information.
int32_t RefreshPrinterSetupByHandle(HANDLE printer);

// Writes the install stamp into the settings ini of the place (only in a
// shared environment); 1, or 0 when the path cannot be built.
int32_t StampInstall(HANDLE printer, int32_t install_type, int32_t place);
// Compares the user's copy with the shared copy; 1 with the code when both
// paths could be built, else 0 with code 0.
int32_t CompareUserSettingsStamp(HANDLE printer, int32_t* code, const PRINTER_INFO_2W* info = nullptr);
int32_t RefreshClientFolderSetup(HANDLE printer, const PRINTER_INFO_2W* info);
int32_t RefreshFromDriverPackage(HANDLE printer, const WCHAR* settings_ini, const WCHAR* section);
int32_t CopyListFilesToUserFolder(HANDLE printer);
int32_t RefreshUserSettings(HANDLE printer, int32_t code);
// 0 nothing to do, 1 failure, 2 correction needed, 3 no user list.
int32_t CheckUserIniCorrection(HANDLE printer, const PRINTER_INFO_2W* info);
// 0 corrected, 3 incomplete entry or no work folders, 1 failure.
int32_t CorrectUserIniPaths(HANDLE printer, const PRINTER_INFO_2W* info);
// 0 success, 1 failure.
int32_t CopyBatchInstQstToUser(HANDLE printer, const PRINTER_INFO_2W* info);
// Brings the stored settings of a renamed printer under its new name; 1
// when a rename was handled.
int32_t HandlePrinterRename(DriverContext* context);
// 1 when printer data "ClientName" reads and is not empty.
int32_t HasClientName(HANDLE printer);
int32_t ContextHasClientName(DriverContext* context);
