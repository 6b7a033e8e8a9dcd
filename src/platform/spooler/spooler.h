// The print spooler of the stand-in platform: printers, their printer data,
// printer drivers and the driver directory, persisted below the machine
// root so that every process of the machine sees the same spooler.
//
// Information blocks (GetPrinterW, GetPrinterDriverW, EnumPrintersW) are one
// caller buffer: the structure (or array of structures) first, then the
// DEVMODE and strings the structure points at. A buffer that is null or
// too small fails with ERROR_INSUFFICIENT_BUFFER and the size in *needed.
#pragma once

#include "platform/base/types.h"
#include "platform/spooler/impersonation.h"

extern "C" {

// Access rights of printer and server handles.
constexpr ACCESS_MASK SERVER_ACCESS_ADMINISTER = 0x00000001;
constexpr ACCESS_MASK SERVER_ACCESS_ENUMERATE = 0x00000002;
constexpr ACCESS_MASK PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr ACCESS_MASK PRINTER_ACCESS_USE = 0x00000008;
constexpr ACCESS_MASK PRINTER_ACCESS_MANAGE_LIMITED = 0x00000040;
constexpr ACCESS_MASK PRINTER_ALL_ACCESS = 0x000F000C;  // standard rights required | administer | use
constexpr ACCESS_MASK PRINTER_READ = 0x00020008;        // read control | use
constexpr ACCESS_MASK PRINTER_WRITE = 0x00020008;
constexpr ACCESS_MASK PRINTER_EXECUTE = 0x00020008;

// EnumPrintersW flags.
constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;
constexpr DWORD PRINTER_ENUM_REMOTE = 0x00000010;
constexpr DWORD PRINTER_ENUM_SHARED = 0x00000020;
constexpr DWORD PRINTER_ENUM_NETWORK = 0x00000040;
constexpr DWORD PRINTER_ENUM_ICON8 = 0x00800000;  // PRINTER_INFO_1 Flags of a printer

// PRINTER_INFO_2 Attributes.
constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
constexpr DWORD PRINTER_ATTRIBUTE_HIDDEN = 0x00000020;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_DEVQ = 0x00000080;
constexpr DWORD PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS = 0x00000100;
constexpr DWORD PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST = 0x00000200;
constexpr DWORD PRINTER_ATTRIBUTE_WORK_OFFLINE = 0x00000400;
constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_BIDI = 0x00000800;
constexpr DWORD PRINTER_ATTRIBUTE_RAW_ONLY = 0x00001000;
constexpr DWORD PRINTER_ATTRIBUTE_PUBLISHED = 0x00002000;

// PRINTER_INFO_2 Status bits the stand-in keeps.
constexpr DWORD PRINTER_STATUS_PAUSED = 0x00000001;

// PRINTER_INFO_7W: publishing a printer in the directory service.
struct PRINTER_INFO_7W {
  LPWSTR pszObjectGUID;
  DWORD dwAction;
};
constexpr DWORD DSPRINT_PUBLISH = 0x00000001;
constexpr DWORD DSPRINT_UPDATE = 0x00000002;
constexpr DWORD DSPRINT_UNPUBLISH = 0x00000004;
constexpr DWORD DSPRINT_REPUBLISH = 0x00000008;

// SetPrinterW level 0 commands.
constexpr DWORD PRINTER_CONTROL_PAUSE = 1;
constexpr DWORD PRINTER_CONTROL_RESUME = 2;
constexpr DWORD PRINTER_CONTROL_PURGE = 3;

// AddPrinterDriverExW copy flags (accepted; the stand-in records the files
// and does not copy them).
constexpr DWORD APD_STRICT_UPGRADE = 0x00000001;
constexpr DWORD APD_STRICT_DOWNGRADE = 0x00000002;
constexpr DWORD APD_COPY_ALL_FILES = 0x00000004;
constexpr DWORD APD_COPY_NEW_FILES = 0x00000008;
constexpr DWORD APD_COPY_FROM_DIRECTORY = 0x00000010;

// Spooler error codes not kept with the common ones.
constexpr DWORD ERROR_UNKNOWN_PORT = 1796;
constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;

struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  DEVMODEW* pDevMode;
  ACCESS_MASK DesiredAccess;
};
using LPPRINTER_DEFAULTSW = PRINTER_DEFAULTSW*;

