// Small services of the constraint DLL's settings API: the write of the
// ini-class fields after a status changed them, the setting file's "qsr"
// path, the path and platform tests, the printer close, and the
// verification that accepts any record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// Stores the context's storage-class-3 fields (the chapter module's pass)
// in the settings ini; the store's result, 0 without a context.
int32_t SaveIniClassFields(DriverContext* context);

// The setting file's "qsr" path: the printer's data folder (or the shared
// data root), "\", the file-name part of `name` with its extension
// replaced by "qsr", into `destination` (`size` characters). 1 when built;
// 0, and an empty destination when there is one, for a missing pointer, an
// empty name, no folder or a path that does not fit.
int32_t MakeQsrFilePath(WCHAR* destination, const WCHAR* name, size_t size, DriverContext* context);

// 1 when the second and third characters are ':' and '\' ("C:\...") or the
// first two are '\' ("\\server\..."); 0 otherwise and for a null path. A
// path shorter than that is never read past its terminator.
int32_t IsAbsolutePath(const WCHAR* path);

// 1 on the Windows 9x platform with a minor version other than 0 (Windows
// 98 and Me); 0 otherwise and when the version cannot be read.
int32_t IsWin98Platform();

// ClosePrinter's result.
BOOL ClosePrinterHandle(HANDLE printer);

// The verification of the statuses whose set leaves nothing to compare:
// always 1 (the set is accepted as it stands).
int32_t AcceptAnyStatus(DriverContext* context, int32_t status_id, void* record, uint8_t* changed, int32_t mode);
