// User runs of the finishing pages on the shipped layouts and model: the
// Finishing page's covers button opens the overview of covers, slip sheets
// and chapters, whose switches open the page of each inserted sheet and the
// chapter editor; what OK stores reaches the next job's header. The device
// sheet's output-bin names are typed into their edits and kept in the
// printer's data.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct FinishRunCase {
  const char* name;
  const char* sheet;  // "--document" or "--printer"
  const char* script;  // the steps, or the shipped script file "data/scripts/..."
  std::vector<std::string> lines;    // lines the sheet's output must hold (changes, message boxes)
  std::vector<std::string> sets;     // "@PJL SET" commands the next job's header must hold
  std::vector<std::string> shown;    // lines "tqdxhost show" must hold afterwards
};

// The Finishing page is the fourth tab (the sheet's tabs are control 12320);
// its button 3519 opens the overview, page 1042. The lists of the inserted
// sheets offer plain, thick, colour, special and preprinted media (entries 0
// to 4); the tray lists of a printer without trays 2 and 3 offer tray 1 and
// the bypass tray.
const FinishRunCase kFinishRuns[] = {
    // The shipped script: the overview's front-cover box opens the cover
    // page, where thick paper is chosen.
    {"FrontCover",
     "--document",
     "data/scripts/cover_sheet.script",
     {"tdmFuncSelectCover: 0 -> 1", "tdmCoverMediaType: 1 (TDMCOVERMEDIATYPE_1) -> 257 (TDMCOVERMEDIATYPE_257)"},
     {"@PJL SET COVERTRAY = BYPASS", "@PJL SET COVERMEDIA = THICK", "@PJL SET COVERPRINT = BLANK"},
     {}},
    {"SlipSheets",
     "--document",
     "select 12320 3\nclick 3519\nclick 2073\nselect 2443 0\nselect 2863 3\nok\nok\nok\n",
     {"tdmFuncSelectMark: 0 -> 1", "tdmMPInputTray: 4 (TDMMPINPUTTRAY_4) -> 1 (TDMMPINPUTTRAY_1)",
      "tdmMPInputMediaType: 1 (TDMMPINPUTMEDIATYPE_1) -> 258 (TDMMPINPUTMEDIATYPE_258)"},
     {"@PJL SET SLIPSHEETTRAY = TRAY1", "@PJL SET SLIPSHEETMEDIA = SPECIAL"},
     {}},
    {"BackCover",
     "--document",
     "select 12320 3\nclick 3519\nclick 4147\nselect 2752 0\nselect 2865 4\nok\nok\nok\n",
     {"tdmFuncSelectBack: 0 -> 1", "tdmBackCoverInputTray: 4 (TDMBACKCOVERINPUTTRAY_4) -> 1 (TDMBACKCOVERINPUTTRAY_1)"},
     {"@PJL SET BACKCOVERTRAY = TRAY1", "@PJL SET BACKCOVERMEDIA = PREPRINTED"},
     {}},
    {"ReverseCover",
     "--document",
     "select 12320 3\nclick 3519\nclick 4148\nselect 2855 2\nok\nok\nok\n",
     {"tdmFuncSelectReverseCover: 0 -> 1",
      "tdmReverseCoverMediaType: 1 (TDMREVERSECOVERMEDIATYPE_1) -> 264 (TDMREVERSECOVERMEDIATYPE_264)"},
     {"@PJL SET REVERSECOVERTRAY = BYPASS", "@PJL SET REVERSECOVERMEDIA = COLOR"},
     {}},
    // Ticking the chapters box opens the chapter editor; its media list
    // comes after the chapter list in the page's controls, and a choice in
    // it used to be taken by the list as its own selection change.
    {"Chapters",
     "--document",
     "select 12320 3\nclick 3519\nclick 2726\nclick 2776\ntype 3,7\nselect 4192 1\nclick 4190\nok\nok\nok\n",
     {"tdmFuncSelectChapter: 0 -> 1",
      "tdmChapterMediaType: 1 (TDMCHAPTERMEDIATYPE_1) -> 257 (TDMCHAPTERMEDIATYPE_257)"},
     {"@PJL SET CHAPTERS = 2", "@PJL SET CHAPTERTRAY1 = 1", "@PJL SET CHAPTERMEDIA = THICK"},
     {"Chapters (2 of at most 30)", "1  page 3  kind 0  tray 1 (WDMCHAPTERTRAY_1)  print 0",
      "2  page 7  kind 0  tray 1 (WDMCHAPTERTRAY_1)  print 0"}},
    // Chapters switched on with no chapter listed: the job has none to
    // name, so its header holds no chapter command (no "CHAPTERS = 0").
    {"ChaptersWithoutAList",
     "--document",
     "select 12320 3\nclick 3519\nclick 2726\nok\nok\nok\n",
     {"tdmFuncSelectChapter: 0 -> 1"},
     {"@PJL SET NUP = OFF"},
     {}},
    // Delete all asks first; after it only the chapter added later is left.
    // Chapters stay switched off, so the job names none.
    {"DeleteAllChapters",
     "--document",
     "select 12320 3\nclick 3518\nclick 2776\ntype 1-3\nclick 4190\nclick 4191\nanswer OK\n"
     "click 2776\nkey End\nkey Shift+Home\ntype 9\nclick 4190\nok\nok\n",
     {"message box \"P\": \"Delete all chapters?\" -> OK"},
     {"@PJL SET NUP = OFF"},
     {"Chapters (1 of at most 30)", "1  page 9  kind 0  tray 1 (WDMCHAPTERTRAY_1)  print 0"}},
    // The output-bin names of the device sheet's Output trays tab (the
    // third): each name keeps at most 16 characters.
    {"OutputBinNames",
     "--printer",
     "select 12320 2\nclick 2195\ntype \"Mailbox A\"\nclick 2209\ntype \"Output bin number nine\"\nok\n",
     {"printer data Tray2: 17 bytes, bytes 0-8: 00 00 00 00 00 00 00 00 00 -> 4d 61 69 6c 62 6f 78 20 41",
      "printer data Tray9: 17 bytes, bytes 0-15: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 -> "
      "4f 75 74 70 75 74 20 62 69 6e 20 6e 75 6d 62 65"},
     {},
     {}},
};

