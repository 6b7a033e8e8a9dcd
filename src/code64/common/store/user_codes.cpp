// User codes: the per-user "QV00C170.ini" keys of a printer's user code,
// the code handed to the job-control plug-in, and the user-code provider
// DLL behind the provider switch.
#include "code64/common/store/user_codes.h"

#include <cstring>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/ini_access.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/store/printer_data_access.h"
#include "code64/common/store/printer_data_store.h"
#include "code64/common/store/setting_sections.h"
#include "item_numbers.h"
#include "platform/kernel/modules.h"
#include "platform/registry/registry.h"

namespace {

// "UserCode" is the on/off switch and not the code itself; the text sits in "UserCodeString".
// These three keys stand in the printer's own section, while "MRUUserCode" has one section for the
// whole file, so a code entered for one printer can be offered for another.
constexpr char16_t kUserCodeKey[] = u"UserCode";
constexpr char16_t kUserCodeFixedKey[] = u"UserCodeFIX";
constexpr char16_t kUserCodeTextKey[] = u"UserCodeString";
constexpr char16_t kRecentSection[] = u"ORVEX UserCode";
constexpr char16_t kRecentKey[] = u"MRUUserCode";
constexpr char16_t kProviderFlagValue[] = u"DllUserCodeUse";
constexpr char16_t kServerUseValue[] = u"ServerUse";
constexpr char16_t kUserCodeUseValue[] = u"UserCodeUse";
// Unlike the ini key of the same name, this printer-data value holds the code's text; its switch
// is "UserCodeUse".
constexpr char16_t kUserCodeValue[] = u"UserCode";
// The stored code: 8 characters of 8-bit text and the terminator.
constexpr DWORD kStoredCodeBytes = 9;
// What the ini may hold for a code; the items take their first characters.
constexpr DWORD kIniCodeChars = MAX_PATH;

bool IsEmpty(const WCHAR* text) { return text == nullptr || text[0] == 0; }
bool FileExists(const WCHAR* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

// The switch items count by their low byte: 0x0001 is on, 0x0100 is off.
bool IsSet(DriverContext* context, ItemNumber item) { return (GetItemValue(context, item) & 0xFF) != 0; }

void WriteKey(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* path) {
  WriteIniString(section, key, value, path);
}
// A missing key and a key with an empty value both come back as empty text, so a caller can test
// for a key's presence just where a written value is non-empty.
std::u16string ReadKey(const WCHAR* section, const WCHAR* key, const WCHAR* path) {
  std::u16string text(kIniCodeChars, u'\0');
  const DWORD length = ReadIniString(section, key, u"", text.data(), kIniCodeChars, path);
  // Cuts the zero padding off, since empty() and later comparisons go by size and not by the first
  // zero. A length of 4 leaves 4 characters; a length of 260 or more leaves 259.
  text.resize(length < kIniCodeChars ? length : kIniCodeChars - 1);
  return text;
}
// A switch of the ini: any non-zero number is on.
uint8_t ReadSwitch(const WCHAR* section, const WCHAR* key, const WCHAR* path) {
  return ReadIniInt(section, key, 0, path) != 0 ? 1 : 0;
}

// The context's printer section and the user's file; false when either is
// missing.
bool UserCodeFile(DriverContext* context, const WCHAR** section, WCHAR* path, bool create_folder) {
  *section = GetPreferenceSectionName(context);
  // The section is tested first, so without one the path is not built and no folder is created.
  return !IsEmpty(*section) && BuildUserCodeIniPath(path, create_folder);
}

// The three default keys of a printer and an empty most recent code: what
// a user starts with.
void WriteDefaultKeys(const WCHAR* section, const WCHAR* path) {
  WriteKey(section, kUserCodeKey, u"0", path);
  WriteKey(section, kUserCodeFixedKey, u"0", path);
  WriteKey(section, kUserCodeTextKey, u"", path);
  WriteKey(kRecentSection, kRecentKey, u"", path);
}

// On such a printer the code comes from the server: LoadUserCodeSettings and SaveUserCodeToIni
// then leave both the items and the user's ini alone and answer 1.
bool IsServerImposedCode(DriverContext* context) {
  return IsRemotePrinter(context) != 0 && IsSet(context, items::tdmServerLogCode);
}

// ---------------------------------------------------------------- provider

// "ProviderDLL" when it names an existing file by a full, plain path: a
// drive, a root and no empty, "." or ".." component. Anything else loads
// nothing.
bool ReadProviderPath(WCHAR* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUserCodeProviderKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  WCHAR value[MAX_PATH + 1] = {};
  DWORD type = 0;
  // One character less than the array holds. A longer registry value makes the query fail with
  // ERROR_MORE_DATA, so a path is refused rather than shortened here.
  DWORD size = MAX_PATH * sizeof(WCHAR);
  const LONG status = RegQueryValueExW(key, kUserCodeProviderValue, nullptr, &type, reinterpret_cast<LPBYTE>(value),
                                       &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return false;
  // Registry text may be stored without a terminator, so one is set at the reported length. 40
  // bytes put it at index 20; a full 520 bytes would give 260, so index 259 is used.
  value[size / sizeof(WCHAR) < MAX_PATH ? size / sizeof(WCHAR) : MAX_PATH - 1] = 0;
  const std::u16string text = value;
  // More than three characters are required, so a bare root such as "C:\" fails, as do relative
  // and UNC paths.
  const bool drive = text.size() > 3 && ((text[0] >= u'A' && text[0] <= u'Z') || (text[0] >= u'a' && text[0] <= u'z')) &&
                     text[1] == u':' && text[2] == u'\\';
  // The search for a colon starts at 2 to pass over the drive's own; a further one, as in a stream
  // name, refuses the path.
  if (!drive || text.find(u'/') != std::u16string::npos || text.find(u':', 2) != std::u16string::npos) return false;
  size_t start = 3;
  // The bound includes text.size() so that a trailing backslash is caught. "C:\a\" has 5
  // characters: after "a" start is 5, the part is empty and the path is refused. With "C:\a" start
  // becomes 5 against a size of 4 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find(u'\\', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string part = text.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..") return false;
    start = end + 1;
  }
  const DWORD attributes = GetFileAttributesW(value);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  return CopyTextTerminated(path, MAX_PATH, value);
}

// Loads the provider and opens its data; 0, or ERROR_FILE_NOT_FOUND (no
// usable provider) or the open's failure, with nothing left loaded.
DWORD LoadProvider(UserCodeProvider& provider) {
  WCHAR path[MAX_PATH] = {};
  if (!ReadProviderPath(path)) return ERROR_FILE_NOT_FOUND;
  HMODULE module = LoadLibraryW(path);
  if (module == nullptr) return ERROR_FILE_NOT_FOUND;
  const auto open = standin::ProcAs<QucOpenUcDataFn>(GetProcAddress(module, "QUCOpenUCDataA"));
  const auto close = standin::ProcAs<QucCloseUcDataFn>(GetProcAddress(module, "QUCCloseUCDataA"));
  const auto get = standin::ProcAs<QucGetClientUserCodeFn>(GetProcAddress(module, "QUCGetClientUserCodeA"));
  // All three exports are needed, the closing one too, so they are checked before any data is
  // opened.
  if (open == nullptr || close == nullptr || get == nullptr) {
    FreeLibrary(module);
    return ERROR_FILE_NOT_FOUND;
  }
  HANDLE data = nullptr;
  const DWORD opened = open(0, 1, 0, &data);
  if (opened != 0) {
    FreeLibrary(module);
    return opened;
  }
  // Filled in after the open has succeeded, so a non-null module also means open data.
  // QueryProviderUserCode and UnloadProvider both rely on this.
  provider.module = module;
  provider.open_data = open;
  provider.close_data = close;
  provider.get_code = get;
  provider.data = data;
  return 0;
}

void UnloadProvider(UserCodeProvider& provider) {
  if (provider.module == nullptr) return;
  // The data must be closed before FreeLibrary, because close_data points into the DLL.
  if (provider.close_data != nullptr) provider.close_data(provider.data, 0);
  FreeLibrary(provider.module);
  // Cleared fields make a second call do nothing and let the next query load again. provider_code
  // and own_code are kept, as SaveUserCodeSettings needs them after the unload.
  provider.module = nullptr;
  provider.open_data = nullptr;
  provider.close_data = nullptr;
  provider.get_code = nullptr;
  provider.data = nullptr;
}

// The provider's code (8-bit text) becomes the printer's: the user's own
// code is kept aside first, unless the items already hold the provider's.
void TakeProviderCode(DriverContext* context, UserCodeProvider& provider, const char* code, uint8_t on) {
  // The flag still tells the outcome of the previous query, since QueryProviderUserCode updates it
  // after this call. With it set, tdmLogCode may hold the provider's code, which must not
  // overwrite own_code.
  if (!IsSet(context, items::tdmUserCodeGet)) {
    std::memset(provider.own_code, 0, sizeof provider.own_code);
    ConvertWideToAnsi(provider.own_code, GetItemTextByNumber(context, items::tdmLogCode).c_str(),
                      static_cast<int>(sizeof provider.own_code - 1));
  }
  WCHAR wide[sizeof provider.provider_code + 1] = {};
  if (code[0] != 0) ConvertAnsiToWide(wide, code, static_cast<int>(std::size(wide)));
  // One value drives both items: a provider's code is switched on and fixed together, and an empty
  // answer clears both.
  SetItemValue(context, items::tdmUserCodeFIX, on);
  SetItemValue(context, items::tdmLogCodeUse, on);
  SetItemTextByNumber(context, items::tdmLogCode, wide);
  SetItemTextByNumber(context, items::tdmDllLogCode, wide);
  WriteFieldToPrinterData(context->printer, context, FindItem(context, items::tdmDllLogCode));
}

}  // namespace

// ---------------------------------------------------------------- paths

bool BuildUserCodeIniPath(WCHAR* path, bool create_folder) {
  if (path == nullptr) return false;
  path[0] = 0;
  WCHAR folder[MAX_PATH] = {};
  if (!GetUserDataFolder(folder, MAX_PATH)) return false;
  // The result is not examined: the call also fails when the folder exists already, which is the
  // usual case. The ini file itself is not created here.
  if (create_folder) CreateDirectoryW(folder, nullptr);
  return BuildUserDataPath(path, MAX_PATH, kFirstUsePreferencesFileName, nullptr)[0] != 0;
}

// ---------------------------------------------------------------- entry steps

int32_t InitUserCodeSettings(DriverContext* context) {
  if (IsUserCodeProviderOn() == 0) return 1;
  return ReconcileUserCodeIni(context);
}

int32_t LoadUserCodeSettings(DriverContext* context) {
  if (IsUserCodeProviderOn() == 0) return 1;
  if (context == nullptr) return 0;
  // The server's code is already in the items and must not be replaced by the user's from the ini.
  if (IsServerImposedCode(context)) return 1;
  return LoadUserCodeFromIni(context);
}

// Answers whether the provider gave a code, taken from tdmUserCodeGet, and not the provider's
// error code.
int32_t RefreshUserCodeProvider(DriverContext* context) {
  if (IsUserCodeProviderOn() == 0) return 0;
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  QueryProviderUserCode(context);
  return IsSet(context, items::tdmUserCodeGet) ? 1 : 0;
}

int32_t SaveUserCodeSettings(DriverContext* context) {
  if (IsUserCodeProviderOn() == 0) return 0;
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  if (!IsSet(context, items::tdmUserCodeGet)) return SaveUserCodeToIni(context);
  // The provider's code is what is stored; the items go back to the
  // user's own code afterwards.
  const UserCodeProvider& provider = context->state->user_code_provider;
  WCHAR code[sizeof provider.provider_code + 1] = {};
  ConvertAnsiToWide(code, provider.provider_code, static_cast<int>(std::size(code)));
  // SaveUserCodeToIni takes its text from tdmLogCode, so the provider's code has to stand there
  // during the save.
  SetItemTextByNumber(context, items::tdmLogCode, code);
  const int32_t saved = SaveUserCodeToIni(context);
  WCHAR own[sizeof provider.own_code + 1] = {};
  ConvertAnsiToWide(own, provider.own_code, static_cast<int>(std::size(own)));
  SetItemTextByNumber(context, items::tdmLogCode, own);
  return saved;
}

// ---------------------------------------------------------------- always live

int32_t LoadJobUserCode(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr || IsRemotePrinter(context) != 0) return 0;
  uint8_t server_use = 0;
  GetPrinterDataValue(context->printer, &server_use, sizeof server_use, kServerUseValue);
  // server_use starts at 0, so a printer without the "ServerUse" value takes the user's ini. Any
  // other number selects the code kept in printer data.
  if (server_use == 0) return LoadUserCodeFromIni(context);

