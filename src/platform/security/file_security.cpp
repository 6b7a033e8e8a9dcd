// Descriptors of files and folders, kept in <root>/objects/security/
// descriptors: one value per file, named by the file's identity (device and
// inode) and holding its inode, its birth time and its self-relative
// descriptor. A descriptor belongs to the file, not to a name: every name
// of a file (hard links, renames) reaches the same record, as on Windows.
// The birth time ties the record to the file, so a record left behind by a
// file that was deleted is not taken for a later file that gets its inode.
// A handle reaches the record of the entry it was opened on.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/file_lock.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/base/value_file.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/machine_copy.h"
#include "platform/security/security_internal.h"

namespace standin::security {
namespace {

constexpr DWORD kRegBinary = 3;
constexpr size_t kStampSize = 8 + 8 + 4;
constexpr SECURITY_INFORMATION kKeptParts =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

template <typename T>
T Load(const uint8_t* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The entry a path names, followed through links.
struct EntryStamp {
  std::u16string key;  // the file's identity: device and inode
  uint64_t inode = 0;
  int64_t birth_seconds = 0;
  uint32_t birth_nanoseconds = 0;
};

std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// The record key of an entry: its device and inode.
std::u16string IdentityKey(const struct statx& sx) {
  char identity[64];
  std::snprintf(identity, sizeof identity, "%x:%x:%llx", sx.stx_dev_major, sx.stx_dev_minor,
                static_cast<unsigned long long>(sx.stx_ino));
  return Utf8ToUtf16(identity);
}

void FillStamp(const struct statx& sx, EntryStamp& stamp) {
  stamp.key = IdentityKey(sx);
  stamp.inode = sx.stx_ino;
  stamp.birth_seconds = 0;
  stamp.birth_nanoseconds = 0;
  if ((sx.stx_mask & STATX_BTIME) != 0) {
    stamp.birth_seconds = sx.stx_btime.tv_sec;
    stamp.birth_nanoseconds = sx.stx_btime.tv_nsec;
  }
}

// The record key and stamp of an entry at a real host path with its
// statx; false for an entry outside the machine root.
bool StampEntry(const std::string& real, const struct statx& sx, EntryStamp& stamp, DWORD& error) {
  const std::string root = RealPath(MachineRoot());
  if (root.empty() || real.size() <= root.size() + 1 || real.compare(0, root.size() + 1, root + "/") != 0) {
    error = ERROR_ACCESS_DENIED;  // a link out of the machine root
    return false;
  }
  FillStamp(sx, stamp);
  error = ERROR_SUCCESS;
  return true;
}

std::string ParentOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : host.substr(0, slash);
}

bool ResolveEntry(LPCWSTR file_name, EntryStamp& stamp, DWORD& error) {
  std::u16string_view path = WideView(file_name);
  if (path.size() >= 4 && path.substr(0, 4) == u"\\\\?\\") path.remove_prefix(4);
  std::string host;
  if (file_name == nullptr || !MapWindowsPath(path, host, &error)) {
    if (error == ERROR_SUCCESS || file_name == nullptr) error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  const std::string real = RealPath(host);
  if (real.empty()) {
    const int failure = errno;
    struct stat st {};
    const bool parent_is_folder = stat(ParentOf(host).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    error = failure == ENOENT && parent_is_folder ? ERROR_FILE_NOT_FOUND
            : failure == ENOENT || failure == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                      : ERROR_ACCESS_DENIED;
    return false;
  }
  struct statx sx {};
  if (statx(AT_FDCWD, real.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  return StampEntry(real, sx, stamp, error);
}

// The entry behind a host file descriptor: the name it was opened by (as
// the kernel keeps it, following renames) and what the descriptor refers
// to itself, never a link's target.
bool ResolveOpenEntry(int fd, EntryStamp& stamp, DWORD& error) {
  struct statx sx {};
  if (fd < 0 || statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME | STATX_NLINK, &sx) != 0) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  if (sx.stx_nlink == 0) {
    error = ERROR_ACCESS_DENIED;  // deleted: it has no name left to keep a record under
    return false;
  }
  char buffer[PATH_MAX + 1];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), buffer, PATH_MAX);
  if (length <= 0) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  return StampEntry(std::string(buffer, static_cast<size_t>(length)), sx, stamp, error);
}

std::string TablePath() { return StateFolder("objects/security") + "/descriptors"; }
std::string LockPath() { return StateFolder("objects/security") + "/descriptors.lock"; }

DescriptorParts DefaultDescriptor() {
  DescriptorParts parts;
  parts.has_owner = true;
  parts.owner = AdministratorsSid();
  parts.has_group = true;
  parts.group = SystemSid();
  parts.dacl_present = true;
  parts.dacl = MakeAcl({{SystemSid(), FILE_ALL_ACCESS, INHERITED_ACE},
                        {AdministratorsSid(), FILE_ALL_ACCESS, INHERITED_ACE},
                        {UsersSid(), FILE_GENERIC_READ_EXECUTE, INHERITED_ACE}});
  return parts;
}

// The stored descriptor of an entry, or the default one.
DescriptorParts StoredDescriptor(const ValueMap& table, const EntryStamp& stamp) {
  const StoredValue* value = table.Find(stamp.key);
  if (value == nullptr || value->type != kRegBinary || value->data.size() < kStampSize) return DefaultDescriptor();
  const uint8_t* data = value->data.data();
  if (Load<uint64_t>(data) != stamp.inode || Load<int64_t>(data + 8) != stamp.birth_seconds ||
      Load<uint32_t>(data + 16) != stamp.birth_nanoseconds) {
    return DefaultDescriptor();
  }
  DescriptorParts parts;
  if (!ReadStoredDescriptor(data + kStampSize, value->data.size() - kStampSize, parts)) {
    return DefaultDescriptor();  // a damaged record counts as none
  }
  return parts;
}

void StoreDescriptor(ValueMap& table, const EntryStamp& stamp, const DescriptorParts& parts) {
  const Bytes descriptor = WriteSelfRelative(parts, kKeptParts);
  Bytes data(kStampSize);
  std::memcpy(data.data(), &stamp.inode, 8);
  std::memcpy(data.data() + 8, &stamp.birth_seconds, 8);
  std::memcpy(data.data() + 16, &stamp.birth_nanoseconds, 4);
  data.insert(data.end(), descriptor.begin(), descriptor.end());
  table.Set(stamp.key, kRegBinary, data.data(), data.size());
}

// Changes the kept parts of an entry's record under the caller's rights;
// false with *error set.
bool ChangeEntryDescriptor(const EntryStamp& stamp, SECURITY_INFORMATION information, const DescriptorParts& wanted,
                           DWORD* error) {
  auto fail = [error](DWORD code) {
    *error = code;
    return false;
  };
  *error = ERROR_SUCCESS;
  if ((information & kKeptParts) == 0) return true;
  const Identity caller = CallerIdentity();
  const Bytes user = UserSid(caller.user);
  standin::FileLock lock(LockPath());
  if (!lock.held()) return fail(ERROR_ACCESS_DENIED);
  standin::ValueMap table = standin::LoadValueFile(TablePath());
  DescriptorParts current = StoredDescriptor(table, stamp);

  // Changing a descriptor takes WRITE_DAC / WRITE_OWNER: administrators
  // hold them through the default DACL, an owner holds them implicitly.
  if (!caller.administrator && !(current.has_owner && current.owner == user)) return fail(ERROR_ACCESS_DENIED);
  if ((information & OWNER_SECURITY_INFORMATION) != 0) {
    if (!wanted.has_owner) return fail(ERROR_INVALID_OWNER);
    const bool may_own = wanted.owner == user || (caller.administrator && wanted.owner == AdministratorsSid());
    if (!may_own) return fail(ERROR_INVALID_OWNER);
    current.has_owner = true;
    current.owner = wanted.owner;
    current.flags = static_cast<SECURITY_DESCRIPTOR_CONTROL>((current.flags & ~SE_OWNER_DEFAULTED) |
                                                             (wanted.flags & SE_OWNER_DEFAULTED));
  }
  if ((information & GROUP_SECURITY_INFORMATION) != 0) {
    if (!wanted.has_group) return fail(ERROR_INVALID_PRIMARY_GROUP);
    current.has_group = true;
    current.group = wanted.group;
    current.flags = static_cast<SECURITY_DESCRIPTOR_CONTROL>((current.flags & ~SE_GROUP_DEFAULTED) |
                                                             (wanted.flags & SE_GROUP_DEFAULTED));
  }
  if ((information & DACL_SECURITY_INFORMATION) != 0) {
    current.dacl_present = wanted.dacl_present;
    current.dacl_null = wanted.dacl_null;
    current.dacl = wanted.dacl;
    constexpr SECURITY_DESCRIPTOR_CONTROL kDaclFlags = SE_DACL_DEFAULTED | SE_DACL_PROTECTED;
    current.flags = static_cast<SECURITY_DESCRIPTOR_CONTROL>((current.flags & ~kDaclFlags) |
                                                             (wanted.flags & kDaclFlags));
  }
  StoreDescriptor(table, stamp, current);
  if (!standin::SaveValueFile(TablePath(), table)) return fail(ERROR_ACCESS_DENIED);
  return true;
}

// The identities of the entries below `folder` (links not followed), each
// with its path below the root.
void CollectIdentities(const std::string& folder, const std::string& relative,
                       std::map<std::u16string, std::string>& identities) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const std::string below = relative.empty() ? name : relative + "/" + name;
    struct statx sx {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO, &sx) != 0) continue;
    if (S_ISLNK(sx.stx_mode)) continue;
    identities.emplace(IdentityKey(sx), below);
    if (S_ISDIR(sx.stx_mode)) CollectIdentities(path, below, identities);
  }
}

}  // namespace

