// User runs of the folding-unit capability (126) and its field of the
// aggregate capability record: the colour office printer answers 1 while its
// folding unit is installed, whether its device reports the unit or the
// Options page ticks it, and 0 without; the monochrome printer, which has no
// folding unit, answers 0 even when its device names the unit's code. The
// unit brings its kind, a folder, which is kept in printer data beside it;
// the folding status follows the job's fold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kColourDriver[] = "TQDX Office 7500C";
constexpr char kMonoDriver[] = "TQDX Office 4500";

// The Options page's option list on the colour model: the paper-feed unit
// for one and for two trays, the duplex unit, the hard disk, the finisher,
// the large-capacity tray, then, seventh, the folding unit.
constexpr char kToggleFoldingUnit[] = "select 2164 6\nok\n";

class FoldingUnitRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    InstallPackage();
  }

  void Add(const std::string& printer, const char* driver) {
    AddInstalledPrinter(printer, true, std::string("--driver ") + Quoted(driver));
  }

  // Capability 126 asked by itself and the aggregate record's field both
  // answer `expected`.
  static void ExpectFoldingUnit(const std::string& printer, int expected) {
    const std::string line = "CAP_FOLDING_UNIT (126): " + std::to_string(expected);
    const ProgramRun single = Api(Quoted(printer) + " caps 126");
    EXPECT_EQ(single.exit_code, 0) << single.output;
    EXPECT_TRUE(Has(single.output, line)) << line << "\n" << single.output;
    const ProgramRun all = Api(Quoted(printer) + " caps all");
    EXPECT_EQ(all.exit_code, 0) << all.output;
    EXPECT_TRUE(Has(all.output, "\n" + line + "\n")) << "the aggregate record: " << line << "\n" << all.output;
  }

  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// The device query installs the unit with its kind: capability 126 and the
