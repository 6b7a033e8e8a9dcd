// User runs of the paper group: the Basic page's paper, tray and output
// lists, collation, and the sub-dialogs of custom sizes and scaling, driven
// through the host's sheets and the settings-API client on the shipped
// layouts and model.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

using BasicPageRuns = UserRunTest;

struct BasicPageCase {
  const char* what;
  const char* script;             // after the first opening's option check
  const char* shown[3];           // lines the run prints, null ends
  const char* changed[5];         // settings OK stored, null ends
  const char* absent;             // a setting OK must not change, or null
  const char* sent;               // what the next print's header sets, or null
};

// Each case works on a printer of its own, as a user of the Basic page
// does: through its tabs, lists, edits and the dialogs their rules open.
// Sizes show in inches for this user (United States).
const BasicPageCase kBasicPageCases[] = {
    {"the output tray list offers the upper tray; the fit-to-paper list offers the 29 output papers the printer "
     "fits to, without the custom input size",
     "select 12320 1\ncontrols\nselect 2066 0\nok\n",
     {"control 2066 combo 1", "control 2017 combo 19", "control 2053 combo 29"},
     {},
     nullptr,
     "@PJL SET OUTBIN = UPPER"},
    {"a zoom opens the scale dialog, whose percentage is printed",
     "select 12320 1\nselect 2070 1\ncontrols\nclick 2470\nkey End\nkey Shift+Home\ntype 150\nok\nok\n",
     {"control 2470 edit", "control 2419 edit", "control 2421 edit"},
     {"dmScale: 100 -> 150", "tdmScaleType: 0 (TDMSCALETYPE_0) -> 1 (TDMSCALETYPE_1)"},
     nullptr,
     "@PJL SET SCALE = 1500"},
    {"a zoom of width and length apart takes both percentages, none below the scale's 25 percent (the message "
     "box that tells the typed 10 was set to it is answered)",
     "select 12320 1\nselect 2070 3\nclick 2419\nkey End\nkey Shift+Home\ntype 10\nclick 2421\nanswer OK\n"
     "click 2421\nkey End\nkey Shift+Home\ntype 120\nok\nok\n",
     {},
     {"tdmScaleType: 0 (TDMSCALETYPE_0) -> 3 (TDMSCALETYPE_3)", "tdmScaleH: 100 -> 25", "tdmScaleV: 100 -> 120"},
     nullptr,
     nullptr},
    {"the custom size of the paper list opens the custom input size: tray, width, length and orientation",
     "select 12320 1\nselect 2017 18\ncontrols\nselect 2697 1\nclick 2689\nkey End\nkey Shift+Home\ntype 5.5\n"
     "click 2682\nkey End\nkey Shift+Home\ntype 8\nclick 2702\nok\nok\n",
     {"control 2697 combo 2", "control 2704 push"},
     {"dmPaperSize: 1 (DMPAPERSIZE_1) -> 256 (DMPAPERSIZE_256)", "tdmPaperFreeSizeWidth: 9921 -> 6600",
      "tdmPaperFreeSizeLength: 14031 -> 9600", "tdmPaperFreeSizeTray: 4 (TDMPAPERFREESIZETRAY_4) -> 1 (TDMPAPERFREESIZETRAY_1)",
      "tdmPaperFreeSizeOrient: 1 (TDMPAPERFREESIZEORIENT_PORTRAIT) -> 2 (TDMPAPERFREESIZEORIENT_LANDSCAPE)"},
     nullptr,
     "@PJL SET PAPER = CUSTOM"},
    {"a cancelled custom input size keeps the size it showed, never 0 x 0",
     "select 12320 1\nselect 2017 18\ncancel\nok\n",
     {},
     {"dmPaperSize: 1 (DMPAPERSIZE_1) -> 256 (DMPAPERSIZE_256)", "dmPaperLength: 2794 -> 2970",
      "dmPaperWidth: 2159 -> 2100"},
     "dmPaperLength: 2794 -> 0",
     "@PJL SET PAPER = CUSTOM"},
    {"the custom output size opens the same dialog on the output size and keeps a real size",
     "select 12320 1\nselect 2053 \"Custom output size\"\nwait 50\ntexts\nok\nok\n",
     {"control 2682 edit \"11.70\"", "control 2689 edit \"8.27\""},
     {"tdmOutPaperSize: 1024 (TDMOUTPAPERSIZE_1024) -> 448 (TDMOUTPAPERSIZE_448)", "tdmDstPaperLengthMM: 2794 -> 2970",
      "tdmDstPaperWidthMM: 2159 -> 2100"},
     "tdmDstPaperLengthMM: 2794 -> 0",
     "@PJL SET FITTOPAPER = CUSTOM"},
    {"the custom output size's Default button brings back the output size's default and leaves the input size",
     "select 12320 1\nselect 2017 18\nclick 2689\nkey End\nkey Shift+Home\ntype 5.5\nok\n"
     "select 2053 \"Custom output size\"\nclick 2682\nkey End\nkey Shift+Home\ntype 10.5\nclick 2704\nok\nok\n",
     {},
     {"tdmPaperFreeSizeWidth: 9921 -> 6600", "tdmOutPaperSize: 1024 (TDMOUTPAPERSIZE_1024) -> 448 (TDMOUTPAPERSIZE_448)",
      "tdmDstPaperLengthMM: 2794 -> 2970", "tdmDstPaperWidthMM: 2159 -> 2100"},
     "tdmPrintFreeSizeLength:",
     "@PJL SET FITTOPAPER = CUSTOM"},
    {"the custom input size's Default button brings back the model's size",
     "select 12320 1\nselect 2017 18\nclick 2689\nkey End\nkey Shift+Home\ntype 5.5\nclick 2704\nok\nok\n",
     {},
     {"dmPaperSize: 1 (DMPAPERSIZE_1) -> 256 (DMPAPERSIZE_256)"},
     "tdmPaperFreeSizeWidth:",
     nullptr},
};

