// The table of localised strings that the printer-interface DLL hands the
// graphics DLL at the start of every document, through private printer
// escape 122: the texts of the printer's help-name resource module under
// the keys by which the graphics DLL's job header refers to them. Only
// bytes cross between the DLLs, never a pointer.
//
// Each send builds its own table: sends on several printing threads of one
// process never share one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

// One entry, which is also its wire form: u16 key (0 ends the table), u16
// string id in the help-name module, 261 UTF-16 characters of text with
// their terminator; 526 bytes, little-endian, no padding.
inline constexpr size_t kLocalizedStringTextChars = 261;
struct LocalizedStringEntry {
  uint16_t key;
  uint16_t string_id;
  char16_t text[kLocalizedStringTextChars];
};
static_assert(sizeof(LocalizedStringEntry) == 526, "an entry of the localised-string table is 526 bytes");
static_assert(offsetof(LocalizedStringEntry, string_id) == 2);
static_assert(offsetof(LocalizedStringEntry, text) == 4);
inline constexpr size_t kLocalizedStringEntryBytes = sizeof(LocalizedStringEntry);

// The entries before the end entry (keys 731, 733, 735 with string ids
// 15000, 15001, 15002) and the whole table with its end entry.
inline constexpr size_t kLocalizedStringCount = 3;
using LocalizedStringTable = std::array<LocalizedStringEntry, kLocalizedStringCount + 1>;
// The escape's input: every entry and the end entry, 2104 bytes.
inline constexpr size_t kLocalizedStringTableBytes = (kLocalizedStringCount + 1) * kLocalizedStringEntryBytes;
inline constexpr int kLocalizedStringEscape = 122;
// Characters a text may take (LoadStringW's buffer size): 259 and the
// terminator, so a text always ends inside its field.
inline constexpr int kLocalizedStringLoadChars = 260;

// The table's fixed keys and string ids with empty texts.
LocalizedStringTable EmptyLocalizedStringTable();

// The path of the printer's help-name module: the driver directory followed
// by the printer data "HelpFileName" with its extension replaced by "dll".
// The name comes from printer data, so only a bare file name with an
// extension is taken: no folder, drive or stream part ("\", "/", ":"), no
// "..", no control character. False (and an empty path) otherwise, or
// when the value is missing or the path does not fit `capacity`.
bool BuildHelpNameModulePath(HANDLE printer, WCHAR* path, size_t capacity);

// The table with the texts of the printer's help-name module, loaded as
// data for this call and freed again; every text stays empty when the
// module or a string is missing.
LocalizedStringTable LoadLocalizedStringTable(HANDLE printer);

// The wire form of a table: its entries in order, each field little-endian.
std::array<uint8_t, kLocalizedStringTableBytes> EncodeLocalizedStringTable(const LocalizedStringTable& table);

// Loads the table and sends it with escape 122 to the device context. The
// escape's answer is not examined: the document prints on either way.
void SendStringTableToRenderer(HANDLE printer, HDC dc);
