// Inside the stand-in spooler: the persisted records of printers and
// drivers, the spooler lock, printer handles and the builder of the
// information blocks handed to callers. Not part of the exported API.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/file_lock.h"
#include "platform/base/file_watch.h"
#include "platform/base/handles.h"
#include "platform/base/value_file.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace standin::spool {

// Standard access rights as printer handles use them.
inline constexpr ACCESS_MASK kDelete = 0x00010000;
inline constexpr ACCESS_MASK kReadControl = 0x00020000;
inline constexpr ACCESS_MASK kWriteDac = 0x00040000;
inline constexpr ACCESS_MASK kWriteOwner = 0x00080000;
inline constexpr ACCESS_MASK kMaximumAllowed = 0x02000000;
inline constexpr ACCESS_MASK kGenericAll = 0x10000000;
inline constexpr ACCESS_MASK kGenericExecute = 0x20000000;
inline constexpr ACCESS_MASK kGenericWrite = 0x40000000;
inline constexpr ACCESS_MASK kGenericRead = 0x80000000;

// Last error for spooler state that cannot be read or written.
inline constexpr DWORD kErrorWriteFault = 29;

// Windows limit of a printer name, in characters.
inline constexpr size_t kMaxPrinterName = 220;
// Smallest DEVMODE the spooler keeps: the header through dmFields.
inline constexpr size_t kMinDevmodeSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

// Holds the spooler's cross-process lock for one call. The process keeps
// the lock file open between calls; its threads share that open file
// description, and with it the lock, so a process mutex keeps them apart.
class SpoolLock {
 public:
  SpoolLock();
  ~SpoolLock();
  SpoolLock(const SpoolLock&) = delete;
  SpoolLock& operator=(const SpoolLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  std::unique_lock<std::mutex> process_;
  int fd_ = -1;
};

struct PrinterRecord {
  std::u16string name;
  uint64_t id = 0;  // tells a re-created printer of the same name from the old one
  std::u16string share;
  std::u16string port;
  std::u16string driver;
  std::u16string comment;
  std::u16string location;
  std::u16string sep_file;
  std::u16string print_processor;
  std::u16string datatype;
  std::u16string parameters;
  DWORD attributes = 0;
  DWORD priority = 1;
  DWORD default_priority = 1;
  DWORD start_time = 0;
  DWORD until_time = 0;
  DWORD status = 0;
  std::vector<uint8_t> devmode;  // empty: none
  DWORD jobs = 0;                // jobs in the queue, counted where reported; not stored
  std::u16string server;         // "\\SERVER" when seen through a connection; not stored
};

struct DriverRecord {
  std::u16string name;
  std::u16string environment;
  DWORD version = 3;
  std::u16string driver_path;
  std::u16string data_file;
  std::u16string config_file;
  std::u16string help_file;
  std::vector<std::u16string> dependent_files;
  std::u16string monitor;
  std::u16string default_datatype;
};

// An environment the local server knows and its driver-directory folder.
struct Environment {
  const char16_t* name;
  const char16_t* folder;
};
// Null or empty: the local environment. Unknown: null.
const Environment* FindEnvironment(const char16_t* name);
// "C:\Windows\system32\spool\drivers\<folder>".
std::u16string DriverDirectory(const Environment& environment);

// Host folder name of a printer or driver name: its encoded form, or a hash
// of the upper-cased name when the encoded form is too long for a host name.
std::string NameToFolder(std::u16string_view name);

// Length of a DEVMODE as the caller describes it (dmSize + dmDriverExtra),
// or 0 when its header cannot be a DEVMODE.
size_t DevmodeLength(const DEVMODEW* devmode);
bool IsValidPrinterName(std::u16string_view name);

// A fresh non-zero printer id.
uint64_t NewPrinterId();

// Counts one change of a kind PRINTER_CHANGE_ADD/SET/DELETE_PRINTER or
// PRINTER_CHANGE_ADD/SET/DELETE_PRINTER_DRIVER for the machine's change
// notifications (spooler_changes.cpp); the spooler lock must be held.
// False when it could not be recorded: the caller then makes no change, so
// that no notification misses one.
bool RecordSpoolerChange(DWORD change);

// Printers (the spooler lock must be held).
std::string PrintersFolder();
// Host folder of an existing printer, or empty.
std::string FindPrinter(std::u16string_view name, PrinterRecord* record = nullptr);
// The record without its job count (CountJobs).
bool LoadPrinter(const std::string& folder, PrinterRecord& record);
bool SavePrinter(const std::string& folder, const PrinterRecord& record);
std::vector<PrinterRecord> LoadAllPrinters();
std::string PrinterDataPath(const std::string& folder);

// Drivers (the spooler lock must be held).
bool LoadDriver(const Environment& environment, std::u16string_view name, DriverRecord& record);
bool SaveDriver(const Environment& environment, const DriverRecord& record);
bool DeleteDriver(const Environment& environment, std::u16string_view name);

// A printer handle: the printer it was opened on and the rights granted.
// A handle opened on a print server's name ("\\SERVER\QUEUE") reaches the
// queue of this machine (the machine plays every server) and keeps the
// name it was opened on.
class PrinterHandle : public KernelObject {
 public:
  std::u16string printer_name;
  uint64_t printer_id = 0;
  ACCESS_MASK access = 0;
  DWORD job_id = 0;              // the job of the document started on the handle; 0: none
  std::u16string connection;     // "\\SERVER\QUEUE"; empty for a local handle
  std::u16string server;         // "\\SERVER"; empty for a local handle

