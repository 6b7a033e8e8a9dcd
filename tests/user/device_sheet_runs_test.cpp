// User runs of the device pages on the shipped layouts and model: the
// installable options with their memory list and Default button, the
// administrator's setting limitation with its Default button, and the
// version page with the hidden functions and the disk limit behind it.
// Each run is a sheet script given to the host, and what OK stored is read
// back as an outside caller reads it: the constraint API's client for the
// installed options, the host's listing for printer data and locks.
// The controls of the device pages then each run on a printer of their
// own: the finisher an administrator ticks or the printer reports, and the
// staples and punching a print then sends; the print area, the locked
// resolution, the hidden functions and the version button of the Options
// page.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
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

// The shipped finisher script runs on any printer of the family: on a
// printer whose device sheet opens for the first time (its question about
// the options comes first) as on one that was asked before.
TEST_F(DeviceSheetRuns, ShippedFinisherScriptRunsOnEveryPrinter) {
  struct Printer {
    const char* what;
    bool sample_ini;
    const char* driver;  // add-printer arguments after the name
    bool asked_before;
  };
  const Printer printers[] = {
      {"a fresh printer without the installer ini", false, "", false},
      {"the main job's printer, asked before", true, "", true},
      {"a fresh colour printer", true, "--driver 'TQDX Office 7500C'", false},
  };
  bool first = true;
  for (const Printer& p : printers) {
    SCOPED_TRACE(p.what);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    AddPrinter("P", p.sample_ini, p.driver);
    ASSERT_FALSE(HasFatalFailure());
    if (p.asked_before) {
      const ProgramRun asked = Sheet("P", "--printer", "answer OK\ncancel\n", "first.script");
      ASSERT_EQ(asked.exit_code, 0) << asked.output;
    }
    const ProgramRun run =
        Host("sheet P --printer --script " + Quoted(Shipped("data/scripts/finisher_options.script")));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "device sheet of \"P\": OK")) << run.output;
    EXPECT_TRUE(HasLine(run.output, "printer data Fin2000: 00 00 00 00 -> 01 00 00 00")) << run.output;
  }
}

// ---------------------------------------------------------------- the device pages' controls

struct DeviceControlCase {
  const char* name;
  const char* device;  // statements the printer's device answers after the office device's; null: none scripted
  // Sheet ("--document" or "--printer") and its steps, or a shipped script "data/scripts/...".
  std::vector<std::pair<const char*, const char*>> sheets;
  std::vector<std::string> lines;  // lines the sheets' output holds
  std::vector<std::string> sets;   // "@PJL SET" commands the next print sends; none: no print
  const char* reader = nullptr;    // "api ARGS" or "show": how a stored value is read back, or null
  const char* read = "";           // the start of the line the reader prints
  const char* read_end = "";       // and its end
};

// The Finishing page is the document sheet's fourth tab: the staple switch
// 2099 and the staple list 2100 (entry 1 top left), the punch switch 2101
// and the punch list 2102 (entry 1 two holes on the left). The option list
// 2164 of the Options page lists the paper-feed units, the duplex unit, the
// hard disk and, fifth, the finisher.
constexpr const char* kStaplesAndPunch = "select 12320 3\nclick 2099\nselect 2100 1\nclick 2101\nselect 2102 1\nok\n";

