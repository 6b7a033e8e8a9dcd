// Calls of the user interface that would start or draw something outside
// the driver: ShellExecuteW, the visual-style calls of "uxtheme.dll" and
// the version of "comctl32.dll". Nothing is started or drawn: each call is
// recorded for the tests (standin::ui::RecordedCalls) and answers as the
// system does when it succeeds. The modules are built in and found by name
// (LoadLibraryW + GetProcAddress); the functions are also exported from the
// platform library. Included by platform/user/user.h.
//
// FormatMessageW gives the system's texts of the error codes the driver
// shows.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/user/ui_types.h"

struct HTHEME__;
using HTHEME = HTHEME__*;

// comctl32 DllGetVersion: cbSize is 20.
struct DLLVERSIONINFO {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
};
static_assert(sizeof(DLLVERSIONINFO) == 20);
constexpr DWORD DLLVER_PLATFORM_NT = 2;

// FormatMessageW flags.
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;
constexpr DWORD LANG_NEUTRAL = 0x00;
constexpr DWORD LANG_USER_DEFAULT = 0x0400;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

extern "C" {

// Records the call; answers 42 (above 32: success), or
// SE_ERR_FNF (2) for a null or empty file.
TQDX_PLATFORM_API HINSTANCE ShellExecuteW(HWND window, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                                          LPCWSTR directory, INT show_command);

// Visual styles: recorded; the theme is active and every call succeeds.
TQDX_PLATFORM_API HRESULT SetWindowTheme(HWND window, LPCWSTR sub_app_name, LPCWSTR sub_id_list);
// A theme handle of the class list (null for a null or empty list, with
// E_INVALIDARG as the last error).
TQDX_PLATFORM_API HTHEME OpenThemeData(HWND window, LPCWSTR class_list);
TQDX_PLATFORM_API HRESULT CloseThemeData(HTHEME theme);
TQDX_PLATFORM_API HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                              const RECT* clip);
TQDX_PLATFORM_API BOOL IsThemeActive();

// comctl32's version: 6.10 (E_INVALIDARG for a size other than 20).
TQDX_PLATFORM_API HRESULT DllGetVersion(DLLVERSIONINFO* info);

// FORMAT_MESSAGE_FROM_SYSTEM texts of the error codes (each ends with
// "\r\n"); a code without a text fails with ERROR_MR_MID_NOT_FOUND.
// FORMAT_MESSAGE_FROM_STRING copies the string; inserts are never
// expanded. With FORMAT_MESSAGE_ALLOCATE_BUFFER `buffer` is a LPWSTR* that
// gets a LocalAlloc block; otherwise a text that does not fit `size`
// characters fails with ERROR_INSUFFICIENT_BUFFER. Returns the length
// without the terminator, 0 on failure.
TQDX_PLATFORM_API DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id,
                                       LPWSTR buffer, DWORD size, void* arguments);

}  // extern "C"

namespace standin::ui {

// A call that leaves nothing behind: the function's name, its window (or
// null), its texts and its numbers in the order of its parameters.
struct RecordedCall {
  std::string function;
  HWND window = nullptr;
  std::vector<std::u16string> texts;
  std::vector<long long> numbers;
};
// This process's calls since the platform was last reset.
TQDX_PLATFORM_API std::vector<RecordedCall> RecordedCalls();

}  // namespace standin::ui
