// User runs of the output trays and the folding unit on a printer of the
// colour office model: the unit its device reports outlives every store,
// the output-tray capabilities name the upper tray and the finisher's tray
// apart, and stapled, punched or folded sheets are delivered to the
// finisher's tray - through the settings API, the constraint API's command
// texts and the printing preferences, whose job the job checker accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "TQDX Colour Bins";

// A base as a program hands it over: A4 (PAPER_SIZE stands for the paper),
// the finishing keys off and the sheets on the upper tray.
const std::string kBase =
    "@PJL SET APLPAGESIZE = PAPER_SIZE\n"
    "@PJL SET APLPAGELAYOUT = PORTRAIT\n"
    "@PJL SET PAPER = PAPER_SIZE\n"
    "@PJL SET TRAY = ALL\n"
    "@PJL SET STAPLE = OFF\n"
    "@PJL SET PUNCH = OFF\n"
    "@PJL SET FOLD = OFF\n"
    "@PJL SET OUTBIN = UPPER\n";

// What the device reports: the shipped colour device, or it without a unit.
enum class Device { kFull, kNoFoldingUnit, kNoFinisher };

class OutputBinRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kPrinter, true, std::string("--driver ") + Quoted(kColourModelDriver));
  }

  void Report(Device device) const {
    switch (device) {
      case Device::kFull: ReportColourDeviceWithout(kPrinter, {}); break;
      case Device::kNoFoldingUnit: ReportColourDeviceWithout(kPrinter, {"option 22\n"}); break;
      case Device::kNoFinisher: ReportColourDeviceWithout(kPrinter, {"option 20\n"}); break;
    }
  }

  static std::string Base(const std::string& paper, const std::string& staple = "OFF",
                          const std::string& outbin = "UPPER") {
    std::string base = kBase;
    for (size_t at = base.find("PAPER_SIZE"); at != std::string::npos; at = base.find("PAPER_SIZE", at)) {
      base.replace(at, 10, paper);
    }
    base.replace(base.find("STAPLE = OFF"), 12, "STAPLE = " + staple);
    base.replace(base.find("OUTBIN = UPPER"), 14, "OUTBIN = " + outbin);
    return base;
  }

  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// The folding unit the device reports is kept in the printer's data: after
// each store of the printer's settings, a new caller still gets the fold
// types; a device that no longer reports it takes them back.
TEST_F(OutputBinRunTest, TheReportedFoldingUnitOutlivesEveryStore) {
  struct Case {
    const char* what;
    const char* kind;    // the sheet opened and closed with OK
    const char* script;  // its steps
  };
  const Case cases[] = {
      {"the printer properties closed with OK", "--printer", "ok\n"},
      {"the printer properties opened again and closed with OK", "--printer", "ok\n"},
      {"the printing preferences closed with OK", "--document", "ok\n"},
      {"the printer properties cancelled", "--printer", "cancel\n"},
  };
  Report(Device::kFull);
  if (HasFatalFailure()) return;
  const ProgramRun first = Sheet(kPrinter, "--printer", "ok\n");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  EXPECT_TRUE(Has(first.output, "printer data FoldingUnit: 00 00 00 00 -> 01 00 00 00")) << first.output;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun sheet = Sheet(kPrinter, c.kind, c.script);
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    EXPECT_FALSE(Has(sheet.output, "printer data FoldingUnit")) << sheet.output;
    const ProgramRun caps = Api(Quoted(kPrinter) + " caps 75 caps 148");
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    EXPECT_TRUE(Has(caps.output, "CAP_FOLD_TYPES (75): 4 entries: 0, 1, 2, 3")) << caps.output;
    EXPECT_TRUE(Has(caps.output, "CAP_FOLD (148): 1")) << caps.output;
  }
  const ProgramRun shown = Host("show " + Quoted(kPrinter));
  ASSERT_EQ(shown.exit_code, 0) << shown.output;
  EXPECT_TRUE(HasLine(shown.output, "FoldingUnit", "4 bytes: 01 00 00 00")) << shown.output;

  // The device, asked again, no longer has the unit.
  Report(Device::kNoFoldingUnit);
  if (HasFatalFailure()) return;
  const ProgramRun stored = Sheet(kPrinter, "--printer", "ok\n");
  ASSERT_EQ(stored.exit_code, 0) << stored.output;
  const ProgramRun caps = Api(Quoted(kPrinter) + " caps 75");
  EXPECT_TRUE(Has(caps.output, "CAP_FOLD_TYPES (75): 1 entry: 0")) << caps.output;
}

