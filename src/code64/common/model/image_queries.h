// What the context's compiled model description says about a setting item:
// its node, UI type, default value and value records, and the image's font
// lists and resource-DLL name. The queries read the fixed-up image that the
// loader stored in the context and never change it. A context without a
// description answers as if the item had no node.
#pragma once

#include <cstdint>

#include "code64/common/core/description_names.h"
#include "code64/common/core/driver_context.h"

struct ItemNode;

// UI types (low 12 bits of a node's type word).
inline constexpr uint16_t kUiPickOne = 0x001;
inline constexpr uint16_t kUiPickMany = 0x002;
inline constexpr uint16_t kUiBoolean = 0x004;
inline constexpr uint16_t kUiNumeric = 0x008;
inline constexpr uint16_t kUiString = 0x010;

// The item's node: one slot read for items 1..1630 and 10001..10442, the
// first of the item's nodes in node-list order (node_index.h) for any other
// number; null for item 0 and without a node.
const ItemNode* FindItemById(ItemNumber item, DriverContext* context);
// Whether the context has a compiled description (a model whose nodes the
// queries above search).
bool HasDescriptionImage(DriverContext* context);

// The node's type word without the Identity and TypeUnknown flags; 0
// without a node.
uint16_t GetItemUiType(ItemNumber item, DriverContext* context);
// The node's full type word; 0 without a node.
uint16_t GetItemTypeWord(ItemNumber item, DriverContext* context);
// The low byte of the node's type word (1 for the single-choice lists, 2
// PickMany, 4 Boolean, 8 Numeric, 0x10 String); 0 without a node.
uint16_t GetItemBaseType(ItemNumber item, DriverContext* context);

// The item's default from the description: for the single-choice lists the
// value at the node's default index (0 when the list is shorter), for
// Boolean, Numeric and String the record's default; 0 for any other type,
// without a node or without value records.
int32_t GetItemDefaultValue(ItemNumber item, DriverContext* context);

// The first value record of the node (list types) or its single type record
// (Boolean, Numeric, String); null without a node or records. For types
// with bit 0x1 set the node's default index goes to `default_index` when
// given.
const void* GetItemValueList(ItemNumber item, DriverContext* context, int16_t* default_index = nullptr);

// -1 without a node; 0 for Boolean, Numeric and String; otherwise the
// number of value records.
int32_t GetItemValueCount(ItemNumber item, DriverContext* context);

// The UIResDLLName text of the image (GetUiResDllName) is declared with
// the basics' paths (core/description_names.h).

// One font of a font list as the printer data keeps it: the font id and
// its name, at most 31 characters, NUL-terminated and NUL-padded.
struct FontListRecord {
  int32_t font_id;
  char16_t name[32];
};
static_assert(sizeof(FontListRecord) == 68);

// A new zero-filled GlobalAlloc array (the caller frees it with GlobalFree)
// of the DeviceFonts (CopyDeviceFontList) or FontCartridge
// (CopyOptionFontList) list of the image, and its number of records in
// `count`. Null and a count of 0 for an empty list, without an image, or
// when memory runs out.
FontListRecord* CopyDeviceFontList(DriverContext* context, int32_t* count);
FontListRecord* CopyOptionFontList(DriverContext* context, int32_t* count);

// Number of records of a linked list whose records start with a link to the
// next (a fixed-up plain or tagged link); 0 for null.
int32_t CountListRecords(const void* first, DriverContext* context = nullptr);
