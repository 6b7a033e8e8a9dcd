// Kernel services of the stand-in platform: last error, heap, handles,
// clock and time, system information, code pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/types.h"

// Error codes of the kernel family that the shared list does not carry.
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;

extern "C" {

// Thread-local last error.
TQDX_PLATFORM_API DWORD GetLastError();
TQDX_PLATFORM_API void SetLastError(DWORD error);

// Closes a kernel object; null, INVALID_HANDLE_VALUE and handles that are
// not live fail with ERROR_INVALID_HANDLE.
TQDX_PLATFORM_API BOOL CloseHandle(HANDLE handle);

TQDX_PLATFORM_API DWORD GetCurrentProcessId();
TQDX_PLATFORM_API DWORD GetCurrentThreadId();

// a * b / c in 64 bits, rounded half away from zero; -1 when c is 0 or the
// result does not fit in 32 bits.
TQDX_PLATFORM_API int MulDiv(int a, int b, int c);

// Process heap: one heap behind the Heap, Local and Global calls, so a block
// may be freed by any of them. Blocks are 16-byte aligned. HEAP_ZERO_MEMORY
// (LMEM_ZEROINIT, GMEM_ZEROINIT) fills new blocks with zeros; HeapReAlloc
// zero-fills the grown part under that flag. Failure gives null with
// ERROR_NOT_ENOUGH_MEMORY; a pointer that is not a live block is refused
// with ERROR_INVALID_PARAMETER. Only the process heap exists; only fixed
// (not moveable) blocks are served.
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x00000010;
TQDX_PLATFORM_API HANDLE GetProcessHeap();
TQDX_PLATFORM_API LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
TQDX_PLATFORM_API LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
TQDX_PLATFORM_API BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);
TQDX_PLATFORM_API SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);
// Fills `bytes` bytes at `block` with zeros through stores the compiler
// keeps even when the block is freed or goes out of scope next, for memory
// that held passwords or keys; answers `block`.
TQDX_PLATFORM_API PVOID SecureZeroMemory(PVOID block, SIZE_T bytes);
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
constexpr UINT LMEM_MOVEABLE = 0x0002;
TQDX_PLATFORM_API LPVOID LocalAlloc(UINT flags, SIZE_T bytes);
// Null on success (and for null); the block itself when it is not live.
TQDX_PLATFORM_API LPVOID LocalFree(LPVOID block);
TQDX_PLATFORM_API SIZE_T LocalSize(LPVOID block);  // 0 when not live
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
TQDX_PLATFORM_API LPVOID GlobalAlloc(UINT flags, SIZE_T bytes);
TQDX_PLATFORM_API LPVOID GlobalFree(LPVOID block);
TQDX_PLATFORM_API SIZE_T GlobalSize(LPVOID block);  // 0 when not live

// Clock: milliseconds since an arbitrary start (shared by the processes of
// the host), 32 bits, wrapping after 49.7 days; GetTickCount is the low half
// of GetTickCount64. FILETIME counts 100 ns units since 1601-01-01 UTC.
TQDX_PLATFORM_API DWORD GetTickCount();
TQDX_PLATFORM_API ULONGLONG GetTickCount64();
TQDX_PLATFORM_API void Sleep(DWORD milliseconds);
TQDX_PLATFORM_API void GetLocalTime(SYSTEMTIME* time);
TQDX_PLATFORM_API void GetSystemTime(SYSTEMTIME* time);
TQDX_PLATFORM_API void GetSystemTimeAsFileTime(FILETIME* time);
// Conversions refuse fields out of range (and FILETIMEs past 0x7FFF...)
// with ERROR_INVALID_PARAMETER; wDayOfWeek is ignored on input.
TQDX_PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* file_time, SYSTEMTIME* system_time);
TQDX_PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* system_time, FILETIME* file_time);
// -1, 0 or 1; a null pointer counts as time 0.
TQDX_PLATFORM_API LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Windows and system directories: characters copied without the terminator,
// or the size needed including it when the buffer is too small.
TQDX_PLATFORM_API UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
TQDX_PLATFORM_API UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
TQDX_PLATFORM_API UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size);
// "C:\Windows\Temp\", with the same size convention.
TQDX_PLATFORM_API DWORD GetTempPathW(DWORD size, LPWSTR buffer);

