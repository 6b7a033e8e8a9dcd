// The settings API's client run on the test's machine root against a printer
// the host installed: a get, a set and a get print the record by field, a
// refused step prints the driver's code and meaning, and a mistyped command
// line runs no step at all.
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

namespace {

using tqdx::test::ProgramRun;

class ApiClientTest : public tqdx::test::ClientProgramTest {
 protected:
  void SetUp() override {
    ClientProgramTest::SetUp();
#if !defined(TQDX_HOST_PATH) || !defined(TQDX_API_PATH)
    GTEST_SKIP() << "the host program's or the client's path is not known to this build";
#else
    SetUpClient(TQDX_HOST_PATH, TQDX_API_PATH, "'API Printer' --port IP_10.0.0.20");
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

TEST_F(ApiClientTest, CapsStepsPrintListsWithTheirNamesPairsAndRefusals) {
  const ProgramRun run =
      Client("'API Printer' caps CAP_INPUT_TRAY_IDS caps paper_sizes caps 13 caps 0x30000 caps CAP_EMULATIONS caps 1");
  // The emulations are withheld on this model: the run goes on and exits 1.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  const char* lines[] = {
      // A value list beside the names of its name list (capability 3).
      "CAP_INPUT_TRAY_IDS (2): 3 entries: 7 \"Auto select\", 1 \"Tray 1\", 4 \"Bypass tray\"\n",
      "CAP_PAPER_SIZES (12): 19 entries: 2159x2794, 2159x3556, ",
      "CAP_MAX_EXTENT (13): 2160 x 4320\n",
      "CAP_COLOR_MACHINE (0x30000): 0\n",
      "caps CAP_EMULATIONS refused (answer -1): error 3, refused by a capability handler\n",
      // The step after the refusal still runs.
      "CAP_SETTING_FILE (1): 1\n",
  };
  size_t from = 0;
  for (const char* line : lines) {
    const size_t at = run.output.find(line, from);
    EXPECT_NE(at, std::string::npos) << line << "\n" << run.output;
    if (at != std::string::npos) from = at;
  }
}

// The aggregate record is collected on the model printer and printed by
// field, its lists with their entries.
TEST_F(ApiClientTest, CapsAllPrintsTheAggregateRecordByField) {
  const ProgramRun run = Client("'API Printer' caps all");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const char* lines[] = {
      "status bitmap: present\n",
      "CAP_SETTING_FILE (1): 1\n",
      "CAP_INPUT_TRAY_IDS (2): 3 entries: 7 \"Auto select\", 1 \"Tray 1\", 4 \"Bypass tray\"\n",
      "CAP_MAX_EXTENT (13): 2160 x 4320\n",
      "CAP_PRINT_AREA_CODES (47): 3 entries: 0, 1, 2\n",
  };
  size_t from = 0;
  for (const char* line : lines) {
    const size_t at = run.output.find(line, from);
    EXPECT_NE(at, std::string::npos) << line << "\n" << run.output;
    if (at != std::string::npos) from = at;
  }
}

TEST_F(ApiClientTest, AMistypedCommandLineRunsNoStep) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"'API Printer' set Copies value=5 get Copiez", "tqdxapi: no status is named \"Copiez\"\n"},
      {"'API Printer' set Copies valu=5", "tqdxapi: the record of Copies has no field \"valu\" (its fields: value)\n"},
      {"'API Printer' set Copies value=99999999999", "tqdxapi: value \"99999999999\" is no number from"},
      {"'API Printer' get Copies frobnicate Copies", "tqdxapi: unknown step \"frobnicate\"\n"},
      {"'API Printer' set Copies value=5 frobnicate", "tqdxapi: \"frobnicate\" is no FIELD=VALUE\n"},
      {"'API Printer' set Copies value=5 get", "tqdxapi: get needs an argument\n"},
      {"'API Printer' set Copies value=5 caps CAP_NO_SUCH", "tqdxapi: no capability is \"CAP_NO_SUCH\"\n"},
      {"'API Printer' set Copies value=5 caps 58", "tqdxapi: no capability is \"58\"\n"},
      {"'No Such Printer' get Copies", "tqdxapi: cannot open the printer \"No Such Printer\""},
  };
  // The message is the first line: no step ran before the mistake was found.
  for (const Case& c : cases) ExpectMistyped(c.arguments, c.message);
}

}  // namespace