// aggregate answer 1 with the reported unit and 0 with the same device
// without it, and the first opening of the device sheet keeps both in
// printer data.
TEST_F(FoldingUnitRunTest, TheColourPrinterAnswersTheUnitItsDeviceReports) {
  struct Case {
    const char* printer;
    std::vector<std::string> dropped;
    int answer;
    const char* stored;
  };
  const Case cases[] = {
      {"TQDX Colour With Unit", {}, 1, "printer data FoldingFolder: 00 00 00 00 -> 01 00 00 00"},
      {"TQDX Colour Without Unit", {"option 22\n"}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    Add(c.printer, kColourDriver);
    if (HasFatalFailure()) return;
    ExpectFoldingUnit(c.printer, 0);
    ReportColourDeviceWithout(c.printer, c.dropped);
    if (HasFatalFailure()) return;
    ExpectFoldingUnit(c.printer, c.answer);

    const ProgramRun sheet = Sheet(c.printer, "--printer", "dismiss\nok\n", "first.script");
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    if (c.stored != nullptr) {
      EXPECT_TRUE(Has(sheet.output, "printer data FoldingUnit: 00 00 00 00 -> 01 00 00 00")) << sheet.output;
      EXPECT_TRUE(Has(sheet.output, c.stored)) << sheet.output;
    } else {
      EXPECT_FALSE(Has(sheet.output, "printer data Folding")) << sheet.output;
    }
    ExpectFoldingUnit(c.printer, c.answer);
  }
}

// Ticked on the Options page the unit and its kind are stored together and
// the capability answers 1; unticked both go back to 0, and so does the
// answer. A unit the device reported and the page unticks answers 0 too.
TEST_F(FoldingUnitRunTest, TheOptionsPageTicksAndUnticksTheUnitWithItsKind) {
  constexpr char kPrinter[] = "TQDX Colour Options";
  Add(kPrinter, kColourDriver);
  if (HasFatalFailure()) return;
  ReportColourDeviceWithout(kPrinter, {"option 22\n"});
  if (HasFatalFailure()) return;
  ExpectFoldingUnit(kPrinter, 0);

  const ProgramRun ticked =
      Sheet(kPrinter, "--printer", std::string("dismiss\n") + kToggleFoldingUnit, "tick.script");
  ASSERT_EQ(ticked.exit_code, 0) << ticked.output;
  for (const char* line : {"printer data FoldingUnit: 00 00 00 00 -> 01 00 00 00",
                           "printer data FoldingFolder: 00 00 00 00 -> 01 00 00 00"}) {
    EXPECT_TRUE(Has(ticked.output, line)) << line << "\n" << ticked.output;
  }
  ExpectFoldingUnit(kPrinter, 1);

  const ProgramRun unticked = Sheet(kPrinter, "--printer", kToggleFoldingUnit, "untick.script");
  ASSERT_EQ(unticked.exit_code, 0) << unticked.output;
  for (const char* line : {"printer data FoldingUnit: 01 00 00 00 -> 00 00 00 00",
                           "printer data FoldingFolder: 01 00 00 00 -> 00 00 00 00"}) {
    EXPECT_TRUE(Has(unticked.output, line)) << line << "\n" << unticked.output;
  }
  ExpectFoldingUnit(kPrinter, 0);

  // The shipped device, which reports the unit, then the page unticks it.
  constexpr char kReported[] = "TQDX Colour Reported";
  Add(kReported, kColourDriver);
  if (HasFatalFailure()) return;
  ReportColourDeviceWithout(kReported, {});
  if (HasFatalFailure()) return;
  const ProgramRun first = Sheet(kReported, "--printer", "dismiss\nok\n", "first.script");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ExpectFoldingUnit(kReported, 1);
  const ProgramRun off = Sheet(kReported, "--printer", kToggleFoldingUnit, "untick.script");
  ASSERT_EQ(off.exit_code, 0) << off.output;
  EXPECT_TRUE(Has(off.output, "printer data FoldingFolder: 01 00 00 00 -> 00 00 00 00")) << off.output;
  ExpectFoldingUnit(kReported, 0);
}

// The monochrome printer has no folding unit: it answers 0 fresh, with its
// shipped device and with a device that names the unit's code.
TEST_F(FoldingUnitRunTest, TheMonochromePrinterAnswersNoFoldingUnit) {
  constexpr char kPrinter[] = "TQDX Mono Fold";
  Add(kPrinter, kMonoDriver);
  if (HasFatalFailure()) return;
  ExpectFoldingUnit(kPrinter, 0);
  ReportDevice(kPrinter);
  if (HasFatalFailure()) return;
  ExpectFoldingUnit(kPrinter, 0);
  const std::string script = ReadText(Shipped("data/scripts/office_device.script")) + "option 22\n";
  ReportDevice(kPrinter, WriteFile("device.script", script));
  if (HasFatalFailure()) return;
  ExpectFoldingUnit(kPrinter, 0);
}

// With the unit the folding status follows the job's fold, however it was
// set: the settings API's fold and the folding page's choice switch it on,
// a fold turned off switches it off; folding off through the status turns
// the fold off with it. Without the unit neither fold is taken.
TEST_F(FoldingUnitRunTest, TheFoldingStatusFollowsTheFold) {
  constexpr char kPrinter[] = "TQDX Colour Folding";
  Add(kPrinter, kColourDriver);
  if (HasFatalFailure()) return;
  ReportColourDeviceWithout(kPrinter, {});
  if (HasFatalFailure()) return;

  struct Case {
    const char* what;
    const char* steps;
    int exit_code;
    std::vector<std::string> reads;
  };
  const Case cases[] = {
      {"a letter fold", "set Fold value=2 function_switch=1 get Folding", 0,
       {"Folding: version 1, folding_type 2, sub_type 0, flags 0"}},
      {"the fold turned off", "set Fold value=2 function_switch=1 set Fold value=0 function_switch=0 get Folding", 0,
       {"Folding: version 1, folding_type 255, sub_type 0, flags 0"}},
      {"folding off through the status",
       "set Fold value=3 function_switch=1 set Folding folding_type=255 get Fold get Folding", 0,
       {"Fold: version 1, value 0, function_switch 0", "Folding: version 1, folding_type 255, sub_type 0, flags 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Api(Quoted(kPrinter) + " " + c.steps);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    for (const std::string& line : c.reads) EXPECT_TRUE(Has(run.output, line)) << line << "\n" << run.output;
  }

  // The Finishing page (the fourth tab) opens the folding page (3520),
  // whose list 2895 chooses the fold.
  const ProgramRun page =
      Sheet(kPrinter, "--document", "select 12320 3\nclick 3520\nselect 2895 1\nok\nok\n", "fold.script");
  ASSERT_EQ(page.exit_code, 0) << page.output;
  ExpectChanges(page.output, {"tdmFunc2SelectFolding: 0 -> 1", "tdmFoldType: 0 -> 1", "tdmFuncSelectFold: 0 -> 1"},
                {});
  const ProgramRun read = Api(Quoted(kPrinter) + " get Folding");
  EXPECT_TRUE(Has(read.output, "Folding: version 1, folding_type 1, sub_type 0, flags 0")) << read.output;

  // The same printer without the unit: the fold is turned back.
  ReportColourDeviceWithout(kPrinter, {"option 22\n"});
  if (HasFatalFailure()) return;
  const ProgramRun refused = Api(Quoted(kPrinter) + " set Fold value=2 function_switch=1 get Folding caps 126");
  EXPECT_EQ(refused.exit_code, 1) << refused.output;
  EXPECT_TRUE(Has(refused.output, "CAP_FOLDING_UNIT (126): 0")) << refused.output;
}

}  // namespace
}  // namespace tqdx::test