struct PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
};

struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  DEVMODEW* pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};

struct PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
};

struct DRIVER_INFO_1W {
  LPWSTR pName;
};

struct DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
};

struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // list of names, each NUL-terminated, ended by an empty one
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};

static_assert(sizeof(PRINTER_DEFAULTSW) == 24);
static_assert(sizeof(PRINTER_INFO_1W) == 32);
static_assert(sizeof(PRINTER_INFO_2W) == 136);
static_assert(offsetof(PRINTER_INFO_2W, pDevMode) == 56);
static_assert(offsetof(PRINTER_INFO_2W, Attributes) == 104);
static_assert(sizeof(PRINTER_INFO_4W) == 24);
static_assert(sizeof(DRIVER_INFO_2W) == 48);
static_assert(sizeof(DRIVER_INFO_3W) == 80);
static_assert(offsetof(DRIVER_INFO_3W, pDependentFiles) == 56);

// Drivers. pName (the server) must be null or empty: only the local server
// is served. A null environment is the local one ("Windows x64"). Level 2
// and 3 records are accepted; a file given as a bare name is recorded as a
// full path in the driver directory's version folder
// ("C:\Windows\system32\spool\drivers\x64\3\<file>"), a full path is kept.
// Adding a driver that exists replaces its record. Administrators only.
TQDX_PLATFORM_API BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
TQDX_PLATFORM_API BOOL AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
// Fails with ERROR_PRINTER_DRIVER_IN_USE while a printer uses the driver.
TQDX_PLATFORM_API BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName);
// Level 1: the environment's driver directory as a Windows path; cbBuf and
// *pcbNeeded in bytes including the terminator.
TQDX_PLATFORM_API BOOL GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level,
                                                  LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);

// Printers. AddPrinterW takes a PRINTER_INFO_2W and returns a handle with
// PRINTER_ALL_ACCESS, or null (ERROR_PRINTER_ALREADY_EXISTS,
// ERROR_UNKNOWN_PRINTER_DRIVER, ERROR_INVALID_PRINTER_NAME,
// ERROR_UNKNOWN_PORT, ERROR_ACCESS_DENIED for a non-administrator).
TQDX_PLATFORM_API HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
// Needs a handle opened with DELETE access (PRINTER_ALL_ACCESS has it).
TQDX_PLATFORM_API BOOL DeletePrinter(HANDLE hPrinter);
// PRINTER_ENUM_LOCAL (or PRINTER_ENUM_NAME with no name) lists the local
// printers ordered by name; PRINTER_ENUM_CONNECTIONS the connections ordered
// by name (after the local printers when both are asked for), as their
// handles show them; other sources are empty.
TQDX_PLATFORM_API BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                                     LPDWORD pcbNeeded, LPDWORD pcReturned);
// The handle gets pDefault->DesiredAccess (PRINTER_ACCESS_USE when there is
// none); administer rights asked by a caller without the administrator
// role fail with ERROR_ACCESS_DENIED. A print server's printer
// "\\SERVER\QUEUE" (see AddPrinterConnectionW) opens the queue of this
// machine as that server's printer.
TQDX_PLATFORM_API BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
TQDX_PLATFORM_API BOOL ClosePrinter(HANDLE hPrinter);
// Levels 1, 2 and 4. Through a print server's name the printer is the
// server's: its name is "\\SERVER\QUEUE", pServerName "\\SERVER", and
// PRINTER_ATTRIBUTE_NETWORK takes the place of PRINTER_ATTRIBUTE_LOCAL.
TQDX_PLATFORM_API BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 2 (administer access): port, share name, comment, location,
// separator file, print processor, data type, parameters, attributes,
// priorities and times; the DEVMODE is stored as given when one is passed;
// a new printer name renames the printer; a new driver must be installed.
// Level 0: command 0 does nothing; pause, resume and purge need administer
// access.
TQDX_PLATFORM_API BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
// Print-server connections. The machine root plays both the print server
// and its client: "\\SERVER\QUEUE" names the printer QUEUE of this machine
// as the server SERVER shares it (any server name of 1-63 characters a
// computer name may hold). A handle opened on such a name reaches the
// queue: its driver, DEVMODE, printer data and jobs are the queue's.
// Changes through it (printer data, SetPrinterW, DeletePrinter) need the
// handle's rights and an administrator caller (the impersonated client's
// identity when the thread impersonates), else ERROR_ACCESS_DENIED: the
// server's printer is read-only for users. AddPrinterConnectionW records a
// connection of the machine (every user's; adding one that exists
// succeeds), which EnumPrintersW with PRINTER_ENUM_CONNECTIONS lists; it
// fails with ERROR_INVALID_PRINTER_NAME for a name of another form or a
// queue that does not exist. DeletePrinterConnectionW removes it
// (ERROR_INVALID_PRINTER_NAME when there is no such connection). Neither
// needs the administrator role.
TQDX_PLATFORM_API BOOL AddPrinterConnectionW(LPWSTR pName);
TQDX_PLATFORM_API BOOL DeletePrinterConnectionW(LPWSTR pName);

