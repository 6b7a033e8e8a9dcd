// The bidirectional device query: the driver asks the printer, through the
// bidirectional-communication manager DLL of the printer package
// ("qo4lnk64.dll" in the driver directory), which options and trays are
// installed, what the trays hold, its memory and versions. The manager is
// loaded for one probe or one connection and freed at its end; each load
// fills a function table of its own. The answers become setting items
// (device_answers.h); the outcome is recorded in the bidirectional state
// (store/bidi_state.h, which also holds the two device-query switches).
//
// The query runs in every DLL that asks the device (the printer-interface
// DLL and the constraint DLL). Only the printer-interface DLL shows a wait
// window while it runs: it registers the window's service at attach
// (SetBidiWaitWindowHandlers); the constraint DLL never shows one. The
// failure message and the printer's network address for the hyperlink
// control are that DLL's own (ui64/entry/bidi_services.h). Every failed
// call of the manager whose failure code the query reads (the connection,
// the model name, the query and the class query) leaves that code's status
// for a settings-API handle that owns the context (bidi_errors.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/store/bidi_api.h"
#include "code64/common/store/bidi_state.h"
#include "platform/win32.h"

// Flag bits of QueryDeviceConfiguration, ProbeBidiManager and RunBidiQuery.
inline constexpr uint16_t kBidiShowWaitWindow = 0x1;
inline constexpr uint16_t kBidiVersionQuery = 0x2;
inline constexpr uint16_t kBidiSilent = 0x4;  // no window; no other meaning
inline constexpr uint16_t kBidiManager9x = 0x8;

// Query flags the driver opens its queries with.
inline constexpr uint32_t kBidiVersionQueryFlags = 0x104;
inline constexpr uint32_t kBidiFullQueryFlags = 0x2011C;
inline constexpr uint32_t kBidiTwoColorQueryFlag = 0x4000000;
inline constexpr uint32_t kBidiCustomMediaQueryFlag = 0x2000000;

// The wait window's text.
inline constexpr UINT kBidiWaitText = 7001;

// Characters of a model name the driver data ini gives, without the
// terminator.
inline constexpr size_t kBidiModelNameChars = 33;

// The full query with its bookkeeping: asks the device (unless remote
// configuration supplies the settings or the switch is off) and records the
// outcome in the bidirectional state. 1 done (also when switched off), 0
// failed: the version items and the two-colour state are then cleared.
int32_t QueryDeviceConfiguration(DriverContext* context, HWND window, uint16_t flags);
// (none, kBidiSilent) is QueryDeviceConfigurationSilent (host_services.h),
// reached through the handler RegisterDeviceQueryHandler installs.
// (window, kBidiShowWaitWindow): for the device-information controls and
// the module that answers event 17.
int32_t QueryDeviceConfigurationWithWait(DriverContext* context, HWND window);
// The system and emulation versions only, with the wait window; 1 also
// when the switch is off (nothing changes then).
int32_t QueryDeviceVersions(DriverContext* context, HWND window);
// Whether the manager can open a connection for the printer.
int32_t ProbeBidiManager(DriverContext* context, uint16_t flags);
// One connection: load, open, model match, query, close.
int32_t RunBidiQuery(DriverContext* context, uint16_t flags);

// The query flags of the full query on this model.
uint32_t GetFullQueryFlags(DriverContext* context);
// (Custom paper types are asked on models with HasDeviceCustomMedia,
// model_tables.h.)

// The model's database key: key <model name> of section "Models" of the
// driver data ini, at most kBidiModelNameChars characters into `buffer`
// (which holds at least kBidiModelNameChars + 1); its length, 0 when empty.
size_t GetModelDatabaseKey(DriverContext* context, WCHAR* buffer);

// The manager DLL's path in the driver directory (`name` kBidiManagerName
// or kBidiManagerName9x) into `path` (MAX_PATH characters); false when the
// driver directory's path is not drive-qualified or does not fit. A name
// alone is never loaded: it would be searched for along the system's path.
bool GetBidiManagerPath(DriverContext* context, const WCHAR* name, WCHAR* path);

// The wait window's service: the opener shows the window for the context
// (null when it cannot), the closer takes it down. Registered by the
// printer-interface DLL for the process; nulls unregister. Without it, and
// always in the constraint DLL, a query runs without a window.
using BidiWaitWindowOpener = HWND (*)(DriverContext* context);
using BidiWaitWindowCloser = void (*)(HWND window);
void SetBidiWaitWindowHandlers(BidiWaitWindowOpener open, BidiWaitWindowCloser close);

// The handler through which the settings core's common area asks the
// device silently; registered by the DLL's attach.
void RegisterDeviceQueryHandler();
void UnregisterDeviceQueryHandler();
