/*
 * Works out the folders, file paths and names the driver uses, from the printer, the registry, the
 * system folders and the model's tables. Internal helpers return strings, empty meaning failure,
 * and the public functions copy them into a caller's buffer or into the context's state. Several
 * state fields act as caches that are filled on first use and answered from then on. Answers that
 * go through the state's scratch buffer share that one buffer, so each replaces the one before.
 */
#include "code64/common/core/paths.h"

#include <string>
#include <string_view>

#include "code64/common/core/description_names.h"
#include "code64/common/core/environment.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/printer_info.h"
#include "code64/common/core/text_convert.h"
#include "code64/common/core/text_copy.h"
#include "code64/common/core/registry_values.h"
#include "item_numbers.h"
#include "platform/security/security.h"
#include "platform/shell/shell.h"
#include "platform/win32.h"

namespace {

constexpr char16_t kEmpty[] = u"";
constexpr char16_t kDefaultLanguageCode[] = u"us";
constexpr char16_t kDataRootName[] = u"_tqdx";
constexpr char16_t kClientDirectoryValue[] = u"_TQDXDirectoryClient";
constexpr char16_t kDirectoryValue[] = u"_TQDXDirectory";
constexpr char16_t kOldDriverDirectory[] = u"\\spool\\drivers\\w32x86\\2\\";
constexpr char16_t kSystemInstallIniName[] = u"TQDX.ini";

using KnownFolderPathFn = HRESULT (*)(REFKNOWNFOLDERID, DWORD, HANDLE, LPWSTR*);
using TaskMemFreeFn = void (*)(LPVOID);
using ProfileDirectoryFn = BOOL (*)(HANDLE, LPWSTR, LPDWORD);

// A null text becomes an empty view whose data pointer is null, so callers can pass optional names
// without a test of their own.
std::u16string_view View(const WCHAR* text) {
  if (text == nullptr) return {};
  size_t length = 0;
  while (text[length] != 0) ++length;
  return {text, length};
}

// Copies a text into a caller's buffer when it fits both the capacity and
// MAX_PATH; otherwise empties the buffer.
bool Assign(WCHAR* buffer, size_t capacity, std::u16string_view text) {
  if (buffer == nullptr || capacity == 0) return false;
  // The terminator needs a place, so with a capacity of 260 or more the longest text accepted is
  // 259 characters. A longer one is refused whole, never cut, because a shortened path could name
  // another file.
  const size_t limit = capacity < MAX_PATH ? capacity : MAX_PATH;
  if (text.size() >= limit) {
    buffer[0] = 0;
    return false;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return true;
}

// Joins folder, separator and name into the buffer; an empty folder or a
// missing name counts as not fitting.
bool Join(WCHAR* buffer, size_t capacity, std::u16string_view folder, std::u16string_view separator,
          const WCHAR* name) {
  // Clearing the buffer here keeps an earlier path from being taken for the answer of a failed
  // join.
  if (folder.empty() || name == nullptr) {
    Assign(buffer, capacity, u"");
    return false;
  }
  std::u16string path(folder);
  path += separator;
  path += View(name);
  return Assign(buffer, capacity, path);
}

std::u16string SystemDirectory() {
  WCHAR buffer[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
  // When the buffer is too small the call returns the size it needs, not a length written, so a
  // result of MAX_PATH or more is a failure like 0.
  return length == 0 || length >= MAX_PATH ? std::u16string() : std::u16string(buffer, length);
}

std::u16string WindowsDirectory() {
  WCHAR buffer[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? std::u16string() : std::u16string(buffer, length);
}

// The data root: the published folder of a remote printer, the driver's
// registry value, or "_tqdx" at the root of the system drive.
std::u16string ConfiguredDataRoot(HANDLE printer, bool remote) {
  if (remote && printer != nullptr) {
    WCHAR folder[MAX_PATH] = {};
    // A remote printer with no published folder falls through to the local sources below.
    if (ResolveWorkFolder(printer, kClientDirectoryValue, folder, MAX_PATH) == 1 && folder[0] != 0) return folder;
  }
  WCHAR value[MAX_PATH] = {};
  // The size is given in bytes and leaves out the last WCHAR; since the buffer starts zeroed, the
  // value stays terminated even if it fills the space.
  if (ReadDriverRegistryValue(kDirectoryValue, value, sizeof(value) - sizeof(WCHAR)) && value[0] != 0) {
    return value;
  }
  const std::u16string system = SystemDirectory();
  if (system.size() < 3) return {};
  // Keeps drive, colon and backslash: "C:\Windows\system32" gives "C:\" and so "C:\_tqdx". The
  // length test above makes sure those three characters exist.
  return system.substr(0, 3) + kDataRootName;
}

// Before OS version 5 neither the registry value nor the remote folder is consulted; the system
// directory itself is the root.
std::u16string DataRootFolder(HANDLE printer, bool remote) {
  return IsOsVersion5OrLater() ? ConfiguredDataRoot(printer, remote) : SystemDirectory();
}

HANDLE PrinterOf(DriverContext* context) { return context != nullptr ? context->printer : nullptr; }

bool IsContextRemote(DriverContext* context) { return context != nullptr && IsRemotePrinter(context) == 1; }

// Answers the length in characters without the terminator. An empty folder and one that does not
// fit both give 0 and an emptied buffer, so callers test for more than 0.
int32_t AnswerFolder(WCHAR* buffer, size_t capacity, const std::u16string& folder) {
  if (folder.empty()) {
    Assign(buffer, capacity, kEmpty);
    return 0;
  }
  return Assign(buffer, capacity, folder) ? static_cast<int32_t>(folder.size()) : 0;
}

// The known folder LocalAppDataLow through shell32 and ole32, loaded by name.
std::u16string LocalAppDataLow() {
  std::u16string result;
  HMODULE shell = LoadLibraryW(u"shell32.dll");
  HMODULE ole = LoadLibraryW(u"ole32.dll");
  if (shell != nullptr && ole != nullptr) {
    // Looked up at run time because shell32 exports SHGetKnownFolderPath only from Windows Vista
    // on; a missing export just leaves the result empty.
    auto known_folder_path = standin::ProcAs<KnownFolderPathFn>(GetProcAddress(shell, "SHGetKnownFolderPath"));
    auto task_mem_free = standin::ProcAs<TaskMemFreeFn>(GetProcAddress(ole, "CoTaskMemFree"));
    if (known_folder_path != nullptr && task_mem_free != nullptr) {
      LPWSTR path = nullptr;
      if (SUCCEEDED(known_folder_path(FOLDERID_LocalAppDataLow, 0, nullptr, &path)) && path != nullptr) {
        // Copied into the string now, since the block is freed just below and belongs to the COM
        // task allocator, not to the process heap.
        result = View(path);
      }
      if (path != nullptr) task_mem_free(path);
    }
  }
  // The libraries are released last: both function pointers point into them and must not be called
  // afterwards.
  if (ole != nullptr) FreeLibrary(ole);
  if (shell != nullptr) FreeLibrary(shell);
  return result;
}

// The profile folder of the thread's token, or of the process's.
std::u16string ProfileFolder() {
  HMODULE userenv = LoadLibraryW(u"UserEnv.dll");
  if (userenv == nullptr) return {};
  std::u16string result;
  auto profile_directory = standin::ProcAs<ProfileDirectoryFn>(GetProcAddress(userenv, "GetUserProfileDirectoryW"));
  HANDLE token = nullptr;
  // The thread's token comes first, so a thread that impersonates a user gets that user's profile.
  // The process token is opened only when the thread has none that can be opened, so there is a
  // single handle to close.
  if (profile_directory != nullptr && (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) ||
                                       OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))) {
    WCHAR path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (profile_directory(token, path, &size)) result = View(path);
    CloseHandle(token);
  }
  FreeLibrary(userenv);
  return result;
}

// From version 6 on the folder lies under LocalAppDataLow, on version 5 under the profile, and
// before that under the system directory. An empty base is returned as it is, so that failure
// never turns into a path such as "\_tqdx".
std::u16string UserDataFolder() {
  if (IsOsVersion6OrLater()) {
    const std::u16string known = LocalAppDataLow();
    return known.empty() ? known : known + u"\\" + kDataRootName;
  }
  const std::u16string profile = ProfileFolder();
  if (profile.empty()) return profile;
  if (IsOsVersion5OrLater()) return profile + u"\\" + kDataRootName;
  const std::u16string system = SystemDirectory();
  if (system.empty()) return system;
  // Only the last component of the profile path is used, to keep users apart: a profile ending in
  // "\guest" gives "...\orvex\_tqdx\guest".
  return system + u"\\orvex\\" + kDataRootName + u"\\" + profile.substr(profile.rfind(u'\\') + 1);
}

// Prefers the folder of the settings ini once that path is settled in the state. While
// GetSettingsIniPath is still building it, the path is not drive-qualified and the user's data
// folder is the answer.
std::u16string PrinterDataFolder(DriverContext* context) {
  if (context != nullptr && context->state != nullptr) {
    const std::u16string_view ini = View(context->state->settings_ini_path);
    const size_t slash = ini.rfind(u'\\');
    if (IsDriveQualifiedPath(ini.data()) && slash != std::u16string_view::npos) {
      return std::u16string(ini.substr(0, slash));
    }
  }
  return UserDataFolder();
}

std::u16string DriverDirectoryOf(HANDLE printer) {
  std::u16string directory;
  if (printer != nullptr) {
    if (auto* info = static_cast<DRIVER_INFO_3W*>(GetDriverBuffer(printer, 3))) {
      const std::u16string_view path = View(info->pDriverPath);
      const size_t slash = path.rfind(u'\\');
      // Keeps the trailing backslash, which is why paths in the driver directory are joined with
      // an empty separator. The fallback folder below ends in one too.
      if (slash != std::u16string_view::npos) directory = path.substr(0, slash + 1);
      // The buffer from GetDriverBuffer is owned by the caller and comes from the process heap;
      // the directory has been copied out by now.
      HeapFree(GetProcessHeap(), 0, info);
    }
  }
  if (directory.empty()) {
    const std::u16string system = SystemDirectory();
    if (!system.empty()) directory = system + kOldDriverDirectory;
  }
  return directory;
}

// Whether a shared environment puts the printer's files into its own data
// folder: not while a DEVMODE conversion runs.
bool UsesPrinterDataFolder(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return false;
  // The mode is tested before the environment, so a running conversion answers false whatever the
  // printer is.
  if ((context->state->mode & kModeConversionRunning) != 0) return false;
  return IsSharedEnvironmentCached(context->printer) != 0;
}

// Falls back to the model template when there is no context or it has no model. The result can
// still be null, so callers test it before reading a name.
const ModelBlock* ModelOf(DriverContext* context) {
  if (context != nullptr && context->model != nullptr) return context->model;
  const DriverContext* model_template = GetModelTemplate();
  return model_template != nullptr ? model_template->model : nullptr;
}

// The UIResDLLName of the context's compiled description: a plain file name
// of the driver directory. The language and neutral names rewrite the last
// four letters of the base name, so the name must be a base of at least four
// characters, one ".", and a three-letter extension. None without a
// description, and none for a name that would reach outside the directory
// (a folder part, a drive or a stream), holds wildcards or control
// characters, or has another shape.
const WCHAR* UiResDllNameOf(DriverContext* context) {
  const WCHAR* name = context != nullptr ? GetUiResDllName(context) : nullptr;
  if (name == nullptr) return nullptr;
  constexpr size_t kMinBaseChars = 4;
  constexpr size_t kExtensionChars = 3;
  size_t length = 0;
  size_t dots = 0;
  size_t dot = 0;
  for (; name[length] != 0; ++length) {
    const WCHAR c = name[length];
    if (length >= MAX_PATH || c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) {
      return nullptr;
    }
    // Keeps the position of the last dot and the number of dots; with exactly one dot required
    // below, the two describe the same character.
    if (c == u'.') ++dots, dot = length;
  }
  // "baseNAus.dll" passes with its dot at 8 and three characters after it. "abc.dll" fails because
  // its base has only three, and "base.us.dll" because it has two dots.
  if (dots != 1 || dot < kMinBaseChars || length - dot - 1 != kExtensionChars) return nullptr;
  return name;
}

bool ResourceDllPath(DriverContext* context, std::u16string& path) {
  const std::u16string_view name = View(UiResDllNameOf(context));
  if (name.empty()) return false;
  // The directory already ends in a backslash, so the name follows it directly.
  path = std::u16string(View(GetDriverDirectory(context))) + std::u16string(name);
  // Without any backslash rfind gives npos, and adding 1 wraps to 0, the start of the text.
  const size_t name_start = path.rfind(u'\\') + 1;
  const size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || dot < name_start + 2) return false;
  // The language as the DEVMODE says now: the name must follow the language
  // (the state's copy of the code is kept for the ini sections, and is taken
  // once the DEVMODE is set up).
  const WCHAR* code = GetLanguageCode(context);
  // The last two letters of the base name carry the language: with the code "de", "baseNAus.dll"
  // becomes "baseNAde.dll". The length does not change.
  path[dot - 2] = code[0];
  path[dot - 1] = code[1];
  return path.size() < MAX_PATH;
}

bool NeutralResourceDllPath(DriverContext* context, std::u16string& path) {
  const std::u16string_view name = View(UiResDllNameOf(context));
  if (name.empty()) return false;
  // The letters replaced are those of the name (its shape is checked above),
  // never of the directory.
  path = std::u16string(View(GetDriverDirectory(context))) + std::u16string(name);
  const size_t length = path.size();
  // With a three-letter extension the last four base letters sit at length - 8 to length - 5. The
  // second of them is kept: "baseNAus.dll" becomes "baseCAXX.dll". A valid name has at least eight
  // characters, so these positions lie within it.
  path[length - 8] = u'C';
  path[length - 6] = u'X';
  path[length - 5] = u'X';
  return length < MAX_PATH;
}

WCHAR* ScratchOf(DriverContext* context) {
  return context != nullptr && context->state != nullptr ? context->state->scratch : nullptr;
}

// The pointer stays with the context, and its text lasts only until the next answer through the
// scratch buffer; copy it to keep it. A failed build gives empty text rather than null, also when
// there is no state to write to.
const WCHAR* AnswerScratch(DriverContext* context, std::u16string_view text, bool ok) {
  WCHAR* scratch = ScratchOf(context);
  if (scratch == nullptr) return kEmpty;
  Assign(scratch, kScratchTextChars, ok ? text : std::u16string_view());
  return scratch;
}

// Reads context->printer without a test, so the context must not be null; GetHelpLanguageCode
// checks this before the call.
bool HelpCodeFromDriver(DriverContext* context, WCHAR code[3]) {
  auto* info = static_cast<DRIVER_INFO_3W*>(GetDriverBuffer(context->printer, 3));
  if (info == nullptr) return false;
  bool found = LanguageCodeBeforeExtension(info->pHelpFile, code);
  HeapFree(GetProcessHeap(), 0, info);
  return found;
}

bool HelpCodeFromPrinterData(DriverContext* context, WCHAR code[3]) {
  WCHAR name[MAX_PATH] = {};
  // A failed read gives no code, and GetHelpLanguageCode then falls back to "us".
  if (!ReadPrinterHelpFileNameValue(name, sizeof(name) - sizeof(WCHAR), context->printer)) return false;
  return LanguageCodeBeforeExtension(name, code);
}

}  // namespace

