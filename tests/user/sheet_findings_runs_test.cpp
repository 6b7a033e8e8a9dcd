// User runs of what a new user reads on the shipped printers' sheets, in
// English and in German: the settings overview names a radio group's
// setting with the chosen button (orientation, print quality) and a length
// with its unit; the chapter editor's list stands under its column
// headings; a printer without presets shows its preset choices greyed
// until the first preset is saved; the file dialogs the sheets open speak
// the sheet's language; the margin dialog shows no label without a box and
// none of what it folds away; the stamp switch is greyed while there is no
// stamp to print; a preset's name leaves the name boxes with the preset;
// the overview lists the sheet's tabs only; the German preset texts name
// a preset one way; staple and punch are greyed without the finisher, and
// the user code box without its switch; ticking Staple chooses a staple
// position, and the user code typed on the device sheet is sent with the
// next job, and the sheet shows the code the jobs carry (the job-control
// plug-in's when it holds one); the presets' summary names the stamp and reads its angle with
// its unit, and the overview lists the stamp once by its name; a change
// the rules take back keeps the chosen preset.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "job_control_plugin.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kPrinter = "TQDX Office 1";

class SheetFindingsRuns : public UserRunTest {
 protected:
  // The package in the language and a printer of the model, with or
  // without the sample installer ini; its first opening, which checks the
  // presets against the options once, is behind it.
  void AddPrinterIn(const std::string& language, bool colour, bool sample_ini = true) {
    ASSERT_EQ(SetUpHost("init").exit_code, 0);
    const ProgramRun install = Host("install-driver --language " + language);
    ASSERT_EQ(install.exit_code, 0) << install.output;
    AddInstalledPrinter(kPrinter, sample_ini, colour ? "--driver " + Quoted(kColourModelDriver) : "");
    if (HasFatalFailure()) return;
    const ProgramRun first =
        Sheet(kPrinter, "--document", sample_ini ? "cancel\n" : "answer OK\nok\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
  }

  // A site without the job-control plug-in: its module is gone from the
  // printer's driver directory.
  void RemoveJobControlPlugin() const {
    const std::filesystem::path drivers = std::filesystem::path(root()) / "c" / "Windows" / "System32" / "spool";
    bool removed = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(drivers)) {
      if (entry.is_regular_file() && entry.path().filename() == "OVRJC64.DLL") removed |= std::filesystem::remove(entry);
    }
    ASSERT_TRUE(removed);
  }

  // Starts the next case of a table on a fresh machine root.
  void FreshRoot(bool& first) {
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
  }

  // The rows "texts" shows under the overview's page entry `caption`,
  // without their indent and quotes.
  static std::vector<std::string> PageRows(const std::string& output, const std::string& caption) {
    std::vector<std::string> rows;
    const size_t at = output.find("    entry \"" + caption + "\"\n");
    if (at == std::string::npos) return rows;
    std::istringstream lines(output.substr(output.find('\n', at) + 1));
    for (std::string line; std::getline(lines, line) && line.rfind("    entry   \"", 0) == 0;) {
      rows.push_back(line.substr(13, line.size() - 14));
    }
    return rows;
  }

  static bool Holds(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }
};

// What the overview shows after the steps on the Basic and Print quality
// pages: the radio groups' rows. The custom sizes are a dialog of the
// Basic page, no tab, and are not listed.
struct OverviewCase {
  const char* language;
  const char* steps;  // run and accepted before the overview opens
  const char* basic;  // page captions
  const char* quality;
  const char* custom_sizes;
  const char* orientation_row;
  const char* quality_row;
};

const OverviewCase kOverviewCases[] = {
    {"us", "", "Basic", "Print quality", "Custom paper sizes", "Orientation: Portrait",
     "Print quality: Custom (see Details)"},
    {"us", "select 12320 1\nclick 2027\nselect 12320 5\nclick 2127\n", "Basic", "Print quality",
     "Custom paper sizes", "Orientation: Landscape", "Print quality: Fine (1200 dpi)"},
    {"gm", "select 12320 1\nclick 2027\nselect 12320 5\nclick 2128\n", "Grundeinstellungen", "Druckqualit\u00e4t",
     "Benutzerdefinierte Papierformate", "Ausrichtung: Querformat", "Druckqualit\u00e4t: Entwurf (300 dpi)"},
};

TEST_F(SheetFindingsRuns, TheOverviewListsTheChosenRadioButton) {
  bool first = true;
  for (const OverviewCase& each : kOverviewCases) {
    SCOPED_TRACE(std::string(each.language) + " after \"" + each.steps + "\"");
    FreshRoot(first);
    AddPrinterIn(each.language, false);
    if (HasFatalFailure()) return;
    if (each.steps[0] != 0) {
      const ProgramRun set = Sheet(kPrinter, "--document", std::string(each.steps) + "ok\n");
      ASSERT_EQ(set.exit_code, 0) << set.output;
    }
    const ProgramRun overview = Sheet(kPrinter, "--document", "select 12320 7\nclick 4341\ntexts\ncancel\ncancel\n");
    ASSERT_EQ(overview.exit_code, 0) << overview.output;
    const std::vector<std::string> basic = PageRows(overview.output, each.basic);
    EXPECT_TRUE(Holds(basic, each.orientation_row)) << overview.output;
    const std::vector<std::string> quality = PageRows(overview.output, each.quality);
    EXPECT_TRUE(Holds(quality, each.quality_row)) << overview.output;
    EXPECT_TRUE(PageRows(overview.output, each.custom_sizes).empty()) << overview.output;
    // Each group is listed once, by the button it holds.
    for (const auto& [rows, row] : {std::pair<const std::vector<std::string>*, std::string>{&basic, each.orientation_row},
                                    {&quality, each.quality_row}}) {
      const std::string name = row.substr(0, row.find(": ") + 2);
      EXPECT_EQ(std::count_if(rows->begin(), rows->end(), [&](const std::string& shown) { return shown.rfind(name, 0) == 0; }),
                1)
          << overview.output;
    }
  }
}

