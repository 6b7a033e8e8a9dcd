// The tqdxjobcheck command: exit 0 for a valid job, 1 with "offset N: reason"
// lines for a broken one, 2 for a file it cannot read.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct CommandResult {
  int exit_code;
  std::string output;
};

CommandResult RunChecker(const std::string& arguments) {
  std::string command = std::string(TQDX_JOBCHECK_PATH) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  std::string output;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The fuzz seed of a valid job: its first byte selects the fuzz mode, the
// rest is the job stream.
std::string ValidJob() {
  std::ifstream in(std::string(TQDX_SOURCE_DIR) + "/fuzz/corpus/job_checker/valid_job", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.empty() ? bytes : bytes.substr(1);
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  std::string path =
      (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

TEST(JobCheckerCommand, ValidBrokenAndMissingJobs) {
  const std::string job = ValidJob();
  ASSERT_FALSE(job.empty());
  const std::string valid = WriteTemp("tqdx-jobcheck-valid.prn", job);
  EXPECT_EQ(RunChecker(valid).exit_code, 0);

  std::string damaged = job;
  damaged[1] = 1;  // a non-zero byte where a block header holds zeros
  const std::string broken = WriteTemp("tqdx-jobcheck-broken.prn", damaged);
  const CommandResult refused = RunChecker(broken);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.output.find("offset 0: "), std::string::npos) << refused.output;

  EXPECT_EQ(RunChecker(valid + ".missing").exit_code, 2);
  std::filesystem::remove(valid);
  std::filesystem::remove(broken);
}

}  // namespace
