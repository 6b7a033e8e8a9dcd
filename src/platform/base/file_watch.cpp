#include "platform/base/file_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/base/reset.h"

namespace standin {
namespace {

// Everything that changes what a file holds or where it is.
constexpr uint32_t kFileChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// Everything that changes which entries a folder holds or where it is; what
// happens to the files in it is not a change of the folder.
constexpr uint32_t kFolderChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The kernel's watches are shared by every process of the user: beyond this
// many files and folders watched at once, no more watches are set.
constexpr size_t kMaxWatches = 1024;

struct Watched {
  uint64_t changes = 0;  // events heard for the watch
  uint32_t holders = 0;
};

struct Queue {
  std::mutex lock;
  int fd = -1;
  // A forked child sets no watch.
  bool forked = false;
  // Raised whenever the queue is closed: every watch set before counts as
  // changed (the queue overflowed or could not be read, the process is a
  // forked child, the stand-in was reset).
  uint64_t epoch = 1;
  std::unordered_map<int, Watched> watches;
};

void LockBeforeFork();
void UnlockInParent();
void CloseInChild();

// Never freed, so that calls made while the process ends still find it.
Queue& TheQueue() {
  static auto* queue = [] {
    pthread_atfork(LockBeforeFork, UnlockInParent, CloseInChild);
    return new Queue();
  }();
  return *queue;
}

// Closes the queue with every kernel watch on it; the next watch opens
// another. Caller holds the lock.
void Close(Queue& queue) {
  if (queue.fd >= 0) close(queue.fd);
  queue.fd = -1;
  ++queue.epoch;
  queue.watches.clear();
}

void LockBeforeFork() { TheQueue().lock.lock(); }
void UnlockInParent() { TheQueue().lock.unlock(); }

// A forked child shares its parent's queue, whose events either may read
// first: the child closes its copy, forgets every watch it inherited and sets
// none (what it keeps is read again), so that it holds no descriptor of the
// parent's nor one of its own beyond what it opens itself.
void CloseInChild() {
  Queue& queue = TheQueue();
  Close(queue);
  queue.forked = true;
  queue.lock.unlock();
}

void ResetQueue() {
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.lock);
  Close(queue);
}

// Made when the stand-in loads, so that a child forked before any watch was
// set sets none either.
[[maybe_unused]] const bool g_reset_registered = (TheQueue(), RegisterResetHook(ResetQueue));

// Reads every event queued so far; false (and the queue closed) when the
// queue overflowed or cannot be read, as events may then be lost. Caller
// holds the lock.
bool Drain(Queue& queue) {
  if (queue.fd < 0) return false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(queue.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) {
      Close(queue);
      return false;
    }
    for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(got);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        Close(queue);
        return false;
      }
      // Any event counts, the kernel's own end of a watch (IN_IGNORED) too.
      if (auto it = queue.watches.find(event.wd); it != queue.watches.end()) ++it->second.changes;
      at += sizeof(inotify_event) + event.len;
    }
  }
}

// The scope of QueueReadOnce on this thread: how deep, and whether the
// queue was read in it (with the queue's generation then).
thread_local int t_once_depth = 0;
thread_local bool t_once_read = false;
thread_local uint64_t t_once_epoch = 0;

// Reads the queue unless the thread's scope read it already; false when
// the queue cannot be read. Caller holds the lock.
bool DrainOnce(Queue& queue) {
  if (t_once_depth > 0 && t_once_read && t_once_epoch == queue.epoch && queue.fd >= 0) return true;
  const bool drained = Drain(queue);
  if (t_once_depth > 0 && drained) {
    t_once_read = true;
    t_once_epoch = queue.epoch;
  }
  return drained;
}

// Sets a watch on what `kernel_path` names, opening the queue first when
// there is none; no watch when the kernel gives none. Caller holds the lock.
FileWatch AddWatch(Queue& queue, const char* kernel_path, bool folder) {
  if (queue.forked || queue.watches.size() >= kMaxWatches) return {};
  if (queue.fd < 0) {
    queue.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (queue.fd < 0) return {};
  } else if (!Drain(queue)) {
    return {};
  }
  // A file and a folder are never the same inode, so one mask serves every
  // watch of an inode.
  const int watch = inotify_add_watch(queue.fd, kernel_path, folder ? kFolderChanges : kFileChanges);
  if (watch < 0) return {};
  Watched& watched = queue.watches[watch];
  ++watched.holders;
  return FileWatch{watch, watched.changes, queue.epoch};
}

