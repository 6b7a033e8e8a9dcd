// User runs of the finisher on a printer of the colour office model: its
// device reports the finisher (stapler and punch) beside the duplex unit,
// which opens the finishing lists to every caller - the capabilities, the
// settings API's statuses and the constraint API's command texts - and a
// stapled two-sided job goes to the finisher's tray, which the job checker
// accepts. Without the finisher the same callers are turned back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kColourDriver[] = "TQDX Office 7500C";
constexpr char kPrinter[] = "TQDX Colour 1";

// A base as a program hands it over, with the finishing keys off and the
// sheets on the upper tray; PAPER_SIZE stands for the paper, MEDIA_TYPE for
// the media.
const std::string kBase =
    "@PJL SET APLPAGESIZE = PAPER_SIZE\n"
    "@PJL SET APLPAGELAYOUT = PORTRAIT\n"
    "@PJL SET PAPER = PAPER_SIZE\n"
    "@PJL SET TRAY = ALL\n"
    "@PJL SET MEDIATYPE = MEDIA_TYPE\n"
    "@PJL SET STAPLE = OFF\n"
    "@PJL SET PUNCH = OFF\n"
    "@PJL SET OUTBIN = UPPER\n";

class FinisherRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kPrinter, true, std::string("--driver ") + Quoted(kColourDriver));
  }

  // The colour office printer's shipped device (duplex unit, hard disk,
  // trays 1 to 3 and the finisher, option code 20), asked by the driver;
  // without `finisher` the same device without it.
  void Report(bool finisher) const {
    ReportColourDeviceWithout(kPrinter, finisher ? std::vector<std::string>{} : std::vector<std::string>{"option 20\n"});
  }

  static std::string BaseOn(const std::string& paper, const std::string& media = "PLAIN") {
    std::string base = kBase;
    for (size_t at = base.find("PAPER_SIZE"); at != std::string::npos; at = base.find("PAPER_SIZE", at)) {
      base.replace(at, 10, paper);
    }
    base.replace(base.find("MEDIA_TYPE"), 10, media);
    return base;
  }

  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// With and without the reported finisher: the staple and punch capabilities,
