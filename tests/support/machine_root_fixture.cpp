#include "machine_root_fixture.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "platform/base/machine_root.h"
#include "platform/base/reset.h"
#include "model_printer.h"

extern char** environ;

namespace tqdx::test {
namespace {

// The process's own machine root, set before main: driver code that runs
// outside a test's fixture (test-event listeners, state a process makes
// once, such as the driver's named mutex) works in it, never in
// $HOME/.tqdx-machine or a root the caller named. Removed when the process
// ends; between tests the process is back in it.
const std::string& ProcessRoot() {
  static const std::string root = [] {
    if (!testkit::UseTemporaryMachineRoot("tqdx-process-")) {
      std::fputs("cannot make the test process's machine root\n", stderr);
      std::abort();
    }
    return standin::MachineRoot();
  }();
  return root;
}

[[maybe_unused]] const bool kProcessRootSet = !ProcessRoot().empty();

}  // namespace

void MachineRootTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tqdx-root-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  ASSERT_NE(mkdtemp(buffer.data()), nullptr);
  root_ = buffer.data();
  ASSERT_TRUE(standin::SetMachineRoot(root_));
  setenv(standin::kMachineRootVariable, root_.c_str(), 1);
  standin::ResetPlatformState();
}

void MachineRootTest::TearDown() {
  // Contexts the driver parked for reuse hold the test's printer handles,
  // settings and loaded modules of this root: they go with it, so that no
  // later test reuses one or finds its modules still loaded.
  ClearContextCaches();
  standin::ResetPlatformState();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
  standin::SetMachineRoot(ProcessRoot());
  setenv(standin::kMachineRootVariable, ProcessRoot().c_str(), 1);
}

std::string MachineRootTest::HostPath(const std::u16string& windows_path) const {
  std::string host;
  EXPECT_TRUE(standin::MapWindowsPath(windows_path, host));
  return host;
}

int StartPeer(const std::string& arguments) {
  std::string command = std::string(TQDX_PEER_PATH) + " " + arguments;
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  return pid;
}

int WaitPeer(int pid) {
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunPeer(const std::string& arguments) { return WaitPeer(StartPeer(arguments)); }

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 3000; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool WaitForFileClockPast(const std::filesystem::path& file, const std::filesystem::path& probe) {
  struct stat before {};
  if (stat(file.c_str(), &before) != 0) return false;
  for (int round = 0; round < 1000000; ++round) {
    std::ofstream(probe) << round;
    struct stat now {};
    if (stat(probe.c_str(), &now) != 0) return false;
    if (now.st_mtim.tv_sec != before.st_ctim.tv_sec || now.st_mtim.tv_nsec != before.st_ctim.tv_nsec) return true;
  }
  return false;
}

}  // namespace tqdx::test
