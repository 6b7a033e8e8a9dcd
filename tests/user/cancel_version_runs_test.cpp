// User runs of two dialogs on the shipped model: the save dialog of a user
// quality set (the Print quality page's "Save user settings..." button),
// whose Cancel must leave the settings as they were before the button was
// pressed, and the version page (the Configuration page's "Version..."
// button), whose summary must show the driver's own version, the versions
// the printer reported and the printer's user code, from either page that
// has the button.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "user_run.h"

namespace tqdx::test {
namespace {

// The sheet's tabs are control 12320: Print quality is tab 5,
// Configuration tab 6. On the Print quality page, 2133 ticks the use of a
// user quality set, 2134 lists the sets and 2136 opens the save dialog.
constexpr const char* kPrintQualityPage = "select 12320 5\n";
constexpr const char* kCancelledSave = "click 2136\ndismiss\n";

using CancelVersionRuns = OfficePrinterRunTest;

// Opening the save dialog and cancelling it stores what the same steps
// store without it, whichever set the list shows and whether a set is in
// use.
TEST_F(CancelVersionRuns, CancellingTheSaveDialogChangesNoSetting) {
  const struct {
    const char* what;
    const char* before;  // steps on the Print quality page before the button
  } cases[] = {
      {"the set the page opens with", ""},
      {"another set chosen in the list", "select 2134 1\n"},
      {"a user set in use, another set chosen", "click 2133\nselect 2134 2\n"},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) StartAgain();
    first = false;
    const std::string steps = std::string(kPrintQualityPage) + c.before;
    const ProgramRun without = Document(steps + "ok\n");
    ASSERT_EQ(without.exit_code, 0) << without.output;
    StartAgain();
    const ProgramRun cancelled = Document(steps + kCancelledSave + "ok\n");
    ASSERT_EQ(cancelled.exit_code, 0) << cancelled.output;
    EXPECT_TRUE(HasLine(cancelled.output, "document sheet of \"TQDX Office 1\": OK")) << cancelled.output;
    EXPECT_TRUE(HasLine(cancelled.output, "settings changed:")) << cancelled.output;
    EXPECT_EQ(ChangedSettings(cancelled.output), ChangedSettings(without.output)) << cancelled.output;
  }
}

// The version page that the Configuration page's "Version..." button opens
// shows on its driver line the version the settings API reports. The host
// prints the page's text with its sheet scripts' text step; a host without
// it skips the run.
TEST_F(CancelVersionRuns, TheVersionPageShowsTheDriversVersion) {
  // The version the settings API reports in the extended command record.
  const ProgramRun api = Api(Quoted(kOfficePrinter) + " get ExtendedCommand command=0");
  ASSERT_EQ(api.exit_code, 0) << api.output;
  const std::string field = "driver_version \"";
  const size_t from = api.output.find(field);
  ASSERT_NE(from, std::string::npos) << api.output;
  const size_t start = from + field.size();
  const std::string version = api.output.substr(start, api.output.find('"', start) - start);
  ASSERT_FALSE(version.empty()) << api.output;
  const ProgramRun run = Document("select 12320 6\nclick 2112\ncontrols\ntext 3086\nok\ncancel\n");
  if (run.output.find("unknown step \"text\"") != std::string::npos) {
    GTEST_SKIP() << "the host's sheet scripts cannot show a control's text";
  }
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "control 3086 edit")) << run.output;
  EXPECT_TRUE(HasLine(run.output, "Driver version: " + version, "Driver version: " + version)) << run.output;
}

// The version page's system and printer-language lines show the versions
// the printer reported (the office device sends the system version 01 02
// and the emulation version 0a 0b 0c 0d), and its user-code line the user
// code set for the printer; before the printer reported, the versions read
// "Not known" under the printer's heading rather than 0 or nothing, and a
// printer without a user code shows no user-code line.
TEST_F(CancelVersionRuns, TheVersionPageShowsWhatThePrinterReportedAndTheUserCode) {
  constexpr const char* kVersionPage = "select 12320 6\nclick 2112\ntext 3086\nok\ncancel\n";
  const ProgramRun before = Document(kVersionPage);
  ASSERT_EQ(before.exit_code, 0) << before.output;
  const std::vector<std::string> lines = ControlTextLines(before.output, 3086);
  EXPECT_EQ(std::vector<std::string>(lines.end() - std::min<size_t>(lines.size(), 4), lines.end()),
            (std::vector<std::string>{"----------------------------------------", "Printer", "System version: Not known",
                                      "Printer language version: Not known"}))
      << before.output;
  EXPECT_FALSE(HasLine(before.output, "User code:")) << before.output;

  const ProgramRun device = Host("device " + Quoted(kOfficePrinter) + " --script " +
                                 Quoted(Shipped("data/scripts/office_device.script")));
  ASSERT_EQ(device.exit_code, 0) << device.output;
  const ProgramRun reported = Document(kVersionPage);
  ASSERT_EQ(reported.exit_code, 0) << reported.output;
  EXPECT_TRUE(HasLine(reported.output, "System version: 1.2", "1.2")) << reported.output;
  EXPECT_TRUE(HasLine(reported.output, "Printer language version: 10.11.12.13", "13")) << reported.output;
  EXPECT_FALSE(HasLine(reported.output, "User code:")) << reported.output;

  // The sample installer ini gives the front-desk printer the user code 4711.
  constexpr const char* kFrontDesk = "TQDX Office 3";
  AddPrinter(kFrontDesk);
  ASSERT_FALSE(HasFatalFailure());
  const ProgramRun first = Sheet(kFrontDesk, "--printer", "answer OK\ncancel\n", "first.script");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  const ProgramRun coded = Sheet(kFrontDesk, "--document", kVersionPage);
  ASSERT_EQ(coded.exit_code, 0) << coded.output;
  EXPECT_TRUE(HasLine(coded.output, "User code: 4711", "4711")) << coded.output;
}

// Both "Version..." buttons of the printing preferences, the Others page's
// (tab 4) and the Configuration page's (tab 6), open the version page after
// asking the printer: once an accepted sheet has stored the printer's
// answer, a later sheet asks nothing when it opens, and the Others page's
// button showed "Not known" where the Configuration page's showed the
// versions.
TEST_F(CancelVersionRuns, BothVersionButtonsShowWhatThePrinterReports) {
  const ProgramRun device = Host("device " + Quoted(kOfficePrinter) + " --script " +
                                 Quoted(Shipped("data/scripts/office_device.script")));
  ASSERT_EQ(device.exit_code, 0) << device.output;
  const ProgramRun accepted = Document("ok\n");
  ASSERT_EQ(accepted.exit_code, 0) << accepted.output;
  for (const char* tab : {"4", "6"}) {
    SCOPED_TRACE(std::string("tab ") + tab);
    const ProgramRun run = Document(std::string("select 12320 ") + tab + "\nclick 2112\ntext 3086\nok\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "System version: 1.2", "1.2")) << run.output;
    EXPECT_TRUE(HasLine(run.output, "Printer language version: 10.11.12.13", "13")) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
