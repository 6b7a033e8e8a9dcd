// The constraint API's answers that take a printer name instead of a
// handle: the path of the printer's settings ini and its default DEVMODE in
// the 8-bit form. Neither keeps anything between calls.
#pragma once

#include <cstddef>
#include <cstdint>

// The 8-bit DEVMODE: the public part with 32-byte name fields (156 bytes)
// and the driver's private part after it.
inline constexpr uint16_t kAnsiDevmodePublicSize = 156;
inline constexpr size_t kAnsiDeviceNameOffset = 0;
inline constexpr size_t kAnsiNameBytes = 32;
inline constexpr size_t kAnsiSpecVersionOffset = 32;
inline constexpr size_t kAnsiSizeOffset = 36;
inline constexpr size_t kAnsiDriverExtraOffset = 38;
inline constexpr size_t kAnsiFormNameOffset = 70;
inline constexpr size_t kAnsiLogPixelsOffset = 102;
// The wide DEVMODE is longer by the two name fields' second halves.
inline constexpr uint16_t kWideToAnsiShrink = 64;

// The path of the printer's settings ini in the ANSI code page: in the
// per-user data folder when the printer runs in a shared (terminal-server)
// environment, else under the data root. `*needed` (when given) receives
// the path length + 1 (0 for an empty path); a null buffer counts as 0
// bytes. 0, 1 when the buffer is smaller than that, -1 for a null or too
// long name, a printer that does not open or a path that cannot be built
// or converted.
int32_t GetExcIniFileName(const char* printer_name, int32_t buffer_size, char* buffer, int32_t* needed);

// The printer's default DEVMODE (as the settings API's DEVMODE export with
// flag 1 gives it) in the 8-bit form: 1172 bytes. `*needed` (when given)
// receives 1172 first; a null buffer or one smaller than that gives 1.
// Flags other than 1 give -1, as do a null or too long name, a printer
// that does not open, a context that does not open or memory that runs
// out. The device name is the caller's printer name cut to 31 bytes, the
// form name is converted to the ANSI code page, both never splitting a
// character.
int32_t GetExcDriverDevmode(const char* printer_name, int32_t flags, int32_t buffer_size, void* buffer,
                            int32_t* needed);

// The 8-bit form of a wide DEVMODE of the driver (GetDevmodeSize bytes)
// into `ansi` (GetDevmodeSize - 64 bytes); `device_name` becomes its
// device name.
void ConvertDevmodeToAnsi(const uint8_t* wide, const char* device_name, uint8_t* ansi);
