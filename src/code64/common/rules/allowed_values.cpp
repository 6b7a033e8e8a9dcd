/*
 * Decides which values of a setting item may be chosen now. ListAllowedValues finds the item's row
 * in the static table and either returns the value an administrator lock holds or offers each
 * entry to TrySetValue. That call tests the entry by its conditions or, for a trial row, sets it
 * in the live settings, recomputes the dependent fields, compares, and restores from a
 * SettingsSnapshot. A trial therefore writes to the context it is given, so the snapshot has to be
 * taken before the first write and restored after the last comparison. Both kinds of condition
 * list go through one walker, EvalTermList.
 */
#include "code64/common/rules/allowed_values.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/common/core/model_tables.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/rules/computed_conditions.h"
#include "code64/common/rules/item_value_rules.h"
#include "code64/common/rules/paper_geometry.h"
#include "item_dictionary_rows.h"
#include "item_numbers.h"
#include "platform/win32.h"

// Generated from data/model/value_lists.tsv beside the item dictionary.
namespace item_rows {
extern const ValueList kValueLists[];
extern const int kValueListArrayCount;
extern const ValueListRow kValueListRows[kValueListRowCount];
}  // namespace item_rows

namespace {

constexpr ValueListTable kValueListTable = {item_rows::kValueListRowCount, item_rows::kValueListRows};

// The row with item 0 is the N-up lock over all kinds. It can match no item, since item 0 is
// turned away before the rows are searched; its lock bit is read by name instead.
constexpr AdminLockRow kAdminLocks[] = {
    {items::dmDefaultSource, items::tdmLock000InfoBitTray, items::wdmLock001Info, 0},
    {items::tdmMediaType, items::tdmLock000InfoBitMedia, items::wdmLock002Info, 0},
    {items::tdmNUPPOSTKind, items::tdmLock000InfoBitNupKind, items::wdmLock003Info, 0},
    {0, items::tdmLock000InfoBitNupKindAll, items::wdmLock004Info, 0},
    {items::tdmFuncSelectDuplex, items::tdmLock000InfoBitDuplex, items::wdmLock005Info, 0},
    {items::tdmLockPrnMethod, items::tdmLock000InfoBitPrintType, items::wdmLock006Info, 0},
    {items::tdmLockDstResolutionBoth, items::tdmLock000InfoBitResolution, items::wdmLock007Info, 0},
    {items::dmColor, items::tdmLock001InfoBitColor, items::wdmLock008Info, 0},
};

// The zero row stops MapOptionId, so new ranges go before it. They must not overlap, because the
// first range that contains an id wins.
constexpr OptionRangeRow kOptionRanges[] = {
    {items::tdmSourceOptionTypeDuplex, items::tdmInOptionSupportDuplex},
    {items::tdmOutputOptionTypeSimple, items::tdmOutOptionSupportSimple},
    {items::tdmOutputOption2TypeFin3000NA2, items::tdmOutOption2SupportFin3000NA2},
    {items::tdmOutputOption3TypeFoldingUnit, items::tdmOutOption3SupportFoldingUnit},
    {items::tdmOutputOption4Type0, items::tdmOutOption4Support0},
    {0, 0},
};
constexpr uint16_t kOptionRangeIds = 32;

constexpr int32_t kFeatureColorLock = 19;
// While this feature group is off, no lock row is looked at and set lock bits have no effect.
constexpr int32_t kLockFeatureGroup = 2;
constexpr uint16_t kNupTypeItem = items::tdmNUPType;
// dmColor's black and white, the value every model has.
constexpr int32_t kMonochromeColour = 1;
// Only items of the outgoing DEVMODE take the trial value itself.
constexpr uint64_t kLastTrialItem = 745;

// Values are compared as 32 unsigned bits, the width of FieldTerm::value, so a stored -1 matches a
// term of 0xFFFFFFFF.
uint32_t Value(DriverContext* context, ItemNumber item) { return static_cast<uint32_t>(GetItemValue(context, item)); }

// The option-support field of an option-type id; 0 outside every range.
uint16_t MapOptionId(uint16_t id) {
  // An id keeps its distance from the start of its range: first_id + 5 becomes first_field + 5,
  // while first_id + 32 is already outside.
  for (const OptionRangeRow* row = kOptionRanges; row->first_id != 0; ++row) {
    if (id >= row->first_id && id < row->first_id + kOptionRangeIds) {
      return static_cast<uint16_t>(row->first_field + (id - row->first_id));
    }
  }
  return 0;
}

// Installed-option items (the printer data's option group) start here.
constexpr uint16_t kFirstInstalledOptionItem = 10001;

// The term-list walk shared by both evaluators: a conjunction of clauses,
// each a disjunction of and-chains. With `map_options` a term on an option
// type holds when the model's option-support field or the installed option
// has the value, so that the printer's own installation counts as well as
// the settings' support marks; a term on another installed-option item
// (the feed unit's tray count, the memory size) tests that item, and a
// term on any other item is passed over.
int EvalTermList(DriverContext* context, const FieldTerm* term, bool map_options) {
  // Starting at 1 lets an empty list hold, and with map_options also a list whose terms are all
  // passed over.
  int result = 1;
  // Take the list A or, B and, C end, D end. When A holds, the walk skips B and C and goes on with
  // D. When A fails it tries B, and if B or C then fails it returns 0 without reading D.
  while (term != nullptr) {
    uint16_t item = term->item;
    bool holds = false;
    if (map_options) {
      item = MapOptionId(term->item);
      if (item != 0) {
        holds = Value(context, item) == term->value || Value(context, term->item) == term->value;
      } else if (term->item >= kFirstInstalledOptionItem) {
        holds = Value(context, term->item) == term->value;
      } else {  // not an option: passed over
        term = term->next;
        continue;
      }
    } else {
      holds = Value(context, item) == term->value;
    }
    result = holds ? 1 : 0;
    if (holds) {
      // A held term joined by and settles nothing yet; the next term of the chain must hold too
      // before the clause counts.
      if (term->flags == kTermAnd) {
        term = term->next;
        continue;
      }
      // The clause holds: skip its remaining or- and and-terms and its end.
      while (term != nullptr && (term->flags == kTermOr || (term->flags & kTermAnd) != 0)) term = term->next;
      if (term == nullptr) return 1;
      term = term->next;
      continue;
    }
    // This and-chain fails: land on its last term.
    while ((term->flags & kTermAnd) != 0 && term->next != nullptr) term = term->next;
    // An or after the chain's last term opens another chance. An end mark or the end of the list
    // fails the clause, and with it the whole conjunction.
    if (term->next == nullptr || term->flags != kTermOr) return 0;
    term = term->next;
  }
  return result;
}

int32_t EntryCount(const ValueListRow* row) {
  if (row->values == nullptr || row->values->entries == nullptr) return 0;
  // With this feature the count stored in the row is not used. The length is looked up by the
  // address of the entries, and an address that is not found gives 0, so the item then offers no
  // value.
  if (HasModelFeature(kFeatureReducedValueLists)) return GetValueListLength(row->values->entries);
  return static_cast<int32_t>(row->values->count);
}

// Sets the row's item to the entry's value with both assignment lists,
// recomputes, and answers whether every item kept the value it was given.
int TryValueInTrial(DriverContext* context, const ValueListRow* row, const ValueListEntry* entry) {
  if (context->devmode == nullptr) return 0;
  SettingsSnapshot snapshot;
  // A failed copy refuses the value, since a trial without a copy could not be undone.
  if (!snapshot.Take(context)) return 0;
  struct Pair {
    uint16_t item;
    uint32_t value;
  };
  std::vector<Pair> pairs;
  auto set = [&](uint16_t item, uint32_t value) {
    SetItemValue(context, item, value);
    pairs.push_back({item, value});
  };
  if ((entry->flags & kValueHidden) == 0 && row->item <= kLastTrialItem) {
    set(static_cast<uint16_t>(row->item), static_cast<uint32_t>(entry->value));
  }
  // The row's assignments go in before the entry's, so where both set an item the entry's value is
  // written last. Both pairs are still compared, and the trial fails if they ask for different
  // values.
  for (const FieldTerm* t = row->assignments; t != nullptr; t = t->next) set(t->item, t->value);
  for (const FieldTerm* t = entry->assignments; t != nullptr; t = t->next) set(t->item, t->value);
  // The rules have to run between the writes and the comparison. If an item was set to 3 and the
  // rules turn it into 0, its pair no longer matches and the value is refused.
  RecomputeDependentFields(context);
  int allowed = 1;
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    if (Value(context, it->item) != it->value) {
      allowed = 0;
      break;
    }
  }
  // Once Take has succeeded there is no return before this line, so the trial's writes are undone
  // for allowed and refused values alike.
  snapshot.Restore(context);
  return allowed;
}

}  // namespace

