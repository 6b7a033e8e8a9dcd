// User runs of the paper trays of the colour office model: the
// large-capacity tray, an installable option that the device reports (or
// the Options page ticks), becomes a paper source for every caller - the
// device capabilities, the settings API, the constraint API's command
// keys and the print job - while the bypass tray is on every printer of
// the model. Without the large-capacity tray the same callers are turned
// back; a job from each tray and a cover from the bypass tray are checked
// by the job checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "TQDX Colour 1";

// A base as a program hands it over: automatic tray, PAPER_SIZE stands for
// the paper, MEDIA_TYPE for the media.
const std::string kBase =
    "@PJL SET APLPAGESIZE = PAPER_SIZE\n"
    "@PJL SET APLPAGELAYOUT = PORTRAIT\n"
    "@PJL SET PAPER = PAPER_SIZE\n"
    "@PJL SET TRAY = ALL\n"
    "@PJL SET MEDIATYPE = MEDIA_TYPE\n";

class TraysRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kPrinter, true, std::string("--driver ") + Quoted(kColourModelDriver));
  }

  // The colour office printer's shipped device (duplex unit, hard disk,
  // finisher and the large-capacity tray, option code 11), asked by the
  // driver; without `lct` the same device without the large-capacity tray.
  void Report(bool lct) const {
    ReportColourDeviceWithout(kPrinter,
                              lct ? std::vector<std::string>{} : std::vector<std::string>{"option 11\n", "tray 7 paper 9 type 1\n"});
  }

  static std::string BaseOn(const std::string& paper, const std::string& media) {
    std::string base = kBase;
    for (size_t at = base.find("PAPER_SIZE"); at != std::string::npos; at = base.find("PAPER_SIZE", at)) {
      base.replace(at, 10, paper);
    }
    base.replace(base.find("MEDIA_TYPE"), 10, media);
    return base;
  }

  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  // Prints two pages and answers the job header's "@PJL SET" lines; the job
  // checker must accept the job.
  std::vector<std::string> PrintedSets() {
    const ProgramRun print = Host(std::string("print ") + Quoted(kPrinter) + " --pages 2");
    EXPECT_EQ(print.exit_code, 0) << print.output;
    EXPECT_TRUE(HasLine(print.output, "valid")) << print.output;
    return PjlSets(JobFileOf(print.output));
  }
};