// The output trays as the capabilities name them: the settings API's tray
// ids and names list the upper tray and, while the finisher is installed,
// the finisher's tray and its upper, shift and lower trays beside it;
// DeviceCapabilities lists paper sources as bins, never an output tray.
TEST_F(OutputBinRunTest, TheCapabilitiesNameTheUpperAndTheFinishersTrayApart) {
  struct Case {
    Device device;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {Device::kFull,
       {"CAP_OUTPUT_TRAY_IDS (6): 5 entries: 0 \"Upper tray\", 1 \"Finisher tray\", 28 \"Finisher upper tray\", "
        "29 \"Finisher shift tray\", 30 \"Finisher lower tray\"",
        "CAP_OUTPUT_TRAY_NAMES (7): 5 entries: \"Upper tray\", \"Finisher tray\", \"Finisher upper tray\", "
        "\"Finisher shift tray\", \"Finisher lower tray\""}},
      {Device::kNoFinisher,
       {"CAP_OUTPUT_TRAY_IDS (6): 1 entry: 0 \"Upper tray\"", "CAP_OUTPUT_TRAY_NAMES (7): 1 entry: \"Upper tray\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device == Device::kFull ? "with the finisher" : "without the finisher");
    Report(c.device);
    if (HasFatalFailure()) return;
    const ProgramRun caps = Api(Quoted(kPrinter) + " caps 6 caps 7");
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(caps.output, line)) << line << "\n" << caps.output;

    const ProgramRun device = Host("capabilities " + Quoted(kPrinter));
    ASSERT_EQ(device.exit_code, 0) << device.output;
    EXPECT_TRUE(HasLine(device.output, "DC_BINS (6)", "6 bins")) << device.output;
    for (const char* name : {"Finisher tray", "Upper tray", "Finisher upper tray", "Finisher shift tray"}) {
      EXPECT_FALSE(Has(device.output, name)) << name << "\n" << device.output;
    }
  }
}

// Each model's output trays are the same list whoever asks: the settings
// API's tray ids and the constraint API's values (as the family's table
// names them, and those an update takes) hold the trays the model's
// description has. The monochrome model's finisher has its finisher tray
// only, so a finisher's own tray is turned back there.
TEST_F(OutputBinRunTest, EveryCallerListsTheModelsOwnTrays) {
  constexpr char kMonochrome[] = "TQDX Mono Bins";
  AddInstalledPrinter(kMonochrome, false, "");
  if (HasFatalFailure()) return;
  ReportDevice(kMonochrome, WriteFile("mono.script", ReadText(Shipped("data/scripts/office_device.script")) +
                                                         "option 20\n"));
  if (HasFatalFailure()) return;
  Report(Device::kFull);
  if (HasFatalFailure()) return;
  struct Case {
    const char* printer;
    const char* caps;     // the settings API's tray ids
    const char* values;   // the constraint API's values of OUTBIN, untested and tested alike
    const char* shifted;  // the answer to an update to the finisher's shift tray
  };
  const Case cases[] = {
      {kMonochrome, "CAP_OUTPUT_TRAY_IDS (6): 2 entries: 0 \"Upper tray\", 1 \"Finisher tray\"", "UPPER, FINISHER",
       "1, change text of 27 bytes:\n  @PJL SET OUTBIN = UPPER \n"},
      {kPrinter,
       "CAP_OUTPUT_TRAY_IDS (6): 5 entries: 0 \"Upper tray\", 1 \"Finisher tray\", 28 \"Finisher upper tray\", "
       "29 \"Finisher shift tray\", 30 \"Finisher lower tray\"",
       "UPPER, FINISHER, FINISHERUPPER, FINISHERSHIFT, FINISHERLOWER", "0, done"},
  };
  const std::string base = WriteFile("base.txt", Base("A4"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const ProgramRun caps = Api(Quoted(c.printer) + " caps 6");
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    EXPECT_TRUE(HasLine(caps.output, c.caps)) << caps.output;
    const ProgramRun run = Pjl(Quoted(c.printer) + " --base " + Quoted(base) +
                               " --values OUTBIN --values OUTBIN --tested --update '@PJL SET OUTBIN = FINISHERSHIFT'");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, std::string("values OUTBIN: ") + c.values)) << run.output;
    EXPECT_TRUE(HasLine(run.output, std::string("values OUTBIN tested: ") + c.values)) << run.output;
    EXPECT_TRUE(Has(run.output, std::string("update \"@PJL SET OUTBIN = FINISHERSHIFT\": ") + c.shifted))
        << run.output;
  }
}

