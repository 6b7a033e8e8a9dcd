// A copy of a whole machine root (see machine_copy.h).
#include "platform/kernel/machine_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace standin {
namespace {

// The folder of share marks: lock files named by the identity of files
// opened in the original, meaningless for the copy's files.
constexpr const char* kShareMarks = "objects/share";

bool CopyBytes(int in, int out) {
  for (;;) {
    const ssize_t copied = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (copied == 0) return true;
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    break;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += put;
    }
  }
}

bool CopyFile(const std::string& from, const std::string& to, const struct stat& st) {
  // A file with several names is shared, as the original's names share it.
  if (st.st_nlink > 1 && link(from.c_str(), to.c_str()) == 0) return true;
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) return false;
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  bool ok = out >= 0 && CopyBytes(in, out);
  if (ok) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ok = fchmod(out, st.st_mode & 07777) == 0 && futimens(out, times) == 0;
  }
  if (out >= 0) close(out);
  close(in);
  return ok;
}

// Copies the entries of folder `from` (below the root as `relative`) into
// the existing folder `to`.
bool CopyFolder(const std::string& from, const std::string& to, const std::string& relative) {
  DIR* folder = opendir(from.c_str());
  if (folder == nullptr) return false;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(folder);
  const bool share_marks = relative == kShareMarks;
  bool ok = true;
  for (const std::string& name : names) {
    const std::string source = from + "/" + name;
    const std::string target = to + "/" + name;
    struct stat st {};
    if (lstat(source.c_str(), &st) != 0) {
      ok = false;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (mkdir(target.c_str(), 0700) != 0) {
        ok = false;
        continue;
      }
      ok = CopyFolder(source, target, relative.empty() ? name : relative + "/" + name) && ok;
      const timespec times[2] = {st.st_atim, st.st_mtim};
      ok = chmod(target.c_str(), st.st_mode & 07777) == 0 && utimensat(AT_FDCWD, target.c_str(), times, 0) == 0 && ok;
    } else if (S_ISREG(st.st_mode)) {
      if (share_marks) continue;
      ok = CopyFile(source, target, st) && ok;
    } else if (S_ISLNK(st.st_mode)) {
      std::string link_target(static_cast<size_t>(st.st_size) + 1, '\0');
      const ssize_t length = readlink(source.c_str(), link_target.data(), link_target.size());
      if (length < 0 || static_cast<size_t>(length) >= link_target.size()) {
        ok = false;
        continue;
      }
      link_target.resize(static_cast<size_t>(length));
      const timespec times[2] = {st.st_atim, st.st_mtim};
      ok = symlink(link_target.c_str(), target.c_str()) == 0 &&
           utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 && ok;
    }
    // Pipes, sockets and devices are never part of a root.
  }
  return ok;
}

}  // namespace

bool CopyMachineRoot(const std::string& from, const std::string& to) {
  struct stat st {};
  if (stat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (mkdir(to.c_str(), 0700) != 0 && errno != EEXIST) return false;
  bool ok = CopyFolder(from, to, "");
  RekeyCopiedAttributes(from, to);
  security::RekeyCopiedDescriptors(from, to);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ok = chmod(to.c_str(), st.st_mode & 07777) == 0 && utimensat(AT_FDCWD, to.c_str(), times, 0) == 0 && ok;
  return ok;
}

}  // namespace standin
