// What remote configuration keeps of a printer, UI-free: the machine's
// switches, the state values, the state they give and the folder a
// download lands in. The exchanges themselves are the printer-interface
// DLL's (remote_config.h); these names, paths and tests are shared with
// whoever reports the state or asks the device (the device query leaves a
// printer whose settings came from the service alone).
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// The remote-configuration DLLs of the system directory.
inline constexpr char16_t kRemoteConfigDllName[] = u"ZXBIDISS.dll";  // model feature 7
inline constexpr char16_t kNubrexDllName[] = u"ROZIZIDU.dll";        // model feature 0 without 7

// The switches of the machine: 1 turns remote configuration on for the
// feature-7 DLL ("ZXBIDI_FLG") or the feature-0 DLL ("NUBREX_FLG").
inline constexpr char16_t kRemoteSwitchKey[] = u"SOFTWARE\\ORVEX\\Pivot Printer Driver";
inline constexpr char16_t kZxbidiSwitchValue[] = u"ZXBIDI_FLG";
inline constexpr char16_t kNubrexSwitchValue[] = u"NUBREX_FLG";

// The state values: printer data "NubrexConnection" (4 bytes; 1 = the
// settings came from the service), printer data "NubrexIni" (4 bytes) and
// "NubrexFlg" of section "nubrex" of the downloaded settings-ini copy (1 =
// downloaded, 2 = applied).
inline constexpr char16_t kNubrexConnectionValue[] = u"NubrexConnection";
inline constexpr char16_t kNubrexIniValue[] = u"NubrexIni";
inline constexpr char16_t kNubrexSection[] = u"nubrex";
inline constexpr char16_t kNubrexFlagKey[] = u"NubrexFlg";
inline constexpr DWORD kRemoteFilesDownloaded = 1;
inline constexpr DWORD kRemoteFilesApplied = 2;

// Removes '"', '*', '/', '<', '>', '?', '\' and '|' from the name in place
// (colons stay); false, and the name unchanged, when it has no terminator
// within `capacity` characters.
bool StripInvalidFileNameChars(WCHAR* name, size_t capacity);

// The name of a printer's download folder: its name cleaned as above
// ("\\server\queue" gives "serverqueue"); false for a name that then names
// no folder of its own (empty, dots only, control characters) or does not
// fit.
bool CleanPrinterFolderName(const WCHAR* printer_name, WCHAR* name, size_t capacity);

// The downloaded copy of the server's settings ini of a printer:
// <data root>\<cleaned printer name>\<file name of its settings ini>; false
// when it cannot be built.
bool BuildRemoteSettingsCopyPath(HANDLE printer, WCHAR* buffer, size_t capacity);

// A 4-byte printer-data value that reads whole; false (and `value` left)
// otherwise.
bool ReadRemoteStateValue(HANDLE printer, const WCHAR* name, DWORD* value);

// Answers of GetRemoteConfigState.
inline constexpr int32_t kRemoteConfigOff = 0;        // not shared, switched off or no DLL
inline constexpr int32_t kRemoteConfigConnected = 1;  // the settings came from the service
inline constexpr int32_t kRemoteConfigDue = 2;        // a download is due

// 0 outside a shared environment or when remote configuration is not
// switched on (IsRemoteConfigEnabled); 1 when printer data
// "NubrexConnection" reads as 4 bytes equal to 1; otherwise 2.
int32_t GetRemoteConfigState(DriverContext* context);
// The model's switch ("ZXBIDI_FLG" with feature 7, else "NUBREX_FLG" with
// feature 0) reads as 4 bytes equal to 1 and the model's DLL file opens
// for reading.
int32_t IsRemoteConfigEnabled(DriverContext* context);
// IsSharedEnvironment and IsRemoteConfigEnabled.
int32_t IsRemoteConfigAvailable(DriverContext* context);
// System directory + "\" + the model's DLL name; false for a model with
// neither feature or a path that does not fit.
bool GetRemoteConfigDllPath(WCHAR* buffer, size_t capacity);
