#include "platform/kernel/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/handles.h"
#include "platform/base/machine_root.h"
#include "platform/base/reset.h"
#include "platform/base/text.h"
#include "platform/kernel/files.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/modules.h"
#include "platform/kernel/sync.h"

namespace standin {
namespace {

using Clock = std::chrono::steady_clock;

// The largest program file read.
constexpr size_t kMaxProgramBytes = 64 * 1024;
// Exit codes of a program that could not write and of one killed on the host.
constexpr DWORD kWriteFailedExitCode = 2;
constexpr DWORD kKilledExitCode = 1;
// The descriptor the child keeps its status pipe on.
constexpr int kChildStatusFd = 3;
// Messages of the child on its status pipe: it reached a "hang" step; its
// exit code follows (four bytes, little-endian).
constexpr char kHangMessage = 'H';
constexpr char kExitMessage = 'X';

// ---------------------------------------------------------------- programs

struct Step {
  enum Kind { kWrite, kAppend, kSleep, kExit, kHang } kind;
  std::u16string path;
  std::string text;
  DWORD number = 0;
};

bool ParseNumber(std::string_view text, DWORD* out) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  int base = 10;
  if (!negative && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  if (value > (negative ? 0x80000000ull : 0xFFFFFFFFull)) return false;
  *out = negative ? static_cast<DWORD>(0u - static_cast<uint32_t>(value)) : static_cast<DWORD>(value);
  return true;
}

// "PATH TEXT" or "\"PATH\" TEXT"; TEXT may be empty.
bool ParsePathAndText(std::string_view rest, Step* step) {
  std::string_view path;
  if (!rest.empty() && rest[0] == '"') {
    const size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return false;
    path = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
  } else {
    const size_t blank = rest.find(' ');
    path = rest.substr(0, blank);
    rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank);
  }
  if (path.empty()) return false;
  if (!rest.empty()) {
    if (rest[0] != ' ') return false;
    rest.remove_prefix(1);
  }
  step->path = Utf8ToUtf16(path);
  step->text = std::string(rest);
  return true;
}

// The steps of a scripted program; false for any other file.
bool ParseProgram(std::string_view bytes, std::vector<Step>* steps) {
  bool first = true;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kScriptedProgramHeader) return false;
      first = false;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const size_t blank = line.find(' ');
    const std::string_view word = line.substr(0, blank);
    const std::string_view rest = blank == std::string_view::npos ? std::string_view{} : line.substr(blank + 1);
    Step step{Step::kHang, {}, {}, 0};
    if (word == "write" || word == "append") {
      step.kind = word == "write" ? Step::kWrite : Step::kAppend;
      if (!ParsePathAndText(rest, &step)) return false;
    } else if (word == "sleep" || word == "exit") {
      step.kind = word == "sleep" ? Step::kSleep : Step::kExit;
      if (!ParseNumber(rest, &step.number)) return false;
    } else if (word == "hang" && rest.empty()) {
      step.kind = Step::kHang;
    } else {
      return false;
    }
    steps->push_back(std::move(step));
  }
  return !first;
}

// ---------------------------------------------------------------- the child

