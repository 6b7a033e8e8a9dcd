// The registry on disk: StateFolder("registry")/<hive>/<key>/<sub key>/...,
// one folder per key named by the key's encoded name, and in each folder a
// value file "%values" (a ValueMap) and an identity file "%key" that holds a
// number unique to that key's creation. Encoded names never begin with "%k"
// or "%v", so these files and their temporaries never look like keys. Each hive has one
// lock file beside its folder; every call holds it for its whole read or
// read-modify-write, so calls of all processes are atomic.
//
// A key handle remembers its hive, the names of its path and the key's
// creation number; a key deleted under an open handle answers
// ERROR_KEY_DELETED, even once a key of the same name is created again
// (folder inodes are reused too quickly to tell the two apart).

#include "platform/registry/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/file_lock.h"
#include "platform/base/file_watch.h"
#include "platform/base/handles.h"
#include "platform/base/machine_root.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/base/value_file.h"

namespace {

constexpr const char* kValueFileName = "%values";
constexpr const char* kIdentityFileName = "%key";
constexpr size_t kMaxKeyNameLength = 255;  // characters, as on Windows
constexpr size_t kMaxHostNameBytes = 255;

constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kMaximumAllowed = 0x02000000;

enum class Hive { kLocalMachine, kCurrentUser, kUsers };

const char* HiveFolderName(Hive hive) {
  switch (hive) {
    case Hive::kLocalMachine:
      return "HKLM";
    case Hive::kCurrentUser:
      return "HKCU";
    case Hive::kUsers:
      return "HKU";
  }
  return "HKLM";
}

class RegistryKey : public standin::KernelObject {
 public:
  Hive hive = Hive::kLocalMachine;
  std::vector<std::u16string> path;
  REGSAM access = 0;
  std::string identity;
};

// What a handle designates, copied out of the handle table.
struct KeyRef {
  Hive hive = Hive::kLocalMachine;
  std::vector<std::u16string> path;
  REGSAM access = KEY_ALL_ACCESS;
  bool predefined = false;
  std::string identity;
};

REGSAM MapAccess(REGSAM access) {
  REGSAM mapped = access & KEY_ALL_ACCESS;
  if (access & (kMaximumAllowed | kGenericAll)) mapped |= KEY_ALL_ACCESS;
  if (access & kGenericRead) mapped |= KEY_READ;
  if (access & kGenericWrite) mapped |= KEY_WRITE;
  if (access & kGenericExecute) mapped |= KEY_EXECUTE;
  return mapped;
}

bool Allows(const KeyRef& key, REGSAM needed) { return (key.access & needed) == needed; }

LONG Describe(HKEY key, KeyRef& ref) {
  auto value = reinterpret_cast<ULONG_PTR>(key);
  // Code built with the values sign-extended from 32 bits means the same keys.
  if ((value >> 32) == 0xFFFFFFFFu) value &= 0xFFFFFFFFu;
  ref = KeyRef{};
  switch (value) {
    case 0x80000000u:
      ref.hive = Hive::kLocalMachine;
      ref.path = {u"Software", u"Classes"};
      ref.predefined = true;
      return ERROR_SUCCESS;
    case 0x80000001u:
      ref.hive = Hive::kCurrentUser;
      ref.predefined = true;
      return ERROR_SUCCESS;
    case 0x80000002u:
      ref.hive = Hive::kLocalMachine;
      ref.predefined = true;
      return ERROR_SUCCESS;
    case 0x80000003u:
      ref.hive = Hive::kUsers;
      ref.predefined = true;
      return ERROR_SUCCESS;
    default:
      break;
  }
  const auto* object = standin::LookupHandle<RegistryKey>(key);
  if (object == nullptr) return ERROR_INVALID_HANDLE;
  ref.hive = object->hive;
  ref.path = object->path;
  ref.access = object->access;
  ref.identity = object->identity;
  return ERROR_SUCCESS;
}

// Folder name of a key: its encoded name, with "." and ".." escaped.
std::string KeyFolderName(std::u16string_view name) {
  std::string encoded = standin::EncodeName(name);
  if (encoded == ".") return "%2e";
  if (encoded == "..") return "%2e%2e";
  return encoded;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string IdentityFilePath(const std::string& folder) { return folder + "/" + kIdentityFileName; }

std::string ReadIdentity(const std::string& folder) {
  std::string identity;
  if (!standin::ReadWholeFile(IdentityFilePath(folder), identity) || identity.size() > 64) identity.clear();
  return identity;
}

// A number no other key creation of any process shares.
std::string NewIdentity() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  return std::to_string(getpid()) + "-" + std::to_string(now) + "-" + std::to_string(generator());
}

// Splits "a\b\c" into names; empty components are skipped.
LONG SplitSubKey(LPCWSTR sub_key, std::vector<std::u16string>& names) {
  names.clear();
  std::u16string_view rest = standin::WideView(sub_key);
  while (!rest.empty()) {
    size_t slash = rest.find(u'\\');
    std::u16string_view part = rest.substr(0, slash);
    rest = slash == std::u16string_view::npos ? std::u16string_view{} : rest.substr(slash + 1);
    if (part.empty()) continue;
    if (part.size() > kMaxKeyNameLength || KeyFolderName(part).size() > kMaxHostNameBytes) {
      return ERROR_INVALID_PARAMETER;
    }
    names.emplace_back(part);
  }
  return ERROR_SUCCESS;
}

// Holds the lock of one hive and finds key folders inside it.
class HiveSession {
 public:
  explicit HiveSession(Hive hive)
      : root_(standin::StateFolder(std::string("registry/") + HiveFolderName(hive))),
        lock_(standin::StateFolder("registry") + "/" + HiveFolderName(hive) + ".lock") {}

