// Files of the stand-in platform over the machine root.
//
// Share modes: every open that reads, writes or deletes marks what it holds
// and what it does not share in a lock file of the file, kept in
// <root>/objects/share/ and named by the file's device and inode, so renames
// and differently spelled paths meet the same marks. The marks are byte-range
// locks of the open's own description of that lock file, so they conflict
// between handles of one process as between processes, and a process that
// ends drops its marks however it ends (see "Share locks" below). Mapped views
// mark a byte of their own that takes part in no share check but keeps the
// file from being truncated.
//
// Attributes: READONLY, HIDDEN, SYSTEM, ARCHIVE (and the few other storable
// bits) live in <root>/objects/files/attributes, keyed by the path below the
// root and tied to the inode, so an entry left behind by a file that the
// host replaced is ignored. A file without an entry has
// FILE_ATTRIBUTE_ARCHIVE, a folder none.
#include "platform/kernel/files.h"
#include "platform/kernel/machine_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/base/file_lock.h"
#include "platform/base/handles.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/base/value_file.h"
#include "platform/kernel/file_handles.h"
#include "platform/kernel/kernel.h"

namespace standin {
namespace {

constexpr DWORD kDeleteAccess = 0x00010000;
constexpr DWORD kShareMask = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Rights of an open for sharing use the FILE_SHARE_* bits: read, write,
// delete.
constexpr uint32_t kRightRead = FILE_SHARE_READ;
constexpr uint32_t kRightWrite = FILE_SHARE_WRITE;
constexpr uint32_t kRightDelete = FILE_SHARE_DELETE;

constexpr DWORD kStorableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kRegBinary = 3;
constexpr uint64_t kAllocationGranularity = 65536;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

DWORD ErrnoToError(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case ELOOP:
    case EBUSY:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// ---------------------------------------------------------------------------
// Paths

std::u16string_view WindowsPathView(LPCWSTR name) {
  std::u16string_view view = WideView(name);
  if (view.size() >= 4 && view.substr(0, 4) == u"\\\\?\\") view.remove_prefix(4);
  return view;
}

// Maps a caller's Windows path onto the root; false with the last error set.
bool MapPath(LPCWSTR name, std::string& host) {
  if (name == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  DWORD error = ERROR_SUCCESS;
  if (!MapWindowsPath(WindowsPathView(name), host, &error)) {
    SetLastError(error == ERROR_SUCCESS ? ERROR_PATH_NOT_FOUND : error);
    return false;
  }
  return true;
}

std::string ParentOf(const std::string& host) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

bool IsFolder(const std::string& host) {
  struct stat st {};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The error for a path that does not exist: the file is missing when its
// folder exists, the path otherwise.
DWORD MissingError(const std::string& host) {
  return IsFolder(ParentOf(host)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// A drive ("<root>/c"), the UNC base or the root itself: never created,
// removed, renamed or opened as a file.
bool IsDriveRoot(const std::string& host) {
  const std::string root = MachineRoot();
  return host == root || ParentOf(host) == root;
}

// ---------------------------------------------------------------------------
// Times: FILETIME counts 100 ns units since 1601-01-01.

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kUnixEpochTicks = 116444736000000000;

FILETIME MakeFileTime(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
}

uint64_t FileTimeTicks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME ToFileTime(int64_t seconds, int64_t nanoseconds) {
  constexpr int64_t kMinSeconds = -kUnixEpochTicks / kTicksPerSecond;
  constexpr int64_t kMaxSeconds = (INT64_MAX - kUnixEpochTicks) / kTicksPerSecond - 1;
  if (seconds < kMinSeconds) return MakeFileTime(0);
  if (seconds > kMaxSeconds) seconds = kMaxSeconds;
  if (nanoseconds < 0 || nanoseconds > 999999999) nanoseconds = 0;
  int64_t ticks = seconds * kTicksPerSecond + nanoseconds / 100 + kUnixEpochTicks;
  return MakeFileTime(static_cast<uint64_t>(ticks < 0 ? 0 : ticks));
}

// False for a time Windows refuses (the top bit set).
bool ToTimespec(const FILETIME& time, timespec& out) {
  uint64_t ticks = FileTimeTicks(time);
  if (ticks > static_cast<uint64_t>(INT64_MAX)) return false;
  int64_t since_epoch = static_cast<int64_t>(ticks) - kUnixEpochTicks;
  int64_t seconds = since_epoch / kTicksPerSecond;
  int64_t rest = since_epoch % kTicksPerSecond;
  if (rest < 0) {
    rest += kTicksPerSecond;
    --seconds;
  }
  out.tv_sec = static_cast<time_t>(seconds);
  out.tv_nsec = static_cast<long>(rest * 100);
  return true;
}

// Zero leaves a time unchanged; all ones and all ones minus one are the
// Windows markers that stop and resume automatic updates.
bool KeepsTime(const FILETIME* time) {
  if (time == nullptr) return true;
  uint64_t ticks = FileTimeTicks(*time);
  return ticks == 0 || ticks == UINT64_MAX || ticks == UINT64_MAX - 1;
}

// ---------------------------------------------------------------------------
// File information from the host.

struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

struct FileInfo {
  bool exists = false;
  bool directory = false;
  bool regular = false;
  bool link = false;  // only when the link itself was looked at
  uint32_t links = 0;  // names of the file (hard links)
  uint64_t size = 0;
  FileId id;
  timespec write_time{};
  FILETIME creation{};
  FILETIME access{};
  FILETIME write{};
};

bool FillInfo(int dir_fd, const char* path, int flags, FileInfo& info, int* error) {
  info = FileInfo{};
  struct statx sx {};
  if (statx(dir_fd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  info.exists = true;
  info.directory = S_ISDIR(sx.stx_mode);
  info.regular = S_ISREG(sx.stx_mode);
  info.link = S_ISLNK(sx.stx_mode);
  info.links = sx.stx_nlink;
  info.size = info.regular ? sx.stx_size : 0;
  info.id.device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  info.id.inode = sx.stx_ino;
  info.write_time.tv_sec = static_cast<time_t>(sx.stx_mtime.tv_sec);
  info.write_time.tv_nsec = static_cast<long>(sx.stx_mtime.tv_nsec);
  info.write = ToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  info.access = ToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  info.creation = (sx.stx_mask & STATX_BTIME) != 0 ? ToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                   : info.write;
  if (error != nullptr) *error = 0;
  return true;
}

bool StatPath(const std::string& host, FileInfo& info, int* error = nullptr) {
  return FillInfo(AT_FDCWD, host.c_str(), 0, info, error);
}

bool StatFd(int fd, FileInfo& info) { return FillInfo(fd, "", AT_EMPTY_PATH, info, nullptr); }

// ---------------------------------------------------------------------------
// Share locks
//
// Every file that is open with read, write or delete rights has a lock file
// in <root>/objects/share, named by the file's device and inode. Each such
// open, and each mapped view, keeps an open description of its own on the
// lock file and marks there, with shared byte-range locks of that
// description (open-file-description locks), what it holds and what it does
// not share:
//   byte 0      the guard, held exclusively while an open, a truncation, a
//               delete or a rename checks the marks and acts on them
//   bytes 1-3   holds read, write, delete
//   bytes 4-6   does not share read, write, delete
//   byte 7      a mapped view
// Locks of one open description conflict with those of every other one, in
// this process or another, and the kernel drops them when their holder
// closes them or ends in whatever way, so a crashed holder never blocks a
// file. Checking and marking touch only the file's own lock file: no table is
// read or written. A lock file stays while its file has a name (later opens
// reuse it); the last holder of a file that has lost its names removes it.

constexpr off_t kGuardByte = 0;
constexpr off_t kLockBytes = 8;
// Byte masks of the lock file (bit n: byte n).
constexpr unsigned kHoldsShift = 1;
constexpr unsigned kRefusesShift = 4;
constexpr unsigned kMappedMask = 1u << 7;

// Windows sharing: a new open conflicts when it asks for a right that an
// existing open does not share, or when it does not share a right that an
// existing open holds. So these are the bytes no other open may have marked
// for an open with `rights` and `share`: the refusals of what it asks for
// and the holdings of what it refuses.
unsigned ConflictMask(uint32_t rights, uint32_t share) {
  rights &= kShareMask;
  if (rights == 0) return 0;  // opens without read, write or delete take no part
  return (rights << kRefusesShift) | ((~share & kShareMask) << kHoldsShift);
}

// The bytes such an open marks.
unsigned MarkMask(uint32_t rights, uint32_t share) {
  rights &= kShareMask;
  if (rights == 0) return 0;
  return (rights << kHoldsShift) | ((~share & kShareMask) << kRefusesShift);
}

std::string ShareFolder() { return MachineRoot() + "/objects/share"; }

std::string ShareLockName(FileId id) {
  char name[48];
  std::snprintf(name, sizeof name, "/%llx-%llx.lock", static_cast<unsigned long long>(id.device),
                static_cast<unsigned long long>(id.inode));
  return name;
}

bool LockBytes(int fd, short type, off_t start, off_t length, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Calls `run` for each run of adjacent bytes of `mask`: fewer lock calls.
template <typename Run>
bool ForEachRun(unsigned mask, Run run) {
  for (off_t start = 0; start < kLockBytes; ++start) {
    if ((mask & (1u << start)) == 0) continue;
    off_t end = start;
    while (end + 1 < kLockBytes && (mask & (1u << (end + 1))) != 0) ++end;
    if (!run(start, end - start + 1)) return false;
    start = end;
  }
  return true;
}

class ShareLock {
 public:
  ShareLock() = default;
  ShareLock(ShareLock&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), folder_(std::move(other.folder_)), path_(std::move(other.path_)) {}
  ShareLock& operator=(ShareLock&& other) noexcept {
    if (this != &other) {
      Close(false);
      fd_ = std::exchange(other.fd_, -1);
      folder_ = std::move(other.folder_);
      path_ = std::move(other.path_);
    }
    return *this;
  }
  ~ShareLock() { Close(false); }

  bool held() const { return fd_ >= 0; }
  const std::string& folder() const { return folder_; }

  // Opens the lock file of the file `id` below `folder` (created when
  // missing) and waits for its guard; ERROR_SUCCESS or the error.
  DWORD Open(const std::string& folder, FileId id) {
    Close(false);
    const std::string path = folder + ShareLockName(id);
    for (int attempt = 0; attempt < 8; ++attempt) {
      int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0 && errno == ENOENT) fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_CREAT, 0666);
      if (fd < 0) {
        if (errno == ENOENT && attempt == 0) {
          std::error_code ignored;  // the root lost the folder, or never had it
          std::filesystem::create_directories(folder, ignored);
          continue;
        }
        return ErrnoToError(errno);
      }
      if (!LockBytes(fd, F_WRLCK, kGuardByte, 1, true)) {
        const int failure = errno;
        close(fd);
        return failure == ENOLCK ? ERROR_NOT_ENOUGH_MEMORY : ERROR_ACCESS_DENIED;
      }
      struct stat st {};
      if (fstat(fd, &st) != 0) {
        close(fd);
        return ERROR_ACCESS_DENIED;
      }
      if (st.st_nlink == 0) {  // removed by its last holder meanwhile: take the new one
        close(fd);
        continue;
      }
      fd_ = fd;
      folder_ = folder;
      path_ = path;
      return ERROR_SUCCESS;
    }
    return ERROR_SHARING_VIOLATION;
  }

  // Whether another open's marks refuse an open with `rights` and `share`.
  // A lock file that cannot be asked counts as refusing.
  bool Conflicts(uint32_t rights, uint32_t share) const { return OthersHold(ConflictMask(rights, share)); }
  bool OthersMapped() const { return OthersHold(kMappedMask); }

  bool Mark(uint32_t rights, uint32_t share) { return MarkBytes(MarkMask(rights, share)); }
  bool MarkMapped() { return MarkBytes(kMappedMask); }

  void EndGuard() {
    if (fd_ >= 0) LockBytes(fd_, F_UNLCK, kGuardByte, 1, false);
  }

  // Drops the marks. When the file has no name left and no other open
  // description holds anything, the lock file goes too: the whole file
  // locked first, so that an opener that found it waits and then sees it
  // gone.
  void Close(bool file_gone) {
    if (fd_ < 0) return;
    if (file_gone && LockBytes(fd_, F_WRLCK, 0, kLockBytes, false)) {
      struct stat mine {};
      struct stat named {};
      if (fstat(fd_, &mine) == 0 && stat(path_.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
          mine.st_ino == named.st_ino) {
        unlink(path_.c_str());
      }
    }
    close(fd_);
    fd_ = -1;
  }

 private:
  bool OthersHold(unsigned mask) const {
    return !ForEachRun(mask, [&](off_t start, off_t length) {
      struct flock probe {};
      probe.l_type = F_WRLCK;
      probe.l_whence = SEEK_SET;
      probe.l_start = start;
      probe.l_len = length;
      return fcntl(fd_, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
    });
  }

  bool MarkBytes(unsigned mask) {
    return ForEachRun(mask, [&](off_t start, off_t length) { return LockBytes(fd_, F_RDLCK, start, length, false); });
  }

  int fd_ = -1;
  std::string folder_;
  std::string path_;
};

// Whether the file behind `fd` has lost all its names.
bool FileGone(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && st.st_nlink == 0;
}

// ---------------------------------------------------------------------------
// Attribute table

std::u16string AttributeKey(const std::string& host) {
  const std::string root = MachineRoot() + "/";
  if (host.compare(0, root.size(), root) == 0) return Utf8ToUtf16(std::string_view(host).substr(root.size()));
  return Utf8ToUtf16(host);
}

// Read without creating its folder: a root without the folder has no table.
std::string AttributeTablePath() { return MachineRoot() + "/objects/files/attributes"; }

ValueMap LoadAttributes() { return LoadValueFile(AttributeTablePath()); }

DWORD DefaultAttributes(bool directory) { return directory ? 0 : FILE_ATTRIBUTE_ARCHIVE; }

// The stored attributes of an existing entry (without DIRECTORY).
DWORD StoredAttributes(const ValueMap& table, const std::string& host, const FileInfo& info) {
  const StoredValue* value = table.Find(AttributeKey(host));
  if (value != nullptr && value->type == kRegBinary && value->data.size() == 12) {
    uint32_t attributes = 0;
    uint64_t inode = 0;
    for (int i = 0; i < 4; ++i) attributes |= static_cast<uint32_t>(value->data[i]) << (8 * i);
    for (int i = 0; i < 8; ++i) inode |= static_cast<uint64_t>(value->data[4 + i]) << (8 * i);
    if (inode == info.id.inode) return attributes & kStorableAttributes;
  }
  return DefaultAttributes(info.directory);
}

bool IsSymbolicLink(const std::string& host) {
  struct stat st {};
  return lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

DWORD ReportedAttributes(DWORD stored, bool directory) {
  DWORD attributes = stored & kStorableAttributes;
  if (directory) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// Edits the table under its lock; the edit says whether it changed it.
void EditAttributes(const std::function<bool(ValueMap&)>& edit) {
  const std::string folder = StateFolder("objects/files");
  FileLock lock(folder + "/attributes.lock");
  if (!lock.held()) return;
  ValueMap table = LoadValueFile(folder + "/attributes");
  if (edit(table)) SaveValueFile(folder + "/attributes", table);
}

void SetAttributeEntry(ValueMap& table, const std::u16string& key, DWORD attributes, uint64_t inode) {
  uint8_t data[12];
  for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(attributes >> (8 * i));
  for (int i = 0; i < 8; ++i) data[4 + i] = static_cast<uint8_t>(inode >> (8 * i));
  table.Set(key, kRegBinary, data, sizeof data);
}

void StoreAttributes(const std::string& host, const FileInfo& info, DWORD attributes) {
  attributes &= kStorableAttributes;
  const std::u16string key = AttributeKey(host);
  EditAttributes([&](ValueMap& table) {
    if (attributes == DefaultAttributes(info.directory)) return table.Erase(key);
    SetAttributeEntry(table, key, attributes, info.id.inode);
    return true;
  });
}

bool IsKeyOrBelow(std::u16string_view name, std::u16string_view key) {
  if (name.size() < key.size() || !EqualsNoCase(name.substr(0, key.size()), key)) return false;
  return name.size() == key.size() || name[key.size()] == u'/';
}

void ForgetAttributes(const std::string& host, bool with_children) {
  const std::u16string key = AttributeKey(host);
  EditAttributes([&](ValueMap& table) {
    if (!with_children) return table.Erase(key);
    std::vector<std::u16string> doomed;
    for (const auto& value : table.values()) {
      if (IsKeyOrBelow(value.name, key)) doomed.push_back(value.name);
    }
    for (const auto& name : doomed) table.Erase(name);
    return !doomed.empty();
  });
}

// Moves the entry of a renamed file or folder (and those below a folder) to
// the new name; an entry of a replaced target goes away.
void MoveAttributes(const std::string& from, const std::string& to) {
  const std::u16string from_key = AttributeKey(from);
  const std::u16string to_key = AttributeKey(to);
  EditAttributes([&](ValueMap& table) {
    std::vector<StoredValue> moved;
    for (const auto& value : table.values()) {
      if (IsKeyOrBelow(value.name, from_key)) moved.push_back(value);
    }
    bool changed = table.Erase(to_key);
    for (auto& value : moved) {
      table.Erase(value.name);
      value.name = to_key + value.name.substr(from_key.size());
    }
    for (const auto& value : moved) table.Set(value.name, value.type, value.data.data(), value.data.size());
    return changed || !moved.empty();
  });
}

// ---------------------------------------------------------------------------
// File objects

bool ReadAccess(DWORD access) { return (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0; }

bool WriteAccess(DWORD access) {
  return (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

uint32_t SharingRights(DWORD access) {
  uint32_t rights = 0;
  if ((access & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA | FILE_EXECUTE)) != 0) {
    rights |= kRightRead;
  }
  if (WriteAccess(access)) rights |= kRightWrite;
  if ((access & (GENERIC_ALL | kDeleteAccess)) != 0) rights |= kRightDelete;
  return rights;
}

// What a file handle was opened on: a file, or (without data access) a
// folder or a link itself.
enum class OpenedEntry : uint8_t { kFile, kFolder, kLink };

class FileObject final : public KernelObject {
 public:
  ~FileObject() override {
    if (share.held()) share.Close(FileGone(fd));
    if (fd >= 0) close(fd);
  }

  int fd = -1;
  OpenedEntry entry = OpenedEntry::kFile;
  std::string host;  // the path it was opened by
  DWORD access = 0;
  bool can_read = false;
  bool can_write = false;
  FileId id;
  ShareLock share;  // the marks of an open with read, write or delete rights
  // A last-write time set through this handle stays as set: later writes
  // through the handle do not move it (as on Windows).
  bool write_time_fixed = false;
  timespec fixed_write_time{};

  void KeepFixedWriteTime() const {
    if (!write_time_fixed) return;
    timespec times[2] = {{0, UTIME_OMIT}, fixed_write_time};
    futimens(fd, times);
  }
};

FileObject* LookupFile(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  return LookupHandle<FileObject>(handle);
}

}  // namespace

void RekeyCopiedAttributes(const std::string& from, const std::string& to) {
  const std::string table_path = to + "/objects/files/attributes";
  const ValueMap table = LoadValueFile(table_path);
  if (table.empty()) return;
  ValueMap copied;
  for (const StoredValue& value : table.values()) {
    // Entries of paths outside the root name the same files in the copy.
    if (value.type != kRegBinary || value.data.size() != 12 || value.name.empty() || value.name[0] == u'/') {
      copied.Set(value.name, value.type, value.data.data(), value.data.size());
      continue;
    }
    uint32_t attributes = 0;
    uint64_t inode = 0;
    for (int i = 0; i < 4; ++i) attributes |= static_cast<uint32_t>(value.data[i]) << (8 * i);
    for (int i = 0; i < 8; ++i) inode |= static_cast<uint64_t>(value.data[4 + i]) << (8 * i);
    // An entry that no longer held for the original's file holds for none.
    const std::string relative = Utf16ToUtf8(value.name);
    FileInfo original;
    FileInfo copy;
    const bool held = StatPath(from + "/" + relative, original) && original.id.inode == inode;
    SetAttributeEntry(copied, value.name, attributes,
                      held && StatPath(to + "/" + relative, copy) ? copy.id.inode : 0);
  }
  SaveValueFile(table_path, copied);
}

int FileHandleDescriptor(HANDLE handle, DWORD* access) {
  FileObject* object = LookupFile(handle);
  if (object == nullptr) return -1;
  if (access != nullptr) *access = object->access;
  return object->fd;
}

namespace {

struct OpenOutcome {
  std::unique_ptr<FileObject> file;
  DWORD error = ERROR_SUCCESS;
  bool existed = false;
  bool retry = false;  // the entry changed while it was opened: look again
};

OpenOutcome OpenFailure(DWORD error) {
  OpenOutcome outcome;
  outcome.error = error;
  return outcome;
}

// Opens a folder or a link as itself: a handle without data access whose
// descriptor refers to the entry (O_PATH), so nothing is read or written.
// A link is never followed; a folder is reached through links only when
// `follow` allows it.
OpenOutcome OpenEntryItself(const std::string& host, OpenedEntry entry, DWORD access, DWORD disposition,
                            bool follow) {
  if (disposition == CREATE_NEW) return OpenFailure(ERROR_FILE_EXISTS);
  if (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS) return OpenFailure(ERROR_ACCESS_DENIED);
  const bool writes = (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
  if (writes) return OpenFailure(ERROR_ACCESS_DENIED);
  int flags = O_PATH | O_CLOEXEC;
  if (entry == OpenedEntry::kLink || !follow) flags |= O_NOFOLLOW;
  if (entry == OpenedEntry::kFolder) flags |= O_DIRECTORY;
  const int fd = open(host.c_str(), flags);
  if (fd < 0) {
    // Gone, or no longer a folder: the caller looks again.
    if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) {
      OpenOutcome outcome;
      outcome.retry = true;
      return outcome;
    }
    return OpenFailure(ErrnoToError(errno));
  }
  auto file = std::make_unique<FileObject>();
  file->fd = fd;
  FileInfo opened;
  const bool expected = StatFd(fd, opened) && (entry == OpenedEntry::kFolder ? opened.directory : opened.link);
  if (!expected) {
    OpenOutcome outcome;
    outcome.retry = true;
    return outcome;
  }
  file->entry = entry;
  file->host = host;
  file->access = access;
  file->id = opened.id;
  OpenOutcome outcome;
  outcome.file = std::move(file);
  outcome.existed = true;
  return outcome;
}

// Opens or creates a host file with Windows semantics.
OpenOutcome OpenHostFile(const std::string& host, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return OpenFailure(ERROR_INVALID_PARAMETER);
  if ((share & ~kShareMask) != 0) return OpenFailure(ERROR_INVALID_PARAMETER);
  const bool can_read = ReadAccess(access);
  const bool can_write = WriteAccess(access);
  const uint32_t rights = SharingRights(access);
  if (disposition == TRUNCATE_EXISTING && !can_write) return OpenFailure(ERROR_INVALID_PARAMETER);
  const bool overwrites = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;

  int mode = O_RDONLY;
  if (can_write || overwrites) mode = can_read || overwrites ? O_RDWR : O_WRONLY;
  // Without following a link at the end of the path, a link that replaces
  // the file between the look and the open makes the open fail (ELOOP), and
  // the next attempt finds the link.
  const bool link_itself = (flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
  const bool folders = (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0;
  // O_NONBLOCK keeps a FIFO placed in the root from blocking the open; it
  // is cleared once the file is known to be a regular file.
  const int open_flags = mode | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (link_itself ? O_NOFOLLOW : 0);

  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = -1;
    bool existed = false;
    bool created = false;
    FileInfo info;
    int error = 0;
    if (link_itself && IsSymbolicLink(host)) {
      OpenOutcome outcome = OpenEntryItself(host, OpenedEntry::kLink, access, disposition, false);
      if (outcome.retry) continue;
      return outcome;
    }
    if (StatPath(host, info, &error)) {
      if (info.directory && folders) {
        OpenOutcome outcome = OpenEntryItself(host, OpenedEntry::kFolder, access, disposition, !link_itself);
        if (outcome.retry) continue;
        return outcome;
      }
      if (info.directory || IsDriveRoot(host)) {
        return OpenFailure(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      }
      if (disposition == CREATE_NEW) return OpenFailure(ERROR_FILE_EXISTS);
      const DWORD stored = StoredAttributes(LoadAttributes(), host, info);
      if ((stored & FILE_ATTRIBUTE_READONLY) != 0 && (can_write || overwrites || (rights & kRightDelete) != 0)) {
        return OpenFailure(ERROR_ACCESS_DENIED);
      }
      // Overwriting a hidden or system file must name those attributes.
      if (disposition == CREATE_ALWAYS &&
          (stored & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) & ~flags) != 0) {
        return OpenFailure(ERROR_ACCESS_DENIED);
      }
      fd = open(host.c_str(), open_flags);
      if (fd < 0) {
        if (errno == ENOENT) continue;  // removed meanwhile: look again
        if (errno == ELOOP && link_itself) continue;  // replaced by a link meanwhile
        return OpenFailure(ErrnoToError(errno));
      }
      existed = true;
    } else {
      if (error != ENOENT) return OpenFailure(error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrnoToError(error));
      if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) return OpenFailure(MissingError(host));
      if (IsDriveRoot(host) || !IsFolder(ParentOf(host))) return OpenFailure(ERROR_PATH_NOT_FOUND);
      fd = open(host.c_str(), open_flags | O_CREAT | O_EXCL, 0666);
      if (fd < 0) {
        if (errno == EEXIST) {
          if (disposition == CREATE_NEW) return OpenFailure(ERROR_FILE_EXISTS);
          continue;  // created meanwhile: open it as an existing file
        }
        return OpenFailure(ErrnoToError(errno));
      }
      created = true;
    }

    auto file = std::make_unique<FileObject>();
    file->fd = fd;
    file->host = host;
    file->access = access;
    file->can_read = can_read;
    file->can_write = can_write;
    FileInfo opened;
    if (!StatFd(fd, opened) || !opened.regular) return OpenFailure(ERROR_ACCESS_DENIED);
    // O_NONBLOCK is the only flag F_SETFL changes that the open set.
    fcntl(fd, F_SETFL, 0);
    file->id = opened.id;

    const bool truncate = existed && overwrites;
    const bool marks = (rights & kShareMask) != 0;
    if (marks || truncate) {
      if (DWORD failure = file->share.Open(ShareFolder(), opened.id); failure != ERROR_SUCCESS) {
        return OpenFailure(failure);
      }
      // Deleted between the open and the guard: the path names another
      // file now, or none.
      if (FileGone(fd)) continue;
      if (file->share.Conflicts(rights, share)) return OpenFailure(ERROR_SHARING_VIOLATION);
      if (truncate && opened.size > 0) {
        if (file->share.OthersMapped()) return OpenFailure(ERROR_USER_MAPPED_FILE);
        if (ftruncate(fd, 0) != 0) return OpenFailure(ErrnoToError(errno));
      }
      if (!marks) {
        file->share.Close(false);
      } else if (file->share.Mark(rights, share)) {
        file->share.EndGuard();
      } else {
        return OpenFailure(errno == ENOLCK ? ERROR_NOT_ENOUGH_MEMORY : ERROR_SHARING_VIOLATION);
      }
    }

    // A new or overwritten file takes the requested attributes and ARCHIVE.
    if (created || (existed && disposition == CREATE_ALWAYS)) {
      StoreAttributes(host, opened, (flags & kStorableAttributes) | FILE_ATTRIBUTE_ARCHIVE);
    }

    OpenOutcome outcome;
    outcome.file = std::move(file);
    outcome.existed = existed;
    return outcome;
  }
  return OpenFailure(ERROR_SHARING_VIOLATION);
}

// ---------------------------------------------------------------------------
// Find

class FindObject final : public KernelObject {
 public:
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

enum class PatternKind : uint8_t { Literal, Star, DosStar, DosQm, DosDot };

struct PatternToken {
  PatternKind kind;
  char16_t c;
};

// DOS wildcard rules: "*.*" matches every name; "*" before a "." cannot
// run past the last dot of the name; "?" matches one character but none at
// a dot or the end of the name; a "." before a wildcard or at the end also
// matches the end of the name ("name.*" finds "name").
std::vector<PatternToken> CompilePattern(std::u16string_view pattern) {
  if (pattern == u"*.*") pattern = u"*";
  std::vector<PatternToken> tokens;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    const char16_t next = i + 1 < pattern.size() ? pattern[i + 1] : u'\0';
    if (c == u'*') {
      tokens.push_back({next == u'.' ? PatternKind::DosStar : PatternKind::Star, 0});
    } else if (c == u'?') {
      tokens.push_back({PatternKind::DosQm, 0});
    } else if (c == u'.' && (next == u'?' || next == u'*' || i + 1 == pattern.size())) {
      tokens.push_back({PatternKind::DosDot, 0});
    } else {
      tokens.push_back({PatternKind::Literal, FoldCase(c)});
    }
  }
  return tokens;
}

bool MatchPattern(const std::vector<PatternToken>& tokens, std::u16string_view name) {
  const size_t t_count = tokens.size();
  const size_t n_count = name.size();
  const size_t last_dot = name.rfind(u'.');
  // match[t][n]: tokens from t on match the name from n on.
  std::vector<uint8_t> match((t_count + 1) * (n_count + 1), 0);
  auto at = [&](size_t t, size_t n) -> uint8_t& { return match[t * (n_count + 1) + n]; };
  at(t_count, n_count) = 1;
  for (size_t t = t_count; t-- > 0;) {
    for (size_t n = n_count + 1; n-- > 0;) {
      const bool more = n < n_count;
      const char16_t c = more ? name[n] : u'\0';
      bool result = false;
      switch (tokens[t].kind) {
        case PatternKind::Literal:
          result = more && FoldCase(c) == tokens[t].c && at(t + 1, n + 1);
          break;
        case PatternKind::Star:
          result = at(t + 1, n) || (more && at(t, n + 1));
          break;
        case PatternKind::DosStar:
          result = at(t + 1, n) || (more && n != last_dot && at(t, n + 1));
          break;
        case PatternKind::DosQm:
          result = more && c != u'.' ? at(t + 1, n + 1) : at(t + 1, n);
          break;
        case PatternKind::DosDot:
          result = more ? (c == u'.' && at(t + 1, n + 1)) : at(t + 1, n);
          break;
      }
      at(t, n) = result ? 1 : 0;
    }
  }
  return at(0, 0) != 0;
}

void FillFindData(WIN32_FIND_DATAW& data, std::u16string_view name, const FileInfo& info, DWORD attributes) {
  std::memset(&data, 0, sizeof data);
  data.dwFileAttributes = attributes;
  data.ftCreationTime = info.creation;
  data.ftLastAccessTime = info.access;
  data.ftLastWriteTime = info.write;
  data.nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(info.size & 0xFFFFFFFF);
  const size_t length = std::min<size_t>(name.size(), MAX_PATH - 1);
  std::copy_n(name.data(), length, data.cFileName);
}

// ---------------------------------------------------------------------------
// Mappings and views

class MappingObject final : public KernelObject {
 public:
  ~MappingObject() override {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  uint64_t size = 0;
  FileId id;
  std::string share_folder;
};

// A view marks the file's lock file as mapped while it lives and keeps a
// descriptor of the file, to tell at its end whether the file still has a
// name.
struct View {
  size_t length = 0;
  ShareLock lock;
  int fd = -1;
};

std::mutex& ViewMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<const void*, View>& Views() {
  static auto* views = new std::map<const void*, View>();
  return *views;
}

}  // namespace
}  // namespace standin

using namespace standin;

extern "C" {

HANDLE CreateFileW(LPCWSTR file_name, DWORD desired_access, DWORD share_mode, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD creation_disposition, DWORD flags_and_attributes, HANDLE /*template_file*/) {
  std::string host;
  if (!MapPath(file_name, host)) return INVALID_HANDLE_VALUE;
  OpenOutcome outcome =
      OpenHostFile(host, desired_access, share_mode, creation_disposition, flags_and_attributes);
  if (!outcome.file) {
    SetLastError(outcome.error);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = RegisterHandle(std::move(outcome.file));
  if (handle == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  const bool reports_existing = creation_disposition == CREATE_ALWAYS || creation_disposition == OPEN_ALWAYS;
  SetLastError(outcome.existed && reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read, LPOVERLAPPED overlapped) {
  if (bytes_read != nullptr) *bytes_read = 0;
  FileObject* object = LookupFile(file);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (!object->can_read) return Fail(ERROR_ACCESS_DENIED);
  if (buffer == nullptr && bytes_to_read > 0) return Fail(ERROR_INVALID_PARAMETER);
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  const bool at_offset = overlapped != nullptr;
  const uint64_t offset = at_offset ? (static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset : 0;
  if (at_offset && offset > static_cast<uint64_t>(INT64_MAX) - bytes_to_read) return Fail(ERROR_INVALID_PARAMETER);
  while (done < bytes_to_read) {
    ssize_t n = at_offset ? pread(object->fd, out + done, bytes_to_read - done, static_cast<off_t>(offset + done))
                          : read(object->fd, out + done, bytes_to_read - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(ErrnoToError(errno));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (bytes_read != nullptr) *bytes_read = static_cast<DWORD>(done);
  if (at_offset) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = done;
    lseek(object->fd, static_cast<off_t>(offset + done), SEEK_SET);
    if (done == 0 && bytes_to_read > 0) return Fail(ERROR_HANDLE_EOF);
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written, LPOVERLAPPED overlapped) {
  if (bytes_written != nullptr) *bytes_written = 0;
  FileObject* object = LookupFile(file);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (!object->can_write) return Fail(ERROR_ACCESS_DENIED);
  if (buffer == nullptr && bytes_to_write > 0) return Fail(ERROR_INVALID_PARAMETER);
  const auto* in = static_cast<const char*>(buffer);
  size_t done = 0;
  const bool at_offset = overlapped != nullptr;
  const uint64_t offset = at_offset ? (static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset : 0;
  if (at_offset && offset > static_cast<uint64_t>(INT64_MAX) - bytes_to_write) return Fail(ERROR_INVALID_PARAMETER);
  while (done < bytes_to_write) {
    ssize_t n = at_offset ? pwrite(object->fd, in + done, bytes_to_write - done, static_cast<off_t>(offset + done))
                          : write(object->fd, in + done, bytes_to_write - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (bytes_written != nullptr) *bytes_written = static_cast<DWORD>(done);
      return Fail(ErrnoToError(errno));
    }
    done += static_cast<size_t>(n);
  }
  if (bytes_written != nullptr) *bytes_written = static_cast<DWORD>(done);
  if (at_offset) {
    overlapped->Internal = 0;
    overlapped->InternalHigh = done;
    lseek(object->fd, static_cast<off_t>(offset + done), SEEK_SET);
  }
  if (done > 0) object->KeepFixedWriteTime();
  return TRUE;
}

}  // extern "C"

namespace {

// The position a pointer move leads to, or the Win32 error that refuses it.
DWORD TargetPosition(FileObject* object, int64_t distance, DWORD method, int64_t& target) {
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    off_t current = lseek(object->fd, 0, SEEK_CUR);
    if (current < 0) return ErrnoToError(errno);
    base = current;
  } else if (method == FILE_END) {
    FileInfo info;
    if (!StatFd(object->fd, info)) return ERROR_INVALID_HANDLE;
    base = static_cast<int64_t>(info.size);
  } else if (method != FILE_BEGIN) {
    return ERROR_INVALID_PARAMETER;
  }
  if (distance > 0 && base > INT64_MAX - distance) return ERROR_INVALID_PARAMETER;
  target = base + distance;
  return target < 0 ? ERROR_NEGATIVE_SEEK : ERROR_SUCCESS;
}

DWORD SeekTo(FileObject* object, int64_t position) {
  return lseek(object->fd, static_cast<off_t>(position), SEEK_SET) < 0 ? ErrnoToError(errno) : ERROR_SUCCESS;
}

}  // namespace

extern "C" {

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distance_high, DWORD method) {
  FileObject* object = LookupFile(file);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  int64_t move = distance;
  if (distance_high != nullptr) {
    move = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distance_high)) << 32) |
                                static_cast<uint32_t>(distance));
  }
  int64_t position = 0;
  DWORD error = TargetPosition(object, move, method, position);
  // Without a high part the new position must fit in 32 bits.
  if (error == ERROR_SUCCESS && distance_high == nullptr && position > static_cast<int64_t>(UINT32_MAX)) {
    error = ERROR_INVALID_PARAMETER;
  }
  if (error == ERROR_SUCCESS) error = SeekTo(object, position);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_SET_FILE_POINTER;
  }
  if (distance_high != nullptr) *distance_high = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(static_cast<uint64_t>(position) & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER new_position, DWORD method) {
  FileObject* object = LookupFile(file);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  int64_t position = 0;
  DWORD error = TargetPosition(object, distance.QuadPart, method, position);
  if (error == ERROR_SUCCESS) error = SeekTo(object, position);
  if (error != ERROR_SUCCESS) return Fail(error);
  if (new_position != nullptr) new_position->QuadPart = position;
  return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
  FileObject* object = LookupFile(file);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (!object->can_write) return Fail(ERROR_ACCESS_DENIED);
  off_t position = lseek(object->fd, 0, SEEK_CUR);
  if (position < 0) return Fail(ErrnoToError(errno));
  FileInfo info;
  if (!StatFd(object->fd, info)) return Fail(ERROR_INVALID_HANDLE);
  if (static_cast<uint64_t>(position) < info.size) {
    // A file with a mapped view anywhere cannot shrink under that view.
    ShareLock guard;
    const std::string folder = object->share.held() ? object->share.folder() : ShareFolder();
    if (DWORD error = guard.Open(folder, object->id); error != ERROR_SUCCESS) return Fail(error);
    if (guard.OthersMapped()) return Fail(ERROR_USER_MAPPED_FILE);
    if (ftruncate(object->fd, position) != 0) return Fail(ErrnoToError(errno));
  } else if (static_cast<uint64_t>(position) > info.size) {
    if (ftruncate(object->fd, position) != 0) return Fail(ErrnoToError(errno));
  }
  object->KeepFixedWriteTime();
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD size_high) {
  FileObject* object = LookupFile(file);
  FileInfo info;
  if (object == nullptr || !StatFd(object->fd, info)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  if (size_high != nullptr) *size_high = static_cast<DWORD>(info.size >> 32);
  const auto low = static_cast<DWORD>(info.size & 0xFFFFFFFF);
  if (low == INVALID_FILE_SIZE) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  FileObject* object = LookupFile(file);
  FileInfo info;
  if (object == nullptr || !StatFd(object->fd, info)) return Fail(ERROR_INVALID_HANDLE);
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  size->QuadPart = static_cast<LONGLONG>(info.size);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  FileObject* object = LookupFile(file);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (!object->can_write) return Fail(ERROR_ACCESS_DENIED);
  if (fsync(object->fd) != 0 && errno != EINVAL && errno != EROFS) return Fail(ErrnoToError(errno));
  return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation_time, FILETIME* last_access_time, FILETIME* last_write_time) {
  FileObject* object = LookupFile(file);
  FileInfo info;
  if (object == nullptr || !StatFd(object->fd, info)) return Fail(ERROR_INVALID_HANDLE);
  if (creation_time != nullptr) *creation_time = info.creation;
  if (last_access_time != nullptr) *last_access_time = info.access;
  if (last_write_time != nullptr) *last_write_time = info.write;
  return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* creation_time, const FILETIME* last_access_time,
                 const FILETIME* last_write_time) {
  FileObject* object = LookupFile(file);
  if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (!object->can_write && (object->access & FILE_WRITE_ATTRIBUTES) == 0) return Fail(ERROR_ACCESS_DENIED);
  timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  timespec unused{};
  if (!KeepsTime(creation_time) && !ToTimespec(*creation_time, unused)) return Fail(ERROR_INVALID_PARAMETER);
  if (!KeepsTime(last_access_time) && !ToTimespec(*last_access_time, times[0])) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (!KeepsTime(last_write_time) && !ToTimespec(*last_write_time, times[1])) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (times[0].tv_nsec == UTIME_OMIT && times[1].tv_nsec == UTIME_OMIT) return TRUE;
  if (futimens(object->fd, times) != 0) return Fail(ErrnoToError(errno));
  if (times[1].tv_nsec != UTIME_OMIT) {
    object->write_time_fixed = true;
    object->fixed_write_time = times[1];
  }
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
  FileObject* object = LookupFile(file);
  FileInfo info;
  if (object == nullptr || !StatFd(object->fd, info)) return Fail(ERROR_INVALID_HANDLE);
  if (information == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  DWORD attributes = ReportedAttributes(StoredAttributes(LoadAttributes(), object->host, info), info.directory);
  if (object->entry == OpenedEntry::kLink) {
    attributes = (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_REPARSE_POINT;
  }
  *information = BY_HANDLE_FILE_INFORMATION{};
  information->dwFileAttributes = attributes;
  information->ftCreationTime = info.creation;
  information->ftLastAccessTime = info.access;
  information->ftLastWriteTime = info.write;
  information->dwVolumeSerialNumber = static_cast<DWORD>(info.id.device ^ (info.id.device >> 32));
  information->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(info.size & 0xFFFFFFFF);
  information->nNumberOfLinks = info.links;
  information->nFileIndexHigh = static_cast<DWORD>(info.id.inode >> 32);
  information->nFileIndexLow = static_cast<DWORD>(info.id.inode & 0xFFFFFFFF);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR file_name) {
  std::string host;
  if (!MapPath(file_name, host)) return INVALID_FILE_ATTRIBUTES;
  FileInfo info;
  int error = 0;
  if (!StatPath(host, info, &error)) {
    SetLastError(error == ENOENT ? MissingError(host) : ErrnoToError(error));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD reported = ReportedAttributes(StoredAttributes(LoadAttributes(), host, info), info.directory);
  if (IsSymbolicLink(host)) reported = (reported & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_REPARSE_POINT;
  return reported;
}

BOOL SetFileAttributesW(LPCWSTR file_name, DWORD attributes) {
  std::string host;
  if (!MapPath(file_name, host)) return FALSE;
  FileInfo info;
  int error = 0;
  if (!StatPath(host, info, &error)) return Fail(error == ENOENT ? MissingError(host) : ErrnoToError(error));
  if (IsDriveRoot(host)) return Fail(ERROR_ACCESS_DENIED);
  StoreAttributes(host, info, attributes & kStorableAttributes);
  return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR file_name, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (level != GetFileExInfoStandard || information == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string host;
  if (!MapPath(file_name, host)) return FALSE;
  FileInfo info;
  int error = 0;
  if (!StatPath(host, info, &error)) return Fail(error == ENOENT ? MissingError(host) : ErrnoToError(error));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  data.dwFileAttributes = ReportedAttributes(StoredAttributes(LoadAttributes(), host, info), info.directory);
  data.ftCreationTime = info.creation;
  data.ftLastAccessTime = info.access;
  data.ftLastWriteTime = info.write;
  data.nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(info.size & 0xFFFFFFFF);
  std::memcpy(information, &data, sizeof data);
  return TRUE;
}

BOOL CopyFileW(LPCWSTR existing_file, LPCWSTR new_file, BOOL fail_if_exists) {
  std::string source_host;
  std::string target_host;
  if (!MapPath(existing_file, source_host) || !MapPath(new_file, target_host)) return FALSE;
  FileInfo source_info;
  int error = 0;
  if (!StatPath(source_host, source_info, &error)) {
    return Fail(error == ENOENT ? MissingError(source_host) : ErrnoToError(error));
  }
  if (source_info.directory) return Fail(ERROR_ACCESS_DENIED);

  OpenOutcome source = OpenHostFile(source_host, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
  if (!source.file) return Fail(source.error);
  if (!StatFd(source.file->fd, source_info)) return Fail(ERROR_ACCESS_DENIED);
  const DWORD attributes = StoredAttributes(LoadAttributes(), source_host, source_info);

  OpenOutcome target =
      OpenHostFile(target_host, GENERIC_WRITE, 0, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS, attributes);
  if (!target.file) return Fail(target.error);

  std::vector<char> buffer(1 << 16);
  uint64_t offset = 0;
  DWORD failure = ERROR_SUCCESS;
  for (;;) {
    ssize_t n = pread(source.file->fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = ErrnoToError(errno);
      break;
    }
    if (n == 0) break;
    size_t written = 0;
    while (written < static_cast<size_t>(n)) {
      ssize_t w = write(target.file->fd, buffer.data() + written, static_cast<size_t>(n) - written);
      if (w < 0) {
        if (errno == EINTR) continue;
        failure = ErrnoToError(errno);
        break;
      }
      written += static_cast<size_t>(w);
    }
    if (failure != ERROR_SUCCESS) break;
    offset += static_cast<uint64_t>(n);
  }
  if (failure != ERROR_SUCCESS) {
    // Unlinked before the handle closes, so that its lock file goes too.
    unlink(target_host.c_str());
    target.file.reset();
    ForgetAttributes(target_host, false);
    return Fail(failure);
  }
  // The copy keeps the source's last-write time and attributes.
  timespec times[2] = {{0, UTIME_OMIT}, source_info.write_time};
  futimens(target.file->fd, times);
  FileInfo target_info;
  if (StatFd(target.file->fd, target_info)) StoreAttributes(target_host, target_info, attributes);
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR existing_file, LPCWSTR new_file, DWORD flags) {
  if (new_file == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string source_host;
  std::string mapped_target;
  if (!MapPath(existing_file, source_host) || !MapPath(new_file, mapped_target)) return FALSE;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string target_host = mapped_target;
    FileInfo source_info;
    int error = 0;
    if (!StatPath(source_host, source_info, &error)) {
      return Fail(error == ENOENT ? MissingError(source_host) : ErrnoToError(error));
    }
    if (IsDriveRoot(source_host) || IsDriveRoot(target_host)) return Fail(ERROR_ACCESS_DENIED);

    bool target_exists = false;
    FileInfo target_info;
    if (target_host == source_host) {
      // Same entry: a rename that changes only the case of the last name.
      std::u16string_view path = WindowsPathView(new_file);
      size_t slash = path.find_last_of(u"\\/");
      std::u16string last(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
      while (!last.empty() && (last.back() == u'.' || last.back() == u' ')) last.pop_back();
      if (last.empty()) return Fail(ERROR_INVALID_NAME);
      target_host = ParentOf(source_host) + "/" + Utf16ToUtf8(last);
      if (target_host == source_host) return TRUE;
    } else if (StatPath(target_host, target_info, &error)) {
      target_exists = true;
      if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return Fail(ERROR_ALREADY_EXISTS);
      if (target_info.directory || source_info.directory) return Fail(ERROR_ACCESS_DENIED);
      if ((StoredAttributes(LoadAttributes(), target_host, target_info) & FILE_ATTRIBUTE_READONLY) != 0) {
        return Fail(ERROR_ACCESS_DENIED);
      }
    } else if (error != ENOENT && error != ENOTDIR) {
      return Fail(ErrnoToError(error));
    } else if (!IsFolder(ParentOf(target_host))) {
      return Fail(ERROR_PATH_NOT_FOUND);
    }
    if (source_info.directory && target_host.compare(0, source_host.size() + 1, source_host + "/") == 0) {
      return Fail(ERROR_ACCESS_DENIED);  // a folder cannot move into itself
    }

    // Renaming needs delete access to the source and to a replaced target.
    // Both guards are taken in the order of the files' ids, so that two
    // renames between the same two files never wait for each other.
    const bool check_source = !source_info.directory;
    const bool check_target = target_exists && !(target_info.id == source_info.id);
    const bool target_first = check_target && (target_info.id.device < source_info.id.device ||
                                               (target_info.id.device == source_info.id.device &&
                                                target_info.id.inode < source_info.id.inode));
    const std::string folder = ShareFolder();
    ShareLock source_lock;
    ShareLock target_lock;
    DWORD failure = ERROR_SUCCESS;
    if (target_first) failure = target_lock.Open(folder, target_info.id);
    if (failure == ERROR_SUCCESS && check_source) failure = source_lock.Open(folder, source_info.id);
    if (failure == ERROR_SUCCESS && check_target && !target_first) failure = target_lock.Open(folder, target_info.id);
    if (failure != ERROR_SUCCESS) return Fail(failure);
    // The names must still lead to the files whose guards are held.
    FileInfo now;
    if (check_source && (!StatPath(source_host, now) || !(now.id == source_info.id))) continue;
    if (check_target && (!StatPath(target_host, now) || !(now.id == target_info.id))) continue;
    const bool target_loses_last_name = check_target && now.links <= 1;
    if (check_source && source_lock.Conflicts(kRightDelete, kShareMask)) return Fail(ERROR_SHARING_VIOLATION);
    if (check_target && target_lock.Conflicts(kRightDelete, kShareMask)) return Fail(ERROR_SHARING_VIOLATION);
    int rc = -1;
    if (target_exists) {
      rc = rename(source_host.c_str(), target_host.c_str());
    } else {
      rc = renameat2(AT_FDCWD, source_host.c_str(), AT_FDCWD, target_host.c_str(), RENAME_NOREPLACE);
      if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) rc = rename(source_host.c_str(), target_host.c_str());
    }
    if (rc != 0) {
      const int reason = errno;
      if (reason == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
      if (reason == ENOENT) return Fail(MissingError(source_host));
      return Fail(ErrnoToError(reason));
    }
    target_lock.Close(target_loses_last_name);
    source_lock.Close(false);
    MoveAttributes(source_host, target_host);
    ForgetMappedFolders();
    return TRUE;
  }
  return Fail(ERROR_SHARING_VIOLATION);
}

BOOL MoveFileW(LPCWSTR existing_file, LPCWSTR new_file) {
  return MoveFileExW(existing_file, new_file, MOVEFILE_COPY_ALLOWED);
}

BOOL DeleteFileW(LPCWSTR file_name) {
  std::string host;
  if (!MapPath(file_name, host)) return FALSE;
  for (int attempt = 0; attempt < 8; ++attempt) {
    FileInfo info;
    int error = 0;
    if (!StatPath(host, info, &error)) return Fail(error == ENOENT ? MissingError(host) : ErrnoToError(error));
    if (info.directory || IsDriveRoot(host)) return Fail(ERROR_ACCESS_DENIED);
    if ((StoredAttributes(LoadAttributes(), host, info) & FILE_ATTRIBUTE_READONLY) != 0) {
      return Fail(ERROR_ACCESS_DENIED);
    }
    ShareLock lock;
    if (DWORD failure = lock.Open(ShareFolder(), info.id); failure != ERROR_SUCCESS) return Fail(failure);
    // The name must still lead to the file whose guard is held.
    FileInfo now;
    if (!StatPath(host, now) || !(now.id == info.id)) continue;
    if (lock.Conflicts(kRightDelete, kShareMask)) return Fail(ERROR_SHARING_VIOLATION);
    if (unlink(host.c_str()) != 0) {
      const int failure = errno;
      return Fail(failure == ENOENT ? MissingError(host) : ErrnoToError(failure));
    }
    lock.Close(now.links <= 1);
    ForgetAttributes(host, false);
    return TRUE;
  }
  return Fail(ERROR_SHARING_VIOLATION);
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES /*security*/) {
  std::string host;
  if (!MapPath(path, host)) return FALSE;
  if (IsDriveRoot(host)) return Fail(IsFolder(host) ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND);
  if (mkdir(host.c_str(), 0777) != 0) {
    const int failure = errno;
    if (failure == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    if (failure == ENOENT || failure == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
    return Fail(ErrnoToError(failure));
  }
  ForgetAttributes(host, true);
  ForgetMappedFolders();
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  std::string host;
  if (!MapPath(path, host)) return FALSE;
  FileInfo info;
  int error = 0;
  if (!StatPath(host, info, &error)) return Fail(error == ENOENT ? MissingError(host) : ErrnoToError(error));
  if (!info.directory) return Fail(ERROR_DIRECTORY);
  if (IsDriveRoot(host)) return Fail(ERROR_ACCESS_DENIED);
  if ((StoredAttributes(LoadAttributes(), host, info) & FILE_ATTRIBUTE_READONLY) != 0) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  if (rmdir(host.c_str()) != 0) {
    const int failure = errno;
    if (failure == ENOTEMPTY || failure == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    return Fail(failure == ENOENT ? MissingError(host) : ErrnoToError(failure));
  }
  ForgetAttributes(host, true);
  ForgetMappedFolders();
  return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR file_name, LPWIN32_FIND_DATAW find_data) {
  if (file_name == nullptr || find_data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::u16string_view path = WindowsPathView(file_name);
  std::u16string folder;
  std::u16string pattern;
  const size_t slash = path.find_last_of(u"\\/");
  if (slash != std::u16string_view::npos) {
    folder = path.substr(0, slash);
    pattern = path.substr(slash + 1);
    if (folder.empty()) folder = u"\\";
  } else if (path.size() >= 2 && path[1] == u':') {
    folder = path.substr(0, 2);
    pattern = path.substr(2);
  } else {
    folder = u"\\";
    pattern = path;
  }
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (pattern.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  for (char16_t c : pattern) {
    if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|') {
      SetLastError(ERROR_INVALID_NAME);
      return INVALID_HANDLE_VALUE;
    }
  }
  std::string folder_host;
  DWORD error = ERROR_SUCCESS;
  if (!MapWindowsPath(folder, folder_host, &error)) {
    SetLastError(error == ERROR_SUCCESS ? ERROR_PATH_NOT_FOUND : error);
    return INVALID_HANDLE_VALUE;
  }
  if (!IsFolder(folder_host)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }

  const std::vector<PatternToken> tokens = CompilePattern(pattern);
  const ValueMap attributes = LoadAttributes();
  auto search = std::make_unique<FindObject>();
  auto add = [&](std::u16string_view name, const std::string& host_path) {
    FileInfo info;
    if (!StatPath(host_path, info)) return;  // vanished or a dangling link
    WIN32_FIND_DATAW data;
    DWORD reported = ReportedAttributes(StoredAttributes(attributes, host_path, info), info.directory);
    if (name != u"." && name != u".." && IsSymbolicLink(host_path)) reported = (reported & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_REPARSE_POINT;
    FillFindData(data, name, info, reported);
    search->entries.push_back(data);
  };
  // A real folder lists "." and ".." first; a drive root has neither.
  if (!IsDriveRoot(folder_host)) {
    if (MatchPattern(tokens, u".")) add(u".", folder_host);
    if (MatchPattern(tokens, u"..")) add(u"..", ParentOf(folder_host));
  }
  std::vector<std::pair<std::u16string, std::string>> names;
  if (DIR* dir = opendir(folder_host.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string_view host_name(entry->d_name);
      if (host_name == "." || host_name == "..") continue;
      std::u16string name = Utf8ToUtf16(host_name);
      if (name.size() >= MAX_PATH || !MatchPattern(tokens, name)) continue;
      names.emplace_back(std::move(name), std::string(host_name));
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    const std::u16string ua = UpperCase(a.first);
    const std::u16string ub = UpperCase(b.first);
    return ua != ub ? ua < ub : a.first < b.first;
  });
  for (const auto& [name, host_name] : names) add(name, folder_host + "/" + host_name);
  if (search->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *find_data = search->entries[0];
  search->next = 1;
  HANDLE handle = RegisterHandle(std::move(search));
  if (handle == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL FindNextFileW(HANDLE find_file, LPWIN32_FIND_DATAW find_data) {
  auto* search = find_file == INVALID_HANDLE_VALUE ? nullptr : LookupHandle<FindObject>(find_file);
  if (search == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (find_data == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (search->next >= search->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  *find_data = search->entries[search->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find_file) {
  if (find_file == INVALID_HANDLE_VALUE || LookupHandle<FindObject>(find_file) == nullptr) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  CloseObject(find_file);
  return TRUE;
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES /*security*/, DWORD protect, DWORD maximum_size_high,
                          DWORD maximum_size_low, LPCWSTR name) {
  FileObject* object = LookupFile(file);
  if (object == nullptr) {
    // Mappings backed by the paging file are not provided.
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (name != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if ((protect & 0xFF) != PAGE_READONLY) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  if (!object->can_read) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  FileInfo info;
  if (!StatFd(object->fd, info)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  uint64_t size = (static_cast<uint64_t>(maximum_size_high) << 32) | maximum_size_low;
  if (size == 0) {
    if (info.size == 0) {
      SetLastError(ERROR_FILE_INVALID);
      return nullptr;
    }
    size = info.size;
  }
  if (size > info.size) {
    // A read-only mapping cannot grow the file.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto mapping = std::make_unique<MappingObject>();
  mapping->fd = fcntl(object->fd, F_DUPFD_CLOEXEC, 0);
  if (mapping->fd < 0) {
    SetLastError(ErrnoToError(errno));
    return nullptr;
  }
  mapping->size = size;
  mapping->id = object->id;
  mapping->share_folder = object->share.held() ? object->share.folder() : ShareFolder();
  HANDLE handle = RegisterHandle(std::move(mapping));
  if (handle == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return handle;
}

LPVOID MapViewOfFile(HANDLE file_mapping, DWORD desired_access, DWORD offset_high, DWORD offset_low,
                     SIZE_T bytes_to_map) {
  auto* mapping = file_mapping == INVALID_HANDLE_VALUE ? nullptr : LookupHandle<MappingObject>(file_mapping);
  if (mapping == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((desired_access & FILE_MAP_READ) == 0 || (desired_access & (FILE_MAP_WRITE | FILE_MAP_COPY)) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(offset_high) << 32) | offset_low;
  if (offset % kAllocationGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  if (offset >= mapping->size || bytes_to_map > mapping->size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t length = bytes_to_map == 0 ? mapping->size - offset : bytes_to_map;

  View view;
  if (DWORD error = view.lock.Open(mapping->share_folder, mapping->id); error != ERROR_SUCCESS) {
    SetLastError(error);
    return nullptr;
  }
  // The view must lie inside the file as it is now, or touching it would
  // fault; the view's mark then keeps the file from shrinking.
  FileInfo info;
  if (!StatFd(mapping->fd, info) || info.size < offset + length) {
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  view.fd = fcntl(mapping->fd, F_DUPFD_CLOEXEC, 0);
  if (view.fd < 0) {
    SetLastError(ErrnoToError(errno));
    return nullptr;
  }
  void* address = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, mapping->fd,
                       static_cast<off_t>(offset));
  if (address == MAP_FAILED || !view.lock.MarkMapped()) {
    if (address != MAP_FAILED) munmap(address, static_cast<size_t>(length));
    close(view.fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  view.lock.EndGuard();
  view.length = static_cast<size_t>(length);
  {
    std::lock_guard lock(ViewMutex());
    Views().emplace(address, std::move(view));
  }
  SetLastError(ERROR_SUCCESS);
  return address;
}

BOOL UnmapViewOfFile(LPCVOID base_address) {
  View view;
  {
    std::lock_guard lock(ViewMutex());
    auto it = Views().find(base_address);
    if (it == Views().end()) return Fail(ERROR_INVALID_ADDRESS);
    view = std::move(it->second);
    Views().erase(it);
  }
  munmap(const_cast<void*>(base_address), view.length);
  view.lock.Close(FileGone(view.fd));
  close(view.fd);
  return TRUE;
}

}  // extern "C"
