// Tallies of what the suites did (program runs, statuses and command keys
// swept), appended as "KIND COUNT" lines to the file TQDX_TALLY_FILE names,
// so that the test command can sum them over every shard. Nothing is
// written when the variable is not set.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tqdx::test {

inline void Tally(const char* kind, long count) {
  const char* path = std::getenv("TQDX_TALLY_FILE");
  if (path == nullptr || *path == '\0' || count <= 0) return;
  char line[64];
  const int length = std::snprintf(line, sizeof line, "%s %ld\n", kind, count);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof line) return;
  // One short write with O_APPEND: the lines of parallel shards never interleave.
  const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) return;
  const ssize_t written = write(file, line, static_cast<size_t>(length));
  (void)written;
  close(file);
}

}  // namespace tqdx::test
