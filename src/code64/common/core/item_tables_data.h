// Row layouts of the static item dictionary and the name tables. The rows
// themselves are generated from the text sources under data/model by
// tools/gen/gen_item_tables.py into item_tables_data.cpp; the runtime records
// (ItemDictionaryEntry, SymbolTable, ...) are built from these arrays.
#pragma once

#include <cstddef>
#include <cstdint>

// One item of the dictionary.
//   size_type: bits 0-15 field size in bytes, bits 24-29 type code,
//              bits 30-31 section (1 DEVMODE, 2 extended, 3 work).
//   map: id of the item's value map in kValueMaps, -1 for none.
//   group / key / field_name: nullptr for none.
struct ItemDictionaryEntryData {
    uint16_t number;
    uint16_t symbol;
    uint32_t size_type;
    uint32_t offset;
    uint8_t medium;
    const char16_t* group;
    const char16_t* key;
    int16_t map;
    uint16_t special;
    uint16_t group_bits;
    const char16_t* field_name;
};

// One row of a value map. A row with ui == 0 ends a block; the maps of
// tdmNUPType, tdmDuplexType, tdmPunchType and tdmStapleType hold a second
// block after the first end row.
struct ValueMapRowData {
    int32_t stored;
    uint16_t ui;
};

// A value map: its id and its rows in kValueMapRows (end rows included).
struct ValueMapData {
    int16_t id;
    uint16_t first_row;
    uint16_t row_count;
};

// A row of the symbol table: item number (0 = names no item), symbol id, name.
struct SymbolRowData {
    int16_t item;
    int16_t id;
    const char* name;
};

// A row of the enumerated-name table. kind 1 = a value of the item,
// kind 0 = a named constant (item 0).
struct EnumNameRowData {
    int16_t item;
    int16_t owner_symbol;
    uint16_t ui_value;
    int32_t kind;
    const char* name;
    int32_t stored_value;
};

// A row of the message-name table.
struct MessageNameRowData {
    int16_t id;
    int16_t text_id;
    int16_t caption_id;
    const char* name;
};

// A row of the help-topic table; the array ends with a row of id 0.
struct HelpTopicRowData {
    int32_t id;
    const char16_t* path;
};

inline constexpr uint32_t kItemSizeMask = 0xFFFFu;
inline constexpr uint32_t kItemTypeShift = 24;
inline constexpr uint32_t kItemTypeMask = 0x3Fu;
inline constexpr uint32_t kItemSectionShift = 30;

extern const ItemDictionaryEntryData kItemDictionary[2086];
extern const std::size_t kItemDictionaryCount;

extern const ValueMapRowData kValueMapRows[];
extern const std::size_t kValueMapRowCount;
extern const ValueMapData kValueMaps[];
extern const std::size_t kValueMapCount;

extern const SymbolRowData kSymbolRows[1969];
extern const std::size_t kSymbolRowCount;

extern const EnumNameRowData kEnumNameRowsPart1[2992];
extern const std::size_t kEnumNameRowsPart1Count;
extern const EnumNameRowData kEnumNameRowsPart2[3713];
extern const std::size_t kEnumNameRowsPart2Count;

extern const MessageNameRowData kMessageNameRows[64];
extern const std::size_t kMessageNameRowCount;

// 517 topics followed by the end row of id 0.
extern const HelpTopicRowData kHelpTopicRows[518];
extern const std::size_t kHelpTopicCount;