// Levels 1, 2 and 3 for the printer's driver in the given environment (null:
// the local one).
TQDX_PLATFORM_API BOOL GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo,
                                         DWORD cbBuf, LPDWORD pcbNeeded);

// Change notifications. FindFirstPrinterChangeNotification arms a waitable
// handle on a printer handle (of an existing printer) for the kinds of
// change in fdwFilter; WaitForSingleObject answers WAIT_OBJECT_0 once such
// a change has happened since the notification was armed, and
// FindNextPrinterChangeNotification reports the kinds in *pdwChange (may be
// null) and arms it again. The stand-in counts the changes of every
// printer and driver of the machine, in every process, so a notification
// may report a change of another printer than its own: a caller re-reads
// what it keeps. Printer and driver changes only (other filter bits fail
// with ERROR_NOT_SUPPORTED); no options and no notify information
// (fdwOptions 0, pPrinterNotifyOptions null, *ppPrinterNotifyInfo set to
// null). A notification whose process has moved to another machine root
// stays signalled. Close it with FindClosePrinterChangeNotification before
// its printer handle.
constexpr DWORD PRINTER_CHANGE_ADD_PRINTER = 0x00000001;
constexpr DWORD PRINTER_CHANGE_SET_PRINTER = 0x00000002;
constexpr DWORD PRINTER_CHANGE_DELETE_PRINTER = 0x00000004;
constexpr DWORD PRINTER_CHANGE_FAILED_CONNECTION_PRINTER = 0x00000008;
constexpr DWORD PRINTER_CHANGE_PRINTER = 0x000000FF;
constexpr DWORD PRINTER_CHANGE_ADD_JOB = 0x00000100;
constexpr DWORD PRINTER_CHANGE_JOB = 0x0000FF00;
constexpr DWORD PRINTER_CHANGE_ADD_PRINTER_DRIVER = 0x10000000;
constexpr DWORD PRINTER_CHANGE_SET_PRINTER_DRIVER = 0x20000000;
constexpr DWORD PRINTER_CHANGE_DELETE_PRINTER_DRIVER = 0x40000000;
constexpr DWORD PRINTER_CHANGE_PRINTER_DRIVER = 0x70000000;
TQDX_PLATFORM_API HANDLE FindFirstPrinterChangeNotification(HANDLE hPrinter, DWORD fdwFilter, DWORD fdwOptions,
                                                            LPVOID pPrinterNotifyOptions);
TQDX_PLATFORM_API BOOL FindNextPrinterChangeNotification(HANDLE hChange, LPDWORD pdwChange, LPVOID pvReserved,
                                                         LPVOID* ppPrinterNotifyInfo);
TQDX_PLATFORM_API BOOL FindClosePrinterChangeNotification(HANDLE hChange);