TEST_F(BasicPageRuns, ControlsStoreAndSendWhatTheUserChose) {
  int n = 0;
  for (const BasicPageCase& c : kBasicPageCases) {
    SCOPED_TRACE(c.what);
    const std::string printer = "B" + std::to_string(n++);
    AddPrinter(printer, false);
    const ProgramRun run = Sheet(printer, "--document", std::string("answer OK\nok\n") + c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "document sheet of \"" + printer + "\": OK")) << run.output;
    for (const char* line : c.shown) {
      if (line != nullptr) {
        EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
      }
    }
    const std::vector<std::string> changed = ChangedSettings(run.output);
    for (const char* line : c.changed) {
      if (line == nullptr) continue;
      EXPECT_NE(std::find(changed.begin(), changed.end(), line), changed.end()) << line << "\n" << run.output;
    }
    if (c.absent != nullptr) {
      EXPECT_FALSE(HasLine(run.output, c.absent)) << run.output;
    }
    if (c.sent != nullptr) {
      const std::vector<std::string> sets = PrintSets(printer);
      EXPECT_NE(std::find(sets.begin(), sets.end(), c.sent), sets.end()) << c.sent;
    }
  }
}

// The shipped script of the custom input size runs on the main job's
// printer as it stands and the next print asks for the custom paper.
TEST_F(BasicPageRuns, ShippedScriptTypesACustomInputSize) {
  AddPrinter("TQDX Office 1");
  const ProgramRun run = Host("sheet 'TQDX Office 1' --document --script " +
                              Quoted(Shipped("data/scripts/custom_input_sheet.script")));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "document sheet of \"TQDX Office 1\": OK")) << run.output;
  EXPECT_TRUE(HasLine(run.output, "dmPaperSize: ", " -> 256 (DMPAPERSIZE_256)")) << run.output;
  EXPECT_TRUE(HasLine(run.output, "tdmPaperFreeSizeWidth: 9921 -> 6600")) << run.output;
  EXPECT_TRUE(HasLine(run.output, "tdmPaperFreeSizeLength: 14031 -> 9600")) << run.output;
  const std::vector<std::string> sets = PrintSets("TQDX Office 1");
  EXPECT_NE(std::find(sets.begin(), sets.end(), "@PJL SET PAPER = CUSTOM"), sets.end());
}

