// The remote-configuration DLL stand-in: the functions of
// remote_config_api.h playing the scripted server of the machine's registry
// (remote_server.h). Built twice: "ZXBIDISS" with all 15 exports and, with
// TQDX_REMOTE_NUBREX, "ROZIZIDU" without ZXSetDevmode, ZXSaveDevmodeClear
// and ZXPrintConfigConnectEx.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "code64/ui64/entry/remote_config_api.h"
#include "platform/kernel/kernel.h"
#include "platform/modules/remote_config/remote_server.h"
#include "platform/modules/standin_config.h"

namespace {

using tqdx_remote::kServerKey;

// Answers of a refused call.
constexpr DWORD kAnswerRefused = ERROR_INVALID_PARAMETER;
constexpr DWORD kAnswerNotFound = ERROR_FILE_NOT_FOUND;
constexpr DWORD kAnswerBadHandle = ERROR_INVALID_HANDLE;
// The longest text taken from the driver, in characters.
constexpr size_t kMaxTextChars = 1024;

std::mutex g_lock;
std::set<const void*>& Connections() {
  static std::set<const void*> connections;
  return connections;
}
// What a connection handle points at (never read).
struct Connection {
  DWORD server_type;
};

HKEY OpenServer(const char16_t* subkey = nullptr) {
  std::u16string path = kServerKey;
  if (subkey != nullptr) path += u"\\" + std::u16string(subkey);
  HKEY key = nullptr;
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
}

DWORD ServerDword(const char16_t* name, DWORD fallback, bool* found = nullptr, const char16_t* subkey = nullptr) {
  if (found != nullptr) *found = false;
  HKEY key = OpenServer(subkey);
  if (key == nullptr) return fallback;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  const LONG status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return fallback;
  if (found != nullptr) *found = true;
  return value;
}

// A value's bytes and type, or false.
bool ServerValue(const char16_t* subkey, const std::u16string& name, std::vector<uint8_t>* bytes, DWORD* type) {
  HKEY key = OpenServer(subkey);
  if (key == nullptr) return false;
  DWORD size = 0;
  bool read = false;
  if (RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size) == ERROR_SUCCESS &&
      size <= tqdx_remote::kMaxValueBytes) {
    bytes->assign(size, 0);
    read = RegQueryValueExW(key, name.c_str(), nullptr, type, bytes->data(), &size) == ERROR_SUCCESS;
    bytes->resize(size);
  }
  RegCloseKey(key);
  return read;
}

bool ServerText(const char16_t* name, std::u16string* text) {
  std::vector<uint8_t> bytes;
  DWORD type = 0;
  if (!ServerValue(nullptr, name, &bytes, &type) || type != REG_SZ) return false;
  text->assign(bytes.size() / sizeof(char16_t), u'\0');
  std::memcpy(text->data(), bytes.data(), text->size() * sizeof(char16_t));
  while (!text->empty() && text->back() == 0) text->pop_back();
  return true;
}

void WriteServerValue(const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServerKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

void AddLiveConnections(int delta) {
  const DWORD value = ServerDword(u"LiveConnections", 0) + static_cast<DWORD>(delta);
  WriteServerValue(u"LiveConnections", REG_DWORD, &value, sizeof value);
}

std::u16string Wide(const WCHAR* text) {
  if (text == nullptr) return u"-";
  std::u16string result;
  for (size_t i = 0; i < kMaxTextChars && text[i] != 0; ++i) result.push_back(text[i]);
  return result;
}

// 8-bit text of the ANSI code page as UTF-16.
std::u16string FromAnsi(const char* text) {
  if (text == nullptr) return u"-";
  const size_t length = strnlen(text, kMaxTextChars);
  if (length == 0) return {};
  std::u16string result(length, u'\0');
  const int converted = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), result.data(),
                                            static_cast<int>(result.size()));
  result.resize(converted > 0 ? static_cast<size_t>(converted) : 0);
  return result;
}

