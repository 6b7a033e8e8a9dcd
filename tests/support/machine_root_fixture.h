// Gives each test its own machine root in a fresh temporary folder, with the
// stand-in platform's process state back at its defaults and no driver
// context of the test left parked for reuse. A test process
// works in a temporary root of its own from before main and between tests,
// so nothing it does reaches $HOME/.tqdx-machine or the caller's
// TQDX_MACHINE_ROOT.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tqdx::test {

class MachineRootTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& root() const { return root_; }
  // Host path of a Windows path inside the test's root.
  std::string HostPath(const std::u16string& windows_path) const;

 private:
  std::string root_;
};

// Runs the peer program with the given arguments in the current machine
// root and returns its exit code (-1 when it could not run).
int RunPeer(const std::string& arguments);
// Starts the peer in the background; WaitPeer collects its exit code.
int StartPeer(const std::string& arguments);
int WaitPeer(int pid);

// Waits up to 30 seconds for a peer's signal file; false when it never came.
bool WaitForFile(const std::string& path);

// Rewrites `probe` until its modification time differs from the change time
// `file` has now, so that a change made afterwards gives `file` another
// stamp; false when the file cannot be read or the clock never moved.
bool WaitForFileClockPast(const std::filesystem::path& file, const std::filesystem::path& probe);

// The bytes of a text as a UTF-16LE file, byte-order mark first.
inline std::string Utf16File(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

}  // namespace tqdx::test
