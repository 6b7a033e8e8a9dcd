// Allowed values and administrator locks: which values of a setting item
// are offered now, by the installed options, the conditions attached to
// each value and the administrator locks. Works on the model's static
// allowed-value table, not on the compiled description. Also holds the two
// evaluators of term lists and the recomputation of the fields that follow
// from paper and resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "code64/common/core/driver_context.h"

// One term of a condition or assignment list. In a condition list the term
// holds when the item's value equals `value`; `flags` joins it to the next
// term: 0 or, 2 and, 1 end of a clause. In an assignment list every term
// sets item := value and the flags are ignored.
struct ConditionTerm {
  const ConditionTerm* next;
  uint32_t flags;
  uint16_t item;
  uint32_t value;
};
using FieldTerm = ConditionTerm;
inline constexpr uint32_t kTermOr = 0;
inline constexpr uint32_t kTermEndClause = 1;
inline constexpr uint32_t kTermAnd = 2;

// One value of a command definition's option list (one allowed value of the
// item).
struct CommandOption {
  uint64_t flags;    // kOptionOff, kOptionAlias
  uint64_t value;    // the stored value, as GetItemValue reads it
  const char* name;  // the value's text in a command line
  uint64_t reserved;
  // Items set together with the value; when composing, the agreement test.
  const ConditionTerm* assignments;
  const ConditionTerm* conditions;  // must hold for the value to be offered
  uint64_t reserved2;
};
static_assert(sizeof(CommandOption) == 56);
using ValueListEntry = CommandOption;
// An off option: applying it sets only its assignments; it is left out of
// HasAllowedValue and never trial-set.
inline constexpr uint64_t kOptionOff = 0x1;
inline constexpr uint64_t kValueHidden = kOptionOff;
// An extra item value that composes to the same name.
inline constexpr uint64_t kOptionAlias = 0x10;

struct CommandOptionList {
  uint64_t count;
  const CommandOption* entries;
};
using ValueList = CommandOptionList;

// One row of the command-definition table: a command key, the item it is
// bound to and the item's allowed values.
struct CommandDefinition {
  uint64_t item;     // 0: a key without item (never matched by item)
  uint64_t variant;  // description variant of the item's node
  uint64_t flags;    // kCommand* bits
  uint64_t usage;    // kUsage* bits; searched with a mask that shares a bit
  uint64_t kind;     // value kind: kValueKind*
  const char* key;   // the command key
  const ConditionTerm* assignments;  // set with every value in trial mode
  const CommandOptionList* values;
  // The row's condition: option conditions (EvalOptionConditionList) while
  // usage bit 2 is set; for a number row the gate of its tested range.
  const ConditionTerm* option_conditions;
};
static_assert(sizeof(CommandDefinition) == 72);
using ValueListRow = CommandDefinition;

// Row flags.
inline constexpr uint64_t kCommandOptionList = 0x1;   // values from the option list
inline constexpr uint64_t kCommandDescribed = 0x2;    // values and line from the item's description node
inline constexpr uint64_t kValueRowTrial = 0x8;       // allowed values by trial
inline constexpr uint64_t kCommandForceFeed = 0x100;  // the force-feed key
inline constexpr uint64_t kCommandDuplexType = 0x800;
inline constexpr uint64_t kCommandBooklet = 0x1000;
inline constexpr uint64_t kCommandSpecial = 0x10000;
inline constexpr uint64_t kValueRowLists = kCommandOptionList;
inline constexpr uint64_t kValueRowNoList = kCommandDescribed;

// Usage bits.
inline constexpr uint64_t kUsageCommand = 0x1;        // update, values, compose and merge
inline constexpr uint64_t kUsagePrinterOption = 0x2;  // printer options and the base
inline constexpr uint64_t kUsagePrinterValue = 0x4;   // printer values only
inline constexpr uint64_t kUseAllowedValues = kUsageCommand;
inline constexpr uint64_t kUseOptionGated = kUsagePrinterOption;

// Value kinds (the UI types of the items: PickOne 1, Numeric 8, String 0x10).
inline constexpr uint64_t kValueKindEnum = 1;
inline constexpr uint64_t kValueKindBoolean = 4;
inline constexpr uint64_t kValueKindNumber = 8;
inline constexpr uint64_t kValueKindText = 16;

struct ValueListTable {
  uint32_t count;
  const ValueListRow* rows;
};
using CommandDefinitionTable = ValueListTable;
// The command-definition table (42 rows), which is also the model's
// allowed-value table.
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
// 1 when an administrator lock in force holds `item` at its locked value
// (the lock feature group is on and the item's lock bit is set): the users
// print with that value, so neither they nor the rules a change of theirs
// runs may move it.
int IsItemHeldByAdminLock(DriverContext* context, uint16_t item);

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
// Whether `value` of `item` is one this model has. The table's output trays
// are the family's: a finisher tray that this model's description neither
// names nor takes is none of its values (0, the printer's choice, always
// is). Colour is a colour machine's: on a monochrome machine dmColor has
// black and white alone, so no list of the family's values names colour
// there. Every other item's table values pass.
bool IsTableValueOfModel(DriverContext* context, uint16_t item, int32_t value);
// 1 when the entry's value is allowed now: a value of this model that the
// rules let the item take.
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
// The rules allow a tdmSortType value other than 0.
int IsSortSelectable(DriverContext* context);

// A copy of everything a trial may change on a context: the whole settings
// buffer (all three sections), the change state and event bits of every
// item, and the pending events. Restore puts them back byte for byte.
class SettingsSnapshot {
 public:
  SettingsSnapshot() = default;
  ~SettingsSnapshot();
  SettingsSnapshot(const SettingsSnapshot&) = delete;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;
  // False when the copy cannot be made (no context or no memory).
  bool Take(DriverContext* context);
  void Restore(DriverContext* context) const;

 private:
  struct ItemState {
    uint64_t state;
    uint64_t events;
  };
  uint8_t* bytes_ = nullptr;
  std::vector<ItemState> states_;
  int32_t pending_ = 0;
};