  uint8_t use = 0;
  GetPrinterDataValue(context->printer, &use, sizeof use, kUserCodeUseValue);
  // One byte longer than what is read, so the text ends in a zero even when all 9 stored bytes are
  // filled. A missing value leaves it empty.
  char stored[kStoredCodeBytes + 1] = {};
  GetPrinterDataValue(context->printer, stored, kStoredCodeBytes, kUserCodeValue);
  WCHAR code[kStoredCodeBytes + 1] = {};
  if (stored[0] != 0) ConvertAnsiToWide(code, stored, static_cast<int>(kStoredCodeBytes + 1));
  SetItemValue(context, items::tdmLogCodeUse, use);
  SetItemTextByNumber(context, items::tdmLogCode, code);
  return 1;
}

int32_t LoadUserCodeFromIni(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  const WCHAR* section = nullptr;
  WCHAR path[MAX_PATH] = {};
  if (!UserCodeFile(context, &section, path, true)) return 0;

  uint8_t use = 0;
  std::u16string code;
  {
    // Testing for the entry and creating it belong together under the lock, so that another holder
    // cannot change the keys in between.
    DriverMutexLock lock(context);
    if (FileExists(path)) {
      // The switch key marks a known printer because it is written as "0" or "1", while the code's
      // text may rightly be empty.
      const bool has_entry = !ReadKey(section, kUserCodeKey, path).empty();
      if (has_entry) {
        use = ReadSwitch(section, kUserCodeKey, path);
        code = ReadKey(section, kUserCodeTextKey, path);
      } else {
        // A printer seen for the first time takes the code used last.
        code = ReadKey(kRecentSection, kRecentKey, path);
        // The last code is offered but not active: use stays 0, so with "1234" as the recent code
        // the item gets "1234" and its switch is off.
        WriteKey(section, kUserCodeKey, u"0", path);
        WriteKey(section, kUserCodeTextKey, code.c_str(), path);
      }
    } else {
      WriteKey(section, kUserCodeKey, u"0", path);
      WriteKey(section, kUserCodeTextKey, u"", path);
      WriteKey(kRecentSection, kRecentKey, u"", path);
    }
  }
  // The branches above that create an entry do not write this key; when it is missing it reads as
  // 0, not fixed.
  const uint8_t fixed = ReadSwitch(section, kUserCodeFixedKey, path);
  SetItemValue(context, items::tdmLogCodeUse, use);
  SetItemTextByNumber(context, items::tdmLogCode, code.c_str());
  SetItemTextByNumber(context, items::tdmDllLogCode, code.c_str());
  SetItemValue(context, items::tdmUserCodeFIX, fixed);
  return 1;
}

