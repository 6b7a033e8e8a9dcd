// Resource modules: checking a module file and filling a module's resource
// table from it; bitmaps loaded from resources.

#include "platform/user/resource_modules.h"

#include <cstring>
#include <set>
#include <tuple>

#include "platform/gdi/gdi32.h"
#include "platform/kernel/kernel.h"
#include "platform/user/dialog_template.h"
#include "platform/user/resources.h"
#include "platform/user/user.h"

namespace standin::ui {
namespace {

// Turns the bytes of a module file into entries of a module's resource table, and makes bitmaps
// from such resources. LoadResourceModuleBytes has ParseResourceModule check the header, the
// directory and the content of each entry before the first one is added, so a malformed file adds
// nothing. The content checks go by resource type, and a failed check leaves its text in the
// optional reason string. LoadBitmapW works later from the table and repeats the bitmap check,
// since resources can also get there without a module file.
constexpr size_t kMaxEntries = 0x10000;
constexpr size_t kMaxNameLength = 256;
constexpr uint32_t kMaxPictureSide = 4096;
// String ids have 16 bits and a block holds 16 of them, with block numbers starting at 1: id 65535
// lies in block 65535 / 16 + 1 = 4096, the highest one.
constexpr UINT kMaxStringBlock = 0x10000 / 16;
constexpr int kMaxMenuDepth = 16;
constexpr WORD kMenuPopup = 0x0010;
constexpr WORD kMenuEnd = 0x0080;

// Reads little-endian whatever the host's byte order or the alignment. There is no bounds check,
// so the caller must have made sure that at + 1 lies inside the bytes; Dword needs at + 3.
uint16_t Word(std::span<const BYTE> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
uint32_t Dword(std::span<const BYTE> bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// Always returns false, so a check can fail and give its reason in one return statement. A null
// reason drops the text.
bool Refuse(std::string* reason, std::string text) {
  if (reason != nullptr) *reason = std::move(text);
  return false;
}

// A string block: exactly 16 counted strings.
bool CheckStringBlock(std::span<const BYTE> data, std::string* reason) {
  uint64_t at = 0;
  for (int entry = 0; entry < 16; ++entry) {
    if (at + 2 > data.size()) return Refuse(reason, "a string block ends inside its string " + std::to_string(entry));
    const uint64_t length = Word(data, static_cast<size_t>(at));
    // The length counts UTF-16 units without a terminator: a string of 3 units takes 2 + 6 = 8
    // bytes and an empty one takes 2, so a block of empty strings is 32 bytes.
    at += 2 + 2 * length;
    if (at > data.size()) return Refuse(reason, "string " + std::to_string(entry) + " of a block runs past its end");
  }
  if (at != data.size()) return Refuse(reason, "a string block has bytes after its 16 strings");
  return true;
}

// A classic menu: header, then levels of items, each level ended by an
// item marked as the last.
bool CheckMenuLevel(std::span<const BYTE> data, size_t* at, int depth, std::string* reason) {
  // Bounds the recursion, which the nesting in the data would otherwise control.
  if (depth > kMaxMenuDepth) return Refuse(reason, "a menu nested deeper than 16 levels");
  for (;;) {
    if (*at + 2 > data.size()) return Refuse(reason, "a menu ends inside an item");
    const WORD flags = Word(data, *at);
    *at += 2;
    // Only a plain item has an id word; in a popup the text follows the flags directly.
    if (!(flags & kMenuPopup)) {
      if (*at + 2 > data.size()) return Refuse(reason, "a menu ends inside an item id");
      *at += 2;
    }
    for (;;) {
      if (*at + 2 > data.size()) return Refuse(reason, "a menu text without its terminator");
      const WORD unit = Word(data, *at);
      *at += 2;
      if (unit == 0) break;
    }
    // The popup's own items come right after its text, so they are read before its end mark is
    // considered. That mark closes the level the popup stands in, not the one it opens.
    if ((flags & kMenuPopup) && !CheckMenuLevel(data, at, depth + 1, reason)) return false;
    if (flags & kMenuEnd) return true;
  }
}

bool CheckMenu(std::span<const BYTE> data, std::string* reason) {
  if (data.size() < 4 || Word(data, 0) != 0) return Refuse(reason, "a menu without the classic header");
  // The second header word gives the number of extra bytes between the 4-byte header and the first
  // item; usually it is 0 and the items start at 4.
  size_t at = 4 + static_cast<size_t>(Word(data, 2));
  if (at >= data.size()) return Refuse(reason, "a menu header points past the menu");
  if (!CheckMenuLevel(data, &at, 0, reason)) return false;
  if (at != data.size()) return Refuse(reason, "a menu has bytes after its last item");
  return true;
}

bool CheckEntryData(const ResourceModuleEntry& entry, std::string* reason) {
  const WORD type = entry.type;
  if (type == static_cast<WORD>(reinterpret_cast<uintptr_t>(RT_STRING))) {
    // An ordinal of 0 has been refused by ParseResourceModule already, so only a name or a number
    // above 4096 is left to catch.
    if (!entry.name.empty() || entry.ordinal > kMaxStringBlock) return Refuse(reason, "a string block without a block number");
    return CheckStringBlock(entry.data, reason);
  }
  if (type == static_cast<WORD>(reinterpret_cast<uintptr_t>(RT_DIALOG))) {
    // The parsed dialog is thrown away; only whether the template can be parsed matters here.
    DialogTemplate dialog;
    std::string why;
    if (!ParseDialogTemplate(entry.data, &dialog, &why)) return Refuse(reason, "a dialog template: " + why);
    return true;
  }
  if (type == static_cast<WORD>(reinterpret_cast<uintptr_t>(RT_MENU))) return CheckMenu(entry.data, reason);
  if (type == static_cast<WORD>(reinterpret_cast<uintptr_t>(RT_BITMAP))) return CheckPackedDib(entry.data, false, reason);
  if (type == static_cast<WORD>(reinterpret_cast<uintptr_t>(RT_ICON))) return CheckPackedDib(entry.data, true, reason);
  // A cursor is laid out like an icon after two words for its hot spot, so the picture check
  // starts 4 bytes in.
  if (type == static_cast<WORD>(reinterpret_cast<uintptr_t>(RT_CURSOR))) {
    if (entry.data.size() < 4) return Refuse(reason, "a cursor without its hot spot");
    return CheckPackedDib(entry.data.subspan(4), true, reason);
  }
  return Refuse(reason, "a resource of type " + std::to_string(type) + ", which modules do not hold");
}

}  // namespace

// The length is compared first, so a head shorter than the magic gives false without being read.
bool HasResourceModuleMagic(std::span<const BYTE> head) {
  return head.size() >= sizeof kResourceModuleMagic &&
         std::memcmp(head.data(), kResourceModuleMagic, sizeof kResourceModuleMagic) == 0;
}

// Accepts an uncompressed DIB with a 40-byte header whose colour table and rows all lie inside the
// data; bytes after the pixels are allowed. With icon set, the stated height covers the colour
// rows and the mask rows together.
bool CheckPackedDib(std::span<const BYTE> data, bool icon, std::string* reason) {
  if (data.size() < 40) return Refuse(reason, "a bitmap shorter than its header");
  const uint32_t header_size = Dword(data, 0);
  const auto width = static_cast<int32_t>(Dword(data, 4));
  const auto height = static_cast<int32_t>(Dword(data, 8));
  const WORD planes = Word(data, 12);
  const WORD bits = Word(data, 14);
  const uint32_t compression = Dword(data, 16);
  const uint32_t colours_used = Dword(data, 32);
  if (header_size != 40) return Refuse(reason, "a bitmap header of " + std::to_string(header_size) + " bytes");
  if (planes != 1 || compression != 0) return Refuse(reason, "a bitmap that is not a plain single-plane DIB");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    return Refuse(reason, "a bitmap of " + std::to_string(bits) + " bits per pixel");
  }
  // Widened before it is negated, because the lowest 32-bit value has no positive counterpart in
  // 32 bits.
  const int64_t rows_signed = height;
  if (width <= 0 || static_cast<uint32_t>(width) > kMaxPictureSide || rows_signed == 0 ||
      (rows_signed < 0 ? -rows_signed : rows_signed) > static_cast<int64_t>(icon ? 2 * kMaxPictureSide : kMaxPictureSide)) {
    return Refuse(reason, "a bitmap of " + std::to_string(width) + " x " + std::to_string(height));
  }
  // A 32 x 32 icon states a height of 64: 32 colour rows, then 32 mask rows.
  if (icon && (height < 0 || height % 2 != 0)) return Refuse(reason, "an icon whose height is not twice its rows");
  uint64_t colours = 0;
  if (bits <= 8) {
    const uint64_t capacity = uint64_t{1} << bits;
    if (colours_used > capacity) return Refuse(reason, "a bitmap with more colours than its bits hold");
    // A count of 0 stands for the full table, so a 4-bit bitmap then has 16 colours, or 64 bytes.
    colours = colours_used == 0 ? capacity : colours_used;
  } else if (colours_used != 0) {
    return Refuse(reason, "a true-colour bitmap with a colour table");
  }
  const uint64_t rows = static_cast<uint64_t>(rows_signed < 0 ? -rows_signed : rows_signed);
  // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits and take 16 bytes.
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  uint64_t needed = 40 + 4 * colours;
  if (icon) {
    const uint64_t image_rows = rows / 2;
    // The mask has one bit per pixel and its own padding. A 32 x 32 icon of 4 bits needs 40 + 64 +
    // 16 * 32 + 4 * 32 = 744 bytes.
    needed += stride * image_rows + (static_cast<uint64_t>(width) + 31) / 32 * 4 * image_rows;
  } else {
    needed += stride * rows;
  }
  if (needed > data.size()) return Refuse(reason, "a bitmap shorter than its pixels");
  return true;
}

// The output is cleared at once and filled only when every entry has passed. The data spans of the
// entries point into bytes, which must therefore outlive them.
bool ParseResourceModule(std::span<const BYTE> bytes, std::vector<ResourceModuleEntry>* entries, std::string* reason) {
  entries->clear();
  const uint64_t size = bytes.size();
  // The size comes first, since the header words below are read without a bounds check.
  if (size < kResourceModuleHeaderSize || !HasResourceModuleMagic(bytes)) {
    return Refuse(reason, "not a resource module");
  }
  if (size > kMaxResourceModuleSize) return Refuse(reason, "a module larger than 64 MiB");
  const uint32_t version = Dword(bytes, 8);
  const uint64_t count = Dword(bytes, 12);
  const uint64_t directory = Dword(bytes, 16);
  const uint64_t stated_size = Dword(bytes, 20);
  if (version != kResourceModuleVersion) return Refuse(reason, "a module of version " + std::to_string(version));
  if (stated_size != size) {
    return Refuse(reason, "a module of " + std::to_string(size) + " bytes that states " + std::to_string(stated_size));
  }
  if (Dword(bytes, 24) != 0) return Refuse(reason, "a module whose reserved header word is set");
  if (count > kMaxEntries) return Refuse(reason, "a directory of " + std::to_string(count) + " entries");
  // Computed in 64 bits, so large 32-bit offsets cannot wrap around and pass the comparison with
  // the size. The sums for names and data below rely on the same.
  const uint64_t directory_end = directory + count * kResourceModuleEntrySize;
  if (directory < kResourceModuleHeaderSize || directory_end > size) {
    return Refuse(reason, "a directory outside the module");
  }
  std::vector<ResourceModuleEntry> parsed;
  parsed.reserve(static_cast<size_t>(count));
  std::set<std::tuple<WORD, WORD, WORD, std::u16string>> seen;
  for (uint64_t index = 0; index < count; ++index) {
    const auto at = static_cast<size_t>(directory + index * kResourceModuleEntrySize);
    const std::string where = "entry " + std::to_string(index) + ": ";
    ResourceModuleEntry entry;
    entry.type = Word(bytes, at);
    entry.language = Word(bytes, at + 2);
    entry.ordinal = Word(bytes, at + 4);
    const uint64_t name_length = Word(bytes, at + 6);
    const uint64_t name_offset = Dword(bytes, at + 8);
    const uint64_t data_offset = Dword(bytes, at + 12);
    const uint64_t data_size = Dword(bytes, at + 16);
    // An entry is identified either by a non-zero ordinal or by a name, never by both.
    if (name_length == 0) {
      if (entry.ordinal == 0 || name_offset != 0) return Refuse(reason, where + "a resource without a name");
    } else {
      if (entry.ordinal != 0 || name_length > kMaxNameLength) return Refuse(reason, where + "a malformed name");
      // Names and data must start after the directory, so they cannot overlap it. The name length
      // counts UTF-16 units, hence the factor of two.
      if (name_offset < directory_end || name_offset + 2 * name_length > size) {
        return Refuse(reason, where + "a name outside the module");
      }
      for (uint64_t c = 0; c < name_length; ++c) {
        const auto unit = static_cast<char16_t>(Word(bytes, static_cast<size_t>(name_offset + 2 * c)));
        // LoadResourceModuleBytes passes the name on as a terminated string, which an embedded NUL
        // would cut short.
        if (unit == 0) return Refuse(reason, where + "a name with a NUL character");
        entry.name.push_back(unit);
      }
    }
    if (data_offset < directory_end || data_offset + data_size > size) {
      return Refuse(reason, where + "data outside the module");
    }
    entry.data = bytes.subspan(static_cast<size_t>(data_offset), static_cast<size_t>(data_size));
    std::u16string key = entry.name;
    // Names that differ only in the case of ASCII letters count as the same resource, so "Logo"
    // and "LOGO" collide. The entry itself keeps its spelling.
    for (char16_t& c : key) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    // The language is part of the key, so a module may hold the same resource in several
    // languages.
    if (!seen.emplace(entry.type, entry.language, entry.ordinal, key).second) {
      return Refuse(reason, where + "a resource that the module holds twice");
    }
    std::string why;
    if (!CheckEntryData(entry, &why)) return Refuse(reason, where + why);
    parsed.push_back(std::move(entry));
  }
  *entries = std::move(parsed);
  return true;
}

// Works as all or nothing: the whole module is parsed first, and when the table refuses an entry,
// RemoveResources is called before the failure is returned. The module is marked as loaded only
// after its last entry.
bool LoadResourceModuleBytes(std::span<const BYTE> bytes, HMODULE module, std::string* reason) {
  std::vector<ResourceModuleEntry> entries;
  if (!ParseResourceModule(bytes, &entries, reason)) return false;
  for (const ResourceModuleEntry& entry : entries) {
    const LPCWSTR type = MAKEINTRESOURCEW(entry.type);
    const LPCWSTR name = entry.name.empty() ? MAKEINTRESOURCEW(entry.ordinal) : entry.name.c_str();
    if (!AddResource(module, type, name, entry.data, entry.language)) {
      RemoveResources(module);
      return Refuse(reason, "the resource table refused an entry");
    }
  }
  MarkResourcesAsLoaded(module);
  return true;
}

}  // namespace standin::ui

extern "C" {

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  if (instance == nullptr || name == nullptr) {
    // A null instance decides the error code even when the name is null as well.
    SetLastError(instance == nullptr ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HRSRC resource = FindResourceW(instance, name, RT_BITMAP);
  if (resource == nullptr) return nullptr;
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, resource)));
  const DWORD size = SizeofResource(instance, resource);
  // Resources added in memory have not been through the module check.
  if (data == nullptr || !standin::ui::CheckPackedDib(std::span<const BYTE>(data, size), false, nullptr)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The resource's bytes are a BITMAPINFO followed by the rows.
  BITMAPINFOHEADER header;
  std::memcpy(&header, data, sizeof header);
  // Must follow the same rule as CheckPackedDib, because the result sets both the size of the
  // copied table and the offset of the rows.
  const size_t colours = header.biBitCount <= 8 ? (header.biClrUsed != 0 ? header.biClrUsed : size_t{1} << header.biBitCount) : 0;
  // BITMAPINFO already includes one colour, so the zero-filled buffer is slightly larger than the
  // header and table copied into it.
  std::vector<BYTE> info(sizeof(BITMAPINFO) + 4 * colours);
  std::memcpy(info.data(), data, 40 + 4 * colours);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS, &bits,
                                    nullptr, 0);
  if (bitmap == nullptr || bits == nullptr) {
    // Covers a bitmap that was created without giving access to its pixels, which would otherwise
    // leak.
    if (bitmap != nullptr) DeleteObject(bitmap);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const uint64_t stride = (static_cast<uint64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
  // A negative height marks rows stored from the top down. The section is created from the same
  // header, so the rows can be copied in one piece without turning them over.
  const uint64_t rows = static_cast<uint64_t>(header.biHeight < 0 ? -static_cast<int64_t>(header.biHeight) : header.biHeight);
  std::memcpy(bits, data + 40 + 4 * colours, static_cast<size_t>(stride * rows));
  return bitmap;
}

}  // extern "C"