// Failures name the case, not its bytes.
void PrintTo(const FinishRunCase& c, std::ostream* os) { *os << c.name; }

class FinishSheetRuns : public UserRunTest, public ::testing::WithParamInterface<FinishRunCase> {};

TEST_P(FinishSheetRuns, StoreWhatTheScriptChoseAndPrintIt) {
  const FinishRunCase& c = GetParam();
  AddPrinter("P");
  // The device sheet's first opening asks once to check the options.
  const ProgramRun first = Sheet("P", "--printer", "answer OK\ncancel\n", "first.script");
  ASSERT_EQ(first.exit_code, 0) << first.output;

  const std::string script = c.script;
  const ProgramRun run =
      script.rfind("data/scripts/", 0) == 0
          ? Host("sheet P " + std::string(c.sheet) + " --script " + Quoted(Shipped(script)))
          : Sheet("P", c.sheet, script);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, std::string(c.sheet) == "--document" ? "document sheet of \"P\": OK"
                                                                         : "device sheet of \"P\": OK"))
      << run.output;
  for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;

  if (!c.sets.empty()) {
    const std::vector<std::string> sets = PrintSets("P");
    for (const std::string& set : c.sets) {
      EXPECT_NE(std::find(sets.begin(), sets.end(), set), sets.end()) << set << " not in the job";
    }
    // Only the case that lists chapters names any: chapters switched on
    // with an empty list send no chapter command at all.
    const bool chapters = std::any_of(sets.begin(), sets.end(), [](const std::string& set) {
      return set.rfind("@PJL SET CHAPTER", 0) == 0;
    });
    EXPECT_EQ(chapters, std::string(c.name) == "Chapters");
  }
  if (!c.shown.empty()) {
    const ProgramRun show = Host("show P");
    ASSERT_EQ(show.exit_code, 0) << show.output;
    for (const std::string& line : c.shown) EXPECT_TRUE(HasLine(show.output, line)) << line << "\n" << show.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, FinishSheetRuns, ::testing::ValuesIn(kFinishRuns),
                         [](const ::testing::TestParamInfo<FinishRunCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tqdx::test