bool SettingsSnapshot::Take(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return false;
  // The buffer is kept between calls, so one object can take a snapshot again; the new copy
  // replaces the old one.
  if (bytes_ == nullptr) bytes_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, kPrivateDevmodeSize));
  if (bytes_ == nullptr) return false;
  // The settings buffer must hold at least kPrivateDevmodeSize bytes, since the copy looks at no
  // size field in it.
  std::memcpy(bytes_, context->devmode, kPrivateDevmodeSize);
  states_.clear();
  if (context->items != nullptr && context->items->rows != nullptr && context->items->count > 0) {
    states_.reserve(static_cast<size_t>(context->items->count));
    for (int i = 0; i < context->items->count; ++i) {
      states_.push_back({context->items->rows[i].state, context->items->rows[i].events});
    }
  }
  pending_ = context->state != nullptr ? context->state->pending_events : 0;
  return true;
}

// Leaves the copy intact, so it may be called more than once after one Take.
void SettingsSnapshot::Restore(DriverContext* context) const {
  if (bytes_ == nullptr || context == nullptr || context->devmode == nullptr) return;
  std::memcpy(context->devmode, bytes_, kPrivateDevmodeSize);
  if (context->items != nullptr && context->items->rows != nullptr) {
    // The smaller count bounds the loop should the item table have changed its length since Take.
    // The max turns a negative count into 0 before it could become a huge size_t.
    const size_t rows = std::min(states_.size(), static_cast<size_t>(std::max<int>(context->items->count, 0)));
    for (size_t i = 0; i < rows; ++i) {
      context->items->rows[i].state = states_[i].state;
      context->items->rows[i].events = states_[i].events;
    }
  }
  if (context->state != nullptr) context->state->pending_events = pending_;
}

