// User runs of collation on the shipped office printer: the Finishing
// page's "Sort..." button opens the sort dialog, whose boxes set the collate
// switch and the printer's sort type; the "Landscape copies" preset of the
// sample installer ini collates its two copies. A printer whose device has
// reported its hard disk collates, and the job's header tells the printer
// so; without that storage the rules turn the sort type back and the job
// is not collated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct SortRunCase {
  const char* name;
  bool hard_disk;                     // the device reports its hard disk first
  const char* script;                 // the document sheet's steps
  std::vector<std::string> lines;     // lines the sheet's output must hold
  std::vector<std::string> unchanged; // settings the sheet must not change
  std::vector<std::string> sent;      // "@PJL SET" commands the next job's header must hold
  std::vector<std::string> not_sent;  // text that header must not hold
};

// The Finishing page is the fourth tab (control 12320); its button 3522
// opens the sort dialog, whose boxes are 3746 (collate) and 3747 (sort in
// the printer).
const SortRunCase kSortRuns[] = {
    {"DialogShowsBothBoxes",
     true,
     "select 12320 3\nclick 3522\ntexts\ncancel\ncancel\n",
     {"texts of the window in front \"Sort\":", "control 3746 check \"Collate copies\"",
      "control 3747 check \"Sort in the printer (hard disk or memory)\""},
     {},
     {},
     {"COLLATE"}},
    {"CollatedAndSortedByThePrinter",
     true,
     "select 12320 3\nclick 3522\nclick 3746\nclick 3747\ntexts\nok\nok\n",
     {"control 3746 check ticked \"Collate copies\"",
      "control 3747 check ticked \"Sort in the printer (hard disk or memory)\"", "tdmFuncSelectSort: 0 -> 1",
      "tdmSortType: 0 -> 1", "dmCollate: 0 -> 1"},
     {},
     {"@PJL SET COLLATE = SORT"},
     {}},
    // The sort type counts only while the copies are collated: ticked alone
    // the rules turn it back.
    {"SortTypeWithoutTheSwitchIsTurnedBack",
     true,
     "select 12320 3\nclick 3522\nclick 3747\ntexts\nok\nok\n",
     {"control 3747 check \"Sort in the printer (hard disk or memory)\""},
     {"tdmSortType", "tdmFuncSelectSort", "dmCollate"},
     {},
     {"COLLATE"}},
    // Without a hard disk or the memory for it the printer cannot sort: the
    // sort type is turned back with the switch, and the job is not collated.
    {"NoStorageNoCollation",
     false,
     "select 12320 3\nclick 3522\nclick 3746\nclick 3747\nok\nok\n",
     {},
     {"tdmSortType", "dmCollate"},
     {},
     {"COLLATE"}},
    // The preset of the sample installer ini: landscape, two collated copies.
    {"LandscapeCopiesPresetCollates",
     true,
     "select 2001 \"Landscape copies\"\nok\n",
     {"dmCopies: 1 -> 2", "tdmFuncSelectSort: 0 -> 1", "dmCollate: 0 -> 1"},
     {},
     {"@PJL SET COPIES = 2", "@PJL SET COLLATE = SORT"},
     {}},
};

class SortRunTest : public OfficePrinterRunTest, public ::testing::WithParamInterface<SortRunCase> {};

TEST_P(SortRunTest, CollationReachesTheJob) {
  if (IsSkipped()) return;
  const SortRunCase& run = GetParam();
  if (run.hard_disk) ReportDevice(kOfficePrinter);
  if (HasFatalFailure()) return;
  // The first opening's question about the printer's options.
  Document("answer OK\nok\nok\n");
  const ProgramRun sheet = Document(run.script);
  for (const std::string& line : run.lines) EXPECT_TRUE(HasLine(sheet.output, line)) << line << "\n" << sheet.output;
  ExpectChanges(sheet.output, {}, run.unchanged);
  ExpectPrinted(kOfficePrinter, run.sent, run.not_sent);
}

// A collated document of an application: the document properties answer
// the collation the printer offers once it has reported its hard disk.
TEST_F(OfficePrinterRunTest, CollationIsOfferedWithTheHardDisk) {
  if (IsSkipped()) return;
  for (const bool hard_disk : {false, true}) {
    SCOPED_TRACE(hard_disk ? "with the hard disk" : "without it");
    if (hard_disk) ReportDevice(kOfficePrinter);
    if (HasFatalFailure()) return;
    const ProgramRun shown = Host("document-properties " + Quoted(kOfficePrinter) + " --set copies=2 --set collate=1");
    ASSERT_EQ(shown.exit_code, 0) << shown.output;
    EXPECT_TRUE(HasLine(shown.output, hard_disk ? "collate             1" : "collate             0")) << shown.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Sort, SortRunTest, ::testing::ValuesIn(kSortRuns),
                         [](const ::testing::TestParamInfo<SortRunCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tqdx::test
