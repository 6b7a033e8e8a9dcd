// User runs of the chapter list of the "Covers and Slip Sheets" overview
// (the Finishing page's button 3519): on both models and in both languages
// the list has one row per possible chapter under its column headings, each
// row numbered and carrying its chapter's index; the chapters a user adds
// through the chapter editor fill the first rows, stay with the printer
// once the overview and the sheet are closed with OK, show again when the
// overview opens anew, and reach the next job.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct GridLanguage {
  const char* language;            // install-driver --language
  std::vector<std::string> named;  // "labels" lines of the overview: names and column headings
  // The rows of the two chapters the run adds (pages 3 and 7 as slip
  // sheets from the editor's first tray, not printed), as "texts" shows them.
  std::vector<std::string> chapters;
};

const GridLanguage kLanguages[] = {
    {"us",
     {"control 2713 combo label \"&Preset:\"", "control 2733 edit label \"&Name:\"",
      "control 2813 list label \"Chapters\"",
      "control 2813 list columns \"No.\" \"Page\" \"Kind\" \"Tray\" \"Print type\""},
     {"entry \"1 3 Slip sheet Tray 1 Not printed\" (drawn, data 0)",
      "entry \"2 7 Slip sheet Tray 1 Not printed\" (drawn, data 1)"}},
    {"gm",
     {"control 2713 combo label \"&Voreinstellung:\"", "control 2733 edit label \"&Name:\"",
      "control 2813 list label \"Kapitel\"",
      "control 2813 list columns \"Nr.\" \"Seite\" \"Art\" \"Fach\" \"Druckart\""},
     {"entry \"1 3 Trennblatt Fach 1 Nicht bedruckt\" (drawn, data 0)",
      "entry \"2 7 Trennblatt Fach 1 Nicht bedruckt\" (drawn, data 1)"}},
};

// What the next job carries of the two chapters on either model.
const std::vector<std::string> kChapterSets = {"@PJL SET CHAPTERS = 2", "@PJL SET CHAPTERTRAY1 = 1",
                                               "@PJL SET CHAPTERMEDIA = THICK"};

constexpr const char* kPrinter = "P";
// The Finishing page is the fourth tab; its button 3519 opens the overview.
constexpr const char* kOpenOverview = "select 12320 3\nclick 3519\n";
// The rows the list has: one per possible chapter.
constexpr int kChapterMax = 30;

