// Resource tables of modules, string tables, cursors and icons.

#include "platform/user/resources.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/user/user_internal.h"

using namespace standin::ui::detail;

namespace {

// An HRSRC is the address of one of these records, so a record must stay put for as long as its
// handle may be looked up.
struct Resource {
  HMODULE module = nullptr;
  std::u16string type;
  std::u16string name;
  WORD language = 0;
  bool live = false;  // in its module's table: its handle is accepted
  std::vector<BYTE> data;
};

// An HCURSOR or HICON is the address of one of these. It holds no pixels, only the module and name
// that IconPicture uses to look the bytes up again; a null module marks a system image.
struct Cursor {
  HMODULE module = nullptr;
  std::u16string name;
  bool icon = false;
};

// One module's resources, indexed by type and name: each key holds its
// languages in the order they were first added.
struct ModuleResources {
  // The pointers do not own their resources; ResourceTable::all does. The order of a list matters,
  // because FindIn falls back to its first entry when no better language matches.
  std::unordered_map<std::u16string, std::vector<Resource*>> by_key;
  // Whether the table holds exactly what its module file gave it: set once
  // a module file's resources are all in, cleared by any later addition.
  bool as_loaded = false;
};

struct ResourceTable {
  std::map<HMODULE, ModuleResources> modules;
  // Tables of freed modules, kept for the next load of the same file; none
  // of their resources is live.
  std::map<HMODULE, ModuleResources> parked;
  std::deque<std::unique_ptr<Resource>> all;  // replaced resources stay allocated
  // Lets LiveResource test a handle by its value alone, before it reads through the pointer.
  std::unordered_set<const void*> allocated;  // every resource in `all`
  // Records are only ever appended, and loads with the same module, name and kind share one.
  std::deque<std::unique_ptr<Cursor>> cursors;
};

// Built on first use and never deleted, so the table can still be used while other static objects
// are destroyed at exit.
ResourceTable& Table() {
  static ResourceTable* table = new ResourceTable();
  return *table;
}

// Null and the process image's own handle give the same key, so both reach one table.
HMODULE ModuleKey(HMODULE module) { return module != nullptr ? module : GetModuleHandleW(nullptr); }

// The index key of a type and a name (NameKey forms, which hold no NUL).
std::u16string ResourceKey(const std::u16string& type, const std::u16string& name) {
  // The NUL between the parts keeps the pairs apart: type "AB" with name "C" and type "A" with
  // name "BC" would otherwise share a key. HasType relies on it too.
  std::u16string key;
  key.reserve(type.size() + 1 + name.size());
  key.append(type).push_back(u'\0');
  key.append(name);
  return key;
}

// The resource a handle names, if its module's table holds it.
Resource* LiveResource(HRSRC handle) {
  // The set is searched first because the handle may be any value, even the address of a freed
  // record; only a known address is read. A replaced or parked resource passes this test and is
  // stopped by `live`.
  if (handle == nullptr || Table().allocated.count(handle) == 0) return nullptr;
  auto* resource = reinterpret_cast<Resource*>(handle);
  return resource->live ? resource : nullptr;
}

// Touches just the resources still listed. Replaced ones are in no list, so they cannot come back
// to life here.
void SetLive(ModuleResources& resources, bool live) {
  for (auto& [key, list] : resources.by_key) {
    for (Resource* each : list) each->live = live;
  }
}

// A language of zero or more must match exactly, so 0 finds the neutral entry alone; a negative
// one means no preference. With entries 0x0409 and then 0, a search with -1 passes the first and
// returns the neutral one. Callers hold the lock, since the result points into the shared table.
Resource* FindIn(HMODULE module, const std::u16string& type, const std::u16string& name, int language) {
  auto found = Table().modules.find(ModuleKey(module));
  if (found == Table().modules.end()) return nullptr;
  auto listed = found->second.by_key.find(ResourceKey(type, name));
  if (listed == found->second.by_key.end()) return nullptr;
  Resource* any = nullptr;
  Resource* neutral = nullptr;
  Resource* user = nullptr;
  for (Resource* each : listed->second) {
    if (language >= 0) {
      if (each->language == language) return each;
      continue;
    }
    if (any == nullptr) any = each;
    if (each->language == 0 && neutral == nullptr) neutral = each;
    if (each->language == GetUserDefaultLangID() && user == nullptr) user = each;
  }
  if (neutral != nullptr) return neutral;
  if (user != nullptr) return user;
  return any;
}

bool HasType(HMODULE module, const std::u16string& type) {
  auto found = Table().modules.find(ModuleKey(module));
  if (found == Table().modules.end()) return false;
  // The closing NUL makes the whole type match: without it, type "#1" would also match keys of
  // type "#14".
  const std::u16string prefix = type + u'\0';
  return std::any_of(found->second.by_key.begin(), found->second.by_key.end(),
                     [&](const auto& each) { return each.first.starts_with(prefix); });
}

// The system cursors and icons, one handle per id.
HCURSOR SystemImage(LPCWSTR name, bool icon) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  const bool known = icon ? (id >= 32512 && id <= 32518) : ((id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651));
  if (!known) return nullptr;
  const std::u16string key = NameKey(name);
  // Repeated loads must give the same handle. The icon flag is compared as well, because id 32512
  // is valid both as a cursor and as an icon.
  for (const auto& cursor : Table().cursors) {
    if (cursor->module == nullptr && cursor->name == key && cursor->icon == icon) {
      return reinterpret_cast<HCURSOR>(cursor.get());
    }
  }
  Table().cursors.push_back(std::make_unique<Cursor>(Cursor{nullptr, key, icon}));
  return reinterpret_cast<HCURSOR>(Table().cursors.back().get());
}

