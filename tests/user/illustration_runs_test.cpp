// User runs of the Basic page's printer illustration through the host's
// document sheet on the shipped layouts and model: a click on the picture
// of the printer's trays chooses that tray in the paper-source list, as the
// list would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

using IllustrationRuns = OfficePrinterRunTest;

struct ClickCase {
  const char* what;
  const char* steps;   // on the Basic page, after tray 1 is chosen in the list
  const char* source;  // what the source list shows afterwards
  std::vector<std::string> changed;
  std::vector<std::string> unchanged;
};

// The host clicks a control in its middle: on the illustration that is
// the paper feeder, whose region chooses the automatic source. The
// illustration must be tall enough for its tray regions for the click to
// land there rather than on the output tray above.
const ClickCase kClickCases[] = {
    {"without a click the list's tray 1 is kept", "", "Tray 1",
     {"dmDefaultSource: 7 (DMDEFAULTSOURCE_7) -> 1 (DMDEFAULTSOURCE_1)"}, {}},
    {"a click on the illustration's paper feeder chooses the automatic source", "click 2067\n", "Auto select",
     {}, {"dmDefaultSource"}},
};

TEST_F(IllustrationRuns, AClickOnTheIllustrationChoosesTheTrayUnderThePointer) {
  bool first = true;
  for (const ClickCase& c : kClickCases) {
    SCOPED_TRACE(c.what);
    if (!first) StartAgain();
    first = false;
    const ProgramRun run = Document(std::string("select 12320 1\nselect 2007 1\n") + c.steps + "text 2007\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, c.source)) << run.output;
    ExpectChanges(run.output, c.changed, c.unchanged);
  }
}

}  // namespace
}  // namespace tqdx::test
