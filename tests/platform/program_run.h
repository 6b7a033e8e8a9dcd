// Running the driver's programs (the host, the constraint DLL's clients) from
// a test on its machine root, installing the printer they work on the way
// the main job does, and a fixture for the clients' tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "machine_root_fixture.h"
#include "tally.h"

namespace tqdx::test {

struct ProgramRun {
  int exit_code = -1;
  std::string output;  // stdout and stderr together
};

// Runs a program with the arguments (already quoted for the shell); the
// machine root reaches it through the environment the fixture set.
inline ProgramRun RunProgram(const std::string& program, const std::string& arguments) {
  ProgramRun run;
  const std::string command = "'" + program + "' " + arguments + " 2>&1";
  const long cpu_before = ChildrenCpuMilliseconds();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  Tally("runs", 1);
  LogRunCost(program, arguments, ChildrenCpuMilliseconds() - cpu_before);
  return run;
}

// Runs a step that sets up a test's machine (the machine's init, the
// package's install, a printer added) as RunProgram does. The process keeps
// the machine root each successful step left, tied to the program, the
// arguments and what the root held before (every entry's path, mode, size
// and modification time); the same step from the same state in a later
// test gets a copy of that root and the first run's answer instead of a
// second run, so the many tests that start from the same printer pay for
// its set-up once. The copy answers as the machine the step left does (see
// standin::CopyMachineRoot). TQDX_SETUP_COPIES=0 runs every step.
ProgramRun RunSetUpStep(const std::string& program, const std::string& arguments);

// The main job's set-up through the host program: the machine's init, the
// package's driver installed and the printer added with `add_arguments`
// (e.g. "'Name' --port IP_10.0.0.20"). A step that fails fails the test.
inline void InstallPrinterWithHost(const std::string& host, const std::string& add_arguments) {
  ASSERT_EQ(RunSetUpStep(host, "init").exit_code, 0);
  const ProgramRun install = RunSetUpStep(host, "install-driver");
  ASSERT_EQ(install.exit_code, 0) << install.output;
  const ProgramRun add = RunSetUpStep(host, "add-printer " + add_arguments);
  ASSERT_EQ(add.exit_code, 0) << add.output;
}

// A client of the constraint DLL run against a printer the host installed
// on the test's machine root.
class ClientProgramTest : public MachineRootTest {
 protected:
  // Installs the printer with the host and remembers the client program.
  void SetUpClient(const std::string& host, const std::string& client, const std::string& add_arguments) {
    client_ = client;
    InstallPrinterWithHost(host, add_arguments);
  }
  // Runs the client with the arguments (already quoted for the shell).
  ProgramRun Client(const std::string& arguments) const { return RunProgram(client_, arguments); }
  // A command line the client refuses before it runs any step: exit code 2
  // and `message` as the start of its first line.
  void ExpectMistyped(const std::string& arguments, const std::string& message) const {
    SCOPED_TRACE(arguments);
    const ProgramRun run = Client(arguments);
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_EQ(run.output.rfind(message, 0), 0u) << run.output;
  }

 private:
  std::string client_;
};

}  // namespace tqdx::test