// Updates of the constraint API, each on a fresh base: the fold key is
// answered by the folding unit and the paper, and stapled, punched or
// folded sheets are taken to the finisher's tray, which the change text
// says.
TEST_F(OutputBinRunTest, FoldAndOutputTrayUpdatesAreAnsweredByTheRules) {
  const std::string to_finisher = "1, change text of 30 bytes:\n  @PJL SET OUTBIN = FINISHER \n";
  struct Case {
    const char* what;
    Device device;
    std::string base;
    const char* update;
    std::string answer;  // the client's line after the update
  };
  const Case cases[] = {
      {"a fold without the folding unit", Device::kNoFoldingUnit, Base("A4"), "@PJL SET FOLD = HALF",
       "1, change text of 23 bytes:\n  @PJL SET FOLD = OFF \n"},
      {"a fold on A5, which the unit does not take", Device::kFull, Base("A5"), "@PJL SET FOLD = LETTER",
       "1, change text of 23 bytes:\n  @PJL SET FOLD = OFF \n"},
      {"a fold without the finisher stays on the upper tray", Device::kNoFinisher, Base("A4"),
       "@PJL SET FOLD = ZFOLD", "0, done"},
      {"a fold on A4", Device::kFull, Base("A4"), "@PJL SET FOLD = HALF", to_finisher},
      {"a staple on A4", Device::kFull, Base("A4"), "@PJL SET STAPLE = TOPDUAL", to_finisher},
      {"holes on A4", Device::kFull, Base("A4"), "@PJL SET PUNCH = LEFT3", to_finisher},
      {"holes on A5, which the finisher's tray does not take", Device::kFull, Base("A5"), "@PJL SET PUNCH = LEFT3",
       "0, done"},
      {"the upper tray for a stapled job", Device::kFull, Base("A4", "TOPLEFT", "FINISHER"),
       "@PJL SET OUTBIN = UPPER", to_finisher},
      {"the finisher's tray for a stapled job", Device::kFull, Base("A4", "TOPLEFT", "FINISHER"),
       "@PJL SET OUTBIN = FINISHER", "0, done"},
      {"the staple taken off", Device::kFull, Base("A4", "TOPLEFT", "FINISHER"), "@PJL SET STAPLE = OFF", "0, done"},
      {"the finisher's shift tray for a stapled job", Device::kFull, Base("A4", "TOPLEFT", "FINISHER"),
       "@PJL SET OUTBIN = FINISHERSHIFT", "0, done"},
      {"a staple on the finisher's lower tray stays there", Device::kFull, Base("A4", "OFF", "FINISHERLOWER"),
       "@PJL SET STAPLE = TOPLEFT", "0, done"},
      {"holes on the finisher's upper tray stay there", Device::kFull, Base("A4", "OFF", "FINISHERUPPER"),
       "@PJL SET PUNCH = LEFT2", "0, done"},
      {"the upper tray for a job stapled on the shift tray", Device::kFull, Base("A4", "TOPLEFT", "FINISHERSHIFT"),
       "@PJL SET OUTBIN = UPPER", to_finisher},
      {"the finisher's upper tray without the finisher", Device::kNoFinisher, Base("A4"),
       "@PJL SET OUTBIN = FINISHERUPPER", "1, change text of 27 bytes:\n  @PJL SET OUTBIN = UPPER \n"},
  };
  Device reported = Device::kFull;
  bool any = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!any || c.device != reported) {
      Report(c.device);
      if (HasFatalFailure()) return;
      reported = c.device;
      any = true;
    }
    const std::string base = WriteFile("base.txt", c.base);
    const ProgramRun run = Pjl(Quoted(kPrinter) + " --base " + Quoted(base) + " --update " + Quoted(c.update));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "update \"" + std::string(c.update) + "\": " + c.answer)) << run.output;
  }
}