SettingsSnapshot::~SettingsSnapshot() {
  if (bytes_ != nullptr) HeapFree(GetProcessHeap(), 0, bytes_);
}

const ValueListTable* GetItemValueListTable(DriverContext* /*context*/) { return &kValueListTable; }

int32_t GetValueListLength(const ValueListEntry* entries) {
  if (entries == nullptr) return 0;
  for (int i = 0; i < item_rows::kValueListArrayCount; ++i) {
    const ValueList& list = item_rows::kValueLists[i];
    if (list.entries == entries) return static_cast<int32_t>(list.count);
  }
  return 0;
}

const AdminLockRow* GetAdminLockTable() { return kAdminLocks; }
int32_t GetAdminLockCount() { return static_cast<int32_t>(std::size(kAdminLocks)); }

int IsItemHeldByAdminLock(DriverContext* context, uint16_t item) {
  if (context == nullptr || item == 0 || !IsFeatureGroupEnabled(context, kLockFeatureGroup, 0)) return 0;
  // The N-up lock over all kinds keeps N-up printing on but lets the user
  // choose among the kinds, which an N-up type's rules then set.
  if (item == items::tdmNUPPOSTKind && Value(context, items::tdmLock000InfoBitNupKindAll) != 0) return 0;
  for (const AdminLockRow& lock : kAdminLocks) {
    if (lock.item == item && lock.lock_bit_item != 0 && Value(context, lock.lock_bit_item) != 0) return 1;
  }
  return 0;
}
const OptionRangeRow* GetOptionRangeTable() { return kOptionRanges; }

int EvalFieldConditionList(DriverContext* context, const FieldTerm* list) {
  return EvalTermList(context, list, false);
}

int EvalOptionConditionList(DriverContext* context, const FieldTerm* list) {
  return EvalTermList(context, list, true);
}

