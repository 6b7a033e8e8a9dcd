// The settings API's client run on the test's machine root against a printer
// the host installed: a get, a set and a get print the record by field, a
// refused step prints the driver's code and meaning, and a mistyped command
// line runs no step at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "machine_root_fixture.h"

namespace {

struct ProgramRun {
  int exit_code = -1;
  std::string output;  // stdout and stderr together
};

class ApiClientTest : public tqdx::test::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
#if !defined(TQDX_HOST_PATH) || !defined(TQDX_API_PATH)
    GTEST_SKIP() << "the host program's or the client's path is not known to this build";
#else
    ASSERT_EQ(Run(TQDX_HOST_PATH, "init").exit_code, 0);
    const ProgramRun install = Run(TQDX_HOST_PATH, "install-driver");
    ASSERT_EQ(install.exit_code, 0) << install.output;
    const ProgramRun add = Run(TQDX_HOST_PATH, "add-printer 'API Printer' --port IP_10.0.0.20");
    ASSERT_EQ(add.exit_code, 0) << add.output;
#endif
  }

  // Runs a program with the arguments (already quoted for the shell); the
  // machine root reaches it through the environment the fixture set.
  static ProgramRun Run(const std::string& program, const std::string& arguments) {
    ProgramRun run;
    const std::string command = "'" + program + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  static ProgramRun Client(const std::string& arguments) {
#ifdef TQDX_API_PATH
    return Run(TQDX_API_PATH, arguments);
#else
    (void)arguments;
    return {};
#endif
  }
};

TEST_F(ApiClientTest, GetSetGetPrintsTheRecordsByField) {
  const ProgramRun run = Client("'API Printer' get Copies set Copies value=3 get Copies devmode 4");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The printer's default of one copy, the set, and the copy count read
  // back; the handle's current DEVMODE carries it too.
  EXPECT_EQ(run.output.substr(0, run.output.find("devmode")),
            "Copies: version 1, value 1\n"
            "Copies: set\n"
            "Copies: version 1, value 3\n")
      << run.output;
  EXPECT_NE(run.output.find("devmode 4: 1236 bytes (public 220, private 1016), copies 3,"), std::string::npos)
      << run.output;
}

TEST_F(ApiClientTest, RefusedStepsPrintTheDriversCodeAndMeaning) {
  struct Case {
    const char* steps;
    const char* line;  // the refusal's line
  };
  const Case cases[] = {
      // An id outside the statuses this version implements.
      {"set EcoColor value=1", "EcoColor: set refused (answer -1): error 2, status not supported"},
      // A copy count the rules exclude.
      {"set Copies value=0", "Copies: set refused (answer -1): error 7, refused:"},
      // No DEVMODE flag the driver knows.
      {"devmode 64", "devmode 64 refused (answer -1): error 1, no DEVMODE flag the driver knows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    // The refusal leaves the copy count of the set before it, and the steps
    // after it still run.
    const ProgramRun run = Client(std::string("'API Printer' set Copies value=2 ") + c.steps + " get Copies");
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find(std::string("\n") + c.line), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nCopies: version 1, value 2\n"), std::string::npos) << run.output;
  }
}

TEST_F(ApiClientTest, AMistypedCommandLineRunsNoStep) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"'API Printer' set Copies value=5 get Copiez", "tqdxapi: no status is named \"Copiez\"\n"},
      {"'API Printer' set Copies valu=5", "tqdxapi: the record of Copies has no field \"valu\" tqdxapi knows\n"},
      {"'API Printer' set Copies value=99999999999", "tqdxapi: value \"99999999999\" is no number from"},
      {"'API Printer' get Copies frobnicate Copies", "tqdxapi: unknown step \"frobnicate\"\n"},
      {"'API Printer' set Copies value=5 frobnicate", "tqdxapi: \"frobnicate\" is no FIELD=VALUE\n"},
      {"'API Printer' set Copies value=5 get", "tqdxapi: get needs an argument\n"},
      {"'No Such Printer' get Copies", "tqdxapi: cannot open the printer \"No Such Printer\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = Client(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << run.output;
    // The message is the first line: no step ran before the mistake was found.
    EXPECT_EQ(run.output.rfind(c.message, 0), 0u) << run.output;
  }
}

}  // namespace
