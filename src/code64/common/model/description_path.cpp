#include "code64/common/model/description_path.h"

#include <cstring>
#include <string>

#include "code64/common/model/description_reader.h"

namespace {

// One kept path. The printer name lives in the same heap block, right
// behind the entry.
struct PathEntry {
  PathEntry* next;
  HANDLE printer;  // opened by name for the notification, kept while it lives
  HANDLE change;   // printer and driver changes since `path` was asked for
  LPWSTR path;     // GlobalAlloc
  const WCHAR* name;
};

PathEntry* g_first = nullptr;

constexpr DWORD kWatchedChanges = PRINTER_CHANGE_PRINTER | PRINTER_CHANGE_PRINTER_DRIVER;

size_t TextLength(const WCHAR* text) { return std::char_traits<char16_t>::length(text); }

LPWSTR GlobalCopy(const WCHAR* text) {
  const size_t bytes = (TextLength(text) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<LPWSTR>(GlobalAlloc(GPTR, bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

void CloseWatch(HANDLE printer, HANDLE change) {
  if (change != nullptr) FindClosePrinterChangeNotification(change);
  if (printer != nullptr) ClosePrinter(printer);
}

void FreeEntry(PathEntry* entry) {
  CloseWatch(entry->printer, entry->change);
  GlobalFree(entry->path);
  HeapFree(GetProcessHeap(), 0, entry);
}

const WCHAR* PrinterNameOf(const DriverContext* context) {
  return context != nullptr && context->state != nullptr ? context->state->printer_name : nullptr;
}

// The entry of `name` when it is still current; one that is not is
// unlinked and freed (as is any entry of the name when `drop` is set).
PathEntry* FindCurrentEntry(const WCHAR* name, bool drop = false) {
  for (PathEntry** link = &g_first; *link != nullptr; link = &(*link)->next) {
    PathEntry* entry = *link;
    if (lstrcmpiW(entry->name, name) != 0) continue;
    // Anything but "nothing yet" (a change, a handle that no longer
    // works) makes the path be asked for again.
    if (!drop && WaitForSingleObject(entry->change, 0) == WAIT_TIMEOUT) return entry;
    *link = entry->next;
    FreeEntry(entry);
    return nullptr;
  }
  return nullptr;
}

// A printer handle of its own on the named printer with a notification
// armed on it; false (nothing left open) when the printer cannot be
// watched.
bool Watch(const WCHAR* name, HANDLE* printer, HANDLE* change) {
  *printer = nullptr;
  *change = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(const_cast<LPWSTR>(name), printer, &defaults)) {
    *printer = nullptr;
    return false;
  }
  HANDLE notification = FindFirstPrinterChangeNotification(*printer, kWatchedChanges, 0, nullptr);
  if (notification == INVALID_HANDLE_VALUE || notification == nullptr) {
    ClosePrinter(*printer);
    *printer = nullptr;
    return false;
  }
  *change = notification;
  return true;
}

// Keeps `path` for the printer; false (the caller's handles and path
// untouched) when memory runs out.
bool Keep(const WCHAR* name, HANDLE printer, HANDLE change, const WCHAR* path) {
  const size_t name_chars = TextLength(name) + 1;
  auto* entry = static_cast<PathEntry*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(PathEntry) + name_chars * sizeof(WCHAR)));
  if (entry == nullptr) return false;
  entry->path = GlobalCopy(path);
  if (entry->path == nullptr) {
    HeapFree(GetProcessHeap(), 0, entry);
    return false;
  }
  auto* stored_name = reinterpret_cast<WCHAR*>(entry + 1);
  std::memcpy(stored_name, name, name_chars * sizeof(WCHAR));
  entry->name = stored_name;
  entry->printer = printer;
  entry->change = change;
  entry->next = g_first;
  g_first = entry;
  return true;
}

}  // namespace

LPWSTR GetContextDescriptionPath(DriverContext* context) {
  if (context == nullptr) return nullptr;
  const WCHAR* name = PrinterNameOf(context);
  if (name == nullptr || name[0] == 0) return GetDescriptionFilePath(context->printer);
  if (PathEntry* entry = FindCurrentEntry(name)) return GlobalCopy(entry->path);

  // The notification is armed before the spooler is asked, so a change
  // made while it answers is seen by the next request.
  HANDLE printer = nullptr;
  HANDLE change = nullptr;
  const bool watched = Watch(name, &printer, &change);
  LPWSTR path = GetDescriptionFilePath(context->printer);
  if (!watched || path == nullptr || !Keep(name, printer, change, path)) CloseWatch(printer, change);
  return path;
}

void ForgetContextDescriptionPath(DriverContext* context) {
  const WCHAR* name = PrinterNameOf(context);
  if (name != nullptr && name[0] != 0) FindCurrentEntry(name, true);
}

void FreeDescriptionPathCache() {
  PathEntry* entry = g_first;
  g_first = nullptr;
  while (entry != nullptr) {
    PathEntry* next = entry->next;
    FreeEntry(entry);
    entry = next;
  }
}
