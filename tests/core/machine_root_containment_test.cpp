// Test processes keep to machine roots of their own: a run of driver tests
// (contexts, the description cache reset between tests, the driver's named
// mutex) leaves $HOME, the temporary folder and a machine root the caller
// named exactly as empty as it found them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Tests of this program that open printers and contexts: the workload the
// child process runs.
constexpr char kWorkload[] = "DriverContextTest.*:HtmlHelpTest.*";

// Everything below a folder, as paths relative to it.
std::vector<std::string> Contents(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    found.push_back(fs::relative(it->path(), folder).string());
  }
  return found;
}

// Runs this test program on the workload with the given variables set (an
// empty value unsets one) and GoogleTest's sharding and filter variables
// unset; its exit code, its output in `log`.
int RunWorkload(const std::vector<std::pair<std::string, std::string>>& variables, const fs::path& log) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = name.rfind("GTEST_", 0) == 0;
    for (const auto& variable : variables) replaced = replaced || variable.first == name;
    if (!replaced) environment.push_back(text);
  }
  for (const auto& [name, value] : variables) {
    if (!value.empty()) environment.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);

  const std::string program = fs::read_symlink("/proc/self/exe").string();
  const std::string filter = std::string("--gtest_filter=") + kWorkload;
  const std::string log_path = log.string();
  const char* argv[] = {program.c_str(), filter.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv),
                                  envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MachineRootContainment, TestProcessesWriteOnlyIntoTheirOwnRoots) {
  struct Case {
    const char* name;
    bool caller_root;  // TQDX_MACHINE_ROOT set by the caller
  };
  const Case cases[] = {
      {"no machine root named: $HOME/.tqdx-machine is the default", false},
      {"the caller's machine root", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pattern = (fs::temp_directory_path() / "tqdx-containment-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path scratch = pattern;
    const fs::path home = scratch / "home", temp = scratch / "temp", caller = scratch / "caller";
    for (const fs::path& folder : {home, temp, caller}) fs::create_directories(folder);

    const int exit_code = RunWorkload({{"HOME", home.string()},
                                       {"TMPDIR", temp.string()},
                                       {"TQDX_MACHINE_ROOT", c.caller_root ? caller.string() : std::string()}},
                                      scratch / "log");
    std::ifstream log_file(scratch / "log");
    const std::string log((std::istreambuf_iterator<char>(log_file)), {});
    EXPECT_EQ(exit_code, 0) << log;
    // The workload ran (a filter that matches nothing would prove nothing).
    EXPECT_NE(log.find("[  PASSED  ]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[  PASSED  ] 0 tests"), std::string::npos) << log;
    for (const fs::path& folder : {home, temp, caller}) {
      EXPECT_EQ(Contents(folder), std::vector<std::string>{}) << "written below " << folder.filename();
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
  }
}

}  // namespace
