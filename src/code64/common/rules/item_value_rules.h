// Item-value rules: whether one value of one setting item is acceptable
// under the compiled model description, and the small item-level helpers
// that the DEVMODE validation, merge and setting files use around it.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

struct ItemNode;
struct NumericRecord;

// Result codes of IsItemValueAllowed.
inline constexpr int kValueNotAllowed = 0;
inline constexpr int kValueAllowed = 1;
inline constexpr int kValueExcluded = 4;
inline constexpr int kValueGreyed = 5;

// 0, 1, 4 or 5. For tdmNUPType it may also correct tdmNUPPOSTKind and
// tdmNUPType to keep the N-up kind in step with the value; that correction
// is idempotent, so asking twice gives the same answer. In the constraint
// DLL tdmUserPrintMacro 160 and tdmColorMode 255 always answer 1.
int IsItemValueAllowed(ItemDescriptor* descriptor, uint16_t item, uint32_t value, DriverContext* context,
                       const ItemNode* node);
// The range check alone: 1 when the node is not Numeric (or missing), or
// when the value lies within its numeric record's minimum and maximum;
// else 0. The constraint DLL's field check uses it.
int CheckNumericItemValue(ItemDescriptor* descriptor, int32_t ignored, int32_t value, DriverContext* context,
                          const ItemNode* node);
// 1 valid, 0 not; never changes a setting.
int IsItemValueValid(ItemDescriptor* descriptor, uint16_t item, uint32_t value, DriverContext* context);
// 1 when the item's description holds the value: a list item lists it (the
// whole value, through the item's value map), a numeric item's range holds
// it, a boolean item takes 0 or 1; an item without a node or of another
// type holds any value. The rules are not asked. In the constraint DLL the
// two values it takes whatever the description lists (tdmUserPrintMacro
// 160, tdmColorMode 255) count as held. Never changes a setting.
int IsValueInItemDescription(ItemDescriptor* descriptor, uint16_t item, uint32_t value, DriverContext* context);
// 1 when one of the value records from `first` on holds the value.
// Every list-type record starts with the link to the next and the value.
int IsInValueList(const void* first, uint16_t value, const ItemNode* node = nullptr);
int IsBooleanValue(int32_t value);
int IsInNumericRange(const NumericRecord* type_record, int32_t value);

// The conditional assignments of every item of the context's item table.
void RunAllItemActions(DriverContext* context);
// The conditional assignments of every node of the compiled description
// whose item is `item`, in node-list order.
void RunActionsOfEveryNode(DriverContext* context, ItemNumber item);
// The page id RunItemActions returns for the item; 0 without item or node.
uint16_t RunItemActionsByNumber(DriverContext* context, ItemNumber item);

// The tdmNUPPOSTKind value of a tdmNUPType value (0 for an unknown type);
// `sheet_count` (when given) receives 2 for type 3, else 1.
int32_t MapNupTypeToKind(int32_t nup_type, int32_t* sheet_count);
// tdmWmID when the watermark is on, else -1.
int32_t GetWatermarkId(DriverContext* context);
// The mapped user macro minus 135 when the user macro is in use, else -1.
int32_t GetUserMacroNumber(DriverContext* context);
// Events 13 and 11 of the chapters module.
void SendChapterLoadEvent(DriverContext* context);
void SendChapterRecheckEvent(DriverContext* context);