const ValueListRow* FindValueListRow(DriverContext* context, uint16_t item, int32_t mask) {
  if (item == 0) return nullptr;
  const ValueListTable* table = GetItemValueListTable(context);
  int32_t count = static_cast<int32_t>(table->count);
  // A reduced model searches just the first rows of the table; a row past the reduced count is not
  // found even when its item matches.
  if (HasModelFeature(kFeatureReducedValueLists) && GetReducedValueListCount() < count) {
    count = GetReducedValueListCount();
  }
  const ValueListRow* row = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (table->rows[i].item != 0 && table->rows[i].item == item) {
      row = &table->rows[i];
      break;
    }
  }
  // The mask is tested after the search has stopped at the item's first row. A later row of the
  // same item is not tried when this one lacks the usage bit.
  if (row == nullptr || (row->usage & static_cast<uint64_t>(mask)) == 0) return nullptr;
  if ((row->usage & kUseOptionGated) != 0 && row->option_conditions != nullptr &&
      !EvalOptionConditionList(context, row->option_conditions)) {
    return nullptr;
  }
  return row;
}

int CheckNupTypeLock(DriverContext* context, const ValueListRow* row, const ValueListEntry* entry) {
  if (context == nullptr || row == nullptr || entry == nullptr) return 1;
  if (!IsFeatureGroupEnabled(context, kLockFeatureGroup, 0) || !IsAnySettingLocked(context) ||
      row->item != kNupTypeItem || !IsNupKindLocked(context)) {
    return 1;
  }
  // Value 0 is refused here even under the all-kinds lock, so this test has to come before the
  // next one.
  if (entry->value == 0) return 0;
  if (IsNupKindAllLocked(context)) return 1;
  if (entry->assignments == nullptr) return 1;
  // The entry's first assignment is taken as the N-up kind without a look at its item, so the
  // table has to list the kind first.
  return entry->assignments->value == Value(context, items::wdmLock003Info) ? 1 : 0;
}

bool IsTableValueOfModel(DriverContext* context, uint16_t item, int32_t value) {
  if (context == nullptr) return true;
  if (item == items::dmColor) return value == kMonochromeColour || Value(context, items::tdmMachineTypeColor) == 1;
  if (item != items::tdmOutputTrayID || value == 0) return true;
  ItemDescriptor* descriptor = FindItem(context, item);
  return IsValueInItemDescription(descriptor, item, static_cast<uint32_t>(value), context) == 1;
}

int TrySetValue(DriverContext* context, const ValueListRow* row, const ValueListEntry* entry) {
  if (context == nullptr || row == nullptr || entry == nullptr) return 0;
  // Asked first, so that a value the model lacks costs no trial and leaves the settings untouched.
  if (!IsTableValueOfModel(context, static_cast<uint16_t>(row->item), static_cast<int32_t>(entry->value))) return 0;
  if ((row->flags & kValueRowTrial) != 0) {
    if (!TryValueInTrial(context, row, entry)) return 0;
    return CheckNupTypeLock(context, row, entry);
  }
  if (!EvalFieldConditionList(context, entry->conditions)) return 0;
  return CheckNupTypeLock(context, row, entry);
}

