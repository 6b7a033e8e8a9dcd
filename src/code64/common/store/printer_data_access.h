// The small access functions through which the driver reads and writes
// printer data and its machine-wide registry key, and the printer-wide
// values with rules of their own: the per-user and per-model function
// switches read at load time, the administrator lock values (the values that
// locked settings are held at), the lock default DEVMODE and the list of
// custom paper types.
//
// Every reader leaves its output untouched when it fails; no function shows
// a message or logs a value it reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
// The driver key's reader and the work-folder resolution live with the
// driver's other registry values.
#include "code64/common/core/registry_values.h"

// ---------------------------------------------------------------- printer data

// 1 when buffer, size and name are given and GetPrinterDataW reads the value
// (a value shorter than the buffer fills its first bytes; a longer one
// fails); 0 otherwise, with the buffer untouched.
int32_t GetPrinterDataValue(HANDLE printer, void* buffer, DWORD size, const WCHAR* value_name);
// The same, also answering the number of bytes read and the value's
// registry type (either output may be null).
int32_t GetPrinterDataValueEx(HANDLE printer, void* buffer, DWORD size, const WCHAR* value_name, DWORD* read,
                              DWORD* type);
// The size in bytes and the type of a stored value; 0 when it is missing.
int32_t QueryPrinterDataValue(HANDLE printer, const WCHAR* value_name, DWORD* size, DWORD* type);

// Writers: 1 on success; 0 without data, size or name, or when
// SetPrinterDataW fails. SetPrinterDataValue writes REG_BINARY,
// SetPrinterDataString REG_SZ.
int32_t SetPrinterDataValue(HANDLE printer, const void* data, DWORD size, const WCHAR* value_name);
int32_t SetPrinterDataTyped(HANDLE printer, const void* data, DWORD size, DWORD type, const WCHAR* value_name);
int32_t SetPrinterDataString(HANDLE printer, const WCHAR* text, DWORD byte_count, const WCHAR* value_name);
// 1 when the value was deleted, 0 when it is missing or cannot be deleted.
int32_t DeletePrinterDataValue(HANDLE printer, const WCHAR* value_name);

// "AuthenticationMode" / "UserCustomizePopup", 4 bytes each.
int32_t ReadAuthenticationMode(HANDLE printer, DWORD* value);
int32_t ReadUserCustomizePopup(HANDLE printer, DWORD* value);

// ---------------------------------------------------------------- driver registry key

// Creates the driver key below HKLM when missing and writes the value as
// REG_SZ (`byte_count` bytes of `text`, its terminator included); 1 on
// success.
int32_t WriteDriverRegistryString(const WCHAR* value_name, const WCHAR* text, DWORD byte_count);

// ---------------------------------------------------------------- switches

// HKCU key of the per-user settings switch and its value "Enabled".
inline constexpr char16_t kUserSettingsKey[] = u"SOFTWARE\\ORVEX\\DRIVER\\SETTINGS";

// Items wdmSpecial1-16: Function1-16 of the user-information file for the
// model's function features, 0 for the others and for every switch from
// the one at which the file or its section could not be determined.
void LoadUserFunctionSwitches(DriverContext* context);
// The user-information file the switches come from, as the driver data ini
// names it for the printer; false (an empty path) when it names none.
bool GetUserInformationFilePath(DriverContext* context, WCHAR* path, size_t capacity);
// With model feature 1: item wdmSpecial2 := ReadUserSettingsEnabled's value.
void LoadUserSettingsSwitch(DriverContext* context);
// "Enabled" (4 bytes) of the HKCU key: stored 1 gives 2, 0 gives 1, any
// other value 0; answers 1 when the value was read. A missing key or value,
// or one that is not 4 bytes, leaves *value 0 and answers 0.
int32_t ReadUserSettingsEnabled(DWORD* value);
// Items wdmPrnInfoFuncSupport0-7 and wdmPrnInfoFunc0-7 from the driver
// data ini; all 0 when its path is not drive-qualified.
void LoadPrnInfoFunctions(DriverContext* context);

// ---------------------------------------------------------------- locks

// The lock values of the locked settings, loaded only under their lock bits;
// the first missing value ends the walk with 0. A complete walk runs
// extension action 312 and answers 1.
int32_t LoadLockData(HANDLE printer, DriverContext* context);
// Writes the same values from the settings' current values; 0 at the first
// failed write.
int32_t SaveLockData(HANDLE printer, DriverContext* context);
// "LockDefaultData": the context's default-section DEVMODE copy, exactly
// kPrivateDevmodeSize bytes. 0 without a copy, for a missing value or one
// of another size. The font-list fields of the copy are never carried: they
// identify buffers of one process only.
int32_t ReadLockDefaultData(HANDLE printer, DriverContext* context);
int32_t WriteLockDefaultData(HANDLE printer, DriverContext* context);
// Item 10418 reads "tdmLock000InfoBit", item 10426 "tdmLock001InfoBit" (1
// byte); any other item or no output: 0.
int32_t ReadLockInfoBitValue(HANDLE printer, uint8_t* value, ItemNumber item);

// ---------------------------------------------------------------- custom media

// One stored record of "CustomMediaData": u32 quota, u32 name character
// set, 260 bytes of 8-bit name, little-endian.
inline constexpr uint32_t kCustomMediaRecordBytes = 268;
inline constexpr uint32_t kCustomMediaNameBytes = 260;

// wdmCustomMediaDataNum := wdmCustomMediaMaxNum; every row's quota 1, name
// empty, character set 0.
void ResetCustomMediaItems(DriverContext* context);
// Reset, then the stored records; never more records than the stored
// count, wdmCustomMediaMaxNum, the custom-media table and the stored value
// hold. Any failure leaves the reset values and answers 0.
int32_t LoadCustomMedia(HANDLE printer, DriverContext* context);
// "CustomMediaDataNum" (2 bytes) and wdmCustomMediaMaxNum records of
// "CustomMediaData" (at most one per row of the custom-media table).
int32_t SaveCustomMedia(HANDLE printer, DriverContext* context);