// ---------------------------------------------------------------- behind the switch

int32_t ReconcileUserCodeIni(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return 0;
  const WCHAR* section = nullptr;
  WCHAR path[MAX_PATH] = {};
  if (!UserCodeFile(context, &section, path, true)) return 0;
  DriverMutexLock lock(context);

  if (IsRemotePrinter(context) != 0) {
    // Without a code from the server, a remote printer has its code switched off in the items and
    // in the ini. The stored "UserCodeString" stays.
    if (!IsSet(context, items::tdmServerLogCode)) {
      SetItemValue(context, items::tdmLogCodeUse, 0);
      SetItemTextByNumber(context, items::tdmLogCode, u"");
      WriteKey(section, kUserCodeKey, u"0", path);
      WriteKey(section, kUserCodeFixedKey, u"0", path);
    }
    return 1;
  }
  if (IsSet(context, items::tdmPrintLog)) {
    // The installer preset the code: it is fixed for this user.
    const std::u16string code = GetItemTextByNumber(context, items::tdmLogCode);
    WriteKey(section, kUserCodeKey, u"1", path);
    WriteKey(section, kUserCodeFixedKey, u"1", path);
    WriteKey(section, kUserCodeTextKey, code.c_str(), path);
    // An empty preset does not erase the code remembered from earlier use.
    if (!code.empty()) WriteKey(kRecentSection, kRecentKey, code.c_str(), path);
    return 1;
  }
  // Tested after the remote and preset cases, which write their own keys whether or not the file
  // exists. The items are not touched here.
  if (!FileExists(path)) {
    WriteDefaultKeys(section, path);
    return 1;
  }
  if (ReadKey(section, kUserCodeKey, path).empty()) {
    const std::u16string code = ReadKey(kRecentSection, kRecentKey, path);
    SetItemValue(context, items::tdmLogCodeUse, 0);
    SetItemTextByNumber(context, items::tdmLogCode, code.c_str());
    WriteKey(section, kUserCodeKey, u"0", path);
    WriteKey(section, kUserCodeTextKey, code.c_str(), path);
    WriteKey(section, kUserCodeFixedKey, u"0", path);
    return 1;
  }
  const WCHAR* installer_ini = GetSystemInstallIniPath(context);
  // The installer's own user code is in force, so neither the items nor the keys are reset.
  if (context->state->install.installer_user_code != 0 && !IsEmpty(installer_ini) && FileExists(installer_ini))
    return 1;
  const std::u16string code = ReadKey(section, kUserCodeTextKey, path);
  // An existing code is kept as text but switched off. "UserCode" 1 with "UserCodeString" 1234
  // becomes "UserCode" 0, while 1234 stays in its key, goes to tdmLogCode and becomes the most
  // recent code.
  SetItemValue(context, items::tdmLogCodeUse, 0);
  SetItemTextByNumber(context, items::tdmLogCode, code.c_str());
  WriteKey(section, kUserCodeKey, u"0", path);
  WriteKey(section, kUserCodeFixedKey, u"0", path);
  WriteKey(kRecentSection, kRecentKey, code.c_str(), path);
  return 1;
}

