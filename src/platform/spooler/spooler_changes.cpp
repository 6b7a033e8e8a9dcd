// Change notifications of the stand-in spooler.
//
// Every change the spooler makes to a printer or a driver of the machine is
// counted in one small file below the spooler folder (spool/changes): a
// random epoch that tells one incarnation of the file from the next, then
// one counter per kind of change. Writers bump a counter under the
// spooler's lock and replace the file whole, so a reader needs no lock and
// never sees half a file. A notification remembers the counters it was
// armed at and is signalled once a counter of a kind it watches has moved,
// once the file is a new one, or once the process works on another machine
// root (its printer is then out of reach). Reading the file is the only work
// of a wait, and a notification reads it again only once a watch on the
// file has heard of a change, so a cache can test "has anything changed"
// far more cheaply than asking the spooler again.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/base/file_lock.h"
#include "platform/base/file_watch.h"
#include "platform/base/machine_root.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/sync.h"
#include "platform/spooler/spooler_internal.h"

namespace standin::spool {
namespace {

// The kinds of change that are counted, in file order after the epoch.
constexpr std::array<DWORD, 6> kCountedChanges = {
    PRINTER_CHANGE_ADD_PRINTER,        PRINTER_CHANGE_SET_PRINTER,        PRINTER_CHANGE_DELETE_PRINTER,
    PRINTER_CHANGE_ADD_PRINTER_DRIVER, PRINTER_CHANGE_SET_PRINTER_DRIVER, PRINTER_CHANGE_DELETE_PRINTER_DRIVER,
};
constexpr DWORD kWatchable = PRINTER_CHANGE_PRINTER | PRINTER_CHANGE_PRINTER_DRIVER;
constexpr DWORD kReported = PRINTER_CHANGE_ADD_PRINTER | PRINTER_CHANGE_SET_PRINTER | PRINTER_CHANGE_DELETE_PRINTER |
                            PRINTER_CHANGE_PRINTER_DRIVER;

struct ChangeCounts {
  uint64_t epoch = 0;  // 0: no change file yet
  std::array<uint64_t, kCountedChanges.size()> counts{};
};
constexpr size_t kChangeFileSize = 8 * (1 + kCountedChanges.size());

std::string ChangeFilePath(const std::string& root) { return root + "/spool/changes"; }

uint64_t LoadWord(const char* bytes) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

void StoreWord(char* bytes, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
}

// The counts a change file's bytes hold; bytes that are not exactly a
// change file read as epoch 0 (a later write starts a new one).
ChangeCounts ParseChanges(const std::string& bytes) {
  ChangeCounts changes;
  if (bytes.size() != kChangeFileSize) return changes;
  changes.epoch = LoadWord(bytes.data());
  for (size_t i = 0; i < changes.counts.size(); ++i) changes.counts[i] = LoadWord(bytes.data() + 8 * (i + 1));
  return changes;
}

// The counts of a root's change file; a missing file reads as epoch 0.
ChangeCounts ReadChanges(const std::string& root) {
  std::string bytes;
  if (!ReadWholeFile(ChangeFilePath(root), bytes)) return {};
  return ParseChanges(bytes);
}

// The kinds, among `filter`, in which `now` differs from `armed`.
DWORD ChangesBetween(const ChangeCounts& armed, const ChangeCounts& now, DWORD filter) {
  if (armed.epoch != now.epoch) return filter & kReported;
  DWORD changed = 0;
  for (size_t i = 0; i < kCountedChanges.size(); ++i) {
    if (armed.counts[i] != now.counts[i]) changed |= kCountedChanges[i];
  }
  return changed & filter;
}

class ChangeNotification : public WaitableObject {
 public:
  ChangeNotification(DWORD filter, std::string root, const ChangeCounts& armed)
      : filter_(filter), root_(std::move(root)), armed_(armed) {}
  ~ChangeNotification() override { DropFileWatch(kept_watch_); }
  ChangeNotification(const ChangeNotification&) = delete;
  ChangeNotification& operator=(const ChangeNotification&) = delete;

  // The kinds of change since the notification was (re-)armed; all it
  // watches once the process has left the machine root.
  DWORD Pending() const {
    if (MachineRoot() != root_) return filter_ & kReported;
    return ChangesBetween(armed_, CurrentCounts(), filter_);
  }

  // What changed, and watch from the counts that answer was taken at, so
  // that a change made meanwhile is reported by the next wait.
  DWORD Rearm() {
    if (MachineRoot() != root_) return filter_ & kReported;
    const ChangeCounts now = CurrentCounts();
    const DWORD pending = ChangesBetween(armed_, now, filter_);
    armed_ = now;
    return pending;
  }

