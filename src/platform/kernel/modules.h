// Module loading of the stand-in platform. A module is an ELF shared object
// stored in the machine root under its Windows name (a driver DLL is a
// renamed .so); it is loaded with dlopen and its exported DllMain, if any,
// runs at the first load and at the last FreeLibrary. Built-in modules are
// system DLLs the stand-in provides itself; they are always resident.
//
// An HMODULE is the address of the stand-in's own record of the module; the
// record table lets every call refuse a handle that is not a live module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/types.h"

extern "C" {

constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;

// LoadLibraryExW flags. Data-file and image-resource loads map the module
// like a plain load but do not run its DllMain; the search-path flags are
// accepted and change nothing. Other flags fail with ERROR_INVALID_PARAMETER.
constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;
constexpr DWORD LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x00000100;
constexpr DWORD LOAD_LIBRARY_SEARCH_APPLICATION_DIR = 0x00000200;
constexpr DWORD LOAD_LIBRARY_SEARCH_USER_DIRS = 0x00000400;
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
constexpr DWORD LOAD_LIBRARY_SEARCH_DEFAULT_DIRS = 0x00001000;

// A module's ordinal exports: the module defines the symbol
// `StandInOrdinals` as a `const StandInOrdinal[]` ended by a row with
// ordinal 0; GetProcAddress by ordinal resolves the row's name.
struct StandInOrdinal {
  WORD ordinal;
  const char* name;
};

// A name of a module or bare name ("name" gets ".dll"; "name." has no
// extension). A path (with "\" or "/") is taken inside the machine root; a
// bare name is searched among the built-in modules, then in the system
// directory and the Windows directory. Missing -> null, ERROR_MOD_NOT_FOUND;
// not a loadable object -> null, ERROR_BAD_EXE_FORMAT; DllMain answering
// FALSE -> null, ERROR_DLL_INIT_FAILED. Loading a loaded module again
// returns the same handle and counts a reference.
TQDX_PLATFORM_API HMODULE LoadLibraryW(LPCWSTR name);
TQDX_PLATFORM_API HMODULE LoadLibraryExW(LPCWSTR name, HANDLE reserved, DWORD flags);
// Drops one reference; the last one runs DllMain (DLL_PROCESS_DETACH) and
// unloads. Not a module -> FALSE, ERROR_MOD_NOT_FOUND.
TQDX_PLATFORM_API BOOL FreeLibrary(HMODULE module);
// An export by name, or by ordinal when `name` is below 0x10000
// (MAKEINTRESOURCEA). Only the module's own symbols are found. None ->
// null, ERROR_PROC_NOT_FOUND; not a module -> null, ERROR_MOD_NOT_FOUND.
TQDX_PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// A loaded module by name or path without counting a reference; null gives
// the process image's handle.
TQDX_PLATFORM_API HMODULE GetModuleHandleW(LPCWSTR name);
// The module's Windows path (null: the process image). Returns the
// characters copied without the terminator; a short buffer gets size-1
// characters and the terminator, returns size, ERROR_INSUFFICIENT_BUFFER.
TQDX_PLATFORM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
TQDX_PLATFORM_API BOOL DisableThreadLibraryCalls(HMODULE module);

}  // extern "C"

inline bool IS_INTRESOURCE(const void* value) { return reinterpret_cast<uintptr_t>(value) < 0x10000; }
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)); }

namespace standin {

// Adds (or extends) a built-in module. `name` is its file name ("shell32.dll",
// "winspool.drv"; ".dll" is added when it has no extension). LoadLibraryW of
// that name (any case, with or without ".dll", bare or in the system
// directory) returns its handle; its file name is the system directory plus
// the name. An export named "#<n>" answers GetProcAddress by ordinal n.
TQDX_PLATFORM_API HMODULE RegisterBuiltinModule(std::u16string_view name,
                                                std::vector<std::pair<std::string, FARPROC>> exports);

// The process image path that GetModuleFileNameW(null) gives; default
// "C:\Windows\system32\spoolsv.exe", restored by the platform reset.
TQDX_PLATFORM_API void SetProcessImagePath(std::u16string_view windows_path);

// The host file of a loaded module (empty for built-in modules and unknown
// handles), and the flags of its first load; for families that read a
// module's own data (resources).
TQDX_PLATFORM_API std::string ModuleHostPath(HMODULE module);
TQDX_PLATFORM_API DWORD ModuleLoadFlags(HMODULE module);

// The loader's message for the last load that failed in this process, for
// diagnostics.
TQDX_PLATFORM_API std::string LastModuleLoadDiagnostic();

// Converts an export to its real function type without a cast warning.
template <typename Function>
Function ProcAs(FARPROC proc) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace standin
