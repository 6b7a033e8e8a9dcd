#include "code64/common/core/font_list_store.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/win32.h"

namespace {

struct FontListEntry {
  const void* owner;
  uint8_t* buffer;
  uint32_t bytes;
  int32_t references;
};

// Contexts of different threads may hold lists at the same time, so the
// table is guarded; a context's own lists are used by one thread only.
struct FontListTable {
  std::mutex lock;
  std::unordered_map<FontListId, FontListEntry> entries;
  FontListId next_id = 1;
};

FontListTable& Table() {
  static FontListTable table;
  return table;
}

// The entry of an id that resolves for the owner, or null; called under the
// lock.
FontListEntry* Resolve(FontListTable& table, const void* owner, FontListId id) {
  if (id == kNoFontList) return nullptr;
  auto found = table.entries.find(id);
  if (found == table.entries.end() || found->second.owner != owner) return nullptr;
  return &found->second;
}

// The next id that is neither 0 nor in use; ids are not handed out again
// soon, so a stale id does not meet a new list by chance.
FontListId NextFreeId(FontListTable& table) {
  for (;;) {
    FontListId id = table.next_id++;
    if (id != kNoFontList && table.entries.find(id) == table.entries.end()) return id;
  }
}

}  // namespace

FontListId AdoptFontList(const void* owner, void* buffer) {
  if (buffer == nullptr) return kNoFontList;
  SIZE_T size = HeapSize(GetProcessHeap(), 0, buffer);
  if (size == static_cast<SIZE_T>(-1)) return kNoFontList;  // not a heap block: not ours to free
  if (size > UINT32_MAX) {
    HeapFree(GetProcessHeap(), 0, buffer);
    return kNoFontList;
  }
  FontListTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  FontListId id = NextFreeId(table);
  table.entries.emplace(id, FontListEntry{owner, static_cast<uint8_t*>(buffer), static_cast<uint32_t>(size), 1});
  return id;
}

FontListId CreateFontList(const void* owner, const void* data, uint32_t bytes) {
  // A block of at least one byte, so that an empty list is still a list.
  void* buffer = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes == 0 ? 1 : bytes);
  if (buffer == nullptr) return kNoFontList;
  if (data != nullptr && bytes != 0) std::memcpy(buffer, data, bytes);
  return AdoptFontList(owner, buffer);
}

bool AddFontListRef(const void* owner, FontListId id) {
  FontListTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  FontListEntry* entry = Resolve(table, owner, id);
  if (entry == nullptr) return false;
  ++entry->references;
  return true;
}

bool ReleaseFontList(const void* owner, FontListId id) {
  uint8_t* freed = nullptr;
  {
    FontListTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    FontListEntry* entry = Resolve(table, owner, id);
    if (entry == nullptr) return false;
    if (--entry->references <= 0) {
      freed = entry->buffer;
      table.entries.erase(id);
    }
  }
  if (freed != nullptr) HeapFree(GetProcessHeap(), 0, freed);
  return true;
}

const uint8_t* GetFontListData(const void* owner, FontListId id, uint32_t* bytes) {
  FontListTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  FontListEntry* entry = Resolve(table, owner, id);
  if (bytes != nullptr) *bytes = entry != nullptr ? entry->bytes : 0;
  return entry != nullptr ? entry->buffer : nullptr;
}

int32_t GetFontListRefCount(const void* owner, FontListId id) {
  FontListTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  FontListEntry* entry = Resolve(table, owner, id);
  return entry != nullptr ? entry->references : 0;
}

int32_t CountFontLists(const void* owner) {
  FontListTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  int32_t count = 0;
  for (const auto& [id, entry] : table.entries) {
    if (owner == nullptr || entry.owner == owner) ++count;
  }
  return count;
}