// The chapter editor's list under its headings on both models in both
// languages, the chapters the user adds in its first rows.
struct EditorLanguage {
  const char* language;
  std::vector<std::string> named;  // "labels" lines of the editor
  std::string first_row;           // the row of the chapter the run adds
};

const EditorLanguage kEditorLanguages[] = {
    {"us",
     {"control 2800 list label \"Chapters\"",
      "control 2800 list columns \"No.\" \"Page\" \"Kind\" \"Tray\" \"Print type\"",
      "control 2776 edit label \"Chapter pages\""},
     "entry \"1 4 Slip sheet Tray 1 Not printed\""},
    {"gm",
     {"control 2800 list label \"Kapitel\"",
      "control 2800 list columns \"Nr.\" \"Seite\" \"Art\" \"Fach\" \"Druckart\"",
      "control 2776 edit label \"Kapitelseiten\""},
     "entry \"1 4 Trennblatt Fach 1 Nicht bedruckt\""},
};

TEST_F(SheetFindingsRuns, TheChapterEditorListsChaptersUnderColumnHeadings) {
  bool first = true;
  for (const EditorLanguage& language : kEditorLanguages) {
    for (const bool colour : {false, true}) {
      SCOPED_TRACE(std::string(language.language) + (colour ? " colour model" : " monochrome model"));
      FreshRoot(first);
      AddPrinterIn(language.language, colour);
      if (HasFatalFailure()) return;
      const ProgramRun run = Sheet(kPrinter, "--document",
                                   "select 12320 3\nclick 3518\nclick 2776\ntype 4\nclick 4190\nlabels\ntexts\n"
                                   "cancel\ncancel\n");
      ASSERT_EQ(run.exit_code, 0) << run.output;
      for (const std::string& line : language.named) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
      EXPECT_FALSE(HasLine(run.output, "control ", " label \"\"")) << run.output;
      EXPECT_EQ(run.output.find(" cut "), std::string::npos) << run.output;
      EXPECT_TRUE(HasLine(run.output, language.first_row)) << run.output;
    }
  }
}

// The preset choices of the pages and dialogs, by the steps that show them.
struct PresetBoxes {
  const char* steps;
  std::vector<int> controls;  // the preset list and the preset name
};

const PresetBoxes kPresetBoxes[] = {
    {"select 12320 0\n", {2408}},           // Presets: the name
    {"select 12320 1\n", {2036, 2388}},     // Basic
    {"select 12320 2\n", {2078, 2389}},     // Edit
    {"select 12320 3\n", {2095, 2390}},     // Finishing
    {"select 12320 4\n", {2109, 2391}},     // Others
    {"select 12320 3\nclick 3519\n", {2713, 2733}},  // the covers overview
};

// The line "texts" prints for the control, from its start to its text.
std::string ControlLine(const std::string& output, int control) {
  const std::string start = "  control " + std::to_string(control) + " ";
  const size_t at = output.find("\n" + start);
  if (at == std::string::npos) return {};
  const size_t end = output.find('\n', at + 1);
  return output.substr(at + 1, end - at - 1);
}

TEST_F(SheetFindingsRuns, PresetChoicesAreGreyedUntilThePrinterHoldsAPreset) {
  bool first = true;
  // The printer without presets comes last: the run then saves its first.
  for (const bool sample_ini : {true, false}) {
    SCOPED_TRACE(sample_ini ? "printer set up by the sample installer ini" : "printer added without an installer ini");
    FreshRoot(first);
    AddPrinterIn("us", false, sample_ini);
    if (HasFatalFailure()) return;
    for (const PresetBoxes& boxes : kPresetBoxes) {
      const ProgramRun shown = Sheet(kPrinter, "--document", std::string(boxes.steps) + "texts\ncancel\ncancel\n");
      ASSERT_EQ(shown.exit_code, 0) << shown.output;
      for (const int control : boxes.controls) {
        const std::string line = ControlLine(shown.output, control);
        ASSERT_FALSE(line.empty()) << control << "\n" << shown.output;
        if (sample_ini) {
          EXPECT_EQ(line.find(" greyed "), std::string::npos) << line;
        } else {
          EXPECT_NE(line.find(" greyed "), std::string::npos) << line;
        }
      }
    }
  }
  // The first preset saved from the Basic page is the one the list shows,
  // and its boxes are live at once; the next sheet shows them live too.
  const ProgramRun saved = Sheet(kPrinter, "--document",
                                 "select 12320 1\nclick 2038\nclick 2452\ntype Mine\nok\ntexts\nok\n");
  ASSERT_EQ(saved.exit_code, 0) << saved.output;
  EXPECT_TRUE(HasLine(saved.output, "control 2036 combo \"Mine\"")) << saved.output;
  EXPECT_TRUE(HasLine(saved.output, "control 2388 edit \"Mine\"")) << saved.output;
  const ProgramRun again = Sheet(kPrinter, "--document", "select 12320 3\nclick 3519\ntexts\ncancel\ncancel\n");
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_TRUE(HasLine(again.output, "control 2713 combo \"Mine\"")) << again.output;
  EXPECT_TRUE(HasLine(again.output, "control 2733 edit \"Mine\"")) << again.output;
}

