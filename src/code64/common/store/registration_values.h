// The driver's registration values: the printer-data values that record
// which files make up the driver and under which name the printer was set
// up, the machine-wide print-log settings, and the switch that lets device
// settings be saved from the document sheet. Other DLLs and companion
// programs read these values back.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// The output library that the spooler loads in user mode, recorded under
// "SPLUserModePrinterDriver".
inline constexpr char16_t kOutputLibraryFileName[] = u"tqdxres.DLL";

inline constexpr char16_t kPrintLogKey[] = u"Software\\ORVEX\\PrintLog";
inline constexpr char16_t kCustomSetupKey[] = u"Software\\ORVEX\\TqdxDrvCustomSetup";
inline constexpr DWORD kDefaultMaxLogFileSize = 64;
// "TQDXPrinterName" is read into 522 bytes (261 characters).
inline constexpr DWORD kRecordedPrinterNameChars = 261;

// ---------------------------------------------------------------- machine registry

// 1 when HKEY_LOCAL_MACHINE\subkey opens and the value is read into the
// buffer (size in bytes), else 0.
int32_t ReadMachineRegistryValue(const WCHAR* subkey, const WCHAR* value_name, void* buffer, DWORD size);
// 1 when the key opens or is created and the value is written, else 0.
int32_t WriteMachineRegistryValue(const WCHAR* subkey, const WCHAR* value_name, const void* data, DWORD size,
                                  DWORD type);

// ---------------------------------------------------------------- printer data

// "SPLUserModePrinterDriver" (the output library) and "DriverIniFileName"
// (the settings ini), both without their terminating NUL, then the
// graphics-DLL and ED file names; 1 when the first two writes succeeded.
int32_t WriteDriverFileValues(HANDLE printer, DriverContext* context);
// "DriverGRFileName": the file-name part of the driver's pDriverPath; 0
// when the driver information or the "\" is missing.
int32_t WriteGraphicsDllNameValue(DriverContext* context);
// "DriverEDFileName": key "DriverEDFileName" of section "DriversFileName"
// of the driver data ini, at most 25 characters, empty when missing.
int32_t WriteDriverEDFileValue(DriverContext* context);
// "Permission" as REG_DWORD: the probe of the caller's right to change
// printer data.
int32_t WritePermissionValue(HANDLE printer, const void* data, DWORD size);
// "TQDXPrinterName": the printer's current name.
int32_t WritePrinterNameValue(HANDLE printer);
// Reads "TQDXPrinterName" into the buffer (261 characters), or into the
// context's printer-name field when none is given; a longer value fails.
int32_t LoadPrinterNameValue(HANDLE printer, WCHAR* buffer, DriverContext* context);
int32_t ReadPrinterNameValue(HANDLE printer, WCHAR* buffer);
// "DriverName": the printer's driver name.
int32_t WriteDriverNameValue(HANDLE printer);

// The text after the last "\" of the driver's pHelpFile / pDriverPath into
// the destination of `capacity` characters; 0 when the driver information,
// the path or the "\" is missing, or the name does not fit.
int32_t GetDriverHelpFileName(void* reserved, WCHAR* destination, DWORD capacity, DriverContext* context);
int32_t GetDriverFileName(void* reserved, WCHAR* destination, DWORD capacity, DriverContext* context);
// "HelpFileName": the file-name part of the driver's help file.
int32_t WriteHelpFileNameValue(DriverContext* context);

// ---------------------------------------------------------------- print log

// "LogFileDirectory" is set to the Windows directory followed by
// "\temp\PrintLog" when it is missing or empty, and "MaxLogFileSize" to 64
// when it is missing; present values are left alone. 1, 0 when memory runs
// out.
int32_t EnsurePrintLogSettings(DriverContext* context);
// EnsurePrintLogSettings, then with a non-zero flag the printer data
// "LogFileName": the graphics DLL's file name cut after its last "." with
// "log" appended ("log" alone for a name without "."). 1, or 0 when the
// driver information is missing, memory runs out or the write fails.
int32_t SetupPrintLogName(int32_t flag, DriverContext* context);

// ---------------------------------------------------------------- switches

// 1 when "SaveDeviceSetup" reads as a 16-bit 1 in its first two bytes (a
// REG_DWORD 1; the text "1" does not count).
int32_t IsSaveDeviceSetupEnabled(DriverContext* context);
