// Remote configuration: a printer set up in a shared (terminal-server)
// environment takes its settings from a remote driver-configuration service
// when the service is switched on for the machine. The service is reached
// through a remote-configuration DLL of the printer package in the system
// directory, loaded for one exchange at a time: "ZXBIDISS.dll" for models
// with model feature 7, "ROZIZIDU.dll" for models with feature 0 only.
//
// A download exchange asks the server which kind of server it is, fetches
// the server's bidirectional-state file, its printer's settings ini with
// every preset and quality file that ini lists, its printer-data values
// and (for feature 7) has the server's DEVMODE set; the files land in the
// folder <data root>\<cleaned printer name> (feature 7) or
// <data root>\tqdx (feature 0). The state values record how far a printer
// has come:
//   printer data "NubrexConnection" (4 bytes)  1: taken from the service
//   printer data "NubrexIni" (4 bytes)         1: downloaded, 2: applied
//   "NubrexFlg" of section "nubrex" of the downloaded settings-ini copy
//                                              1: downloaded, 2: applied
// The DLL is handed its destinations as %SystemDrive%\_tqdx\..., so
// remote configuration runs only with the default data root (the system
// drive's "_tqdx"); with any other it fails and the printer stays due.
//
// Names the server controls (the file-name tails of its preset and quality
// lists) are taken only when they are plain file names, texts for the DLL
// are converted to 8-bit text whole or not at all, and the server's counts
// are bounded by the lists' own limits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/remote_state.h"
#include "code64/ui64/entry/remote_config_api.h"
#include "platform/win32.h"

// The DLL names, the machine's switches, the state values, the state
// tests and the cleaned printer name are remote_state.h's.

// ---------------------------------------------------------------- the link

// One exchange's record: zero-filled when it is allocated and again when
// the DLL is loaded; freed by the exchange after the DLL is unloaded.
struct RemoteConfigLink {
  ZXRegFileGetSizeFn reg_file_get_size;
  ZXRegFileGetDataFn reg_file_get_data;
  ZXGetPrinterDataFn get_printer_data;
  ZXGetPrinterDataSizeFn get_printer_data_size;
  ZXDevmodeFn devmode;
  ZXDevmodeSizeFn devmode_size;
  ZXSetDevmodeFn set_devmode;
  ZXSaveDevmodeClearFn save_devmode_clear;
  ZXGetDataFileFn get_data_file;
  ZXPrintConfigDisConnectFn disconnect;
  ZXPrintConfigConnectFn connect;
  ZXPrintConfigConnectExFn connect_ex;
  ZXSaveInformationClearFn save_information_clear;
  ZXClientOSTypeFn client_os_type;
  ZXGetServerTypeFn get_server_type;
  HMODULE module;  // cleared when unloaded
  uint8_t server_type;
  WCHAR server_name[MAX_PATH];
  char server_name_ansi[MAX_PATH];
  BYTE server_information[kRemoteServerInfoBytes];
  BYTE connection_information[kRemoteConnectionInfoBytes];
  HANDLE connection;  // null: not connected
  OSVERSIONINFOW server_os;
  // Work buffers of one download or printer-data read.
  char source_ansi[MAX_PATH];
  char destination_ansi[MAX_PATH];
  WCHAR source[MAX_PATH];
  WCHAR destination[MAX_PATH];
};

// Loads the model's DLL (GetRemoteConfigDllPath) into the zeroed record and
// looks up all 15 functions; true only when the DLL loaded and all
// resolved (else nothing stays loaded).
bool LoadRemoteConfigLink(RemoteConfigLink* link, DriverContext* context);
// The same for the 12 functions of the feature-0 exchange (all but
// ZXSetDevmode, ZXSaveDevmodeClear and ZXPrintConfigConnectEx).
bool LoadNubrexLink(RemoteConfigLink* link, DriverContext* context);
// Frees the DLL and clears the handle.
void UnloadRemoteConfigLink(RemoteConfigLink* link);

// ---------------------------------------------------------------- the file table

// A file every download exchange fetches, with the folder it has on the
// server by the server's system (a source path is the folder followed by
// the file name) and the handler that makes the downloaded copy the
// printer's own (1 to go on with the next row).
using RemoteApplyHandler = int32_t (*)(const WCHAR* path, RemoteConfigLink* link, DriverContext* context);
struct RemoteFileEntry {
  const char16_t* file_name;
  const char16_t* folder_os5;    // major version 5 or later
  const char16_t* folder_nt;     // an older NT server
  const char16_t* folder_win9x;  // platform id 1
  RemoteApplyHandler apply;
};
// The table's rows and their number (one: "QV00C171.ini").
const RemoteFileEntry* GetRemoteFileTable(size_t* count);