void SendToParent(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(kChildStatusFd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
}

[[noreturn]] void EndChild(DWORD code) {
  char message[5] = {kExitMessage, static_cast<char>(code & 0xFF), static_cast<char>((code >> 8) & 0xFF),
                     static_cast<char>((code >> 16) & 0xFF), static_cast<char>((code >> 24) & 0xFF)};
  SendToParent(message, sizeof message);
  _exit(static_cast<int>(code & 0xFF));
}

bool IsRootedPath(const std::u16string& path) {
  return (path.size() >= 2 && path[1] == u':') || (!path.empty() && (path[0] == u'\\' || path[0] == u'/'));
}

bool WriteLine(const std::u16string& current_directory, const Step& step) {
  std::u16string windows_path = step.path;
  if (!IsRootedPath(windows_path)) {
    windows_path = current_directory;
    if (!windows_path.empty() && windows_path.back() != u'\\') windows_path.push_back(u'\\');
    windows_path += step.path;
  }
  std::string host;
  if (!MapWindowsPath(windows_path, host)) return false;
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (step.kind == Step::kAppend ? O_APPEND : O_TRUNC);
  const int fd = open(host.c_str(), flags, 0666);
  if (fd < 0) return false;
  const std::string line = step.text + "\r\n";
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t written = write(fd, line.data() + done, line.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<size_t>(written);
  }
  return close(fd) == 0 && done == line.size();
}

[[noreturn]] void RunChild(const std::vector<Step>& steps, const std::u16string& current_directory, int status_fd,
                           pid_t parent) {
  // The program ends with the process that started it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(static_cast<int>(kKilledExitCode));
  // Only the status pipe stays open: no lock or file of the caller is held
  // through the program.
  if (status_fd != kChildStatusFd && dup2(status_fd, kChildStatusFd) < 0) _exit(static_cast<int>(kKilledExitCode));
  close_range(kChildStatusFd + 1, ~0u, 0);
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::kWrite:
      case Step::kAppend:
        if (!WriteLine(current_directory, step)) EndChild(kWriteFailedExitCode);
        break;
      case Step::kSleep:
        Sleep(step.number);
        break;
      case Step::kExit:
        EndChild(step.number);
      case Step::kHang:
        SendToParent(&kHangMessage, 1);
        for (;;) pause();
    }
  }
  EndChild(0);
}

// ---------------------------------------------------------------- the parent's record of a child

class ChildState {
 public:
  ChildState(pid_t pid, int status_fd) : pid_(pid), status_fd_(status_fd) {}
  ~ChildState() {
    if (status_fd_ >= 0) close(status_fd_);
  }
  ChildState(const ChildState&) = delete;
  ChildState& operator=(const ChildState&) = delete;

  pid_t pid() const { return pid_; }

  // Collects the child when it ended (waiting for that when `block`);
  // true once it has ended.
  bool Collect(bool block) {
    std::lock_guard lock(m_);
    return CollectLocked(block);
  }

  // Ends a child that still runs and collects it.
  void Kill() {
    std::lock_guard lock(m_);
    if (ended_) return;
    kill(pid_, SIGKILL);
    CollectLocked(true);
  }

  bool ExitCode(DWORD* code) {
    std::lock_guard lock(m_);
    if (!CollectLocked(false)) return false;
    *code = exit_code_;
    return true;
  }