// DC_STAPLE, the installed options of the command keys and a staple set
// through the settings API.
TEST_F(FinisherRunTest, TheReportedFinisherOpensTheFinishingListsToEveryCaller) {
  struct Case {
    bool finisher;
    std::vector<std::string> caps;  // lines of the settings API client
    const char* dc_staple;
    std::vector<std::string> options;  // lines of the constraint API client
    int staple_set_exit;
    const char* staple_read;
  };
  const Case cases[] = {
      {false,
       {"CAP_STAPLE_TYPE_IDS (40): no entries", "CAP_PUNCH_TYPE_IDS (41): no entries",
        "CAP_STAPLE_TYPE_CODES (66): no entries", "CAP_PUNCH_TYPE_CODES (67): no entries"},
       " no",
       {"options STAPLE: (none)", "options PUNCH: (none)", "options OUTBIN: UPPER\n"},
       1,
       "Staple: version 1, value 0, function_switch 0"},
      {true,
       {"CAP_STAPLE_TYPE_IDS (40): 6 entries: 1, 2, 3, 4, 5, 0",
        "CAP_PUNCH_TYPE_IDS (41): 6 entries: 1, 2, 3, 17, 18, 0",
        "CAP_STAPLE_TYPE_CODES (66): 11 entries: 0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5",
        "CAP_PUNCH_TYPE_CODES (67): 11 entries: 0, 1, 2, 3, 17, 18, 1, 2, 3, 17, 18"},
       " yes",
       {"options STAPLE: TOPLEFT, TOPRIGHT, LEFTDUAL, TOPDUAL, RIGHTDUAL, OFF",
        "options PUNCH: LEFT2, LEFT3, LEFT4, TOP2, TOP4, OFF", "options OUTBIN: UPPER, FINISHER"},
       0,
       "Staple: version 1, value 3, function_switch 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.finisher ? "with the finisher" : "without the finisher");
    Report(c.finisher);
    if (HasFatalFailure()) return;

    const ProgramRun caps = Api(Quoted(kPrinter) + " caps 40 caps 41 caps 66 caps 67");
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    for (const std::string& line : c.caps) EXPECT_TRUE(Has(caps.output, line)) << line << "\n" << caps.output;

    const ProgramRun device = Host(std::string("capabilities ") + Quoted(kPrinter));
    ASSERT_EQ(device.exit_code, 0) << device.output;
    EXPECT_TRUE(HasLine(device.output, "DC_STAPLE (30)", c.dc_staple)) << device.output;

    const ProgramRun options = Pjl(Quoted(kPrinter) + " --options STAPLE --options PUNCH --options OUTBIN");
    ASSERT_EQ(options.exit_code, 0) << options.output;
    for (const std::string& line : c.options) {
      EXPECT_TRUE(Has(options.output, line)) << line << "\n" << options.output;
    }

    const ProgramRun staple = Api(Quoted(kPrinter) + " set Staple value=3 function_switch=1 get Staple");
    EXPECT_EQ(staple.exit_code, c.staple_set_exit) << staple.output;
    EXPECT_TRUE(Has(staple.output, c.staple_read)) << staple.output;
  }
}

// The finisher's statuses are set and read back through the settings API.
TEST_F(FinisherRunTest, TheFinishersStatusesAreSetAndReadBack) {
  Report(true);
  if (HasFatalFailure()) return;
  const ProgramRun run = Api(Quoted(kPrinter) +
                             " set Staple value=5 function_switch=1 set Punch value=17 function_switch=1"
                             " set OutputTray value=1 get Staple get Punch get OutputTray");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  for (const char* line : {"Staple: version 1, value 5, function_switch 1",
                           "Punch: version 1, value 17, function_switch 1", "OutputTray: version 1, value 1"}) {
    EXPECT_TRUE(Has(run.output, line)) << line << "\n" << run.output;
  }
}

// Rule conflicts between the finisher, the paper, the media and the
// finishing keys, as the constraint API answers an update to a base: a key
// the printer cannot honour is turned back with the change text that says
// so.
TEST_F(FinisherRunTest, FinishingUpdatesAreAnsweredByTheFinisherThePaperAndTheMedia) {
  struct Case {
    const char* what;
    bool finisher;
    const char* paper;
    const char* media;
    const char* update;
    const char* answer;  // the client's line after the update
  };
  const Case cases[] = {
      {"a staple without the finisher", false, "A4", "PLAIN", "@PJL SET STAPLE = TOPLEFT",
       "1, change text of 25 bytes:\n  @PJL SET STAPLE = OFF \n"},
      {"holes without the finisher", false, "A4", "PLAIN", "@PJL SET PUNCH = LEFT2",
       "1, change text of 24 bytes:\n  @PJL SET PUNCH = OFF \n"},
      {"the finisher's tray without the finisher", false, "A4", "PLAIN", "@PJL SET OUTBIN = FINISHER",
       "1, change text of 27 bytes:\n  @PJL SET OUTBIN = UPPER \n"},
      // Stapled and punched sheets are delivered to the finisher's tray.
      {"a staple on A4", true, "A4", "PLAIN", "@PJL SET STAPLE = TOPLEFT",
       "1, change text of 30 bytes:\n  @PJL SET OUTBIN = FINISHER \n"},
      {"holes on A4", true, "A4", "PLAIN", "@PJL SET PUNCH = TOP4",
       "1, change text of 30 bytes:\n  @PJL SET OUTBIN = FINISHER \n"},
      {"the finisher's tray for A4", true, "A4", "PLAIN", "@PJL SET OUTBIN = FINISHER", "0, done"},
      // The stapler and the finisher's tray take no sheet smaller than A4;
      // the punch does.
      {"a staple on A5", true, "A5", "PLAIN", "@PJL SET STAPLE = TOPLEFT",
       "1, change text of 25 bytes:\n  @PJL SET STAPLE = OFF \n"},
      {"the finisher's tray for A5", true, "A5", "PLAIN", "@PJL SET OUTBIN = FINISHER",
       "1, change text of 27 bytes:\n  @PJL SET OUTBIN = UPPER \n"},
      {"holes on A5", true, "A5", "PLAIN", "@PJL SET PUNCH = LEFT2", "0, done"},
      // The punch takes no labels, transparencies or envelopes; the stapler
      // does.
      {"holes in labels", true, "A4", "LABELS", "@PJL SET PUNCH = LEFT2",
       "1, change text of 24 bytes:\n  @PJL SET PUNCH = OFF \n"},
      {"holes in transparencies", true, "A4", "TRANSPARENCY", "@PJL SET PUNCH = TOP2",
       "1, change text of 24 bytes:\n  @PJL SET PUNCH = OFF \n"},
      {"a staple in labels", true, "A4", "LABELS", "@PJL SET STAPLE = TOPLEFT",
       "1, change text of 30 bytes:\n  @PJL SET OUTBIN = FINISHER \n"},
  };
  int reported = -1;  // the device's finisher as last reported (-1 not yet)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.finisher ? 1 : 0) != reported) {
      Report(c.finisher);
      if (HasFatalFailure()) return;
      reported = c.finisher ? 1 : 0;
    }
    const std::string base = WriteFile("base.txt", BaseOn(c.paper, c.media));
    const ProgramRun run = Pjl(Quoted(kPrinter) + " --base " + Quoted(base) + " --update " + Quoted(c.update));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "update \"" + std::string(c.update) + "\": " + c.answer)) << run.output;
  }
}

// A base that asks for a staple on a sheet the stapler cannot take is
// taken without the staple, and the change text says so.
TEST_F(FinisherRunTest, ABaseAskingAStapleOnASmallSheetIsTurnedBack) {
  Report(true);
  if (HasFatalFailure()) return;
  std::string asked = BaseOn("A5");
  asked.replace(asked.find("STAPLE = OFF"), 12, "STAPLE = TOPLEFT");
  const ProgramRun run = Pjl(Quoted(kPrinter) + " --base " + Quoted(WriteFile("base.txt", asked)));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(Has(run.output, ": 1, change text of 25 bytes:\n  @PJL SET STAPLE = OFF \n")) << run.output;
  EXPECT_TRUE(Has(run.output, "stored base:\n")) << run.output;
  EXPECT_FALSE(Has(run.output, "@PJL SET STAPLE = TOPLEFT \n")) << run.output;
}