// The environment of the stand-in machine (not the host's): a fixed table
// (SystemRoot, windir, SystemDrive, USERPROFILE, APPDATA, LOCALAPPDATA,
// ProgramData, ALLUSERSPROFILE, ProgramFiles, TEMP, TMP, COMPUTERNAME,
// USERNAME, ...) that follows the current user and computer names. Names
// compare without case. GetEnvironmentVariableW follows the directory size
// convention; a missing name gives 0 and ERROR_ENVVAR_NOT_FOUND.
TQDX_PLATFORM_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
// Replaces each %NAME% of a known variable (unknown ones stay as written);
// returns the size of the result including its terminator. A buffer that is
// too small receives only an empty string.
TQDX_PLATFORM_API DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size);

// User name: *size in characters including the terminator; a short buffer
// fails with ERROR_INSUFFICIENT_BUFFER and the needed size.
TQDX_PLATFORM_API BOOL GetUserNameW(LPWSTR buffer, LPDWORD size);
// Computer name: on success *size is the length without the terminator; a
// short buffer fails with ERROR_BUFFER_OVERFLOW and the size needed
// including the terminator.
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
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;
constexpr WORD VER_SUITE_TERMINAL = 0x0010;
constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;
// Fills either structure by its dwOSVersionInfoSize; any other size fails
// with ERROR_INSUFFICIENT_BUFFER.
TQDX_PLATFORM_API BOOL GetVersionExW(OSVERSIONINFOW* info);

// Locale: user and system answer the same language (0x0409 by default);
// an LCID is the language with the default sort.
TQDX_PLATFORM_API LANGID GetUserDefaultLangID();
TQDX_PLATFORM_API LANGID GetSystemDefaultLangID();
TQDX_PLATFORM_API LCID GetUserDefaultLCID();
TQDX_PLATFORM_API LCID GetSystemDefaultLCID();
TQDX_PLATFORM_API LANGID GetUserDefaultUILanguage();
TQDX_PLATFORM_API LANGID GetSystemDefaultUILanguage();
// The user-interface language of the calling thread: the language its
// window-system dialogs (file dialogs, message boxes, property sheets)
// speak. A thread starts with the user's; a component that shows its own
// texts in another language sets it while they are shown. Setting 0 goes
// back to the user's; the answer is the language now in force.
TQDX_PLATFORM_API LANGID GetThreadUILanguage();
TQDX_PLATFORM_API LANGID SetThreadUILanguage(LANGID language);

// Locale information. A locale is LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT,
// LOCALE_NEUTRAL (the user's) or an LCID of a known language (its sort bits
// ignored); any other fails with ERROR_INVALID_PARAMETER. Served: the
// language id (LOCALE_ILANGUAGE, four hex digits), the country code of the
// locale's country (LOCALE_IDEFAULTCOUNTRY) and the country code in use
// (LOCALE_ICOUNTRY): for the user's locale the machine's setting, value
// "iCountry" (REG_SZ, 1 to 6 digits) of HKEY_CURRENT_USER "Control
// Panel\International", unless LOCALE_NOUSEROVERRIDE is given or the value
// is missing or malformed; otherwise the locale's own. Other types fail with
// ERROR_INVALID_FLAGS. With a size of 0 the size needed (with the terminator)
// is returned and nothing is written; a short buffer fails with
// ERROR_INSUFFICIENT_BUFFER. LOCALE_RETURN_NUMBER writes the value as a
// DWORD instead and returns 2.
constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
using LCTYPE = DWORD;
constexpr LCTYPE LOCALE_ILANGUAGE = 0x00000001;
constexpr LCTYPE LOCALE_ICOUNTRY = 0x00000005;
constexpr LCTYPE LOCALE_IDEFAULTCOUNTRY = 0x0000000A;
constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;
constexpr LCTYPE LOCALE_USE_CP_ACP = 0x40000000;
constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000;
TQDX_PLATFORM_API int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);

