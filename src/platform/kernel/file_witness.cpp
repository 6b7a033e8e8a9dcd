#include "platform/kernel/file_witness.h"

#include <sys/stat.h>

#include "platform/base/file_lock.h"
#include "platform/base/machine_root.h"

namespace standin {

FileWitness WitnessHostFile(const std::string& host, const FileWitness* before) {
  FileWitness witness;
  witness.host = host;
  if (host.empty()) return witness;
  const int64_t now = NowNanoseconds();
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return witness;
  witness.present = true;
  witness.stamp = StampOf(st);
  witness.settled = S_ISREG(st.st_mode) && StampSettled(witness.stamp, now);
  // The bytes are read after the stamp was taken: a change after the read
  // gives the file another stamp.
  if (!witness.settled || (before != nullptr && !before->settled)) {
    witness.has_bytes = S_ISREG(st.st_mode) && ReadWholeFile(host, witness.bytes);
  }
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
