// The item dictionary and the name tables: every setting is an item number
// bound to a field of the private DEVMODE, with its type, storage medium,
// value map and symbolic name; beside it the read-only tables that tie
// symbolic names (items, controls, dialogs, enumerated values, messages,
// help topics) to numbers.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct DriverContext;
struct PageDescriptor;
struct DialogItem;

using ItemNumber = uint16_t;

// Stored value -> UI value (the string id shown). A row with UI value 0 ends
// a block; UI value 0xFFFF marks a value that exists but is not offered.
struct ValueMapRow {
  int32_t stored;
  uint16_t ui;
};
inline constexpr uint16_t kValueNotOffered = 0xFFFF;

// Size/type word: bits 0-15 field size, bits 24-29 type code, bits 30-31
// section.
inline constexpr uint32_t FieldSizeOf(uint64_t size_type) { return static_cast<uint32_t>(size_type & 0xFFFF); }
inline constexpr uint32_t TypeCodeOf(uint64_t size_type) { return static_cast<uint32_t>((size_type >> 24) & 0x3F); }
inline constexpr uint32_t SectionOf(uint64_t size_type) { return static_cast<uint32_t>((size_type >> 30) & 0x3); }

// Type codes.
inline constexpr uint32_t kTypeSigned8 = 1;
inline constexpr uint32_t kTypeSigned16 = 2;
inline constexpr uint32_t kTypeSigned32 = 3;
inline constexpr uint32_t kTypeUnsigned8 = 4;
inline constexpr uint32_t kTypeUnsigned16 = 5;
inline constexpr uint32_t kTypeUnsigned32 = 6;
inline constexpr uint32_t kTypeAnsiText = 7;
inline constexpr uint32_t kTypeWideText = 8;
inline constexpr uint32_t kTypeAnsiText2 = 10;
inline constexpr uint32_t kTypeWideText2 = 11;
inline constexpr uint32_t kTypeFirstBit = 16;
inline constexpr uint32_t kTypeLastBit = 47;
inline constexpr bool IsBitType(uint32_t type) { return type >= kTypeFirstBit && type <= kTypeLastBit; }

// Storage media.
inline constexpr uint64_t kMediumNone = 0;
inline constexpr uint64_t kMediumPrinterData = 1;
inline constexpr uint64_t kMediumIniKey = 2;

// The static dictionary record: eleven 64-bit words.
struct ItemDictionaryEntry {
  uint64_t item;
  uint64_t symbol;
  uint64_t size_type;
  uint64_t offset;
  uint64_t medium;
  const char16_t* group;
  const char16_t* key;
  const ValueMapRow* value_map;
  uint64_t special;
  uint64_t group_bits;
  const char16_t* field_name;
};
static_assert(sizeof(ItemDictionaryEntry) == 88);

// The part of an entry that a descriptor keeps out of line.
struct ItemSideBlock {
  const ValueMapRow* value_map;
  const char16_t* field_name;
};

// The per-context copy of an entry: words 0-6 as in the entry, then the
// special code, the state bits, the side block and the event bits.
struct ItemDescriptor {
  uint64_t item;
  uint64_t symbol;
  uint64_t size_type;
  uint64_t offset;
  uint64_t medium;
  const char16_t* group;
  const char16_t* key;
  uint64_t special;
  uint64_t state;
  ItemSideBlock* side;
  uint64_t events;
};
static_assert(sizeof(ItemDescriptor) == 88);

// State bits of a descriptor: five 2-bit fields.
inline constexpr uint64_t kStateChangedMask = 0x03;
inline constexpr uint64_t kStateChanged = 0x01;
inline constexpr uint64_t kStatePresetMask = 0x0C;
inline constexpr uint64_t kStateQualityMask = 0x30;
inline constexpr uint64_t kStateStampMask = 0xC0;
inline constexpr uint64_t kStateFromEntryMask = 0x3FF;

// Event bits of a descriptor that a typed write merges into the context's
// pending-event word.
inline constexpr uint64_t kItemEventMergeMask = 0x11F0000;

struct ItemTable {
  int16_t count;
  ItemDescriptor* rows;
};

struct SymbolRow {
  int16_t item;  // 0: the symbol names no item
  int16_t id;
  const char* name;
};
struct SymbolTable {
  int16_t count;
  const SymbolRow* rows;
};

struct EnumNameRow {
  int16_t item;  // 0: a named constant of no item
  int16_t owner_symbol;
  uint16_t ui_value;
  int32_t kind;  // 1 a value of the item, 0 a named constant
  const char* name;
  int32_t stored_value;
};
struct EnumNameTable {
  int16_t count;
  const EnumNameRow* rows;
};

struct MessageNameRow {
  int16_t id;
  int16_t text_string_id;
  int16_t caption_string_id;
  const char* name;
};
struct MessageNameTable {
  int16_t count;
  const MessageNameRow* rows;
};

struct HelpTopicRow {
  int32_t context_id;  // 0 ends the table
  const char16_t* path;
};

// The static dictionary (2086 records) and the name tables. All rows are
// constant data: nothing is built at start-up.
inline constexpr int kItemDictionarySize = 2086;
inline constexpr ItemNumber kLastBaseItem = 1644;
inline constexpr ItemNumber kFirstExtendedItem = 10001;
inline constexpr ItemNumber kLastExtendedItem = 10442;

const ItemDictionaryEntry* GetItemDictionary();
int16_t GetItemDictionaryCount();
const SymbolTable* GetSymbolTable();
const EnumNameTable* GetEnumNameTable(int part);  // part 0 (searched first) or 1; null for another part
const MessageNameTable* GetMessageNameTable();

