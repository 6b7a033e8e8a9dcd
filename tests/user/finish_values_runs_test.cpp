// User runs of the finishing values on a printer of the colour office
// model whose device reports the finisher: every entry of the Finishing
// page's staple and punch lists, on a portrait and a landscape sheet, is
// stored as the staple or holes it names and read back through the settings
// API; and the conflicts between the finisher, the paper, the output paper,
// the media and the colour are answered alike by the constraint API, the
// settings API and the printing preferences.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "TQDX Colour Finish";

class FinishValuesRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddColourPrinter(kPrinter);
    if (HasFatalFailure()) return;
    // The shipped colour device reports the finisher (stapler and punch).
    ReportColourDeviceWithout(kPrinter, {});
  }

  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// The staple list (2100) and the punch list (2102) of the Finishing page
// (tab 3) offer each type under its portrait name (entries 1 to 5) and its
// landscape name (entries 6 to 10). Whichever name is chosen, and on either
// sheet, OK stores the type the name stands for, the settings API reads it
// back and the job asks for it.
TEST_F(FinishValuesRunTest, EveryStapleAndPunchEntryIsStoredAsTheTypeItNames) {
  // Entry k and entry k + 5 name the same type.
  const int staple_types[] = {1, 2, 3, 4, 5};
  const int punch_types[] = {1, 2, 3, 17, 18};
  const char* const staple_names[] = {"TOPLEFT", "TOPRIGHT", "LEFTDUAL", "TOPDUAL", "RIGHTDUAL"};
  const char* const punch_names[] = {"LEFT2", "LEFT3", "LEFT4", "TOP2", "TOP4"};
  for (const bool landscape : {false, true}) {
    for (int entry = 1; entry <= 10; ++entry) {
      const int type = (entry - 1) % 5;
      const std::string staple = std::to_string(staple_types[type]);
      const std::string punch = std::to_string(punch_types[type]);
      SCOPED_TRACE(std::string(landscape ? "landscape" : "portrait") + ", entry " + std::to_string(entry));
      // The Finishing page's Default button (2107) first puts stapling and
      // punching off, then the Basic page turns the sheet.
      const std::string steps = std::string("select 12320 3\nclick 2107\nselect 12320 1\nclick ") +
                                (landscape ? "2027" : "2026") + "\nselect 12320 3\nclick 2099\nselect 2100 " +
                                std::to_string(entry) + "\nclick 2101\nselect 2102 " + std::to_string(entry) +
                                "\nok\n";
      const ProgramRun sheet = Sheet(kPrinter, "--document", steps);
      ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
      // A type that changed is changed to the one chosen, never to a
      // value of no type.
      for (const std::string& line : ChangedSettings(sheet.output)) {
        if (line.rfind("tdmStapleType:", 0) == 0) {
          EXPECT_TRUE(line.ends_with("-> " + staple + " (TDMSTAPLETYPE_" + staple + ")")) << line;
        }
        if (line.rfind("tdmPunchType:", 0) == 0) {
          EXPECT_TRUE(line.ends_with("-> " + punch + " (TDMPUNCHTYPE_" + punch + ")")) << line;
        }
      }

      const ProgramRun read = Api(Quoted(kPrinter) + " get Staple get Punch");
      ASSERT_EQ(read.exit_code, 0) << read.output;
      EXPECT_TRUE(Has(read.output, "Staple: version 1, value " + staple + ", function_switch 1")) << read.output;
      EXPECT_TRUE(Has(read.output, "Punch: version 1, value " + punch + ", function_switch 1")) << read.output;

      // The job of a landscape name on a portrait sheet, and the other way
      // round, asks for the staple and the holes chosen.
      if (entry == (landscape ? 2 : 7)) {
        const std::vector<std::string> sets = PrintSets(kPrinter);
        for (const std::string& set : {std::string("@PJL SET STAPLE = ") + staple_names[type],
                                       std::string("@PJL SET PUNCH = ") + punch_names[type]}) {
          EXPECT_NE(std::find(sets.begin(), sets.end(), set), sets.end()) << set;
        }
      }
    }
  }
}

// A staple or a punch type given through the settings API on a landscape
// sheet is stored as given and read back, as on a portrait one.
TEST_F(FinishValuesRunTest, TheSettingsApiSetsEveryTypeOnEitherSheet) {
  for (const int orientation : {1, 2}) {
    for (const auto& [staple, punch] : {std::pair{1, 1}, {3, 3}, {5, 18}}) {
      SCOPED_TRACE("orientation " + std::to_string(orientation) + ", staple " + std::to_string(staple));
      const ProgramRun run =
          Api(Quoted(kPrinter) + " set Orientation value=" + std::to_string(orientation) + " set Staple value=" +
              std::to_string(staple) + " function_switch=1 set Punch value=" + std::to_string(punch) +
              " function_switch=1 get Staple get Punch");
      ASSERT_EQ(run.exit_code, 0) << run.output;
      EXPECT_TRUE(Has(run.output, "Staple: version 1, value " + std::to_string(staple) + ", function_switch 1"))
          << run.output;
      EXPECT_TRUE(Has(run.output, "Punch: version 1, value " + std::to_string(punch) + ", function_switch 1"))
          << run.output;
    }
  }
}

