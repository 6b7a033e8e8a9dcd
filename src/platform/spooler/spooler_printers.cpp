// Printers of the stand-in spooler: add, delete, enumerate, open, close,
// query and change. Every call takes the spooler lock and reads the
// persisted records fresh, so other processes' changes are seen at once.
#include <atomic>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>

#include "platform/base/machine_root.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/spooler_internal.h"

namespace standin {
namespace {

// Read when a printer is added or opened. The access a handle was granted at opening stays stored
// in it and is not worked out again here when the role changes later.
std::atomic<CallerRole> g_role{CallerRole::Administrator};

// Restores only the role; the persisted printers are not touched here.
void ResetSpoolerState() { g_role = CallerRole::Administrator; }
// Exists for the side effect of its initializer, which registers the hook during static
// initialization. Nothing reads the value, hence the attribute.
[[maybe_unused]] const bool g_reset_registered = RegisterResetHook(&ResetSpoolerState);

}  // namespace

void SetCallerRole(CallerRole role) { g_role = role; }
CallerRole GetCallerRole() { return g_role; }

}  // namespace standin

namespace standin::spool {
namespace {

// Rights only an administrator is granted.
constexpr ACCESS_MASK kAdministratorRights =
    SERVER_ACCESS_ADMINISTER | PRINTER_ACCESS_ADMINISTER | kDelete | kWriteDac | kWriteOwner;

// Lets a BOOL call set its error and return in one statement. AddPrinterW returns a HANDLE and so
// writes both steps out.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Makes an owned copy, so that a record never points into the caller's memory.
std::u16string Text(const char16_t* text) { return std::u16string(WideView(text)); }

// Turns generic and maximum-allowed requests into printer rights.
ACCESS_MASK MapAccess(ACCESS_MASK requested, CallerRole role) {
  // Specific rights pass through unchanged and only the generic bits are replaced: kGenericRead |
  // PRINTER_ACCESS_ADMINISTER becomes PRINTER_READ | PRINTER_ACCESS_ADMINISTER. Nothing is refused
  // here; OpenPrinterW compares the result with the role.
  ACCESS_MASK granted = requested & ~(kGenericAll | kGenericRead | kGenericWrite | kGenericExecute | kMaximumAllowed);
  if (requested & kGenericAll) granted |= PRINTER_ALL_ACCESS;
  if (requested & kGenericRead) granted |= PRINTER_READ;
  if (requested & kGenericWrite) granted |= PRINTER_WRITE;
  if (requested & kGenericExecute) granted |= PRINTER_EXECUTE;
  // The one request that adapts to the role. A plain user asking for the maximum gets PRINTER_READ
  // and can open the printer, while the same user asking for kGenericAll gets PRINTER_ALL_ACCESS
  // here and is then refused in OpenPrinterW.
  if (requested & kMaximumAllowed) granted |= role == CallerRole::Administrator ? PRINTER_ALL_ACCESS : PRINTER_READ;
  return granted;
}

// Keeps the rule that a record carries the local or the network attribute: 0 becomes
// PRINTER_ATTRIBUTE_LOCAL, while a value with the network bit is left as it is.
DWORD LocalAttributes(DWORD attributes) {
  return (attributes & PRINTER_ATTRIBUTE_NETWORK) ? attributes : attributes | PRINTER_ATTRIBUTE_LOCAL;
}

// Keeps priorities within 1 to 99: 0 becomes 1, 150 becomes 99 and 50 stays.
DWORD ClampPriority(DWORD priority) { return priority < 1 ? 1 : priority > 99 ? 99 : priority; }

bool DriverInstalled(std::u16string_view name) {
  DriverRecord driver;
  // FindEnvironment(nullptr) returns the first entry of its table and never null, so the
  // dereference holds. A driver installed only for another environment does not count, and an
  // empty name is not found.
  return LoadDriver(*FindEnvironment(nullptr), name, driver);
}

// The DEVMODE bytes a caller hands in; false when its header is not one.
bool CopyDevmode(const DEVMODEW* devmode, std::vector<uint8_t>& bytes) {
  // The length is dmSize plus dmDriverExtra, for example 220 + 100 = 320 bytes, so the driver's
  // private data is copied too. It is 0 for a null pointer or a dmSize below the minimum. The
  // caller's memory must really hold that many bytes.
  size_t length = DevmodeLength(devmode);
  if (length == 0) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(devmode);
  bytes.assign(p, p + length);
  return true;
}

// Zero marks a level that is not supported, which callers turn into ERROR_INVALID_LEVEL. A new
// level needs a case here and one in FillPrinterInfo, whose default writes nothing.
size_t InfoSize(DWORD level) {
  switch (level) {
    case 1: return sizeof(PRINTER_INFO_1W);
    case 2: return sizeof(PRINTER_INFO_2W);
    case 4: return sizeof(PRINTER_INFO_4W);
    default: return 0;
  }
}

// `base` is the byte offset of this printer's structure in the block. Text is appended behind the
// fixed structures and its pointer noted as an offset, which InfoBlock::CopyTo turns into an
// address once the caller's buffer is known. Fields not set here stay zero, because the block
// starts zeroed.
void FillPrinterInfo(InfoBlock& block, size_t base, DWORD level, const PrinterRecord& printer) {
  switch (level) {
    case 1:
      block.SetDword(base + offsetof(PRINTER_INFO_1W, Flags), PRINTER_ENUM_ICON8);
      // The three parts are joined by commas, as in "Office,Laser,Room 2". IsValidPrinterName bars
      // commas from names, so the first comma ends the name.
      block.SetText(base + offsetof(PRINTER_INFO_1W, pDescription),
                    printer.name + u"," + printer.driver + u"," + printer.location);
      block.SetText(base + offsetof(PRINTER_INFO_1W, pName), printer.name);
      block.SetText(base + offsetof(PRINTER_INFO_1W, pComment), printer.comment);
      break;
    case 2:
      // The DEVMODE goes first, right after the structures, so that it keeps
      // the block's 8-byte alignment; pServerName stays null for the local
      // server.
      block.SetBytes(base + offsetof(PRINTER_INFO_2W, pDevMode), printer.devmode);
      if (!printer.server.empty()) block.SetText(base + offsetof(PRINTER_INFO_2W, pServerName), printer.server);
      block.SetText(base + offsetof(PRINTER_INFO_2W, pPrinterName), printer.name);
      block.SetText(base + offsetof(PRINTER_INFO_2W, pShareName), printer.share);
      block.SetText(base + offsetof(PRINTER_INFO_2W, pPortName), printer.port);
      block.SetText(base + offsetof(PRINTER_INFO_2W, pDriverName), printer.driver);
      block.SetText(base + offsetof(PRINTER_INFO_2W, pComment), printer.comment);
      block.SetText(base + offsetof(PRINTER_INFO_2W, pLocation), printer.location);
      block.SetText(base + offsetof(PRINTER_INFO_2W, pSepFile), printer.sep_file);
      block.SetText(base + offsetof(PRINTER_INFO_2W, pPrintProcessor), printer.print_processor);
      block.SetText(base + offsetof(PRINTER_INFO_2W, pDatatype), printer.datatype);
      block.SetText(base + offsetof(PRINTER_INFO_2W, pParameters), printer.parameters);
      block.SetDword(base + offsetof(PRINTER_INFO_2W, Attributes), printer.attributes);
      block.SetDword(base + offsetof(PRINTER_INFO_2W, Priority), printer.priority);
      block.SetDword(base + offsetof(PRINTER_INFO_2W, DefaultPriority), printer.default_priority);
      block.SetDword(base + offsetof(PRINTER_INFO_2W, StartTime), printer.start_time);
      block.SetDword(base + offsetof(PRINTER_INFO_2W, UntilTime), printer.until_time);
      block.SetDword(base + offsetof(PRINTER_INFO_2W, Status), printer.status);
      // The count is not part of the saved record: LoadAllPrinters and GetPrinterW take it from
      // CountJobs after loading.
      block.SetDword(base + offsetof(PRINTER_INFO_2W, cJobs), printer.jobs);
      break;
    case 4:
      block.SetText(base + offsetof(PRINTER_INFO_4W, pPrinterName), printer.name);
      if (!printer.server.empty()) block.SetText(base + offsetof(PRINTER_INFO_4W, pServerName), printer.server);
      block.SetDword(base + offsetof(PRINTER_INFO_4W, Attributes), printer.attributes);
      break;
    default: break;
  }
}

// Level 2 of SetPrinterW: the changes a PRINTER_INFO_2W asks for, checked
// before anything is written. Null strings leave their field as it is.
DWORD ApplyPrinterInfo2(const PRINTER_INFO_2W& info, PrinterRecord& printer) {
  // Every check comes before the first assignment, so an error return leaves `printer` unchanged.
  if (info.pPrinterName != nullptr && !IsValidPrinterName(WideView(info.pPrinterName))) {
    return ERROR_INVALID_PRINTER_NAME;
  }
  // A null port keeps the old one, but an empty one is refused. A port that is not empty is
  // accepted without any lookup.
  if (info.pPortName != nullptr && *info.pPortName == 0) return ERROR_UNKNOWN_PORT;
  // The driver is looked up only when it changes, so a printer whose driver is no longer installed
  // can still have its other fields set.
  if (info.pDriverName != nullptr && !EqualsNoCase(WideView(info.pDriverName), printer.driver) &&
      !DriverInstalled(WideView(info.pDriverName))) {
    return ERROR_UNKNOWN_PRINTER_DRIVER;
  }
  // Copied into a local first, so that a bad header is refused before any field has changed.
  std::vector<uint8_t> devmode;
  if (info.pDevMode != nullptr && !CopyDevmode(info.pDevMode, devmode)) return ERROR_INVALID_PARAMETER;

  // Null and empty differ: null keeps the field, while a pointer to an empty string clears it.
  auto take = [](const char16_t* text, std::u16string& field) {
    if (text != nullptr) field = Text(text);
  };
  take(info.pPrinterName, printer.name);
  take(info.pShareName, printer.share);
  take(info.pPortName, printer.port);
  take(info.pDriverName, printer.driver);
  take(info.pComment, printer.comment);
  take(info.pLocation, printer.location);
  take(info.pSepFile, printer.sep_file);
  take(info.pPrintProcessor, printer.print_processor);
  take(info.pDatatype, printer.datatype);
  take(info.pParameters, printer.parameters);
  // Empty here means that no DEVMODE was passed, since CopyDevmode refuses one of length 0; the
  // printer then keeps its old one.
  if (!devmode.empty()) printer.devmode = std::move(devmode);
  // The numbers have no value for "not given", so they are overwritten every time. A caller that
  // wants to change one field should start from what GetPrinterW returned, or a zeroed StartTime,
  // for example, replaces the old one. Status, job count and id are not taken from the caller.
  printer.attributes = LocalAttributes(info.Attributes);
  printer.priority = ClampPriority(info.Priority);
  printer.default_priority = ClampPriority(info.DefaultPriority);
  printer.start_time = info.StartTime;
  printer.until_time = info.UntilTime;
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace standin::spool

using namespace standin;
using namespace standin::spool;

extern "C" {

HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter) {
  // Only the local server can be given, as null or as an empty name.
  if (pName != nullptr && *pName != 0) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  if (Level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return nullptr;
  }
  if (pPrinter == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // There is no handle yet whose access could be tested, so the role itself decides.
  if (GetCallerRole() != CallerRole::Administrator) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  PRINTER_INFO_2W info;
  // Copied because a byte pointer need not be aligned for the structure. The strings still lie in
  // the caller's memory until Text copies them.
  std::memcpy(&info, pPrinter, sizeof info);
  PrinterRecord printer;
  printer.name = Text(info.pPrinterName);
  printer.port = Text(info.pPortName);
  printer.driver = Text(info.pDriverName);
  if (!IsValidPrinterName(printer.name)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  if (printer.port.empty()) {
    SetLastError(ERROR_UNKNOWN_PORT);
    return nullptr;
  }
  if (info.pDevMode != nullptr && !CopyDevmode(info.pDevMode, printer.devmode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  printer.share = Text(info.pShareName);
  printer.comment = Text(info.pComment);
  printer.location = Text(info.pLocation);
  printer.sep_file = Text(info.pSepFile);
  // Null and empty both select the default, here and for the data type below.
  printer.print_processor = info.pPrintProcessor != nullptr && *info.pPrintProcessor != 0 ? Text(info.pPrintProcessor)
                                                                                          : std::u16string(u"winprint");
  printer.datatype = info.pDatatype != nullptr && *info.pDatatype != 0 ? Text(info.pDatatype) : std::u16string(u"RAW");
  printer.parameters = Text(info.pParameters);
  printer.attributes = LocalAttributes(info.Attributes);
  printer.priority = ClampPriority(info.Priority);
  printer.default_priority = ClampPriority(info.DefaultPriority);
  printer.start_time = info.StartTime;
  printer.until_time = info.UntilTime;
  // The id tells this printer from a later one of the same name. ResolvePrinter compares it with
  // the id in the handle, so a handle to a deleted printer does not reach its successor.
  printer.id = NewPrinterId();

  // Held until the return, so that no other call can add the same name between the check and the
  // save. Of two calls adding "Office", the second finds the first one's record.
  SpoolLock lock;
  if (!lock.held()) {
    SetLastError(kErrorWriteFault);
    return nullptr;
  }
  if (!FindPrinter(printer.name).empty()) {
    SetLastError(ERROR_PRINTER_ALREADY_EXISTS);
    return nullptr;
  }
  DriverRecord driver;
  if (!LoadDriver(*FindEnvironment(nullptr), printer.driver, driver)) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return nullptr;
  }
  printer.driver = driver.name;  // the installed spelling
  // Done before the printers folder is touched, so a failure here leaves no trace of the new
  // printer there.
  if (!RecordSpoolerChange(PRINTER_CHANGE_ADD_PRINTER)) {
    SetLastError(kErrorWriteFault);
    return nullptr;
  }
  // A folder without a record is left from an interrupted call: clear it so
  // that no old printer data comes back with the new printer.
  const std::string printers = PrintersFolder();
  std::error_code ignored;
  // The match ignores case, so a leftover "office" is also cleared when "Office" is added. A
  // folder that does not exist is no error for remove_all.
  std::filesystem::remove_all(printers + "/" + ResolveEntryNoCase(printers, NameToFolder(printer.name)), ignored);
  if (!SavePrinter(printers + "/" + NameToFolder(printer.name), printer)) {
    SetLastError(kErrorWriteFault);
    return nullptr;
  }
  auto handle = std::make_unique<PrinterHandle>();
  handle->printer_name = printer.name;
  handle->printer_id = printer.id;
  // The creator gets full access without asking for it; the role was checked above.
  handle->access = PRINTER_ALL_ACCESS;
  return RegisterHandle(std::move(handle));
}

// The handle stays registered afterwards and must still be closed. Until then calls that resolve
// it fail with ERROR_INVALID_PRINTER_NAME, because its printer is no longer found.
BOOL DeletePrinter(HANDLE hPrinter) {
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  PrinterHandle* handle = nullptr;
  std::string folder;
  PrinterRecord printer;
  if (DWORD error = ResolvePrinter(hPrinter, &handle, folder, printer); error != ERROR_SUCCESS) return Fail(error);
  // Two conditions apply: the delete right granted when the handle was opened, and what
  // MayChangeThroughHandle allows for this handle.
  if ((handle->access & kDelete) == 0 || !MayChangeThroughHandle(*handle)) return Fail(ERROR_ACCESS_DENIED);
  if (!RecordSpoolerChange(PRINTER_CHANGE_DELETE_PRINTER)) return Fail(kErrorWriteFault);
  // The record goes first: without it the printer is gone even when the
  // rest of the folder cannot be removed.
  if (std::remove((folder + "/printer").c_str()) != 0) return Fail(kErrorWriteFault);
  std::error_code ignored;
  // A failure may be ignored because a folder without a record is not loaded as a printer, and
  // AddPrinterW clears it when the name is used again.
  std::filesystem::remove_all(folder, ignored);
  return TRUE;
}

// Meant to be called twice: with too small a buffer it fails with ERROR_INSUFFICIENT_BUFFER, the
// size in *pcbNeeded and *pcReturned still 0, and the caller repeats it with that size. The list
// may have changed in between, so the second call can fail the same way.
BOOL EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
  if (pcbNeeded == nullptr || pcReturned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  *pcbNeeded = 0;
  const size_t info_size = InfoSize(Level);
  if (info_size == 0) return Fail(ERROR_INVALID_LEVEL);
  const bool named = Name != nullptr && *Name != 0;
  // Without PRINTER_ENUM_NAME the name is ignored. With the flag and no name, the local printers
  // are listed.
  if ((Flags & PRINTER_ENUM_NAME) && named) return Fail(ERROR_INVALID_NAME);
  const bool local = (Flags & PRINTER_ENUM_LOCAL) || (Flags & PRINTER_ENUM_NAME);

  std::vector<PrinterRecord> printers;
  // When no supported flag is set, the lock is not taken and the call succeeds with an empty list.
  if (local || (Flags & PRINTER_ENUM_CONNECTIONS)) {
    SpoolLock lock;
    if (!lock.held()) return Fail(kErrorWriteFault);
    if (local) printers = LoadAllPrinters();
    if (Flags & PRINTER_ENUM_CONNECTIONS) {
      // Connections follow the local printers; the two lists are not sorted together.
      std::vector<PrinterRecord> connections = LoadAllConnections();
      std::move(connections.begin(), connections.end(), std::back_inserter(printers));
    }
  }
  // The structures form an array at the front of the block, with all text behind them. At level 4
  // a structure takes 24 bytes on a 64-bit build, so three printers reserve 72 bytes and the
  // second starts at offset 24.
  InfoBlock block(printers.size() * info_size);
  for (size_t i = 0; i < printers.size(); ++i) FillPrinterInfo(block, i * info_size, Level, printers[i]);
  // An empty list needs 0 bytes and succeeds even with a null buffer.
  if (!block.CopyTo(pPrinterEnum, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(printers.size());
  return TRUE;
}

BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (phPrinter == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  if (pPrinterName == nullptr || *pPrinterName == 0) return Fail(ERROR_INVALID_PRINTER_NAME);
  ACCESS_MASK requested = pDefault != nullptr ? pDefault->DesiredAccess : 0;
  // No defaults, or a desired access of 0, ask for plain use of the printer.
  if (requested == 0) requested = PRINTER_ACCESS_USE;
  // Read once, so that the mapping and the refusal below judge by the same role even if another
  // thread changes it meanwhile.
  const CallerRole role = GetCallerRole();
  const ACCESS_MASK granted = MapAccess(requested, role);

  // A print server's name reaches the queue of this machine.
  std::u16string server;
  std::u16string queue;
  const bool through_server = SplitServerPrinterName(WideView(pPrinterName), server, queue);
  PrinterRecord printer;
  std::u16string connection;
  {
    SpoolLock lock;
    if (!lock.held()) return Fail(kErrorWriteFault);
    // Only the queue part is looked up when the name was split. A name that still contains a
    // backslash is refused by FindPrinter as invalid.
    if (FindPrinter(through_server ? std::u16string_view(queue) : WideView(pPrinterName), &printer).empty()) {
      return Fail(ERROR_INVALID_PRINTER_NAME);
    }
    if (through_server) connection = FindConnection(WideView(pPrinterName));
  }
  // Tested after the lookup, so a missing printer reports ERROR_INVALID_PRINTER_NAME whatever
  // rights were asked for.
  if (role != CallerRole::Administrator && (granted & kAdministratorRights) != 0) return Fail(ERROR_ACCESS_DENIED);
  auto handle = std::make_unique<PrinterHandle>();
  // Taken from the record and not from the argument, so the handle carries the stored spelling
  // along with the id that ResolvePrinter checks.
  handle->printer_name = printer.name;
  handle->printer_id = printer.id;
  handle->access = granted;
  if (through_server) {
    // The connection's spelling when there is one, else the server's as
    // given and the queue's own.
    std::u16string queue_part;
    // When a connection is found, the split also overwrites `server` with the connection's
    // spelling. `queue_part` is needed only as an output.
    if (connection.empty() || !SplitServerPrinterName(connection, server, queue_part)) {
      connection = server + u"\\" + printer.name;
    }
    // A connection that is not empty marks the handle as opened through a server; SetPrinterW
    // tests for it.
    handle->connection = connection;
    handle->server = server;
  }
  *phPrinter = RegisterHandle(std::move(handle));
  return TRUE;
}

BOOL ClosePrinter(HANDLE hPrinter) {
  auto* handle = LookupHandle<PrinterHandle>(hPrinter);
  // The job must be ended while the handle object still exists, so this comes before CloseObject.
  if (handle != nullptr) AbortHandleJob(*handle);
  // The null test comes first, so a value that is not found as a printer handle is never passed to
  // CloseObject.
  if (handle == nullptr || !CloseObject(hPrinter)) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  return TRUE;
}

BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (pcbNeeded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *pcbNeeded = 0;
  std::string folder;
  PrinterRecord printer;
  {
    SpoolLock lock;
    if (!lock.held()) return Fail(kErrorWriteFault);
    PrinterHandle* handle = nullptr;
    if (DWORD error = ResolvePrinter(hPrinter, &handle, folder, printer); error != ERROR_SUCCESS) {
      return Fail(error);
    }
    printer.jobs = CountJobs(folder);
    // Changes only the loaded copy; the saved record keeps the queue's own values.
    ViewThroughConnection(*handle, printer);
  }
  // The level is checked after the handle, so a bad handle is reported first when both are wrong.
  // The lock is already released, as the rest works on copies.
  const size_t info_size = InfoSize(Level);
  if (info_size == 0) return Fail(ERROR_INVALID_LEVEL);
  InfoBlock block(info_size);
  FillPrinterInfo(block, 0, Level, printer);
  return block.CopyTo(pPrinter, cbBuf, pcbNeeded);
}

BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  PrinterHandle* handle = nullptr;
  std::string folder;
  PrinterRecord printer;
  if (DWORD error = ResolvePrinter(hPrinter, &handle, folder, printer); error != ERROR_SUCCESS) return Fail(error);

  if (Level == 0) {
    // Nothing is asked for, so this succeeds with any access and writes nothing.
    if (Command == 0) return TRUE;
    // PRINTER_CONTROL_PURGE is 3, so pause (1), resume (2) and purge (3) pass and
    // PRINTER_CONTROL_SET_STATUS (4) is refused.
    if (Command > PRINTER_CONTROL_PURGE) return Fail(ERROR_INVALID_PRINTER_COMMAND);
    if ((handle->access & PRINTER_ACCESS_ADMINISTER) == 0 || !MayChangeThroughHandle(*handle)) {
      return Fail(ERROR_ACCESS_DENIED);
    }
    // The paused bit is saved with the record and so outlasts the handle and the process. Other
    // status bits are kept.
    if (Command == PRINTER_CONTROL_PAUSE) printer.status |= PRINTER_STATUS_PAUSED;
    if (Command == PRINTER_CONTROL_RESUME) printer.status &= ~PRINTER_STATUS_PAUSED;
    if (Command == PRINTER_CONTROL_PURGE) PurgeJobs(folder);
    if (!RecordSpoolerChange(PRINTER_CHANGE_SET_PRINTER)) return Fail(kErrorWriteFault);
    return SavePrinter(folder, printer) ? TRUE : Fail(kErrorWriteFault);
  }
  if (Level == 7) {
    // The stand-in machine is in no directory: after the checks of its
    // arguments every action fails as it does on a machine without one.
    if (pPrinter == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    PRINTER_INFO_7W info;
    std::memcpy(&info, pPrinter, sizeof info);
    const DWORD known = DSPRINT_PUBLISH | DSPRINT_UPDATE | DSPRINT_UNPUBLISH | DSPRINT_REPUBLISH;
    // Any unknown bit refuses the whole action, while a combination of known bits passes.
    if (info.dwAction == 0 || (info.dwAction & ~known) != 0) return Fail(ERROR_INVALID_PARAMETER);
    if ((handle->access & PRINTER_ACCESS_ADMINISTER) == 0) return Fail(ERROR_ACCESS_DENIED);
    return Fail(ERROR_NOT_SUPPORTED);
  }
  if (Level != 2) return Fail(ERROR_INVALID_LEVEL);
  if (Command != 0) return Fail(ERROR_INVALID_PRINTER_COMMAND);
  if (pPrinter == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if ((handle->access & PRINTER_ACCESS_ADMINISTER) == 0 || !MayChangeThroughHandle(*handle)) {
    return Fail(ERROR_ACCESS_DENIED);
  }

  PRINTER_INFO_2W info;
  std::memcpy(&info, pPrinter, sizeof info);
  if (!handle->connection.empty()) {
    // What GetPrinterW showed through the connection names the queue: its
    // connection name is no rename, and the network attribute is the
    // connection's, not the queue's.
    if (info.pPrinterName != nullptr && EqualsNoCase(WideView(info.pPrinterName), handle->connection)) {
      // Null means "leave as it is" to ApplyPrinterInfo2. Left in place, the connection name would
      // be refused as a new name because of its backslashes. `info` is a copy, so the caller's
      // structure does not change.
      info.pPrinterName = nullptr;
    }
    info.Attributes &= ~PRINTER_ATTRIBUTE_NETWORK;
  }
  // Kept because ApplyPrinterInfo2 overwrites the name in the record.
  const std::u16string old_name = printer.name;
  if (DWORD error = ApplyPrinterInfo2(info, printer); error != ERROR_SUCCESS) return Fail(error);

  if (!RecordSpoolerChange(PRINTER_CHANGE_SET_PRINTER)) return Fail(kErrorWriteFault);
  std::string target = folder;
  // Compared exactly, so "office" to "Office" counts as a rename too. It skips the test for a free
  // name, which would find this very printer.
  if (printer.name != old_name) {
    // A rename: the new name must be free unless only its case changes.
    if (!EqualsNoCase(printer.name, old_name) && !FindPrinter(printer.name).empty()) {
      return Fail(ERROR_PRINTER_ALREADY_EXISTS);
    }
    target = PrintersFolder() + "/" + NameToFolder(printer.name);
    // The folder can stay the same although the name changed: long names are stored under a hash
    // of their upper-case form, so a change of case gives the same folder.
    if (target != folder) {
      std::error_code error;
      // Skipped for a change of case, since on a host file system that ignores case the target is
      // the printer's own folder.
      if (!EqualsNoCase(printer.name, old_name)) std::filesystem::remove_all(target, error);  // leftover
      // Moving the folder takes the printer data and the jobs along. The call resets `error`, so a
      // failed cleanup counts only if it makes the rename fail.
      std::filesystem::rename(folder, target, error);
      if (error) return Fail(kErrorWriteFault);
    }
  }
  if (!SavePrinter(target, printer)) return Fail(kErrorWriteFault);
  // ResolvePrinter looks the printer up by this name, so without the update this handle would no
  // longer find it after a rename.
  handle->printer_name = printer.name;
  if (!handle->connection.empty()) handle->connection = handle->server + u"\\" + printer.name;
  return TRUE;
}

}  // extern "C"
