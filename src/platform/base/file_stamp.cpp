#include "platform/base/file_stamp.h"

#include <time.h>

#include <algorithm>
#include <atomic>

#include "platform/base/reset.h"

namespace standin {
namespace {

// Longer than the time granularity of any file system the machine root may
// sit on (two seconds on the coarsest).
constexpr int64_t kDefaultSettleNanoseconds = 3'000'000'000;
std::atomic<int64_t> g_settle_nanoseconds{kDefaultSettleNanoseconds};

int64_t Nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

void ResetSettleTime() { g_settle_nanoseconds = kDefaultSettleNanoseconds; }

[[maybe_unused]] const bool g_reset_registered = RegisterResetHook(ResetSettleTime);

}  // namespace

FileStamp StampOf(const struct stat& st) {
  return FileStamp{st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

bool StampSettled(const FileStamp& stamp, int64_t now) {
  return now - std::max(stamp.modified, stamp.changed) >= g_settle_nanoseconds.load();
}

void SetFileSettleTime(int64_t nanoseconds) {
  g_settle_nanoseconds = nanoseconds < 0 ? kDefaultSettleNanoseconds : nanoseconds;
}

}  // namespace standin
