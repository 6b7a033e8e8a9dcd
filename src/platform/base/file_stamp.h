// The stamp of a file (device, inode, size, modification and change times in
// nanoseconds), for a process that keeps what it read from a file (parsed
// profile files, the faces of the font folder) and uses its copy while the
// file's stamp stays the same.
//
// A stamp alone proves that nothing changed only once the file had settled
// when it was read: its last change lay long enough before the read that any
// later change must carry a later time. A file changed more recently may
// change again within one tick of a coarse file-system clock and keep its
// stamp, so a copy of it is checked against the file's content instead.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace standin {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified = 0;  // nanoseconds since 1970
  int64_t changed = 0;
  bool operator==(const FileStamp&) const = default;
};

TQDX_PLATFORM_API FileStamp StampOf(const struct stat& st);

// The wall clock in nanoseconds since 1970, the file times' own scale.
TQDX_PLATFORM_API int64_t NowNanoseconds();

// Whether a stamp read at `now` had settled: its last change lies at least
// the settle time before `now`.
TQDX_PLATFORM_API bool StampSettled(const FileStamp& stamp, int64_t now);

// How long after its last change a file counts as settled. Three seconds by
// default, longer than the coarsest file-system clock; tests shorten it. A
// negative time, and ResetPlatformState, put the default back.
TQDX_PLATFORM_API void SetFileSettleTime(int64_t nanoseconds);

}  // namespace standin