// ---------------------------------------------------------------- folders

int32_t GetConfiguredDataRoot(WCHAR* buffer, size_t capacity, DriverContext* context) {
  return AnswerFolder(buffer, capacity, ConfiguredDataRoot(PrinterOf(context), IsContextRemote(context)));
}

// For callers without a context: remoteness is asked of the handle, and a null handle counts as
// local.
int32_t GetConfiguredDataRootByHandle(WCHAR* buffer, size_t capacity, HANDLE printer) {
  const bool remote = printer != nullptr && IsRemotePrinterHandle(printer) == 1;
  return AnswerFolder(buffer, capacity, ConfiguredDataRoot(printer, remote));
}

// Takes remoteness from the PRINTER_INFO_2W the caller already holds instead of asking about the
// handle again.
int32_t GetConfiguredDataRootFromInfo(WCHAR* buffer, size_t capacity, HANDLE printer, const PRINTER_INFO_2W* info) {
  return AnswerFolder(buffer, capacity, ConfiguredDataRoot(printer, IsRemotePrinterInfo(info) == 1));
}

// Differs from GetConfiguredDataRoot only before OS version 5, where it answers the system
// directory.
int32_t GetDataRootFolder(WCHAR* buffer, size_t capacity, DriverContext* context) {
  return AnswerFolder(buffer, capacity, DataRootFolder(PrinterOf(context), IsContextRemote(context)));
}

