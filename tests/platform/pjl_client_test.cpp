// The constraint API's client run on the test's machine root against a
// printer the host installed: the main job's negotiation (the sample base,
// then duplex on a printer without a duplex unit), the lists and answers
// it prints, and a mistyped command line that runs no step.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_run.h"

namespace {

using tqdx::test::ProgramRun;

// Runs the client program as a child and compares its exit code and printed text with exact
// expected strings. SetUp hands the base fixture the paths of both programs and the printer to
// install, or skips where the build does not define them. A test then puts together one command
// line from the quoted printer name and steps that are answered in the order given. The base file
// among them comes from the source tree or is written by WriteBase under the test's root. Client
// returns the exit code and output of a run, while the mistyped lines go through ExpectMistyped.
class PjlClientTest : public tqdx::test::ClientProgramTest {
 protected:
  void SetUp() override {
    ClientProgramTest::SetUp();
#if !defined(TQDX_HOST_PATH) || !defined(TQDX_PJL_PATH) || !defined(TQDX_SOURCE_DIR)
    // One undefined path of the three is enough to land here. GTEST_SKIP returns from SetUp and
    // keeps the test body from running.
    GTEST_SKIP() << "the host program's, the client's or the sources' path is not known to this build";
#else
    SetUpClient(TQDX_HOST_PATH, TQDX_PJL_PATH, "'PJL Printer' --port IP_10.0.0.21");
#endif
  }

  // The empty string only lets the class compile without the source path: SetUp has skipped the
  // test by then, so no test body uses it.
  static std::string SampleBase() {
#ifdef TQDX_SOURCE_DIR
    return std::string(TQDX_SOURCE_DIR) + "/data/pjl/sample_base.txt";
#else
    return {};
#endif
  }

  // A base file of the test's own (LF line ends, as an editor writes them).
  std::string WriteBase(const std::string& name, const std::string& text) {
    const std::string path = root() + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // its path reaches a client.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(PjlClientTest, TheMainJobsNegotiationTurnsDuplexBackWithoutADuplexUnit) {
  const ProgramRun run =
      Client("'PJL Printer' --base '" + SampleBase() + "' --update '@PJL SET DUPLEX = ON' --values DUPLEX --tested");
  // The update below answers 1 because the rules changed something, and that still counts as
  // success for the exit code.
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // The base file's LF line ends became CR LF: every line parsed and the
  // rules changed nothing.
  EXPECT_EQ(run.output.rfind("base " + SampleBase() + ": 0, done\nstored base:\n  @PJL SET APLPAGESIZE = A4 \n", 0),
            0u)
      << run.output;
  // The text must be contiguous, so the end of the stored base, the update and the tested values
  // follow each other directly. The change line shows 22 characters with its trailing blank, so
  // the 25 bytes include some the listing does not show.
  EXPECT_NE(run.output.find("  @PJL SET DUPLEX = OFF \n  @PJL SET COLLATE = OFF \n  @PJL SET NUP = OFF \n"
                            "update \"@PJL SET DUPLEX = ON\": 1, change text of 25 bytes:\n"
                            "  @PJL SET DUPLEX = OFF \n"
                            "values DUPLEX tested: OFF\n"),
            std::string::npos)
      << run.output;
}

TEST_F(PjlClientTest, ListsValuesAndThePrintersFilesPrintReadably) {
  struct Case {
    const char* steps;
    const char* line;
  };
  // The devmode and ini cases give only the start of their line, without a line end, so the rest
  // may vary. In the devmode case the two parts add up: 156 + 1016 = 1172.
  const Case cases[] = {
      {"--values NUP", "values NUP: 2IN1P1, 2IN1P2, 4IN1P1, 4IN1P2, 4IN1P3, 4IN1P4, 9IN1P1, 9IN1P2, 9IN1P3, 9IN1P4, "
                       "16IN1P1, 16IN1P2, 16IN1P3, 16IN1P4, OFF\n"},
      {"--options TRAY", "options TRAY: ALL, TRAY1, MULTI\n"},
      {"--values FORCEFEED --tested", "values FORCEFEED tested: (none)\n"},
      {"--value TRAYPAPER1", "value TRAYPAPER1: NONE\n"},
      {"--value USERCODE", "value USERCODE: (none)\n"},
      {"--watermarks image", "watermarks image: 0 stamps\n"},
      {"--devmode", "devmode: 1172 bytes (public 156, private 1016), device \"PJL Printer\", form \"Letter\","},
      {"--ini", "ini: C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    const ProgramRun run = Client("'PJL Printer' --base '" + SampleBase() + "' " + c.steps);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // The line break in front ties the expected text to the start of a line; the base's own answer
    // is printed before it.
    EXPECT_NE(run.output.find(std::string("\n") + c.line), std::string::npos) << run.output;
  }
}

TEST_F(PjlClientTest, RefusedBasesAndUpdatesPrintTheirAnswerAndTheRunGoesOn) {
  // Three of the four settings a base needs are present, so TRAY alone is the reason for the
  // refusal.
  const std::string without_tray = WriteBase("no_tray.txt",
                                             "@PJL SET APLPAGESIZE = A4\n@PJL SET APLPAGELAYOUT = PORTRAIT\n"
                                             "@PJL SET PAPER = A4\n");
  // The first update is malformed by its lower-case prefix. The second base is a good one, so the
  // last update has something to work on.
  const ProgramRun run = Client("'PJL Printer' --base '" + without_tray + "' --update '@pjl set COPIES = 3' --base '" +
                                SampleBase() + "' --update '@PJL SET COPIES = 3'");
  // One refusal is enough for exit code 1, even though the later base and update succeed.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("base " + without_tray +
                            ": -2, refused: the base lacks one of APLPAGESIZE, APLPAGELAYOUT, PAPER and TRAY\n"
                            "  no line sets TRAY\n"
                            "stored base: none\n"
                            "update \"@pjl set COPIES = 3\": -1, refused: an error (a malformed line, a failed "
                            "allocation or printer call)\n"
                            "  line 1 refused: it does not start with \"@PJL\" (upper case): \"@pjl set COPIES = 3\"\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("update \"@PJL SET COPIES = 3\": 0, done\n"), std::string::npos) << run.output;
}

TEST_F(PjlClientTest, AMistypedCommandLineRunsNoStep) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  // In the first and fifth case a valid step stands before the mistake, so a client that ran steps
  // while still reading its arguments would print that step's answer first.
  const Case cases[] = {
      {"'PJL Printer' --values TRAY --frobnicate", "tqdxpjl: unknown step \"--frobnicate\"\n"},
      {"'PJL Printer' --values", "tqdxpjl: --values needs an argument\n"},
      {"'PJL Printer' --tested", "tqdxpjl: --tested follows --values KEY\n"},
      {"'PJL Printer' --watermarks both", "tqdxpjl: --watermarks takes text or image, not \"both\"\n"},
      {"'PJL Printer' --ini --base /no/such/base.txt", "tqdxpjl: cannot read the base file \"/no/such/base.txt\"\n"},
      {"'No Such Printer' --ini", "tqdxpjl: cannot open the printer \"No Such Printer\""},
  };
  // The message is the first line: no step ran before the mistake was found.
  for (const Case& c : cases) ExpectMistyped(c.arguments, c.message);
}

}  // namespace
