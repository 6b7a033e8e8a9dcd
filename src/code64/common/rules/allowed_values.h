// Allowed values and administrator locks: which values of a setting item
// are offered now, by the installed options, the conditions attached to
// each value and the administrator locks. Works on the model's static
// allowed-value table, not on the compiled description. Also holds the two
// evaluators of term lists and the recomputation of the fields that follow
// from paper and resolution.
#pragma once

#include <cstdint>

#include "code64/common/core/driver_context.h"

// One term of a condition or assignment list. In a condition list the term
// holds when the item's value equals `value`; `flags` joins it to the next
// term: 0 or, 2 and, 1 end of a clause. In an assignment list every term
// sets item := value and the flags are ignored.
struct FieldTerm {
  const FieldTerm* next;
  uint32_t flags;
  uint16_t item;
  uint32_t value;
};
inline constexpr uint32_t kTermOr = 0;
inline constexpr uint32_t kTermEndClause = 1;
inline constexpr uint32_t kTermAnd = 2;

// One value of an item's list.
struct ValueListEntry {
  uint64_t flags;  // bit 0: hidden (the off value of a function)
  uint64_t value;  // the stored value, as GetItemValue reads it
  const void* reserved_pointer;
  uint64_t reserved;
  const FieldTerm* assignments;  // items that go with this value
  const FieldTerm* conditions;   // must hold for the value to be offered
  uint64_t reserved2;
};
static_assert(sizeof(ValueListEntry) == 56);
inline constexpr uint64_t kValueHidden = 0x1;

struct ValueList {
  uint64_t count;
  const ValueListEntry* entries;
};

// One row per listed item.
struct ValueListRow {
  uint64_t item;  // 0: an empty row, never matched
  uint64_t reserved;
  uint64_t kind;      // kValueRow* bits
  uint64_t use_mask;  // searched with a mask that shares a bit
  uint64_t ui_type;   // PickOne 1, Numeric 8, String 0x10
  const char* name;
  const FieldTerm* assignments;  // set with every value in trial mode
  const ValueList* values;
  const FieldTerm* option_conditions;  // for EvalOptionConditionList
};
static_assert(sizeof(ValueListRow) == 72);
inline constexpr uint64_t kValueRowLists = 0x1;
inline constexpr uint64_t kValueRowNoList = 0x2;
inline constexpr uint64_t kValueRowTrial = 0x8;
inline constexpr uint64_t kUseAllowedValues = 0x1;
inline constexpr uint64_t kUseOptionGated = 0x2;

struct ValueListTable {
  uint32_t count;
  const ValueListRow* rows;
};
// The model's allowed-value table (42 rows).
const ValueListTable* GetItemValueListTable(DriverContext* context = nullptr);
// Element count of one of the table's value lists, known by the address of
// its entry array; 0 for any other address.
int32_t GetValueListLength(const ValueListEntry* entries);

// Administrator locks: item, lock-bit item, locked-value item.
struct AdminLockRow {
  uint16_t item;
  uint16_t lock_bit_item;
  uint16_t locked_value_item;
  uint16_t reserved;
};
const AdminLockRow* GetAdminLockTable();
int32_t GetAdminLockCount();

// Option-type ids mapped to the model's option-support fields, 32 ids per
// row; ended by a zero row.
struct OptionRangeRow {
  uint16_t first_id;
  uint16_t first_field;
};
const OptionRangeRow* GetOptionRangeTable();

// 0: copied, or no value allowed (count 0); 1: more values than capacity or
// no buffer (the count is still written); -1: out of memory.
int32_t GetAllowedValues(DriverContext* context, uint16_t item, int32_t capacity, int32_t* values, int32_t* count);
// 1 when at least one allowed value is not hidden.
int HasAllowedValue(DriverContext* context, uint16_t item);
int32_t ListAllowedValues(DriverContext* context, uint16_t item, int32_t capacity, int32_t* values, int32_t* count,
                          int skip_hidden);
const ValueListRow* FindValueListRow(DriverContext* context, uint16_t item, int32_t mask);
// 1 when the entry's value is allowed now.
int TrySetValue(DriverContext* context, const ValueListRow* row, const ValueListEntry* entry);
// 0 when the N-up kind lock forbids the entry; else 1.
int CheckNupTypeLock(DriverContext* context, const ValueListRow* row, const ValueListEntry* entry);
int EvalFieldConditionList(DriverContext* context, const FieldTerm* list);
int EvalOptionConditionList(DriverContext* context, const FieldTerm* list);
// Forced resolution, resolution sync, document and output geometry, then
// every item's conditional assignments. Returns 0.
int32_t RecomputeDependentFields(DriverContext* context);

// How many values the rules allow now for the item; `first_value` receives
// the first of them (0 when none).
int32_t GetAllowedValueCount(DriverContext* context, ItemNumber item, int32_t* first_value);