int32_t GetDataRootFolderByHandle(WCHAR* buffer, size_t capacity, HANDLE printer) {
  const bool remote = printer != nullptr && IsRemotePrinterHandle(printer) == 1;
  return AnswerFolder(buffer, capacity, DataRootFolder(printer, remote));
}

bool GetUserDataFolder(WCHAR* buffer, size_t capacity) { return AnswerFolder(buffer, capacity, UserDataFolder()) > 0; }

// The printer plays no part: the profile is that of the calling thread's or process's user.
bool GetProfileFolder(WCHAR* buffer, size_t capacity, HANDLE /*printer*/) {
  return AnswerFolder(buffer, capacity, ProfileFolder()) > 0;
}

bool GetProfileFolderOrDataRoot(WCHAR* buffer, size_t capacity, HANDLE printer) {
  // A profile that is missing or does not fit leads to the data root, which then overwrites the
  // emptied buffer.
  if (GetProfileFolder(buffer, capacity, printer)) return true;
  return GetDataRootFolderByHandle(buffer, capacity, printer) > 0;
}

bool GetPrinterDataFolder(DriverContext* context, WCHAR* buffer, size_t capacity) {
  return AnswerFolder(buffer, capacity, PrinterDataFolder(context)) > 0;
}

const WCHAR* GetDriverDirectory(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return kEmpty;
  WCHAR* directory = context->state->driver_directory;
  // Filled on the first call and kept in the state. If no directory is found or it does not fit,
  // the field stays empty and the next call tries again.
  if (directory[0] == 0) Assign(directory, kStatePathChars, DriverDirectoryOf(context->printer));
  return directory;
}

