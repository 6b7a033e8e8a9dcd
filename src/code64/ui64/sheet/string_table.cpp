/*
 * Builds the table of localised strings for a printer and sends it through a device context
 * escape. SendStringTableToRenderer drives the chain: the fixed keys and ids are laid out first,
 * the module path is derived from printer data, the texts are loaded, and the table is flattened
 * to bytes. A failure on the way to the module leaves the texts empty, and the table is sent all
 * the same. The table is passed by value, so no state is shared between calls.
 */
#include "code64/ui64/sheet/string_table.h"

#include <algorithm>
#include <string_view>

#include "code64/common/core/paths.h"
#include "code64/common/core/registry_values.h"

namespace {

constexpr std::u16string_view kModuleExtension = u"dll";

// A bare file name with an extension, as a help file is named; anything
// that could reach outside the driver directory is refused.
bool IsBareFileNameWithExtension(std::u16string_view name) {
  if (name.empty() || name.find(u"..") != std::u16string_view::npos) return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':') return false;
  }
  // The last dot must have text on both sides: "guide.hlp" passes, ".hlp" and "guide." do not.
  const size_t dot = name.rfind(u'.');
  return dot != std::u16string_view::npos && dot > 0 && dot + 1 < name.size();
}

void StoreLe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

LocalizedStringTable EmptyLocalizedStringTable() {
  LocalizedStringTable table{};
  // The entry after the last key stays zero; its key 0 is the end mark that stops
  // LoadLocalizedStringTable.
  for (size_t i = 0; i < kLocalizedStringCount; ++i) {
    table[i].key = kLocalizedStringKeys[i].key;
    table[i].string_id = kLocalizedStringKeys[i].string_id;
  }
  return table;
}

bool BuildHelpNameModulePath(HANDLE printer, WCHAR* path, size_t capacity) {
  if (path == nullptr || capacity == 0) return false;
  // Emptied first and filled only after the last check, so each later refusal leaves an empty
  // text.
  path[0] = 0;
  WCHAR directory[MAX_PATH] = {};
  if (!GetDriverDirectoryForPrinter(printer, directory, MAX_PATH)) return false;
  const std::u16string_view folder(directory);
  if (folder.empty() || folder.size() + 1 >= MAX_PATH) return false;
  // The name gets the room the directory leaves in a MAX_PATH path; the
  // extra character keeps a value that fills the room terminated.
  WCHAR name[MAX_PATH + 1] = {};
  // Counted in bytes, not characters: a directory of 60 characters leaves 200, so 400 bytes.
  const DWORD room = static_cast<DWORD>((MAX_PATH - folder.size()) * sizeof(WCHAR));
  if (ReadPrinterHelpFileNameValue(name, room, printer) == 0) return false;
  std::u16string_view file(name);
  if (!IsBareFileNameWithExtension(file)) return false;
  // Keeps the dot: "guide.hlp" becomes "guide.", then "guide.dll". No separator is added after the
  // directory, which must bring its own.
  file = file.substr(0, file.rfind(u'.') + 1);
  // The 1 is the terminator; a capacity above MAX_PATH does not lengthen the path.
  if (folder.size() + file.size() + kModuleExtension.size() + 1 > std::min<size_t>(capacity, MAX_PATH)) return false;
  WCHAR* end = std::copy(folder.begin(), folder.end(), path);
  end = std::copy(file.begin(), file.end(), end);
  end = std::copy(kModuleExtension.begin(), kModuleExtension.end(), end);
  *end = 0;
  return true;
}

LocalizedStringTable LoadLocalizedStringTable(HANDLE printer) {
  LocalizedStringTable table = EmptyLocalizedStringTable();
  WCHAR path[MAX_PATH] = {};
  if (!BuildHelpNameModulePath(printer, path, MAX_PATH)) return table;
  // The module is named by printer data: it is opened as data only, so
  // nothing in it runs.
  HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return table;
  for (LocalizedStringEntry& entry : table) {
    if (entry.key == 0) break;
    if (LoadStringW(module, entry.string_id, entry.text, kLocalizedStringLoadChars) <= 0) entry.text[0] = 0;
    entry.text[kLocalizedStringTextChars - 1] = 0;
  }
  // LoadStringW has copied the texts into the table, so they outlive the module.
  FreeLibrary(module);
  return table;
}

std::array<uint8_t, kLocalizedStringTableBytes> EncodeLocalizedStringTable(const LocalizedStringTable& table) {
  std::array<uint8_t, kLocalizedStringTableBytes> bytes{};
  for (size_t i = 0; i < table.size(); ++i) {
    // Offsets come from the struct, while StoreLe16 fixes the byte order: 0x1234 is stored as 34
    // 12.
    uint8_t* at = bytes.data() + i * kLocalizedStringEntryBytes;
    StoreLe16(at + offsetof(LocalizedStringEntry, key), table[i].key);
    StoreLe16(at + offsetof(LocalizedStringEntry, string_id), table[i].string_id);
    for (size_t c = 0; c < kLocalizedStringTextChars; ++c) {
      StoreLe16(at + offsetof(LocalizedStringEntry, text) + c * sizeof(char16_t), table[i].text[c]);
    }
  }
  return bytes;
}

void SendStringTableToRenderer(HANDLE printer, HDC dc) {
  const std::array<uint8_t, kLocalizedStringTableBytes> bytes =
      EncodeLocalizedStringTable(LoadLocalizedStringTable(printer));
  ExtEscape(dc, kLocalizedStringEscape, static_cast<int>(bytes.size()), reinterpret_cast<LPCSTR>(bytes.data()), 0,
            nullptr);
}
