// User runs of the colour office printer's folding and perfect-binding
// pages: the Options page lists the folding unit and the perfect binder,
// the Finishing page's "Folding..." and "Perfect binding..." buttons open
// their pages, OK keeps what they chose and Cancel drops it; the settings
// API and the capabilities then answer what was stored, and a fold reaches
// the job's header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kColourDriver[] = "TQDX Office 7500C";
constexpr char kPrinter[] = "TQDX Colour Bind";

// The Options page's option list on this model: the paper-feed unit for one
// and for two trays, the duplex unit, the hard disk, the finisher, the
// large-capacity tray, the folding unit and, eighth, the perfect binder.
constexpr char kTickBinder[] = "dismiss\nselect 2164 7\ndismiss\nok\n";
// The Finishing page is the fourth tab; 3520 opens the folding page, 3521
// the perfect-binding page, whose check box 4452 binds the job as a book.
constexpr char kFinishing[] = "select 12320 3\n";

class PerfectBindRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kPrinter, true, std::string("--driver ") + Quoted(kColourDriver));
    if (HasFatalFailure()) return;
    // The shipped device with the finisher and the folding unit but
    // without the binder, which the runs tick on the Options page.
    ReportColourDeviceWithout(kPrinter, {"option 23\n"});
  }

  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// Without the binder perfect binding is neither offered nor taken; ticked
// on the Options page (kept in printer data) the binding page's switch is
// taken, OK stores it, the settings API reads it back, capability 128
// answers 1, and the binding turned the fold and the staple off.
TEST_F(PerfectBindRunTest, TheBinderTickedOnTheOptionsPageOpensPerfectBinding) {
  const ProgramRun before = Api(Quoted(kPrinter) + " caps 128 set PerfectBind function_switch=1");
  EXPECT_TRUE(Has(before.output, "CAP_PERFECT_BIND (128): 0")) << before.output;
  EXPECT_EQ(before.exit_code, 1) << before.output;

  const ProgramRun options = Sheet(kPrinter, "--printer", kTickBinder, "binder.script");
  ASSERT_EQ(options.exit_code, 0) << options.output;
  EXPECT_TRUE(Has(options.output, "printer data PerfectBinder: 00 00 00 00 -> 01 00 00 00")) << options.output;

  // A fold chosen first is turned off by the binding.
  const ProgramRun folded =
      Sheet(kPrinter, "--document", std::string(kFinishing) + "click 3520\nselect 2895 1\nok\nok\n", "fold.script");
  ASSERT_EQ(folded.exit_code, 0) << folded.output;
  const ProgramRun bound =
      Sheet(kPrinter, "--document", std::string(kFinishing) + "click 3521\nclick 4452\nok\nok\n", "bind.script");
  ASSERT_EQ(bound.exit_code, 0) << bound.output;
  ExpectChanges(bound.output, {"tdmFunc2SelectPerfectBind: 0 -> 1", "tdmFuncSelectFold: 1 -> 0", "tdmFoldType: 1 -> 0"},
                {});

  const ProgramRun after = Api(Quoted(kPrinter) + " caps 128 caps 130 get PerfectBind get Fold");
  EXPECT_EQ(after.exit_code, 0) << after.output;
  for (const char* line : {"CAP_PERFECT_BIND (128): 1", "CAP_BIND_TRAY_IDS (130): no entries",
                           "PerfectBind: version 1, function_switch 1,", "Fold: version 1, value 0, function_switch 0"}) {
    EXPECT_TRUE(Has(after.output, line)) << line << "\n" << after.output;
  }
  // While the book is bound the stapler and the folding unit are greyed;
  // binding set off and back on through the settings API is taken.
  const ProgramRun refused = Api(Quoted(kPrinter) + " set Staple value=1 function_switch=1");
  EXPECT_EQ(refused.exit_code, 1) << refused.output;
  const ProgramRun off = Api(Quoted(kPrinter) + " set PerfectBind function_switch=0 get PerfectBind");
  EXPECT_EQ(off.exit_code, 0) << off.output;
  EXPECT_TRUE(Has(off.output, "PerfectBind: version 1, function_switch 0,")) << off.output;
}