  // The folder of a key and its names as stored. `create` makes missing
  // keys (telling whether it did through *created).
  // A key not found leaves in *missing the path of its first name that
  // is not a key folder.
  LONG Walk(const std::vector<std::u16string>& names, bool create, std::string& folder,
            std::vector<std::u16string>* spelled = nullptr, bool* created = nullptr, std::string* missing = nullptr) {
    folder = root_;
    if (created != nullptr) *created = false;
    if (spelled != nullptr) spelled->clear();
    for (const auto& name : names) {
      std::string entry = standin::ResolveEntryNoCase(folder, KeyFolderName(name));
      std::string next = folder + "/" + entry;
      struct stat st {};
      if (stat(next.c_str(), &st) != 0) {
        if (!create) {
          if (missing != nullptr) *missing = std::move(next);
          return ERROR_FILE_NOT_FOUND;
        }
        if (mkdir(next.c_str(), 0777) != 0) return ERROR_ACCESS_DENIED;
        const std::string identity = NewIdentity();
        standin::WriteFileAtomically(IdentityFilePath(next), identity.data(), identity.size());
        if (created != nullptr) *created = true;
        if (spelled != nullptr) spelled->push_back(name);
      } else if (!S_ISDIR(st.st_mode)) {
        if (missing != nullptr) *missing = std::move(next);
        return ERROR_FILE_NOT_FOUND;
      } else if (spelled != nullptr) {
        spelled->push_back(standin::DecodeName(entry));
      }
      folder = std::move(next);
    }
    return ERROR_SUCCESS;
  }

  // The folder of the key a handle designates. The fixed path below
  // HKEY_CLASSES_ROOT is created on demand; an opened key that is gone (or
  // was replaced by a new key of the same name) is ERROR_KEY_DELETED.
  LONG Locate(const KeyRef& key, std::string& folder) {
    LONG status = Walk(key.path, key.predefined, folder);
    if (key.predefined) return status;
    if (status != ERROR_SUCCESS || ReadIdentity(folder) != key.identity) return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
  }