// ---------------------------------------------------------------- operations

// Printer initialisation's downloads (through SyncRemoteConfiguration):
// state 0 answers 0, state 1 answers 1 without an exchange, state 2 runs
// the model's download exchange. After a feature-7 download
// "NubrexConnection" := 1, then "NubrexIni" := 1; after a feature-0
// download "NubrexConnection" := 1 only. A failed exchange changes no state.
int32_t SyncZxbidiSettings(DriverContext* context);
int32_t SyncNubrexSettings(DriverContext* context);

// The server identification alone (the server's information is cleared);
// 1 when the server took the clearing and is not a type-19 server.
int32_t ClearRemoteServerInformation(DriverContext* context);

// The server's DEVMODE into `buffer` (`size` bytes, at least the driver's
// DEVMODE size) from a type-18 server whose DEVMODE has exactly the
// driver's DEVMODE size; 1 when fetched. The server's type goes into
// `server_type` as soon as it is known, also when the exchange then fails.
int32_t FetchRemoteDevmode(DriverContext* context, uint8_t* buffer, uint32_t size, uint8_t* server_type);

// Run when the document property sheets open and by the document properties
// without a sheet: once a feature-7 download is there ("NubrexIni" and
// "NubrexFlg" 1), the downloaded settings ini, presets, quality sets and
// bidirectional state become the printer's and both marks go to 2. 1 when
// applied; 0 otherwise, also when the marks could not be written (a
// printer handle without the right to change printer data): both then stay
// at 1 and the thread's last error says why.
int32_t ApplyRemoteConfiguration(DriverContext* context);

// The printer-data loader's read of one value through a link (`remote_link`
// is the RemoteConfigLink): the server's value is taken only when its size
// equals `expected_size` (compared before anything is allocated); it is
// then stored in the local printer's data as `registry_type`, copied to
// `data` and its type and size reported; 1. Otherwise 0 and `data`
// untouched.
int32_t FetchRemotePrinterDataValue(HANDLE printer, const WCHAR* value_name, DWORD* type, uint8_t* data,
                                    DWORD expected_size, DWORD* size, DWORD registry_type, void* remote_link);

// ---------------------------------------------------------------- steps

// One file through a connected link: the size query (with the server name
// only for a source that begins with "%%Driver%%", any case), then the
// download for a file that exists. A missing "QV00C171.ini" leaves an
// empty local file in its place; any other missing file is no error. 1 on
// success; 0 when a text does not convert whole or the DLL refuses.
int32_t DownloadRemoteFile(RemoteConfigLink* link, const WCHAR* source, const WCHAR* destination,
                           const WCHAR* file_name);
// For a path that begins with "%SYSTEMDRIVE%" (any case): the system drive
// expanded, the file deleted and created empty. Nothing is done through a
// link: a path with a link anywhere below its drive is left alone (0). 1
// when the empty file was made.
int32_t CreateEmptyLocalFile(const WCHAR* path);
// The feature-7 exchange's downloads: the file table, the server's settings
// ini (named as the printer's own) and every preset and quality file that
// ini's copy lists in the server printer's section; 1 when all came.
int32_t DownloadRemoteSettingFiles(RemoteConfigLink* link, DriverContext* context);
// The downloaded settings-ini copy into the printer's settings ini: custom
// sizes, stamps, the preset and quality lists re-rooted into the data root,
// then each preset and quality file loaded from the download folder (as
// the server printer's section) and saved as the printer's. Nothing is
// applied (0) when the printer's settings ini is the data root's own, and
// nothing at all when a listed name is not a plain file name.
int32_t ApplyRemoteSettingsIni(RemoteConfigLink* link, DriverContext* context);
// The downloaded "QV00C171.ini": without a "BidiFlag" in the server
// printer's section the printer's section of the local file is deleted;
// otherwise the server's bidirectional state becomes the printer's and the
// one-time preset refresh is marked. 1.
int32_t ApplyRemoteBidiIni(const WCHAR* path, RemoteConfigLink* link, DriverContext* context);

// A name a server may give for a file of the download folder: not empty,
// no folder part ("\", "/"), no drive or stream (":"), no "..", no
// wildcard, quote, angle bracket, bar or control character, and no
// trailing dot or blank.
bool IsPlainRemoteFileName(const WCHAR* name);

// ---------------------------------------------------------------- registration

// Hands the downloads and the link's printer-data reads to the settings
// library for the process (at the DLL's attach); unregistered at detach.
void RegisterRemoteConfigHandlers();
void UnregisterRemoteConfigHandlers();
