// Print-server connections of the stand-in spooler. The machine plays both
// the print server and its client: "\\SERVER\QUEUE" reaches the queue QUEUE
// of this machine as SERVER's printer. The connections of the machine are
// one value file below the spooler's folder ("connections"): one value per
// connection, named by the connection's name, holding the queue's name.
#include <algorithm>

#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/security/security_internal.h"
#include "platform/spooler/spooler_internal.h"

namespace standin::spool {
namespace {

// The limit counts the server part alone, without its two leading backslashes: 63 characters pass,
// 64 are refused.
constexpr size_t kMaxServerName = 63;

std::string ConnectionsPath() { return StateFolder("spool") + "/connections"; }

// Refuses control characters, the space, DEL and the listed punctuation; characters above 0x7F
// pass. It sees one character at a time, so an empty server name has to be caught by the caller.
bool IsServerNameCharacter(char16_t c) {
  if (c <= 0x20 || c == 0x7F) return false;
  return std::u16string_view(u"\\/:*?\"<>|,!").find(c) == std::u16string_view::npos;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

// Splits at the first backslash after the leading pair. For "\\PRN1\Laser" the separator is at
// index 6, which gives server "\\PRN1" and queue "Laser". Both outputs are assigned only after
// every check has passed, so a false return leaves them as they were.
bool SplitServerPrinterName(std::u16string_view name, std::u16string& server, std::u16string& queue) {
  if (name.size() < 4 || name[0] != u'\\' || name[1] != u'\\') return false;
  const size_t separator = name.find(u'\\', 2);
  if (separator == std::u16string_view::npos) return false;
  const std::u16string_view server_part = name.substr(2, separator - 2);
  const std::u16string_view queue_part = name.substr(separator + 1);
  if (server_part.empty() || server_part.size() > kMaxServerName) return false;
  if (!std::all_of(server_part.begin(), server_part.end(), IsServerNameCharacter)) return false;
  if (!IsValidPrinterName(queue_part)) return false;
  // The server keeps its leading backslashes, so that server, one backslash and queue join into a
  // full connection name again.
  server = u"\\\\" + std::u16string(server_part);
  queue = std::u16string(queue_part);
  return true;
}

// Returns the name as the file spells it, which may differ from the spelling asked for; an empty
// string means there is no such connection.
std::u16string FindConnection(std::u16string_view name) {
  const ValueMap connections = LoadValueFile(ConnectionsPath());
  const StoredValue* found = connections.Find(name);
  return found != nullptr ? found->name : std::u16string();
}

// Changes only the caller's copy of the record, which must already hold the queue's own data.
// Attribute bits other than local and network are kept.
void ViewThroughConnection(const PrinterHandle& handle, PrinterRecord& record) {
  if (handle.connection.empty()) return;
  record.name = handle.connection;
  record.server = handle.server;
  record.attributes = (record.attributes & ~PRINTER_ATTRIBUTE_LOCAL) | PRINTER_ATTRIBUTE_NETWORK;
}

// A handle without a connection passes here whoever the caller is; its access rights are a
// separate check, as in OpenData.
bool MayChangeThroughHandle(const PrinterHandle& handle) {
  return handle.connection.empty() || security::CallerIdentity().administrator;
}

std::vector<PrinterRecord> LoadAllConnections() {
  std::vector<PrinterRecord> printers;
  const ValueMap connections = LoadValueFile(ConnectionsPath());
  for (const StoredValue& connection : connections.values()) {
    std::u16string server;
    std::u16string queue;
    PrinterRecord record;
    // A connection whose queue was deleted has nothing to show.
    if (!SplitServerPrinterName(connection.name, server, queue) || FindPrinter(queue, &record).empty()) continue;
    // A temporary handle with just the two fields ViewThroughConnection reads, so listed records
    // get the same overlay as one seen through an open handle.
    PrinterHandle view;
    view.connection = connection.name;
    view.server = server;
    ViewThroughConnection(view, record);
    printers.push_back(std::move(record));
  }
  std::sort(printers.begin(), printers.end(),
            [](const PrinterRecord& a, const PrinterRecord& b) { return UpperCase(a.name) < UpperCase(b.name); });
  return printers;
}

}  // namespace standin::spool

using namespace standin;
using namespace standin::spool;

extern "C" {

BOOL AddPrinterConnectionW(LPWSTR pName) {
  std::u16string server;
  std::u16string queue;
  if (!SplitServerPrinterName(WideView(pName), server, queue)) return Fail(ERROR_INVALID_PRINTER_NAME);
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  PrinterRecord printer;
  if (FindPrinter(queue, &printer).empty()) return Fail(ERROR_INVALID_PRINTER_NAME);
  ValueMap connections = LoadValueFile(ConnectionsPath());
  // Adding a connection twice succeeds without counting a change, so no notification is signalled
  // for it.
  if (connections.Find(WideView(pName)) != nullptr) return TRUE;
  // Counted before the save: a failed save may wake a watcher for nothing, but a saved connection
  // is never left uncounted.
  if (!RecordSpoolerChange(PRINTER_CHANGE_ADD_PRINTER)) return Fail(kErrorWriteFault);
  // The queue's part in its own spelling, the server's as the caller gave it.
  const std::u16string name = server + u"\\" + printer.name;
  connections.SetText(name, printer.name);
  return SaveValueFile(ConnectionsPath(), connections) ? TRUE : Fail(kErrorWriteFault);
}

BOOL DeletePrinterConnectionW(LPWSTR pName) {
  std::u16string server;
  std::u16string queue;
  if (!SplitServerPrinterName(WideView(pName), server, queue)) return Fail(ERROR_INVALID_PRINTER_NAME);
  SpoolLock lock;
  if (!lock.held()) return Fail(kErrorWriteFault);
  ValueMap connections = LoadValueFile(ConnectionsPath());
  // The queue itself is not looked up, so a connection whose queue was deleted can still be
  // removed.
  if (connections.Find(WideView(pName)) == nullptr) return Fail(ERROR_INVALID_PRINTER_NAME);
  if (!RecordSpoolerChange(PRINTER_CHANGE_DELETE_PRINTER)) return Fail(kErrorWriteFault);
  connections.Erase(WideView(pName));
  return SaveValueFile(ConnectionsPath(), connections) ? TRUE : Fail(kErrorWriteFault);
}

}  // extern "C"