 private:
  std::string root_;
  standin::FileLock lock_;
};

std::string ValueFilePath(const std::string& folder) { return folder + "/" + kValueFileName; }

struct SubKeyEntry {
  std::u16string name;
  std::string folder;
};

std::vector<SubKeyEntry> ListSubKeys(const std::string& folder) {
  std::vector<SubKeyEntry> keys;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return keys;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + std::string(name);
    if (!IsDirectory(path)) continue;
    keys.push_back(SubKeyEntry{standin::DecodeName(name), std::move(path)});
  }
  closedir(dir);
  std::sort(keys.begin(), keys.end(), [](const SubKeyEntry& a, const SubKeyEntry& b) {
    std::u16string ua = standin::UpperCase(a.name);
    std::u16string ub = standin::UpperCase(b.name);
    return ua != ub ? ua < ub : a.name < b.name;
  });
  return keys;
}

FILETIME LastWriteTime(const std::string& folder) {
  struct stat st {};
  int64_t seconds = 0;
  int64_t nanos = 0;
  if (stat(folder.c_str(), &st) == 0) {
    seconds = st.st_mtim.tv_sec;
    nanos = st.st_mtim.tv_nsec;
  }
  struct stat values {};
  if (stat(ValueFilePath(folder).c_str(), &values) == 0 &&
      (values.st_mtim.tv_sec > seconds || (values.st_mtim.tv_sec == seconds && values.st_mtim.tv_nsec > nanos))) {
    seconds = values.st_mtim.tv_sec;
    nanos = values.st_mtim.tv_nsec;
  }
  // FILETIME counts 100 ns units from 1601-01-01.
  const uint64_t ticks = static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL +
                         static_cast<uint64_t>(nanos / 100);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Removes a key folder that has no sub keys: its value file, temporaries,
// then the folder itself.
bool RemoveKeyFolder(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> files;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    files.push_back(folder + "/" + std::string(name));
  }
  closedir(dir);
  for (const auto& file : files) unlink(file.c_str());
  return rmdir(folder.c_str()) == 0;
}

DWORD SaveErrorFromErrno(int error) {
  constexpr DWORD kErrorDiskFull = 112;
  return error == ENOSPC || error == EDQUOT ? kErrorDiskFull : ERROR_ACCESS_DENIED;
}

HKEY RegisterKey(Hive hive, std::vector<std::u16string> path, REGSAM access, const std::string& folder) {
  auto key = std::make_unique<RegistryKey>();
  key->hive = hive;
  key->path = std::move(path);
  key->access = MapAccess(access);
  key->identity = ReadIdentity(folder);
  return static_cast<HKEY>(standin::RegisterHandle(std::move(key)));
}

// Keys that an open found missing right below a hive's own key, kept so
// that a program asking again and again whether a key exists (an install
// mark) is answered without the hive's lock and a look at its folders.
// An answer holds while no folder from the machine root down to the one
// that lacks the key has changed (file_watch.h): a key made by any
// process, or by hand, ends it. Kept by machine root, hive and the names as
// asked.
standin::MissingAnswers& KeptMissingKeys() {
  static auto* keys = new standin::MissingAnswers(64);
  return *keys;
}

// Called under the hive's lock right after `session` found the key missing:
// the folders are watched first, then the key is looked up once more, so
// that no change between the two lookups is missed.
void RememberMissingKey(const std::string& key, HiveSession& session, const std::vector<std::u16string>& names) {
  std::string folder;
  std::string missing;
  if (session.Walk(names, false, folder, nullptr, nullptr, &missing) != ERROR_FILE_NOT_FOUND) return;
  standin::FolderWatches watches(standin::FoldersFromRoot(folder));
  if (!watches.IsQuiet()) return;
  // What the caller's call kept (folder listings) is asked again only after
  // the queue is read anew, with the new watches set.
  standin::QueueReadOnce::ReadAgain();
  std::string again;
  struct stat st {};
  if (session.Walk(names, false, folder, nullptr, nullptr, &again) != ERROR_FILE_NOT_FOUND || again != missing ||
      lstat(missing.c_str(), &st) == 0 || errno != ENOENT) {
    return;  // something is there, if not a key folder: looked at every time
  }
  KeptMissingKeys().Keep(key, std::move(watches));
}

