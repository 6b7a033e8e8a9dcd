// The constraint API's client on host-installed printers, one with the
// duplex unit the administrator ticked on the device sheet and one without:
// a sample of the command table's keys answers as the model description
// says. Binding margins come back as they were sent, the number ranges are
// the description's, an envelope size brings envelope media along, and
// duplex printing is taken only with the unit. The full table of keys and
// values runs through the constraint DLL's handle calls (tests/exclude).
#include <algorithm>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

// The installer ini of the package sets the first printer up.
constexpr const char* kWithUnit = "TQDX Office 1";
constexpr const char* kWithoutUnit = "TQDX Office Simplex";

const char kBase[] =
    "@PJL SET APLPAGESIZE = A4\n"
    "@PJL SET APLPAGELAYOUT = PORTRAIT\n"
    "@PJL SET PAPER = A4\n"
    "@PJL SET TRAY = ALL\n"
    "@PJL SET COPIES = 2\n"
    "@PJL SET DUPLEX = OFF\n"
    "@PJL SET MEDIATYPE = PLAIN\n"
    "@PJL SET NUP = 2IN1P1\n"
    "@PJL SET MARGINODD = 10\n"
    "@PJL SET MARGINEVEN = 236\n";

class PjlTableRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kWithUnit);
    if (HasFatalFailure()) return;
    const ProgramRun second = Host("add-printer " + Quoted(kWithoutUnit));
    ASSERT_EQ(second.exit_code, 0) << second.output;
    // The administrator ticks the duplex unit of the first printer.
    const ProgramRun unit = Sheet(kWithUnit, "--printer", "select 2164 2\nok\n", "unit.script");
    ASSERT_EQ(unit.exit_code, 0) << unit.output;
  }

  // The lines the client printed for the step whose line starts with
  // `step`: that line (without its leading blanks) and the indented lines
  // after it, each without its leading and trailing blanks.
  static std::vector<std::string> StepLines(const std::string& output, const std::string& step) {
    std::vector<std::string> lines;
    size_t at = 0;
    bool inside = false;
    while (at < output.size()) {
      size_t end = output.find('\n', at);
      if (end == std::string::npos) end = output.size();
      std::string line = output.substr(at, end - at);
      at = end + 1;
      const bool indented = !line.empty() && line[0] == ' ';
      if (inside && !indented) break;
      if (!inside && line.rfind(step, 0) != 0) continue;
      inside = true;
      const size_t first = line.find_first_not_of(' ');
      const size_t last = line.find_last_not_of(' ');
      lines.push_back(first == std::string::npos ? std::string() : line.substr(first, last - first + 1));
    }
    return lines;
  }
};

TEST_F(PjlTableRunTest, SampledKeysAnswerAsTheDescriptionSaysWithAndWithoutTheDuplexUnit) {
  const std::string base = WriteFile("base.txt", kBase);
  struct Step {
    const char* step;                 // the step's line starts with it
    std::vector<std::string> lines;   // with the unit
    std::vector<std::string> simplex;  // without; empty: as with the unit
  };
  const Step steps[] = {
      // The margins of the base and the sampled values are kept as they are.
      {"base ", {"base " + base + ": 0, done"}, {}},
      {"values MARGINODD", {"values MARGINODD: 0, 1181, 1"}, {}},
      {"values COPIES", {"values COPIES: 1, 999, 1"}, {}},
      {"values NUP", {"values NUP: 2IN1P1, 2IN1P2, 4IN1P1, 4IN1P2, 4IN1P3, 4IN1P4, 9IN1P1, 9IN1P2, 9IN1P3, "
                      "9IN1P4, 16IN1P1, 16IN1P2, 16IN1P3, 16IN1P4, OFF"}, {}},
      {"update \"@PJL SET MARGINODD = 10\"", {"update \"@PJL SET MARGINODD = 10\": 0, done"}, {}},
      {"update \"@PJL SET MARGINEVEN = 1181\"", {"update \"@PJL SET MARGINEVEN = 1181\": 0, done"}, {}},
      // Label media are labels.
      {"update \"@PJL SET MEDIATYPE = LABELS\"", {"update \"@PJL SET MEDIATYPE = LABELS\": 0, done"}, {}},
      // Duplex printing needs the unit.
      {"update \"@PJL SET DUPLEX = ON\"",
       {"update \"@PJL SET DUPLEX = ON\": 0, done"},
       {"update \"@PJL SET DUPLEX = ON\": 1, change text of 25 bytes:", "@PJL SET DUPLEX = OFF"}},
      // An envelope size brings envelope media, fed from the bypass tray,
      // and keeps them.
      {"update \"@PJL SET APLPAGESIZE = COM10\"",
       {"update \"@PJL SET APLPAGESIZE = COM10\": 1, change text of 57 bytes:", "@PJL SET TRAY = MULTI",
        "@PJL SET MEDIATYPE = ENVELOPE"},
       {}},
      {"update \"@PJL SET MEDIATYPE = THICK\"",
       {"update \"@PJL SET MEDIATYPE = THICK\": 1, change text of 33 bytes:", "@PJL SET MEDIATYPE = ENVELOPE"},
       {}},
  };
  for (const char* printer : {kWithUnit, kWithoutUnit}) {
    SCOPED_TRACE(printer);
    const ProgramRun run =
        Pjl(Quoted(printer) + " --base " + Quoted(base) +
            " --values MARGINODD --values COPIES --values NUP --update '@PJL SET MARGINODD = 10'"
            " --update '@PJL SET MARGINEVEN = 1181' --update '@PJL SET MEDIATYPE = LABELS'"
            " --update '@PJL SET DUPLEX = ON' --update '@PJL SET APLPAGESIZE = COM10'"
            " --update '@PJL SET MEDIATYPE = THICK'");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    for (const Step& step : steps) {
      SCOPED_TRACE(step.step);
      const bool simplex = printer == kWithoutUnit && !step.simplex.empty();
      const std::vector<std::string>& expected = simplex ? step.simplex : step.lines;
      std::vector<std::string> lines = StepLines(run.output, step.step);
      // The base step also lists the stored base; its answer line decides.
      if (std::string(step.step) == "base ") lines.resize(std::min<size_t>(lines.size(), 1));
      EXPECT_EQ(lines, expected) << run.output;
    }
  }
}

}  // namespace
}  // namespace tqdx::test
