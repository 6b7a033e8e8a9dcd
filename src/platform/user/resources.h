// Resources of modules: a table per module of (type, name, language) to
// bytes. Tests add resources in memory; modules loaded from files fill
// their table the same way. Names and types are strings (compared without
// case) or ordinals (MAKEINTRESOURCEW).
#pragma once

#include <span>
#include <string_view>

#include "platform/base/types.h"
#include "platform/user/ui_types.h"

inline LPCWSTR const RT_CURSOR = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(1));
inline LPCWSTR const RT_BITMAP = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(2));
inline LPCWSTR const RT_ICON = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(3));
inline LPCWSTR const RT_MENU = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(4));
inline LPCWSTR const RT_DIALOG = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(5));
inline LPCWSTR const RT_STRING = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(6));
inline LPCWSTR const RT_FONTDIR = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(7));
inline LPCWSTR const RT_FONT = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(8));
inline LPCWSTR const RT_ACCELERATOR = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(9));
inline LPCWSTR const RT_RCDATA = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(10));
inline LPCWSTR const RT_MESSAGETABLE = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(11));
inline LPCWSTR const RT_GROUP_CURSOR = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(12));
inline LPCWSTR const RT_GROUP_ICON = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(14));
inline LPCWSTR const RT_VERSION = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(16));
inline LPCWSTR const RT_HTML = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(23));
inline LPCWSTR const RT_MANIFEST = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(24));

extern "C" {

// A null module is the process image. Missing: null with
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND. Without a
// language (FindResourceW), the neutral language, then the user's, then any
// language is taken.
TQDX_PLATFORM_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// An exact language (0 behaves as FindResourceW); otherwise
// ERROR_RESOURCE_LANG_NOT_FOUND.
TQDX_PLATFORM_API HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
// The handle stays valid (and its bytes unchanged) while the module's
// table holds the resource; a handle that is not a found resource gives
// null with ERROR_RESOURCE_DATA_NOT_FOUND.
TQDX_PLATFORM_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
TQDX_PLATFORM_API LPVOID LockResource(HGLOBAL data);
TQDX_PLATFORM_API DWORD SizeofResource(HMODULE module, HRSRC resource);
TQDX_PLATFORM_API BOOL FreeResource(HGLOBAL data);

}  // extern "C"

namespace standin {

// Adds a resource to a module's table (null: the process image), replacing
// one of the same type, name and language. Bytes are copied; the handle of
// a replaced resource is refused from then on, but bytes already locked
// stay readable until the module's resources are removed. False for a null
// type or name.
TQDX_PLATFORM_API bool AddResource(HMODULE module, LPCWSTR type, LPCWSTR name, std::span<const BYTE> data,
                                   WORD language = 0);
// Sets string `id` (RT_STRING block id / 16 + 1, entry id % 16), keeping
// the other strings of its block.
TQDX_PLATFORM_API bool AddStringResource(HMODULE module, UINT id, std::u16string_view text, WORD language = 0);
// Drops every resource of a module (when it is unloaded) and frees their
// bytes.
TQDX_PLATFORM_API void RemoveResources(HMODULE module);

// For the loader, which keeps a freed resource module's table for the next
// load of the same unchanged file:
// marks a module's table as holding exactly what its file gave it (any later
// AddResource clears the mark);
void MarkResourcesAsLoaded(HMODULE module);
// takes a marked table out of the lookups (its handles are refused from
// then on) and keeps it under the module's handle; false, with nothing
// done, for a table without the mark;
bool ParkResources(HMODULE module);
// puts a kept table back under the handle and makes its handles valid
// again; false when nothing is kept for the handle (RemoveResources and the
// platform reset drop kept tables).
bool RestoreResources(HMODULE module);

}  // namespace standin
