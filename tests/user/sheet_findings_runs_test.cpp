// User runs of what a new user reads on the shipped printers' sheets, in
// English and in German: the settings overview names a radio group's
// setting with the chosen button (orientation, print quality) and a length
// with its unit; the chapter editor's list stands under its column
// headings; a printer without presets shows its preset choices greyed
// until the first preset is saved; the file dialogs the sheets open speak
// the sheet's language; the margin dialog shows no label without a box.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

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
    ASSERT_EQ(Host("init").exit_code, 0);
    const ProgramRun install = Host("install-driver --language " + language);
    ASSERT_EQ(install.exit_code, 0) << install.output;
    AddInstalledPrinter(kPrinter, sample_ini, colour ? "--driver " + Quoted(kColourModelDriver) : "");
    if (HasFatalFailure()) return;
    const ProgramRun first =
        Sheet(kPrinter, "--document", sample_ini ? "cancel\n" : "answer OK\nok\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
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
// pages: the radio groups' rows and the custom size's length.
struct OverviewCase {
  const char* language;
  const char* steps;  // run and accepted before the overview opens
  const char* basic;  // page captions
  const char* quality;
  const char* custom_sizes;
  const char* orientation_row;
  const char* quality_row;
  const char* length_row;
};

const OverviewCase kOverviewCases[] = {
    {"us", "", "Basic", "Print quality", "Custom paper sizes", "Orientation: Portrait",
     "Print quality: Custom (see Details)", "Length: 11.70 inch"},
    {"us", "select 12320 1\nclick 2027\nselect 12320 5\nclick 2127\n", "Basic", "Print quality",
     "Custom paper sizes", "Orientation: Landscape", "Print quality: Fine (1200 dpi)", "Length: 11.70 inch"},
    {"gm", "select 12320 1\nclick 2027\nselect 12320 5\nclick 2128\n", "Grundeinstellungen", "Druckqualit\u00e4t",
     "Benutzerdefinierte Papierformate", "Ausrichtung: Querformat", "Druckqualit\u00e4t: Entwurf (300 dpi)",
     "L\u00e4nge: 11,70 Zoll"},
};

TEST_F(SheetFindingsRuns, TheOverviewListsTheChosenRadioButtonAndLengthsWithTheirUnit) {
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
    EXPECT_TRUE(Holds(PageRows(overview.output, each.custom_sizes), each.length_row)) << overview.output;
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
  }
}

}  // namespace
}  // namespace tqdx::test
