// User runs of the page layouts as a user reads them: every list and box of
// the Basic and Print quality pages and of the print type, scale, custom
// size, text stamp, anti-copy pattern and margin dialogs has a label that
// names it, no caption is cut short by its control (in English and in
// German), the Basic page's orientation buttons and the quality-set list
// show their texts, and the user quality sheet of this monochrome model
// leaves out the colour pages that only a colour printer has.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct PageLabelsCase {
  const char* what;
  const char* open;   // document-sheet steps that bring the page or dialog in front
  const char* close;  // the steps that close what `open` opened and the sheet
  std::vector<std::pair<int, std::string>> labels;    // a box and the label that names it
  std::vector<std::pair<int, std::string>> captions;  // a control and its caption (the "texts" line's end)
  std::vector<std::string> entries;                   // "texts" lines of list entries, from their start
};

const PageLabelsCase kPages[] = {
    {"the Basic page",
     "select 12320 1\n",
     "cancel\n",
     {{2036, "Preset:"}, {2388, "Name:"}, {2007, "Paper source:"}, {2017, "Paper size:"}, {2053, "Output size:"},
      {2070, "Scale:"}, {2064, "Media type:"}, {2066, "Output tray:"}, {2041, "Print type:"}, {2014, "Copies:"}},
     {{2026, "\"Portrait\""}, {2027, "\"Landscape\""}},
     {}},
    {"the Print quality page: the quality sets carry their names beside their pictures",
     "select 12320 5\n",
     "cancel\n",
     {{2134, "Quality sets:"}},
     {{2122, "\"Custom (see Details)\""}, {2126, "\"Standard (600 dpi)\""}},
     // The installer ini stores the first three sets with their names; the
     // list holds the stored sets only.
     {"entry \"Office documents\" (drawn, data 135)"}},
    {"the print type's details",
     "select 12320 1\nclick 2042\n",
     "cancel\ncancel\n",
     {{2241, "User ID:"}, {2245, "Job password:"}, {2423, "Owner:"}, {2532, "Document name:"},
      {3058, "Job name (hold print):"}, {3108, "Password (print and save):"}, {3235, "Billing code:"}},
     {},
     {}},
    {"the scale dialog that the zoom opens",
     "select 12320 1\nselect 2070 1\n",
     "cancel\ncancel\n",
     {{2470, "Scale:"}, {2419, "Horizontal:"}, {2421, "Vertical:"}},
     {},
     {}},
    {"the custom paper sizes",
     "select 12320 1\nclick 3439\n",
     "cancel\ncancel\n",
     {{2364, "Custom sizes:"}, {2365, "Name:"}, {2217, "Paper source:"}, {2220, "Length:"}, {2224, "Width:"}},
     {},
     {}},
    {"the text stamp",
     "select 12320 2\nclick 2091\n",
     "cancel\ncancel\n",
     {{2310, "Name:"}, {2312, "Stamp text:"}, {2314, "Font:"}, {2322, "Font size (pt):"}, {2325, "Angle (degrees):"},
      {2328, "Density (%):"}},
     {},
     {}},
    {"the anti-copy pattern: each edit beside the label of what it sets",
     "select 12320 2\nclick 2928\n",
     "cancel\ncancel\n",
     {{2948, "&Font:"}, {2935, "Text &size:"}, {2953, "&Angle:"}, {2956, "&Density:"}, {2965, "&Line spacing:"}},
     {},
     {}},
    {"the margins and header/footer",
     "select 12320 2\nclick 2081\n",
     "cancel\ncancel\n",
     {{2396, "Horizontal shift:"}, {2605, "Vertical shift:"}, {2352, "Front side:"}, {2355, "Back side:"},
      {2647, "Font:"}, {2649, "Font size (pt):"}},
     {},
     {}},
};

// The entries of the tab control (the sheet's tabs) that a "texts" step
// printed first.
std::vector<std::string> SheetTabs(const std::string& output) {
  std::vector<std::string> tabs;
  std::istringstream lines(output);
  bool in_tabs = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "  control 12320 tab") {
      in_tabs = tabs.empty();
      continue;
    }
    if (!in_tabs) continue;
    if (line.rfind("    entry \"", 0) != 0) break;
    tabs.push_back(line.substr(11, line.size() - 12));
  }
  return tabs;
}

// What the "labels" step found wrong: a box that nothing names, a caption
// cut short.
std::vector<std::string> Unreadable(const std::string& output) {
  std::vector<std::string> found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" label \"\"") != std::string::npos || line.find(" cut \"") != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

class PageLabelsRuns : public UserRunTest {
 protected:
  // A printer of the driver installed with the language's module.
  void AddPrinterIn(const std::string& language) {
    ASSERT_EQ(SetUpHost("init").exit_code, 0);
    const ProgramRun install = Host("install-driver --language " + language);
    ASSERT_EQ(install.exit_code, 0) << install.output;
    AddInstalledPrinter(kPrinter, true, "");
  }

  // Reads each page's labels and texts; every box is named and no caption
  // is cut. With `check_words` the English labels, captions and entries of
  // the table are there too.
  void ReadPages(bool check_words) const {
    for (const PageLabelsCase& c : kPages) {
      SCOPED_TRACE(c.what);
      const ProgramRun run =
          Sheet(kPrinter, "--document", std::string(c.open) + "labels\ntexts\n" + c.close);
      ASSERT_EQ(run.exit_code, 0) << run.output;
      EXPECT_TRUE(HasLine(run.output, "labels of the window in front")) << run.output;
      EXPECT_EQ(Unreadable(run.output), std::vector<std::string>{}) << run.output;
      if (!check_words) continue;
      for (const auto& [control, label] : c.labels) {
        EXPECT_TRUE(HasLine(run.output, "control " + std::to_string(control) + " ", " label \"" + label + "\""))
            << control << " " << label << "\n" << run.output;
      }
      for (const auto& [control, caption] : c.captions) {
        EXPECT_TRUE(HasLine(run.output, "control " + std::to_string(control) + " ", caption))
            << control << " " << caption << "\n" << run.output;
      }
      for (const std::string& entry : c.entries) EXPECT_TRUE(HasLine(run.output, entry)) << entry << "\n" << run.output;
    }
  }

  static constexpr const char* kPrinter = "TQDX Office 1";
};

TEST_F(PageLabelsRuns, EveryBoxIsNamedAndNoCaptionIsCut) {
  AddPrinterIn("us");
  ReadPages(true);
}

TEST_F(PageLabelsRuns, TheGermanPagesNameEveryBoxAndCutNoCaption) {
  AddPrinterIn("gm");
  ReadPages(false);
}

// The Print quality page's "Details..." opens the user quality sheet: a
// monochrome printer's has no colour balance and no colour matching page,
// a colour printer of the family keeps both.
TEST_F(PageLabelsRuns, TheUserQualitySheetShowsTheColourPagesOnAColourMachineOnly) {
  AddPrinter(kPrinter);
  AddColourPrinterBeside("TQDX Colour 1");
  struct Case {
    const char* printer;
    std::vector<std::string> tabs;
  };
  const Case cases[] = {
      {kPrinter, {"User quality", "Other quality settings"}},
      {"TQDX Colour 1", {"User quality", "Colour balance", "Colour matching", "Other quality settings"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const ProgramRun run = Sheet(c.printer, "--document", "select 12320 5\nclick 3559\ntexts\ncancel\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "texts of the window in front \"User Print Quality\"")) << run.output;
    EXPECT_EQ(SheetTabs(run.output), c.tabs) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