// Checks that the resource exists and returns a shared handle; the image bytes are not examined.
// Unlike the resource lookups, a null instance here means the system images, not the process
// image.
HCURSOR LoadImageResource(HINSTANCE instance, LPCWSTR name, bool icon) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock;
  if (instance == nullptr) {
    HCURSOR system = SystemImage(name, icon);
    if (system == nullptr) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return system;
  }
  const std::u16string key = NameKey(name);
  const std::u16string group = NameKey(icon ? RT_GROUP_ICON : RT_GROUP_CURSOR);
  const std::u16string single = NameKey(icon ? RT_ICON : RT_CURSOR);
  // Either a group or a single image under the name is enough. With only a group the load
  // succeeds, but IconPicture then has no bytes to give.
  if (FindIn(instance, group, key, -1) == nullptr && FindIn(instance, single, key, -1) == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  for (const auto& cursor : Table().cursors) {
    if (cursor->module == instance && cursor->name == key && cursor->icon == icon) {
      return reinterpret_cast<HCURSOR>(cursor.get());
    }
  }
  Table().cursors.push_back(std::make_unique<Cursor>(Cursor{instance, key, icon}));
  return reinterpret_cast<HCURSOR>(Table().cursors.back().get());
}

}  // namespace

namespace standin::ui::detail {

// Gives either a system id or the image bytes, with the other left zero or empty. True with
// neither means the icon is known but no RT_ICON resource is found under its name now. On false
// the outputs are untouched.
bool IconPicture(HICON icon, std::vector<BYTE>* bits, WORD* system_id) {
  if (icon == nullptr) return false;
  Lock lock;
  const Cursor* found = nullptr;
  for (const auto& cursor : Table().cursors) {
    // The handle is compared with the known records and never read through, so an unknown value
    // just fails.
    if (reinterpret_cast<HICON>(cursor.get()) == icon) found = cursor.get();
  }
  if (found == nullptr || !found->icon) return false;
  bits->clear();
  *system_id = 0;
  if (found->module == nullptr) {
    // A system icon's key is "#" and its id.
    WORD id = 0;
    // Starts at 1 to skip the "#". For "#32512" the value grows 3, 32, 325, 3251, 32512;
    // SystemImage admits ids up to 32651, so a WORD is wide enough.
    for (size_t i = 1; i < found->name.size(); ++i) id = static_cast<WORD>(id * 10 + (found->name[i] - u'0'));
    *system_id = id;
    return true;
  }
  const Resource* resource = FindIn(found->module, NameKey(RT_ICON), found->name, -1);
  if (resource != nullptr) bits->assign(resource->data.begin(), resource->data.end());
  return true;
}

// The tables of plain pointers are emptied before `all` frees the records they point to. The
// cursor list is kept, so cursor and icon handles survive a reset.
void ResetResources() {
  Lock lock;
  Table().modules.clear();
  Table().parked.clear();
  Table().allocated.clear();
  Table().all.clear();
}

}  // namespace standin::ui::detail