  DWORD Wait(DWORD milliseconds) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      int fd = -1;
      bool hanging = false;
      {
        std::lock_guard lock(m_);
        if (CollectLocked(false)) return WAIT_OBJECT_0;
        ReadMessagesLocked();
        hanging = hanging_;
        fd = status_fd_;
      }
      if (milliseconds == 0) return WAIT_TIMEOUT;
      int poll_ms = -1;
      if (IsFakeClockInUse()) {
        // Only a hanging program outlasts a wait on a fake clock; the time
        // it would wait passes on that clock.
        if (hanging && milliseconds != INFINITE) {
          AdvanceFakeClock(milliseconds);
          return WAIT_TIMEOUT;
        }
      } else if (milliseconds != INFINITE) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (waited >= static_cast<int64_t>(milliseconds)) return WAIT_TIMEOUT;
        poll_ms = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(milliseconds) - waited, 1 << 30));
      }
      if (fd < 0) {
        // No pipe to wake on (it cannot be read any more): look again soon.
        usleep(1000);
        continue;
      }
      pollfd entry{fd, POLLIN, 0};
      const int ready = poll(&entry, 1, poll_ms);
      // The pipe closes when the program ends: collect it then.
      if (ready > 0 && (entry.revents & (POLLHUP | POLLERR)) != 0 && (entry.revents & POLLIN) == 0) {
        Collect(true);
      }
    }
  }

 private:
  bool CollectLocked(bool block) {
    if (ended_) return true;
    int status = 0;
    pid_t result = 0;
    do {
      result = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return false;
    ReadMessagesLocked();
    ended_ = true;
    if (reported_) {
      exit_code_ = reported_code_;
    } else if (result == pid_ && WIFEXITED(status)) {
      exit_code_ = static_cast<DWORD>(WEXITSTATUS(status));
    } else {
      exit_code_ = kKilledExitCode;
    }
    if (status_fd_ >= 0) close(status_fd_);
    status_fd_ = -1;
    return true;
  }

  void ReadMessagesLocked() {
    if (status_fd_ < 0) return;
    char buffer[64];
    for (;;) {
      const ssize_t got = read(status_fd_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      pending_.append(buffer, static_cast<size_t>(got));
    }
    while (!pending_.empty()) {
      if (pending_[0] == kHangMessage) {
        hanging_ = true;
        pending_.erase(0, 1);
      } else if (pending_[0] == kExitMessage && pending_.size() >= 5) {
        uint32_t code = 0;
        for (int i = 4; i >= 1; --i) code = (code << 8) | static_cast<uint8_t>(pending_[static_cast<size_t>(i)]);
        reported_code_ = code;
        reported_ = true;
        pending_.erase(0, 5);
      } else if (pending_[0] == kExitMessage) {
        break;  // the rest of the code is still on its way
      } else {
        pending_.erase(0, 1);
      }
    }
  }

  std::mutex m_;
  const pid_t pid_;
  int status_fd_;
  std::string pending_;
  bool hanging_ = false;
  bool reported_ = false;
  bool ended_ = false;
  DWORD reported_code_ = 0;
  DWORD exit_code_ = 0;
};

// The process handle and the thread handle of a program.
class ProcessObject : public WaitableObject {
 public:
  ProcessObject(std::shared_ptr<ChildState> child, bool is_process) : child_(std::move(child)), is_process_(is_process) {}
  DWORD Wait(DWORD milliseconds) override { return child_->Wait(milliseconds); }
  ChildState& child() { return *child_; }
  bool is_process() const { return is_process_; }

 private:
  std::shared_ptr<ChildState> child_;
  const bool is_process_;
};

// ---------------------------------------------------------------- process-wide records

struct Records {
  std::mutex m;
  std::vector<ProcessLaunch> launches;
  // Children not yet collected; kept after their handles closed so that
  // none is left behind.
  std::vector<std::shared_ptr<ChildState>> children;
};

Records& GetRecords() {
  static auto* records = new Records();
  return *records;
}

void Record(const ProcessLaunch& launch) {
  Records& records = GetRecords();
  std::lock_guard lock(records.m);
  records.launches.push_back(launch);
}

// Drops the children that ended (collecting them), or ends every one.
void CollectChildren(bool kill_running) {
  std::vector<std::shared_ptr<ChildState>> children;
  {
    Records& records = GetRecords();
    std::lock_guard lock(records.m);
    children.swap(records.children);
  }
  std::vector<std::shared_ptr<ChildState>> running;
  for (auto& child : children) {
    if (kill_running) {
      child->Kill();
    } else if (!child->Collect(false)) {
      running.push_back(child);
    }
  }
  Records& records = GetRecords();
  std::lock_guard lock(records.m);
  records.children.insert(records.children.end(), running.begin(), running.end());
}

void ResetProcesses() {
  CollectChildren(true);
  Records& records = GetRecords();
  std::lock_guard lock(records.m);
  records.launches.clear();
}

[[maybe_unused]] const bool g_reset_registered = RegisterResetHook(ResetProcesses);

// ---------------------------------------------------------------- CreateProcessW's checks

// The first word of a command line, ".exe" added when its name has none.
std::u16string ProgramOfCommandLine(std::u16string_view line) {
  while (!line.empty() && (line[0] == u' ' || line[0] == u'\t')) line.remove_prefix(1);
  std::u16string word;
  if (!line.empty() && line[0] == u'"') {
    const size_t close = line.find(u'"', 1);
    word = std::u16string(line.substr(1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1));
  } else {
    word = std::u16string(line.substr(0, line.find_first_of(u" \t")));
  }
  if (word.empty()) return word;
  const size_t name_start = word.find_last_of(u"\\/") == std::u16string::npos ? 0 : word.find_last_of(u"\\/") + 1;
  if (word.find(u'.', name_start) == std::u16string::npos) word += u".exe";
  return word;
}

bool IsHostFolder(const std::string& host) {
  struct stat st{};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the program file; ERROR_SUCCESS with its steps, or the error.
DWORD LoadProgram(const std::u16string& windows_path, std::vector<Step>* steps) {
  std::string host;
  DWORD error = 0;
  if (!MapWindowsPath(windows_path, host, &error)) return error;
  const int fd = open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) return ERROR_BAD_EXE_FORMAT;  // a link is not a program
    if (errno == EACCES) return ERROR_ACCESS_DENIED;
    const size_t slash = host.rfind('/');
    return slash != std::string::npos && IsHostFolder(host.substr(0, slash)) ? ERROR_FILE_NOT_FOUND
                                                                             : ERROR_PATH_NOT_FOUND;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return ERROR_ACCESS_DENIED;
  }
  if (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxProgramBytes)) {
    close(fd);
    return ERROR_BAD_EXE_FORMAT;
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  close(fd);
  bytes.resize(done);
  return ParseProgram(bytes, steps) ? ERROR_SUCCESS : ERROR_BAD_EXE_FORMAT;
}

}  // namespace