// The descriptor table every context copies at creation: words 0-6 of each
// entry, its special code, its group bits as state (bits 0-9), a side block
// {value map, field name} and no event bits. Rows and side blocks are
// read-only; a context gives each copied row a side block of its own.
const ItemTable* GetTemplateItemTable();

// Lookups; each answers a row of the context's (or the template's) tables
// or null. A null context means the model template for the item lookups,
// FindDialogPageByName and the message names; the other dialog lookups need
// a context or a page.
ItemDescriptor* FindItem(DriverContext* context, ItemNumber item);
// The row of a symbol: the row at the template's first position of the
// symbol while it still holds it (a context's table is a copy of the
// template's), else the first row of the table that holds it, else the item
// the symbol table names for it.
ItemDescriptor* FindItemBySymbol(DriverContext* context, uint16_t symbol_id);
const SymbolRow* FindSymbolById(int16_t symbol_id);

// FindItemBySymbol for many symbols of one context (a sheet binding the
// controls of all its pages).
class ItemsBySymbol {
 public:
  explicit ItemsBySymbol(DriverContext* context);
  ItemDescriptor* Find(uint16_t symbol_id) const;

 private:
  DriverContext* context_;
};
const SymbolRow* FindSymbolByName(const char* name);
const char16_t* GetItemName(DriverContext* context, ItemNumber item);
const EnumNameRow* FindEnumNameByValue(int16_t item, int16_t ui_value);
const EnumNameRow* FindEnumNameByName(const char* name);

PageDescriptor* FindDialogPage(DriverContext* context, uint16_t page_id);
PageDescriptor* FindDialogPageByWindow(DriverContext* context, HWND window);
PageDescriptor* FindDialogPageByName(DriverContext* context, const char* name);
DialogItem* GetDialogItemAt(PageDescriptor* page, int index);
DialogItem* FindDialogItem(DriverContext* context, PageDescriptor* page, uint16_t control_id);
DialogItem* FindDialogItemByWindow(DriverContext* context, PageDescriptor* page, HWND window);
DialogItem* FindDialogItemBySymbol(DriverContext* context, PageDescriptor* page, int16_t symbol_id);
DialogItem* FindDialogItemByName(DriverContext* context, PageDescriptor* page, const char* name);
// The control's own symbol, whatever setting it binds: its control name
// when it binds one, else the symbol of its dialog item (the context's page
// table first, then the model template's); 0 for no such control.
int16_t GetControlOwnSymbol(DriverContext* context, uint16_t page_id, uint16_t control_id);
// The symbol a summary line shows for a control symbol: when a control keeps
// that symbol as its own name while it binds a setting, the symbol of the
// setting it binds; any other symbol stands for itself.
uint16_t ResolveControlSymbol(DriverContext* context, uint16_t symbol_id);

int GetMessageNameCount(DriverContext* context);
const MessageNameRow* GetMessageNameAt(DriverContext* context, int index);
const MessageNameRow* FindMessageName(DriverContext* context, int16_t message_id);
const MessageNameRow* FindMessageNameByName(DriverContext* context, const char* name);

// Accessor tables.
struct CustomMediaRow {
  uint16_t number;
  uint16_t string_id;
  uint16_t quota_item;
  uint16_t name_item;
  uint16_t charset_item;
};
struct LockActionRow {
  uint16_t lock_number;
  uint16_t item;
};
struct ListCellSizeRow {
  uint16_t control_id;  // 0 ends the table
  uint16_t width;
  uint16_t height;
};
struct ResolutionRow {
  uint16_t code;  // 0 ends the table
  uint16_t x_dpi;
  uint16_t y_dpi;
};
struct LanguageRow {
  int16_t language;       // value of tdmLanguageID; -1 ends the table
  uint16_t primary_id;    // Windows primary language id; 0xFFFF in the end row
  uint16_t sub_language;  // Windows sub-language id; 0 = the row names none
  const char16_t* code;   // two-letter code
};
inline constexpr int16_t kLanguageTableEnd = -1;
inline constexpr uint16_t kLanguageUs = 1;  // "us", the fallback everywhere
struct BitmapPlacementRow {
  int32_t bitmap_id;  // 0 ends the table
  int16_t x;
  int16_t y;
  uint32_t draw_flags;
  uint16_t width;
  uint16_t height;
};
struct ItemEnumList {
  int32_t item;  // 0 ends the table
  int32_t count;
  const int32_t* values;
};

// Each accessor answers the static table; `count`, when given, receives the
// number of rows before the end row.
const CustomMediaRow* GetCustomMediaTable(int* count = nullptr);          // ended by a zero row
const LockActionRow* GetLockActionTable(int* count = nullptr);            // ended by lock number 0
const HelpTopicRow* GetHelpTopicTable(int* count = nullptr);              // ended by id 0
const ListCellSizeRow* GetListCellSizeTable(int* count = nullptr);        // ended by control id 0
const BitmapPlacementRow* GetBitmapPlacementTable(int* count = nullptr);  // ended by id 0
const ResolutionRow* GetResolutionTable(int* count = nullptr);            // ended by a zero row
const LanguageRow* GetLanguageTable(int* count = nullptr);                // ended by language -1
const ItemEnumList* GetItemEnumTables(int* count = nullptr);              // ended by item 0, in item order

// Lookups in the resolution table, in table order. The row of a code (none
// for code 0 or a code the table does not hold); the code of the first row
// with that horizontal dpi (0 when none, and for dpi 0); the code of the
// first row with that horizontal dpi after the row of `after` (0 when none,
// or when the table does not hold `after`).
const ResolutionRow* FindResolutionByCode(int32_t code);
int32_t FindResolutionCodeByDpi(int32_t x_dpi);
int32_t FindResolutionCodeByDpiAfter(int32_t x_dpi, int32_t after);

// Items 526 and 1144: their stored text may be empty.
int IsEmptyAllowedItem(ItemNumber item);