void RekeyCopiedDescriptors(const std::string& from, const std::string& to) {
  const std::string table_path = to + "/objects/security/descriptors";
  const standin::ValueMap table = standin::LoadValueFile(table_path);
  if (table.empty()) return;
  std::map<std::u16string, std::string> identities;
  CollectIdentities(from, "", identities);
  standin::ValueMap copied;
  for (const standin::StoredValue& value : table.values()) {
    // A record of a file the original no longer has is left out, as it
    // holds for no file.
    const auto found = identities.find(value.name);
    if (found == identities.end() || value.type != kRegBinary || value.data.size() < kStampSize) continue;
    struct statx original {};
    struct statx copy {};
    const int flags = AT_SYMLINK_NOFOLLOW;
    if (statx(AT_FDCWD, (from + "/" + found->second).c_str(), flags, STATX_INO | STATX_BTIME, &original) != 0 ||
        statx(AT_FDCWD, (to + "/" + found->second).c_str(), flags, STATX_INO | STATX_BTIME, &copy) != 0) {
      continue;
    }
    EntryStamp stamp;
    FillStamp(original, stamp);
    const uint8_t* data = value.data.data();
    if (Load<uint64_t>(data) != stamp.inode || Load<int64_t>(data + 8) != stamp.birth_seconds ||
        Load<uint32_t>(data + 16) != stamp.birth_nanoseconds) {
      continue;
    }
    FillStamp(copy, stamp);
    Bytes record = value.data;
    std::memcpy(record.data(), &stamp.inode, 8);
    std::memcpy(record.data() + 8, &stamp.birth_seconds, 8);
    std::memcpy(record.data() + 16, &stamp.birth_nanoseconds, 4);
    copied.Set(stamp.key, kRegBinary, record.data(), record.size());
  }
  standin::SaveValueFile(table_path, copied);
}

