// Files of the stand-in platform over the machine root.
//
// Share modes: every open that reads, writes or deletes records an entry
// {process, process start, entry id, rights, share} in a table of the file,
// kept in <root>/objects/share/ and named by the file's device and inode, so
// renames and differently spelled paths meet the same table. All tables are
// read and written under one lock file; entries of processes that are gone
// are dropped on every look, so a crashed holder never blocks a file.
// Mapped views record an entry of their own that takes part in no share
// check but keeps the file from being truncated.
//
// Attributes: READONLY, HIDDEN, SYSTEM, ARCHIVE (and the few other storable
// bits) live in <root>/objects/files/attributes, keyed by the path below the
// root and tied to the inode, so an entry left behind by a file that the
// host replaced is ignored. A file without an entry has
// FILE_ATTRIBUTE_ARCHIVE, a folder none.
#include "platform/kernel/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
// Rights of a share-table entry use the FILE_SHARE_* bits: read, write,
// delete. A mapped view is marked by a bit of its own.
constexpr uint32_t kRightRead = FILE_SHARE_READ;
constexpr uint32_t kRightWrite = FILE_SHARE_WRITE;
constexpr uint32_t kRightDelete = FILE_SHARE_DELETE;
constexpr uint32_t kMappedView = 0x100;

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
// Processes: an entry belongs to a live process when its id still names a
// process that is not a zombie and that started when the entry's did.

bool ReadProcessStat(int64_t pid, char& state, uint64_t& start) {
  std::string text;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/stat", text)) return false;
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  // After the command: state (field 3) ... start time (field 22).
  std::vector<std::string_view> fields;
  std::string_view rest(text);
  rest.remove_prefix(close + 1);
  size_t pos = 0;
  while (pos < rest.size() && fields.size() < 20) {
    while (pos < rest.size() && rest[pos] == ' ') ++pos;
    size_t end = rest.find(' ', pos);
    if (end == std::string_view::npos) end = rest.size();
    if (end > pos) fields.push_back(rest.substr(pos, end - pos));
    pos = end;
  }
  if (fields.size() < 20 || fields[0].empty()) return false;
  state = fields[0][0];
  auto [ptr, ec] = std::from_chars(fields[19].data(), fields[19].data() + fields[19].size(), start);
  return ec == std::errc() && ptr == fields[19].data() + fields[19].size();
}

uint64_t OwnStartTime() {
  static const uint64_t start = [] {
    char state = 0;
    uint64_t value = 0;
    return ReadProcessStat(getpid(), state, value) ? value : 0;
  }();
  return start;
}

bool ProcessAlive(int64_t pid, uint64_t start) {
  if (pid <= 0 || pid > INT32_MAX) return false;
  char state = 0;
  uint64_t actual = 0;
  if (ReadProcessStat(pid, state, actual)) {
    if (state == 'Z' || state == 'X' || state == 'x') return false;
    return start == 0 || actual == 0 || start == actual;
  }
  return !(kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

// ---------------------------------------------------------------------------
// Share tables

struct ShareEntry {
  int64_t pid = 0;
  uint64_t start = 0;
  uint64_t id = 0;
  uint32_t rights = 0;
  uint32_t share = 0;
};

std::atomic<uint64_t> g_next_entry{1};

ShareEntry OwnEntry(uint32_t rights, uint32_t share) {
  return ShareEntry{getpid(), OwnStartTime(), g_next_entry.fetch_add(1), rights, share};
}

std::string ShareFolder() { return StateFolder("objects/share"); }

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// Holds the lock of all share tables of a root while it lives.
class ShareRegistry {
 public:
  explicit ShareRegistry(const std::string& folder) : folder_(folder), lock_(folder + "/.lock") {}

  bool held() const { return lock_.held(); }

  // The entries of live processes; a damaged line is dropped.
  std::vector<ShareEntry> Load(FileId id) const {
    std::vector<ShareEntry> entries;
    std::string text;
    if (!ReadWholeFile(TablePath(id), text)) return entries;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + pos, end - pos);
      pos = end + 1;
      std::string_view fields[5];
      size_t count = 0;
      size_t at = 0;
      while (at <= line.size() && count < 5) {
        size_t space = line.find(' ', at);
        if (space == std::string_view::npos) space = line.size();
        fields[count++] = line.substr(at, space - at);
        at = space + 1;
      }
      ShareEntry entry;
      if (count != 5 || at <= line.size() || !ParseNumber(fields[0], entry.pid) ||
          !ParseNumber(fields[1], entry.start) || !ParseNumber(fields[2], entry.id) ||
          !ParseNumber(fields[3], entry.rights) || !ParseNumber(fields[4], entry.share)) {
        continue;
      }
      if (ProcessAlive(entry.pid, entry.start)) entries.push_back(entry);
    }
    return entries;
  }

  void Save(FileId id, const std::vector<ShareEntry>& entries) const {
    const std::string path = TablePath(id);
    if (entries.empty()) {
      unlink(path.c_str());
      return;
    }
    std::string text;
    for (const auto& e : entries) {
      text += std::to_string(e.pid) + ' ' + std::to_string(e.start) + ' ' + std::to_string(e.id) + ' ' +
              std::to_string(e.rights) + ' ' + std::to_string(e.share) + '\n';
    }
    WriteFileAtomically(path, text.data(), text.size());
  }

  void Remove(FileId id, int64_t pid, uint64_t entry_id) const {
    auto entries = Load(id);
    std::erase_if(entries, [&](const ShareEntry& e) { return e.pid == pid && e.id == entry_id; });
    Save(id, entries);
  }

 private:
  std::string TablePath(FileId id) const {
    char name[48];
    std::snprintf(name, sizeof name, "/%llx-%llx", static_cast<unsigned long long>(id.device),
                  static_cast<unsigned long long>(id.inode));
    return folder_ + name;
  }

  std::string folder_;
  FileLock lock_;
};

