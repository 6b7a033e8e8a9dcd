/*
 * Maps numbers handed to callers onto driver objects, through one shared table guarded by a single
 * mutex. Open enters an object in both maps, and the lookups accept a number only if its kind
 * matches and it is still open. Close refuses the handle at once, yet the entry stays until its
 * last Hold ends; whichever comes last runs the release callback, after the lock is dropped. Take
 * gives the object back without running the callback. Numbers are never reused, so an old one
 * cannot reach a newer object.
 */
#include "code64/exclude/frame/handle_table.h"

#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace handle_table {
namespace {

struct Entry {
  Kind kind;
  void* object;
  Release release;
  uint32_t holds;  // calls inside on this handle
  bool closed;     // refused from now on; gone when the last hold ends
};

struct Table {
  std::mutex lock;
  std::unordered_map<Value, Entry> entries;
  // Open handles by object (closed ones are not here).
  std::unordered_map<const void*, Value> by_object;
  // The next number to hand out; 0 once every number has been.
  Value next = 1;
};

Table& TheTable() {
  static Table table;
  return table;
}

// An object whose last hold or whose close let it go, released outside the
// table's lock (releasing may take other locks of the driver).
struct Released {
  void* object = nullptr;
  Release release = nullptr;
  void Run() const {
    if (object != nullptr && release != nullptr) release(object);
  }
};

// Under the lock: forgets a closed entry without holds and answers what is
// to be released.
Released TakeIfDone(Table& table, std::unordered_map<Value, Entry>::iterator found) {
  const Entry& entry = found->second;
  if (!entry.closed || entry.holds != 0) return {};
  // Copied before the erase, which destroys the entry the reference points to.
  const Released released{entry.object, entry.release};
  table.entries.erase(found);
  return released;
}

// Under the lock: marks an open entry closed; what is to be released.
Released CloseEntry(Table& table, std::unordered_map<Value, Entry>::iterator found) {
  // With two holds left, nothing is released here; the second Drop brings holds to 0, and
  // TakeIfDone hands the object over there.
  found->second.closed = true;
  table.by_object.erase(found->second.object);
  return TakeIfDone(table, found);
}

}  // namespace

Value Open(Kind kind, void* object, Release release) {
  if (object == nullptr) return 0;
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  // One object has at most one open handle, so a second Open of it answers 0, not the existing
  // number.
  if (table.next == 0 || table.by_object.contains(object)) return 0;
  const Value value = table.next;
  try {
    table.entries.emplace(value, Entry{kind, object, release, 0, false});
    try {
      table.by_object.emplace(object, value);
    } catch (const std::bad_alloc&) {
      // Both maps must agree, so the entry goes again when the reverse one cannot be added. The
      // number was not used up, as next has not moved yet.
      table.entries.erase(value);
      return 0;
    }
  } catch (const std::bad_alloc&) {
    return 0;
  }
  table.next = value == std::numeric_limits<Value>::max() ? 0 : value + 1;
  return value;
}

void* Close(Kind kind, Value value) {
  Table& table = TheTable();
  void* object = nullptr;
  Released released;
  {
    std::lock_guard guard(table.lock);
    const auto found = table.entries.find(value);
    if (found == table.entries.end() || found->second.kind != kind || found->second.closed) return nullptr;
    // Read before CloseEntry, which may erase the entry. The release callback may already have run
    // when the caller gets this pointer, so it then serves only to identify the object.
    object = found->second.object;
    released = CloseEntry(table, found);
  }
  released.Run();
  return object;
}

void* Take(Kind kind, Value value) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const auto found = table.entries.find(value);
  // Unlike Close, this refuses while a call still holds the handle, since the object passes to the
  // caller at once.
  if (found == table.entries.end() || found->second.kind != kind || found->second.closed || found->second.holds != 0) {
    return nullptr;
  }
  void* object = found->second.object;
  table.by_object.erase(object);
  table.entries.erase(found);
  return object;
}

void* Find(Kind kind, Value value) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const auto found = table.entries.find(value);
  if (found == table.entries.end() || found->second.kind != kind || found->second.closed) return nullptr;
  // No hold is taken: a Close on another thread may release the object after this returns, so
  // longer use needs a Hold.
  return found->second.object;
}

Value ValueOf(Kind kind, const void* object) {
  if (object == nullptr) return 0;
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const auto found = table.by_object.find(object);
  if (found == table.by_object.end()) return 0;
  const auto entry = table.entries.find(found->second);
  return entry != table.entries.end() && entry->second.kind == kind ? found->second : 0;
}

size_t Count(Kind kind) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  size_t count = 0;
  for (const auto& [value, entry] : table.entries) {
    if (entry.kind == kind && !entry.closed) ++count;
  }
  return count;
}

void CloseAll(Kind kind) {
  Table& table = TheTable();
  std::vector<Released> released;
  {
    std::lock_guard guard(table.lock);
    // Collected first because CloseEntry can erase from the map, which would invalidate the
    // iterator of a loop over it.
    std::vector<Value> open;
    for (const auto& [value, entry] : table.entries) {
      if (entry.kind == kind && !entry.closed) open.push_back(value);
    }
    for (Value value : open) {
      const Released done = CloseEntry(table, table.entries.find(value));
      if (done.object != nullptr) released.push_back(done);
    }
  }
  for (const Released& done : released) done.Run();
}

// ---------------------------------------------------------------- holds

Hold::Hold(Kind kind, Value value) {
  Table& table = TheTable();
  std::lock_guard guard(table.lock);
  const auto found = table.entries.find(value);
  if (found == table.entries.end() || found->second.kind != kind || found->second.closed) return;
  ++found->second.holds;
  value_ = value;
  object_ = found->second.object;
}

Hold::~Hold() { Drop(); }

// The source is emptied, so each hold is counted down once, by its final owner.
Hold::Hold(Hold&& other) noexcept
    : value_(std::exchange(other.value_, 0)), object_(std::exchange(other.object_, nullptr)) {}

Hold& Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    Drop();
    value_ = std::exchange(other.value_, 0);
    object_ = std::exchange(other.object_, nullptr);
  }
  return *this;
}

void Hold::Drop() {
  if (object_ == nullptr) return;
  Table& table = TheTable();
  Released released;
  {
    std::lock_guard guard(table.lock);
    const auto found = table.entries.find(value_);
    if (found != table.entries.end()) {
      --found->second.holds;
      released = TakeIfDone(table, found);
    }
  }
  // Cleared before the release runs, so a further Drop does nothing.
  value_ = 0;
  object_ = nullptr;
  released.Run();
}

}  // namespace handle_table
