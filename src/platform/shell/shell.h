// Shell services of the stand-in platform, served by the built-in system
// modules "shell32.dll" (SHGetKnownFolderPath), "ole32.dll" (CoTaskMemAlloc,
// CoTaskMemFree, CoInitialize, CoUninitialize) and "userenv.dll"
// (GetUserProfileDirectoryW). Code that
// loads them by name (LoadLibraryW + GetProcAddress) finds these functions;
// they are also exported from the platform library directly.
//
// A user's profile is C:\Users\<user name> with the folders AppData\Local,
// AppData\LocalLow and AppData\Roaming; like the profile that Windows makes
// at a user's first logon, it is created on first use.
#pragma once

#include "platform/base/types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
using KNOWNFOLDERID = GUID;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

// The known folders the stand-in serves.
inline constexpr KNOWNFOLDERID FOLDERID_Profile = {
    0x5E6C858F, 0x0E22, 0x4760, {0x9A, 0xFE, 0xEA, 0x33, 0x17, 0xB6, 0x71, 0x73}};
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppDataLow = {
    0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};
inline constexpr KNOWNFOLDERID FOLDERID_RoamingAppData = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};

// Result codes.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return error == 0 ? S_OK : static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}
inline constexpr bool SUCCEEDED(HRESULT result) { return result >= 0; }
inline constexpr bool FAILED(HRESULT result) { return result < 0; }

extern "C" {

// Known-folder flags: the profile's folders always exist, so both change
// nothing here.
constexpr DWORD KF_FLAG_DEFAULT = 0x00000000;
constexpr DWORD KF_FLAG_DONT_VERIFY = 0x00004000;
constexpr DWORD KF_FLAG_CREATE = 0x00008000;

// The folder's path in a block of CoTaskMemAlloc that the caller frees
// with CoTaskMemFree; *path is null on failure. The token names the user:
// null is the calling thread's (impersonated) user or the process's;
// (HANDLE)-1 is the default user's profile. An unknown folder id gives
// E_INVALIDARG, a handle that is not a token HRESULT_FROM_WIN32
// (ERROR_INVALID_HANDLE), a failed allocation E_OUTOFMEMORY.
TQDX_PLATFORM_API HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID folder_id, DWORD flags, HANDLE token,
                                               LPWSTR* path);

// Folders by CSIDL: the user's documents (CSIDL_PERSONAL, the profile's
// "Documents", made on first use), the profile and its AppData folders.
// CSIDL_FLAG_CREATE may be or'ed in. `path` must hold MAX_PATH (260)
// characters; the folder's path is written there. An unknown folder gives
// E_INVALIDARG (and an empty path), a handle that is not a token
// HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE).
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_PROFILE = 0x0028;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr int CSIDL_FLAG_MASK = 0xFF00;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;
TQDX_PLATFORM_API HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);

// COM task memory, taken from the process heap; freeing null does nothing.
TQDX_PLATFORM_API LPVOID CoTaskMemAlloc(SIZE_T bytes);
TQDX_PLATFORM_API void CoTaskMemFree(LPVOID block);

// COM on the calling thread: every successful CoInitialize (S_OK for the
// thread's first, S_FALSE while it is already initialised) is given back by
// one CoUninitialize; the thread's COM ends with the last one. A reserved
// argument other than null is refused (E_INVALIDARG) and counts nothing. A
// CoUninitialize without a matching CoInitialize does nothing.
TQDX_PLATFORM_API HRESULT CoInitialize(LPVOID reserved);
TQDX_PLATFORM_API void CoUninitialize();

// The profile folder of the token's user. *size is the buffer size in
// characters on entry and the size of the path with its terminator on
// return; a null or short buffer fails with ERROR_INSUFFICIENT_BUFFER. A
// handle that is not a token fails with ERROR_INVALID_HANDLE.
TQDX_PLATFORM_API BOOL GetUserProfileDirectoryW(HANDLE token, LPWSTR profile_dir, LPDWORD size);

}  // extern "C"

namespace standin {

// How many CoInitialize calls of the calling thread are not yet given back
// (0: COM is not initialised on it). The platform reset clears the calling
// thread's count.
TQDX_PLATFORM_API int ComInitializationDepth();

}  // namespace standin
