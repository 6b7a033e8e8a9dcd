// Resource modules: files of the window system's own format that hold only
// resources (strings, dialog templates, menus, bitmaps, icons, cursors).
// LoadLibraryW/LoadLibraryExW open such a file as a data module: nothing in
// it runs, its resources go into the module's resource table, and they leave
// it when the module is freed.
//
// Layout (little-endian, offsets from the start of the file):
//   header, 28 bytes: magic "TQDXRSRC", u32 version (1), u32 entry count,
//     u32 directory offset, u32 file size (the whole file), u32 reserved (0);
//   directory, 20 bytes an entry: u16 type (RT_STRING, RT_DIALOG, RT_MENU,
//     RT_BITMAP, RT_ICON, RT_CURSOR), u16 language, u16 name ordinal,
//     u16 name length (0: the ordinal names it; else that many UTF-16 units
//     at the name offset), u32 name offset, u32 data offset, u32 data size;
//   data: string blocks (16 counted strings), extended dialog templates,
//     classic menus, packed DIBs (header, colour table, rows), icons (a DIB
//     of twice the height: colour rows, then the 1-bit mask) and cursors (a
//     u16 hot spot x and y, then an icon).
// Every offset, count, size and terminator is checked in 64-bit arithmetic
// against the file; a module with any fault is refused whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/user/ui_types.h"

extern "C" {

// A bitmap resource (a packed DIB of 1, 4, 8, 24 or 32 bits) as a DIB
// section. Missing or malformed -> null (ERROR_RESOURCE_NAME_NOT_FOUND,
// ERROR_INVALID_DATA); a null instance has no bitmaps here.
TQDX_PLATFORM_API HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);

}  // extern "C"

namespace standin::ui {

inline constexpr char kResourceModuleMagic[8] = {'T', 'Q', 'D', 'X', 'R', 'S', 'R', 'C'};
inline constexpr uint32_t kResourceModuleVersion = 1;
inline constexpr size_t kResourceModuleHeaderSize = 28;
inline constexpr size_t kResourceModuleEntrySize = 20;
// Larger files are refused unread.
inline constexpr uint64_t kMaxResourceModuleSize = 64ull << 20;

struct ResourceModuleEntry {
  WORD type = 0;
  WORD language = 0;
  WORD ordinal = 0;      // when `name` is empty
  std::u16string name;
  std::span<const BYTE> data;  // inside the parsed bytes
};

// Whether bytes begin with the module magic (enough to choose the loader;
// the module may still be refused).
TQDX_PLATFORM_API bool HasResourceModuleMagic(std::span<const BYTE> head);

// Reads and checks a whole module. False with a reason, and no entries, for
// any fault.
TQDX_PLATFORM_API bool ParseResourceModule(std::span<const BYTE> bytes, std::vector<ResourceModuleEntry>* entries,
                                           std::string* reason);

// Checks one packed DIB: `icon` for the icon layout (height counts the
// colour rows and the mask rows).
TQDX_PLATFORM_API bool CheckPackedDib(std::span<const BYTE> data, bool icon, std::string* reason);

// Fills the resource table of `module` from the bytes of a module file.
// False with a reason, and nothing added, when the module is refused.
bool LoadResourceModuleBytes(std::span<const BYTE> bytes, HMODULE module, std::string* reason);

}  // namespace standin::ui