// A file dialog the sheets open, in the sheet's language.
struct FileDialogCase {
  const char* language;
  const char* opens;  // the steps that open it
  std::vector<std::string> shows;
};

constexpr const char* kImageStampBrowse = "select 12320 2\nclick 2092\nclick 2348\n";
constexpr const char* kOverlayBrowse = "select 12320 2\nclick 2407\nclick 2587\n";
const std::vector<std::string> kEnglishFileDialog = {
    "control -1 static \"File &name:\"", "control -1 static \"&Folders:\"",
    "control -1 static \"List files of &type:\"", "control -1 static \"Dri&ves:\"", "control 1 push \"OK\"",
    "control 2 push \"Cancel\""};
const std::vector<std::string> kGermanFileDialog = {
    "control -1 static \"Datei&name:\"", "control -1 static \"&Ordner:\"", "control -1 static \"Datei&typ:\"",
    "control -1 static \"&Laufwerke:\"", "control 1 push \"OK\"", "control 2 push \"Abbrechen\""};

const FileDialogCase kFileDialogs[] = {
    {"us", kImageStampBrowse, kEnglishFileDialog},
    {"us", kOverlayBrowse, kEnglishFileDialog},
    {"gm", kImageStampBrowse, kGermanFileDialog},
    {"gm", kOverlayBrowse, kGermanFileDialog},
};

TEST_F(SheetFindingsRuns, FileDialogsSpeakTheSheetsLanguage) {
  bool first = true;
  std::string installed;
  for (const FileDialogCase& each : kFileDialogs) {
    SCOPED_TRACE(std::string(each.language) + " after \"" + each.opens + "\"");
    if (installed != each.language) {
      FreshRoot(first);
      AddPrinterIn(each.language, false);
      if (HasFatalFailure()) return;
      installed = each.language;
    }
    const ProgramRun run =
        Sheet(kPrinter, "--document", std::string(each.opens) + "texts\nlabels\ndismiss\ndismiss\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const std::string& line : each.shows) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
    // Both lists below are named, and no text is cut.
    EXPECT_TRUE(HasLine(run.output, "control 1136 combo label \"", "\"")) << run.output;
    EXPECT_FALSE(HasLine(run.output, "control 1136 combo label \"\"")) << run.output;
    EXPECT_FALSE(HasLine(run.output, "control 1137 combo label \"\"")) << run.output;
    EXPECT_EQ(run.output.find(" cut "), std::string::npos) << run.output;
  }
}

// The margin dialog offers no text format: no label stands without a box,
// and its Unit button sits in the header and footer group.
TEST_F(SheetFindingsRuns, TheMarginDialogShowsNoLabelWithoutItsBox) {
  bool first = true;
  for (const char* language : {"us", "gm"}) {
    SCOPED_TRACE(language);
    FreshRoot(first);
    AddPrinterIn(language, false);
    if (HasFatalFailure()) return;
    const ProgramRun run = Sheet(kPrinter, "--document", "select 12320 2\nclick 2081\ntexts\ncancel\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "control 2664 static \"\"")) << run.output;
    EXPECT_EQ(run.output.find("format\""), std::string::npos) << run.output;
    EXPECT_TRUE(HasLine(run.output, "control 2505 push \"")) << run.output;
    // The edge, corner, crop-mark and creep labels this model has no
    // settings for are folded away and hidden, not left as tiny labels.
    for (const int folded : {3181, 3182, 3185, 3188, 3191, 3195, 3198, 3209}) {
      EXPECT_TRUE(ControlLine(run.output, folded).empty()) << folded << "\n" << run.output;
    }
  }
}

// The stamp switch prints the stamp chosen in the stamp list: while the
// printer holds no stamp it is greyed and a click leaves it off; once the
// user made a stamp it is live, and a ticked switch prints that stamp.
struct StampSwitchCase {
  const char* language;
  bool colour;
};

const StampSwitchCase kStampSwitchCases[] = {{"us", false}, {"gm", true}};

