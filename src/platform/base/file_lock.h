// Cross-process exclusion on a lock file of the machine root. Locks are
// held per open file description, so two threads of one process that each
// take the lock also exclude each other.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace standin {

class TQDX_PLATFORM_API FileLock {
 public:
  // Blocks until the lock file (created when missing) is held exclusively.
  explicit FileLock(const std::string& lock_path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes a whole file through a temporary and a rename, so readers never see
// a partial file.
TQDX_PLATFORM_API bool WriteFileAtomically(const std::string& host_path, const void* data, size_t size);
TQDX_PLATFORM_API bool ReadWholeFile(const std::string& host_path, std::string& data);
// Reads the open file `fd` from where it stands to its end into `data`.
TQDX_PLATFORM_API bool ReadOpenFile(int fd, std::string& data);

}  // namespace standin