const DeviceControlCase kDeviceControlRuns[] = {
    // The shipped scripts: the finisher ticked, then staples and punching.
    {"FinisherTicked",
     nullptr,
     {{"--printer", "data/scripts/finisher_options.script"}, {"--document", "data/scripts/staple_sheet.script"}},
     {"printer data Fin2000: 00 00 00 00 -> 01 00 00 00", "tdmStapleType: 0 (TDMSTAPLETYPE_0) -> 1 (TDMSTAPLETYPE_1)",
      "tdmPunchType: 0 (TDMPUNCHTYPE_0) -> 1 (TDMPUNCHTYPE_1)"},
     {"@PJL SET STAPLE = TOPLEFT", "@PJL SET PUNCH = LEFT2"}},
    // The bare printer has no finisher: the rules keep stapling and
    // punching off whatever the page was asked.
    {"NoFinisher",
     nullptr,
     {{"--document", kStaplesAndPunch}},
     {"document sheet of \"P\": OK"},
     {"@PJL SET STAPLE = OFF"}},
    // The Options page's "Get configuration" asks the printer, which
    // reports the finisher (option code 20) beside the duplex unit and disk.
    {"FinisherReportedByThePrinter",
     "option 20\n",
     {{"--printer", "click 3206\nok\n"}, {"--document", kStaplesAndPunch}},
     {"printer data Fin2000: 00 00 00 00 -> 01 00 00 00", "printer data Duplex: 00 00 00 00 -> 01 00 00 00"},
     {"@PJL SET STAPLE = TOPLEFT", "@PJL SET PUNCH = LEFT2"}},
    // A printer that does not answer: the user is told, and the finisher
    // it would report stays out.
    {"ConfigurationQueryFails",
     "option 20\nfail connect\n",
     {{"--printer", "click 3206\nanswer OK\nok\n"}, {"--document", kStaplesAndPunch}},
     {"message box \"P\": \"The printer did not answer. Check that it is switched on and connected, then try "
      "again.\" -> OK"},
     {"@PJL SET STAPLE = OFF"}},
    // The Options page's version button opens the version page.
    {"OptionsPageVersion",
     nullptr,
     {{"--printer", "click 2706\ncontrols\nok\ncancel\n"}},
     {"control 3086 edit"},
     {}},
    // The Configuration page (the document sheet's seventh tab): the
    // extended print area is taken and told; the area fitted to a custom
    // size is the driver's and refused with its note.
    {"PrintArea",
     nullptr,
     {{"--document", "select 12320 6\nselect 2152 1\nanswer OK\nselect 2152 2\nanswer OK\nok\n"}},
     {"message box \"P\": \"The print area was changed.\" -> OK",
      "message box \"Information\": \"The driver fits the print area to a custom size by itself when it prints a "
      "custom size on a standard paper.\" -> OK",
      "tdmExtPrintArea: 0 (TDMEXTPRINTAREA_0) -> 1 (TDMEXTPRINTAREA_1)"},
     {},
     "api get PrintArea",
     "PrintArea: version 1, value 1"},
    // The setting limitation (the Advanced tab's button 4315): the
    // resolution lock with 1200 dpi, the third of the printer's resolutions.
    {"LockedResolution",
     nullptr,
     {{"--printer", "select 12320 3\nclick 4315\nclick 3147\nselect 3148 2\nok\nanswer OK\nok\n"}},
     {"printer data LockResolutionBoth: 03 00 -> 04 00"},
     {},
     "show",
     "resolution locked to 4 (TDMLOCKDSTRESOLUTIONBOTH_4)"},
    // The hidden functions behind the version page's icon: a click on the
    // seventeenth entry switches the paper defaults between inch and metric.
    {"HiddenFunctionList",
     nullptr,
     {{"--document", "select 12320 6\nclick 2112\nrdoubleclick 3085 Ctrl+Shift\nselect 3090 16\nok\nok\nok\n"}},
     {"tdmHiddenFunc16: 0 -> 1"},
     {}},
};

void PrintTo(const DeviceControlCase& c, std::ostream* os) { *os << c.name; }

class DeviceControlRuns : public UserRunTest, public ::testing::WithParamInterface<DeviceControlCase> {};

TEST_P(DeviceControlRuns, StoreWhatTheUserChoseAndPrintIt) {
  const DeviceControlCase& c = GetParam();
  AddPrinter("P");
  // The device sheet's first opening asks once to check the options.
  const ProgramRun first = Sheet("P", "--printer", "answer OK\ncancel\n", "first.script");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  if (c.device != nullptr) {
    const std::string script = ReadFile(Shipped("data/scripts/office_device.script")) + "\n" + c.device;
    const ProgramRun device = Host("device P --script " + Quoted(WriteFile("device.script", script)));
    ASSERT_EQ(device.exit_code, 0) << device.output;
  }
  std::string output;
  for (const auto& [sheet, steps] : c.sheets) {
    const std::string script = steps;
    const ProgramRun run = script.rfind("data/scripts/", 0) == 0
                               ? Host("sheet P " + std::string(sheet) + " --script " + Quoted(Shipped(script)))
                               : Sheet("P", sheet, script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    output += run.output;
  }
  for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(output, line)) << line << "\n" << output;
  if (!c.sets.empty()) {
    const std::vector<std::string> sets = PrintSets("P");
    for (const std::string& set : c.sets) {
      EXPECT_NE(std::find(sets.begin(), sets.end(), set), sets.end()) << set << " not in the job";
    }
  }
  if (c.reader != nullptr) {
    const std::string reader = c.reader;
    const ProgramRun read = reader == "show" ? Host("show P") : Api("P " + reader.substr(4));
    EXPECT_TRUE(HasLine(read.output, c.read, c.read_end)) << read.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, DeviceControlRuns, ::testing::ValuesIn(kDeviceControlRuns),
                         [](const ::testing::TestParamInfo<DeviceControlCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tqdx::test