// Printer data: named typed values of a printer, names case-insensitive.
// These return the error code instead of setting the last error.
// GetPrinterDataW: ERROR_SUCCESS and the bytes; ERROR_MORE_DATA with
// *pcbNeeded and nothing copied when nSize is short (a null pData is a size
// query); ERROR_FILE_NOT_FOUND for a missing value.
TQDX_PLATFORM_API DWORD GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                                        LPDWORD pcbNeeded);
// Needs administer access (ERROR_ACCESS_DENIED otherwise; through a
// connection also an administrator caller).
TQDX_PLATFORM_API DWORD SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
TQDX_PLATFORM_API DWORD DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);
// The value at dwIndex in stored order; ERROR_NO_MORE_ITEMS past the end;
// ERROR_MORE_DATA with both sizes set when either buffer is short. With
// cbValueName and cbData both 0 the call answers the largest name and data
// sizes of all values.
TQDX_PLATFORM_API DWORD EnumPrinterDataW(HANDLE hPrinter, DWORD dwIndex, LPWSTR pValueName, DWORD cbValueName,
                                         LPDWORD pcbValueName, LPDWORD pType, LPBYTE pData, DWORD cbData,
                                         LPDWORD pcbData);

// One value of EnumPrinterDataExW's block: its name (cbValueName bytes with
// the terminator), type and bytes, both pointing into the block.
struct PRINTER_ENUM_VALUESW {
  LPWSTR pValueName;
  DWORD cbValueName;
  DWORD dwType;
  LPBYTE pData;
  DWORD cbData;
};
// Every value of a key of the printer's data in one block: *pnEnumValues
// rows of PRINTER_ENUM_VALUESW in stored order, followed by their names and
// bytes. The values GetPrinterDataW reads are those of the key
// "PrinterDriverData" (any case); another key is ERROR_FILE_NOT_FOUND.
// ERROR_MORE_DATA with *pcbEnumValues set and nothing written when the
// block is short (a size query passes no block and a size of 0).
TQDX_PLATFORM_API DWORD EnumPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPBYTE pEnumValues, DWORD cbEnumValues,
                                           LPDWORD pcbEnumValues, LPDWORD pnEnumValues);

}  // extern "C"

namespace standin {

// Whether the calling process runs as an administrator or a plain user; it
// decides which printer rights OpenPrinterW grants. Default Administrator,
// put back by ResetPlatformState.
enum class CallerRole { Administrator, User };
TQDX_PLATFORM_API void SetCallerRole(CallerRole role);
TQDX_PLATFORM_API CallerRole GetCallerRole();

// Calls of this process that read or changed the spooler's state (printers,
// drivers, printer data, jobs, notifications being armed): each takes the
// spooler's lock once. Waiting on a change notification is not one. For
// tests that show a path does not reach the spooler.
TQDX_PLATFORM_API uint64_t SpoolerCallCount();

}  // namespace standin

// Print jobs. A document started on a printer handle is a job of that
// printer, kept below the printer's folder of the machine root, so every
// process of the machine sees the same queue; job ids increase per machine
// root from 1. The stand-in has no port: a job "prints" when its document
// ends. Its bytes then go to the output file the document named (when it
// named one), and the job leaves the queue unless the printer keeps printed
// jobs (PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS), where it stays with
// JOB_STATUS_PRINTED. A paused job or printer does not hold it back.
extern "C" {

// JOB_INFO Status bits.
constexpr DWORD JOB_STATUS_PAUSED = 0x00000001;
constexpr DWORD JOB_STATUS_ERROR = 0x00000002;
constexpr DWORD JOB_STATUS_DELETING = 0x00000004;
constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
constexpr DWORD JOB_STATUS_PRINTING = 0x00000010;
constexpr DWORD JOB_STATUS_OFFLINE = 0x00000020;
constexpr DWORD JOB_STATUS_PAPEROUT = 0x00000040;
constexpr DWORD JOB_STATUS_PRINTED = 0x00000080;
constexpr DWORD JOB_STATUS_DELETED = 0x00000100;
constexpr DWORD JOB_STATUS_RESTART = 0x00000800;
constexpr DWORD JOB_STATUS_COMPLETE = 0x00001000;

// SetJobW level 0 commands.
constexpr DWORD JOB_CONTROL_PAUSE = 1;
constexpr DWORD JOB_CONTROL_RESUME = 2;
constexpr DWORD JOB_CONTROL_CANCEL = 3;
constexpr DWORD JOB_CONTROL_RESTART = 4;
constexpr DWORD JOB_CONTROL_DELETE = 5;

// Job priorities.
constexpr DWORD MIN_PRIORITY = 1;
constexpr DWORD MAX_PRIORITY = 99;
constexpr DWORD DEF_PRIORITY = 1;

// Job error codes.
constexpr DWORD ERROR_PRINT_CANCELLED = 63;
constexpr DWORD ERROR_INVALID_DATATYPE = 1804;
constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;
constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;

struct DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;  // null: no output file
  LPWSTR pDatatype;    // null: the printer's data type
};

