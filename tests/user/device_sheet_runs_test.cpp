// User runs of the device pages on the shipped layouts and model: the
// installable options with their memory list and Default button, the
// administrator's setting limitation with its Default button, and the
// version page with the hidden functions and the disk limit behind it.
// Each run is a sheet script given to the host, and what OK stored is read
// back as an outside caller reads it: the constraint API's client for the
// installed options, the host's listing for printer data and locks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct DeviceRunCase {
  const char* what;
  const char* sheet;   // "--document" or "--printer"
  const char* script;
  std::vector<const char*> lines;  // lines the sheet's output holds
  const char* reader;  // "pjl ARGS" or "show": how the stored value is read back, or null
  const char* read;    // the start of the line the reader prints
  const char* read_end = "";  // and its end
};

// The runs follow one another on one printer: each starts from what the
// previous one stored.
const DeviceRunCase kDeviceRuns[] = {
    {"the memory list offers the model's sizes; 512 MB is its seventh",
     "--printer",
     "select 2617 6\nok\n",
     {"device sheet of \"P\": OK", "printer data RAM: 00 00 00 00 -> 00 02 00 00"},
     "pjl --value MEMORYSIZE",
     "value MEMORYSIZE: 512"},
    {"ticking the paper-feed unit of tray 2 stores it, and the printer then offers tray 2",
     "--printer",
     "select 2164 0\nok\n",
     {"printer data 1Step: 00 00 00 00 -> 01 00 00 00", "printer data 1StepNum: 00 00 00 00 -> 01 00 00 00"},
     "pjl --options TRAY",
     "options TRAY: ALL, TRAY1, TRAY2, MULTI"},
    {"the options page's Default button takes the options back to the bare printer",
     "--printer",
     "click 2176\nok\n",
     {"printer data RAM: 00 02 00 00 -> 00 00 00 00", "printer data 1Step: 01 00 00 00 -> 00 00 00 00",
      "printer data 1StepNum: 01 00 00 00 -> 00 00 00 00"},
     "pjl --options TRAY",
     "options TRAY: ALL, TRAY1, MULTI"},
    {"the limitation page's Default button clears the locks ticked before it",
     "--printer",
     "select 12320 3\nclick 4315\nclick 3145\nclick 3147\nclick 3158\nclick 3152\nok\nanswer OK\nok\n",
     {"printer data tdmLock000InfoBit: 00 -> 20"},
     "show",
     "duplex locked to 0"},
    {"the version button opens the version page, whose icon opens the hidden functions and the disk limit",
     "--document",
     // Each "controls" lets the dialog in front settle before the next
     // step, and shows which dialog that is.
     "select 12320 6\nclick 2112\ncontrols\nrdoubleclick 3085 Ctrl+Shift\nclick 3091\nclick 3093\nok\ncontrols\n"
     "click 3110\nkey End\nkey Shift+Home\ntype 200\nok\ncontrols\nok\ncontrols\nok\n",
     {"control 3086 edit", "control 3110 edit", "control 3093 check", "document sheet of \"P\": OK",
      "tdmHidden2Func3: 0 -> 1", "tdmDiskSpace: -1 -> 200"},
     "show",
     "DiskLimit",
     "200 (0x000000C8)"},
    {"the first hidden function is kept as printer data",
     "--document",
     "select 12320 6\ncancel\n",
     {"document sheet of \"P\": Cancel"},
     "show",
     "ZXFSave",
     "1 (0x00000001)"},
};

using DeviceSheetRuns = UserRunTest;

TEST_F(DeviceSheetRuns, PagesStoreWhatTheUserChose) {
  AddPrinter("P");
  // The device sheet's first opening asks once to check the options.
  const ProgramRun first = Sheet("P", "--printer", "answer OK\ncancel\n", "first.script");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  for (const DeviceRunCase& c : kDeviceRuns) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Sheet("P", c.sheet, c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const char* line : c.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
    if (c.reader == nullptr) continue;
    const std::string reader = c.reader;
    const ProgramRun read = reader == "show" ? Host("show P") : Pjl("P " + reader.substr(4));
    EXPECT_TRUE(HasLine(read.output, c.read, c.read_end)) << read.output;
  }
}

// The lists of the options page are never empty: a user who opens it finds
// the model's trays, paper sizes, media types, options and memory sizes.
TEST_F(DeviceSheetRuns, OptionListsHoldTheModelsValues) {
  AddPrinter("P");
  const ProgramRun first = Sheet("P", "--printer", "answer OK\ncancel\n", "first.script");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  const ProgramRun options = Sheet("P", "--printer", "controls\ncancel\n");
  ASSERT_EQ(options.exit_code, 0) << options.output;
  for (const std::string list : {"control 2166 listview ", "control 2168 combo ", "control 2170 combo ",
                                 "control 2164 list ", "control 2617 combo "}) {
    EXPECT_TRUE(HasLine(options.output, list)) << list << "\n" << options.output;
    EXPECT_FALSE(HasLine(options.output, list + "0", list + "0")) << list << "is empty\n" << options.output;
  }
}

}  // namespace
}  // namespace tqdx::test
