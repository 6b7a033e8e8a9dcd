// The files of a machine root at one moment, each by a hash of its bytes,
// and what changed between two such moments: the acceptance runs hold every
// sheet run against them (Cancel changes nothing, OK only what it names).
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace tqdx::test {

struct FileState {
  uint64_t hash = 0;
  // The file's size and change time when it was hashed: a file whose
  // status is the same is not read again (the installed driver DLLs are
  // hundreds of megabytes; every write to a file moves its change time).
  uintmax_t size = 0;
  int64_t ctime_ns = 0;
  int64_t mtime_ns = 0;
};

// Every regular file below the root by its path relative to the root.
using MachineFiles = std::map<std::string, FileState>;

inline uint64_t HashBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint64_t hash = 1469598103934665603ull;  // FNV-1a, 64 bits
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    const std::streamsize n = in.gcount();
    for (std::streamsize i = 0; i < n; ++i) {
      hash ^= static_cast<unsigned char>(buffer[i]);
      hash *= 1099511628211ull;
    }
    if (!in) break;
  }
  return hash;
}

// The root's files now; `known` holds an earlier reading whose hashes are
// taken over for files whose size and times have not moved since.
inline MachineFiles ReadMachineFiles(const std::string& root, const MachineFiles& known = {}) {
  MachineFiles files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string path = it->path().string();
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) continue;
    FileState state;
    state.size = static_cast<uintmax_t>(status.st_size);
    state.ctime_ns = static_cast<int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    state.mtime_ns = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    const std::string relative = std::filesystem::relative(it->path(), root).generic_string();
    const auto old = known.find(relative);
    if (old != known.end() && old->second.size == state.size && old->second.ctime_ns == state.ctime_ns &&
        old->second.mtime_ns == state.mtime_ns) {
      state.hash = old->second.hash;
    } else {
      state.hash = HashBytes(path);
    }
    files[relative] = state;
  }
  return files;
}

// Files of the machine root that are not the machine's state and change
// while the driver runs, each with the reason. Nothing else is left out.
struct PlatformFiles {
  const char* start;  // a path below the root, or the start of the paths
  const char* reason;
};

inline constexpr PlatformFiles kPlatformFiles[] = {
    {"objects/",
     "the stand-in kernel's cross-process objects (named mutexes, share-mode locks), which Windows keeps in "
     "memory: a file is opened and a mutex taken on every run"},
    {"registry/HKLM/SOFTWARE/TQDX StandIn/",
     "the stand-ins of the outside DLLs (job control, bidirectional manager, help control, notification) count "
     "and record the calls made to them there for the tests; no real machine has that key"},
    {"registry/HKLM/SOFTWARE/Classes/%key",
     "the registry stand-in makes the predefined key HKEY_CLASSES_ROOT, which every Windows has, on its first "
     "use (the help control's class is looked up there)"},
    {"documents/", "the runs' own scripts and files, which the tests write there; no Windows path reaches it"},
};

inline bool IsPlatformFile(const std::string& path) {
  return std::any_of(std::begin(kPlatformFiles), std::end(kPlatformFiles),
                     [&](const PlatformFiles& files) { return path.rfind(files.start, 0) == 0; });
}

// The relative paths of the files added, removed or changed in content.
inline std::vector<std::string> ChangedFiles(const MachineFiles& before, const MachineFiles& after) {
  std::vector<std::string> changed;
  for (const auto& [path, state] : after) {
    const auto old = before.find(path);
    if (old == before.end() || old->second.hash != state.hash || old->second.size != state.size) {
      changed.push_back(path);
    }
  }
  for (const auto& [path, state] : before) {
    if (after.count(path) == 0) changed.push_back(path);
  }
  return changed;
}

}  // namespace tqdx::test
