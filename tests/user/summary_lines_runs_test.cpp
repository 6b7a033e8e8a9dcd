// The settings summaries as a user reads them: a line shows the value of
// the setting it names (On, Off, a layout's name), never a bare 0 for a
// control the model's pages do not carry; the lines of settings this
// printer lacks are left out, and so is a heading left without lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct SummaryLinesCase {
  const char* what;
  const char* sheet;  // "--document" or "--printer"
  const char* steps;  // steps that open a summary and print its text
  std::vector<std::string> lines;
};

// The Utility page's "Settings summary..." (4340) shows the print-quality
// summary (2248); the preset maintenance (2002) shows the chosen preset's
// summary (2148).
const SummaryLinesCase kSummaryLines[] = {
    {"quality summary: toner save off", "--document", "select 12320 7\nclick 4340\ntext 2248\nok\nok\n", {"Toner save: Off"}},
    {"quality summary: toner save on", "--document", "select 12320 5\nclick 3560\nselect 12320 7\nclick 4340\ntext 2248\nok\nok\n",
     {"Toner save: On"}},
    {"preset summary: the switches of the first preset", "--document", "click 2002\ntext 2148\nclick 8\nok\n",
     {"Cover: Off", "Slip sheets: Off", "Duplex: Off", "Anti-copy pattern: Off"}},
};

// Every summary of the shipped printer: the Utility page's print-quality
// summary, the presets' maintenance summary, and the latter again with the
// stamp, the anti-copy pattern and the header/footer switched on. (The
// limitation status lists the locked settings alone: summary_runs_test.)
struct SummaryCase {
  const char* what;
  const char* preferences;  // printing-preferences steps run first, or null
  const char* sheet;
  const char* steps;
  int control;
};
const SummaryCase kSummaries[] = {
    {"quality summary", nullptr, "--document", "select 12320 7\nclick 4340\ntext 2248\nok\nok\n", 2248},
    {"preset summary", nullptr, "--document", "click 2002\ntext 2148\nclick 8\nok\n", 2148},
    {"preset summary with the edit page's features on", nullptr, "--document",
     "select 12320 2\nclick 2091\nclick 2310\ntype DRAFT\nclick 2312\ntype DRAFT\nok\nclick 2088\nclick 2928\nok\n"
     "click 2081\nok\nselect 12320 0\nclick 2002\ntext 2148\n",
     2148},
};

// The settings whose value is a plain number: only their lines may read
// one. Every other setting the summaries show has value names.
// ("Density" and "Size" are the text stamp's density in per cent and size
// in points.)
const char* const kNumericLabels[] = {"Copies",       "Font size",  "Pattern density", "Text size", "Text angle",
                                     "Line spacing", "Brightness", "Contrast",        "Density",   "Size"};
// Headings of a group of lines: the line after one reads a setting.
const char* const kHeadings[] = {"Job actions", "Colour balance"};

using SummaryLinesRuns = OfficePrinterRunTest;

TEST_F(SummaryLinesRuns, NoLineReadsABareNumberOrAPlaceholder) {
  const std::regex bare_number("^\\s*([^:]+): -?[0-9]+$");
  for (const SummaryCase& c : kSummaries) {
    SCOPED_TRACE(c.what);
    StartAgain();
    if (c.preferences != nullptr) {
      const ProgramRun preferences = Sheet(kOfficePrinter, "--document", c.preferences, "preferences.script");
      ASSERT_EQ(preferences.exit_code, 0) << preferences.output;
    }
    const ProgramRun run = Sheet(kOfficePrinter, c.sheet, c.steps);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::vector<std::string> lines = ControlTextLines(run.output, c.control);
    ASSERT_GE(lines.size(), 2u) << run.output;
    for (const std::string& line : lines) {
      EXPECT_EQ(line.find("is not string-ID"), std::string::npos) << line << "\n" << run.output;
      std::smatch match;
      if (!std::regex_match(line, match, bare_number)) continue;
      const std::string label = match[1];
      EXPECT_NE(std::find(std::begin(kNumericLabels), std::end(kNumericLabels), label), std::end(kNumericLabels))
          << line << "\n" << run.output;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      if (std::find(std::begin(kHeadings), std::end(kHeadings), lines[i]) == std::end(kHeadings)) continue;
      EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1].find(": ") != std::string::npos)
          << lines[i] << "\n" << run.output;
    }
  }
}

TEST_F(SummaryLinesRuns, LinesReadTheSettingsTheyName) {
  for (const SummaryLinesCase& c : kSummaryLines) {
    SCOPED_TRACE(c.what);
    StartAgain();
    const ProgramRun run = Sheet(kOfficePrinter, c.sheet, c.steps);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