// The folding page's choice reaches the job: OK keeps it and the header asks
// for the fold, which the job checker passes; Cancel of either page leaves
// the stored settings as they were.
TEST_F(PerfectBindRunTest, TheFoldingPageFoldsTheJobAndCancelKeepsTheSettings) {
  const ProgramRun options = Sheet(kPrinter, "--printer", kTickBinder, "binder.script");
  ASSERT_EQ(options.exit_code, 0) << options.output;

  struct Case {
    const char* what;
    const char* steps;
  };
  const Case cancelled[] = {
      {"the folding page cancelled", "click 3520\nselect 2895 2\ncancel\nok\n"},
      {"the binding page cancelled", "click 3521\nclick 4452\ncancel\nok\n"},
  };
  for (const Case& c : cancelled) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Sheet(kPrinter, "--document", std::string(kFinishing) + c.steps, "cancel.script");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ExpectChanges(run.output, {}, {"tdmFoldingType", "tdmFoldType", "tdmFuncSelectFold", "tdmFunc2SelectPerfectBind"});
  }

  const ProgramRun letter =
      Sheet(kPrinter, "--document", std::string(kFinishing) + "click 3520\nselect 2895 2\nok\nok\n", "fold.script");
  ASSERT_EQ(letter.exit_code, 0) << letter.output;
  ExpectChanges(letter.output, {"tdmFoldingType: 0 (TDMFOLDINGTYPE_0) -> 2 (TDMFOLDINGTYPE_2)", "tdmFoldType: 0 -> 2",
                                "tdmFuncSelectFold: 0 -> 1"},
                {});

  const ProgramRun print = Host("print " + Quoted(kPrinter) + " --pages 1");
  ASSERT_EQ(print.exit_code, 0) << print.output;
  const std::string job = JobFileOf(print.output);
  const std::vector<std::string> sets = PjlSets(job);
  for (const char* set : {"@PJL SET FOLD = LETTER", "@PJL SET OUTBIN = FINISHER", "@PJL SET STAPLE = OFF"}) {
    EXPECT_NE(std::find(sets.begin(), sets.end(), set), sets.end()) << set << "\n" << JobDump(job);
  }
#ifdef TQDX_HOST_PATH
  const ProgramRun checked = RunProgram(
      (std::filesystem::path(TQDX_HOST_PATH).parent_path() / "tqdxjobcheck").string(), "'" + job + "'");
  EXPECT_EQ(checked.exit_code, 0) << checked.output;
#endif

  const ProgramRun read = Api(Quoted(kPrinter) + " get Fold");
  EXPECT_TRUE(Has(read.output, "Fold: version 1, value 2, function_switch 1")) << read.output;
}

// The binding's ranges answer the same whether a program asks each
// capability or the aggregate record: nothing while the printer cannot
// bind, the description's maxima (11.9 mm a cut, 19.7 mm the cut width)
// once the binder is ticked.
TEST_F(PerfectBindRunTest, TheBindingRangesAnswerAsTheAggregateRecordDoes) {
  struct Range {
    const char* name;      // as the client names it, with its id
    long without_binder;   // the magnitude asked alone and in the record
    long with_binder;
  };
  const Range ranges[] = {
      {"CAP_CUT_HEAD_MAX (135)", 0, 119}, {"CAP_CUT_HEAD_MIN (136)", 0, 0},  {"CAP_CUT_TAIL_MAX (137)", 0, 119},
      {"CAP_CUT_FORE_MAX (139)", 0, 119}, {"CAP_CUT_WIDTH_MAX (141)", 0, 197},
  };
  // "NAME: +119" asked alone, "NAME: magnitude 119" in the record, "NAME: 0"
  // for nothing.
  const auto magnitude = [](const std::string& output, const std::string& name, const std::string& form) -> long {
    const size_t at = output.find(name + ": " + form);
    if (at == std::string::npos) return -1;
    std::string digits = output.substr(at + name.size() + 2 + form.size());
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    return std::strtol(digits.c_str(), nullptr, 10);
  };
  for (const bool binder : {false, true}) {
    SCOPED_TRACE(binder ? "with the binder" : "without the binder");
    if (binder) {
      const ProgramRun options = Sheet(kPrinter, "--printer", kTickBinder, "binder.script");
      ASSERT_EQ(options.exit_code, 0) << options.output;
    }
    std::string asked = Quoted(kPrinter);
    for (const Range& range : ranges) {
      const std::string name = range.name;
      asked += " caps " + name.substr(name.find('(') + 1, 3);
    }
    const ProgramRun alone = Api(asked);
    ASSERT_EQ(alone.exit_code, 0) << alone.output;
    const ProgramRun record = Api(Quoted(kPrinter) + " caps all");
    ASSERT_EQ(record.exit_code, 0) << record.output;
    for (const Range& range : ranges) {
      const long expected = binder ? range.with_binder : range.without_binder;
      EXPECT_EQ(magnitude(alone.output, range.name, ""), expected) << range.name << "\n" << alone.output;
      EXPECT_EQ(magnitude(record.output, range.name, "magnitude "), expected) << range.name << "\n" << record.output;
    }
  }
}

// The monochrome printer has neither unit: its Finishing page hides both
// buttons, and a click on either opens nothing.
TEST_F(PerfectBindRunTest, TheMonochromePrinterHidesTheFoldingAndBindingButtons) {
  constexpr char kMono[] = "TQDX Office Mono";
  AddInstalledPrinter(kMono, true, "");
  if (HasFatalFailure()) return;
  // A second printer's first opening asks once to check its options.
  const ProgramRun first = Sheet(kMono, "--printer", "answer OK\ncancel\n", "first.script");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  const ProgramRun run = Sheet(kMono, "--document", std::string(kFinishing) + "controls\ncancel\n", "controls.script");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Has(run.output, "control 3518 push")) << run.output;
  EXPECT_FALSE(Has(run.output, "control 3520 ")) << run.output;
  EXPECT_FALSE(Has(run.output, "control 3521 ")) << run.output;
}

}  // namespace
}  // namespace tqdx::test