// How a caller meets a conflict.
enum class Via {
  kUpdate,  // tqdxpjl: an update line on a base
  kBase,    // tqdxpjl: the base alone
  kApi,     // tqdxapi: the steps on one handle
  kSheet,   // tqdxhost sheet: the printing preferences' steps
};

struct ConflictCase {
  const char* what;
  Via via;
  // kUpdate and kBase: the base's paper, output paper, media, staple and
  // punch; the other ways leave them empty.
  const char* paper;
  const char* output;
  const char* media;
  const char* staple;
  const char* punch;
  const char* steps;  // the update line, the API steps or the sheet steps
  int exit_code;      // of the program
  std::vector<std::string> expected;  // parts of its output
  std::vector<std::string> absent;    // parts its output must not hold
};

std::string BaseText(const ConflictCase& c) {
  return std::string("@PJL SET APLPAGESIZE = ") + c.paper + "\n@PJL SET APLPAGELAYOUT = PORTRAIT\n@PJL SET PAPER = " +
         c.output + "\n@PJL SET TRAY = ALL\n@PJL SET MEDIATYPE = " + c.media + "\n@PJL SET STAPLE = " + c.staple +
         "\n@PJL SET PUNCH = " + c.punch + "\n@PJL SET OUTBIN = UPPER\n@PJL SET COLORSELECT = COLOR\n";
}

// The staple's line of a change text, as the constraint API client prints
// it after the answer.
constexpr char kStapleOff[] = "\n  @PJL SET STAPLE = OFF \n";
constexpr char kPunchOff[] = "\n  @PJL SET PUNCH = OFF \n";