struct JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  LPWSTR pStatus;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
};

struct JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  DEVMODEW* pDevMode;
  LPWSTR pStatus;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;
  DWORD Time;
  DWORD PagesPrinted;
};

static_assert(sizeof(DOC_INFO_1W) == 24);
static_assert(sizeof(JOB_INFO_1W) == 96);
static_assert(offsetof(JOB_INFO_1W, pPrinterName) == 8);
static_assert(offsetof(JOB_INFO_1W, Status) == 56);
static_assert(offsetof(JOB_INFO_1W, Submitted) == 76);
static_assert(sizeof(JOB_INFO_2W) == 160);
static_assert(offsetof(JOB_INFO_2W, pDevMode) == 80);
static_assert(offsetof(JOB_INFO_2W, Status) == 104);
static_assert(offsetof(JOB_INFO_2W, Submitted) == 132);
static_assert(offsetof(JOB_INFO_2W, PagesPrinted) == 152);

// Level 1 only. Starts a job for the handle's printer (the handle needs
// PRINTER_ACCESS_USE) and answers its id, or 0 with the last error:
// ERROR_INVALID_LEVEL, ERROR_INVALID_PARAMETER (no DOC_INFO_1W),
// ERROR_INVALID_DATATYPE (a data type the print processor does not take),
// ERROR_INVALID_NAME and the like (an output file that is no path),
// ERROR_INVALID_PRINTER_STATE (the handle has a document already),
// ERROR_ACCESS_DENIED. The owner of the job is the calling user
// (impersonated or the process's), the devmode the printer's.
TQDX_PLATFORM_API DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
// A page of the handle's document: StartPagePrinter counts it in
// TotalPages. Both fail with ERROR_SPL_NO_STARTDOC without a document.
TQDX_PLATFORM_API BOOL StartPagePrinter(HANDLE hPrinter);
TQDX_PLATFORM_API BOOL EndPagePrinter(HANDLE hPrinter);
// Appends bytes to the handle's job (its Size grows); ERROR_SPL_NO_STARTDOC
// without a document, ERROR_PRINT_CANCELLED when the job was deleted.
TQDX_PLATFORM_API BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
// Ends the handle's document and prints the job (see above). A job deleted
// meanwhile ends without printing.
TQDX_PLATFORM_API BOOL EndDocPrinter(HANDLE hPrinter);
// Deletes the handle's job and ends its document. Closing a handle whose
// document was not ended does the same.
TQDX_PLATFORM_API BOOL AbortPrinter(HANDLE hPrinter);

// Levels 1 and 2 of a job of the handle's printer (any handle of it); an
// unknown id, or the id of another printer's job, fails with
// ERROR_INVALID_PARAMETER.
TQDX_PLATFORM_API BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                               LPDWORD pcbNeeded);
// Level 0 commands: pause, resume, restart (a no-op: nothing prints until
// the document ends), cancel and delete (the job leaves the queue). The
// owner of a job may command it; other jobs need administer access.
TQDX_PLATFORM_API BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
// Levels 1 and 2: NoJobs jobs from queue position FirstJob (0 = the first),
// in the order they were started.
TQDX_PLATFORM_API BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob,
                                 DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);

}  // extern "C"

namespace standin {

// Replaces the recorded owner of a job of the handle's printer (null: the
// job names none); false for an unknown job. For tests of jobs whose owner
// the spooler could not tell ("UNKNOWN").
TQDX_PLATFORM_API bool SetJobOwner(HANDLE printer, DWORD job_id, const char16_t* owner);

}  // namespace standin