namespace standin {

bool AddResource(HMODULE module, LPCWSTR type, LPCWSTR name, std::span<const BYTE> data, WORD language) {
  if (type == nullptr || name == nullptr) return false;
  auto resource = std::make_unique<Resource>();
  resource->module = ModuleKey(module);
  resource->type = NameKey(type);
  resource->name = NameKey(name);
  resource->language = language;
  resource->live = true;
  resource->data.assign(data.begin(), data.end());
  const std::u16string key = ResourceKey(resource->type, resource->name);
  Lock lock;
  ModuleResources& table = Table().modules[resource->module];
  // Cleared before the change, so ParkResources will refuse a table that no longer matches its
  // file.
  table.as_loaded = false;
  std::vector<Resource*>& list = table.by_key[key];
  // Taken before the move below, which leaves `resource` null.
  Resource* added = resource.get();
  Table().allocated.insert(added);
  Table().all.push_back(std::move(resource));
  // A replacement takes the old entry's place in the list, which keeps the language order. The old
  // record stays in `all` but is no longer live.
  for (Resource*& each : list) {
    if (each->language == language) {
      each->live = false;
      each = added;
      return true;
    }
  }
  list.push_back(added);
  return true;
}

// Strings are stored in blocks of 16, so setting one means unpacking its block, changing an entry
// and adding the whole block again. Id 37 is entry 5 of block 3 (37 / 16 + 1, 37 % 16). The
// block's earlier handle is refused afterwards.
bool AddStringResource(HMODULE module, UINT id, std::u16string_view text, WORD language) {
  // Each string is stored behind a 16-bit count, so a longer text could not be described.
  if (text.size() > 0xFFFF) return false;
  const UINT block = id / 16 + 1;
  // Block names are 16-bit ordinals, which makes 1048559 the highest usable id.
  if (block > 0xFFFF) return false;
  LPCWSTR block_name = MAKEINTRESOURCEW(static_cast<WORD>(block));
  // The block's current strings.
  std::vector<std::u16string> strings(16);
  {
    Lock lock;
    // The match is on the exact language, so strings of another language are not copied into this
    // block.
    if (Resource* existing = FindIn(module, NameKey(RT_STRING), NameKey(block_name), language)) {
      size_t at = 0;
      const std::vector<BYTE>& data = existing->data;
      // A block that ends early stops the loops, and the entries not reached stay empty.
      for (size_t entry = 0; entry < 16 && at + 2 <= data.size(); ++entry) {
        const size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        for (size_t c = 0; c < length && at + 2 <= data.size(); ++c, at += 2) {
          strings[entry].push_back(static_cast<char16_t>(data[at] | (data[at + 1] << 8)));
        }
      }
    }
  }
  strings[id % 16] = std::u16string(text);
  std::vector<BYTE> bytes;
  // All 16 entries are written, empty ones as a bare zero count, because readers reach an entry by
  // stepping over those before it.
  for (const std::u16string& each : strings) {
    bytes.push_back(static_cast<BYTE>(each.size() & 0xFF));
    bytes.push_back(static_cast<BYTE>(each.size() >> 8));
    for (char16_t c : each) {
      bytes.push_back(static_cast<BYTE>(c & 0xFF));
      bytes.push_back(static_cast<BYTE>(c >> 8));
    }
  }
  return AddResource(module, RT_STRING, block_name, bytes, language);
}

void RemoveResources(HMODULE module) {
  const HMODULE key = ModuleKey(module);
  Lock lock;
  Table().modules.erase(key);
  Table().parked.erase(key);
  auto& all = Table().all;
  // Goes through `all` rather than the module's table, to catch replaced and parked resources too.
  // Addresses leave the set before the records are freed, or LiveResource could read freed memory.
  for (const auto& each : all) {
    if (each->module == key) Table().allocated.erase(each.get());
  }
  all.erase(std::remove_if(all.begin(), all.end(), [key](const auto& each) { return each->module == key; }), all.end());
}

// Call it after the last AddResource, which clears the mark again. A module that has no table is
// left without one.
void MarkResourcesAsLoaded(HMODULE module) {
  Lock lock;
  auto found = Table().modules.find(ModuleKey(module));
  if (found != Table().modules.end()) found->second.as_loaded = true;
}

bool ParkResources(HMODULE module) {
  const HMODULE key = ModuleKey(module);
  Lock lock;
  auto found = Table().modules.find(key);
  if (found == Table().modules.end() || !found->second.as_loaded) return false;
  // A table as its file gave it replaced nothing: every resource of the
  // module is in it.
  SetLive(found->second, false);
  // The records stay in `all`; just the lists move, so handles given out earlier become valid
  // again if the table is restored.
  Table().parked.insert_or_assign(key, std::move(found->second));
  Table().modules.erase(found);
  return true;
}

bool RestoreResources(HMODULE module) {
  const HMODULE key = ModuleKey(module);
  Lock lock;
  auto found = Table().parked.find(key);
  // A table already in use under this handle is not overwritten; the parked one then stays where
  // it is.
  if (found == Table().parked.end() || Table().modules.count(key) != 0) return false;
  SetLive(found->second, true);
  // The as_loaded mark moves along with the table, so a restored module can be parked again.
  Table().modules.emplace(key, std::move(found->second));
  Table().parked.erase(found);
  return true;
}

}  // namespace standin

