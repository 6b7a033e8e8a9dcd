// User runs of the folding unit on a printer of the colour office model:
// its device reports the unit (option code 22) beside the finisher, which
// opens the fold types to the capabilities and the settings API; the rules
// keep folding to the papers the unit takes and off stapled or punched
// sheets. Without the unit the same callers are turned back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kColourDriver[] = "TQDX Office 7500C";
constexpr char kPrinter[] = "TQDX Colour Fold";

class FoldRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kPrinter, true, std::string("--driver ") + Quoted(kColourDriver));
  }

  // The colour office printer's shipped device, which reports the folding
  // unit; without `unit` the same device without it.
  void Report(bool unit) const {
    ReportColourDeviceWithout(kPrinter, unit ? std::vector<std::string>{} : std::vector<std::string>{"option 22\n"});
  }

  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// With and without the reported unit: the fold types of capability 75, the
// fold capability 148 and a fold set and read back through the settings API.
TEST_F(FoldRunTest, TheReportedFoldingUnitOpensTheFoldTypes) {
  struct Case {
    bool unit;
    std::vector<std::string> caps;
    int fold_set_exit;
    const char* fold_read;
  };
  const Case cases[] = {
      {false,
       {"CAP_FOLD_TYPES (75): 1 entry: 0", "CAP_FOLD (148): 0"},
       1,
       "Fold: version 1, value 0, function_switch 0"},
      {true,
       {"CAP_FOLD_TYPES (75): 4 entries: 0, 1, 2, 3", "CAP_FOLD (148): 1"},
       0,
       "Fold: version 1, value 2, function_switch 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit ? "with the folding unit" : "without the folding unit");
    Report(c.unit);
    if (HasFatalFailure()) return;

    const ProgramRun caps = Api(Quoted(kPrinter) + " caps 75 caps 148");
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    for (const std::string& line : c.caps) EXPECT_TRUE(Has(caps.output, line)) << line << "\n" << caps.output;

    const ProgramRun fold = Api(Quoted(kPrinter) + " set Fold value=2 function_switch=1 get Fold");
    EXPECT_EQ(fold.exit_code, c.fold_set_exit) << fold.output;
    EXPECT_TRUE(Has(fold.output, c.fold_read)) << fold.output;
  }
}

// The rules between folding, the paper, stapling and punching, as the
// settings API answers a run of steps on a printer with the folding unit
// and the finisher: a fold turns stapling and punching off, and neither is
// taken while the sheets are folded; each row's last reads show what the
// rules left.
TEST_F(FoldRunTest, FoldingIsAnsweredByThePaperTheStaplerAndThePunch) {
  struct Case {
    const char* what;
    const char* steps;
    int exit_code;
    std::vector<std::string> reads;
  };
  const Case cases[] = {
      {"each fold type on A4", "set Fold value=3 function_switch=1 get Fold", 0,
       {"Fold: version 1, value 3, function_switch 1"}},
      {"a half fold on A3", "set PaperSize paper_size=8 set Fold value=1 function_switch=1 get Fold", 0,
       {"Fold: version 1, value 1, function_switch 1"}},
      {"a fold on A5, a paper the unit does not take",
       "set PaperSize paper_size=11 set Fold value=1 function_switch=1 get Fold", 1,
       {"Fold: version 1, value 0, function_switch 0"}},
      {"A5 chosen after the fold", "set Fold value=1 function_switch=1 set PaperSize paper_size=11 get Fold", 0,
       {"Fold: version 1, value 0, function_switch 0"}},
      {"a fold after a staple", "set Staple value=1 function_switch=1 set Fold value=2 function_switch=1 get Fold get Staple",
       0, {"Fold: version 1, value 2, function_switch 1", "Staple: version 1, value 0, function_switch 0"}},
      // While the sheets are folded the stapler and the punch are greyed.
      {"a staple after a fold", "set Fold value=2 function_switch=1 set Staple value=1 function_switch=1 get Fold get Staple",
       1, {"Fold: version 1, value 2, function_switch 1", "Staple: version 1, value 0, function_switch 0"}},
      {"holes after a fold", "set Fold value=1 function_switch=1 set Punch value=1 function_switch=1 get Fold get Punch",
       1, {"Fold: version 1, value 1, function_switch 1", "Punch: version 1, value 0, function_switch 0"}},
      {"a staple after the fold is turned off",
       "set Fold value=2 function_switch=1 set Fold value=0 function_switch=0 set Staple value=1 function_switch=1 get Staple",
       0, {"Staple: version 1, value 1, function_switch 1"}},
      {"a fold after holes", "set Punch value=1 function_switch=1 set Fold value=1 function_switch=1 get Fold get Punch",
       0, {"Fold: version 1, value 1, function_switch 1", "Punch: version 1, value 0, function_switch 0"}},
  };
  Report(true);
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Api(Quoted(kPrinter) + " " + c.steps);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    for (const std::string& line : c.reads) EXPECT_TRUE(Has(run.output, line)) << line << "\n" << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