std::u16string Number(DWORD value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// One line of the log: the function and its arguments.
void Record(const char* function, const std::vector<std::u16string>& arguments = {}) {
  std::u16string line(function, function + std::strlen(function));
  for (const std::u16string& argument : arguments) line += u"\t" + argument;
  std::lock_guard<std::mutex> guard(g_lock);
  std::u16string log;
  ServerText(u"Log", &log);
  if (log.size() + line.size() + 1 > tqdx_remote::kMaxLogChars) return;
  if (!log.empty()) log += u"\n";
  log += line;
  WriteServerValue(u"Log", REG_SZ, log.c_str(), static_cast<DWORD>((log.size() + 1) * sizeof(char16_t)));
}

// The scripted answer that replaces the function's work, or 0.
DWORD ForcedAnswer(const char* function) {
  const std::u16string name(function, function + std::strlen(function));
  return ServerDword(name.c_str(), 0, nullptr, tqdx_remote::kAnswersKey);
}

bool IsConnection(HANDLE connection) {
  std::lock_guard<std::mutex> guard(g_lock);
  return Connections().count(connection) != 0;
}

HANDLE OpenConnection(DWORD server_type) {
  auto* connection = new Connection{server_type};
  {
    std::lock_guard<std::mutex> guard(g_lock);
    Connections().insert(connection);
  }
  AddLiveConnections(1);
  return connection;
}

WCHAR Upper(WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c; }

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Upper(text[i]) != Upper(prefix[i])) return false;
  }
  return true;
}

bool HasParentStep(const std::u16string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = path.size();
    if (path.compare(start, end - start, u"..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// The server file a source path names, as a path of the machine root; empty
// when the form is not one the server knows.
std::u16string ServerFile(const std::u16string& source, bool driver_allowed) {
  if (HasParentStep(source)) return {};
  std::u16string drive;
  if (!ServerText(u"Drive", &drive) || drive.empty()) drive = tqdx_remote::kDefaultDrive;
  struct Prefix {
    const char16_t* text;
    const char16_t* folder;
  };
  const Prefix prefixes[] = {{u"%SystemDrive%", u""}, {u"%SystemRoot%", u"\\Windows"}, {u"%%Driver%%", u"\\Driver"}};
  for (const Prefix& prefix : prefixes) {
    if (!StartsWithNoCase(source, prefix.text)) continue;
    if (prefix.folder == std::u16string(u"\\Driver") && !driver_allowed) return {};
    return drive + prefix.folder + source.substr(std::char_traits<char16_t>::length(prefix.text));
  }
  if (source.size() >= 3 && source[1] == u':' && source[2] == u'\\') return drive + source.substr(2);
  return {};
}

// A client destination: the client's system drive expanded.
std::u16string ClientFile(const std::u16string& destination) {
  if (StartsWithNoCase(destination, u"%SystemDrive%")) {
    WCHAR windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length < 2 || length >= MAX_PATH) return {};
    return std::u16string(windows, 2) + destination.substr(13);
  }
  if (destination.size() >= 3 && destination[1] == u':' && destination[2] == u'\\') return destination;
  return {};
}

// The server printer's name: scripted, else the local name.
std::u16string ServerPrinterName(const WCHAR* local_name) {
  std::u16string name;
  if (ServerText(u"PrinterName", &name)) return name;
  return Wide(local_name);
}

// ---------------------------------------------------------------- the functions

DWORD RegFileGetSize(HANDLE connection, DWORD server_type, const char* source, DWORD one, const char* server_name,
                     DWORD* size) {
  Record("ZXRegFileGetSize",
         {Number(server_type), FromAnsi(source), Number(one), server_name != nullptr ? FromAnsi(server_name) : u"-"});
  if (const DWORD forced = ForcedAnswer("ZXRegFileGetSize"); forced != 0) return forced;
  if (!IsConnection(connection)) return kAnswerBadHandle;
  if (source == nullptr || size == nullptr) return kAnswerRefused;
  *size = 0;
  const std::u16string file = ServerFile(FromAnsi(source), server_name != nullptr);
  if (file.empty()) return 0;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || data.nFileSizeHigh != 0) {
    return 0;
  }
  *size = data.nFileSizeLow;
  return 0;
}

DWORD GetDataFile(HANDLE connection, DWORD server_type, const char* source, const char* destination, DWORD zero1,
                  DWORD zero2, DWORD size) {
  Record("ZXGetDataFile", {Number(server_type), FromAnsi(source), FromAnsi(destination), Number(zero1),
                           Number(zero2), Number(size)});
  if (const DWORD forced = ForcedAnswer("ZXGetDataFile"); forced != 0) return forced;
  if (!IsConnection(connection)) return kAnswerBadHandle;
  if (source == nullptr || destination == nullptr) return kAnswerRefused;
  const std::u16string from = ServerFile(FromAnsi(source), true);
  const std::u16string to = ClientFile(FromAnsi(destination));
  if (from.empty()) return kAnswerNotFound;
  if (to.empty()) return kAnswerRefused;
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
    const DWORD error = GetLastError();
    return error != 0 ? error : kAnswerRefused;
  }
  return 0;
}

