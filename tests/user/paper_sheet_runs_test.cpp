// User runs of the paper group: the Basic page's paper, tray and output
// lists, collation, and the sub-dialogs of custom sizes and scaling, driven
// through the host's sheets and the settings-API client on the shipped
// layouts and model.
#include <gtest/gtest.h>

#include <string>

#include "user_run.h"

namespace tqdx::test {
namespace {

// The sheet shows the Basic page and lists what the user can use on it.
constexpr const char* kShowBasic = "select 12320 1\ncontrols\ncancel\n";

using PaperTrayRuns = UserRunTest;

struct TrayCase {
  const char* what;
  int option_entry;  // entry of the Options page's option list (2164) ticked
  const char* source_list;  // the Basic page's source list (2007) afterwards
};

// The second and third trays come with the feed unit of the Options page:
// its first entry adds the second tray, its second entry both. The Basic
// page's source list then offers them besides automatic choice, tray 1 and
// the bypass tray.
constexpr TrayCase kTrayCases[] = {
    {"the second tray", 0, "control 2007 combo 4"},
    {"the second and third trays", 1, "control 2007 combo 5"},
};

TEST_F(PaperTrayRuns, TraysTickedOnTheOptionsPageJoinTheSourceList) {
  for (const TrayCase& c : kTrayCases) {
    SCOPED_TRACE(c.what);
    const std::string printer = std::string("P") + std::to_string(c.option_entry);
    AddPrinter(printer, false);
    // The first opening of the printing preferences asks to check the
    // options once; its OK keeps them as they are.
    const ProgramRun before = Sheet(printer, "--document", std::string("answer OK\nok\n") + kShowBasic);
    ASSERT_EQ(before.exit_code, 0) << before.output;
    EXPECT_TRUE(HasLine(before.output, "control 2007 combo 3")) << before.output;

    const ProgramRun options =
        Sheet(printer, "--printer", "select 2164 " + std::to_string(c.option_entry) + "\nok\n", "options.script");
    ASSERT_EQ(options.exit_code, 0) << options.output;
    EXPECT_TRUE(HasLine(options.output, "printer data 1Step: 00 00 00 00 -> 01 00 00 00")) << options.output;

    const ProgramRun after = Sheet(printer, "--document", kShowBasic, "after.script");
    ASSERT_EQ(after.exit_code, 0) << after.output;
    EXPECT_TRUE(HasLine(after.output, c.source_list)) << after.output;
  }
}

using CollateRuns = UserRunTest;

// With the hard disk the printer sorts the copies: the capabilities offer
// collation, and an outside program that sets the sort record is obeyed
// rather than refused.
TEST_F(CollateRuns, SortOfferedByTheCapabilitiesCanBeSet) {
  AddPrinter("P");
  const ProgramRun device = Host("device P --script " + Quoted(Shipped("data/scripts/office_device.script")));
  ASSERT_EQ(device.exit_code, 0) << device.output;
  // The document settings ask the device, which reports the hard disk.
  const ProgramRun asked = Host("document-properties P --ask-device");
  ASSERT_EQ(asked.exit_code, 0) << asked.output;
  const ProgramRun caps = Host("capabilities P");
  ASSERT_EQ(caps.exit_code, 0) << caps.output;
  EXPECT_TRUE(HasLine(caps.output, "DC_COLLATE (22)", "yes")) << caps.output;

  const ProgramRun run = Api("P caps CAP_SORT_TYPE_IDS set Sort sort_type=1 function_switch=1 get Sort");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "CAP_SORT_TYPE_IDS (39): 2 entries: 1, 0")) << run.output;
  EXPECT_TRUE(HasLine(run.output, "Sort: set")) << run.output;
  EXPECT_TRUE(HasLine(run.output, "Sort: version 2, sort_type 1,", "function_switch 1")) << run.output;
}

}  // namespace
}  // namespace tqdx::test
