// User runs of sheet faults mended: each script reaches the fault the way a
// user does, on the shipped layouts and model, through the host's sheet
// command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct SheetRunCase {
  const char* sheet;  // "--document" or "--printer"
  const char* script;
  const char* result;  // the sheet's result line
};

// Each script cancels, so they run one after the other on one printer.
constexpr SheetRunCase kSheetRuns[] = {
    // The initial-settings page's option group repaints its tray labels
    // when drawn; it used to repaint on every message, painting's own
    // included, until the stack ran out.
    {"--document", "select 12320 6\ncancel\n", "document sheet of \"P\": Cancel"},
    // Eight pages do not fit one row of tabs: the tabs wrap, and the last
    // one (Utility) can be chosen.
    {"--document", "select 12320 7\nselect 12320 0\nselect 12320 7\ncancel\n", "document sheet of \"P\": Cancel"},
    // The paper-source list is on Presets and on Basic; after Basic was
    // shown, its hidden copy must not take the click meant for Presets.
    {"--document", "select 12320 1\nselect 12320 0\nselect 2007 1\ncancel\n", "document sheet of \"P\": Cancel"},
    // Each tray row of the options page's tray table (tray 1 and the
    // bypass tray of a printer without the paper feed unit) can be clicked.
    {"--printer", "select 2166 0\nselect 2166 1\nselect 2166 0\nselect 2166 1\ncancel\n",
     "device sheet of \"P\": Cancel"},
};

using SheetFaultRuns = UserRunTest;

// Every tab of each sheet can be chosen, every shared control is found on
// the page in front, every row of the tray table can be clicked, and each
// run ends as its script says.
TEST_F(SheetFaultRuns, RunsEndAsTheirScriptsSay) {
  AddPrinter("P");
  // The device sheet's first opening asks once to check the options.
  const ProgramRun first = Sheet("P", "--printer", "answer OK\ncancel\n", "first.script");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  for (const SheetRunCase& c : kSheetRuns) {
    SCOPED_TRACE(c.script);
    const ProgramRun run = Sheet("P", c.sheet, c.script);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, c.result)) << run.output;
  }
}

using OverlayRuns = UserRunTest;

// An overlay is added through the Edit page's "New overlay" button: its
// name and overlay file are typed into the dialog, which accepts a file
// that exists, and the stamp list then holds it.
TEST_F(OverlayRuns, DialogAcceptsAnExistingOverlayFile) {
  AddPrinter("P");
  // The first opening asks once to check the options.
  const ProgramRun first = Sheet("P", "--printer", "answer OK\ncancel\n", "first.script");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  {
    std::ofstream(HostPath(u"C:\\form.qpo"), std::ios::binary) << "overlay";
  }
  const ProgramRun run = Sheet("P", "--document",
                               "select 12320 2\nclick 2407\nclick 2584\ntype Form\nclick 2586\n"
                               "type \"C:\\\\form.qpo\"\nok\nok\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "document sheet of \"P\": OK")) << run.output;
  EXPECT_FALSE(HasLine(run.output, "message box")) << run.output;
  const ProgramRun shown = Host("show P");
  EXPECT_TRUE(HasLine(shown.output, "0  \"Form\"  overlay  file \"C:\\form.qpo\"")) << shown.output;

  // A file that does not exist is refused and the dialog stays open.
  const ProgramRun refused = Sheet("P", "--document",
                                   "select 12320 2\nclick 2407\nclick 2584\ntype Gone\nclick 2586\n"
                                   "type \"C:\\\\gone.qpo\"\nok\nanswer OK\ncancel\ncancel\n",
                                   "refused.script");
  EXPECT_EQ(refused.exit_code, 0) << refused.output;
  EXPECT_TRUE(HasLine(refused.output, "message box \"P\": \"The file cannot be used.")) << refused.output;
  EXPECT_FALSE(HasLine(Host("show P").output, "1  \"Gone\"")) << refused.output;
}

}  // namespace
}  // namespace tqdx::test