DWORD GetPrinterDataSize(HANDLE connection, DWORD server_type, const char* server_name, const char* key,
                         const char* value_name, DWORD* size) {
  Record("ZXGetPrinterDataSize", {Number(server_type), FromAnsi(server_name), FromAnsi(key), FromAnsi(value_name)});
  if (const DWORD forced = ForcedAnswer("ZXGetPrinterDataSize"); forced != 0) return forced;
  if (!IsConnection(connection)) return kAnswerBadHandle;
  if (value_name == nullptr || size == nullptr) return kAnswerRefused;
  std::vector<uint8_t> bytes;
  DWORD type = 0;
  if (!ServerValue(tqdx_remote::kPrinterDataKey, FromAnsi(value_name), &bytes, &type)) return kAnswerNotFound;
  *size = static_cast<DWORD>(bytes.size());
  return 0;
}

DWORD GetPrinterData(HANDLE connection, DWORD server_type, const char* server_name, const char* key,
                     const char* value_name, DWORD size, BYTE* buffer) {
  Record("ZXGetPrinterData",
         {Number(server_type), FromAnsi(server_name), FromAnsi(key), FromAnsi(value_name), Number(size)});
  if (const DWORD forced = ForcedAnswer("ZXGetPrinterData"); forced != 0) return forced;
  if (!IsConnection(connection)) return kAnswerBadHandle;
  if (value_name == nullptr || (buffer == nullptr && size != 0)) return kAnswerRefused;
  std::vector<uint8_t> bytes;
  DWORD type = 0;
  if (!ServerValue(tqdx_remote::kPrinterDataKey, FromAnsi(value_name), &bytes, &type)) return kAnswerNotFound;
  if (size < bytes.size()) return ERROR_MORE_DATA;
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  return 0;
}

DWORD DevmodeSize(HANDLE connection, DWORD server_type, const char* server_name, DWORD* size) {
  Record("ZXDevmodeSize", {Number(server_type), FromAnsi(server_name)});
  if (const DWORD forced = ForcedAnswer("ZXDevmodeSize"); forced != 0) return forced;
  if (!IsConnection(connection)) return kAnswerBadHandle;
  if (size == nullptr) return kAnswerRefused;
  std::vector<uint8_t> bytes;
  DWORD type = 0;
  if (!ServerValue(nullptr, u"Devmode", &bytes, &type)) return kAnswerNotFound;
  *size = ServerDword(u"DevmodeSize", static_cast<DWORD>(bytes.size()));
  return 0;
}

