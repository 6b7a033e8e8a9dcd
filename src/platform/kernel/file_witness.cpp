#include "platform/kernel/file_witness.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/file_lock.h"
#include "platform/base/machine_root.h"

namespace standin {
namespace {

// A watch shared by the witnesses that hold it, given back with the last.
std::shared_ptr<const FileWatch> ShareWatch(FileWatch watch) {
  if (watch.watch < 0) return nullptr;
  return std::shared_ptr<const FileWatch>(new FileWatch(watch), [](const FileWatch* kept) {
    FileWatch dropped = *kept;
    DropFileWatch(dropped);
    delete kept;
  });
}

}  // namespace

FileWitness WitnessHostFile(const std::string& host, const FileWitness* before) {
  FileWitness witness;
  witness.host = host;
  if (host.empty()) return witness;
  const int64_t now = NowNanoseconds();
  struct stat st {};
  // A file that had settled is judged by its stamp alone: one look. So is
  // one whose watch heard of no change since `before` read its bytes: the
  // bytes are still those of `before` as long as the stamp is too.
  if (before != nullptr && !before->settled && before->has_bytes && before->watch != nullptr &&
      before->host == host && IsQuiet(*before->watch)) {
    if (stat(host.c_str(), &st) == 0 && StampOf(st) == before->stamp) {
      witness = *before;
      witness.settled = S_ISREG(st.st_mode) && StampSettled(witness.stamp, now);
      return witness;
    }
  }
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
    // gives the file another stamp. The watch is set before the read, so
    // that it hears of any change the read may have missed.
    if (!witness.settled || before != nullptr) {
      FileWatch watch = !witness.settled && S_ISREG(st.st_mode) ? WatchOpenFile(fd) : FileWatch{};
      witness.has_bytes = S_ISREG(st.st_mode) && ReadOpenFile(fd, witness.bytes);
      if (witness.has_bytes) {
        witness.watch = ShareWatch(watch);
      } else {
        DropFileWatch(watch);
      }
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
