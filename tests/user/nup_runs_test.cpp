// User runs of N-up on the Edit page, on the shipped layouts and
// description: the layout list offers the layouts of the sheet's
// orientation and stores a layout the setting has, it is greyed while N-up
// is off, and N-up switched on always prints with a layout of the pages per
// sheet chosen, also when no layout was picked. Each run drives the sheet
// through the host, then checks what OK stored, what the settings API reads
// and what the next job's header carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct NupRunCase {
  const char* what;
  bool landscape;      // the Basic page's landscape radio first
  const char* script;  // steps on the Edit page
  std::vector<std::string> changed;    // lines the sheet's list of changes holds
  std::vector<std::string> unchanged;  // settings that list must not name
  std::string sent;                    // the N-up set of the next job's header
  std::string read;                    // the start of the settings API's N-up read
};

const NupRunCase kNupRuns[] = {
    {"a layout picked on a landscape sheet is one of the landscape layouts",
     true, "click 2082\nselect 2085 1\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPType: 0 (TDMNUPTYPE_0) -> 2 (TDMNUPTYPE_2)"},
     {},
     "@PJL SET NUP = 2IN1P2",
     "Nup: version 2, layout 2, separating_line 0, function_switch 1"},
    {"the last landscape layout is four pages per sheet",
     true, "click 2082\nselect 2085 3\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPPOSTKind: 1 (TDMNUPPOSTKIND_1) -> 2 (TDMNUPPOSTKIND_2)",
      "tdmNUPType: 0 (TDMNUPTYPE_0) -> 33 (TDMNUPTYPE_33)"},
     {},
     "@PJL SET NUP = 4IN1P1",
     "Nup: version 2, layout 33, separating_line 0, function_switch 1"},
    {"four pages per sheet without a layout picked prints four pages per sheet",
     false, "click 2082\nselect 2083 1\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPPOSTKind: 1 (TDMNUPPOSTKIND_1) -> 2 (TDMNUPPOSTKIND_2)",
      "tdmNUPType: 0 (TDMNUPTYPE_0) -> 33 (TDMNUPTYPE_33)"},
     {},
     "@PJL SET NUP = 4IN1P1",
     "Nup: version 2, layout 33, separating_line 0, function_switch 1"},
    {"N-up switched on alone prints two pages per sheet side by side",
     false, "click 2082\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPType: 0 (TDMNUPTYPE_0) -> 1 (TDMNUPTYPE_1)"},
     {"tdmNUPPOSTKind"},
     "@PJL SET NUP = 2IN1P1",
     "Nup: version 2, layout 1, separating_line 0, function_switch 1"},
    {"N-up switched on alone on a landscape sheet prints two pages one above the other",
     true, "click 2082\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPType: 0 (TDMNUPTYPE_0) -> 3 (TDMNUPTYPE_3)"},
     {},
     "@PJL SET NUP = 2IN1P1",
     "Nup: version 2, layout 3, separating_line 0, function_switch 1"},
    {"the layout list is greyed while N-up is off",
     false, "select 2085 2\nok\n",
     {},
     {"tdmNUPType", "tdmFuncSelectNup"},
     "@PJL SET NUP = OFF",
     "Nup: version 2, layout 0, separating_line 0, function_switch 0"},
};

using NupRuns = OfficePrinterRunTest;

TEST_F(NupRuns, TheLayoutStoredAndPrintedFollowsTheSheet) {
  bool first = true;
  for (const NupRunCase& c : kNupRuns) {
    SCOPED_TRACE(c.what);
    if (!first) StartAgain();
    first = false;

    const std::string turn = c.landscape ? "select 12320 1\nclick 2027\n" : "";
    const ProgramRun run = Document(turn + "select 12320 2\n" + c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_TRUE(HasLine(run.output, "document sheet of", ": OK")) << run.output;
    ExpectChanges(run.output, c.changed, c.unchanged);

    const ProgramRun read = Api(Quoted(kOfficePrinter) + " get Nup");
    EXPECT_TRUE(HasLine(read.output, c.read)) << read.output;

    ExpectPrinted(kOfficePrinter, {c.sent}, {});
  }
}

}  // namespace
}  // namespace tqdx::test