DWORD Devmode(HANDLE connection, DWORD server_type, const char* server_name, DWORD size, BYTE* devmode) {
  Record("ZXDevmode", {Number(server_type), FromAnsi(server_name), Number(size)});
  if (const DWORD forced = ForcedAnswer("ZXDevmode"); forced != 0) return forced;
  if (!IsConnection(connection)) return kAnswerBadHandle;
  if (devmode == nullptr && size != 0) return kAnswerRefused;
  std::vector<uint8_t> bytes;
  DWORD type = 0;
  if (!ServerValue(nullptr, u"Devmode", &bytes, &type)) return kAnswerNotFound;
  // As much as the caller made room for.
  std::memcpy(devmode, bytes.data(), std::min<size_t>(size, bytes.size()));
  return 0;
}

DWORD DisConnect(HANDLE connection, BYTE* /*connection_info*/, DWORD server_type) {
  Record("ZXPrintConfigDisConnect", {Number(server_type)});
  bool closed = false;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    closed = Connections().erase(connection) != 0;
  }
  if (!closed) return kAnswerBadHandle;
  delete static_cast<Connection*>(connection);
  AddLiveConnections(-1);
  // A scripted refusal comes after the connection is gone, as a server
  // that failed to say goodbye.
  return ForcedAnswer("ZXPrintConfigDisConnect");
}

DWORD Connect(DWORD server_type, HANDLE* connection, BYTE* connection_info) {
  Record("ZXPrintConfigConnect", {Number(server_type)});
  if (const DWORD forced = ForcedAnswer("ZXPrintConfigConnect"); forced != 0) return forced;
  if (connection == nullptr || connection_info == nullptr) return kAnswerRefused;
  std::memset(connection_info, 0, kRemoteConnectionInfoBytes);
  std::memcpy(connection_info, "standin", 7);
  *connection = OpenConnection(server_type);
  return 0;
}

DWORD SaveInformationClear(const WCHAR* printer_name, DWORD server_type) {
  Record("ZXSaveInformationClear", {Wide(printer_name), Number(server_type)});
  return ForcedAnswer("ZXSaveInformationClear");
}

DWORD ClientOSType(HANDLE connection, DWORD server_type, OSVERSIONINFOW* version) {
  Record("ZXClientOSType", {Number(server_type)});
  if (const DWORD forced = ForcedAnswer("ZXClientOSType"); forced != 0) return forced;
  if (!IsConnection(connection)) return kAnswerBadHandle;
  if (version == nullptr) return kAnswerRefused;
  version->dwMajorVersion = ServerDword(u"OsMajor", 10);
  version->dwMinorVersion = ServerDword(u"OsMinor", 0);
  version->dwBuildNumber = ServerDword(u"OsBuild", 19045);
  version->dwPlatformId = ServerDword(u"OsPlatform", VER_PLATFORM_WIN32_NT);
  return 0;
}

DWORD GetServerType(const WCHAR* printer_name, DWORD name_bytes, DWORD info_bytes, WCHAR* server_name,
                    BYTE* server_info) {
  Record("ZXGetServerType", {Wide(printer_name), Number(name_bytes), Number(info_bytes)});
  const std::u16string name = ServerPrinterName(printer_name);
  const size_t chars = name_bytes / sizeof(WCHAR);
  if (server_name != nullptr && chars > 0) {
    const size_t copied = std::min(chars - 1, name.size());
    std::memcpy(server_name, name.data(), copied * sizeof(WCHAR));
    server_name[copied] = 0;
  }
  if (server_info != nullptr && info_bytes > 0) {
    std::memset(server_info, 0, info_bytes);
    std::memcpy(server_info, "server", std::min<DWORD>(info_bytes, 6));
  }
  return ServerDword(u"Type", tqdx_remote::kDefaultType);
}

}  // namespace

