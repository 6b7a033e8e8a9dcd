/*
 * Holds an exclusive flock for an object's lifetime, and reads or replaces whole files, retrying
 * flock, read and write after a signal. The file helpers take no lock themselves.
 */
#include "platform/base/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace standin {

FileLock::FileLock(const std::string& lock_path) {
  fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  // Any failure but an interrupted wait leaves fd_ at -1, so the constructor can return without
  // the lock and held() tells.
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    close(fd_);
  }
}

bool WriteFileAtomically(const std::string& host_path, const void* data, size_t size) {
  // Placed beside the target because rename cannot cross file systems; for "a.ini", process 42
  // writes "a.ini.tmp42".
  std::string temp = host_path + ".tmp" + std::to_string(getpid());
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    // A write may be short: if 4 of 10 bytes go out, the next pass sends the remaining 6.
    p += n;
    left -= static_cast<size_t>(n);
  }
  close(fd);
  if (rename(temp.c_str(), host_path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  return true;
}

bool ReadOpenFile(int fd, std::string& data) {
  data.clear();
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the error stay in data.
      return false;
    }
    if (n == 0) return true;
    data.append(buffer, static_cast<size_t>(n));
  }
}

bool ReadWholeFile(const std::string& host_path, std::string& data) {
  data.clear();
  const int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read_all = ReadOpenFile(fd, data);
  close(fd);
  return read_all;
}

}  // namespace standin