// The stapler takes no A5, A6, half-letter or envelope sheet and no
// envelope media, whether the sheet is the document's paper or the output
// paper the pages are fitted to; the punch takes small sheets but no labels,
// transparencies or envelopes; colour and finishing do not bar each other.
// Each conflict is answered the same way by every caller.
TEST_F(FinishValuesRunTest, FinishingConflictsAreAnsweredAlikeByEveryCaller) {
  const ConflictCase cases[] = {
      // The constraint API: updates to a base.
      {"an A6 output paper under a staple", Via::kUpdate, "A4", "A4", "PLAIN", "TOPLEFT", "OFF",
       "@PJL SET PAPER = A6", 0, {": 1, change text", kStapleOff}, {}},
      {"a half-letter output paper under a staple", Via::kUpdate, "A4", "A4", "PLAIN", "TOPLEFT", "OFF",
       "@PJL SET PAPER = HALFLETTER", 0, {": 1, change text", kStapleOff}, {}},
      {"a C5 envelope as the output paper under a staple", Via::kUpdate, "A4", "A4", "PLAIN", "TOPDUAL", "OFF",
       "@PJL SET PAPER = C5", 0, {": 1, change text", kStapleOff}, {}},
      {"a Letter output paper under a staple", Via::kUpdate, "A4", "A4", "PLAIN", "TOPLEFT", "OFF",
       "@PJL SET PAPER = LETTER", 0, {": 0, done"}, {kStapleOff}},
      {"a staple on an A6 output paper", Via::kUpdate, "A4", "A6", "PLAIN", "OFF", "OFF",
       "@PJL SET STAPLE = TOPLEFT", 0, {": 1, change text", kStapleOff}, {}},
      {"holes in an A6 output paper, delivered to the finisher's tray", Via::kUpdate, "A4", "A6", "PLAIN", "OFF",
       "OFF", "@PJL SET PUNCH = LEFT2", 0, {": 1, change text", "  @PJL SET OUTBIN = FINISHER \n"}, {kPunchOff}},
      {"envelope media under a staple and holes", Via::kUpdate, "A4", "A4", "PLAIN", "TOPLEFT", "LEFT2",
       "@PJL SET MEDIATYPE = ENVELOPE", 0, {": 1, change text", kStapleOff, "  @PJL SET PUNCH = OFF \n"}, {}},
      {"a staple in envelope media", Via::kUpdate, "A4", "A4", "ENVELOPE", "OFF", "OFF",
       "@PJL SET STAPLE = TOPLEFT", 0, {": 1, change text", kStapleOff}, {}},
      {"transparencies under a staple and holes", Via::kUpdate, "A4", "A4", "PLAIN", "TOPLEFT", "TOP2",
       "@PJL SET MEDIATYPE = TRANSPARENCY", 0, {": 1, change text", kPunchOff}, {"@PJL SET STAPLE = OFF"}},
      {"monochrome output under a staple and holes", Via::kUpdate, "A4", "A4", "PLAIN", "TOPLEFT", "TOP2",
       "@PJL SET COLORSELECT = MONO", 0, {": 0, done"}, {"@PJL SET STAPLE = OFF", "@PJL SET PUNCH = OFF"}},
      // The constraint API: a base as a whole.
      {"a base stapling A5 pages fitted to A4", Via::kBase, "A5", "A4", "PLAIN", "TOPLEFT", "OFF", "", 0,
       {": 0, done", "  @PJL SET STAPLE = TOPLEFT \n"}, {kStapleOff}},
      {"a base stapling an A5 output paper", Via::kBase, "A4", "A5", "PLAIN", "TOPLEFT", "OFF", "", 0,
       {": 1, change text", kStapleOff}, {}},
      // The settings API on one handle.
      {"a staple set on A5", Via::kApi, "", "", "", "", "",
       "set PaperSize paper_size=11 set Staple value=1 function_switch=1 get Staple", 1,
       {"Staple: set refused", "Staple: version 1, value 0, function_switch 0"}, {}},
      {"an A6 output paper after a staple", Via::kApi, "", "", "", "", "",
       "set Staple value=2 function_switch=1 set OutputPaperSize output_size=70 get Staple", 0,
       {"Staple: version 1, value 0, function_switch 0"}, {}},
      {"a staple set on a DL output paper", Via::kApi, "", "", "", "", "",
       "set OutputPaperSize output_size=27 set Staple value=1 function_switch=1 get Staple", 1,
       {"Staple: set refused"}, {}},
      {"a staple and greyscale output", Via::kApi, "", "", "", "", "",
       "set ColorMode value=2 set Staple value=4 function_switch=1 get Staple get ColorMode", 0,
       {"Staple: version 1, value 4, function_switch 1", "ColorMode: version 1, value 2"}, {}},
      // The printing preferences: the Finishing page's staple list (2100)
      // after a paper chosen on the Basic page (2017: entry 5 is A5) or an
      // output paper (2053: entry 3 is A6).
      {"the staple list on A5", Via::kSheet, "", "", "", "", "",
       "select 12320 1\nselect 2017 5\nselect 12320 3\ntexts\n", 0, {"control 2100 list greyed"}, {}},
      {"the staple list on an A6 output paper", Via::kSheet, "", "", "", "", "",
       "select 12320 1\nselect 2053 3\nselect 12320 3\ntexts\n", 0, {"control 2100 list greyed"}, {}},
      {"the staple list on A4", Via::kSheet, "", "", "", "", "", "select 12320 3\ntexts\n", 0,
       {"control 2100 list\n"}, {"control 2100 list greyed"}},
      // Envelope media (entry 9 of the Basic page's media list 2064) chosen
      // after a staple and holes: both switches go off and both lists are
      // greyed.
      {"envelope media chosen after a staple and holes", Via::kSheet, "", "", "", "", "",
       "select 12320 3\nclick 2099\nselect 2100 1\nclick 2101\nselect 2102 1\nselect 12320 1\nselect 2064 9\n"
       "select 12320 3\ntexts\n",
       0,
       {"control 2100 list greyed", "control 2102 list greyed", "control 2099 check \"&Staple\"",
        "control 2101 check \"P&unch\""},
       {}},
  };
  for (const ConflictCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun run;
    switch (c.via) {
      case Via::kUpdate:
      case Via::kBase: {
        const std::string base = WriteFile("base.txt", BaseText(c));
        std::string arguments = Quoted(kPrinter) + " --base " + Quoted(base);
        if (c.via == Via::kUpdate) arguments += " --update " + Quoted(c.steps);
        run = Pjl(arguments);
        if (c.via == Via::kUpdate) {
          // Only the update's answer counts here.
          const size_t at = run.output.find("update \"");
          ASSERT_NE(at, std::string::npos) << run.output;
          run.output = run.output.substr(at);
        }
        break;
      }
      case Via::kApi:
        run = Api(Quoted(kPrinter) + " " + c.steps);
        break;
      case Via::kSheet:
        run = Sheet(kPrinter, "--document", c.steps);
        break;
    }
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    for (const std::string& part : c.expected) EXPECT_TRUE(Has(run.output, part)) << part << "\n" << run.output;
    for (const std::string& part : c.absent) EXPECT_FALSE(Has(run.output, part)) << part << "\n" << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