int32_t SaveUserCodeToIni(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  // Counts as success: a code imposed by the server is not the user's to store.
  if (IsServerImposedCode(context)) return 1;
  const WCHAR* section = nullptr;
  WCHAR path[MAX_PATH] = {};
  if (!UserCodeFile(context, &section, path, true)) return 0;
  const std::u16string code = GetItemTextByNumber(context, items::tdmLogCode);
  // Fixed follows the text and not the switch: "1234" with the switch off is stored as "UserCode"
  // 0 and "UserCodeFIX" 1.
  const bool fixed = !code.empty();
  DriverMutexLock lock(context);
  WriteKey(section, kUserCodeKey, IsSet(context, items::tdmLogCodeUse) ? u"1" : u"0", path);
  WriteKey(section, kUserCodeTextKey, code.c_str(), path);
  WriteKey(section, kUserCodeFixedKey, fixed ? u"1" : u"0", path);
  SetItemValue(context, items::tdmUserCodeFIX, fixed ? 1 : 0);
  WriteKey(kRecentSection, kRecentKey, code.c_str(), path);
  return 1;
}

// Loads the provider if needed, asks for the code, puts it into the items, saves it for a local
// printer, unloads the DLL and records the outcome in printer data and the flags. The return value
// is the load's failure or the provider's own answer.
DWORD QueryProviderUserCode(DriverContext* context) {
  if (context == nullptr || context->state == nullptr || context->devmode == nullptr) return ERROR_INVALID_PARAMETER;
  UserCodeProvider& provider = context->state->user_code_provider;
  if (provider.module == nullptr) {
    const DWORD loaded = LoadProvider(provider);
    if (loaded != 0) return loaded;
  }

  // The provider's answer is outside input: its code is cut to the buffer
  // and always terminated, whatever length it reports.
  char code[sizeof provider.provider_code] = {};
  DWORD length = sizeof code;
  const DWORD answer = provider.get_code(provider.data, 0, 0, 0, code, &length);
  code[sizeof code - 1] = 0;
  std::memset(provider.provider_code, 0, sizeof provider.provider_code);
  bool obtained = false;
  if (answer == 0 && code[0] != 0) {
    obtained = true;
    // Both buffers have the same size, so the terminator is copied too. The copy outlives this
    // call for SaveUserCodeSettings.
    std::memcpy(provider.provider_code, code, sizeof code);
    TakeProviderCode(context, provider, provider.provider_code, 1);
  } else if (answer == 0 || answer == kUserCodeProviderNoData) {
    TakeProviderCode(context, provider, "", 0);
  }

  if (IsRemotePrinter(context) == 0) SaveUserCodeToIni(context);
  UnloadProvider(provider);
  const uint8_t flag = obtained ? 1 : 0;
  SetPrinterDataValue(context->printer, &flag, sizeof flag, kProviderFlagValue);
  // Set after TakeProviderCode, which reads the old value to decide whether the user's own code
  // must be kept aside.
  SetItemValue(context, items::tdmUserCodeGet, flag);
  SetItemValue(context, items::tdmUserCodeDLL, flag);
  return answer;
}

