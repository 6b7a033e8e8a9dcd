// What the context's compiled model description says about a setting item:
// its node, UI type and value records. A context without a description
// answers as if the item had no node.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

struct ItemNode;

// UI types (low 12 bits of a node's type word).
inline constexpr uint16_t kUiPickOne = 0x001;
inline constexpr uint16_t kUiPickMany = 0x002;
inline constexpr uint16_t kUiBoolean = 0x004;
inline constexpr uint16_t kUiNumeric = 0x008;
inline constexpr uint16_t kUiString = 0x010;

// The node to use for the item, or null.
const ItemNode* GetItemNode(ItemNumber item, DriverContext* context);
// The node's type word without the Identity and TypeUnknown flags; 0
// without a node.
uint16_t GetItemUiType(ItemNumber item, DriverContext* context);
// The first value record of the node (list types) or its single type record
// (Boolean, Numeric, String); null without a node or records. For list types
// the node's default index goes to `default_index` when given.
const void* GetItemValueList(ItemNumber item, DriverContext* context, int16_t* default_index = nullptr);