bool GetDriverDirectoryForPrinter(HANDLE printer, WCHAR* buffer, size_t capacity) {
  return AnswerFolder(buffer, capacity, DriverDirectoryOf(printer)) > 0;
}

bool GetSystemFolder(WCHAR* buffer, size_t capacity, DriverContext* /*context*/) {
  return AnswerFolder(buffer, capacity, SystemDirectory()) > 0;
}

// ---------------------------------------------------------------- path builders

WCHAR* BuildDataRootPath(WCHAR* buffer, size_t capacity, const WCHAR* name, DriverContext* context) {
  // The result of the join is not passed on: the builders that return the buffer show failure by
  // empty text in it, so callers look at its first character.
  Join(buffer, capacity, DataRootFolder(PrinterOf(context), IsContextRemote(context)), u"\\", name);
  return buffer;
}

WCHAR* BuildDataRootPathForPrinter(WCHAR* buffer, size_t capacity, const WCHAR* name, HANDLE printer) {
  const bool remote = printer != nullptr && IsRemotePrinterHandle(printer) == 1;
  Join(buffer, capacity, DataRootFolder(printer, remote), u"\\", name);
  return buffer;
}

WCHAR* BuildWindowsDirPath(WCHAR* buffer, size_t capacity, const WCHAR* name) {
  Join(buffer, capacity, WindowsDirectory(), u"\\", name);
  return buffer;
}

WCHAR* BuildSystemDirPath(WCHAR* buffer, size_t capacity, const WCHAR* name) {
  Join(buffer, capacity, SystemDirectory(), u"\\", name);
  return buffer;
}

// Queries the printer's driver on each call; BuildContextDriverDirPath uses the directory kept in
// the state when there is one.
WCHAR* BuildDriverDirPath(WCHAR* buffer, size_t capacity, const WCHAR* name, HANDLE printer) {
  Join(buffer, capacity, DriverDirectoryOf(printer), u"", name);
  return buffer;
}

WCHAR* BuildContextDriverDirPath(WCHAR* buffer, size_t capacity, const WCHAR* name, DriverContext* context) {
  if (context == nullptr || context->state == nullptr) {
    // Without a state there is nowhere to keep the directory, so it is looked up from the handle,
    // which may be null.
    return BuildDriverDirPath(buffer, capacity, name, context != nullptr ? context->printer : nullptr);
  }
  Join(buffer, capacity, View(GetDriverDirectory(context)), u"", name);
  return buffer;
}

WCHAR* BuildUserDataPath(WCHAR* buffer, size_t capacity, const WCHAR* name, HANDLE /*printer*/) {
  Join(buffer, capacity, UserDataFolder(), u"\\", name);
  return buffer;
}