TEST_F(SheetFindingsRuns, TheStampSwitchIsGreyedWhileThereIsNoStampToPrint) {
  bool first = true;
  for (const StampSwitchCase& each : kStampSwitchCases) {
    SCOPED_TRACE(std::string(each.language) + (each.colour ? " colour model" : " monochrome model"));
    FreshRoot(first);
    AddPrinterIn(each.language, each.colour);
    if (HasFatalFailure()) return;
    const ProgramRun empty = Sheet(kPrinter, "--document", "select 12320 2\nclick 2088\ntexts\nok\n");
    ASSERT_EQ(empty.exit_code, 0) << empty.output;
    const std::string off = ControlLine(empty.output, 2088);
    EXPECT_EQ(off.rfind("  control 2088 check greyed \"", 0), 0u) << off;
    ExpectChanges(empty.output, {}, {"tdmFuncSelectWaterMark"});
    ExpectPrinted(kPrinter, {}, {"WMK"});

    const ProgramRun stamped = Sheet(kPrinter, "--document",
                                     "select 12320 2\nclick 2091\nclick 2310\ntype DRAFT\nclick 2312\ntype DRAFT\nok\n"
                                     "click 2088\ntexts\nok\n");
    ASSERT_EQ(stamped.exit_code, 0) << stamped.output;
    const std::string on = ControlLine(stamped.output, 2088);
    EXPECT_EQ(on.rfind("  control 2088 check ticked \"", 0), 0u) << on;
    ExpectChanges(stamped.output, {"tdmFuncSelectWaterMark: 0 -> 1"}, {});
    ExpectPrinted(kPrinter, {"@PJL SET WMKTEXT = \"DRAFT\""}, {});
  }
}

// A text stamp made and switched on, then the presets' maintenance
// summary: the stamp line names the stamp as its list does, and the angle
// reads with its unit as the stamp dialog labels it.
struct StampSummaryCase {
  const char* language;
  bool colour;
  std::vector<std::string> lines;
};

const StampSummaryCase kStampSummaryCases[] = {
    {"us", false, {"Stamp type: DRAFT", "Angle: 45 degrees", "Stamp: On"}},
    {"gm", true, {"Stempelart: DRAFT", "Winkel: 45 Grad"}},
};

TEST_F(SheetFindingsRuns, TheStampSummaryReadsTheStampsNameAndAngle) {
  bool first = true;
  for (const StampSummaryCase& each : kStampSummaryCases) {
    SCOPED_TRACE(std::string(each.language) + (each.colour ? " colour model" : " monochrome model"));
    FreshRoot(first);
    AddPrinterIn(each.language, each.colour);
    if (HasFatalFailure()) return;
    const ProgramRun run = Sheet(kPrinter, "--document",
                                 "select 12320 2\nclick 2091\nclick 2310\ntype DRAFT\nclick 2312\ntype DRAFT\nok\n"
                                 "click 2088\nselect 12320 0\nclick 2002\ntext 2148\nclick 8\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::vector<std::string> lines = ControlTextLines(run.output, 2148);
    for (const std::string& line : each.lines) EXPECT_TRUE(Holds(lines, line)) << line << "\n" << run.output;
  }
}

// The overview's Edit page lists the stamp once, as the page shows the
// switch with the list beside it: "Off" while the switch is off, the
// stamp's name once it is ticked.
struct StampOverviewCase {
  const char* language;
  bool colour;
  const char* edit;  // the Edit page's caption
  const char* off_row;
  const char* on_row;
};

const StampOverviewCase kStampOverviewCases[] = {
    {"us", false, "Edit", "Stamp: Off", "Stamp: DRAFT"},
    {"us", true, "Edit", "Stamp: Off", "Stamp: DRAFT"},
    {"gm", false, "Bearbeiten", "Stempel: Aus", "Stempel: DRAFT"},
    {"gm", true, "Bearbeiten", "Stempel: Aus", "Stempel: DRAFT"},
};

TEST_F(SheetFindingsRuns, TheOverviewListsTheStampOnceByItsName) {
  bool first = true;
  const std::string make = "select 12320 2\nclick 2091\nclick 2310\ntype DRAFT\nclick 2312\ntype DRAFT\nok\n";
  const std::string overview = "select 12320 7\nclick 4341\ntexts\ncancel\ncancel\n";
  for (const StampOverviewCase& each : kStampOverviewCases) {
    SCOPED_TRACE(std::string(each.language) + (each.colour ? " colour model" : " monochrome model"));
    FreshRoot(first);
    AddPrinterIn(each.language, each.colour);
    if (HasFatalFailure()) return;
    for (const bool ticked : {false, true}) {
      const ProgramRun run = Sheet(kPrinter, "--document", make + (ticked ? "click 2088\n" : "") + overview);
      ASSERT_EQ(run.exit_code, 0) << run.output;
      const std::vector<std::string> rows = PageRows(run.output, each.edit);
      const std::string row = ticked ? each.on_row : each.off_row;
      EXPECT_TRUE(Holds(rows, row)) << row << "\n" << run.output;
      const std::string name = row.substr(0, row.find(": ") + 2);
      EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const std::string& shown) { return shown.rfind(name, 0) == 0; }),
                1)
          << run.output;
    }
  }
}

// The staple and punch switches of the Finishing page have nothing to
// switch on a printer without the finisher: they are greyed, as the
// position lists beside them are, and a click changes nothing (not even
// the chosen preset); once the finisher is ticked among the options they
// are live and a click staples.
TEST_F(SheetFindingsRuns, StapleAndPunchSwitchesAreGreyedWithoutTheFinisher) {
  bool first = true;
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour model" : "monochrome model");
    FreshRoot(first);
    AddPrinterIn("us", colour);
    if (HasFatalFailure()) return;
    const std::string clicks = "select 12320 3\nclick 2099\nclick 2101\ntexts\nok\n";
    const ProgramRun without = Sheet(kPrinter, "--document", clicks);
    ASSERT_EQ(without.exit_code, 0) << without.output;
    EXPECT_TRUE(HasLine(without.output, "control 2099 check greyed \"")) << without.output;
    EXPECT_TRUE(HasLine(without.output, "control 2101 check greyed \"")) << without.output;
    EXPECT_TRUE(ChangedSettings(without.output).empty()) << without.output;

    const ProgramRun options =
        Host("sheet " + Quoted(kPrinter) + " --printer --script " + Quoted(Shipped("data/scripts/finisher_options.script")));
    ASSERT_EQ(options.exit_code, 0) << options.output;
    const ProgramRun with = Sheet(kPrinter, "--document", clicks);
    ASSERT_EQ(with.exit_code, 0) << with.output;
    EXPECT_TRUE(HasLine(with.output, "control 2099 check ticked \"")) << with.output;
    EXPECT_TRUE(HasLine(with.output, "control 2101 check ticked \"")) << with.output;
    ExpectChanges(with.output, {"tdmFuncSelectStaple: 0 -> 1", "tdmFuncSelectPunch: 0 -> 1"}, {});
  }
}

