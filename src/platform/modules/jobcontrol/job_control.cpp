// The job-control plug-in stand-in: job values kept in the machine's
// registry and a password transform service (see job_control.h).
#include "platform/modules/jobcontrol/job_control.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/kernel/kernel.h"
#include "platform/kernel/sync.h"
#include "platform/modules/standin_config.h"

namespace {

using tqdx_jobcontrol::kMaxValueBytes;
using tqdx_jobcontrol::kModuleName;

constexpr DWORD kKindText = 1;
constexpr DWORD kKindNumber = 4;
// The longest printer name or parameter text looked at, in characters.
constexpr size_t kMaxNameChars = 1024;

struct Connection {
  std::u16string printer;
};

struct TransformHandle {
  DWORD mode = 0;
  bool has_texts = false;
  uint32_t shift = 0;
};

std::mutex g_lock;
std::unordered_map<const void*, std::unique_ptr<Connection>>& Connections() {
  static std::unordered_map<const void*, std::unique_ptr<Connection>> connections;
  return connections;
}
std::unordered_map<const void*, std::unique_ptr<TransformHandle>>& Handles() {
  static std::unordered_map<const void*, std::unique_ptr<TransformHandle>> handles;
  return handles;
}

bool IsConnection(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  return Connections().count(handle) != 0;
}

// A copy of the handle's state, or false for a handle it did not give.
bool FindHandle(HANDLE handle, TransformHandle* state) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = Handles().find(handle);
  if (found == Handles().end()) return false;
  *state = *found->second;
  return true;
}

void AddToCount(const char16_t* name, int delta) {
  const DWORD value = standin_config::ReadDword(kModuleName, name, 0) + static_cast<DWORD>(delta);
  standin_config::WriteValue(kModuleName, name, REG_DWORD, &value, sizeof(value));
}

std::u16string ReadText(const char16_t* key_path, const char16_t* name, bool* present) {
  *present = false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  DWORD type = 0;
  DWORD size = 0;
  std::u16string text;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size <= kMaxValueBytes) {
    text.assign(size / sizeof(char16_t) + 1, u'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) ==
        ERROR_SUCCESS) {
      text.resize(size / sizeof(char16_t));
      while (!text.empty() && text.back() == 0) text.pop_back();
      *present = true;
    } else {
      text.clear();
    }
  }
  RegCloseKey(key);
  return text;
}