// A stapled two-sided job on the finisher's tray, chosen in the printing
// preferences: the job header says so and the job checker accepts the job.
TEST_F(FinisherRunTest, AStapledTwoSidedJobGoesToTheFinishersTray) {
  Report(true);
  if (HasFatalFailure()) return;
  // The shipped script picks the finisher's tray on the Basic page, prints
  // both sides bound on the long edge and staples at the top left.
  const ProgramRun sheet =
      Sheet(kPrinter, "--document", ReadText(Shipped("data/scripts/finisher_job_sheet.script")));
  ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
  ExpectChanges(sheet.output,
                {"tdmOutputTrayID: 0 (TDMOUTPUTTRAYID_0) -> 1 (TDMOUTPUTTRAYID_1)", "tdmFuncSelectDuplex: 0 -> 1",
                 "tdmFuncSelectStaple: 0 -> 1", "tdmStapleType: 0 (TDMSTAPLETYPE_0) -> 1 (TDMSTAPLETYPE_1)"},
                {});

  const ProgramRun print = Host(std::string("print ") + Quoted(kPrinter) + " --pages 2");
  ASSERT_EQ(print.exit_code, 0) << print.output;
  EXPECT_TRUE(HasLine(print.output, "valid")) << print.output;
  const std::vector<std::string> sets = PjlSets(JobFileOf(print.output));
  for (const char* set : {"@PJL SET DUPLEX = LONGEDGE", "@PJL SET OUTBIN = FINISHER", "@PJL SET STAPLE = TOPLEFT"}) {
    EXPECT_NE(std::find(sets.begin(), sets.end(), set), sets.end()) << set;
  }
}

// The monochrome office printer with its finisher installed staples by the
// sheet it delivers, as the colour printer does: the output paper the pages
// are fitted to, or the document's paper printed as it is, and no envelope
// media. Each update on a fresh base: A4 fitted to A5 is not stapled, A5
// fitted to A4 is, and an output paper or media the stapler cannot take
// turns a staple off.
TEST_F(FinisherRunTest, TheOfficePrintersStaplerTakesTheSheetItDelivers) {
  constexpr char kOffice[] = "TQDX Office 1";
  AddInstalledPrinter(kOffice, true, "");
  if (HasFatalFailure()) return;
  std::string device = ReadText(Shipped("data/scripts/office_device.script"));
  ReportDevice(kOffice, WriteFile("device.script", device + "option 20\n"));
  if (HasFatalFailure()) return;

  const std::string staple_off = "1, change text of 25 bytes:\n  @PJL SET STAPLE = OFF \n";
  struct Case {
    const char* what;
    const char* document;  // APLPAGESIZE
    const char* output;    // PAPER
    const char* media;
    const char* staple;    // asked in the base
    const char* update;
    std::string answer;
  };
  const Case cases[] = {
      {"a staple on A4", "A4", "A4", "PLAIN", "OFF", "@PJL SET STAPLE = TOPLEFT", "0, done"},
      {"a staple on A4 pages fitted to A5", "A4", "A5", "PLAIN", "OFF", "@PJL SET STAPLE = TOPLEFT", staple_off},
      {"a staple on A5 pages fitted to A4", "A5", "A4", "PLAIN", "OFF", "@PJL SET STAPLE = TOPLEFT", "0, done"},
      {"a staple in envelope media", "A4", "A4", "ENVELOPE", "OFF", "@PJL SET STAPLE = TOPLEFT", staple_off},
      // Envelopes are fed from the bypass tray.
      {"envelope media under a staple", "A4", "A4", "PLAIN", "TOPLEFT", "@PJL SET MEDIATYPE = ENVELOPE",
       "1, change text of 49 bytes:\n  @PJL SET TRAY = MULTI \n  @PJL SET STAPLE = OFF \n"},
      {"an A6 output paper under a staple", "A4", "A4", "PLAIN", "TOPLEFT", "@PJL SET PAPER = A6", staple_off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = std::string("@PJL SET APLPAGESIZE = ") + c.document + "\n@PJL SET APLPAGELAYOUT = PORTRAIT\n" +
                             "@PJL SET PAPER = " + c.output + "\n@PJL SET TRAY = ALL\n@PJL SET MEDIATYPE = " + c.media +
                             "\n@PJL SET STAPLE = " + c.staple + "\n@PJL SET OUTBIN = UPPER\n";
    const ProgramRun run =
        Pjl(Quoted(kOffice) + " --base " + Quoted(WriteFile("base.txt", base)) + " --update " + Quoted(c.update));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "update \"" + std::string(c.update) + "\": " + c.answer)) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