// The fold key's installed options and values follow the folding unit.
TEST_F(OutputBinRunTest, TheFoldKeyIsOfferedWhileTheUnitIsInstalled) {
  struct Case {
    Device device;
    const char* options;
  };
  const Case cases[] = {
      {Device::kFull, "options FOLD: HALF, LETTER, ZFOLD, OFF\n"},
      {Device::kNoFoldingUnit, "options FOLD: (none)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Report(c.device);
    if (HasFatalFailure()) return;
    const ProgramRun run = Pjl(Quoted(kPrinter) + " --options FOLD");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Has(run.output, c.options)) << run.output;
  }
}

// The OutputTray and Fold statuses of the settings API, set and read back
// on one handle: a fold, a staple or holes take the sheets to the
// finisher's tray, and the upper tray is refused while they are on.
TEST_F(OutputBinRunTest, TheOutputTrayFollowsTheFinishingStatuses) {
  struct Case {
    const char* what;
    const char* steps;
    int exit_code;
    std::vector<std::string> reads;
  };
  const Case cases[] = {
      {"the finisher's tray chosen", "set OutputTray value=1 get OutputTray set OutputTray value=0 get OutputTray", 0,
       {"OutputTray: version 1, value 1", "OutputTray: version 1, value 0"}},
      {"a fold", "set Fold value=1 function_switch=1 get Fold get OutputTray", 0,
       {"Fold: version 1, value 1, function_switch 1", "OutputTray: version 1, value 1"}},
      {"the upper tray for a folded job", "set Fold value=3 function_switch=1 set OutputTray value=0 get OutputTray", 1,
       {"OutputTray: set refused", "OutputTray: version 1, value 1"}},
      {"a staple", "set Staple value=1 function_switch=1 get OutputTray", 0, {"OutputTray: version 1, value 1"}},
      {"holes", "set Punch value=1 function_switch=1 get OutputTray", 0, {"OutputTray: version 1, value 1"}},
      {"the upper tray after the fold is turned off",
       "set Fold value=2 function_switch=1 set Fold value=0 function_switch=0 set OutputTray value=0 get OutputTray", 0,
       {"OutputTray: version 1, value 0"}},
  };
  Report(Device::kFull);
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on the printer's own settings: the client's sets are the
    // handle's, never stored.
    const ProgramRun run = Api(Quoted(kPrinter) + " " + c.steps);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    for (const std::string& line : c.reads) EXPECT_TRUE(Has(run.output, line)) << line << "\n" << run.output;
  }
}

// A staple chosen in the printing preferences, and nothing else of the
// output: the sheets go to the finisher's tray, the job's header asks for
// it beside the staple, and the job checker accepts the job.
TEST_F(OutputBinRunTest, AStapledJobGoesToTheFinishersTray) {
  Report(Device::kFull);
  if (HasFatalFailure()) return;
  // The Finishing page (tab 3 of the tabs 12320): the staple switch 2099
  // and the top-left staple, entry 1 of the staple list 2100.
  const ProgramRun sheet = Sheet(kPrinter, "--document", "select 12320 3\nclick 2099\nselect 2100 1\nok\n");
  ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
  ExpectChanges(sheet.output,
                {"tdmOutputTrayID: 0 (TDMOUTPUTTRAYID_0) -> 1 (TDMOUTPUTTRAYID_1)", "tdmFuncSelectStaple: 0 -> 1",
                 "tdmStapleType: 0 (TDMSTAPLETYPE_0) -> 1 (TDMSTAPLETYPE_1)"},
                {});

  const ProgramRun print = Host("print " + Quoted(kPrinter) + " --pages 2");
  ASSERT_EQ(print.exit_code, 0) << print.output;
  EXPECT_TRUE(HasLine(print.output, "valid")) << print.output;
  const std::vector<std::string> sets = PjlSets(JobFileOf(print.output));
  for (const char* set : {"@PJL SET OUTBIN = FINISHER", "@PJL SET STAPLE = TOPLEFT"}) {
    EXPECT_NE(std::find(sets.begin(), sets.end(), set), sets.end()) << set;
  }
  EXPECT_EQ(std::find(sets.begin(), sets.end(), "@PJL SET OUTBIN = UPPER"), sets.end());
}