// Windows sharing: a new open conflicts when it asks for a right that an
// existing open does not share, or when it does not share a right that an
// existing open holds. Opens without read, write or delete rights take no
// part.
bool SharingConflict(const std::vector<ShareEntry>& entries, uint32_t rights, uint32_t share) {
  rights &= kShareMask;
  if (rights == 0) return false;
  for (const auto& e : entries) {
    uint32_t held = e.rights & kShareMask;
    if (held == 0) continue;
    if ((rights & ~e.share) != 0 || (held & ~share) != 0) return true;
  }
  return false;
}

bool HasMappedView(const std::vector<ShareEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const ShareEntry& e) { return (e.rights & kMappedView) != 0; });
}

// ---------------------------------------------------------------------------
// Attribute table

std::u16string AttributeKey(const std::string& host) {
  const std::string root = MachineRoot() + "/";
  if (host.compare(0, root.size(), root) == 0) return Utf8ToUtf16(std::string_view(host).substr(root.size()));
  return Utf8ToUtf16(host);
}

std::string AttributeTablePath() { return StateFolder("objects/files") + "/attributes"; }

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
    if (registered) {
      ShareRegistry registry(share_folder);
      if (registry.held()) registry.Remove(id, owner_pid, entry_id);
    }
    if (fd >= 0) close(fd);
  }

  int fd = -1;
  OpenedEntry entry = OpenedEntry::kFile;
  std::string host;  // the path it was opened by
  DWORD access = 0;
  bool can_read = false;
  bool can_write = false;
  FileId id;
  std::string share_folder;
  int64_t owner_pid = 0;
  uint64_t entry_id = 0;
  bool registered = false;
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

  int fd = -1;
  bool existed = false;
  bool created = false;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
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
  }
  if (fd < 0) return OpenFailure(ERROR_SHARING_VIOLATION);

  auto file = std::make_unique<FileObject>();
  file->fd = fd;
  file->host = host;
  file->access = access;
  file->can_read = can_read;
  file->can_write = can_write;
  FileInfo opened;
  if (!StatFd(fd, opened) || !opened.regular) return OpenFailure(ERROR_ACCESS_DENIED);
  int status = fcntl(fd, F_GETFL);
  if (status >= 0) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  file->id = opened.id;

  const bool truncate = existed && overwrites;
  if ((rights & kShareMask) != 0 || truncate) {
    file->share_folder = ShareFolder();
    ShareRegistry registry(file->share_folder);
    if (!registry.held()) return OpenFailure(ERROR_ACCESS_DENIED);
    auto entries = registry.Load(file->id);
    if (SharingConflict(entries, rights, share)) return OpenFailure(ERROR_SHARING_VIOLATION);
    if (truncate && opened.size > 0) {
      if (HasMappedView(entries)) return OpenFailure(ERROR_USER_MAPPED_FILE);
      if (ftruncate(fd, 0) != 0) return OpenFailure(ErrnoToError(errno));
    }
    if ((rights & kShareMask) != 0) {
      ShareEntry entry = OwnEntry(rights, share);
      entries.push_back(entry);
      registry.Save(file->id, entries);
      file->owner_pid = entry.pid;
      file->entry_id = entry.id;
      file->registered = true;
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

struct View {
  size_t length = 0;
  FileId id;
  std::string share_folder;
  int64_t pid = 0;
  uint64_t entry_id = 0;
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
    ShareRegistry registry(object->share_folder.empty() ? ShareFolder() : object->share_folder);
    if (!registry.held()) return Fail(ERROR_ACCESS_DENIED);
    if (HasMappedView(registry.Load(object->id))) return Fail(ERROR_USER_MAPPED_FILE);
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
    target.file.reset();
    unlink(target_host.c_str());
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
  std::string target_host;
  if (!MapPath(existing_file, source_host) || !MapPath(new_file, target_host)) return FALSE;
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

  {
    ShareRegistry registry(ShareFolder());
    if (!registry.held()) return Fail(ERROR_ACCESS_DENIED);
    // Renaming needs delete access to the source and to a replaced target.
    if (!source_info.directory && SharingConflict(registry.Load(source_info.id), kRightDelete, kShareMask)) {
      return Fail(ERROR_SHARING_VIOLATION);
    }
    if (target_exists && !(target_info.id == source_info.id) &&
        SharingConflict(registry.Load(target_info.id), kRightDelete, kShareMask)) {
      return Fail(ERROR_SHARING_VIOLATION);
    }
    int rc = -1;
    if (target_exists) {
      rc = rename(source_host.c_str(), target_host.c_str());
    } else {
      rc = renameat2(AT_FDCWD, source_host.c_str(), AT_FDCWD, target_host.c_str(), RENAME_NOREPLACE);
      if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) rc = rename(source_host.c_str(), target_host.c_str());
    }
    if (rc != 0) {
      const int failure = errno;
      if (failure == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
      if (failure == ENOENT) return Fail(MissingError(source_host));
      return Fail(ErrnoToError(failure));
    }
  }
  MoveAttributes(source_host, target_host);
  return TRUE;
}

BOOL MoveFileW(LPCWSTR existing_file, LPCWSTR new_file) {
  return MoveFileExW(existing_file, new_file, MOVEFILE_COPY_ALLOWED);
}

BOOL DeleteFileW(LPCWSTR file_name) {
  std::string host;
  if (!MapPath(file_name, host)) return FALSE;
  FileInfo info;
  int error = 0;
  if (!StatPath(host, info, &error)) return Fail(error == ENOENT ? MissingError(host) : ErrnoToError(error));
  if (info.directory || IsDriveRoot(host)) return Fail(ERROR_ACCESS_DENIED);
  if ((StoredAttributes(LoadAttributes(), host, info) & FILE_ATTRIBUTE_READONLY) != 0) {
    return Fail(ERROR_ACCESS_DENIED);
  }
  {
    ShareRegistry registry(ShareFolder());
    if (!registry.held()) return Fail(ERROR_ACCESS_DENIED);
    if (SharingConflict(registry.Load(info.id), kRightDelete, kShareMask)) return Fail(ERROR_SHARING_VIOLATION);
    if (unlink(host.c_str()) != 0) {
      const int failure = errno;
      return Fail(failure == ENOENT ? MissingError(host) : ErrnoToError(failure));
    }
  }
  ForgetAttributes(host, false);
  return TRUE;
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
  mapping->share_folder = object->share_folder.empty() ? ShareFolder() : object->share_folder;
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

  ShareRegistry registry(mapping->share_folder);
  if (!registry.held()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // The view must lie inside the file as it is now, or touching it would
  // fault; the view's entry then keeps the file from shrinking.
  FileInfo info;
  if (!StatFd(mapping->fd, info) || info.size < offset + length) {
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  void* address = mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, mapping->fd,
                       static_cast<off_t>(offset));
  if (address == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto entries = registry.Load(mapping->id);
  const ShareEntry entry = OwnEntry(kMappedView, kShareMask);
  entries.push_back(entry);
  registry.Save(mapping->id, entries);
  {
    std::lock_guard lock(ViewMutex());
    Views()[address] = View{static_cast<size_t>(length), mapping->id, mapping->share_folder, entry.pid, entry.id};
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
  ShareRegistry registry(view.share_folder);
  if (registry.held()) registry.Remove(view.id, view.pid, view.entry_id);
  return TRUE;
}

}  // extern "C"
