// What the interface DLL does for the rest of the printer package when a
// printer is installed or its driver changes: it registers the model in the
// model database "ovrdb.ini" of the system directory (which tells other
// programs of the package which DLLs serve a model), runs the expansion
// programs of the driver data ini's "Expand File" section, and keeps the
// administrator's locked default settings in the settings ini and in printer
// data in step. Also the copy of the printer-information key between inis.
//
// The database keys of the model come from the driver data ini
// (model_database_keys.h): the model's one key of "Models", or one key per
// "Models<n>" section, in which case only those are registered. Each
// database section gets "LoadDll" and "Version" from "LoadDll32" and
// "Version32" of the same section of the model's installer ini, and
// "ResDll": the model's resource DLL (one key) or "ResDll" of the same
// section of the driver data ini ("Models<n>"). Empty values are not written,
// so an older value stays; a model without a resource-DLL name is not
// registered at all.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "platform/win32.h"

// The longest an "Expand File" program is waited for. A program that does
// not end by then is left running and the next one starts.
inline constexpr DWORD kExpandProgramWaitMs = 60000;
// Programs of one list ("SystemDir%d" or "DriverDir%d") that are looked at;
// a larger count runs the first ones.
inline constexpr int32_t kMaxExpandPrograms = 256;

// Writes the model's sections of the model database. 1, or 0 when the model
// has neither a "Models<n>" list nor a "Models" key (nothing is written).
int32_t RegisterModelInDatabase(DriverContext* context);

// Registers the model again when the database no longer holds what the
// installer ini and the driver data ini give (compared without regard to
// case), so an upgraded package corrects it. 1, or 0 when the model has no
// database key.
int32_t CheckModelDatabase(DriverContext* context);

// Runs the programs of the driver data ini's "Expand File" section, hidden,
// one after another: "SystemDir1" .. "SystemDir<SystemDirfiles>" with the
// system directory as working folder, then "DriverDir1" ..
// "DriverDir<DriverDirfiles>" with the driver directory. Each names a
// program file below the driver directory: a name with "..", ":" or a
// leading "\" or "/", one that was cut or does not fit a path, is skipped,
// as is a program that does not start. Each is waited for at most
// kExpandProgramWaitMs; callers that hold DriverMutex hold it meanwhile.
void RunExpandPrograms(DriverContext* context);


// Copies key "ORVEXINFO" of section "PrinterInformation" from the source
// ini into the target, also an empty one. 1, 0 when memory runs out or the
// value is larger than a section copy takes.
int32_t CopyPrinterInformationKey(const WCHAR* target_ini, const WCHAR* source_ini);