// The OUTBIN key's installed options follow the finisher: its own trays are
// offered with it, and none of them without it.
TEST_F(OutputBinRunTest, TheFinishersTraysAreOfferedWhileItIsInstalled) {
  struct Case {
    Device device;
    const char* options;
  };
  const Case cases[] = {
      {Device::kFull, "options OUTBIN: UPPER, FINISHER, FINISHERUPPER, FINISHERSHIFT, FINISHERLOWER\n"},
      {Device::kNoFinisher, "options OUTBIN: UPPER\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Report(c.device);
    if (HasFatalFailure()) return;
    const ProgramRun run = Pjl(Quoted(kPrinter) + " --options OUTBIN");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Has(run.output, c.options)) << run.output;
  }
}

// A stapled job on each of the finisher's own trays, chosen in the printing
// preferences: the tray stays as chosen when the staple is switched on, the
// job's header names it beside the staple, and the job checker accepts it.
TEST_F(OutputBinRunTest, AStapledJobOnEachOfTheFinishersTrays) {
  struct Case {
    int entry;  // of the output tray list 2066
    const char* change;
    const char* outbin;
  };
  const Case cases[] = {
      {2, "tdmOutputTrayID: 0 (TDMOUTPUTTRAYID_0) -> 28 (TDMOUTPUTTRAYID_28)", "@PJL SET OUTBIN = FINISHERUPPER"},
      {3, "tdmOutputTrayID: 0 (TDMOUTPUTTRAYID_0) -> 29 (TDMOUTPUTTRAYID_29)", "@PJL SET OUTBIN = FINISHERSHIFT"},
      {4, "tdmOutputTrayID: 0 (TDMOUTPUTTRAYID_0) -> 30 (TDMOUTPUTTRAYID_30)", "@PJL SET OUTBIN = FINISHERLOWER"},
  };
  Report(Device::kFull);
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outbin);
    // The Basic page (tab 1) with the output tray list 2066, then the
    // Finishing page (tab 3): the staple switch 2099 and the top-left
    // staple, entry 1 of the staple list 2100.
    const ProgramRun sheet =
        Sheet(kPrinter, "--document",
              "select 12320 1\nselect 2066 " + std::to_string(c.entry) + "\nselect 12320 3\nclick 2099\nselect 2100 1\nok\n");
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    ExpectChanges(sheet.output, {c.change, "tdmFuncSelectStaple: 0 -> 1"}, {});

    const ProgramRun print = Host("print " + Quoted(kPrinter) + " --pages 2");
    ASSERT_EQ(print.exit_code, 0) << print.output;
    EXPECT_TRUE(HasLine(print.output, "valid")) << print.output;
    const std::vector<std::string> sets = PjlSets(JobFileOf(print.output));
    for (const char* set : {c.outbin, "@PJL SET STAPLE = TOPLEFT"}) {
      EXPECT_NE(std::find(sets.begin(), sets.end(), set), sets.end()) << set;
    }
    // Back to the upper tray and no staple for the next case.
    const ProgramRun reset = Sheet(kPrinter, "--document", "select 12320 3\nclick 2099\nselect 12320 1\nselect 2066 0\nok\n");
    ASSERT_EQ(reset.exit_code, 0) << reset.output;
  }
}

}  // namespace
}  // namespace tqdx::test
