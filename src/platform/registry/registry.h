// The registry of the stand-in platform: keys and typed values kept below
// the machine root, one folder per key and one value file per key, shared by
// every process of the machine. Every call is atomic across processes.
//
// Names of keys and values compare case-insensitively and keep the spelling
// they were created with. HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE
// "Software\Classes". The functions return Win32 error codes: ERROR_SUCCESS,
// ERROR_FILE_NOT_FOUND for a missing key or value, ERROR_MORE_DATA for a short
// buffer, ERROR_INVALID_HANDLE for a handle that is not a key,
// ERROR_KEY_DELETED for a key deleted while it was open, ERROR_ACCESS_DENIED
// for an operation the handle's access does not allow.
#pragma once

#include "platform/base/types.h"

// Predefined keys; valid without opening, closing them does nothing.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_QWORD_LITTLE_ENDIAN = 11;

// Access rights of key handles.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Options and dispositions of RegCreateKeyExW.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

extern "C" {

// Opens an existing key below `key` ("a\b\c"). A null or empty sub key opens
// a new handle to `key` itself. KEY_WOW64_* bits are accepted and ignored;
// generic rights and MAXIMUM_ALLOWED map to the key rights.
TQDX_PLATFORM_API LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM access, PHKEY result);
// RegOpenKeyExW with full access; a null or empty sub key returns `key` itself.
TQDX_PLATFORM_API LONG RegOpenKeyW(HKEY key, LPCWSTR sub_key, PHKEY result);

// Opens a key, creating it and any missing parent first. `disposition`
// (optional) tells whether the key was created or existed already. Creating
// needs KEY_CREATE_SUB_KEY on `key`. The class and security are ignored.
TQDX_PLATFORM_API LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR key_class, DWORD options,
                                       REGSAM access, const SECURITY_ATTRIBUTES* security, PHKEY result,
                                       LPDWORD disposition);
// RegCreateKeyExW with full access; a null or empty sub key returns `key` itself.
TQDX_PLATFORM_API LONG RegCreateKeyW(HKEY key, LPCWSTR sub_key, PHKEY result);

TQDX_PLATFORM_API LONG RegCloseKey(HKEY key);

// Reads a value (null or empty name: the key's default value). With a null
// data pointer only the type and the size are reported. A buffer shorter than
// the value gives ERROR_MORE_DATA with *data_size set to the size needed.
TQDX_PLATFORM_API LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                        LPDWORD data_size);

// Writes a value of any type with the bytes given (strings should include
// their terminator, as on Windows).
TQDX_PLATFORM_API LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                                      DWORD data_size);

TQDX_PLATFORM_API LONG RegDeleteValueW(HKEY key, LPCWSTR value_name);

// Deletes a key that has no sub keys (ERROR_ACCESS_DENIED otherwise); an empty
// sub key deletes `key` itself. Handles still open on it then answer
// ERROR_KEY_DELETED.
TQDX_PLATFORM_API LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key);

// Sub keys in the order of their upper-cased names. *name_size is the buffer
// size in characters on entry and the name's length without the terminator
// on return; a short buffer gives ERROR_MORE_DATA; past the end
// ERROR_NO_MORE_ITEMS. The class is always empty; the time is the key's
// last change.
TQDX_PLATFORM_API LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD reserved,
                                     LPWSTR key_class, LPDWORD class_size, FILETIME* last_write_time);

// Values in the order they were first written; sizes as for RegEnumKeyExW and
// RegQueryValueExW.
TQDX_PLATFORM_API LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR value_name, LPDWORD value_name_size,
                                     LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD data_size);

// Counts and longest names (characters, without terminator) and data (bytes)
// of a key; every output is optional.
TQDX_PLATFORM_API LONG RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_size, LPDWORD reserved,
                                        LPDWORD sub_keys, LPDWORD max_sub_key_length, LPDWORD max_class_length,
                                        LPDWORD values, LPDWORD max_value_name_length, LPDWORD max_value_length,
                                        LPDWORD security_descriptor_size, FILETIME* last_write_time);

}  // extern "C"
