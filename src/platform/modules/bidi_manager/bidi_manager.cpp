// The bidirectional-communication manager stand-in: connections to the
// scripted devices of the machine's registry (bidi_device.h).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "code64/common/store/bidi_api.h"
#include "platform/kernel/kernel.h"
#include "platform/modules/bidi_manager/bidi_device.h"
#include "platform/modules/standin_config.h"

namespace {

using tqdx_bidi::kMaxItemBytes;
using tqdx_bidi::kModuleName;

// The longest printer name looked at, in characters.
constexpr size_t kMaxNameChars = 1024;

// One open connection. The object's own address is the HANDLE given to the caller, so it stays in
// a unique_ptr: the map may rehash, but the address does not move.
struct Connection {
  std::u16string printer;
};

// A query or class query: the printer of its connection.
struct Query {
  // Borrowed from the Connections map, not owned. ClosePrinter erases the queries of a connection
  // before the connection itself, so this pointer stays valid for as long as the query is in its
  // map.
  const Connection* connection;
};

// Guards both maps below. It is not recursive, so PrinterOfQuery and PrinterOfConnection, which
// take it themselves, must not be called while it is held.
std::mutex g_lock;
std::unordered_map<const void*, std::unique_ptr<Connection>>& Connections() {
  static std::unordered_map<const void*, std::unique_ptr<Connection>> connections;
  return connections;
}
// Plain and class queries share this map, so a handle from either open call is accepted by both
// item getters.
std::unordered_map<const void*, std::unique_ptr<Query>>& Queries() {
  static std::unordered_map<const void*, std::unique_ptr<Query>> queries;
  return queries;
}

// A delta of -1 becomes 0xFFFFFFFF as a DWORD and the sum wraps, so a count of 3 turns into 2. A
// count that does not exist yet starts from 0.
void AddToCount(const char16_t* name, int delta) {
  const DWORD value = standin_config::ReadDword(kModuleName, name, 0) + static_cast<DWORD>(delta);
  standin_config::WriteValue(kModuleName, name, REG_DWORD, &value, sizeof(value));
}

void WriteText(const char16_t* name, const std::u16string& text) {
  // The size is in bytes and includes the terminator, as REG_SZ expects: "AB" is written as 6
  // bytes.
  standin_config::WriteValue(kModuleName, name, REG_SZ, text.c_str(),
                             static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// Adds an entry to a comma-separated record, which stops growing at its
// limit.
void AppendRecord(const char16_t* name, const std::u16string& entry) {
  std::u16string text = tqdx_bidi::ReadManagerRecord(name);
  // The extra 1 is room for the comma. An entry that would pass the limit is dropped whole rather
  // than cut, so a shorter one that comes later may still be added.
  if (text.size() + entry.size() + 1 > tqdx_bidi::kMaxRecordChars) return;
  if (!text.empty()) text += u',';
  text += entry;
  WriteText(name, text);
}

std::u16string Hex(uint32_t value) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  // Digits come lowest first and each goes in front of the last: 0x1A gives "A", then "1A". The
  // test sits at the end so that 0 still yields one digit, "0x0".
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return u"0x" + text;
}

// The printer name given (at most kMaxNameChars characters).
std::u16string NameOf(const WCHAR* name) {
  std::u16string text;
  // A null name gives an empty string, and a longer name is cut at the limit without an error.
  for (size_t i = 0; name != nullptr && i < kMaxNameChars && name[i] != 0; ++i) text.push_back(name[i]);
  return text;
}

// A REG_DWORD of the printer's device; the fallback when it is absent.
DWORD DeviceDword(const std::u16string& printer, const char16_t* subkey, const std::u16string& name, DWORD fallback,
                  bool* found = nullptr) {
  // `found` lets a caller tell a stored value equal to the fallback from an absent one;
  // OpenPrinter and GetItemOf depend on that difference.
  if (found != nullptr) *found = false;
  std::u16string path = tqdx_bidi::DeviceKeyPath(printer);
  // Without a subkey the value is read from the device's own key, where the switches are; claims
  // and answers are in subkeys.
  if (subkey != nullptr) path += u"\\" + std::u16string(subkey);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  const LONG status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  // A value of another type or length counts as absent, so the caller gets the fallback and
  // `found` stays false.
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value)) return fallback;
  if (found != nullptr) *found = true;
  return value;
}