  // The printer's folder as the handle last found it (KeptPrinterFolder).
  struct KeptFolder {
    std::mutex mutex;
    std::string printers;      // the printers folder it was found in
    std::string folder;        // empty: none kept
    FolderWatches entries;     // on the printers folder
    FileWatch record;          // on the printer's record file
  };
  KeptFolder kept;
  ~PrinterHandle() override;
};

// The folder of the handle's printer for a call on its data, as the handle
// keeps it: ERROR_SUCCESS while the printers folder has had no entry made,
// removed or renamed and the printer's record file has not changed since
// the handle found it (both watched before it was looked up), so that the
// same printer still lives there; ERROR_INVALID_HANDLE for a handle that
// is not a printer handle; ERROR_FILE_NOT_FOUND when none is kept, and the
// caller resolves the printer with ResolvePrinterFolder. Takes no lock.
DWORD KeptPrinterFolder(HANDLE handle, PrinterHandle** printer_handle, std::string& folder);
// Finds the handle's printer as ResolvePrinter does (lock held) and keeps
// its folder in the handle when its watches can be set.
DWORD ResolvePrinterFolder(HANDLE handle, PrinterHandle** printer_handle, std::string& folder);

// Print-server names and connections (spooler_connections.cpp).
// Splits "\\SERVER\QUEUE" into "\\SERVER" and QUEUE; false when the name
// is not of that form (a server name of 1-63 characters that a computer
// name may hold, a valid printer name).
bool SplitServerPrinterName(std::u16string_view name, std::u16string& server, std::u16string& queue);
// The stored spelling of a connection of this machine (lock held), or
// empty.
std::u16string FindConnection(std::u16string_view name);
// The record as seen through a connection handle: its name, server and
// attributes become those of the print server's printer.
void ViewThroughConnection(const PrinterHandle& handle, PrinterRecord& record);
// The connections of the machine whose queues exist, as their handles show
// them, ordered by name (lock held).
std::vector<PrinterRecord> LoadAllConnections();
// Whether the caller may change a printer through the handle beyond the
// handle's rights: through a connection only an administrator may (the
// server's printer is read-only for users).
bool MayChangeThroughHandle(const PrinterHandle& handle);

// Jobs of a printer folder (the spooler lock must be held).
DWORD CountJobs(const std::string& folder);
void PurgeJobs(const std::string& folder);
// Deletes the job of a document that was never ended (takes the lock).
void AbortHandleJob(PrinterHandle& handle);

// Finds the handle's printer (lock held): ERROR_SUCCESS and its folder and
// record, ERROR_INVALID_HANDLE for a handle that is not a printer handle,
// ERROR_INVALID_PRINTER_NAME when the printer is gone.
DWORD ResolvePrinter(HANDLE handle, PrinterHandle** printer_handle, std::string& folder, PrinterRecord& record);

// Builds one information block: fixed structures first, then the data they
// point at; pointers are fixed up when the block is copied to the caller.
class InfoBlock {
 public:
  explicit InfoBlock(size_t fixed_size);
  // Appends data and makes the pointer field at field_offset point at it.
  void SetText(size_t field_offset, std::u16string_view text);
  void SetMultiText(size_t field_offset, const std::vector<std::u16string>& texts);
  void SetBytes(size_t field_offset, const std::vector<uint8_t>& bytes);
  void SetDword(size_t field_offset, DWORD value);
  size_t size() const { return bytes_.size(); }
  // Copies the block to the caller: TRUE, or FALSE with
  // ERROR_INSUFFICIENT_BUFFER when it does not fit; *needed is always set.
  BOOL CopyTo(LPBYTE buffer, DWORD size, LPDWORD needed) const;

 private:
  size_t Append(const void* data, size_t size, size_t alignment);
  std::vector<uint8_t> bytes_;
  std::vector<std::pair<size_t, size_t>> fixups_;  // pointer field -> target offset
};

}  // namespace standin::spool
