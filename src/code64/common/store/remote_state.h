// What remote configuration keeps of a printer, UI-free: the machine's
// switches, the state values and the folder a download lands in. The
// exchanges themselves are the printer-interface DLL's (remote_config.h);
// these names and paths are shared with whoever reports the state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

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