// ---------------------------------------------------------------- the store

int32_t SaveUserCodeInSection(DriverContext* context, const WCHAR* section, int32_t mode) {
  if (context == nullptr || context->devmode == nullptr || IsEmpty(section)) return 0;
  if (mode != kSaveUserCodeResetStore && mode != kSaveUserCodeRemember && mode != kSaveUserCodeResetOnly) return 0;
  WCHAR path[MAX_PATH] = {};
  if (!BuildUserCodeIniPath(path, true)) return 0;
  DriverMutexLock lock(context);
  if (mode == kSaveUserCodeResetStore || mode == kSaveUserCodeResetOnly) {
    WriteKey(section, kUserCodeKey, u"0", path);
    WriteKey(section, kUserCodeFixedKey, u"0", path);
    // "UserCodeString" is left in place, so the switched-off entry still has its text.
    if (mode == kSaveUserCodeResetOnly) return 1;
    WriteKey(section, kUserCodeTextKey, u"", path);
  }
  const std::u16string code = GetItemTextByNumber(context, items::tdmLogCode);
  // Nothing to store answers 0. In ResetStore mode the keys have been cleared by then, so 0 there
  // can also mean a completed reset without a new code.
  if (!IsSet(context, items::tdmLogCodeUse) || code.empty()) return 0;
  WriteKey(section, kUserCodeKey, u"1", path);
  WriteKey(section, kUserCodeFixedKey, u"1", path);
  WriteKey(section, kUserCodeTextKey, code.c_str(), path);
  if (mode == kSaveUserCodeRemember) WriteKey(kRecentSection, kRecentKey, code.c_str(), path);
  return 1;
}

int32_t SaveUserCode(DriverContext* context, int32_t mode) {
  return SaveUserCodeInSection(context, GetPreferenceSectionName(context), mode);
}
