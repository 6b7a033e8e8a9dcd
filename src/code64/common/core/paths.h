// Folders and paths of the driver: the data root, the per-user data folder,
// the profile folder, the driver directory, the paths and names a context
// caches in its state block, the path builders and the parts of file names.
//
// Every path is a wide text of at most MAX_PATH characters with its
// terminator. Builders that take a capacity empty their buffer when the
// result does not fit; those without one write into buffers of MAX_PATH
// characters under the same rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/language_services.h"

// ---------------------------------------------------------------- folders

// The data root, chosen in this order: for a printer reached through a
// server, the folder that the printer data "_TQDXDirectoryClient" names
// (ResolveWorkFolder); the registry value "_TQDXDirectory" under HKLM
// "SOFTWARE\ORVEX\TqdxDrv" when present and not empty; the system drive's
// root followed by "_tqdx". Answers the folder's length, or 0 with the
// buffer emptied when it does not fit.
int32_t GetConfiguredDataRoot(WCHAR* buffer, size_t capacity, DriverContext* context);
// The same choice with the remote test made on a printer handle, or on the
// server name of a PRINTER_INFO_2.
int32_t GetConfiguredDataRootByHandle(WCHAR* buffer, size_t capacity, HANDLE printer);
int32_t GetConfiguredDataRootFromInfo(WCHAR* buffer, size_t capacity, HANDLE printer, const PRINTER_INFO_2W* info);
// The configured data root on Windows 2000 and later, the system directory
// before; the folder's length or 0.
int32_t GetDataRootFolder(WCHAR* buffer, size_t capacity, DriverContext* context);
int32_t GetDataRootFolderByHandle(WCHAR* buffer, size_t capacity, HANDLE printer);

// The per-user data folder: above version 5 the known folder
// LocalAppDataLow followed by "\_tqdx"; on version 5 the profile folder
// followed by "\_tqdx"; before, the system directory followed by
// "\orvex\_tqdx\" and the last component of the profile folder.
bool GetUserDataFolder(WCHAR* buffer, size_t capacity);
// The profile folder of the thread's token, or of the process's when the
// thread has none (UserEnv.dll loaded by name). The printer is not used.
bool GetProfileFolder(WCHAR* buffer, size_t capacity, HANDLE printer);
// The same, falling back to the printer's data root.
bool GetProfileFolderOrDataRoot(WCHAR* buffer, size_t capacity, HANDLE printer);
// The folder of the context's settings-ini path once that is drive-qualified,
// else the per-user data folder.
bool GetPrinterDataFolder(DriverContext* context, WCHAR* buffer, size_t capacity);

// The driver directory with its trailing "\": the folder of pDriverPath of
// the printer's DRIVER_INFO_3, else the system directory followed by
// "\spool\drivers\w32x86\2\". The context form caches it in the state.
const WCHAR* GetDriverDirectory(DriverContext* context);
bool GetDriverDirectoryForPrinter(HANDLE printer, WCHAR* buffer, size_t capacity);

// The system directory (the context is not used).
bool GetSystemFolder(WCHAR* buffer, size_t capacity, DriverContext* context = nullptr);

// ---------------------------------------------------------------- path builders

// Each answers the buffer, empty when the result does not fit.
WCHAR* BuildDataRootPath(WCHAR* buffer, size_t capacity, const WCHAR* name, DriverContext* context);
WCHAR* BuildDataRootPathForPrinter(WCHAR* buffer, size_t capacity, const WCHAR* name, HANDLE printer);
WCHAR* BuildWindowsDirPath(WCHAR* buffer, size_t capacity, const WCHAR* name);
WCHAR* BuildSystemDirPath(WCHAR* buffer, size_t capacity, const WCHAR* name);
// Driver directory + name (the directory ends in "\").
WCHAR* BuildDriverDirPath(WCHAR* buffer, size_t capacity, const WCHAR* name, HANDLE printer);
// The same over the context's cached driver directory (GetDriverDirectory),
// so that a context asks the spooler for its driver once; a context without
// a state asks for its printer's.
WCHAR* BuildContextDriverDirPath(WCHAR* buffer, size_t capacity, const WCHAR* name, DriverContext* context);
WCHAR* BuildUserDataPath(WCHAR* buffer, size_t capacity, const WCHAR* name, HANDLE printer);
// A name that begins with n "..\" (n >= 1): the system directory cut after
// its n-th "\" from the end, then the rest of the name. Empty without a
// leading "..\", with more "..\" than folders, or when it does not fit.
WCHAR* BuildSystemRelativePath(WCHAR* buffer, size_t capacity, const WCHAR* name);

// The settings-ini path without a context: mode 1 in the per-user data
// folder, else in the printer's data root.
bool BuildSettingsIniPath(WCHAR* buffer, size_t capacity, int32_t mode, HANDLE printer);
bool BuildSettingsIniPathFromInfo(WCHAR* buffer, size_t capacity, int32_t mode, HANDLE printer,
                                  const PRINTER_INFO_2W* info);
// Driver directory + name, in the caller's buffer of MAX_PATH characters.
bool BuildDriverFilePath(HANDLE printer, WCHAR* buffer, const WCHAR* name);
// The driver data ini path of the model without a context.
bool CopyDriverDataFilePath(HANDLE printer, WCHAR* buffer, size_t capacity);