// A REG_SZ of the printer's device, or false.
bool DeviceText(const std::u16string& printer, const char16_t* name, std::u16string* text) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, tqdx_bidi::DeviceKeyPath(printer).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0;
  DWORD size = 0;
  bool read = false;
  // The first query asks only for type and size, so a value that is not text or is too large is
  // turned down before any memory is set aside for it.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size <= kMaxItemBytes) {
    text->assign(size / sizeof(char16_t) + 1, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text->data()), &size) == ERROR_SUCCESS) {
      // The stored size normally counts the terminator, so trailing zeros are removed here;
      // callers work with the length of the string alone.
      text->resize(size / sizeof(char16_t));
      while (!text->empty() && text->back() == 0) text->pop_back();
      read = true;
    }
  }
  RegCloseKey(key);
  return read;
}

// The item's bytes, or false when the device has no such item.
bool DeviceItem(const std::u16string& printer, const std::u16string& name, std::vector<uint8_t>* bytes) {
  HKEY key = nullptr;
  const std::u16string path = tqdx_bidi::DeviceKeyPath(printer) + u"\\" + tqdx_bidi::kItemsKey;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  DWORD size = 0;
  bool read = false;
  // An item above the size limit is reported like a missing one. The registry type is not checked,
  // so the bytes are passed on whatever type they were stored as.
  if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size <= kMaxItemBytes) {
    bytes->assign(size, 0);
    read = RegQueryValueExW(key, name.c_str(), nullptr, &type, bytes->data(), &size) == ERROR_SUCCESS;
    bytes->resize(size);
  }
  RegCloseKey(key);
  return read;
}

// The printer of a query the stand-in gave, or false.
bool PrinterOfQuery(HANDLE query, std::u16string* printer) {
  // The name is copied out under the lock, so the caller can go on reading the registry without
  // holding it, even if the connection is closed meanwhile.
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = Queries().find(query);
  if (found == Queries().end()) return false;
  *printer = found->second->connection->printer;
  return true;
}

bool PrinterOfConnection(HANDLE connection, std::u16string* printer) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = Connections().find(connection);
  if (found == Connections().end()) return false;
  *printer = found->second->printer;
  return true;
}

