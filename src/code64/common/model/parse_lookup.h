// A lookup from integer keys to small values for the description compiler's
// parse index: one array of slots, found by a multiplicative hash and linear
// probing. A large description enters tens of thousands of keys, one per
// statement; a table of heap nodes would put every entry at a place of its
// own in memory and revisit each of them whenever it grows, so that every
// statement pays a cache miss or more once the table outgrows the cache.
// Here growth copies one array into another, and an entry costs no
// allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

template <typename Key, typename Value>
class ParseLookup {
  static_assert(std::is_unsigned_v<Key> && sizeof(Key) <= 8, "keys are unsigned integers of up to 64 bits");

 public:
  size_t size() const { return size_; }

  // The value entered under the key; null when none is.
  Value* Find(Key key) {
    if (size_ == 0) return nullptr;
    for (size_t at = Home(key);; at = Next(at)) {
      Slot& slot = slots_[at];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }
  const Value* Find(Key key) const { return const_cast<ParseLookup*>(this)->Find(key); }

  // Enters the value under the key unless one is entered already; answers
  // the value entered under the key and whether it is the new one. The
  // answer stays valid until the next Emplace or Erase. Throws
  // std::bad_alloc (the table unchanged) when the table cannot grow.
  std::pair<Value*, bool> Emplace(Key key, const Value& value) {
    if (Value* found = Find(key); found != nullptr) return {found, false};
    // At most half full, so that probes stay short.
    if (2 * (size_ + 1) > slots_.size()) Grow();
    size_t at = Home(key);
    while (slots_[at].used) at = Next(at);
    slots_[at] = Slot{key, true, value};
    ++size_;
    return {&slots_[at].value, true};
  }

  // Removes the key's entry; false when there is none. The entries after it
  // in its probe run move back, so no search ever stops short of its entry.
  bool Erase(Key key) {
    if (size_ == 0) return false;
    size_t hole = Home(key);
    while (slots_[hole].used && slots_[hole].key != key) hole = Next(hole);
    if (!slots_[hole].used) return false;
    for (size_t at = Next(hole); slots_[at].used; at = Next(at)) {
      // An entry may fill the hole when its home does not lie in the cyclic
      // range (hole, at]: its search then passes the hole before reaching it.
      const size_t home = Home(slots_[at].key);
      const bool home_after_hole = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
      if (!home_after_hole) {
        slots_[hole] = slots_[at];
        hole = at;
      }
    }
    slots_[hole] = Slot{};
    --size_;
    return true;
  }

 private:
  // The flag fills the key's padding, so that a slot of a 32-bit key and a
  // pointer takes 16 bytes.
  struct Slot {
    Key key{};
    bool used = false;
    Value value{};
  };

  size_t Home(Key key) const {
    // Fibonacci hashing: the high bits of the product spread keys that
    // differ in their low bits only (consecutive numbers, addresses).
    return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  size_t Next(size_t at) const { return (at + 1) & (slots_.size() - 1); }

  void Grow() {
    const size_t capacity = slots_.empty() ? 16 : 2 * slots_.size();
    std::vector<Slot> old(capacity);  // may throw: nothing changed yet
    old.swap(slots_);
    shift_ = 64;
    for (size_t c = capacity; c > 1; c /= 2) --shift_;
    for (const Slot& slot : old) {
      if (!slot.used) continue;
      size_t at = Home(slot.key);
      while (slots_[at].used) at = Next(at);
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;  // a power of two of them, or none
  unsigned shift_ = 64;      // 64 - log2 of the slot count
  size_t size_ = 0;
};