STANDIN_EXPORT DWORD ZXRegFileGetSize(HANDLE connection, DWORD server_type, const char* source, DWORD one,
                                      const char* server_name, DWORD* size) {
  return RegFileGetSize(connection, server_type, source, one, server_name, size);
}
STANDIN_EXPORT DWORD ZXRegFileGetData() {
  Record("ZXRegFileGetData");
  return 0;
}
STANDIN_EXPORT DWORD ZXGetPrinterData(HANDLE connection, DWORD server_type, const char* server_name, const char* key,
                                      const char* value_name, DWORD size, BYTE* buffer) {
  return GetPrinterData(connection, server_type, server_name, key, value_name, size, buffer);
}
STANDIN_EXPORT DWORD ZXGetPrinterDataSize(HANDLE connection, DWORD server_type, const char* server_name,
                                          const char* key, const char* value_name, DWORD* size) {
  return GetPrinterDataSize(connection, server_type, server_name, key, value_name, size);
}
STANDIN_EXPORT DWORD ZXDevmode(HANDLE connection, DWORD server_type, const char* server_name, DWORD size,
                               BYTE* devmode) {
  return Devmode(connection, server_type, server_name, size, devmode);
}
STANDIN_EXPORT DWORD ZXDevmodeSize(HANDLE connection, DWORD server_type, const char* server_name, DWORD* size) {
  return DevmodeSize(connection, server_type, server_name, size);
}
STANDIN_EXPORT DWORD ZXGetDataFile(HANDLE connection, DWORD server_type, const char* source, const char* destination,
                                   DWORD zero1, DWORD zero2, DWORD size) {
  return GetDataFile(connection, server_type, source, destination, zero1, zero2, size);
}
STANDIN_EXPORT DWORD ZXPrintConfigDisConnect(HANDLE connection, BYTE* connection_info, DWORD server_type) {
  return DisConnect(connection, connection_info, server_type);
}
STANDIN_EXPORT DWORD ZXPrintConfigConnect(DWORD server_type, HANDLE* connection, BYTE* connection_info) {
  return Connect(server_type, connection, connection_info);
}
STANDIN_EXPORT DWORD ZXSaveInformationClear(const WCHAR* printer_name, DWORD server_type) {
  return SaveInformationClear(printer_name, server_type);
}
STANDIN_EXPORT DWORD ZXClientOSType(HANDLE connection, DWORD server_type, OSVERSIONINFOW* version) {
  return ClientOSType(connection, server_type, version);
}
STANDIN_EXPORT DWORD ZXGetServerType(const WCHAR* printer_name, DWORD name_bytes, DWORD info_bytes,
                                     WCHAR* server_name, BYTE* server_info) {
  return GetServerType(printer_name, name_bytes, info_bytes, server_name, server_info);
}

#ifndef TQDX_REMOTE_NUBREX
STANDIN_EXPORT DWORD ZXSetDevmode(DWORD server_type, const WCHAR* printer_name, const WCHAR* interface_dll_path,
                                  const WCHAR* function_name, DWORD zero1, DWORD zero2) {
  Record("ZXSetDevmode", {Number(server_type), Wide(printer_name), Wide(interface_dll_path), Wide(function_name),
                          Number(zero1), Number(zero2)});
  return ForcedAnswer("ZXSetDevmode");
}
STANDIN_EXPORT DWORD ZXSaveDevmodeClear() {
  Record("ZXSaveDevmodeClear");
  return 0;
}
STANDIN_EXPORT DWORD ZXPrintConfigConnectEx(DWORD server_type, HANDLE* connection, BYTE* connection_info,
                                            BYTE* server_info, DWORD* spare) {
  Record("ZXPrintConfigConnectEx", {Number(server_type)});
  if (const DWORD forced = ForcedAnswer("ZXPrintConfigConnectEx"); forced != 0) return forced;
  if (connection == nullptr || connection_info == nullptr || server_info == nullptr) return kAnswerRefused;
  if (spare != nullptr) *spare = 0;
  std::memset(connection_info, 0, kRemoteConnectionInfoBytes);
  std::memcpy(connection_info, "standin", 7);
  *connection = OpenConnection(server_type);
  return 0;
}
#endif
