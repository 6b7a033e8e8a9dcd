// The printer-interface DLL's side of the table of localised strings
// (localized_strings.h): it loads the texts of the printer's help-name
// resource module and sends them to the graphics DLL with private printer
// escape 122 at the start of every document.
//
// Each send builds its own table: sends on several printing threads of one
// process never share one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "code64/common/core/localized_strings.h"
#include "platform/win32.h"

// The whole table with its end entry.
using LocalizedStringTable = std::array<LocalizedStringEntry, kLocalizedStringCount + 1>;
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