int32_t ListAllowedValues(DriverContext* context, uint16_t item, int32_t capacity, int32_t* values, int32_t* count,
                          int skip_hidden) {
  if (count != nullptr) *count = 0;
  if (context == nullptr) return 0;
  const ValueListRow* row = FindValueListRow(context, item, static_cast<int32_t>(kUseAllowedValues));
  if (row == nullptr) return 0;
  int32_t entries = EntryCount(row);
  if (entries <= 0) return 0;
  const ValueListEntry* list = row->values->entries;

  // One slot per entry is enough: a lock adds a single value, and the ordinary pass adds each
  // entry at most once.
  auto* work = static_cast<int32_t*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(entries) * sizeof(int32_t)));
  if (work == nullptr) return -1;
  int32_t collected = 0;

  bool locked = false;
  if (IsFeatureGroupEnabled(context, kLockFeatureGroup, 0)) {
    for (const AdminLockRow& lock : kAdminLocks) {
      if (lock.item != item || lock.lock_bit_item == 0 || Value(context, lock.lock_bit_item) == 0) continue;
      uint32_t locked_value = Value(context, lock.locked_value_item);
      // With this feature a colour lock on a value other than 1 or 2 counts as 2, so a stored 0
      // holds the item at 2 if the list has that value.
      if (HasModelFeature(kFeatureColorLock) && item == items::dmColor && locked_value != 1 && locked_value != 2) {
        locked_value = 2;
      }
      for (int32_t i = 0; i < entries; ++i) {
        if (list[i].value == locked_value) {
          work[collected++] = static_cast<int32_t>(list[i].value);
          locked = true;
          break;
        }
      }
      if (locked) break;
    }
  }
  // A locked value that the list lacks leaves `locked` false, and the entries are then judged as
  // if there were no lock. One that is found is returned without TrySetValue, and even when it is
  // hidden and skip_hidden is on.
  if (!locked) {
    for (int32_t i = 0; i < entries; ++i) {
      if (skip_hidden && (list[i].flags & kValueHidden) != 0) continue;
      if (TrySetValue(context, row, &list[i])) work[collected++] = static_cast<int32_t>(list[i].value);
    }
  }

  int32_t result = 0;
  if (collected > 0) {
    if (count != nullptr) *count = collected;
    // With three values collected, a capacity of 3 copies them and returns 0; a capacity of 2 or a
    // null buffer copies nothing and returns 1 with the count at 3.
    if (values != nullptr && capacity >= collected) {
      std::memcpy(values, work, static_cast<size_t>(collected) * sizeof(int32_t));
    } else {
      result = 1;
    }
  }
  HeapFree(GetProcessHeap(), 0, work);
  return result;
}

int32_t GetAllowedValues(DriverContext* context, uint16_t item, int32_t capacity, int32_t* values, int32_t* count) {
  return ListAllowedValues(context, item, capacity, values, count, 0);
}

int HasAllowedValue(DriverContext* context, uint16_t item) {
  int32_t count = 0;
  // Without a buffer the call returns 1 exactly when it collected something. An empty list gives 0
  // and a failed allocation -1, and both count as no value.
  return ListAllowedValues(context, item, 0, nullptr, &count, 1) == 1 ? 1 : 0;
}

int32_t GetAllowedValueCount(DriverContext* context, ItemNumber item, int32_t* first_value) {
  if (first_value != nullptr) *first_value = 0;
  int32_t count = 0;
  if (GetAllowedValues(context, item, 0, nullptr, &count) != 1 || count <= 0) return 0;
  std::vector<int32_t> values(static_cast<size_t>(count));
  int32_t again = 0;
  // This call works the list out afresh, so its result is used only when it has the size the first
  // call reported.
  if (GetAllowedValues(context, item, count, values.data(), &again) != 0 || again != count) return 0;
  if (first_value != nullptr) *first_value = values[0];
  return count;
}

int IsSortSelectable(DriverContext* context) {
  int32_t first = 0;
  int32_t count = GetAllowedValueCount(context, items::tdmSortType, &first);
  // A sole value 0 is no choice: the list {0} gives 0, while {1} and {0, 1} give 1.
  return count > 1 || (count == 1 && first != 0) ? 1 : 0;
}

int32_t RecomputeDependentFields(DriverContext* context) {
  if (context == nullptr || context->devmode == nullptr) return 0;
  // The steps build on each other. The print quality is settled first, the resolution is synced
  // from it, the source and output papers follow, and the item actions run last on the updated
  // fields. A forced value of 0 leaves the print quality as it is.
  auto forced = static_cast<uint16_t>(GetForcedResolution(context, 0));
  if (forced != 0) SetItemValue(context, items::dmPrintQuality, forced);
  auto* devmode = reinterpret_cast<DEVMODEW*>(context->devmode);
  // Marks dmPrintQuality as valid before the record goes to the sync, also when nothing was
  // forced.
  devmode->dmFields |= DM_PRINTQUALITY;
  SyncResolutionFromPrintQuality(devmode, context);
  UpdateSourcePaper(static_cast<int16_t>(GetItemValue(context, items::dmPaperSize)), items::dmPaperSize, context,
                    context->devmode);
  UpdateOutputPaper(static_cast<int16_t>(GetItemValue(context, items::tdmOutPaperSize)), items::tdmOutPaperSize,
                    context, context->devmode);
  RunAllItemActions(context);
  return 0;
}
