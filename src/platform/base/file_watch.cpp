#include "platform/base/file_watch.h"


#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace standin {
namespace {

// Everything that changes what a file holds or where it is.
constexpr uint32_t kFileChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// Everything that changes which entries a folder holds or where it is; what
// happens to the files in it is not a change of the folder.
constexpr uint32_t kFolderChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct Watched {
  uint64_t changes = 0;  // events heard for the watch
  uint32_t holders = 0;
};

struct Queue {
  std::mutex lock;
  int fd = -1;
  bool refused = false;
  // Raised when every watch must count as changed: the queue overflowed or
  // could not be read, or the process is a forked child.
  uint64_t epoch = 1;
  std::unordered_map<int, Watched> watches;
};

void AfterForkInChild();

// Never freed, so that calls made while the process ends still find it.
Queue& TheQueue() {
  static auto* queue = [] {
    pthread_atfork(nullptr, nullptr, AfterForkInChild);
    return new Queue();
  }();
  return *queue;
}

// A forked child shares its parent's queue, whose events either may read
// first: the child closes its copy, forgets every watch it inherited and sets
// none (what it keeps is read again), so that it holds no descriptor of the
// parent's nor one of its own beyond what it opens itself.
void AfterForkInChild() {
  Queue& queue = TheQueue();
  // The child runs alone, and the parent's caller may have held the lock:
  // it is made anew rather than taken.
  new (&queue.lock) std::mutex();
  if (queue.fd >= 0) close(queue.fd);
  queue.fd = -1;
  queue.refused = true;
  ++queue.epoch;
  queue.watches.clear();
}

void Forget(Queue& queue) {
  ++queue.epoch;
  queue.watches.clear();
}

// Reads every event queued so far. Caller holds the lock.
void Drain(Queue& queue) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = read(queue.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      // The queue cannot be read: no watch can be trusted any more.
      close(queue.fd);
      queue.fd = -1;
      queue.refused = true;
      Forget(queue);
      return;
    }
    for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(got);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        Forget(queue);
      } else if (auto it = queue.watches.find(event.wd); it != queue.watches.end()) {
        ++it->second.changes;
      }
      at += sizeof(inotify_event) + event.len;
    }
  }
}

// The process's queue with every queued event read; false without one.
// Caller holds the lock.
bool Ready(Queue& queue) {
  if (queue.refused) return false;
  if (queue.fd < 0) {
    queue.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (queue.fd < 0) {
      queue.refused = true;
      return false;
    }
  }
  Drain(queue);
  return queue.fd >= 0;
}

}  // namespace

FileWatch WatchOpenFile(int fd) {
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.lock);
  struct stat opened {};
  if (fd < 0 || fstat(fd, &opened) != 0 || !Ready(queue)) return {};
  // The descriptor's own link names the file opened, whatever its path names
  // now. A file and a folder are never the same inode, so one mask serves
  // every watch of an inode.
  const std::string through = "/proc/self/fd/" + std::to_string(fd);
  const uint32_t changes = S_ISDIR(opened.st_mode) ? kFolderChanges : kFileChanges;
  const int watch = inotify_add_watch(queue.fd, through.c_str(), changes);
  if (watch < 0) return {};
  Watched& watched = queue.watches[watch];
  ++watched.holders;
  return FileWatch{watch, watched.changes, queue.epoch};
}

bool IsQuiet(const FileWatch& watch) {
  if (watch.watch < 0) return false;
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.lock);
  if (!Ready(queue) || watch.epoch != queue.epoch) return false;
  auto it = queue.watches.find(watch.watch);
  return it != queue.watches.end() && it->second.changes == watch.changes;
}

void DropFileWatch(FileWatch& watch) {
  if (watch.watch < 0) return;
  Queue& queue = TheQueue();
  std::lock_guard lock(queue.lock);
  if (watch.epoch == queue.epoch && queue.fd >= 0) {
    auto it = queue.watches.find(watch.watch);
    if (it != queue.watches.end() && --it->second.holders == 0) {
      queue.watches.erase(it);
      inotify_rm_watch(queue.fd, watch.watch);
    }
  }
  watch = FileWatch{};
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

}  // namespace standin