// With and without the reported large-capacity tray: the device's bins
// and their names, the command key's trays and the paper source set
// through the settings API.
TEST_F(TraysRunTest, TheReportedLargeCapacityTrayIsAPaperSourceToEveryCaller) {
  struct Case {
    bool lct;
    const char* bins;     // the end of the DC_BINS line
    const char* trays;    // the TRAY key's options
    int source_set_exit;  // setting paper source 11
    const char* source_read;
  };
  const Case cases[] = {
      {false, "5 bins", "options TRAY: ALL, TRAY1, TRAY2, TRAY3, MULTI\n", 1, "DefaultSource: version 1, value 7"},
      {true, "6 bins", "options TRAY: ALL, TRAY1, TRAY2, TRAY3, LCT, MULTI\n", 0, "DefaultSource: version 1, value 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lct ? "with the large-capacity tray" : "without the large-capacity tray");
    Report(c.lct);
    if (HasFatalFailure()) return;

    const ProgramRun device = Host(std::string("capabilities ") + Quoted(kPrinter));
    ASSERT_EQ(device.exit_code, 0) << device.output;
    EXPECT_TRUE(HasLine(device.output, "DC_BINS (6)", c.bins)) << device.output;
    EXPECT_EQ(HasLine(device.output, "11  \"Large capacity tray\""), c.lct) << device.output;
    EXPECT_TRUE(HasLine(device.output, "4  \"Bypass tray\"")) << device.output;

    const ProgramRun options = Pjl(Quoted(kPrinter) + " --options TRAY");
    ASSERT_EQ(options.exit_code, 0) << options.output;
    EXPECT_TRUE(Has(options.output, c.trays)) << options.output;

    const ProgramRun source = Api(Quoted(kPrinter) + " set DefaultSource value=11 get DefaultSource");
    EXPECT_EQ(source.exit_code, c.source_set_exit) << source.output;
    EXPECT_TRUE(Has(source.output, c.source_read)) << source.output;
  }
}

// The Options page's option list (control 2164) lists the paper-feed unit
// for one and two trays, the duplex unit, the hard disk, the finisher and,
// on the colour model only, the large-capacity tray: ticking it there keeps
// it as the printer's data and adds the paper source. The office model has
// no large-capacity tray, so its list ends before it.
TEST_F(TraysRunTest, TheOptionsPageTicksTheLargeCapacityTrayOnTheColourModelOnly) {
  constexpr char kOffice[] = "TQDX Office 1";
  AddInstalledPrinter(kOffice, true, "");
  if (HasFatalFailure()) return;
  struct Case {
    const char* printer;
    const char* script;  // the first opening of the colour printer asks to check its options
    int exit_code;
    const char* answer;  // a part of the sheet's answer
    const char* trays;   // the paper sources the settings API lists then
  };
  const Case cases[] = {
      {kPrinter, "answer OK\nselect 2164 5\nok\n", 0, "printer data LCT1: 00 00 00 00 -> 01 00 00 00",
       "CAP_INPUT_TRAY_IDS (2): 4 entries: 7 \"Auto select\", 1 \"Tray 1\", 11 \"Large capacity tray\", 4 \"Bypass tray\""},
      {kOffice, "select 2164 5\nok\n", 1, "entry 5 does not exist (the list has 5)",
       "CAP_INPUT_TRAY_IDS (2): 3 entries: 7 \"Auto select\", 1 \"Tray 1\", 4 \"Bypass tray\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const ProgramRun sheet = Sheet(c.printer, "--printer", c.script);
    EXPECT_EQ(sheet.exit_code, c.exit_code) << sheet.output;
    EXPECT_TRUE(Has(sheet.output, c.answer)) << sheet.output;
    const ProgramRun caps = Api(Quoted(c.printer) + " caps CAP_INPUT_TRAY_IDS");
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    EXPECT_TRUE(Has(caps.output, c.trays)) << caps.output;
  }
}

// A job from the large-capacity tray and one from the bypass tray, chosen
// in the source list of the printing preferences (control 2007: automatic,
// trays 1, 2 and 3, the bypass tray, the large-capacity tray; the device
// lists the feed unit's trays 2 and 3), a front cover from the
// bypass tray and slip sheets from the large-capacity tray, chosen on their
// pages (the Finishing tab's covers button 3519; the front cover's box 2071
// and tray list 2440, the slip sheets' box 2073 and tray list 2443, each
// listing trays 1, 2 and 3, the bypass tray and the large-capacity tray): the job
// header names each tray as the printer knows it and the job checker
// accepts every job.
TEST_F(TraysRunTest, JobsFromTheNewTraysAndInsertedSheetsFromThemAreAccepted) {
  Report(true);
  if (HasFatalFailure()) return;
  struct Case {
    const char* what;
    const char* script;  // steps of the document sheet
    std::vector<std::string> sets;
  };
  const Case cases[] = {
      {"the large-capacity tray", "select 2007 5\nok\n", {"@PJL SET TRAY = LCT"}},
      {"the bypass tray", "select 2007 4\nok\n", {"@PJL SET TRAY = MULTI"}},
      {"a thick cover from the bypass tray", "select 12320 3\nclick 3519\nclick 2071\nselect 2440 3\nselect 2861 1\nok\nok\nok\n",
       {"@PJL SET COVERTRAY = BYPASS", "@PJL SET COVERMEDIA = THICK"}},
      {"slip sheets from the large-capacity tray", "select 12320 3\nclick 3519\nclick 2073\nselect 2443 4\nok\nok\nok\n",
       {"@PJL SET SLIPSHEETTRAY = LCT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun sheet = Sheet(kPrinter, "--document", c.script);
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    const std::vector<std::string> sets = PrintedSets();
    for (const std::string& set : c.sets) {
      EXPECT_NE(std::find(sets.begin(), sets.end(), set), sets.end()) << set;
    }
  }
}

// Rule conflicts between the trays, the paper and the media, as the
// constraint API answers an update to a base: a tray the printer cannot
// feed from is turned back with the change text that says so.
TEST_F(TraysRunTest, TrayUpdatesAreAnsweredByTheTrayThePaperAndTheMedia) {
  struct Case {
    const char* what;
    bool lct;
    const char* paper;
    const char* media;
    const char* update;
    const char* answer;  // the client's line after the update
  };
  const Case cases[] = {
      {"the large-capacity tray not installed", false, "A4", "PLAIN", "@PJL SET TRAY = LCT",
       "1, change text of 23 bytes:\n  @PJL SET TRAY = ALL \n"},
      {"A4 plain paper from the large-capacity tray", true, "A4", "PLAIN", "@PJL SET TRAY = LCT", "0, done"},
      {"Letter recycled paper from the large-capacity tray", true, "LETTER", "RECYCLED", "@PJL SET TRAY = LCT",
       "0, done"},
      // The large-capacity tray feeds plain paper only.
      {"thick paper from the large-capacity tray", true, "A4", "THICK", "@PJL SET TRAY = LCT",
       "1, change text of 23 bytes:\n  @PJL SET TRAY = ALL \n"},
      {"labels from the large-capacity tray", true, "A4", "LABELS", "@PJL SET TRAY = LCT",
       "1, change text of 23 bytes:\n  @PJL SET TRAY = ALL \n"},
      // The bypass tray takes thick paper, labels and envelopes.
      {"thick paper from the bypass tray", true, "A4", "THICK", "@PJL SET TRAY = MULTI", "0, done"},
      {"labels from the bypass tray", true, "A4", "LABELS", "@PJL SET TRAY = MULTI", "0, done"},
      {"envelope media goes to the bypass tray", true, "A4", "PLAIN", "@PJL SET MEDIATYPE = ENVELOPE",
       "1, change text of 25 bytes:\n  @PJL SET TRAY = MULTI \n"},
  };
  int reported = -1;  // the device's large-capacity tray as last reported (-1 not yet)
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.lct ? 1 : 0) != reported) {
      Report(c.lct);
      if (HasFatalFailure()) return;
      reported = c.lct ? 1 : 0;
    }
    const std::string base = WriteFile("base.txt", BaseOn(c.paper, c.media));
    const ProgramRun run = Pjl(Quoted(kPrinter) + " --base " + Quoted(base) + " --update " + Quoted(c.update));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Has(run.output, "update \"" + std::string(c.update) + "\": " + c.answer)) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
