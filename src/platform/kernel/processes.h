// Processes of the stand-in platform. There are no Windows programs to run
// on the host, so CreateProcessW starts scripted programs: a file whose first
// line is exactly "#!tqdx-program" and whose other lines are steps, run one
// after another in a child process of the host. The steps:
//
//   write PATH TEXT    the file PATH gets TEXT and CR LF (created or replaced)
//   append PATH TEXT   the same line is added at the end of the file
//   sleep MS           Sleep(MS): instant while the caller used a fake clock
//   exit CODE          the program ends with CODE (decimal with an optional
//                      "-", or "0x" and hexadecimal digits)
//   hang               the program never ends
//
// PATH is relative to the program's current directory unless it begins
// with a drive letter and ":" or with "\"; a PATH with blanks is written in
// double quotes; TEXT is the rest of the line after one blank (may be
// empty). Blank lines and lines beginning with "#" are skipped. A program
// that runs off its end exits with 0; a write that fails (a missing folder,
// a link) ends it with exit code 2. A program killed on the host ends with
// exit code 1.
//
// The child holds no descriptor of the caller (no lock file of a named
// mutex stays held through it), ends with the process that started it, and
// ResetPlatformState ends the programs still running.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

extern "C" {

constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
// GetExitCodeProcess of a process that still runs.
constexpr DWORD STILL_ACTIVE = 259;

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;
static_assert(sizeof(STARTUPINFOW) == 104);

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;
static_assert(sizeof(PROCESS_INFORMATION) == 24);

// Starts the program `application_name` (a Windows path, relative ones from
// the stand-in's current directory C:\; the path search is never used);
// without one, the first word of the command line (quoted or up to the
// first blank, ".exe" added to a name without an extension). The current
// directory must be an existing folder (ERROR_DIRECTORY), null keeps C:\.
// Missing program -> ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND when its
// folder is missing too); a folder -> ERROR_ACCESS_DENIED; any file that is
// not a scripted program, a link among them -> ERROR_BAD_EXE_FORMAT;
// CREATE_SUSPENDED is not served (ERROR_NOT_SUPPORTED); a missing start-up
// record or process record -> ERROR_INVALID_PARAMETER. Handle inheritance,
// the environment, the other creation flags and the start-up record are
// accepted and recorded only. On success the record holds a process handle
// and a thread handle (both wait for the program to end; close both) and
// the host's process id as both ids.
//
// WaitForSingleObject on either handle: WAIT_OBJECT_0 once the program
// ended, WAIT_TIMEOUT otherwise. With the fake clock in use (time passes
// only when the caller moves it) a wait lasts until the program ends or
// reaches a "hang" step, whatever its time-out, and a wait with a time-out
// on a hanging program answers WAIT_TIMEOUT at once and moves the fake clock
// on by the time-out.
TQDX_PLATFORM_API BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line,
                                      LPSECURITY_ATTRIBUTES process_attributes,
                                      LPSECURITY_ATTRIBUTES thread_attributes, BOOL inherit_handles,
                                      DWORD creation_flags, LPVOID environment, LPCWSTR current_directory,
                                      LPSTARTUPINFOW startup_info, LPPROCESS_INFORMATION process_information);

// The exit code of an ended program, STILL_ACTIVE while it runs; a handle
// that is not a process -> FALSE, ERROR_INVALID_HANDLE.
TQDX_PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code);

}  // extern "C"

namespace standin {

inline constexpr char kScriptedProgramHeader[] = "#!tqdx-program";

// One CreateProcessW call, also one that failed.
struct ProcessLaunch {
  std::u16string application;        // the program path asked for, as given or taken from the command line
  std::u16string command_line;       // null records as empty
  std::u16string current_directory;  // null records as empty
  BOOL inherit_handles = FALSE;
  DWORD creation_flags = 0;
  bool own_environment = false;  // an environment block was given
  DWORD startup_flags = 0;
  WORD show_window = 0;
  DWORD error = 0;  // ERROR_SUCCESS when the program started
  DWORD process_id = 0;
};
// This process's launches since the platform was last reset, oldest first.
TQDX_PLATFORM_API std::vector<ProcessLaunch> ProcessLaunches();

}  // namespace standin
