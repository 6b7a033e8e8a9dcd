// User runs of the shipped pages' buttons that act on something the
// printer may not have yet: the printer-address buttons of the Presets and
// Basic pages open the web page at the address the device reported and
// are greyed without one; the Edit page's "Edit stamp..." edits the chosen
// stamp and is greyed while the stamp list is empty; buttons that would
// open nothing are not shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct ButtonCase {
  const char* what;
  bool device;             // the shipped office device (address 10.0.0.20) is reported first
  const char* before;      // a shipped sheet script run first, or null
  const char* steps;       // the document sheet's steps
  std::vector<const char*> lines;  // lines the sheet's output holds
  std::vector<const char*> absent = {};  // lines it must not hold
};

const ButtonCase kButtonCases[] = {
    {"the Presets page's address button without an address", false, nullptr, "texts\ncancel\n",
     {"control 3305 push greyed \"Printer address\""}},
    {"the Basic page's address button without an address", false, nullptr, "select 12320 1\ntexts\ncancel\n",
     {"control 3304 push greyed \"Printer address\""}},
    {"the Basic page's address button opens the reported address", true, nullptr,
     "select 12320 1\ntexts\nclick 3304\ncancel\n",
     {"control 3304 push \"Printer address\"", "shell \"\" \"http://10.0.0.20\""}},
    {"the stamp edit button with no stamp", false, nullptr, "select 12320 2\ntexts\ncancel\n",
     {"control 2090 push greyed \"Edit stamp...\""}},
    {"the stamp edit button with a stamp chosen", false, "data/scripts/stamp_sheet.script",
     "select 12320 2\ntexts\ncancel\n", {"control 2090 push \"Edit stamp...\""}},
    // The Presets page's utility button and the Configuration page's
    // user-code button opened nothing: neither is shown.
    {"the Presets page shows no utility button", false, nullptr, "controls\ncancel\n", {"control 2002 push"},
     {"control 3010 "}},
    {"the Configuration page shows no user-code button", false, nullptr, "select 12320 6\ncontrols\ncancel\n",
     {"control 2112 push"}, {"control 2570 "}},
};

using IdleButtonRuns = UserRunTest;

TEST_F(IdleButtonRuns, ButtonsActOrAreGreyed) {
  bool first = true;
  for (const ButtonCase& c : kButtonCases) {
    SCOPED_TRACE(c.what);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    AddPrinter("P");
    ASSERT_FALSE(HasFatalFailure());
    // The device sheet's first opening asks once to check the options.
    const ProgramRun asked = Sheet("P", "--printer", "dismiss\ncancel\n", "first.script");
    ASSERT_EQ(asked.exit_code, 0) << asked.output;
    if (c.device) ReportDevice("P");
    ASSERT_FALSE(HasFatalFailure());
    if (c.before != nullptr) {
      const ProgramRun before = Host("sheet P --document --script " + Quoted(Shipped(c.before)));
      ASSERT_EQ(before.exit_code, 0) << before.output;
    }
    const ProgramRun run = Sheet("P", "--document", c.steps);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const char* line : c.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
    for (const char* line : c.absent) EXPECT_FALSE(HasLine(run.output, line)) << line << "\n" << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