// With the finisher fitted, ticking Staple on a job without a staple
// position chooses the first position, so the job staples; unticking it
// sends no staple and keeps the position for the next tick; a position
// chosen after the tick is the one sent.
struct StapleSwitchCase {
  const char* what;
  const char* steps;  // on the Finishing page, then OK
  std::vector<std::string> changes;
  const char* sent;
};

const StapleSwitchCase kStapleSwitchCases[] = {
    {"ticked", "click 2099\n",
     {"tdmFuncSelectStaple: 0 -> 1", "tdmStapleType: 0 (TDMSTAPLETYPE_0) -> 1 (TDMSTAPLETYPE_1)"},
     "@PJL SET STAPLE = TOPLEFT"},
    {"unticked", "click 2099\n", {"tdmFuncSelectStaple: 1 -> 0"}, "@PJL SET STAPLE = OFF"},
    {"ticked again, then another position", "click 2099\nselect 2100 2\n",
     {"tdmFuncSelectStaple: 0 -> 1", "tdmStapleType: 1 (TDMSTAPLETYPE_1) -> 2 (TDMSTAPLETYPE_2)"},
     "@PJL SET STAPLE = TOPRIGHT"},
};

TEST_F(SheetFindingsRuns, TickingStapleChoosesAStaplePosition) {
  bool first = true;
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour model" : "monochrome model");
    FreshRoot(first);
    AddPrinterIn("us", colour);
    if (HasFatalFailure()) return;
    const ProgramRun options =
        Host("sheet " + Quoted(kPrinter) + " --printer --script " + Quoted(Shipped("data/scripts/finisher_options.script")));
    ASSERT_EQ(options.exit_code, 0) << options.output;
    for (const StapleSwitchCase& each : kStapleSwitchCases) {
      SCOPED_TRACE(each.what);
      const ProgramRun run = Sheet(kPrinter, "--document", std::string("select 12320 3\n") + each.steps + "ok\n");
      ASSERT_EQ(run.exit_code, 0) << run.output;
      ExpectChanges(run.output, each.changes, {});
      // The unticked switch leaves the position as it was.
      if (each.changes.size() == 1) ExpectChanges(run.output, {}, {"tdmStapleType"});
      ExpectPrinted(kPrinter, {each.sent}, {});
    }
  }
}

// The same tick from the keyboard: the focus taken to the Staple box (from
// the staple list beside it, whose "No staple" changes nothing) and Space
// ticks it; the job then staples at the first position too.
TEST_F(SheetFindingsRuns, TickingStapleByTheKeyboardChoosesAStaplePosition) {
  bool first = true;
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour model" : "monochrome model");
    FreshRoot(first);
    AddPrinterIn("us", colour);
    if (HasFatalFailure()) return;
    const ProgramRun options =
        Host("sheet " + Quoted(kPrinter) + " --printer --script " + Quoted(Shipped("data/scripts/finisher_options.script")));
    ASSERT_EQ(options.exit_code, 0) << options.output;
    const ProgramRun run =
        Sheet(kPrinter, "--document", "select 12320 3\nselect 2098 0\nkey Shift+Tab\nkey Space\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ExpectChanges(run.output,
                  {"tdmFuncSelectStaple: 0 -> 1", "tdmStapleType: 0 (TDMSTAPLETYPE_0) -> 1 (TDMSTAPLETYPE_1)"}, {});
    ExpectPrinted(kPrinter, {"@PJL SET STAPLE = TOPLEFT"}, {});
  }
}

// The user code box of the device sheet takes a code while the printer's
// jobs are to carry one: greyed until "Use a user code" is ticked, then
// live, and OK stores both.
TEST_F(SheetFindingsRuns, TheUserCodeBoxWaitsForItsSwitch) {
  bool first = true;
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour model" : "monochrome model");
    FreshRoot(first);
    AddPrinterIn(colour ? "gm" : "us", colour);
    if (HasFatalFailure()) return;
    const ProgramRun run =
        Sheet(kPrinter, "--printer", "select 12320 1\ntexts\nclick 3693\ntexts\nclick 3694\ntype 1234\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const size_t second = run.output.find("texts of the window in front", run.output.find("texts of the window") + 1);
    ASSERT_NE(second, std::string::npos) << run.output;
    EXPECT_EQ(ControlLine(run.output.substr(0, second), 3694), "  control 3694 edit greyed \"\"");
    EXPECT_EQ(ControlLine(run.output.substr(second), 3694), "  control 3694 edit \"\"");
    EXPECT_TRUE(HasLine(run.output, "printer data UserCodeUse: 00 -> 01")) << run.output;
    EXPECT_TRUE(HasLine(run.output, "printer data UserCode: ", "-> 31 32 33 34 00 00 00 00 00")) << run.output;
  }
}