void ForgetMissingKeys() { KeptMissingKeys().Clear(); }

[[maybe_unused]] const bool g_reset_registered = standin::RegisterResetHook(ForgetMissingKeys);

// The key of a path below a hive's own key as KeptMissingKeys keeps it.
std::string MissingKeyName(Hive hive, const std::vector<std::u16string>& names) {
  std::string key = standin::MachineRoot();
  key += '|';
  key += HiveFolderName(hive);
  for (const auto& name : names) {
    key += '\\';
    key += standin::Utf16ToUtf8(name);
  }
  return key;
}

LONG OpenOrCreate(HKEY key, LPCWSTR sub_key, REGSAM access, bool create, PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyRef base;
  if (LONG status = Describe(key, base); status != ERROR_SUCCESS) return status;
  std::vector<std::u16string> names;
  if (LONG status = SplitSubKey(sub_key, names); status != ERROR_SUCCESS) return status;
  // Only a hive's own key is kept: a handle's key must be found again, and
  // HKEY_CLASSES_ROOT makes its folders on demand.
  const bool keepable = !create && base.predefined && base.path.empty() && !names.empty();
  const std::string missing_name = keepable ? MissingKeyName(base.hive, names) : std::string();
  if (keepable && KeptMissingKeys().Known(missing_name)) return ERROR_FILE_NOT_FOUND;

  HiveSession session(base.hive);
  std::string folder;
  if (LONG status = session.Locate(base, folder); status != ERROR_SUCCESS) return status;
  std::vector<std::u16string> all = base.path;
  all.insert(all.end(), names.begin(), names.end());
  std::vector<std::u16string> spelled;
  std::string target;
  bool created = false;
  LONG status = session.Walk(all, false, target, &spelled);
  if (status == ERROR_FILE_NOT_FOUND && keepable) RememberMissingKey(missing_name, session, all);
  if (status == ERROR_FILE_NOT_FOUND && create) {
    if (!Allows(base, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    status = session.Walk(all, true, target, &spelled, &created);
  }
  if (status != ERROR_SUCCESS) return status;
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = RegisterKey(base.hive, std::move(spelled), access, target);
  return ERROR_SUCCESS;
}

// Runs `body(session, ref, folder)` on the key under its hive lock after the
// access check.
template <typename Body>
LONG WithKey(HKEY key, REGSAM needed, Body body) {
  KeyRef ref;
  if (LONG status = Describe(key, ref); status != ERROR_SUCCESS) return status;
  if (!Allows(ref, needed)) return ERROR_ACCESS_DENIED;
  HiveSession session(ref.hive);
  std::string folder;
  if (LONG status = session.Locate(ref, folder); status != ERROR_SUCCESS) return status;
  return body(session, ref, folder);
}

std::u16string ValueName(LPCWSTR name) { return std::u16string(standin::WideView(name)); }

// The older open and create calls: full access, and an empty subkey hands
// back the given key itself.
LONG OpenOrCreateFull(HKEY key, LPCWSTR sub_key, bool create, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  if (sub_key == nullptr || *sub_key == 0) {
    KeyRef ref;
    if (LONG status = Describe(key, ref); status != ERROR_SUCCESS) return status;
    *result = key;
    return ERROR_SUCCESS;
  }
  return OpenOrCreate(key, sub_key, kMaximumAllowed, create, result, nullptr);
}

}  // namespace

extern "C" {

LONG RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD /*options*/, REGSAM access, PHKEY result) {
  return OpenOrCreate(key, sub_key, access, false, result, nullptr);
}

LONG RegOpenKeyW(HKEY key, LPCWSTR sub_key, PHKEY result) { return OpenOrCreateFull(key, sub_key, false, result); }

LONG RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD /*reserved*/, LPWSTR /*key_class*/, DWORD /*options*/,
                     REGSAM access, const SECURITY_ATTRIBUTES* /*security*/, PHKEY result, LPDWORD disposition) {
  return OpenOrCreate(key, sub_key, access, true, result, disposition);
}