// Code pages. CP_ACP (and CP_THREAD_ACP) is the process's ANSI code page
// (1252 by default, switchable to 932); 1252, 932 and CP_UTF8 are known.
// CP_OEMCP is 437 under 1252, which is not served, and 932 under 932.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_COMPOSITE = 0x00000002;
constexpr DWORD MB_USEGLYPHCHARS = 0x00000004;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_DISCARDNS = 0x00000010;
constexpr DWORD WC_SEPCHARS = 0x00000020;
constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
TQDX_PLATFORM_API UINT GetACP();
TQDX_PLATFORM_API UINT GetOEMCP();
TQDX_PLATFORM_API BOOL IsDBCSLeadByte(BYTE test_char);
TQDX_PLATFORM_API BOOL IsDBCSLeadByteEx(UINT code_page, BYTE test_char);
// Windows semantics: a length of -1 converts through the terminator and
// counts it; an output size of 0 returns the size needed; a too-small
// output fails with ERROR_INSUFFICIENT_BUFFER and returns 0 after filling
// the buffer with the whole characters that fit. A null source, a length of
// 0 or below -1, a negative output size or an unknown code page fail with
// ERROR_INVALID_PARAMETER; flags that the code page does not take fail with
// ERROR_INVALID_FLAGS. Malformed input becomes U+FFFD (UTF-8) or U+30FB
// (932) unless MB_ERR_INVALID_CHARS makes it fail with
// ERROR_NO_UNICODE_TRANSLATION. A character without an exact mapping in the
// target code page becomes the default character ("?" or the caller's) and
// sets *used_default_char; there are no best-fit substitutions.
TQDX_PLATFORM_API int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length,
                                          LPWSTR output, int output_size);
TQDX_PLATFORM_API int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length,
                                          LPSTR output, int output_size, LPCSTR default_char,
                                          LPBOOL used_default_char);

// Wide-string helpers of kernel32. A null text counts as empty. Both
// comparisons return -1, 0 or 1 and compare letters without case first;
// lstrcmpW then breaks a tie by case, lower case first, as the word sort of
// Windows does (beyond that the order is by code unit).
TQDX_PLATFORM_API int lstrlenW(LPCWSTR text);
TQDX_PLATFORM_API int lstrcmpiW(LPCWSTR a, LPCWSTR b);
TQDX_PLATFORM_API int lstrcmpW(LPCWSTR a, LPCWSTR b);
// Copies at most max_count - 1 characters and always terminates (unless
// max_count is 0); returns destination.
TQDX_PLATFORM_API LPWSTR lstrcpynW(LPWSTR destination, LPCWSTR source, int max_count);

}  // extern "C"

namespace standin {

// Allocation failure injection: after `successes` more heap allocations
// (HeapAlloc, HeapReAlloc, LocalAlloc, GlobalAlloc, VirtualAlloc2) succeed, the next
// `failures` ones fail (null, ERROR_NOT_ENOUGH_MEMORY); then allocation
// works again. -1 switches it off.
TQDX_PLATFORM_API void InjectAllocationFailure(int successes, int failures = 1);
// Number of live heap blocks of the stand-in heap, for leak checks.
TQDX_PLATFORM_API long LiveHeapBlocks();

// Clock control: with a fake clock, GetTickCount answers the set value until
// it is moved; Sleep advances a fake clock instead of sleeping.
TQDX_PLATFORM_API void UseFakeClock(uint32_t start_ticks);
TQDX_PLATFORM_API void AdvanceFakeClock(uint32_t milliseconds);
TQDX_PLATFORM_API void UseRealClock();
// Whether the fake clock is in use (waits that would only pass time then
// pass it on the fake clock).
TQDX_PLATFORM_API bool IsFakeClockInUse();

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

TQDX_PLATFORM_API void SetUserName(std::u16string_view name);      // default "User"
TQDX_PLATFORM_API void SetComputerName(std::u16string_view name);  // default "TQDXHOST"
// 1252 (the default) or 932; false, and no change, for any other.
TQDX_PLATFORM_API bool SetAnsiCodePage(UINT code_page);
TQDX_PLATFORM_API void SetUserLanguage(LANGID language);  // default 0x0409

}  // namespace standin