// The data root (outside a shared environment, or while a DEVMODE
// conversion runs) or the printer data folder, "\", the file's name with
// the extension "qsr".
bool BuildQsrFilePath(WCHAR* buffer, const WCHAR* file, size_t capacity, DriverContext* context);
// The path with the extension "qsq".
bool BuildQsqFilePath(WCHAR* buffer, const WCHAR* path, size_t capacity = MAX_PATH);

// ---------------------------------------------------------------- context paths

// The settings ini: the model's name when drive-qualified; else in a shared
// environment outside a DEVMODE conversion the printer data folder, else
// the data root; then "\" and the name. Cached once drive-qualified; the
// bare name when no folder is found.
const WCHAR* GetSettingsIniPath(DriverContext* context);
// The driver data ini (cached), the installer ini of the driver directory
// (cached) and the system directory's "TQDX.ini" (cached).
const WCHAR* GetDriverDataFilePath(DriverContext* context);
const WCHAR* GetInstallIniPath(DriverContext* context);
const WCHAR* GetSystemInstallIniPath(DriverContext* context);

// Paths in the state's scratch text, overwritten by the next of these calls
// and by resource-string loads; callers copy what they keep. Empty on
// failure.
const WCHAR* GetDriverFilePath(DriverContext* context, const WCHAR* name);
// Driver directory + UIResDLLName with the two letters before its extension
// replaced by the code of the language in tdmLanguageID (GetLanguageCode);
// the neutral form sets the characters 8, 6 and 5 places before the end of
// the path to "C", "X" and "X". Empty unless UIResDLLName is a bare name of
// a base of at least four characters, one "." and a three-letter extension.
const WCHAR* GetResourceDllPath(DriverContext* context);
const WCHAR* GetNeutralResourceDllPath(DriverContext* context);
bool BuildResourceDllPath(DriverContext* context, WCHAR* buffer, size_t capacity);
bool BuildNeutralResourceDllPath(DriverContext* context, WCHAR* buffer, size_t capacity);
// The two letters before the extension of the language resource DLL are
// J and P in either case.
bool IsJapaneseResourceDll(DriverContext* context);
// Driver directory + the printer data "HelpFileName"; without it the
// language resource DLL path with its last three characters replaced by
// "chm" (HTML help) or "hlp".
const WCHAR* GetHelpFilePath(DriverContext* context);

// Rewrites a path that begins with "%SYSTEMDRIVE%" or "%SYSTEMROOT%" (any
// case) in place with the system drive or the Windows directory; 1 for a
// drive-qualified or rewritten path, 0 for any other (left unchanged) and
// when memory runs out.
int32_t ExpandSystemPathPrefix(WCHAR* path, size_t capacity, DriverContext* context);

// ---------------------------------------------------------------- names

// The printer name, taken once from PRINTER_INFO_2 (which also fills the
// printer-info cache).
const WCHAR* GetPrinterName(DriverContext* context);
// pPrinterName copied when it is shorter than the capacity.
bool CopyPrinterName(HANDLE printer, WCHAR* buffer, size_t capacity);
bool CopyPrinterNameFromInfo(const PRINTER_INFO_2W* info, WCHAR* buffer, size_t capacity);
// The model name: pDriverName of the printer, else the model block's
// fallback name; cached in the state.
const WCHAR* GetModelName(DriverContext* context);
bool CopyModelName(HANDLE printer, WCHAR* buffer, size_t capacity);

// The two-letter code of the UI language (GetLanguageCode, language
// services), copied into the state once and then answered from there.
const WCHAR* GetContextLanguageCode(DriverContext* context);

// The two-letter language code of the help file: for a context of kind 1
// from the installed driver's help file, for other kinds from the
// printer-data value "HelpFileName"; "us" when there is none. Cached.
const WCHAR* GetHelpLanguageCode(DriverContext* context);
// The two letters before the extension of a file name, or false.
bool LanguageCodeBeforeExtension(const WCHAR* file_name, WCHAR code[3]);

// Ini section names.
const WCHAR* GetPrinterSectionName(DriverContext* context);
const WCHAR* GetPreferenceSectionName(DriverContext* context);
const WCHAR* GetLanguageSection(DriverContext* context);
const WCHAR* GetLanguageSectionAlias(DriverContext* context);
const WCHAR* GetLanguageSectionDirect(DriverContext* context);
bool CopyPrinterSectionName(HANDLE printer, WCHAR* buffer, size_t capacity);
const WCHAR* GetBatchInstallDoneKey();

// ---------------------------------------------------------------- file-name parts

// The path has a ":" as its second character (a drive letter and ":" such
// as "C:\..."); false for a null or empty path.
bool IsDriveQualifiedPath(const WCHAR* path);

// The text after the last "\" (the whole text when there is none).
const WCHAR* FindFileNamePart(const WCHAR* path);
// The text after the last "." of the file-name part and its length; with
// no "." the file-name part and 0.
const WCHAR* FindFileExtension(const WCHAR* path, size_t* length);
// The file-name part and the number of its characters before its first ".".
const WCHAR* FindFileStem(const WCHAR* path, size_t* length);
// The stem is not empty and the extension has 1 to 3 characters.
bool HasShortFileExtension(const WCHAR* path);
bool IsShortExtensionName(const WCHAR* path);
// A copy of the path with the text after the last "." of its file-name part
// replaced by the extension ("." and the extension appended when the name
// has none); false, and an empty buffer, for an empty path or a result that
// does not fit.
bool ReplaceFileExtension(WCHAR* buffer, const WCHAR* path, const WCHAR* extension, size_t capacity = MAX_PATH);
