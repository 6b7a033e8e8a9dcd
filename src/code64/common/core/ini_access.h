// Wrappers of the profile-string calls that every ini access of the driver
// goes through. Each copies the section name into a heap buffer of
// MAX_PATH characters and its terminator (a longer name is cut) and turns
// "[" and "]" into ",", so a printer name can name a section. The wrappers
// do not take DriverMutex; their callers do.
#pragma once

#include <cstdint>

#include "platform/win32.h"

// Replaces every "[" and "]" of the name by ",".
void SanitizeSectionName(WCHAR* name);

// GetPrivateProfileIntW; the default when memory runs out.
UINT ReadIniInt(const WCHAR* section, const WCHAR* key, INT default_value, const WCHAR* file);
// GetPrivateProfileStringW's length; when memory runs out the default (at
// most size - 1 characters) is copied and its length answered.
DWORD ReadIniString(const WCHAR* section, const WCHAR* key, const WCHAR* default_value, WCHAR* buffer, DWORD size,
                    const WCHAR* file);
// WritePrivateProfileStringW's result (a null value removes the key, a
// null key the section), then a flush of the file.
BOOL WriteIniString(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file);
// The same, keeping the file's last-write time (the file is created when
// missing).
BOOL WriteIniStringKeepTime(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* file);

// "DrvInstSet" of the printer's section of the installer ini: 1 when it is
// present (default 0x7FFF counts as absent) and not 0.
int32_t IsDrvInstSet(const WCHAR* installer_ini, const WCHAR* section);
// Writes "DrvInstSet" = the value in decimal; 1.
int32_t WriteDrvInstSet(const WCHAR* installer_ini, const WCHAR* section, int32_t value);