extern "C" {

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  if (type == nullptr || name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::u16string type_key = NameKey(type);
  const std::u16string name_key = NameKey(name);
  Lock lock;
  Resource* found = FindIn(module, type_key, name_key, language == 0 ? -1 : language);
  if (found != nullptr) return reinterpret_cast<HRSRC>(found);
  // The error tells how far the search got: no such type, then the name present but not in this
  // language, then no such name.
  if (!HasType(module, type_key)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  } else if (language != 0 && FindIn(module, type_key, name_key, -1) != nullptr) {
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
  } else {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  return nullptr;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) { return FindResourceExW(module, type, name, 0); }

// The pointer leads into the record's own bytes, which are not altered after AddResource fills
// them. Nothing is copied, so the caller has nothing to free.
HGLOBAL LoadResource(HMODULE /*module*/, HRSRC resource) {
  Lock lock;
  Resource* found = LiveResource(resource);
  if (found == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // An empty resource still loads; its data pointer is the record itself.
  return found->data.empty() ? static_cast<HGLOBAL>(found) : static_cast<HGLOBAL>(found->data.data());
}

// LoadResource already returned the address of the bytes.
LPVOID LockResource(HGLOBAL data) { return data; }

// Zero is also the size of an empty resource; only the failure sets an error.
DWORD SizeofResource(HMODULE /*module*/, HRSRC resource) {
  Lock lock;
  const Resource* found = LiveResource(resource);
  if (found == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(found->data.size());
}

// Loading allocates nothing, so there is nothing to release; the bytes go with the module's
// resources.
BOOL FreeResource(HGLOBAL /*data*/) { return FALSE; }

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity) {
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Leaves an empty string for each early return below. With a capacity of 0 the buffer is to
  // receive a pointer and stays untouched on failure.
  if (capacity > 0) buffer[0] = 0;
  HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(static_cast<WORD>(id / 16 + 1)), RT_STRING);
  // The cast above keeps 16 bits, so id 1048576 (block 65537) would look up block 1; testing the
  // uncut number rejects it.
  if (resource == nullptr || id / 16 + 1 > 0xFFFF) return 0;
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(instance, resource)));
  const size_t size = SizeofResource(instance, resource);
  size_t at = 0;
  for (UINT entry = 0; entry < 16; ++entry) {
    if (at + 2 > size) return 0;
    const size_t length = data[at] | (data[at + 1] << 8);
    at += 2;
    // The check above guarantees that `at` does not exceed `size`, so the subtraction cannot wrap.
    if (length * 2 > size - at) return 0;
    if (entry == id % 16) {
      // An empty entry cannot be told from a missing one: both return 0.
      if (length == 0) return 0;
      const auto* text = reinterpret_cast<const char16_t*>(data + at);
      if (capacity == 0) {
        // The caller receives a pointer to the string itself (not terminated).
        std::memcpy(buffer, &text, sizeof text);
        return static_cast<int>(length);
      }
      if (capacity < 0) return 0;
      // One unit is kept for the terminator: 8 units into a capacity of 5 copies 4 and returns 4.
      // A capacity of 1 copies nothing and returns 0.
      const size_t count = std::min(length, static_cast<size_t>(capacity - 1));
      std::memcpy(buffer, text, count * sizeof(char16_t));
      buffer[count] = 0;
      return static_cast<int>(count);
    }
    at += length * 2;
  }
  return 0;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) { return LoadImageResource(instance, name, false); }

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) { return LoadImageResource(instance, name, true); }

// The requested size is ignored, and types other than cursors and icons, bitmaps included, are
// refused here.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int /*cx*/, int /*cy*/, UINT flags) {
  if (flags & LR_LOADFROMFILE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (type == IMAGE_CURSOR) return LoadImageResource(instance, name, false);
  if (type == IMAGE_ICON) return LoadImageResource(instance, name, true);
  SetLastError(ERROR_NOT_SUPPORTED);
  return nullptr;
}

// Handles are shared between callers, so the record is kept and other users of the same cursor are
// not affected. Only null is reported as a failure.
BOOL DestroyCursor(HCURSOR cursor) { return cursor != nullptr ? TRUE : FALSE; }

BOOL DestroyIcon(HICON icon) { return icon != nullptr ? TRUE : FALSE; }

}  // extern "C"
