// The table of localised strings that the printer-interface DLL hands the
// graphics DLL at the start of every document through private printer
// escape 122: the texts of the printer's help-name resource module under the
// keys by which the graphics DLL's job header refers to them. Both DLLs
// speak this one record; only its bytes cross between them, never a
// pointer.
#pragma once

#include <cstddef>
#include <cstdint>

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
static_assert(offsetof(LocalizedStringEntry, key) == 0);
static_assert(offsetof(LocalizedStringEntry, string_id) == 2);
static_assert(offsetof(LocalizedStringEntry, text) == 4);
inline constexpr size_t kLocalizedStringEntryBytes = sizeof(LocalizedStringEntry);

// The entries before the end entry, in table order: their keys and the
// string ids of their texts.
struct LocalizedStringKey {
  uint16_t key;
  uint16_t string_id;
};
inline constexpr size_t kLocalizedStringCount = 3;
inline constexpr LocalizedStringKey kLocalizedStringKeys[kLocalizedStringCount] = {
    {731, 15000},
    {733, 15001},
    {735, 15002},
};

// The escape's input: every entry and the end entry, 2104 bytes.
inline constexpr size_t kLocalizedStringTableBytes = (kLocalizedStringCount + 1) * kLocalizedStringEntryBytes;
static_assert(kLocalizedStringTableBytes == 2104);
inline constexpr int kLocalizedStringEscape = 122;
