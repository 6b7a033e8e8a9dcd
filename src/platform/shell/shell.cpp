// Known folders, COM task memory and initialisation, and user profiles,
// registered as the built-in modules "shell32.dll", "ole32.dll" and
// "userenv.dll".

#include "platform/shell/shell.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/base/machine_root.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/security/security_internal.h"

namespace {

// The same value as the pseudo handle from GetCurrentProcess, but as a token here it selects the
// default user. It has to be tested before any handle lookup.
HANDLE const kDefaultUserToken = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
constexpr char16_t kDefaultUser[] = u"Default";

struct KnownFolder {
  const KNOWNFOLDERID* id;
  const char16_t* below_profile;  // empty: the profile itself
};

// SHGetKnownFolderPath creates nothing beyond what EnsureProfile makes, so a folder added here
// must also be added to the list there, and to ProfileComplete, or its path may not exist.
constexpr KnownFolder kKnownFolders[] = {
    {&FOLDERID_Profile, u""},
    {&FOLDERID_LocalAppData, u"\\AppData\\Local"},
    {&FOLDERID_LocalAppDataLow, u"\\AppData\\LocalLow"},
    {&FOLDERID_RoamingAppData, u"\\AppData\\Roaming"},
};

bool CreateFolder(const std::u16string& path) {
  // An existing folder counts as success, which lets repeated or concurrent first uses of a
  // profile pass. GetLastError has to be read straight after the failed call.
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Whether the three AppData folders of a profile are folders already (and
// so the profile and its AppData folder too): nothing is then left to make.
bool ProfileComplete(const std::u16string& profile) {
  for (const char16_t* folder : {u"\\AppData\\LocalLow", u"\\AppData\\Local", u"\\AppData\\Roaming"}) {
    std::string host;
    struct stat st {};
    // The order matters: the host path is filled by the mapping, and st holds a result only once
    // stat has succeeded. A plain file under one of these names does not count.
    if (!standin::MapWindowsPath(profile + folder, host) || stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return false;
    }
  }
  return true;
}

// The user's profile folder, made with its AppData folders when missing;
// empty with the last error set when it cannot be made.
std::u16string EnsureProfile(const std::u16string& user) {
  if (user.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  const std::u16string profile = u"C:\\Users\\" + user;
  if (ProfileComplete(profile)) {
    // As the last folder's make would have left it.
    SetLastError(ERROR_ALREADY_EXISTS);
    return profile;
  }
  // Parents come before children because CreateDirectoryW makes one level at a time. When a step
  // fails, its last error is left for the caller and the folders already made stay; the next call
  // accepts them and carries on.
  for (const char16_t* folder : {u"", u"\\AppData", u"\\AppData\\Local", u"\\AppData\\LocalLow",
                                 u"\\AppData\\Roaming"}) {
    if (!CreateFolder(profile + folder)) return {};
  }
  return profile;
}

// The user a token names; false when the handle is not a token.
bool UserOfToken(HANDLE token, std::u16string& user) {
  // Null and the default-user value are settled before the handle lookup, since neither is a
  // registered token. Functions that must refuse them, such as GetUserProfileDirectoryW, have to
  // check before calling this.
  if (token == nullptr) {
    user = standin::security::CallerIdentity().user;
    return true;
  }
  if (token == kDefaultUserToken) {
    user = kDefaultUser;
    return true;
  }
  standin::security::Identity identity;
  if (!standin::security::TokenIdentity(token, identity)) return false;
  user = identity.user;
  return true;
}

template <typename Function>
FARPROC ExportOf(Function* function) {
  // The pointer loses its signature here. Whoever gets it from GetProcAddress must cast it back to
  // the function's exact type before calling it.
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

bool RegisterShellModules() {
  standin::RegisterBuiltinModule(u"shell32.dll", {{"SHGetKnownFolderPath", ExportOf(&SHGetKnownFolderPath)},
                                                  {"SHGetFolderPathW", ExportOf(&SHGetFolderPathW)}});
  standin::RegisterBuiltinModule(u"ole32.dll", {{"CoTaskMemAlloc", ExportOf(&CoTaskMemAlloc)},
                                                {"CoTaskMemFree", ExportOf(&CoTaskMemFree)},
                                                {"CoInitialize", ExportOf(&CoInitialize)},
                                                {"CoUninitialize", ExportOf(&CoUninitialize)}});
  standin::RegisterBuiltinModule(u"userenv.dll",
                                 {{"GetUserProfileDirectoryW", ExportOf(&GetUserProfileDirectoryW)}});
  return true;
}

// Initialising this variable is what runs the registration, during static initialisation; its
// value is not used.
[[maybe_unused]] const bool g_modules_registered = RegisterShellModules();

// The calling thread's CoInitialize calls not yet given back.
thread_local int t_com_depth = 0;

[[maybe_unused]] const bool g_com_reset_registered = standin::RegisterResetHook([] { t_com_depth = 0; });

}  // namespace

extern "C" {

// A request for zero bytes is raised to one, so a null result means that the allocation failed.
LPVOID CoTaskMemAlloc(SIZE_T bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes == 0 ? 1 : bytes); }

void CoTaskMemFree(LPVOID block) {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}

HRESULT CoInitialize(LPVOID reserved) {
  if (reserved != nullptr) return E_INVALIDARG;
  // The count rises even when S_FALSE is returned: two calls give S_OK then S_FALSE, leave a depth
  // of 2 and need two CoUninitialize calls.
  return t_com_depth++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (t_com_depth > 0) --t_com_depth;
}

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID folder_id, DWORD /*flags*/, HANDLE token, LPWSTR* path) {
  if (path == nullptr) return E_INVALIDARG;
  *path = nullptr;
  const KnownFolder* folder = nullptr;
  for (const KnownFolder& known : kKnownFolders) {
    // Compares the GUID values, not their addresses, so a caller's own copy of an id is found too.
    if (*known.id == folder_id) folder = &known;
  }
  if (folder == nullptr) return E_INVALIDARG;
  std::u16string user;
  if (!UserOfToken(token, user)) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
  const std::u16string profile = EnsureProfile(user);
  // A last error of 0 would turn into S_OK while *path is still null, so ERROR_PATH_NOT_FOUND
  // stands in for it.
  if (profile.empty()) return HRESULT_FROM_WIN32(GetLastError() != 0 ? GetLastError() : ERROR_PATH_NOT_FOUND);
  const std::u16string result = profile + folder->below_profile;
  auto* block = static_cast<LPWSTR>(CoTaskMemAlloc((result.size() + 1) * sizeof(WCHAR)));
  if (block == nullptr) return E_OUTOFMEMORY;
  std::memcpy(block, result.c_str(), (result.size() + 1) * sizeof(WCHAR));
  *path = block;
  return S_OK;
}

HRESULT SHGetFolderPathW(HWND /*owner*/, int folder, HANDLE token, DWORD /*flags*/, LPWSTR path) {
  if (path == nullptr) return E_INVALIDARG;
  path[0] = 0;
  const char16_t* below = nullptr;
  // Drops the flag bits before the choice: CSIDL_PERSONAL with CSIDL_FLAG_CREATE is 0x8005 and
  // becomes 0x0005.
  switch (folder & ~CSIDL_FLAG_MASK) {
    case CSIDL_PERSONAL: below = u"\\Documents"; break;
    case CSIDL_APPDATA: below = u"\\AppData\\Roaming"; break;
    case CSIDL_LOCAL_APPDATA: below = u"\\AppData\\Local"; break;
    case CSIDL_PROFILE: below = u""; break;
    default: return E_INVALIDARG;
  }
  std::u16string user;
  if (!UserOfToken(token, user)) return HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
  const std::u16string profile = EnsureProfile(user);
  if (profile.empty()) return HRESULT_FROM_WIN32(GetLastError() != 0 ? GetLastError() : ERROR_PATH_NOT_FOUND);
  const std::u16string result = profile + below;
  // The documents folder is part of every profile; it is made when first
  // asked for.
  if (!CreateFolder(result)) return HRESULT_FROM_WIN32(GetLastError());
  // The caller's buffer has no size argument and is taken to hold 260 characters, so at most 259
  // and the terminator fit. On this failure path remains the empty string set at the start.
  if (result.size() >= 260) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  std::memcpy(path, result.c_str(), (result.size() + 1) * sizeof(WCHAR));
  return S_OK;
}

BOOL GetUserProfileDirectoryW(HANDLE token, LPWSTR profile_dir, LPDWORD size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string user;
  // Null and the default-user value are refused here although UserOfToken would accept them: this
  // call wants a real token.
  if (token == nullptr || token == kDefaultUserToken || !UserOfToken(token, user)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::u16string profile = EnsureProfile(user);
  if (profile.empty()) return FALSE;
  const DWORD needed = static_cast<DWORD>(profile.size() + 1);
  // The capacity must be saved before *size is overwritten with the needed size. For user "Bob"
  // the path has 12 characters, so needed is 13 and a buffer of 12 fails.
  const DWORD given = *size;
  *size = needed;
  if (profile_dir == nullptr || given < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(profile_dir, profile.c_str(), needed * sizeof(WCHAR));
  return TRUE;
}

}  // extern "C"

namespace standin {

int ComInitializationDepth() { return t_com_depth; }

}  // namespace standin
