// Tallies of what the suites did (program runs, statuses and command keys
// swept), appended as "KIND COUNT" lines to the file TQDX_TALLY_FILE names,
// so that the test command can sum them over every shard. Nothing is
// written when the variable is not set.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tqdx::test {

// Appends one line to the file the environment variable names; nothing when
// it is not set. One short write with O_APPEND: the lines of parallel
// shards never interleave.
inline void AppendLineToNamedFile(const char* variable, const std::string& line) {
  const char* path = std::getenv(variable);
  if (path == nullptr || *path == '\0') return;
  const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) return;
  const ssize_t written = write(file, line.data(), line.size());
  (void)written;
  close(file);
}

inline void Tally(const char* kind, long count) {
  if (count <= 0) return;
  AppendLineToNamedFile("TQDX_TALLY_FILE", std::string(kind) + " " + std::to_string(count) + "\n");
}

// The CPU time (user and system, in milliseconds) the test process's
// finished children have used so far.
inline long ChildrenCpuMilliseconds() {
  rusage usage{};
  if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0;
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
}

// Where the suites' program runs spend their CPU: with TQDX_RUN_COSTS
// naming a file, each run appends "PROGRAM WORD MILLISECONDS" (the program's
// file name, its first argument), for a budget of the test command to be
// split by what it runs. Nothing is written when the variable is not set.
inline void LogRunCost(const std::string& program, const std::string& arguments, long milliseconds) {
  const std::string name = program.substr(program.find_last_of('/') + 1);
  const size_t start = arguments.find_first_not_of(" '");
  const std::string word =
      start == std::string::npos ? "-" : arguments.substr(start, arguments.find_first_of(" '", start) - start);
  AppendLineToNamedFile("TQDX_RUN_COSTS", name + " " + word + " " + std::to_string(milliseconds) + "\n");
}

}  // namespace tqdx::test