// Resolves leading "..\" steps against the system directory. With "C:\Windows\system32",
// "..\inf\a.inf" gives "C:\Windows\inf\a.inf". A name without such a step, or with more steps than
// there are folders, gives empty text.
WCHAR* BuildSystemRelativePath(WCHAR* buffer, size_t capacity, const WCHAR* name) {
  std::u16string_view rest = View(name);
  size_t ups = 0;
  while (StartsWithAsciiNoCase(rest, u"..\\")) {
    rest.remove_prefix(3);
    ++ups;
  }
  const std::u16string system = SystemDirectory();
  size_t cut = system.size();
  for (size_t i = 0; i < ups && cut != std::u16string::npos; ++i) {
    // Each step moves the cut to the previous backslash. Searching from cut - 1 skips the one
    // found before, and a cut at 0 has nothing to its left, so it becomes npos without the
    // subtraction wrapping.
    cut = cut == 0 ? std::u16string::npos : system.rfind(u'\\', cut - 1);
  }
  if (ups == 0 || cut == std::u16string::npos || system.empty()) {
    Assign(buffer, capacity, kEmpty);
    return buffer;
  }
  // Taking cut + 1 characters keeps the backslash, so the rest can follow directly.
  Assign(buffer, capacity, system.substr(0, cut + 1) + std::u16string(rest));
  return buffer;
}

bool BuildSettingsIniPath(WCHAR* buffer, size_t capacity, int32_t mode, HANDLE printer) {
  const ModelBlock* model = ModelOf(nullptr);
  const WCHAR* name = model != nullptr ? model->settings_ini_name : nullptr;
  // A model name that carries its own drive is a full path and is used as it stands, with no
  // folder in front.
  if (IsDriveQualifiedPath(name)) return Assign(buffer, capacity, View(name));
  // Mode 1 uses the user's data folder, where remoteness has no effect, so the printer is not
  // asked in that case.
  const bool remote = mode != 1 && printer != nullptr && IsRemotePrinterHandle(printer) == 1;
  return Join(buffer, capacity, mode == 1 ? UserDataFolder() : DataRootFolder(printer, remote), u"\\", name);
}

bool BuildSettingsIniPathFromInfo(WCHAR* buffer, size_t capacity, int32_t mode, HANDLE printer,
                                  const PRINTER_INFO_2W* info) {
  const ModelBlock* model = ModelOf(nullptr);
  const WCHAR* name = model != nullptr ? model->settings_ini_name : nullptr;
  if (IsDriveQualifiedPath(name)) return Assign(buffer, capacity, View(name));
  // A full path in the model has already returned above; here remoteness only matters when the
  // mode is not 1.
  const bool remote = IsRemotePrinterInfo(info) == 1;
  return Join(buffer, capacity, mode == 1 ? UserDataFolder() : DataRootFolder(printer, remote), u"\\", name);
}

// There is no capacity parameter: the buffer must have room for MAX_PATH characters.
bool BuildDriverFilePath(HANDLE printer, WCHAR* buffer, const WCHAR* name) {
  return Join(buffer, MAX_PATH, DriverDirectoryOf(printer), u"", name);
}

// Builds the path for a bare handle, with the template's model, and keeps nothing;
// GetDriverDataFilePath is the counterpart that uses the context's model and state.
bool CopyDriverDataFilePath(HANDLE printer, WCHAR* buffer, size_t capacity) {
  const ModelBlock* model = ModelOf(nullptr);
  const WCHAR* name = model != nullptr ? model->driver_data_ini_name : nullptr;
  if (IsDriveQualifiedPath(name)) return Assign(buffer, capacity, View(name));
  return Join(buffer, capacity, DriverDirectoryOf(printer), u"", name);
}

bool BuildQsrFilePath(WCHAR* buffer, const WCHAR* file, size_t capacity, DriverContext* context) {
  const std::u16string folder = UsesPrinterDataFolder(context)
                                    ? PrinterDataFolder(context)
                                    : DataRootFolder(PrinterOf(context), IsContextRemote(context));
  WCHAR path[MAX_PATH] = {};
  // Only the last part of the given file is used, so a folder in front of it is dropped:
  // "x\job.ini" ends up as "job.qsr" in the chosen folder.
  if (file == nullptr || file[0] == 0 || !Join(path, MAX_PATH, folder, u"\\", FindFileNamePart(file))) {
    Assign(buffer, capacity, kEmpty);
    return false;
  }
  return ReplaceFileExtension(buffer, path, u"qsr", capacity);
}

// Changes only the extension; unlike BuildQsrFilePath it leaves the folder as given.
bool BuildQsqFilePath(WCHAR* buffer, const WCHAR* path, size_t capacity) {
  return ReplaceFileExtension(buffer, path, u"qsq", capacity);
}

// ---------------------------------------------------------------- context paths