LONG RegCreateKeyW(HKEY key, LPCWSTR sub_key, PHKEY result) { return OpenOrCreateFull(key, sub_key, true, result); }

LONG RegCloseKey(HKEY key) {
  KeyRef ref;
  if (LONG status = Describe(key, ref); status != ERROR_SUCCESS) return status;
  if (ref.predefined) return ERROR_SUCCESS;
  return standin::CloseObject(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                      LPDWORD data_size) {
  if (data != nullptr && data_size == nullptr) return ERROR_INVALID_PARAMETER;
  standin::StoredValue found;
  LONG status = WithKey(key, KEY_QUERY_VALUE, [&](HiveSession&, const KeyRef&, const std::string& folder) -> LONG {
    const auto values = standin::ReadValueFile(ValueFilePath(folder));
    const standin::StoredValue* value = values->Find(ValueName(value_name));
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    found = *value;
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  const auto needed = static_cast<DWORD>(found.data.size());
  if (type != nullptr) *type = found.type;
  if (data != nullptr) {
    if (*data_size < needed) {
      *data_size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed > 0) std::memcpy(data, found.data.data(), needed);
  }
  if (data_size != nullptr) *data_size = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD /*reserved*/, DWORD type, const BYTE* data,
                    DWORD data_size) {
  if (data == nullptr && data_size != 0) return ERROR_INVALID_PARAMETER;
  return WithKey(key, KEY_SET_VALUE, [&](HiveSession&, const KeyRef&, const std::string& folder) -> LONG {
    const std::string path = ValueFilePath(folder);
    errno = 0;
    switch (standin::SetValueInFile(path, ValueName(value_name), type, data, data_size)) {
      case standin::ValueChange::kFailed: return static_cast<LONG>(SaveErrorFromErrno(errno));
      case standin::ValueChange::kUnchanged:
        // The file holds the value already; the key's last write time still
        // moves, as a rewrite would move it.
        if (utimensat(AT_FDCWD, path.c_str(), nullptr, 0) != 0) return static_cast<LONG>(SaveErrorFromErrno(errno));
        return ERROR_SUCCESS;
      default: return ERROR_SUCCESS;
    }
  });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR value_name) {
  return WithKey(key, KEY_SET_VALUE, [&](HiveSession&, const KeyRef&, const std::string& folder) -> LONG {
    const std::string path = ValueFilePath(folder);
    errno = 0;
    switch (standin::EraseValueInFile(path, ValueName(value_name))) {
      case standin::ValueChange::kMissing: return ERROR_FILE_NOT_FOUND;
      case standin::ValueChange::kFailed: return static_cast<LONG>(SaveErrorFromErrno(errno));
      default: return ERROR_SUCCESS;
    }
  });
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR sub_key) {
  if (sub_key == nullptr) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> names;
  if (LONG status = SplitSubKey(sub_key, names); status != ERROR_SUCCESS) return status;
  return WithKey(key, 0, [&](HiveSession& session, const KeyRef& ref, const std::string&) -> LONG {
    if (names.empty() && ref.predefined) return ERROR_ACCESS_DENIED;
    std::vector<std::u16string> all = ref.path;
    all.insert(all.end(), names.begin(), names.end());
    std::string target;
    if (LONG status = session.Walk(all, false, target); status != ERROR_SUCCESS) return status;
    if (!ListSubKeys(target).empty()) return ERROR_ACCESS_DENIED;
    return RemoveKeyFolder(target) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
  });
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD /*reserved*/, LPWSTR key_class,
                   LPDWORD class_size, FILETIME* last_write_time) {
  if (name == nullptr || name_size == nullptr) return ERROR_INVALID_PARAMETER;
  SubKeyEntry found;
  FILETIME time{};
  LONG status =
      WithKey(key, KEY_ENUMERATE_SUB_KEYS, [&](HiveSession&, const KeyRef&, const std::string& folder) -> LONG {
        std::vector<SubKeyEntry> keys = ListSubKeys(folder);
        if (index >= keys.size()) return ERROR_NO_MORE_ITEMS;
        found = std::move(keys[index]);
        time = LastWriteTime(found.folder);
        return ERROR_SUCCESS;
      });
  if (status != ERROR_SUCCESS) return status;
  if (found.name.size() >= *name_size) return ERROR_MORE_DATA;
  std::copy(found.name.begin(), found.name.end(), name);
  name[found.name.size()] = 0;
  *name_size = static_cast<DWORD>(found.name.size());
  if (class_size != nullptr) {
    if (key_class != nullptr && *class_size > 0) key_class[0] = 0;
    *class_size = 0;
  }
  if (last_write_time != nullptr) *last_write_time = time;
  return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR value_name, LPDWORD value_name_size, LPDWORD /*reserved*/,
                   LPDWORD type, LPBYTE data, LPDWORD data_size) {
  if (value_name == nullptr || value_name_size == nullptr) return ERROR_INVALID_PARAMETER;
  if (data != nullptr && data_size == nullptr) return ERROR_INVALID_PARAMETER;
  standin::StoredValue found;
  LONG status = WithKey(key, KEY_QUERY_VALUE, [&](HiveSession&, const KeyRef&, const std::string& folder) -> LONG {
    const auto values = standin::ReadValueFile(ValueFilePath(folder));
    if (index >= values->values().size()) return ERROR_NO_MORE_ITEMS;
    found = values->values()[index];
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  if (found.name.size() >= *value_name_size) return ERROR_MORE_DATA;
  std::copy(found.name.begin(), found.name.end(), value_name);
  value_name[found.name.size()] = 0;
  *value_name_size = static_cast<DWORD>(found.name.size());
  if (type != nullptr) *type = found.type;
  const auto needed = static_cast<DWORD>(found.data.size());
  if (data != nullptr) {
    if (*data_size < needed) {
      *data_size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed > 0) std::memcpy(data, found.data.data(), needed);
  }
  if (data_size != nullptr) *data_size = needed;
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY key, LPWSTR key_class, LPDWORD class_size, LPDWORD /*reserved*/, LPDWORD sub_keys,
                      LPDWORD max_sub_key_length, LPDWORD max_class_length, LPDWORD values,
                      LPDWORD max_value_name_length, LPDWORD max_value_length, LPDWORD security_descriptor_size,
                      FILETIME* last_write_time) {
  DWORD key_count = 0;
  DWORD longest_key = 0;
  DWORD value_count = 0;
  DWORD longest_value_name = 0;
  DWORD longest_value = 0;
  FILETIME time{};
  LONG status = WithKey(key, KEY_QUERY_VALUE, [&](HiveSession&, const KeyRef&, const std::string& folder) -> LONG {
    std::vector<SubKeyEntry> keys = ListSubKeys(folder);
    key_count = static_cast<DWORD>(keys.size());
    for (const auto& entry : keys) longest_key = std::max(longest_key, static_cast<DWORD>(entry.name.size()));
    const auto map = standin::ReadValueFile(ValueFilePath(folder));
    value_count = static_cast<DWORD>(map->values().size());
    for (const auto& value : map->values()) {
      longest_value_name = std::max(longest_value_name, static_cast<DWORD>(value.name.size()));
      longest_value = std::max(longest_value, static_cast<DWORD>(value.data.size()));
    }
    time = LastWriteTime(folder);
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  if (class_size != nullptr) {
    if (key_class != nullptr && *class_size > 0) key_class[0] = 0;
    *class_size = 0;
  }
  if (sub_keys != nullptr) *sub_keys = key_count;
  if (max_sub_key_length != nullptr) *max_sub_key_length = longest_key;
  if (max_class_length != nullptr) *max_class_length = 0;
  if (values != nullptr) *values = value_count;
  if (max_value_name_length != nullptr) *max_value_name_length = longest_value_name;
  if (max_value_length != nullptr) *max_value_length = longest_value;
  if (security_descriptor_size != nullptr) *security_descriptor_size = 0;
  if (last_write_time != nullptr) *last_write_time = time;
  return ERROR_SUCCESS;
}

}  // extern "C"
