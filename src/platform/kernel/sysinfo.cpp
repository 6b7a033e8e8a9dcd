// System information of the stand-in machine: its directories, environment,
// user and computer names, version, language and locale. None of it comes
// from the host: the driver sees one fixed Windows machine, whose user may
// set a country of their own in the machine root's registry.

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/machine_root.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"

namespace {

// Answers the Windows calls for directories, environment variables, user and computer names, OS
// version and locale out of one process-wide SystemState rather than the host. Readers copy a
// setting out under its mutex and do the formatting and buffer work after unlocking; the setters
// at the end of the file and the reset hook replace the same settings under that mutex. The
// environment is rebuilt from those settings on demand, so a changed user name shows up in the
// next lookup. The country code can also come from the registry, and the thread UI language lives
// in a thread-local variable.
constexpr char16_t kDefaultUserName[] = u"User";
constexpr char16_t kDefaultComputerName[] = u"TQDXHOST";
constexpr LANGID kDefaultLanguage = 0x0409;

// The default member values must agree with ResetSystem, which restores the same starting state by
// hand; a new field needs a line there too.
struct SystemState {
  std::mutex mutex;
  std::u16string user_name = kDefaultUserName;
  std::u16string computer_name = kDefaultComputerName;
  standin::VersionSettings version;
  LANGID language = kDefaultLanguage;
};

// The state is created on first use and never destroyed, so calls made during static
// initialisation or process exit still find it.
SystemState& State() {
  static auto* state = new SystemState();
  return *state;
}

// Returns a copy, because a reference would be read after the lock is gone. The mutex is not
// recursive: calling this, ComputerName or Language while holding it would deadlock.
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
  // A size equal to the text length is still too short, as the terminator needs a place. For
  // "User", size 4 returns 5 and writes nothing; size 5 copies the text and returns 4. A result
  // below the given size therefore means success.
  if (buffer == nullptr || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

using Environment = std::vector<std::pair<std::u16string, std::u16string>>;

Environment MachineEnvironment() {
  // The user name is read once so that HOMEPATH, USERNAME, USERPROFILE and the AppData paths agree
  // even if another thread changes it meanwhile.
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

// Names compare without regard to case. The result points into the given environment, so the
// caller must keep that object alive while using it.
const std::u16string* FindVariable(const Environment& environment, std::u16string_view name) {
  for (const auto& [key, value] : environment) {
    if (standin::EqualsNoCase(key, name)) return &value;
  }
  return nullptr;
}

// Country codes (the international dialling codes Windows uses for them) of
// the locales the machine knows, by language id.
struct LocaleRow {
  LANGID language;
  uint16_t country;
};
// Rows are matched on the whole language id, since ids with the same primary language differ in
// country: 0x0407 gives 49, 0x0807 gives 41 and 0x0C07 gives 43. The search is linear, so row
// order does not matter.
constexpr LocaleRow kLocales[] = {
    {0x0404, 886}, {0x0405, 420}, {0x0406, 45},  {0x0407, 49},  {0x0408, 30},  {0x0409, 1},   {0x040A, 34},
    {0x040B, 358}, {0x040C, 33},  {0x040E, 36},  {0x0410, 39},  {0x0411, 81},  {0x0412, 82},  {0x0413, 31},
    {0x0414, 47},  {0x0415, 48},  {0x0416, 55},  {0x0419, 7},   {0x041D, 46},  {0x041E, 66},  {0x041F, 90},
    {0x0436, 27},  {0x0804, 86},  {0x0807, 41},  {0x0809, 44},  {0x080A, 52},  {0x080C, 32},  {0x0813, 32},
    {0x0816, 351}, {0x0C04, 852}, {0x0C07, 43},  {0x0C09, 61},  {0x0C0A, 34},  {0x0C0C, 2},   {0x1004, 65},
    {0x1009, 2},   {0x100C, 41},  {0x1409, 64},  {0x1809, 353},
};

const LocaleRow* FindLocale(LANGID language) {
  for (const LocaleRow& row : kLocales) {
    if (row.language == language) return &row;
  }
  return nullptr;
}

// The user's country code as the machine's International settings hold it;
// false when the value is missing or not 1 to 6 digits.
bool UserCountrySetting(std::u16string& country) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  WCHAR text[16] = {};
  DWORD type = 0;
  DWORD size = sizeof text - sizeof(WCHAR);  // always leaves a terminator
  const LONG status = RegQueryValueExW(key, u"iCountry", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  // Closed before the result is judged, so the early returns below cannot leak the key.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return false;
  const std::u16string_view value = standin::WideView(text);
  // Six digits at most also keeps the number GetLocaleInfoW computes from this text within 32
  // bits.
  if (value.empty() || value.size() > 6) return false;
  for (char16_t c : value) {
    if (c < u'0' || c > u'9') return false;
  }
  country = std::u16string(value);
  return true;
}

std::u16string DecimalText(uint32_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

void ResetSystem() {
  SystemState& state = State();
  std::lock_guard lock(state.mutex);
  state.user_name = kDefaultUserName;
  state.computer_name = kDefaultComputerName;
  state.version = standin::VersionSettings{};
  state.language = kDefaultLanguage;
}

// Initialising this constant is what registers the hook; the variable itself is not read
// afterwards, hence the attribute.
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

// Takes the size before the buffer, unlike the directory calls above. The path ends in a
// backslash, while the TEMP and TMP variables name the same directory without one.
DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
  return CopyOut(standin::WindowsDirectoryPath() + u"\\Temp\\", buffer, size);
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Held in a named local because the value found below points into it until CopyOut has finished.
  const Environment environment = MachineEnvironment();
  const std::u16string* value = FindVariable(environment, standin::WideView(name));
  if (value == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return CopyOut(*value, buffer, size);
}

// Expands in a single pass: inserted values are not scanned again. "%OS%-%X%" becomes
// "Windows_NT-%X%", as X is unknown, and the call returns 15, the 14 characters plus the
// terminator. The same count comes back when the destination is null or too short, so callers
// compare it with their size.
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
    // An empty name, from "%%", counts as unknown, so both signs stay in the result.
    const std::u16string* value = name.empty() ? nullptr : FindVariable(environment, name);
    if (value != nullptr) {
      result.append(*value);
    } else {
      result.append(text.substr(open, close - open + 1));  // unknown: "%NAME%" kept whole
    }
    // The closing sign is consumed even after an unknown name and cannot open the next one:
    // "%X%OS%" stays unchanged, because "OS" is then followed by a lone sign.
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
  // The size includes the terminator both on success and on failure: 5 for "User".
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
  // Failure reports the size with the terminator, success the length without it: for "TQDXHOST" 9
  // and 8. The error code for a short buffer also differs from that of GetUserNameW.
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
  // The caller must fill in the size field first; it selects the layout and bounds the copy below,
  // so any other value is refused before anything is written.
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
  // The copy overwrites the caller's size field as well, so the declared value is put back here.
  // Fields not set below reach the caller as zero.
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

namespace {
thread_local LANGID t_thread_ui_language = 0;  // 0: the user's
}  // namespace

// Without a thread setting the user's language is looked up on each call, so a later
// SetUserLanguage is followed.
LANGID GetThreadUILanguage() { return t_thread_ui_language != 0 ? t_thread_ui_language : GetUserDefaultUILanguage(); }

// Passing 0 drops the thread's own choice, and the return value is then the user's language.
LANGID SetThreadUILanguage(LANGID language) {
  t_thread_ui_language = language;
  return GetThreadUILanguage();
}

// Sizes count WCHARs, and size 0 asks for the size needed. The requested item is prepared both as
// text and as a number, and LOCALE_RETURN_NUMBER picks which one is delivered.
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  if (size < 0 || (size > 0 && data == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Decides whether the registry's country may replace the table's. LOCALE_SYSTEM_DEFAULT resolves
  // to the same language below but is not named here, while the user's language given as an
  // explicit id does qualify.
  const bool user_locale = locale == LOCALE_USER_DEFAULT || locale == LOCALE_NEUTRAL ||
                           (locale & 0xFFFF) == GetUserDefaultLangID();
  const LANGID language =
      locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == LOCALE_NEUTRAL
          ? Language()
          : static_cast<LANGID>(locale & 0xFFFF);
  // Bits 16 to 19 hold the sort id and are ignored: 0x00010407 finds the row of 0x0407, whereas
  // 0x00100407 is refused.
  const LocaleRow* row = (locale >> 20) == 0 ? FindLocale(language) : nullptr;  // only sort bits beside the language
  if (row == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Modifier bits are split off so that the switch sees the bare item.
  const LCTYPE flags = type & (LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
  std::u16string text;
  uint32_t number = 0;
  switch (type & ~flags) {
    case LOCALE_ILANGUAGE: {
      static constexpr char16_t kDigits[] = u"0123456789abcdef";
      // Four hex digits from the highest down, leading zeros kept: 0x0409 gives "0409".
      for (int shift = 12; shift >= 0; shift -= 4) text.push_back(kDigits[(row->language >> shift) & 15]);
      number = row->language;
      break;
    }
    case LOCALE_IDEFAULTCOUNTRY:
      number = row->country;
      text = DecimalText(number);
      break;
    case LOCALE_ICOUNTRY:
      number = row->country;
      text = DecimalText(number);
      // The setting is read last, when an override is allowed at all. If it succeeds, text already
      // holds the user's digits and the number is recomputed to match: "0049" stays as text but
      // yields 49.
      if (user_locale && (flags & LOCALE_NOUSEROVERRIDE) == 0 && UserCountrySetting(text)) {
        number = 0;
        for (char16_t c : text) number = number * 10 + static_cast<uint32_t>(c - u'0');
      }
      break;
    default:
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
  }
  if ((flags & LOCALE_RETURN_NUMBER) != 0) {
    // A DWORD takes the room of two WCHARs, so both the size query and a successful call answer 2.
    constexpr int kNumberSize = sizeof(DWORD) / sizeof(WCHAR);
    if (size == 0) return kNumberSize;
    if (size < kNumberSize) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    const DWORD value = number;
    // Copied bytewise because the buffer is a WCHAR array and need not be aligned for a DWORD.
    std::memcpy(data, &value, sizeof value);
    return kNumberSize;
  }
  const int needed = static_cast<int>(text.size() + 1);
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, text.c_str(), static_cast<size_t>(needed) * sizeof(char16_t));
  return needed;
}

}  // extern "C"

namespace standin {

void SetVersionSettings(const VersionSettings& settings) {
  std::lock_guard lock(State().mutex);
  State().version = settings;
}

// The text is copied, so the caller's buffer may go away after the call.
void SetUserName(std::u16string_view name) {
  std::lock_guard lock(State().mutex);
  State().user_name = std::u16string(name);
}

void SetComputerName(std::u16string_view name) {
  std::lock_guard lock(State().mutex);
  State().computer_name = std::u16string(name);
}

// The id is not checked against kLocales; with one that has no row, GetLocaleInfoW fails for the
// default locales with ERROR_INVALID_PARAMETER.
void SetUserLanguage(LANGID language) {
  std::lock_guard lock(State().mutex);
  State().language = language;
}

}  // namespace standin