// Caller holds the lock and has read the queue.
bool QuietLocked(const Queue& queue, const FileWatch& watch) {
  if (watch.watch < 0 || watch.epoch != queue.epoch) return false;
  auto it = queue.watches.find(watch.watch);
  return it != queue.watches.end() && it->second.changes == watch.changes;
}

void DropLocked(Queue& queue, FileWatch& watch) {
  if (watch.watch >= 0 && watch.epoch == queue.epoch && queue.fd >= 0) {
    auto it = queue.watches.find(watch.watch);
    if (it != queue.watches.end() && --it->second.holders == 0) {
      queue.watches.erase(it);
      inotify_rm_watch(queue.fd, watch.watch);
    }
  }
  watch = FileWatch{};
}

}  // namespace

FileWatch WatchOpenFile(int fd) {
  struct stat opened {};
  if (fd < 0 || fstat(fd, &opened) != 0) return {};
  // The descriptor's own link names the file opened, whatever its path names
  // now.
  const std::string through = "/proc/self/fd/" + std::to_string(fd);
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.lock);
  return AddWatch(queue, through.c_str(), S_ISDIR(opened.st_mode));
}

bool IsQuiet(const FileWatch& watch) {
  if (watch.watch < 0) return false;
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.lock);
  return DrainOnce(queue) && QuietLocked(queue, watch);
}

QueueReadOnce::QueueReadOnce() {
  if (t_once_depth++ == 0) t_once_read = false;
}

QueueReadOnce::~QueueReadOnce() {
  if (--t_once_depth == 0) t_once_read = false;
}

void QueueReadOnce::ReadAgain() { t_once_read = false; }

void DropFileWatch(FileWatch& watch) {
  if (watch.watch < 0) return;
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.lock);
  DropLocked(queue, watch);
}

bool ReadWatchedFile(const std::string& host_path, size_t max_bytes, std::string& bytes, struct stat& opened,
                     FileWatch& watch) {
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  watch = WatchOpenFile(fd);
  bool read = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && static_cast<uint64_t>(opened.st_size) <= max_bytes;
  bytes.clear();
  if (read) bytes.reserve(static_cast<size_t>(opened.st_size));
  char buffer[16384];
  while (read) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || bytes.size() + static_cast<size_t>(got) > max_bytes) read = false;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (!read) DropFileWatch(watch);
  return read;
}

FolderWatches::FolderWatches(const std::vector<std::string>& host_folders) {
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.lock);
  watches_.reserve(host_folders.size());
  for (const std::string& folder : host_folders) {
    FileWatch watch = AddWatch(queue, folder.c_str(), true);
    if (watch.watch < 0) {
      for (FileWatch& set : watches_) DropLocked(queue, set);
      watches_.clear();
      return;
    }
    watches_.push_back(watch);
  }
}

FolderWatches::~FolderWatches() { Drop(); }

FolderWatches::FolderWatches(FolderWatches&& other) noexcept : watches_(std::move(other.watches_)) {
  other.watches_.clear();
}

FolderWatches& FolderWatches::operator=(FolderWatches&& other) noexcept {
  if (this != &other) {
    Drop();
    watches_ = std::move(other.watches_);
    other.watches_.clear();
  }
  return *this;
}

bool FolderWatches::IsQuiet() const {
  if (watches_.empty()) return false;
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.lock);
  if (!DrainOnce(queue)) return false;
  for (const FileWatch& watch : watches_) {
    if (!QuietLocked(queue, watch)) return false;
  }
  return true;
}

void FolderWatches::Drop() {
  if (watches_.empty()) return;
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.lock);
  for (FileWatch& watch : watches_) DropLocked(queue, watch);
  watches_.clear();
}

bool MissingAnswers::Known(const std::string& name, std::string* detail) {
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->name != name) continue;
    if (it->watches.IsQuiet()) {
      if (detail != nullptr) *detail = it->detail;
      return true;
    }
    entries_.erase(it);
    return false;
  }
  return false;
}

void MissingAnswers::Keep(const std::string& name, FolderWatches watches, std::string detail) {
  if (!watches.IsQuiet() || capacity_ == 0) return;
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& entry) { return entry.name == name; });
  if (entries_.size() >= capacity_) entries_.erase(entries_.begin());
  entries_.push_back(Entry{name, std::move(watches), std::move(detail)});
}

void MissingAnswers::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace standin
