// The rule and value queries only the constraint DLL has: its settings API
// and command engine ask them about an item or a symbol by number, and a
// missing node or rule answers -1 where the caller must tell "no rule" from
// "not disabled".
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/rules/rule_evaluation.h"

struct ExclusiveRule;

// IsItemValueAllowed with the item's node looked up by its number
// (GetItemNode): 1 allowed, 4 disabled by the rules, 5 refused by the greyed
// condition, 0 not allowed; the constraint DLL's two always-allowed values
// included.
int32_t IsItemValueAllowedById(ItemDescriptor* descriptor, ItemNumber item, uint32_t value, DriverContext* context);

// The ExclusiveRule of the item's own node (FindItemById); null without a
// node or rule.
const ExclusiveRule* FindItemRuleById(ItemNumber item, DriverContext* context);

// Value 0: the rule's exclusion condition. Another value: the exclusion
// condition of the rule's entry for that value, 1 when the rule has no entry
// for it (a value outside the 16-bit value records never has one). A
// missing rule answers 1.
int32_t IsRuleValueDisabled(const ExclusiveRule* rule, int32_t value, DriverContext* context);
// -1 when the item has no rule (FindItemRuleById), else IsRuleValueDisabled.
int32_t IsItemValueDisabled(ItemNumber item, int32_t value, DriverContext* context);

// -1 when the symbol has no ExclusiveRule (FindExclusiveRule); else the
// rule's exclusion test as IsValueDisabled applies it (custom media
// included), or its greyed test as IsValueRefused applies it: 1 or 0.
int32_t IsExclusiveRuleValueDisabled(uint16_t symbol_id, int32_t value, DriverContext* context);
int32_t IsExclusiveRuleValueRefused(uint16_t symbol_id, int32_t value, DriverContext* context);

// The allowed resolutions as resolution codes, one per value in the value
// list's order with repeats kept: of tdmDstResolutionW (each dpi value as
// the code of the first table row whose x and y resolution are that value),
// or, when that item is a plain number without a list, of
// tdmDstResolutionBoth (whose values are codes already); when neither item
// lists its values, the one dpi typed into tdmDstResolutionW. Values the
// rules exclude are left out unless a module answers event 30. At most
// `capacity` codes are written to `output` (none without one); the answer is
// the full count, 0 when the description offers no usable list (a value
// without a name row or without a row of the resolution table included).
int32_t ListResolutionCodes(DriverContext* context, int32_t* output, int32_t capacity);
