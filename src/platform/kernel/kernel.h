// Kernel services of the stand-in platform: last error, heap, handles,
// clock and time, system information, code pages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/types.h"

extern "C" {

// Thread-local last error.
TQDX_PLATFORM_API DWORD GetLastError();
TQDX_PLATFORM_API void SetLastError(DWORD error);

TQDX_PLATFORM_API BOOL CloseHandle(HANDLE handle);

// Process heap. HEAP_ZERO_MEMORY fills new blocks with zeros; HeapReAlloc
// zero-fills the grown part under that flag. Failure gives null.
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x00000010;
TQDX_PLATFORM_API HANDLE GetProcessHeap();
TQDX_PLATFORM_API LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
TQDX_PLATFORM_API LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
TQDX_PLATFORM_API BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
TQDX_PLATFORM_API SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
TQDX_PLATFORM_API LPVOID LocalAlloc(UINT flags, SIZE_T bytes);
TQDX_PLATFORM_API LPVOID LocalFree(LPVOID block);

// Clock: milliseconds since start, 32 bits, wrapping after 49.7 days.
TQDX_PLATFORM_API DWORD GetTickCount();
TQDX_PLATFORM_API ULONGLONG GetTickCount64();
TQDX_PLATFORM_API void Sleep(DWORD milliseconds);
TQDX_PLATFORM_API void GetLocalTime(SYSTEMTIME* time);
TQDX_PLATFORM_API void GetSystemTime(SYSTEMTIME* time);
TQDX_PLATFORM_API void GetSystemTimeAsFileTime(FILETIME* time);
TQDX_PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time);
TQDX_PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time);
TQDX_PLATFORM_API LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Windows and system directories: characters copied without the terminator,
// or the size needed including it when the buffer is too small.
TQDX_PLATFORM_API UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
TQDX_PLATFORM_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
TQDX_PLATFORM_API UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size);
TQDX_PLATFORM_API DWORD GetTempPathW(DWORD size, LPWSTR buffer);
TQDX_PLATFORM_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
TQDX_PLATFORM_API DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);

// User name: *size in characters including the terminator; a short buffer
// fails with ERROR_INSUFFICIENT_BUFFER and the needed size.
TQDX_PLATFORM_API BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
TQDX_PLATFORM_API BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);

// Version information.
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOW) == 276);
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;
constexpr WORD VER_SUITE_TERMINAL = 0x0010;
constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;
// Fills either structure by its dwOSVersionInfoSize; any other size fails
// with ERROR_INSUFFICIENT_BUFFER.
TQDX_PLATFORM_API BOOL GetVersionExW(OSVERSIONINFOW* info);

// Locale.
TQDX_PLATFORM_API LANGID GetUserDefaultLangID();
TQDX_PLATFORM_API LANGID GetSystemDefaultLangID();
TQDX_PLATFORM_API LCID GetUserDefaultLCID();
TQDX_PLATFORM_API LANGID GetUserDefaultUILanguage();

// Code pages. CP_ACP is the process's ANSI code page (1252 by default,
// switchable to 932); 1252 and 932 and CP_UTF8 are known.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
TQDX_PLATFORM_API UINT GetACP();
TQDX_PLATFORM_API UINT GetOEMCP();
TQDX_PLATFORM_API BOOL IsDBCSLeadByte(BYTE test_char);
TQDX_PLATFORM_API BOOL IsDBCSLeadByteEx(UINT code_page, BYTE test_char);
// Windows semantics: a length of -1 converts through the terminator and
// counts it; an output size of 0 returns the size needed; a too-small
// output fails with ERROR_INSUFFICIENT_BUFFER and returns 0.
TQDX_PLATFORM_API int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length,
                                          LPWSTR output, int output_size);
TQDX_PLATFORM_API int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length,
                                          LPSTR output, int output_size, LPCSTR default_char,
                                          LPBOOL used_default_char);

// Wide-string helpers of kernel32.
TQDX_PLATFORM_API int lstrlenW(LPCWSTR text);
TQDX_PLATFORM_API int lstrcmpiW(LPCWSTR a, LPCWSTR b);
TQDX_PLATFORM_API int lstrcmpW(LPCWSTR a, LPCWSTR b);

}  // extern "C"

namespace standin {

// Allocation failure injection: after `successes` more heap allocations
// succeed, the next `failures` ones fail (null). -1 switches it off.
TQDX_PLATFORM_API void InjectAllocationFailure(int successes, int failures = 1);
// Number of live heap blocks of the stand-in heap, for leak checks.
TQDX_PLATFORM_API long LiveHeapBlocks();

// Clock control: with a fake clock, GetTickCount answers the set value until
// it is moved; Sleep advances a fake clock instead of sleeping.
TQDX_PLATFORM_API void UseFakeClock(uint32_t start_ticks);
TQDX_PLATFORM_API void AdvanceFakeClock(uint32_t milliseconds);
TQDX_PLATFORM_API void UseRealClock();

// Version information that GetVersionExW reports (default: a current
// workstation, 10.0.19045).
struct VersionSettings {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  BYTE product_type = VER_NT_WORKSTATION;
  WORD suite_mask = VER_SUITE_SINGLEUSERTS;
};
TQDX_PLATFORM_API void SetVersionSettings(const VersionSettings& settings);

TQDX_PLATFORM_API void SetUserName(std::u16string_view name);  // default "User"
TQDX_PLATFORM_API void SetAnsiCodePage(UINT code_page);        // 1252 or 932
TQDX_PLATFORM_API void SetUserLanguage(LANGID language);       // default 0x0409

}  // namespace standin