void WriteText(const char16_t* key_path, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// The printer a connection serves; empty for a handle it did not give.
std::u16string ConnectionPrinter(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = Connections().find(handle);
  return found == Connections().end() ? std::u16string() : found->second->printer;
}

std::u16string Decimal(uint32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Appends an entry to a comma-separated record.
void AppendEntry(const char16_t* name, const std::u16string& entry) {
  const std::u16string path = standin_config::KeyPath(kModuleName);
  bool present = false;
  std::u16string list = ReadText(path.c_str(), name, &present);
  if (!list.empty()) list += u",";
  list += entry;
  WriteText(path.c_str(), name, list);
}
void AppendRecord(const char16_t* name, uint32_t value) { AppendEntry(name, Decimal(value)); }

bool IsKnownCode(DWORD code) { return (code >= 1 && code <= 11) || code == 16 || (code >= 256 && code <= 258); }

// A printer's job value: its own (a deleted one reads as none), else the
// value set for every printer.
std::u16string ReadJobValue(const std::u16string& printer, DWORD code, bool* present) {
  const std::u16string own = tqdx_jobcontrol::PrinterValueName(printer, code);
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, tqdx_jobcontrol::kPrinterValuesKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD type = 0;
    const bool has_own = RegQueryValueExW(key, own.c_str(), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (has_own && type != REG_SZ) {
      *present = false;
      return {};
    }
    if (has_own) return ReadText(tqdx_jobcontrol::kPrinterValuesKey, own.c_str(), present);
  }
  return ReadText(tqdx_jobcontrol::kValuesKey, Decimal(code).c_str(), present);
}

std::u16string BoundedText(const char16_t* text, size_t limit) {
  std::u16string copy;
  if (text == nullptr) return copy;
  for (size_t i = 0; i < limit && text[i] != 0; ++i) copy.push_back(text[i]);
  return copy;
}

// ---------------------------------------------------------------- job values

// The test switch of a slow plug-in: waits until the named mutex is free.
void WaitForHoldMutex() {
  const std::u16string name = standin_config::ReadText(kModuleName, u"HoldMutex");
  if (name.empty()) return;
  HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
  if (mutex == nullptr) return;
  const DWORD waited = WaitForSingleObject(mutex, INFINITE);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(mutex);
  CloseHandle(mutex);
}

DWORD Open(const char16_t* printer_name, HANDLE* connection) {
  standin_config::CountCall(kModuleName, u"OpenCalls");
  WaitForHoldMutex();
  if (printer_name == nullptr || connection == nullptr) return ERROR_INVALID_PARAMETER;
  const std::u16string printer = BoundedText(printer_name, kMaxNameChars);
  WriteText(standin_config::KeyPath(kModuleName).c_str(), u"LastPrinter", printer);
  const DWORD status = standin_config::ReadDword(kModuleName, u"OpenStatus", 0);
  if (status != 0) return status;
  auto created = std::make_unique<Connection>();
  created->printer = printer;
  *connection = created.get();
  {
    std::lock_guard<std::mutex> guard(g_lock);
    Connections().emplace(created.get(), std::move(created));
  }
  AddToCount(u"LiveConnections", 1);
  return 0;
}

DWORD Close(HANDLE connection) {
  standin_config::CountCall(kModuleName, u"CloseCalls");
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (Connections().erase(connection) == 0) return ERROR_INVALID_HANDLE;
  }
  AddToCount(u"LiveConnections", -1);
  return 0;
}

DWORD GetValue(HANDLE connection, DWORD code, DWORD kind, void* buffer, DWORD size, DWORD* needed) {
  if (needed == nullptr) return ERROR_INVALID_PARAMETER;
  *needed = 0;
  if (!IsConnection(connection)) return ERROR_INVALID_HANDLE;
  if (!IsKnownCode(code)) return kJobValueTooSmall;
  // The graphics DLL names its request (111 to 127) where the text kind goes.
  const bool text = kind == kKindText || (kind > 110 && kind < 128);
  if (!text && kind != kKindNumber) return ERROR_INVALID_PARAMETER;
  bool present = false;
  const std::u16string value = ReadJobValue(ConnectionPrinter(connection), code, &present);
  if (!present) return kJobNoValue;
  if (buffer != nullptr) AppendRecord(u"ReadCodes", code);
  // The test switch of a plug-in that misreports its sizes: it names the
  // switch's size and fills whatever it is given without a final zero.
  if (const DWORD hostile = standin_config::ReadDword(kModuleName, u"HostileSize", 0); hostile != 0 && text) {
    *needed = hostile;
    if (buffer == nullptr) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    const std::u16string fill = value.empty() ? std::u16string(u"X") : value;
    for (DWORD i = 0; i + 1 < size; i += 2) {
      const char16_t c = fill[(i / 2) % fill.size()];
      out[i] = static_cast<uint8_t>(c & 0xFF);
      out[i + 1] = static_cast<uint8_t>(c >> 8);
    }
    return 0;
  }
  if (kind == kKindNumber) {
    uint32_t number = 0;
    for (char16_t c : value) {
      if (c < u'0' || c > u'9') break;
      number = number * 10 + static_cast<uint32_t>(c - u'0');
    }
    *needed = sizeof(number);
    if (buffer == nullptr && size == 0) return 0;
    if (buffer == nullptr || size < sizeof(number)) return kJobValueTooSmall;
    std::memcpy(buffer, &number, sizeof(number));
    return 0;
  }
  const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
  *needed = bytes;
  if (buffer == nullptr && size == 0) return 0;
  if (buffer == nullptr || size < bytes) return kJobValueTooSmall;
  std::memcpy(buffer, value.c_str(), bytes);
  return 0;
}

DWORD SetValue(HANDLE connection, DWORD code, DWORD kind, const void* data, DWORD size) {
  if (!IsConnection(connection)) return ERROR_INVALID_HANDLE;
  if (!IsKnownCode(code)) return kJobValueTooSmall;
  if (data == nullptr || size > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
  std::u16string value;
  if (kind == kKindNumber) {
    if (size < sizeof(uint32_t)) return ERROR_INVALID_PARAMETER;
    uint32_t number = 0;
    std::memcpy(&number, data, sizeof(number));
    value = Decimal(number);
  } else if (kind == kKindText) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (DWORD i = 0; i + 1 < size; i += 2) {
      const auto c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
      if (c == 0) break;
      value.push_back(c);
    }
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  AppendEntry(u"Writes", Decimal(code) + u":" + Decimal(kind) + u":" + Decimal(size));
  WriteText(tqdx_jobcontrol::kPrinterValuesKey,
            tqdx_jobcontrol::PrinterValueName(ConnectionPrinter(connection), code).c_str(), value);
  return 0;
}

DWORD DeleteValue(HANDLE connection, DWORD code) {
  if (!IsConnection(connection)) return ERROR_INVALID_HANDLE;
  if (!IsKnownCode(code)) return kJobValueTooSmall;
  AppendRecord(u"DeletedCodes", code);
  // A deleted value stays marked, so the value set for every printer does
  // not show through for this printer.
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, tqdx_jobcontrol::kPrinterValuesKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    const std::u16string own = tqdx_jobcontrol::PrinterValueName(ConnectionPrinter(connection), code);
    RegSetValueExW(key, own.c_str(), 0, REG_NONE, nullptr, 0);
    RegCloseKey(key);
  }
  return 0;
}

// Kind 1: the language record {u32 8, u16 primary id, u16 sub-language id}.
DWORD SetParameter(HANDLE connection, DWORD kind, const void* record) {
  if (!IsConnection(connection)) return ERROR_INVALID_HANDLE;
  if (kind != 1 || record == nullptr) return ERROR_INVALID_PARAMETER;
  uint32_t size = 0;
  std::memcpy(&size, record, sizeof(size));
  if (size != 8) return ERROR_INVALID_PARAMETER;
  uint16_t ids[2] = {};
  std::memcpy(ids, static_cast<const uint8_t*>(record) + sizeof(size), sizeof(ids));
  AppendEntry(u"Languages", Decimal(ids[0]) + u":" + Decimal(ids[1]));
  return 0;
}

DWORD SwitchMode(HANDLE connection, DWORD /*entered*/, DWORD /*left*/) {
  return IsConnection(connection) ? 0 : ERROR_INVALID_HANDLE;
}

DWORD GetValueEx(HANDLE connection, DWORD code, DWORD /*kind*/, DWORD /*value_size*/, void* buffer, DWORD size,
                 DWORD* needed) {
  if (!IsConnection(connection)) return ERROR_INVALID_HANDLE;
  if (!IsKnownCode(code) || needed == nullptr) return kJobValueTooSmall;
  *needed = sizeof(DWORD);
  if (buffer == nullptr || size < sizeof(DWORD)) return kJobValueTooSmall;
  const DWORD word = standin_config::ReadDword(kModuleName, u"Capabilities", 0);
  std::memcpy(buffer, &word, sizeof(word));
  return 0;
}

DWORD QueryItem(HANDLE connection, DWORD code, DWORD* flags) {
  if (flags == nullptr) return ERROR_INVALID_PARAMETER;
  *flags = 0;
  if (!IsConnection(connection)) return ERROR_INVALID_HANDLE;
  if (!IsKnownCode(code)) return kJobValueTooSmall;
  bool present = false;
  ReadJobValue(ConnectionPrinter(connection), code, &present);
  *flags = present ? 1 : 0;
  return 0;
}

// ---------------------------------------------------------------- transform service

DWORD TransformOpen(DWORD mode, HANDLE* handle) {
  if (handle == nullptr || (mode != 1 && mode != 2 && mode != 4)) return ERROR_INVALID_PARAMETER;
  AppendRecord(u"TransformModes", mode);
  auto created = std::make_unique<TransformHandle>();
  created->mode = mode;
  *handle = created.get();
  std::lock_guard<std::mutex> guard(g_lock);
  Handles().emplace(created.get(), std::move(created));
  return 0;
}

DWORD TransformClose(HANDLE handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  return Handles().erase(handle) != 0 ? 0 : ERROR_INVALID_HANDLE;
}

DWORD TransformSetParameter(HANDLE handle, DWORD kind, const char16_t* const* texts, DWORD size) {
  if (kind != kTransformAuthenticationTexts || texts == nullptr ||
      size < 2 * sizeof(const char16_t*)) {
    return ERROR_INVALID_PARAMETER;
  }
  const uint32_t shift =
      tqdx_jobcontrol::SecureShift(BoundedText(texts[0], kMaxNameChars), BoundedText(texts[1], kMaxNameChars));
  std::lock_guard<std::mutex> guard(g_lock);
  auto found = Handles().find(handle);
  if (found == Handles().end()) return ERROR_INVALID_HANDLE;
  found->second->has_texts = true;
  found->second->shift = shift;
  return 0;
}

DWORD Transform(HANDLE handle, const uint8_t* input, DWORD input_length, uint8_t* output, DWORD output_size,
                DWORD* output_length) {
  TransformHandle state;
  if (!FindHandle(handle, &state)) return ERROR_INVALID_HANDLE;
  if (output_length == nullptr || (input == nullptr && input_length != 0) || input_length > kMaxValueBytes) {
    return ERROR_INVALID_PARAMETER;
  }
  *output_length = 0;
  const DWORD status = standin_config::ReadDword(kModuleName, u"TransformStatus", 0);
  if (status != 0) return status;
  if (state.mode == 2 && !state.has_texts) return ERROR_INVALID_FUNCTION;
  const std::string result = tqdx_jobcontrol::TransformBytes(
      state.mode, std::string_view(reinterpret_cast<const char*>(input), input_length), state.shift);
  *output_length = static_cast<DWORD>(result.size());
  if (output == nullptr) return 0;
  if (output_size < result.size()) return kJobValueTooSmall;
  std::memcpy(output, result.data(), result.size());
  return 0;
}

const JobControlInterface kJobTable = {Open,         Close,      GetValue,   SetValue, DeleteValue,
                                             SetParameter, SwitchMode, GetValueEx, QueryItem};
const JobTransformInterface kTransformTable = {TransformOpen, TransformClose, TransformSetParameter,
                                                         Transform};

}  // namespace

STANDIN_EXPORT DWORD JCGetInterface(DWORD version, void** table) {
  standin_config::CountCall(kModuleName, u"GetInterfaceCalls");
  if (table == nullptr) return ERROR_INVALID_PARAMETER;
  *table = nullptr;
  const DWORD granted = standin_config::ReadDword(kModuleName, u"Interfaces", 3);
  if (version == kJobControlVersion && (granted & 1) != 0) {
    *table = const_cast<JobControlInterface*>(&kJobTable);
  } else if (version == kJobTransformVersion && (granted & 2) != 0) {
    *table = const_cast<JobTransformInterface*>(&kTransformTable);
  } else {
    return kJobValueTooSmall;
  }
  AddToCount(u"LiveTables", 1);
  return 0;
}

STANDIN_EXPORT DWORD JCDisposeInterface(void* table) {
  if (table != &kJobTable && table != &kTransformTable) return ERROR_INVALID_PARAMETER;
  standin_config::CountCall(kModuleName, u"DisposeCalls");
  AddToCount(u"LiveTables", -1);
  return 0;
}