const WCHAR* GetSettingsIniPath(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return kEmpty;
  WCHAR* path = context->state->settings_ini_path;
  // Only a drive-qualified path counts as settled. A bare name left by an earlier failure is built
  // anew on each call until a folder can be found.
  if (IsDriveQualifiedPath(path)) return path;
  const ModelBlock* model = ModelOf(context);
  const WCHAR* name = model != nullptr ? model->settings_ini_name : nullptr;
  if (IsDriveQualifiedPath(name)) {
    Assign(path, MAX_PATH, View(name));
    return path;
  }
  std::u16string folder;
  if (UsesPrinterDataFolder(context)) folder = PrinterDataFolder(context);
  // An empty answer from the printer's folder, or an environment that does not use one, leads to
  // the data root.
  if (folder.empty()) folder = DataRootFolder(context->printer, IsContextRemote(context));
  // Without a folder the bare name stays, and callers see it is not
  // drive-qualified.
  if (!Join(path, MAX_PATH, folder, u"\\", name)) Assign(path, MAX_PATH, View(name));
  return path;
}

const WCHAR* GetDriverDataFilePath(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return kEmpty;
  WCHAR* path = context->state->driver_data_ini_path;
  // The same caching rule as for the settings ini, but a failed join leaves the field empty
  // instead of keeping the bare name.
  if (IsDriveQualifiedPath(path)) return path;
  const ModelBlock* model = ModelOf(context);
  const WCHAR* name = model != nullptr ? model->driver_data_ini_name : nullptr;
  if (IsDriveQualifiedPath(name)) {
    Assign(path, MAX_PATH, View(name));
  } else {
    Join(path, MAX_PATH, View(GetDriverDirectory(context)), u"", name);
  }
  return path;
}

const WCHAR* GetInstallIniPath(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return kEmpty;
  WCHAR* path = context->state->installer_ini_path;
  // Here any text counts as settled, without a drive test; a failed join empties the field, so the
  // next call tries again.
  if (path[0] == 0) {
    const ModelBlock* model = ModelOf(context);
    Join(path, MAX_PATH, View(GetDriverDirectory(context)), u"", model != nullptr ? model->installer_ini_name : nullptr);
  }
  return path;
}

const WCHAR* GetSystemInstallIniPath(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return kEmpty;
  WCHAR* path = context->state->install_ini_path;
  if (path[0] == 0) Join(path, MAX_PATH, SystemDirectory(), u"\\", kSystemInstallIniName);
  return path;
}

const WCHAR* GetDriverFilePath(DriverContext* context, const WCHAR* name) {
  const std::u16string directory(View(GetDriverDirectory(context)));
  std::u16string path = directory + std::u16string(View(name));
  // Both a directory and a name are needed; with either missing the scratch text is emptied rather
  // than left holding half a path.
  return AnswerScratch(context, path, !directory.empty() && name != nullptr);
}

// Answers in the shared scratch buffer; BuildResourceDllPath gives the same path in a buffer the
// caller owns and reports failure directly.
const WCHAR* GetResourceDllPath(DriverContext* context) {
  std::u16string path;
  const bool ok = ResourceDllPath(context, path);
  return AnswerScratch(context, path, ok);
}

const WCHAR* GetNeutralResourceDllPath(DriverContext* context) {
  std::u16string path;
  const bool ok = NeutralResourceDllPath(context, path);
  return AnswerScratch(context, path, ok);
}

bool BuildResourceDllPath(DriverContext* context, WCHAR* buffer, size_t capacity) {
  std::u16string path;
  // Clearing the path makes the copy below empty the buffer. Copying empty text succeeds in
  // itself, so the second test is what turns it into a false answer.
  if (!ResourceDllPath(context, path)) path.clear();
  return Assign(buffer, capacity, path) && !path.empty();
}

bool BuildNeutralResourceDllPath(DriverContext* context, WCHAR* buffer, size_t capacity) {
  std::u16string path;
  if (!NeutralResourceDllPath(context, path)) path.clear();
  return Assign(buffer, capacity, path) && !path.empty();
}

bool IsJapaneseResourceDll(DriverContext* context) {
  std::u16string path;
  WCHAR code[3] = {};
  // The path already carries the current language in its name, so this tells which language is in
  // use now, not whether the file exists.
  if (!ResourceDllPath(context, path) || !LanguageCodeBeforeExtension(path.c_str(), code)) return false;
  return EqualsAsciiNoCase(code[0], u'J') && EqualsAsciiNoCase(code[1], u'P');
}

const WCHAR* GetHelpFilePath(DriverContext* context) {
  WCHAR name[MAX_PATH] = {};
  // A stored help file name wins and is looked for in the driver directory. Only without one is
  // the name derived from the resource DLL.
  if (ReadHelpFileNameValue(name, sizeof(name) - sizeof(WCHAR), context) && name[0] != 0) {
    const std::u16string directory(View(GetDriverDirectory(context)));
    return AnswerScratch(context, directory + name, !directory.empty());
  }
  std::u16string path;
  if (!ResourceDllPath(context, path) || path.size() < 3) return AnswerScratch(context, kEmpty, false);
  // UiResDllNameOf lets only three-letter extensions through, so replacing the last three
  // characters turns "baseNAus.dll" into "baseNAus.chm" or "baseNAus.hlp".
  path.replace(path.size() - 3, 3, UsesHtmlHelp(context) ? u"chm" : u"hlp");
  return AnswerScratch(context, path, true);
}

