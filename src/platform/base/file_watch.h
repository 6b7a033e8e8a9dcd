// Watches of files and folders through the kernel's change notification
// (inotify), for a process that keeps what it read from a file or folder and
// may use its copy while the watch has heard of no change. A watch set on a
// file before it is read proves at once what a stamp proves only once the
// file has settled: nothing changed it since (a write, a truncation, a change
// of its links or attributes, its move or removal; for a folder, an entry
// made, removed or renamed in it, or the folder moved or removed, but not a
// change of a file in it). The kernel reports a change by any process before
// the call that made it returns.
//
// A write through a shared memory mapping is not reported by the kernel; a
// copy kept under a watch is also compared with the file's stamp.
//
// One queue serves the process and every kept answer of the stand-in (path
// mapping, value files, resource modules, spooler records, the registry's
// missing keys, the module loader's missing files). When the queue
// overflows or cannot be read, every watch set before counts as changed. A
// forked child keeps none of its parent's watches and sets none. Without a
// queue (a forked child, the kernel's limits on queues or watches reached)
// no watch is set and every answer is read again.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace standin {

// A watch as set: the kernel's watch, the count of changes heard for it then
// and the queue's generation. Default-constructed, it is no watch.
struct FileWatch {
  int watch = -1;
  uint64_t changes = 0;
  uint64_t epoch = 0;
};

// Sets a watch on the file or folder open as `fd` (the very file opened, not
// whatever its path names later). Answers no watch (IsQuiet never holds)
// when the kernel gives none.
TQDX_PLATFORM_API FileWatch WatchOpenFile(int fd);

// Whether a watch is set and has heard of no change since it was set. Reads
// every change queued so far.
TQDX_PLATFORM_API bool IsQuiet(const FileWatch& watch);

// Gives a watch back; the kernel's watch goes when no other holder of the
// same file keeps one.
TQDX_PLATFORM_API void DropFileWatch(FileWatch& watch);

// Reads a regular file of at most `max_bytes` whole from one opening, with a
// watch set on the file opened before it is read and its stat then; false
// (and no watch) when it cannot be read.
TQDX_PLATFORM_API bool ReadWatchedFile(const std::string& host_path, size_t max_bytes, std::string& bytes,
                                       struct stat& opened, FileWatch& watch);

// Within one call of the stand-in that asks several watches, reads the
// queue once, at the first question, instead of once per question: every
// watch asked in the scope answers as the queue stood then. A change made
// before the call began is in the queue by then, so no answer is staler
// than the call itself. Scopes nest; each thread has its own.
class TQDX_PLATFORM_API QueueReadOnce {
 public:
  QueueReadOnce();
  ~QueueReadOnce();
  QueueReadOnce(const QueueReadOnce&) = delete;
  QueueReadOnce& operator=(const QueueReadOnce&) = delete;

  // The next question in the thread's scope reads the queue again: for a
  // caller that set new watches and must look up what they vouch for with
  // every change made before them heard.
  static void ReadAgain();
};

// Watches over a set of host folders named by path, for an answer that
// depends on what each of them holds (a key found missing below them): set
// before the answer is looked up, it holds while no folder has had an entry
// made, removed or renamed, nor been moved or removed itself. Gives its
// watches back when it goes.
class TQDX_PLATFORM_API FolderWatches {
 public:
  FolderWatches() = default;
  // Watches every folder; none is kept (IsQuiet never holds) when any of
  // them cannot be watched.
  explicit FolderWatches(const std::vector<std::string>& host_folders);
  ~FolderWatches();
  FolderWatches(FolderWatches&& other) noexcept;
  FolderWatches& operator=(FolderWatches&& other) noexcept;
  FolderWatches(const FolderWatches&) = delete;
  FolderWatches& operator=(const FolderWatches&) = delete;

  // Whether the folders are watched and none has changed since.
  bool IsQuiet() const;

 private:
  void Drop();
  std::vector<FileWatch> watches_;
};

// Answers "not there" (a key, a file) kept by name, each under the watches
// of the folders it depends on, set before the name was looked up the last
// time: an answer holds while none of them has changed. An answer may carry
// what the lookup gave besides (the host path a missing path maps to). At
// most `capacity` answers are kept; the oldest goes first.
class TQDX_PLATFORM_API MissingAnswers {
 public:
  explicit MissingAnswers(size_t capacity) : capacity_(capacity) {}
  // Whether `name` is kept as missing and its folders have not changed
  // since; a changed answer is dropped. With `detail`, gives what was kept
  // with the answer.
  bool Known(const std::string& name, std::string* detail = nullptr);
  // Keeps `name` as missing under `watches`, which must have been set before
  // the lookup that found it missing; nothing is kept without watches.
  void Keep(const std::string& name, FolderWatches watches, std::string detail = {});
  void Clear();

 private:
  struct Entry {
    std::string name;
    FolderWatches watches;
    std::string detail;
  };
  const size_t capacity_;
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace standin