bool ReadOpenFileSecurity(int fd, DescriptorParts& parts, DWORD* error) {
  EntryStamp stamp;
  if (!ResolveOpenEntry(fd, stamp, *error)) return false;
  parts = StoredDescriptor(standin::LoadValueFile(TablePath()), stamp);
  return true;
}

bool ChangeOpenFileSecurity(int fd, SECURITY_INFORMATION information, const DescriptorParts& wanted, DWORD* error) {
  EntryStamp stamp;
  if (!ResolveOpenEntry(fd, stamp, *error)) return false;
  return ChangeEntryDescriptor(stamp, information, wanted, error);
}

}  // namespace standin::security

using namespace standin::security;

extern "C" {

BOOL SetFileSecurityW(LPCWSTR file_name, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor) {
  if (descriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  DescriptorParts wanted;
  DWORD error = ERROR_SUCCESS;
  if (!ReadDescriptor(descriptor, wanted, &error)) return Fail(ERROR_INVALID_SECURITY_DESCR);
  if ((information & SACL_SECURITY_INFORMATION) != 0) return Fail(ERROR_PRIVILEGE_NOT_HELD);
  EntryStamp stamp;
  if (!ResolveEntry(file_name, stamp, error)) return Fail(error);
  if (!ChangeEntryDescriptor(stamp, information, wanted, &error)) return Fail(error);
  return TRUE;
}

BOOL GetFileSecurityW(LPCWSTR file_name, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor,
                      DWORD length, LPDWORD needed) {
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if ((information & SACL_SECURITY_INFORMATION) != 0) return Fail(ERROR_PRIVILEGE_NOT_HELD);
  EntryStamp stamp;
  DWORD error = ERROR_SUCCESS;
  if (!ResolveEntry(file_name, stamp, error)) return Fail(error);
  const DescriptorParts parts = StoredDescriptor(standin::LoadValueFile(TablePath()), stamp);
  return AnswerDescriptor(parts, information, descriptor, length, needed);
}

}  // extern "C"