// The user code typed on the device sheet and confirmed with OK is sent
// with the next job, with the job-control plug-in the package installs and
// on a printer whose site has none; switched off, the next job sends no
// user code. A code the installer gave the printer stays with its jobs
// when the device sheet is accepted without touching it.
struct UserCodeJobCase {
  const char* what;
  bool without_plugin;  // the plug-in removed from the driver directory first
  const char* steps;    // on the device sheet's user-code tab, then OK
  const char* sent;     // the job's user-code line, or none
};

const UserCodeJobCase kUserCodeJobCases[] = {
    {"typed", false, "click 3693\nclick 3694\ntype 1234\n", "@PJL SET USERCODE = \"1234\""},
    {"switched off", false, "click 3693\n", nullptr},
    {"typed without the plug-in", true, "click 3693\nclick 3694\ntype 1234\n", "@PJL SET USERCODE = \"1234\""},
    {"switched off without the plug-in", true, "click 3693\n", nullptr},
};

TEST_F(SheetFindingsRuns, TheUserCodeTypedOnTheDeviceSheetIsSentWithTheNextJob) {
  bool first = true;
  for (const bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour model" : "monochrome model");
    for (const UserCodeJobCase& each : kUserCodeJobCases) {
      SCOPED_TRACE(each.what);
      // The switch-off cases follow the case before them on its printer.
      if (each.sent != nullptr) {
        FreshRoot(first);
        AddPrinterIn(colour ? "gm" : "us", colour);
        if (HasFatalFailure()) return;
        if (each.without_plugin) RemoveJobControlPlugin();
        ExpectPrinted(kPrinter, {}, {"USERCODE"});
      }
      const ProgramRun run = Sheet(kPrinter, "--printer", std::string("select 12320 1\n") + each.steps + "ok\n");
      ASSERT_EQ(run.exit_code, 0) << run.output;
      EXPECT_TRUE(HasLine(run.output, "printer data UserCodeUse: ")) << run.output;
      if (each.sent != nullptr) {
        ExpectPrinted(kPrinter, {each.sent}, {});
      } else {
        ExpectPrinted(kPrinter, {}, {"USERCODE"});
      }
    }
  }

  // The installer's code (the sample ini's front-desk printer) is sent, and
  // an accepted device sheet that left the user code alone keeps it.
  FreshRoot(first);
  AddPrinterIn("us", false);
  if (HasFatalFailure()) return;
  constexpr const char* kFrontDesk = "TQDX Office 3";
  AddInstalledPrinter(kFrontDesk, true, "");
  if (HasFatalFailure()) return;
  const ProgramRun opened = Sheet(kFrontDesk, "--printer", "answer OK\nok\n", "first.script");
  ASSERT_EQ(opened.exit_code, 0) << opened.output;
  ExpectPrinted(kFrontDesk, {"@PJL SET USERCODE = \"4711\""}, {});
}

