// User codes: the accounting code that identifies the user to the printer
// (items tdmLogCodeUse, tdmLogCode, tdmDllLogCode, tdmServerLogCode), kept
// per printer in the user's own copy of "QV00C170.ini" and, where a site
// installs one, handed out by a user-code provider DLL.
//
// The user code is the user's own: it is kept in the per-user copy of the
// first-use preferences file (BuildUserCodeIniPath), never in the shared
// file of the data root, which everyone may read and write. The most
// recently used code ("MRUUserCode" of section "ORVEX UserCode") lives
// there too.
//
// The four entry steps are governed by the build switch
// IsUserCodeProviderOn, which is off in this system: they then answer 1, 1,
// 0 and 0 and touch nothing. LoadJobUserCode and LoadUserCodeFromIni are
// always live.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// Printer initialisation: with the switch on, ReconcileUserCodeIni.
int32_t InitUserCodeSettings(DriverContext* context);
// The DEVMODE merge: with the switch on, 1 for a server printer whose
// server imposes the code, else LoadUserCodeFromIni.
int32_t LoadUserCodeSettings(DriverContext* context);
// The sheets, document properties, initialisation and the merge: with the
// switch on, asks the provider (QueryProviderUserCode) and answers whether
// a code was obtained.
int32_t RefreshUserCodeProvider(DriverContext* context);
// The settings commit: with the switch on, SaveUserCodeToIni with the
// provider's code swapped in for the save.
int32_t SaveUserCodeSettings(DriverContext* context);

// The code handed to the job-control plug-in: from the printer data when
// the server imposes it ("ServerUse"), else LoadUserCodeFromIni. 1 when
// loaded, 0 for a printer reached through a server.
int32_t LoadJobUserCode(DriverContext* context);
// The user's code of this printer from "QV00C170.ini" into the items
// (creating the file or the section's keys when missing); 1, or 0 when
// working memory is missing.
int32_t LoadUserCodeFromIni(DriverContext* context);

// The steps behind the switch.
int32_t ReconcileUserCodeIni(DriverContext* context);
int32_t SaveUserCodeToIni(DriverContext* context);
// Loads the provider named by the registry value "ProviderDLL" when none is
// loaded, asks it for the user's code and unloads it; ERROR_FILE_NOT_FOUND
// when there is no usable provider, else the provider's answer.
DWORD QueryProviderUserCode(DriverContext* context);

// Where the provider is registered: HKLM key and value (REG_SZ, the full
// path of the provider DLL; an administrator's setting).
inline constexpr char16_t kUserCodeProviderKey[] = u"Software\\ORVEX\\ovrucode\\Providers";
inline constexpr char16_t kUserCodeProviderValue[] = u"ProviderDLL";
// What a provider answers when it has no code for the user.
inline constexpr DWORD kUserCodeProviderNoData = 232;

// Modes of SaveUserCode.
inline constexpr int32_t kSaveUserCodeResetStore = 0;   // reset, then store
inline constexpr int32_t kSaveUserCodeRemember = 1;     // store, and remember as most recent
inline constexpr int32_t kSaveUserCodeResetOnly = 2;    // reset only (answers 1)
// Writes the context's user code into "QV00C170.ini" (section: the
// context's printer); 1 when it wrote, 0 when there was no code to store
// or memory is missing.
int32_t SaveUserCode(DriverContext* context, int32_t mode);
// The same into a section of the caller's choice (the first-use
// preferences name theirs).
int32_t SaveUserCodeInSection(DriverContext* context, const WCHAR* section, int32_t mode);

// The path of the user's own "QV00C170.ini" (MAX_PATH characters); false
// when it cannot be built. `create_folder` makes the per-user data folder.
bool BuildUserCodeIniPath(WCHAR* path, bool create_folder);
