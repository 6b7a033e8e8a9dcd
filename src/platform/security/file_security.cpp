// Descriptors of files and folders, kept in <root>/objects/security/
// descriptors: one value per entry, named by the entry's real path below
// the root and holding its inode, its birth time and its self-relative
// descriptor. The inode and birth time tie the record to the entry, so a
// record left behind by an entry that was deleted (and perhaps replaced by
// a new one of the same name) is not taken for the new one's.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/file_lock.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/base/value_file.h"
#include "platform/kernel/kernel.h"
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
  std::u16string key;  // real path below the root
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
  const std::string root = RealPath(MachineRoot());
  if (root.empty() || real.size() <= root.size() + 1 || real.compare(0, root.size() + 1, root + "/") != 0) {
    error = ERROR_ACCESS_DENIED;  // a link out of the machine root
    return false;
  }
  struct statx sx {};
  if (statx(AT_FDCWD, real.c_str(), 0, STATX_INO | STATX_BTIME, &sx) != 0) {
    error = ERROR_ACCESS_DENIED;
    return false;
  }
  stamp.key = Utf8ToUtf16(std::string_view(real).substr(root.size() + 1));
  stamp.inode = sx.stx_ino;
  if ((sx.stx_mask & STATX_BTIME) != 0) {
    stamp.birth_seconds = sx.stx_btime.tv_sec;
    stamp.birth_nanoseconds = sx.stx_btime.tv_nsec;
  }
  error = ERROR_SUCCESS;
  return true;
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

// Checks that every part of a stored self-relative descriptor lies inside
// the stored bytes before the descriptor reader walks it.
bool StoredDescriptorInBounds(const uint8_t* data, size_t size) {
  if (size < sizeof(SECURITY_DESCRIPTOR_RELATIVE)) return false;
  const auto header = Load<SECURITY_DESCRIPTOR_RELATIVE>(data);
  if (header.Revision != SECURITY_DESCRIPTOR_REVISION || (header.Control & SE_SELF_RELATIVE) == 0) return false;
  auto sid_fits = [&](DWORD offset) {
    if (offset == 0) return true;
    if (offset >= size || size - offset < 8) return false;
    return static_cast<size_t>(8 + 4 * data[offset + 1]) <= size - offset;
  };
  auto acl_fits = [&](DWORD offset) {
    if (offset == 0) return true;
    if (offset >= size || size - offset < sizeof(ACL)) return false;
    return Load<ACL>(data + offset).AclSize <= size - offset;
  };
  return sid_fits(header.Owner) && sid_fits(header.Group) && acl_fits(header.Dacl) && acl_fits(header.Sacl);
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
  if (!StoredDescriptorInBounds(data + kStampSize, value->data.size() - kStampSize) ||
      !ReadDescriptor(data + kStampSize, parts, nullptr)) {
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

}  // namespace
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
  if ((information & kKeptParts) == 0) return TRUE;

  const Identity caller = CallerIdentity();
  const Bytes user = UserSid(caller.user);
  standin::FileLock lock(LockPath());
  if (!lock.held()) return Fail(ERROR_ACCESS_DENIED);
  standin::ValueMap table = standin::LoadValueFile(TablePath());
  DescriptorParts current = StoredDescriptor(table, stamp);

  // Changing a descriptor takes WRITE_DAC / WRITE_OWNER: administrators
  // hold them through the default DACL, an owner holds them implicitly.
  if (!caller.administrator && !(current.has_owner && current.owner == user)) return Fail(ERROR_ACCESS_DENIED);
  if ((information & OWNER_SECURITY_INFORMATION) != 0) {
    if (!wanted.has_owner) return Fail(ERROR_INVALID_OWNER);
    const bool may_own = wanted.owner == user || (caller.administrator && wanted.owner == AdministratorsSid());
    if (!may_own) return Fail(ERROR_INVALID_OWNER);
    current.has_owner = true;
    current.owner = wanted.owner;
    current.flags = static_cast<SECURITY_DESCRIPTOR_CONTROL>((current.flags & ~SE_OWNER_DEFAULTED) |
                                                             (wanted.flags & SE_OWNER_DEFAULTED));
  }
  if ((information & GROUP_SECURITY_INFORMATION) != 0) {
    if (!wanted.has_group) return Fail(ERROR_INVALID_PRIMARY_GROUP);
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
  if (!standin::SaveValueFile(TablePath(), table)) return Fail(ERROR_ACCESS_DENIED);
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
  const Bytes bytes = WriteSelfRelative(parts, information);
  *needed = static_cast<DWORD>(bytes.size());
  if (descriptor == nullptr || length < bytes.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(descriptor, bytes.data(), bytes.size());
  return TRUE;
}

}  // extern "C"