// Without the job-control plug-in the device sheet shows the user code the
// printer's jobs carry, the user's own: a printer added again under the same
// name (its printer data fresh) shows the code the user set before and its
// jobs send it; switched off there, the sheet and the jobs agree again.
TEST_F(SheetFindingsRuns, TheDeviceSheetShowsTheUserCodeTheJobsCarry) {
  AddPrinterIn("us", false, false);
  if (HasFatalFailure()) return;
  RemoveJobControlPlugin();
  if (HasFatalFailure()) return;
  const ProgramRun typed = Sheet(kPrinter, "--printer", "select 12320 1\nclick 3693\nclick 3694\ntype 1234\nok\n");
  ASSERT_EQ(typed.exit_code, 0) << typed.output;
  ASSERT_EQ(Host("remove-printer " + Quoted(kPrinter)).exit_code, 0);
  AddInstalledPrinter(kPrinter, false, "");
  if (HasFatalFailure()) return;
  ASSERT_EQ(Sheet(kPrinter, "--document", "answer OK\nok\ncancel\n", "first.script").exit_code, 0);

  struct Step {
    const char* what;
    const char* steps;  // on the device sheet's user-code tab, before "texts" and OK
    const char* box;    // the code box as "texts" shows it
    const char* sent;   // the job's user-code line, or none
  };
  const Step kSteps[] = {
      {"as the sheet opens", "", "  control 3694 edit \"1234\"", "@PJL SET USERCODE = \"1234\""},
      {"switched off", "click 3693\n", "  control 3694 edit greyed \"1234\"", nullptr},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    const ProgramRun run = Sheet(kPrinter, "--printer", std::string("select 12320 1\n") + step.steps + "texts\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(ControlLine(run.output, 3694), step.box) << run.output;
    if (step.sent != nullptr) {
      EXPECT_TRUE(HasLine(run.output, "control 3693 check ticked \"")) << run.output;
      // Accepted untouched, the sheet stores nothing.
      EXPECT_TRUE(ChangedSettings(run.output).empty()) << run.output;
      EXPECT_FALSE(HasLine(run.output, "  printer data UserCode")) << run.output;
      ExpectPrinted(kPrinter, {step.sent}, {});
    } else {
      ExpectPrinted(kPrinter, {}, {"USERCODE"});
    }
  }
}

// With the job-control plug-in the package installs, a job takes the user
// code the plug-in holds for the printer, whoever put it there (here the
// plug-in's own store, after this user typed another code on the device
// sheet): the device sheet shows that code with its switch ticked, accepted
// untouched it stores nothing and the job sends it; switched off there, the
// sheet and the job agree again.
TEST_F(SheetFindingsRuns, WithTheJobControlPluginTheDeviceSheetShowsThePluginsUserCode) {
  AddPrinterIn("us", false);
  if (HasFatalFailure()) return;
  const ProgramRun typed = Sheet(kPrinter, "--printer", "select 12320 1\nclick 3693\nclick 3694\ntype 1234\nok\n");
  ASSERT_EQ(typed.exit_code, 0) << typed.output;
  ExpectPrinted(kPrinter, {"@PJL SET USERCODE = \"1234\""}, {});
  SetPluginValue(1, u"5678");
  if (HasFatalFailure()) return;

  struct Step {
    const char* what;
    const char* steps;  // on the device sheet's user-code tab, before "texts" and OK
    const char* box;    // the start of the code box's line as "texts" shows it
    const char* sent;   // the job's user-code line, or none
  };
  const Step kSteps[] = {
      {"as the sheet opens", "", "  control 3694 edit \"5678\"", "@PJL SET USERCODE = \"5678\""},
      {"switched off", "click 3693\n", "  control 3694 edit greyed", nullptr},
      {"opened again", "", "  control 3694 edit greyed", nullptr},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    const ProgramRun run = Sheet(kPrinter, "--printer", std::string("select 12320 1\n") + step.steps + "texts\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(ControlLine(run.output, 3694).rfind(step.box, 0), 0u) << run.output;
    if (step.sent != nullptr) {
      EXPECT_TRUE(HasLine(run.output, "control 3693 check ticked \"")) << run.output;
      // Accepted untouched, the sheet stores nothing.
      EXPECT_TRUE(ChangedSettings(run.output).empty()) << run.output;
      ExpectPrinted(kPrinter, {step.sent}, {});
    } else {
      EXPECT_FALSE(HasLine(run.output, "control 3693 check ticked \"")) << run.output;
      ExpectPrinted(kPrinter, {}, {"USERCODE"});
    }
  }
}

// A setting the chosen preset holds, changed on the page in front: the
// preset list and the name box beside it both stop naming the preset at
// once, the next sheet still shows no name, and the preset is dropped.
struct DroppedPresetCase {
  int tab;
  int list;
  int name;
  const char* change;
};

const DroppedPresetCase kDroppedPresetCases[] = {
    {1, 2036, 2388, "click 2026\n"},  // Basic: portrait on the landscape preset
    {2, 2078, 2389, "click 2082\n"},  // Edit: pages per sheet
};

TEST_F(SheetFindingsRuns, AChangedSettingEmptiesThePresetNameBoxes) {
  bool first = true;
  for (const DroppedPresetCase& each : kDroppedPresetCases) {
    SCOPED_TRACE("tab " + std::to_string(each.tab));
    FreshRoot(first);
    AddPrinterIn("us", false);
    if (HasFatalFailure()) return;
    const std::string page = "select 12320 " + std::to_string(each.tab) + "\n";
    const std::string chosen = page + "select " + std::to_string(each.list) + " \"Landscape copies\"\n";
    const ProgramRun run = Sheet(kPrinter, "--document", chosen + "texts\n" + each.change + "texts\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const size_t second = run.output.find("texts of the window in front", run.output.find("texts of the window") + 1);
    ASSERT_NE(second, std::string::npos) << run.output;
    const std::string before = run.output.substr(0, second);
    const std::string after = run.output.substr(second);
    EXPECT_EQ(ControlLine(before, each.name), "  control " + std::to_string(each.name) + " edit \"Landscape copies\"");
    EXPECT_EQ(ControlLine(after, each.list), "  control " + std::to_string(each.list) + " combo \"\"");
    EXPECT_EQ(ControlLine(after, each.name), "  control " + std::to_string(each.name) + " edit \"\"");
    ExpectChanges(run.output, {"tdmPresetNo: 0 (TDMPRESETNO_0) -> -1 (TDMPRESETNO_CURRENT)"}, {});
    const ProgramRun again = Sheet(kPrinter, "--document", page + "texts\ncancel\n");
    ASSERT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(ControlLine(again.output, each.name), "  control " + std::to_string(each.name) + " edit \"\"");
  }
}

// A change the rules put straight back leaves the settings the chosen
// preset's: on the Finishing page's sort dialog, sorting in the printer
// ticked while the copies are not collated is turned back off at once. The
// preset list and the name box still name the preset, OK stores nothing,
// and the next sheet names the preset too.
struct TakenBackCase {
  const char* language;
  bool colour;
  const char* preset;  // the preset the sample installer ini chooses
};

const TakenBackCase kTakenBackCases[] = {{"us", false, "Two-sided"}, {"gm", true, "Beidseitig"}};

TEST_F(SheetFindingsRuns, AChangeTheRulesTakeBackKeepsThePreset) {
  bool first = true;
  for (const TakenBackCase& each : kTakenBackCases) {
    SCOPED_TRACE(std::string(each.language) + (each.colour ? " colour model" : " monochrome model"));
    FreshRoot(first);
    AddPrinterIn(each.language, each.colour);
    if (HasFatalFailure()) return;
    const std::string preset = each.preset;
    const ProgramRun run = Sheet(kPrinter, "--document",
                                 "select 12320 3\nselect 2095 \"" + preset +
                                     "\"\nclick 3522\nclick 3747\ntexts\nok\ntexts\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const size_t second = run.output.find("texts of the window in front", run.output.find("texts of the window") + 1);
    ASSERT_NE(second, std::string::npos) << run.output;
    const std::string sort = run.output.substr(0, second);
    const std::string after = run.output.substr(second);
    EXPECT_EQ(ControlLine(sort, 3747).rfind("  control 3747 check \"", 0), 0u) << sort;
    EXPECT_EQ(ControlLine(after, 2095), "  control 2095 combo \"" + preset + "\"") << run.output;
    EXPECT_EQ(ControlLine(after, 2390), "  control 2390 edit \"" + preset + "\"") << run.output;
    EXPECT_TRUE(ChangedSettings(run.output).empty()) << run.output;
    const ProgramRun again = Sheet(kPrinter, "--document", "select 12320 3\ntexts\ncancel\n");
    ASSERT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(ControlLine(again.output, 2390), "  control 2390 edit \"" + preset + "\"") << again.output;
  }
}

// The overview lists the document sheet's tabs, each under its caption,
// and no dialog their buttons open nor the administrator's pages.
struct OverviewPagesCase {
  const char* language;
  bool colour;
  std::vector<std::string> dialogs;  // captions of dialogs it must not list
};

const OverviewPagesCase kOverviewPagesCases[] = {
    {"us", false, {"Options", "User code", "Custom paper sizes", "Margins and Header/Footer", "Limitation"}},
    {"gm", true, {"Benutzerdefinierte Papierformate"}},
};

// The "entry" lines at the indent of top-level entries ("    entry \"X\"").
std::vector<std::string> TopEntries(const std::string& output) {
  std::vector<std::string> entries;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("    entry \"", 0) == 0) entries.push_back(line.substr(11, line.find('"', 11) - 11));
  }
  return entries;
}

TEST_F(SheetFindingsRuns, TheOverviewListsTheTabsOfTheSheetOnly) {
  bool first = true;
  for (const OverviewPagesCase& each : kOverviewPagesCases) {
    SCOPED_TRACE(std::string(each.language) + (each.colour ? " colour model" : " monochrome model"));
    FreshRoot(first);
    AddPrinterIn(each.language, each.colour);
    if (HasFatalFailure()) return;
    const ProgramRun run = Sheet(kPrinter, "--document", "texts\nselect 12320 7\nclick 4341\ntexts\ncancel\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const size_t second = run.output.find("texts of the window in front", run.output.find("texts of the window") + 1);
    ASSERT_NE(second, std::string::npos) << run.output;
    // The sheet's first page lists its presets at the same indent: only
    // the tab control's entries, which come first, are the tabs.
    std::vector<std::string> tabs;
    std::istringstream sheet(run.output.substr(0, second));
    bool in_tabs = false;
    for (std::string line; std::getline(sheet, line);) {
      if (line == "  control 12320 tab") {
        in_tabs = true;
      } else if (in_tabs && line.rfind("    entry \"", 0) == 0) {
        tabs.push_back(line.substr(11, line.size() - 12));
      } else if (in_tabs) {
        break;
      }
    }
    ASSERT_GE(tabs.size(), 8u) << run.output;
    const std::vector<std::string> listed = TopEntries(run.output.substr(second));
    ASSERT_GE(listed.size(), 5u) << run.output;
    for (const std::string& page : listed) EXPECT_TRUE(Holds(tabs, page)) << page << "\n" << run.output;
    for (const std::string& dialog : each.dialogs) EXPECT_FALSE(Holds(listed, dialog)) << dialog;
  }
}

// Every German text about presets names a preset "Voreinstellung", as the
// Presets tab does: the Presets page, the preset label of the pages, the
// covers overview, the save dialog, the settings sheet of a preset, the
// preset maintenance and the message of an empty name.
// The pages' labels and buttons hold the longer word uncut.
const char* const kGermanPresetPlaces[] = {
    "select 12320 0\ntexts\nlabels\n",
    "select 12320 1\nselect 2036 1\ntexts\nlabels\n",
    "select 12320 3\ntexts\nlabels\n",
    "select 12320 3\nclick 3519\ntexts\nlabels\n",
    "select 12320 1\nclick 2038\ntexts\nlabels\n",
    "click 2003\ntexts\nlabels\n",
    "click 2002\ntexts\nlabels\n",
    "select 12320 1\nclick 2038\nclick 2452\nkey End\nkey Shift+Home\nkey Delete\nok\nanswer OK\n",
};

TEST_F(SheetFindingsRuns, GermanPresetTextsNameAPresetOneWay) {
  AddPrinterIn("gm", false);
  if (HasFatalFailure()) return;
  for (const char* steps : kGermanPresetPlaces) {
    SCOPED_TRACE(steps);
    const ProgramRun run = Sheet(kPrinter, "--document", steps);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("Voreinstellung"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Vorgabe"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(" cut "), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
