// What a context last found in the store for its printer-wide fields: per
// field, the bytes the field held right after a load read it (or after the
// context wrote it to the settings ini itself), and the driver's ini-write
// count (IniWriteCount) at that moment; and the witnesses of the files those
// fields come from, taken before the loads read them. While no ini has been
// written since, no file has changed since its witness (another program may
// write them) and the field still holds those bytes, reading it again would
// change nothing: a narrowed load (printer_data_store.h) leaves such a field
// alone.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "code64/common/core/item_dictionary.h"
#include "platform/kernel/file_witness.h"

// An ini-write count no load ever records: an entry holding it vouches for
// nothing.
inline constexpr uint64_t kStoredFieldStale = UINT64_MAX;

struct StoredFieldEntry {
  ItemNumber item = 0;
  // The bytes are the context's own last write of the field to the settings
  // ini (the key holds exactly the text of these bytes), not a load's result.
  bool written = false;
  // A load of the field stores a value into it (the store holds one for
  // it), marking the item written; one that finds nothing leaves it alone.
  bool loads_into_field = false;
  uint64_t ini_writes = kStoredFieldStale;
  std::vector<uint8_t> bytes;
};

struct StoredFieldView {
  // The user whose section of the user-information file the user-function
  // switches were last read from.
  std::u16string user_name;
  // The positions of the item table a load pass acts on, per storage class
  // (0 every class), and the table, its size and the ini bindings they were
  // found for.
  std::vector<int32_t> load_positions[4];
  const void* load_positions_table = nullptr;
  int32_t load_positions_count = -1;
  uint64_t load_positions_rebinds = UINT64_MAX;
  // The files the fields come from (the settings ini first), as they were
  // before the fields were last read; empty: no field is vouched for.
  std::vector<standin::FileWitness> store_files;

  StoredFieldEntry* Find(ItemNumber item) {
    const auto found = positions_.find(item);
    return found != positions_.end() ? &entries_[found->second] : nullptr;
  }
  const StoredFieldEntry* Find(ItemNumber item) const { return const_cast<StoredFieldView*>(this)->Find(item); }
  // The item's entry, added (vouching for nothing) when it has none.
  StoredFieldEntry& Entry(ItemNumber item) {
    const auto [found, added] = positions_.try_emplace(item, entries_.size());
    if (added) {
      entries_.push_back({});
      entries_.back().item = item;
    }
    return entries_[found->second];
  }
  std::vector<StoredFieldEntry>& entries() { return entries_; }

 private:
  std::vector<StoredFieldEntry> entries_;
  std::unordered_map<ItemNumber, size_t> positions_;
};