std::vector<ProcessLaunch> ProcessLaunches() {
  Records& records = GetRecords();
  std::lock_guard lock(records.m);
  return records.launches;
}

}  // namespace standin

extern "C" {

BOOL CreateProcessW(LPCWSTR application_name, LPWSTR command_line, LPSECURITY_ATTRIBUTES /*process_attributes*/,
                    LPSECURITY_ATTRIBUTES /*thread_attributes*/, BOOL inherit_handles, DWORD creation_flags,
                    LPVOID environment, LPCWSTR current_directory, LPSTARTUPINFOW startup_info,
                    LPPROCESS_INFORMATION process_information) {
  using standin::ProcessLaunch;
  ProcessLaunch launch;
  launch.command_line = command_line != nullptr ? std::u16string(standin::WideView(command_line)) : u"";
  launch.current_directory = current_directory != nullptr ? std::u16string(standin::WideView(current_directory)) : u"";
  launch.inherit_handles = inherit_handles;
  launch.creation_flags = creation_flags;
  launch.own_environment = environment != nullptr;
  if (startup_info != nullptr) {
    launch.startup_flags = startup_info->dwFlags;
    launch.show_window = startup_info->wShowWindow;
  }
  if (application_name != nullptr && application_name[0] != 0) {
    launch.application = std::u16string(standin::WideView(application_name));
  } else if (command_line != nullptr) {
    launch.application = standin::ProgramOfCommandLine(standin::WideView(command_line));
  }
  auto fail = [&](DWORD error) {
    launch.error = error;
    standin::Record(launch);
    SetLastError(error);
    return FALSE;
  };
  if (startup_info == nullptr || process_information == nullptr || launch.application.empty()) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  std::u16string directory = current_directory != nullptr ? launch.current_directory : u"C:\\";
  std::string host_directory;
  if (!standin::MapWindowsPath(directory, host_directory) || !standin::IsHostFolder(host_directory)) {
    return fail(ERROR_DIRECTORY);
  }
  std::vector<standin::Step> steps;
  const DWORD load_error = standin::LoadProgram(launch.application, &steps);
  if (load_error != ERROR_SUCCESS) return fail(load_error);
  if ((creation_flags & CREATE_SUSPENDED) != 0) return fail(ERROR_NOT_SUPPORTED);

  standin::CollectChildren(false);
  int pipe_fds[2] = {-1, -1};
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return fail(ERROR_NOT_ENOUGH_MEMORY);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    standin::RunChild(steps, directory, pipe_fds[1], parent);
  }
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    return fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
  auto child = std::make_shared<standin::ChildState>(pid, pipe_fds[0]);
  {
    standin::Records& records = standin::GetRecords();
    std::lock_guard lock(records.m);
    records.children.push_back(child);
  }
  process_information->hProcess = standin::RegisterHandle(std::make_unique<standin::ProcessObject>(child, true));
  process_information->hThread = standin::RegisterHandle(std::make_unique<standin::ProcessObject>(child, false));
  process_information->dwProcessId = static_cast<DWORD>(pid);
  process_information->dwThreadId = static_cast<DWORD>(pid);
  launch.process_id = static_cast<DWORD>(pid);
  standin::Record(launch);
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exit_code) {
  auto* object = standin::LookupHandle<standin::ProcessObject>(process);
  if (object == nullptr || !object->is_process() || exit_code == nullptr) {
    SetLastError(object == nullptr || !object->is_process() ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->child().ExitCode(exit_code)) *exit_code = STILL_ACTIVE;
  return TRUE;
}

}  // extern "C"
