#include "platform/base/change_watch.h"

#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/base/machine_root.h"
#include "platform/base/reset.h"

namespace standin {
namespace {

// What changes a kept answer about a folder: an entry made, removed or
// renamed in it, and the folder itself removed or renamed.
constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Beyond this many folders nothing more is kept (the kernel's watches are a
// resource shared by every process of the user).
constexpr size_t kMaxWatchedFolders = 256;

// The process's notification channel. Tokens are epochs: any event ends the
// epoch, and the channel is closed with all its watches, so that the next
// answer kept watches its folders anew.
struct Watcher {
  std::mutex mutex;
  int fd = -1;
  uint64_t epoch = 1;
  std::unordered_map<std::string, int> watched;

  void Restart() {
    if (fd >= 0) close(fd);
    fd = -1;
    watched.clear();
    ++epoch;
  }

  // Reads what the kernel queued; any event, or a channel that fails,
  // ends the epoch.
  void Drain() {
    if (fd < 0) return;
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        changed = true;
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) changed = true;
      break;
    }
    if (changed) Restart();
  }
};

Watcher& State() {
  static auto* watcher = new Watcher();
  return *watcher;
}

// A child made by fork shares the parent's channel: reading it would take
// events the parent needs. The child drops it and watches anew.
void LockBeforeFork() { State().mutex.lock(); }
void UnlockInParent() { State().mutex.unlock(); }
void RestartInChild() {
  Watcher& watcher = State();
  watcher.Restart();
  watcher.mutex.unlock();
}

void RegisterForkHandlers() {
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(LockBeforeFork, UnlockInParent, RestartInChild); });
}

void ResetWatcher() {
  Watcher& watcher = State();
  std::lock_guard lock(watcher.mutex);
  watcher.Restart();
}

[[maybe_unused]] const bool g_reset_registered = RegisterResetHook(ResetWatcher);

}  // namespace

uint64_t WatchFolders(const std::vector<std::string>& host_folders) {
  RegisterForkHandlers();
  Watcher& watcher = State();
  std::lock_guard lock(watcher.mutex);
  watcher.Drain();
  if (watcher.fd < 0) {
    watcher.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watcher.fd < 0) return 0;
  }
  for (const std::string& folder : host_folders) {
    if (watcher.watched.count(folder) != 0) continue;
    if (watcher.watched.size() >= kMaxWatchedFolders) return 0;
    const int wd = inotify_add_watch(watcher.fd, folder.c_str(), kFolderEvents);
    if (wd < 0) return 0;
    watcher.watched.emplace(folder, wd);
  }
  return watcher.epoch;
}

bool FoldersUnchangedSince(uint64_t token) {
  if (token == 0) return false;
  Watcher& watcher = State();
  std::lock_guard lock(watcher.mutex);
  watcher.Drain();
  return watcher.fd >= 0 && token == watcher.epoch;
}

std::vector<std::string> FoldersFromRoot(const std::string& host_folder) {
  const std::string root = MachineRoot();
  if (host_folder == root) return {root};
  if (host_folder.size() <= root.size() || host_folder.compare(0, root.size(), root) != 0 ||
      host_folder[root.size()] != '/') {
    return {};
  }
  std::vector<std::string> folders{root};
  for (size_t slash = host_folder.find('/', root.size() + 1); slash != std::string::npos;
       slash = host_folder.find('/', slash + 1)) {
    folders.push_back(host_folder.substr(0, slash));
  }
  folders.push_back(host_folder);
  return folders;
}

}  // namespace standin
