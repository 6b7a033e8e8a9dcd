// The settings summaries as a user reads them: a line shows the value of
// the setting it names (On, Off, a layout's name), never a bare 0 for a
// control the model's pages do not carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct SummaryLinesCase {
  const char* what;
  const char* sheet;  // "--document" or "--printer"
  const char* steps;  // steps that open a summary and print its text
  std::vector<std::string> lines;
};

// The Utility page's "Settings summary..." (4340) shows the print-quality
// summary (2248); the preset maintenance (2002) shows the chosen preset's
// summary (2148); the device sheet's limitation dialog (4315) opens the
// limitation summary (3157, its text 3164).
const SummaryLinesCase kSummaryLines[] = {
    {"quality summary: toner save off", "--document", "select 12320 7\nclick 4340\ntext 2248\nok\nok\n", {"Toner save: Off"}},
    {"quality summary: toner save on", "--document", "select 12320 5\nclick 3560\nselect 12320 7\nclick 4340\ntext 2248\nok\nok\n",
     {"Toner save: On"}},
    {"preset summary: the switches of the first preset", "--document", "click 2002\ntext 2148\nclick 8\nok\n",
     {"Cover: Off", "Slip sheets: Off", "Duplex: Off", "Anti-copy pattern: Off"}},
    {"limitation summary: the utility page's notices", "--printer",
     "select 12320 3\nclick 4315\nclick 3157\ntext 3164\n", {"Notify when printed: Off", "Notify on errors: Off"}},
};

using SummaryLinesRuns = OfficePrinterRunTest;

TEST_F(SummaryLinesRuns, LinesReadTheSettingsTheyName) {
  for (const SummaryLinesCase& c : kSummaryLines) {
    SCOPED_TRACE(c.what);
    StartAgain();
    const ProgramRun run = Sheet(kOfficePrinter, c.sheet, c.steps);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