class ChapterGridRuns : public UserRunTest {
 protected:
  // A printer of the model, with the language's module installed; its
  // first opening, which asks once to check the options, is behind it.
  void AddPrinterIn(const GridLanguage& language, bool colour) {
    ASSERT_EQ(SetUpHost("init").exit_code, 0);
    const ProgramRun install = Host("install-driver --language " + std::string(language.language));
    ASSERT_EQ(install.exit_code, 0) << install.output;
    AddInstalledPrinter(kPrinter, true, colour ? "--driver " + Quoted(kColourModelDriver) : "");
    if (HasFatalFailure()) return;
    const ProgramRun first = Sheet(kPrinter, "--printer", "answer OK\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
  }

  // The entries "texts" printed under control 2813, without their indent.
  static std::vector<std::string> GridRows(const std::string& output) {
    std::vector<std::string> rows;
    const size_t at = output.find("  control 2813 list\n");
    if (at == std::string::npos) return rows;
    std::istringstream lines(output.substr(output.find('\n', at) + 1));
    for (std::string line; std::getline(lines, line) && line.rfind("    entry ", 0) == 0;)
      rows.push_back(line.substr(4));
    return rows;
  }

  // A row without a chapter: its number only, the chapter's index as item
  // data.
  static std::string EmptyRow(int index) {
    return "entry \"" + std::to_string(index + 1) + "\" (drawn, data " + std::to_string(index) + ")";
  }

  // The overview's labels: each name and the headings, and no caption cut.
  static void ExpectNamedAndWhole(const GridLanguage& language, const std::string& output) {
    for (const std::string& line : language.named) EXPECT_TRUE(HasLine(output, line)) << line << "\n" << output;
    EXPECT_FALSE(HasLine(output, "control ", " label \"\"")) << output;
    const size_t labels = output.find("labels of the window in front");
    ASSERT_NE(labels, std::string::npos) << output;
    EXPECT_EQ(output.find(" cut ", labels), std::string::npos) << output;
  }
};

TEST_F(ChapterGridRuns, TheOverviewListsEveryChapterRowUnderItsHeadingsAndKeepsWhatTheEditorAdded) {
  bool first = true;
  for (const GridLanguage& language : kLanguages) {
    for (const bool colour : {false, true}) {
      SCOPED_TRACE(std::string(language.language) + (colour ? " colour model" : " monochrome model"));
      if (!first) {
        TearDown();
        SetUp();
      }
      first = false;
      AddPrinterIn(language, colour);
      if (HasFatalFailure()) return;

      // Without chapters: every row shows its number only.
      const ProgramRun empty =
          Sheet(kPrinter, "--document", std::string(kOpenOverview) + "texts\nlabels\ncancel\ncancel\n");
      ASSERT_EQ(empty.exit_code, 0) << empty.output;
      ExpectNamedAndWhole(language, empty.output);
      std::vector<std::string> rows = GridRows(empty.output);
      ASSERT_EQ(rows.size(), static_cast<size_t>(kChapterMax)) << empty.output;
      for (int i = 0; i < kChapterMax; ++i) EXPECT_EQ(rows[static_cast<size_t>(i)], EmptyRow(i));
      const std::string none = Host(std::string("show ") + kPrinter).output;
      EXPECT_TRUE(HasLine(none, "Chapters: none")) << none;

      // "Use chapters" opens the editor: pages 3 and 7 on thick paper are
      // added; back on the overview the first two rows show them. OK of the
      // overview and of the sheet keeps them.
      const ProgramRun added = Sheet(kPrinter, "--document",
                                     std::string(kOpenOverview) +
                                         "click 2726\nclick 2776\ntype 3,7\nselect 4192 1\nclick 4190\nok\n"
                                         "texts\nlabels\nok\nok\n");
      ASSERT_EQ(added.exit_code, 0) << added.output;
      EXPECT_TRUE(HasLine(added.output, "document sheet of \"P\": OK")) << added.output;
      ExpectNamedAndWhole(language, added.output);
      rows = GridRows(added.output);
      ASSERT_EQ(rows.size(), static_cast<size_t>(kChapterMax)) << added.output;
      EXPECT_EQ(rows[0], language.chapters[0]) << added.output;
      EXPECT_EQ(rows[1], language.chapters[1]) << added.output;
      for (int i = 2; i < kChapterMax; ++i) EXPECT_EQ(rows[static_cast<size_t>(i)], EmptyRow(i));

      // The printer keeps both chapters, the list shows them when the
      // overview opens again, and the next job carries them.
      const std::string shown = Host(std::string("show ") + kPrinter).output;
      EXPECT_TRUE(HasLine(shown, "Chapters (2 of at most 30)")) << shown;
      EXPECT_TRUE(HasLine(shown, "1  page 3  kind 0  tray ")) << shown;
      EXPECT_TRUE(HasLine(shown, "2  page 7  kind 0  tray ")) << shown;
      const ProgramRun again = Sheet(kPrinter, "--document", std::string(kOpenOverview) + "texts\ncancel\ncancel\n");
      ASSERT_EQ(again.exit_code, 0) << again.output;
      rows = GridRows(again.output);
      ASSERT_EQ(rows.size(), static_cast<size_t>(kChapterMax)) << again.output;
      EXPECT_EQ(rows[0], language.chapters[0]) << again.output;
      EXPECT_EQ(rows[1], language.chapters[1]) << again.output;
      EXPECT_EQ(rows[2], EmptyRow(2)) << again.output;
      ExpectPrinted(kPrinter, kChapterSets, {});
    }
  }
}

}  // namespace
}  // namespace tqdx::test
