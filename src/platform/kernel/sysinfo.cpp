// System information of the stand-in machine: its directories, environment,
// user and computer names, version and language. None of it comes from the
// host: the driver sees one fixed Windows machine.

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/machine_root.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr char16_t kDefaultUserName[] = u"User";
constexpr char16_t kDefaultComputerName[] = u"TQDXHOST";
constexpr LANGID kDefaultLanguage = 0x0409;

struct SystemState {
  std::mutex mutex;
  std::u16string user_name = kDefaultUserName;
  std::u16string computer_name = kDefaultComputerName;
  standin::VersionSettings version;
  LANGID language = kDefaultLanguage;
};

SystemState& State() {
  static auto* state = new SystemState();
  return *state;
}

std::u16string UserName() {
  std::lock_guard lock(State().mutex);
  return State().user_name;
}

std::u16string ComputerName() {
  std::lock_guard lock(State().mutex);
  return State().computer_name;
}

LANGID Language() {
  std::lock_guard lock(State().mutex);
  return State().language;
}

// The directory size convention: characters copied without the terminator,
// or the size needed with it (buffer untouched) when the buffer is short.
DWORD CopyOut(std::u16string_view text, LPWSTR buffer, DWORD size) {
  if (buffer == nullptr || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

using Environment = std::vector<std::pair<std::u16string, std::u16string>>;

Environment MachineEnvironment() {
  const std::u16string user = UserName();
  const std::u16string windows = standin::WindowsDirectoryPath();
  const std::u16string profile = u"C:\\Users\\" + user;
  const std::u16string temp = windows + u"\\Temp";
  return {
      {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
      {u"APPDATA", profile + u"\\AppData\\Roaming"},
      {u"CommonProgramFiles", u"C:\\Program Files\\Common Files"},
      {u"COMPUTERNAME", ComputerName()},
      {u"ComSpec", standin::SystemDirectoryPath() + u"\\cmd.exe"},
      {u"HOMEDRIVE", u"C:"},
      {u"HOMEPATH", u"\\Users\\" + user},
      {u"LOCALAPPDATA", profile + u"\\AppData\\Local"},
      {u"OS", u"Windows_NT"},
      {u"PROCESSOR_ARCHITECTURE", u"AMD64"},
      {u"ProgramData", u"C:\\ProgramData"},
      {u"ProgramFiles", u"C:\\Program Files"},
      {u"ProgramFiles(x86)", u"C:\\Program Files (x86)"},
      {u"PUBLIC", u"C:\\Users\\Public"},
      {u"SystemDrive", u"C:"},
      {u"SystemRoot", windows},
      {u"TEMP", temp},
      {u"TMP", temp},
      {u"USERNAME", user},
      {u"USERPROFILE", profile},
      {u"windir", windows},
  };
}

const std::u16string* FindVariable(const Environment& environment, std::u16string_view name) {
  for (const auto& [key, value] : environment) {
    if (standin::EqualsNoCase(key, name)) return &value;
  }
  return nullptr;
}

void ResetSystem() {
  SystemState& state = State();
  std::lock_guard lock(state.mutex);
  state.user_name = kDefaultUserName;
  state.computer_name = kDefaultComputerName;
  state.version = standin::VersionSettings{};
  state.language = kDefaultLanguage;
}

[[maybe_unused]] const bool g_reset_registered = standin::RegisterResetHook(ResetSystem);

}  // namespace

extern "C" {

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
  return CopyOut(standin::WindowsDirectoryPath(), buffer, size);
}

UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) {
  return CopyOut(standin::WindowsDirectoryPath(), buffer, size);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) { return CopyOut(standin::SystemDirectoryPath(), buffer, size); }

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  return CopyOut(standin::WindowsDirectoryPath() + u"\\Temp\\", buffer, size);
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Environment environment = MachineEnvironment();
  const std::u16string* value = FindVariable(environment, standin::WideView(name));
  if (value == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return CopyOut(*value, buffer, size);
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
  if (source == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Environment environment = MachineEnvironment();
  const std::u16string_view text = standin::WideView(source);
  std::u16string result;
  size_t i = 0;
  while (i < text.size()) {
    const size_t open = text.find(u'%', i);
    if (open == std::u16string_view::npos) {
      result.append(text.substr(i));
      break;
    }
    result.append(text.substr(i, open - i));
    const size_t close = text.find(u'%', open + 1);
    if (close == std::u16string_view::npos) {  // a lone '%' stays as written
      result.append(text.substr(open));
      break;
    }
    const std::u16string_view name = text.substr(open + 1, close - open - 1);
    const std::u16string* value = name.empty() ? nullptr : FindVariable(environment, name);
    if (value != nullptr) {
      result.append(*value);
    } else {
      result.append(text.substr(open, close - open + 1));  // unknown: "%NAME%" kept whole
    }
    i = close + 1;
  }
  const auto needed = static_cast<DWORD>(result.size() + 1);
  if (destination != nullptr && size > 0) {
    if (size >= needed) {
      std::memcpy(destination, result.c_str(), needed * sizeof(char16_t));
    } else {
      destination[0] = 0;  // a cut path would be worse than none
    }
  }
  return needed;
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = UserName();
  const auto needed = static_cast<DWORD>(name.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), needed * sizeof(char16_t));
  *size = needed;
  return TRUE;
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = ComputerName();
  const auto needed = static_cast<DWORD>(name.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), needed * sizeof(char16_t));
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD declared = info->dwOSVersionInfoSize;
  if (declared != sizeof(OSVERSIONINFOW) && declared != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  standin::VersionSettings version;
  {
    std::lock_guard lock(State().mutex);
    version = State().version;
  }
  OSVERSIONINFOEXW full{};
  full.dwOSVersionInfoSize = declared;
  full.dwMajorVersion = version.major;
  full.dwMinorVersion = version.minor;
  full.dwBuildNumber = version.build;
  full.dwPlatformId = VER_PLATFORM_WIN32_NT;
  full.wSuiteMask = version.suite_mask;
  full.wProductType = version.product_type;
  // Both layouts share their leading fields; copy only what the caller declared.
  std::memcpy(static_cast<void*>(info), &full, declared);
  return TRUE;
}

LANGID GetUserDefaultLangID() { return Language(); }
LANGID GetSystemDefaultLangID() { return Language(); }
LCID GetUserDefaultLCID() { return Language(); }  // sort id 0: the default sort
LCID GetSystemDefaultLCID() { return Language(); }
LANGID GetUserDefaultUILanguage() { return Language(); }
LANGID GetSystemDefaultUILanguage() { return Language(); }

}  // extern "C"

namespace standin {

void SetVersionSettings(const VersionSettings& settings) {
  std::lock_guard lock(State().mutex);
  State().version = settings;
}

void SetUserName(std::u16string_view name) {
  std::lock_guard lock(State().mutex);
  State().user_name = std::u16string(name);
}

void SetComputerName(std::u16string_view name) {
  std::lock_guard lock(State().mutex);
  State().computer_name = std::u16string(name);
}

void SetUserLanguage(LANGID language) {
  std::lock_guard lock(State().mutex);
  State().language = language;
}

}  // namespace standin
