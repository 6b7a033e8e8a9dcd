// Small helpers the set operations of status_setters.h share: the caller's
// record read no further than its version's size, the rule check and the
// typed item access, the switch rule, and the 8-bit record texts stored in
// text items.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/core/item_dictionary.h"
#include "code64/exclude/records/status_tables.h"

namespace set_ops {

// The record version the set works with and its size; version 0 when the
// active API version refuses the record's version.
tqdxdrv::RecordVersionChoice ChooseSetVersion(int32_t status_id, const void* record);

// The caller's record as `Record`, read no further than `size` bytes (the
// size of the version it was written for); the rest counts 0.
template <typename Record>
Record LoadRecord(const void* record, uint32_t size) {
  Record copy{};
  const size_t bytes = size < sizeof(Record) ? size : sizeof(Record);
  if (record != nullptr && bytes > 0) std::memcpy(&copy, record, bytes);
  return copy;
}

// The caller's record as the set reads it: the version ChooseSetVersion
// resolves (into `version` when given, 0 when refused) and no byte past that
// version's size. The verify operations read it the same way, so a set and
// its verify never disagree on which bytes the record has.
template <typename Record>
Record LoadSetRecord(int32_t status_id, const void* record, uint32_t* version = nullptr) {
  const tqdxdrv::RecordVersionChoice choice = ChooseSetVersion(status_id, record);
  if (version != nullptr) *version = choice.version;
  return LoadRecord<Record>(record, choice.size);
}

// Writes a 32-bit field back into the caller's record.
void StoreRecordField(void* record, size_t offset, int32_t value);

// The check of an item with a value that every set operation makes: the
// rule check allows it (answer 1), the item's value list or range holds it
// and the item's field stores it as it is, so that an accepted value is
// never stored as another one.
bool Allows(DriverContext* context, ItemNumber item, int32_t value);
// The part of that check the rules have no say in: the item's value list
// or range holds the value and its field stores it as it is.
bool Describes(DriverContext* context, ItemNumber item, int32_t value);
int32_t Get(DriverContext* context, ItemNumber item);
void Set(DriverContext* context, ItemNumber item, int32_t value);

// Sets the code as the context's last error; -1.
int32_t Refuse(DriverContext* context, int32_t code);

// The switch rule: a switch field of 0 turns the function off and the set
// is accepted at once (true).
bool SwitchedOff(DriverContext* context, ItemNumber switch_item, int32_t switch_field);

// The margin test of the margin group: the switch tdmFuncSelectMargin has a
// rule node that does not grey its value 0; with `missing_passes` a missing
// node passes too.
bool MarginSwitchAllowed(DriverContext* context, bool missing_passes);

// A record text (its bytes before the field's NUL) into the text item; the
// item's own size bounds what is stored. False when the item is missing.
bool StoreRecordText(DriverContext* context, ItemNumber item, std::string_view text);

// The item's minimum and maximum from its numeric range; false without one.
bool ValueInItemRange(DriverContext* context, ItemNumber item, int32_t value);

// A copy of the context's DEVMODE section for a probe on the context,
// written back on request and wiped when it goes (the section holds job
// passwords). ok() is false when it could not be allocated.
class DevmodeCopy {
 public:
  explicit DevmodeCopy(DriverContext* context);
  DevmodeCopy(const DevmodeCopy&) = delete;
  DevmodeCopy& operator=(const DevmodeCopy&) = delete;
  ~DevmodeCopy();

  bool ok() const { return data_ != nullptr; }
  void Restore() const;

 private:
  DriverContext* context_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace set_ops
