// The driver's registry key, the work folder that printer data names, and
// the help-file name kept in printer data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"

// The driver's key below HKLM.
inline constexpr char16_t kDriverRegistryKey[] = u"SOFTWARE\\ORVEX\\TqdxDrv";

// 1 when the key opens and the value is read into the buffer (size in
// bytes), else 0.
int32_t ReadDriverRegistryValue(const WCHAR* value_name, void* buffer, DWORD size);

// The folder that a REG_SZ printer-data value names: a leading
// "%SYSTEMROOT%" becomes the Windows directory, and the folder must exist
// and gets "\_tqdx" appended; a leading "%USERPROFILE%" stands for the
// per-user data folder, taken as it is. 1 resolved (the destination, when
// given, receives the folder when it is shorter than the capacity), 0 when
// the value is missing, empty, too long or names no folder, -1 when memory
// runs out or the per-user folder cannot be found.
int32_t ResolveWorkFolder(HANDLE printer, const WCHAR* value_name, WCHAR* destination, size_t capacity);

// 1 when the printer data "HelpFileName" is read into the buffer (size in
// bytes); 0 without a buffer or size.
int32_t ReadHelpFileNameValue(WCHAR* buffer, DWORD size, DriverContext* context);
int32_t ReadPrinterHelpFileNameValue(WCHAR* buffer, DWORD size, HANDLE printer);
