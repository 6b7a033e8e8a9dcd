#include "platform/kernel/file_witness.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/file_lock.h"
#include "platform/base/machine_root.h"

namespace standin {
namespace {

// The bytes of the open regular file of `size` bytes (more when it grew
// meanwhile); false on a read error.
}  // namespace

FileWitness WitnessHostFile(const std::string& host, const FileWitness* before) {
  FileWitness witness;
  witness.host = host;
  if (host.empty()) return witness;
  const int64_t now = NowNanoseconds();
  struct stat st {};
  // A file that had settled is judged by its stamp alone: one look.
  if (before != nullptr && before->settled) {
    if (stat(host.c_str(), &st) != 0) return witness;
    witness.present = true;
    witness.stamp = StampOf(st);
    witness.settled = S_ISREG(st.st_mode) && StampSettled(witness.stamp, now);
    return witness;
  }
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Present but not readable: the stamp alone, which never vouches while
    // the file has not settled.
    if (errno != ENOENT && errno != ENOTDIR && stat(host.c_str(), &st) == 0) {
      witness.present = true;
      witness.stamp = StampOf(st);
      witness.settled = S_ISREG(st.st_mode) && StampSettled(witness.stamp, now);
    }
    return witness;
  }
  if (fstat(fd, &st) == 0) {
    witness.present = true;
    witness.stamp = StampOf(st);
    witness.settled = S_ISREG(st.st_mode) && StampSettled(witness.stamp, now);
    // The bytes are read after the stamp was taken: a change after the read
    // gives the file another stamp.
    if (!witness.settled || before != nullptr) {
      witness.has_bytes = S_ISREG(st.st_mode) && ReadOpenFile(fd, witness.bytes);
    }
  }
  close(fd);
  return witness;
}

FileWitness WitnessWindowsFile(std::u16string_view windows_path, const FileWitness* before) {
  std::string host;
  if (windows_path.empty() || !MapWindowsPath(windows_path, host)) return FileWitness{};
  return WitnessHostFile(host, before);
}

bool FileUnchanged(const FileWitness& before, const FileWitness& now) {
  if (before.host.empty() || before.host != now.host || before.present != now.present) return false;
  if (!before.present) return true;
  if (before.settled) return now.stamp == before.stamp;
  return before.has_bytes && now.has_bytes && before.bytes == now.bytes;
}

}  // namespace standin