// Answers 1 when the path is drive-qualified afterwards through expansion, or was so already. It
// answers 0, with the path untouched, for an unknown prefix, a missing folder, lack of memory or a
// result that is too long.
int32_t ExpandSystemPathPrefix(WCHAR* path, size_t capacity, DriverContext* /*context*/) {
  const std::u16string_view text = View(path);
  if (IsDriveQualifiedPath(path)) return 1;
  if (text.size() >= MAX_PATH) return 0;
  std::u16string replacement;
  size_t prefix = 0;
  if (StartsWithAsciiNoCase(text, u"%SYSTEMDRIVE%")) {
    // Two characters, "C:", because the text after the prefix brings its own backslash:
    // "%SYSTEMDRIVE%\data" becomes "C:\data". The 13 and 12 used as prefix are the lengths of the
    // two variables with their percent signs.
    replacement = SystemDirectory().substr(0, 2);
    prefix = 13;
  } else if (StartsWithAsciiNoCase(text, u"%SYSTEMROOT%")) {
    replacement = WindowsDirectory();
    prefix = 12;
  } else {
    return 0;
  }
  // The result is put together in a heap block, so that running out of
  // memory is an answer rather than a fault.
  auto* result = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, MAX_PATH * sizeof(WCHAR)));
  if (result == nullptr) return 0;
  // A result that does not fit leaves the path as it was.
  int32_t answer = 0;
  // The source text is a view into the path itself, so the result is finished and measured
  // elsewhere before the path is overwritten.
  if (!replacement.empty() && Assign(result, MAX_PATH, replacement + std::u16string(text.substr(prefix))) &&
      View(result).size() < capacity) {
    Assign(path, capacity, View(result));
    answer = 1;
  }
  HeapFree(GetProcessHeap(), 0, result);
  return answer;
}

// ---------------------------------------------------------------- names

const WCHAR* GetPrinterName(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return kEmpty;
  ContextState& state = *context->state;
  // The printer is asked only while the name is empty. CachePrinterInfo works on the state, and
  // the block can be freed once it returns.
  if (state.printer_name[0] == 0 && context->printer != nullptr) {
    if (void* block = GetPrinterBuffer(context->printer, 2)) {
      CachePrinterInfo(static_cast<const PRINTER_INFO_2W*>(block), context);
      HeapFree(GetProcessHeap(), 0, block);
    }
  }
  return state.printer_name;
}

// On failure the buffer is left untouched, unlike with Assign, and the only limit is the capacity,
// not MAX_PATH. A capacity of 0 is refused because even an empty name needs its terminator.
bool CopyPrinterNameFromInfo(const PRINTER_INFO_2W* info, WCHAR* buffer, size_t capacity) {
  if (info == nullptr || buffer == nullptr) return false;
  const std::u16string_view name = View(info->pPrinterName);
  if (info->pPrinterName == nullptr || name.size() >= capacity) return false;
  name.copy(buffer, name.size());
  buffer[name.size()] = 0;
  return true;
}

bool CopyPrinterName(HANDLE printer, WCHAR* buffer, size_t capacity) {
  auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2));
  if (info == nullptr) return false;
  // The name lies in the info block, so it has to be copied before the block is freed.
  const bool copied = CopyPrinterNameFromInfo(info, buffer, capacity);
  HeapFree(GetProcessHeap(), 0, info);
  return copied;
}

const WCHAR* GetModelName(DriverContext* context) {
  // Without a state the answer is null, not empty text as in GetPrinterName, so callers must test
  // for it.
  if (context == nullptr || context->state == nullptr) return nullptr;
  ContextState& state = *context->state;
  if (state.model_name[0] == 0) {
    if (void* block = GetPrinterBuffer(context->printer, 2)) {
      CachePrinterInfo(static_cast<const PRINTER_INFO_2W*>(block), context);
      HeapFree(GetProcessHeap(), 0, block);
    }
  }
  // The fallback goes into the same field as the real name; once it holds text, later calls answer
  // it without asking the printer again.
  if (state.model_name[0] == 0 && context->model != nullptr)
    CopyTextTerminated(state.model_name, kModelNameChars + 1, context->model->fallback_model_name);
  return state.model_name;
}

bool CopyModelName(HANDLE printer, WCHAR* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return false;
  bool copied = false;
  if (auto* info = static_cast<PRINTER_INFO_2W*>(GetPrinterBuffer(printer, 2))) {
    if (info->pDriverName != nullptr && info->pDriverName[0] != 0) {
      // A driver name that does not fit counts as not copied, so the template's fallback name is
      // tried below.
      copied = Assign(buffer, capacity, View(info->pDriverName));
    }
    HeapFree(GetProcessHeap(), 0, info);
  }
  if (copied) return true;
  const ModelBlock* model = ModelOf(nullptr);
  return Assign(buffer, capacity, View(model != nullptr ? model->fallback_model_name : nullptr));
}

// Once kept, the code no longer follows a change of language in the DEVMODE;
// GetLanguageSectionDirect asks GetLanguageCode on every call instead.
const WCHAR* GetContextLanguageCode(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return kDefaultLanguageCode;
  WCHAR* code = context->state->language_code;
  if (code[0] != 0) return code;
  // Until the context holds a DEVMODE the language is not known, so the
  // fallback is answered without being kept.
  if (context->devmode == nullptr) return kDefaultLanguageCode;
  CopyTextTerminated(code, kLanguageCodeChars + 1, GetLanguageCode(context));
  return code;
}