// The custom input size comes back as it was typed when it is chosen again
// after another paper, and dmFormName names the paper held: "A5", then the
// driver's "Custom size", never the paper chosen before. A stored custom
// size asked by an application is named as the paper list names it.
TEST_F(BasicPageRuns, ACustomSizeChosenAgainComesBackAndNamesItsForm) {
  AddPrinter("TQDX Office 1");
  const ProgramRun typed = Host("sheet 'TQDX Office 1' --document --script " +
                                Quoted(Shipped("data/scripts/custom_input_sheet.script")));
  ASSERT_EQ(typed.exit_code, 0) << typed.output;
  struct Case {
    const char* what;
    const char* script;
    std::vector<std::string> lines;  // of the run's output
  };
  const Case cases[] = {
      {"A5 instead", "select 12320 1\nselect 2017 5\nok\n", {"dmFormName: \"Custom size\" -> \"A5\""}},
      {"the custom size again",
       "select 12320 1\nselect 2017 18\ntexts\nok\nok\n",
       {"control 2689 edit \"5.50\"", "control 2682 edit \"8.00\"", "dmPaperSize: 11 (DMPAPERSIZE_11) -> 256",
        "dmPaperLength: 2100 -> 2032", "dmPaperWidth: 1480 -> 1397", "dmFormName: \"A5\" -> \"Custom size\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Sheet("TQDX Office 1", "--document", c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
  }
  const ProgramRun slot = Host("document-properties 'TQDX Office 1' --set papersize=384");
  ASSERT_EQ(slot.exit_code, 0) << slot.output;
  EXPECT_TRUE(HasLine(slot.output, "formname", "\"Custom size 1\"")) << slot.output;
}

// A custom size the user did not edit stays as it is through the inch
// display: A4 shown as 11.70 x 8.27 in is stored as 297 x 210 mm, and a
// later OK without a change leaves the 1/1200-inch size alone, so the job
// still prints the A4 page (9921 x 14031 in 1/1200 inch, 100 dots a side
// inside it at 600 dpi).
TEST_F(BasicPageRuns, AnUneditedCustomSizeDoesNotDriftThroughTheInchDisplay) {
  AddPrinter("P", false);
  const ProgramRun chosen = Sheet("P", "--document", "answer OK\nok\nselect 12320 1\nselect 2017 18\nok\nok\n");
  ASSERT_EQ(chosen.exit_code, 0) << chosen.output;
  EXPECT_TRUE(HasLine(chosen.output, "dmPaperLength: 2794 -> 2970")) << chosen.output;
  EXPECT_TRUE(HasLine(chosen.output, "dmPaperWidth: 2159 -> 2100")) << chosen.output;
  const ProgramRun again = Sheet("P", "--document", "ok\n");
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_TRUE(HasLine(again.output, "settings changed: none")) << again.output;
  const ProgramRun print = Host("print P --pages 1");
  ASSERT_EQ(print.exit_code, 0) << print.output;
  const std::string job = JobDump(JobFileOf(print.output));
  EXPECT_NE(job.find("page start, 16 bytes: printable 4760 x 6815 dots at 600 x 600 dpi"), std::string::npos) << job;
  EXPECT_NE(job.find("@PJL SET PAPER = CUSTOM "), std::string::npos) << job;
}

// The custom output size chosen on the Basic page is what a program reads
// back through the settings interface: the dialog's A4 in the display unit
// (1/100 inch for this user), never 0 x 0.
TEST_F(BasicPageRuns, ACustomOutputSizeReadsBackThroughTheSettingsInterface) {
  AddPrinter("P", false);
  const ProgramRun chosen =
      Sheet("P", "--document", "answer OK\nok\nselect 12320 1\nselect 2053 \"Custom output size\"\nok\nok\n");
  ASSERT_EQ(chosen.exit_code, 0) << chosen.output;
  const ProgramRun read = Api("P get OutputPaperSize");
  ASSERT_EQ(read.exit_code, 0) << read.output;
  EXPECT_TRUE(HasLine(read.output, "OutputPaperSize: version 3, output_size 448, width 827 (display unit), "
                                   "length 1170 (display unit), free_size_orientation 1"))
      << read.output;
}

// The custom input size shows one length and one width edit, each in the
// display unit the Basic page's unit dialog chose: inches for this user,
// millimetres once its inch box is cleared. The family's other edits of
// each size are not shown.
TEST_F(BasicPageRuns, CustomInputSizeShowsOneEditOfEachSizeInTheDisplayUnit) {
  AddPrinter("P", false);
  struct Unit {
    const char* what;
    const char* steps;  // Basic page steps before the paper list's custom size
    const char* length;
    const char* width;
  };
  const Unit units[] = {
      {"inches", "answer OK\nok\nselect 12320 1\n", "control 2682 edit \"11.70\"", "control 2689 edit \"8.27\""},
      {"millimetres", "select 12320 1\nclick 3440\nclick 3742\nok\n", "control 2682 edit \"297.0\"",
       "control 2689 edit \"210.0\""},
  };
  for (const Unit& unit : units) {
    SCOPED_TRACE(unit.what);
    const ProgramRun run = Sheet("P", "--document", std::string(unit.steps) + "select 2017 18\ntexts\ncancel\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, unit.length)) << run.output;
    EXPECT_TRUE(HasLine(run.output, unit.width)) << run.output;
    for (const char* hidden : {"control 2683 ", "control 2684 ", "control 2690 ", "control 2691 "}) {
      EXPECT_FALSE(HasLine(run.output, hidden)) << hidden << "\n" << run.output;
    }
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

// Copies do not collate: the public collate field follows the sort switch
// alone. Three copies asked by an application or typed by the main job's
// script leave it off; collating asked for switches the sort on, whatever
// the copies.
TEST_F(CollateRuns, CopiesLeaveCollatingToTheSortSwitch) {
  AddPrinter("P");
  ReportDevice("P");
  if (HasFatalFailure()) return;
  const ProgramRun asked = Host("document-properties P --set copies=3");
  ASSERT_EQ(asked.exit_code, 0) << asked.output;
  EXPECT_TRUE(HasLine(asked.output, "copies", " 3")) << asked.output;
  EXPECT_TRUE(HasLine(asked.output, "collate", " 0")) << asked.output;

  const ProgramRun typed = Host("sheet P --document --script " + Quoted(Shipped("data/scripts/a5_sheet.script")));
  ASSERT_EQ(typed.exit_code, 0) << typed.output;
  EXPECT_TRUE(HasLine(typed.output, "dmCopies: 1 -> 3")) << typed.output;
  EXPECT_FALSE(HasLine(typed.output, "dmCollate:")) << typed.output;

  const ProgramRun sorted = Host("document-properties P --set copies=1 --set collate=1");
  ASSERT_EQ(sorted.exit_code, 0) << sorted.output;
  EXPECT_TRUE(HasLine(sorted.output, "collate", " 1")) << sorted.output;
}

}  // namespace
}  // namespace tqdx::test