// Opens a query on a connection as the device's switches say.
int32_t OpenQueryOf(HANDLE connection, HANDLE* handle, const char16_t* fails_name, const char16_t* error_name) {
  // Both open calls end up here and differ only in the names of the two switches they pass. The
  // handle is cleared before the connection is checked, so a refused call does not leave an old
  // value in it.
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *handle = nullptr;
  std::u16string printer;
  if (!PrinterOfConnection(connection, &printer)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const bool fails = DeviceDword(printer, nullptr, fails_name, 0) != 0;
  const DWORD error = DeviceDword(printer, nullptr, error_name, 0);
  // ERROR_SEM_IS_SET is the special case: the call answers 0 with that error but still gives out a
  // live query. With "fail query error 102" the caller therefore sees a failure and a usable
  // handle together.
  if (!fails || error == ERROR_SEM_IS_SET) {
    std::lock_guard<std::mutex> guard(g_lock);
    // The connection is looked up again because the lock was released after the first lookup and
    // another thread may have closed it since.
    auto found = Connections().find(connection);
    if (found != Connections().end()) {
      auto query = std::make_unique<Query>(Query{found->second.get()});
      *handle = query.get();
      // std::move only casts here; the pointer is taken over when the map builds its entry, after
      // the key has been read from query.get().
      Queries().emplace(query.get(), std::move(query));
    }
  }
  if (!fails) return 1;
  if (error != 0) SetLastError(error);
  return 0;
}

// One get of an item (`item_class` 0 for plain items).
int32_t GetItemOf(HANDLE query, unsigned item_class, uint32_t code, void* buffer, uint32_t size, uint32_t* needed) {
  std::u16string printer;
  if (!PrinterOfQuery(query, &printer)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const std::u16string name = tqdx_bidi::ItemName(code, item_class);
  // Recorded before the item is looked up, so the record also shows requests for items the device
  // does not have.
  AppendRecord(u"ItemsAsked", name);
  if (needed != nullptr) *needed = 0;
  std::vector<uint8_t> bytes;
  if (!DeviceItem(printer, name, &bytes)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  bool claimed = false;
  const DWORD claim = DeviceDword(printer, tqdx_bidi::kClaimsKey, name, 0, &claimed);
  // A claim replaces only the size that is reported. An item of 8 bytes with a claim of 100
  // reports 100, yet at most 8 bytes are copied below.
  if (needed != nullptr) *needed = claimed ? claim : static_cast<uint32_t>(bytes.size());
  if (buffer == nullptr || size == 0) {
    // Without a buffer the call is a size request, which succeeds unless the device scripts an
    // error for class items. Plain items do not look at that switch.
    const DWORD size_error = item_class != 0 ? DeviceDword(printer, nullptr, u"ClassSizeError", 0) : 0;
    if (size_error != 0) {
      SetLastError(size_error);
      return 0;
    }
    return 1;
  }
  const size_t copied = std::min<size_t>(size, bytes.size());
  if (copied > 0) std::memcpy(buffer, bytes.data(), copied);
  bool answered = false;
  const DWORD answer = DeviceDword(printer, tqdx_bidi::kAnswersKey, name, 0, &answered);
  // A scripted answer replaces the return value only; the bytes are already in the buffer.
  if (answered) return static_cast<int32_t>(answer);
  // The result counts whole 4-byte words: 12 bytes copied answer 3 and 10 answer 2. One to three
  // bytes answer 1, and an empty item answers 0.
  if (copied >= 4) return static_cast<int32_t>(copied / 4);
  return copied > 0 ? 1 : 0;
}

// The error a successful call of a device scripted so leaves behind.
void LeaveScriptedError(const std::u16string& printer) {
  if (const DWORD error = DeviceDword(printer, nullptr, u"LeaveError", 0); error != 0) SetLastError(error);
}

// ---------------------------------------------------------------- the slots

int32_t OpenPrinter(const WCHAR* printer_name, HANDLE* connection, int32_t* ok) {
  AddToCount(u"OpenPrinterCalls", 1);
  if (connection == nullptr || ok == nullptr || printer_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  *connection = nullptr;
  *ok = 0;
  const std::u16string printer = NameOf(printer_name);
  // Written before the device is looked up, so a refused name is recorded too.
  WriteText(u"LastPrinter", printer);
  bool scripted = false;
  const DWORD connect = DeviceDword(printer, nullptr, u"Connect", 1, &scripted);
  // The Connect value doubles as the sign that a device exists. A printer without it is refused
  // just like one scripted with 0.
  if (!scripted || connect == 0) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return 0;
  }
  auto opened = std::make_unique<Connection>(Connection{printer});
  {
    std::lock_guard<std::mutex> guard(g_lock);
    *connection = opened.get();
    Connections().emplace(opened.get(), std::move(opened));
  }
  // Only connections really given out are counted, which matches ClosePrinter, where the count
  // goes down only for a handle it finds.
  AddToCount(u"LiveConnections", 1);
  *ok = connect == 2 ? 0 : 1;
  // Done last, so that none of the registry work above can replace the scripted error.
  LeaveScriptedError(printer);
  return 1;
}

void ClosePrinter(HANDLE connection) {
  AddToCount(u"ClosePrinterCalls", 1);
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = Connections().find(connection);
  if (found == Connections().end()) return;
  // The connection's queries go first because they point at it. erase returns the next position,
  // so the loop does not step on an iterator that is no longer valid.
  for (auto query = Queries().begin(); query != Queries().end();) {
    query = query->second->connection == found->second.get() ? Queries().erase(query) : std::next(query);
  }
  Connections().erase(found);
  AddToCount(u"LiveConnections", -1);
}

int32_t OpenQuery(HANDLE connection, HANDLE* query, uint32_t flags, uintptr_t* value) {
  // The flags are recorded before any check, so refused queries appear in the record as well.
  AppendRecord(u"QueryFlags", Hex(flags));
  if (value != nullptr) *value = 0;
  return OpenQueryOf(connection, query, u"QueryFails", u"QueryError");
}

// The class given here is ignored; each GetClassItem call names its own.
int32_t OpenClassQuery(HANDLE connection, HANDLE* class_query, uint16_t /*class_id*/, uint32_t /*one*/) {
  return OpenQueryOf(connection, class_query, u"ClassQueryFails", u"ClassQueryError");
}

int32_t GetModelName(HANDLE connection, uint32_t /*reserved*/, WCHAR* buffer, uint32_t chars) {
  AddToCount(u"ModelNameCalls", 1);
  std::u16string printer;
  // An unknown connection is reported as ERROR_INVALID_PARAMETER here, while opening a query
  // reports ERROR_INVALID_HANDLE for it.
  if (buffer == nullptr || chars == 0 || !PrinterOfConnection(connection, &printer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string model;
  if (DeviceDword(printer, nullptr, u"ModelNameFails", 0) != 0 || !DeviceText(printer, u"ModelName", &model)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // As much as fits; a name that fills the buffer is not terminated.
  const size_t count = std::min<size_t>(chars, model.size());
  std::memcpy(buffer, model.data(), count * sizeof(WCHAR));
  // With a 5-character name, a buffer of 6 gets a zero at index 5, and a buffer of 5 gets none.
  if (count < chars) buffer[count] = 0;
  LeaveScriptedError(printer);
  return 1;
}

void Unused() {}

int32_t GetItem(HANDLE query, uint32_t code, void* buffer, uint32_t size, uint32_t* needed) {
  return GetItemOf(query, 0, code, buffer, size, needed);
}

int32_t GetClassItem(HANDLE class_query, uint16_t class_id, uint32_t code, void* buffer, uint32_t size,
                     uint32_t* needed) {
  return GetItemOf(class_query, class_id, code, buffer, size, needed);
}

}  // namespace

// The one way to reach the slots above: the caller gets their addresses through the table. No
// state is set up, so repeated calls only raise the count and fill the table again.
STANDIN_EXPORT int32_t OrvexInitializeBidiApiV2W(BidiApiTable* table) {
  AddToCount(u"InitializeCalls", 1);
  if (table == nullptr) return 0;
  table->open_printer = OpenPrinter;
  table->close_printer = ClosePrinter;
  table->open_query = OpenQuery;
  table->open_class_query = OpenClassQuery;
  table->get_model_name = GetModelName;
  table->unused = Unused;
  table->get_item = GetItem;
  table->get_class_item = GetClassItem;
  return 1;
}

// Looks the address up by printer name alone, so no connection has to be open.
STANDIN_EXPORT int32_t PMGetWinPrnAddr(const char* printer_name, uint32_t /*reserved*/, uint32_t size, char* buffer,
                                       uint32_t /*reserved2*/) {
  AddToCount(u"AddressCalls", 1);
  if (printer_name == nullptr || buffer == nullptr || size == 0) return 0;
  WCHAR wide[kMaxNameChars + 1] = {};
  const int converted =
      MultiByteToWideChar(CP_ACP, 0, printer_name, static_cast<int>(strnlen(printer_name, kMaxNameChars)), wide,
                          static_cast<int>(kMaxNameChars));
  if (converted <= 0) return 0;
  std::u16string address;
  if (!DeviceText(std::u16string(wide, static_cast<size_t>(converted)), u"Address", &address)) return 0;
  size_t at = 0;
  for (; at + 1 < size && at < address.size(); ++at) buffer[at] = static_cast<char>(address[at]);
  buffer[at] = 0;
  return 1;
}