// Takes the two characters before the last dot of the file name: "C:\drv\baseNAus.dll" gives "us".
// The code buffer is written only on success.
bool LanguageCodeBeforeExtension(const WCHAR* file_name, WCHAR code[3]) {
  if (file_name == nullptr) return false;
  size_t length = 0;
  size_t dot = SIZE_MAX;
  size_t name_start = 0;
  for (; file_name[length] != 0; ++length) {
    // A backslash starts a new component and forgets earlier dots, so the dot in "v1.2\readme" is
    // not taken for an extension.
    if (file_name[length] == u'\\') name_start = length + 1, dot = SIZE_MAX;
    if (file_name[length] == u'.') dot = length;
  }
  // Two characters of the name itself must stand before the dot, so "a.dll" is refused rather than
  // reading back into the folder.
  if (dot == SIZE_MAX || dot < name_start + 2) return false;
  code[0] = file_name[dot - 2];
  code[1] = file_name[dot - 1];
  code[2] = 0;
  return true;
}

const WCHAR* GetHelpLanguageCode(DriverContext* context) {
  if (context == nullptr || context->state == nullptr) return nullptr;
  ContextState& state = *context->state;
  if (state.help_language_code[0] == 0) {
    WCHAR code[3] = {};
    // The context's kind picks a single source; if it yields no code the other is not tried, and
    // "us" is kept in the state as the answer for later calls.
    bool found = context->printer != nullptr && (state.kind == kContextDescriptionAndDevmode
                                                     ? HelpCodeFromDriver(context, code)
                                                     : HelpCodeFromPrinterData(context, code));
    CopyTextTerminated(state.help_language_code, kLanguageCodeChars + 1, found ? code : kDefaultLanguageCode);
  }
  return state.help_language_code;
}

const WCHAR* GetPrinterSectionName(DriverContext* context) { return GetPrinterName(context); }
const WCHAR* GetPreferenceSectionName(DriverContext* context) { return GetPrinterName(context); }
const WCHAR* GetLanguageSection(DriverContext* context) { return GetContextLanguageCode(context); }
const WCHAR* GetLanguageSectionAlias(DriverContext* context) { return GetContextLanguageCode(context); }
// Bypasses the code kept in the state, so it can differ from GetLanguageSection after the
// DEVMODE's language changes.
const WCHAR* GetLanguageSectionDirect(DriverContext* context) { return GetLanguageCode(context); }
bool CopyPrinterSectionName(HANDLE printer, WCHAR* buffer, size_t capacity) {
  return CopyPrinterName(printer, buffer, capacity);
}
const WCHAR* GetBatchInstallDoneKey() { return u"BatchInstallDone"; }

// ---------------------------------------------------------------- file-name parts

bool IsDriveQualifiedPath(const WCHAR* path) { return path != nullptr && path[0] != 0 && path[1] == u':'; }

// Returns a pointer into the given path, not a copy. A path that ends in a backslash gives empty
// text, and one without any backslash is its own file name.
const WCHAR* FindFileNamePart(const WCHAR* path) {
  if (path == nullptr) return nullptr;
  const WCHAR* part = path;
  for (const WCHAR* p = path; *p != 0; ++p) {
    if (*p == u'\\') part = p + 1;
  }
  return part;
}

const WCHAR* FindFileExtension(const WCHAR* path, size_t* length) {
  const WCHAR* name = FindFileNamePart(path);
  if (name == nullptr) {
    if (length != nullptr) *length = 0;
    return nullptr;
  }
  const std::u16string_view text = View(name);
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string_view::npos) {
    if (length != nullptr) *length = 0;
    // Without a dot the pointer is the start of the name, not an empty extension; only the length
    // of 0 tells the caller there is none.
    return name;
  }
  if (length != nullptr) *length = text.size() - dot - 1;
  return name + dot + 1;
}

const WCHAR* FindFileStem(const WCHAR* path, size_t* length) {
  const WCHAR* name = FindFileNamePart(path);
  const std::u16string_view text = View(name);
  // The stem ends at the first dot while the extension starts after the last: "a.b.c" has the stem
  // "a" and the extension "c".
  const size_t dot = text.find(u'.');
  if (length != nullptr) *length = dot == std::u16string_view::npos ? text.size() : dot;
  return name;
}

bool HasShortFileExtension(const WCHAR* path) {
  size_t stem = 0;
  size_t extension = 0;
  FindFileStem(path, &stem);
  FindFileExtension(path, &extension);
  // "job.ini" passes; ".ini" fails for its empty stem, "job." for its empty extension and
  // "job.html" for one of four characters.
  return stem > 0 && extension >= 1 && extension <= 3;
}

bool IsShortExtensionName(const WCHAR* path) { return HasShortFileExtension(path); }

bool ReplaceFileExtension(WCHAR* buffer, const WCHAR* path, const WCHAR* extension, size_t capacity) {
  const std::u16string_view text = View(path);
  if (text.empty()) {
    Assign(buffer, capacity, kEmpty);
    return false;
  }
  const size_t name_start = static_cast<size_t>(FindFileNamePart(path) - path);
  const size_t dot = text.rfind(u'.');
  // The result is built in a string of its own, so the buffer may be the same memory as the path.
  std::u16string result(text);
  // A dot in front of the file name belongs to a folder: "C:\v1.2\job" has its dot at 5 and its
  // name at 8, so "qsr" is appended to give "C:\v1.2\job.qsr".
  if (dot == std::u16string_view::npos || dot < name_start) {
    result += u'.';
  } else {
    result.resize(dot + 1);
  }
  result += View(extension);
  return Assign(buffer, capacity, result);
}
