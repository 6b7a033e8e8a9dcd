#include "machine_root_fixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <vector>

#include "platform/base/machine_root.h"
#include "platform/base/reset.h"

extern char** environ;

namespace tqdx::test {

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
  standin::ResetPlatformState();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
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

}  // namespace tqdx::test