  DWORD Wait(DWORD milliseconds) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
      if (Pending() != 0) return WAIT_OBJECT_0;
      if (milliseconds == 0) return WAIT_TIMEOUT;
      const auto now = Clock::now();
      if (milliseconds != INFINITE && now >= deadline) return WAIT_TIMEOUT;
      auto step = std::chrono::milliseconds(10);
      if (milliseconds != INFINITE) {
        step = std::min(step, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
      }
      std::this_thread::sleep_for(step);
    }
  }

 private:
  // The counts of the change file now: the counts last read while the watch
  // set on the file before that read has heard of no change (writers
  // replace the file whole, which the old file's watch hears), else read
  // again under a new watch. A polling wait then reads no file until
  // something changes.
  ChangeCounts CurrentCounts() const {
    std::lock_guard lock(kept_mutex_);
    if (IsQuiet(kept_watch_)) return kept_counts_;
    DropFileWatch(kept_watch_);
    std::string bytes;
    struct stat opened {};
    FileWatch watch;
    if (!ReadWatchedFile(ChangeFilePath(root_), kChangeFileSize, bytes, opened, watch)) return {};
    const ChangeCounts now = ParseChanges(bytes);
    if (now.epoch == 0) {
      DropFileWatch(watch);
      return now;
    }
    kept_watch_ = watch;
    kept_counts_ = now;
    return now;
  }

  DWORD filter_;
  std::string root_;
  ChangeCounts armed_;
  mutable std::mutex kept_mutex_;
  mutable FileWatch kept_watch_;
  mutable ChangeCounts kept_counts_;
};

}  // namespace

bool RecordSpoolerChange(DWORD change) {
  const auto* kind = std::find(kCountedChanges.begin(), kCountedChanges.end(), change);
  if (kind == kCountedChanges.end()) return false;
  const std::string root = MachineRoot();
  ChangeCounts changes = ReadChanges(root);
  if (changes.epoch == 0) changes = ChangeCounts{NewPrinterId(), {}};
  ++changes.counts[static_cast<size_t>(kind - kCountedChanges.begin())];
  char bytes[kChangeFileSize];
  StoreWord(bytes, changes.epoch);
  for (size_t i = 0; i < changes.counts.size(); ++i) StoreWord(bytes + 8 * (i + 1), changes.counts[i]);
  StateFolder("spool");  // the folder, should the root have lost it
  return WriteFileAtomically(ChangeFilePath(root), bytes, sizeof bytes);
}

}  // namespace standin::spool

using namespace standin;
using namespace standin::spool;

extern "C" {

HANDLE FindFirstPrinterChangeNotification(HANDLE hPrinter, DWORD fdwFilter, DWORD fdwOptions,
                                          LPVOID pPrinterNotifyOptions) {
  if (fdwFilter == 0 || fdwOptions != 0 || pPrinterNotifyOptions != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if ((fdwFilter & ~kWatchable) != 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  const std::string root = MachineRoot();
  ChangeCounts armed;
  {
    SpoolLock lock;
    if (!lock.held()) {
      SetLastError(kErrorWriteFault);
      return INVALID_HANDLE_VALUE;
    }
    std::string folder;
    PrinterRecord printer;
    if (DWORD error = ResolvePrinter(hPrinter, nullptr, folder, printer); error != ERROR_SUCCESS) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    armed = ReadChanges(root);
  }
  auto object = std::unique_ptr<ChangeNotification>(new (std::nothrow) ChangeNotification(fdwFilter, root, armed));
  HANDLE handle = object ? RegisterHandle(std::move(object)) : nullptr;
  if (handle == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

BOOL FindNextPrinterChangeNotification(HANDLE hChange, LPDWORD pdwChange, LPVOID /*pvReserved*/,
                                       LPVOID* ppPrinterNotifyInfo) {
  if (ppPrinterNotifyInfo != nullptr) *ppPrinterNotifyInfo = nullptr;
  auto* notification = LookupHandle<ChangeNotification>(hChange);
  if (notification == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const DWORD changed = notification->Rearm();
  if (pdwChange != nullptr) *pdwChange = changed;
  return TRUE;
}

BOOL FindClosePrinterChangeNotification(HANDLE hChange) {
  if (LookupHandle<ChangeNotification>(hChange) == nullptr || !CloseObject(hChange)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
