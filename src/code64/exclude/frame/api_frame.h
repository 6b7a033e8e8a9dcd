// The driver settings API frame: version negotiation with the printer's
// driver ini, the handles and what each owns (a driver context with its
// session block), the supported-id bitmaps, the capability dispatch with
// its gates, the last-error code, and the printer each call opens around
// its work. The DLL's exports are thin wrappers of the Api* functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/exclude/frame/api_handles.h"
#include "code64/exclude/frame/api_state.h"
#include "platform/win32.h"

// Last-error codes the frame sets.
inline constexpr int32_t kApiErrorIdNotSupported = 2;
inline constexpr int32_t kApiErrorGeneralFailure = 100;

// The aggregate capability record and its release (capability ids).
inline constexpr uint32_t kCapsCollectAll = 0x80000001u;
inline constexpr uint32_t kCapsFreeAll = 0x80000002u;

// Printer names the version check converts (characters, terminator
// included); a longer name is refused rather than cut, since a cut name
// may name another printer.
inline constexpr int kVersionCheckNameChars = 256;
// The same for opening a handle (the context keeps the name in a field of
// this size).
inline constexpr int kEnableNameChars = kStatePathChars;

// The mode word of a settings-API context.
inline constexpr int32_t kApiContextMode = 0x200000;

// ---------------------------------------------------------------- exports

// The printer's installed API version ("TQDXAPIVer" of section "TQDXAPI" of
// its driver ini; 3 without one, at most 21, a negative value counts as 0),
// adopted as the process's installed version (and active version when it
// is 3 or less). 0, changing nothing, for a null, empty or too long name.
int32_t ApiCheckVersion(const char* name);
// Checks the version, builds the supported-id bitmaps for the installed
// version and opens a handle (EnableDriverApi); 0 on failure.
DriverApiHandle ApiEnable(const char* name);
// Closes the handle; 1 always (also for 0 and for a handle not open).
// Every export holds its handle for the length of the call: a call another
// thread is making on the handle ends on a context that is still there,
// which goes when that call ends; calls made after the close are refused
// as for a handle that was never open.
int32_t ApiDisable(DriverApiHandle handle);
// Negotiates the active version: the installed version, or the version
// the record asks for (an i32 at offset 4) when that is lower; fixes the
// handle's bitmap length. 1; 0 for a handle not open or a null record.
int32_t ApiInit(DriverApiHandle handle, const void* record);
// Capability id 0: the status-id bitmap (its length; filled when a buffer
// is given); other ids through DispatchGetCaps when supported, else 0. -1
// for a handle not open.
int32_t ApiGetCaps(DriverApiHandle handle, uint32_t id, void* buffer);
// Status set and read: -1 for a handle not open; error 2 and -1 for an id
// not supported; then the status engine.
int32_t ApiSetStatus(DriverApiHandle handle, int32_t id, void* record, uint8_t* changed, int32_t mode);
int32_t ApiGetStatus(DriverApiHandle handle, int32_t id, void* record, uint32_t version);
// The DEVMODE export and the quality-data snapshot, on the handle's
// context with its printer open: -1 (0 for the quality data) for a handle
// not open; error 100 and -1 when the printer does not open.
int32_t ApiGetDevmode(DriverApiHandle handle, uint32_t flags, uint8_t* buffer);
int32_t ApiGetDevmodeEx(DriverApiHandle handle, uint32_t flags, uint8_t* buffer, const uint8_t* source);
int32_t ApiSaveQualityData(DriverApiHandle handle);
int32_t ApiRestoreQualityData(DriverApiHandle handle);
// The handle's last error; -1 for a handle not open, at API versions 8 and
// below, and without a session block.
int32_t ApiGetLastError(DriverApiHandle handle);

// ---------------------------------------------------------------- frame operations

// The driver ini of the printer: the model's driver data ini name when it
// is drive-qualified, else in the folder of the printer's driver file.
// False, with an empty buffer, without a printer or when it does not fit.
bool GetPrinterIniPath(HANDLE printer, WCHAR* buffer, size_t capacity);
// "TQDXAPIVer" of the named printer's driver ini; -1 without printer, ini
// or key.
int32_t ReadDriverApiVersion(const WCHAR* name);

// Rebuilds both supported-id bitmaps for `version`: an id is supported
// when its row exists at the version's limits, is enabled, and this build
// implements it.
void BuildApiSupportBitmaps(int32_t version);
// Kind 0 capabilities (the listed ids always), kind 1 status items: the
// id's bit in the supported-id bitmap; ids outside 1..512 never.
int32_t IsApiIdSupported(int32_t kind, uint32_t id);

// Opens a handle for the printer (steps: printer, its DEVMODE, a context
// of mode 0x200000, the session block with its matrix, snapshot and
// chapter table, the quality-set slot 128 and stamp slot 256 of the
// settings ini, the preset control's rule node, the load-share rows); the
// handle, or 0 with everything undone.
DriverApiHandle EnableDriverApi(const char* name);
// Closes the handle; its session block and context are freed now, or when
// the last call that holds the handle ends. 1.
int32_t DisableDriverApi(DriverApiHandle handle);
// Frees the context's session block and releases the context, with every
// parked context (what closing a handle does to its context).
void ReleaseApiContext(DriverContext* context);

// Stores the code as the handle's last error: 1; 0 for a handle not open,
// at API versions 8 and below, or without a session block.
int32_t SetApiLastError(DriverApiHandle handle, int32_t code);

// The capability's row, gates and handler, with the context's printer open
// around the handler; the previous last error survives a handler that
// does not fail.
int32_t DispatchGetCaps(DriverApiHandle handle, uint32_t id, void* buffer);
// The status-id bitmap of the handle: its length (32 or 64 bytes, the
// handle's own), and when `buffer` is given the bit of every supported
// status id of the active version's limits within that length.
int32_t GetCapsBitmap(DriverContext* context, uint8_t* buffer);

// Opens the printer named in the context's state (with `defaults`, or
// none) and makes it the context's printer; 1, or 0 without context, state
// or name or when the open fails. While an export of the same handle has
// the printer open, a nested call reuses that printer instead.
int32_t OpenContextPrinter(DriverContext* context, HANDLE* printer, PRINTER_DEFAULTSW* defaults);
// Ends one OpenContextPrinter: the printer closes when the outermost call
// ends.
void CloseContextPrinter(DriverContext* context, HANDLE printer);

// For each load-share row whose tdmLoadShare value the rules do not
// disable, the handle's available flag := 1.
void RefreshLoadShareRows(DriverContext* context);
// tdmOSKind from the platform: 2 from Windows 2000 on, 1 on an earlier NT;
// on the 9x platform 3 (Windows 98 and Me) or 0.
void SelectOsKind(DriverContext* context);
// Not the 9x platform and tdmTSE set: a shared (terminal-server) session.
int32_t IsSharedEnvironmentContext(DriverContext* context);
