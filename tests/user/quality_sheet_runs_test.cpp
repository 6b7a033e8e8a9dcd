// User runs of the print-quality pages: the Print quality page's toner
// save and its density dialog, the user quality sheet that the Print quality page's
// "Details..." button opens (its colour balance, colour matching and
// other-settings pages) with the add and modify profile dialogs, each
// reached through the sheet's tabs and buttons on the shipped layouts and
// model.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

// The sheet's tabs (control 12320): Others is tab 4, Print quality tab 5.
// The Print quality page's "Details..." (3559) opens the user quality
// sheet, whose tabs are user quality (0), colour balance (1), colour
// matching (2) and other settings (3).
constexpr const char* kUserQualitySheet = "select 12320 5\nclick 3559\n";
constexpr const char* kProfileFile = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TQDX4500.qcm";

struct SheetStep {
  const char* what;
  std::string script;
  std::vector<std::string> changed;  // the sheet's "settings changed" lines, in order
  std::vector<std::string> shown;    // lines "show" then lists
};

bool SameSettings(const std::vector<std::string>& changed, const std::vector<std::string>& expected) {
  std::vector<std::string> without_preset;
  for (const std::string& line : changed) {
    if (line.rfind("tdmPresetNo:", 0) != 0) without_preset.push_back(line);
  }
  return without_preset == expected;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class QualitySheetRuns : public UserRunTest {
 protected:
  // A printer of the family's colour model (the colour balance and
  // colour matching pages are a colour printer's) whose device sheet has
  // been opened once (it asks once to check the options).
  void AddCheckedPrinter() {
    AddColourPrinter("P");
    const ProgramRun first = Sheet("P", "--printer", "answer OK\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
  }

  // Each step runs on the printer the steps before it left, ends with OK
  // and must store exactly its settings (the preset number, which any hand
  // change turns to the current settings, left aside).
  void RunSteps(const std::vector<SheetStep>& steps) const {
    for (const SheetStep& step : steps) {
      SCOPED_TRACE(step.what);
      const ProgramRun run = Sheet("P", "--document", step.script);
      ASSERT_EQ(run.exit_code, 0) << run.output;
      EXPECT_TRUE(HasLine(run.output, "document sheet of \"P\": OK")) << run.output;
      EXPECT_FALSE(HasLine(run.output, "message box")) << run.output;
      EXPECT_TRUE(SameSettings(ChangedSettings(run.output), step.changed))
          << "stored:\n" << Joined(ChangedSettings(run.output)) << "expected:\n" << Joined(step.changed);
      if (step.shown.empty()) continue;
      const ProgramRun shown = Host("show P");
      for (const std::string& line : step.shown) EXPECT_TRUE(HasLine(shown.output, line)) << shown.output;
    }
  }
};

// The user quality sheet's dithering list (2258) names the dither types,
// the one chosen is stored, and the settings summary names it; the
// monochrome model shows no dithering, neither the list nor a summary line.
TEST_F(QualitySheetRuns, TheDitherTypesAreNamedWhereTheyShow) {
  AddCheckedPrinter();
  const std::string summary = "select 12320 7\nclick 4340\ntext 2248\nok\nok\n";
  RunSteps({{"fine detail chosen",
             std::string(kUserQualitySheet) + "texts\nselect 2258 1\nok\nok\n",
             {"tdmDitherType: 0 (TDMDITHERTYPE_0) -> 1 (TDMDITHERTYPE_1)"},
             {}}});
  const ProgramRun list = Sheet("P", "--document", std::string(kUserQualitySheet) + "texts\ncancel\ncancel\n");
  for (const char* entry : {"entry \"Automatic\"", "entry \"Fine detail\"", "entry \"Smooth gradations\""}) {
    EXPECT_TRUE(HasLine(list.output, entry)) << list.output;
  }
  EXPECT_TRUE(HasLine(list.output, "control 2258 combo \"Fine detail\"")) << list.output;
  EXPECT_TRUE(HasLine(Sheet("P", "--document", summary).output, "Dithering: Fine detail"));

  AddPrinter("Mono");
  ASSERT_EQ(Sheet("Mono", "--printer", "answer OK\ncancel\n", "first.script").exit_code, 0);
  const ProgramRun mono = Sheet("Mono", "--document", std::string(kUserQualitySheet) + "texts\ncancel\ncancel\n");
  EXPECT_FALSE(HasLine(mono.output, "entry \"Colour balance\"")) << mono.output;
  EXPECT_FALSE(HasLine(mono.output, "control 2258 ")) << mono.output;
  EXPECT_FALSE(HasLine(Sheet("Mono", "--document", summary).output, "Dithering:"));
}

// The colour-matching page lists the model's matching modes, the model's
// own profiles and the registered ones; its add, modify and delete buttons
// keep the printer's profile list, whose model profiles neither delete nor
// change, and the choice follows the profile.
TEST_F(QualitySheetRuns, ColourMatchingPageAddsModifiesAndDeletesProfiles) {
  AddCheckedPrinter();
  const std::string matching = std::string(kUserQualitySheet) + "select 12320 2\n";
  const std::string model_list = "Colour profiles (3 of at most 16, the first 3 the model's, language \"us\")";
  const std::string mine = std::string("3  \"Office proof\"  file \"") + kProfileFile + "\"";
  const std::vector<SheetStep> steps = {
      {"a model mode is chosen in the list",
       matching + "select 2256 2\nok\nok\n",
       {"tdmColorMatchingMode: 0 (TDMCOLORMATCHINGMODE_0) -> 2 (TDMCOLORMATCHINGMODE_2)"},
       {model_list}},
      {"the add button registers a profile after the model's and chooses it",
       matching + "click 3894\nclick 2823\ntype \"Office proof\"\nclick 2826\nfile " + kProfileFile +
           "\nok\nok\nok\n",
       {"tdmColorMatchingMode: 2 (TDMCOLORMATCHINGMODE_2) -> 203 (TDMCOLORMATCHINGMODE_203)"},
       {mine}},
      {"delete and modify are greyed while a model mode is chosen",
       matching + "select 2256 0\nclick 3899\nclick 3900\nok\nok\n",
       {"tdmColorMatchingMode: 203 (TDMCOLORMATCHINGMODE_203) -> 0 (TDMCOLORMATCHINGMODE_0)"},
       {mine}},
      {"a model profile is chosen; delete leaves it in the list",
       matching + "select 2256 5\nclick 3899\nok\nok\n",
       {"tdmColorMatchingMode: 0 (TDMCOLORMATCHINGMODE_0) -> 200 (TDMCOLORMATCHINGMODE_200)"},
       {"Colour profiles (4 of at most 16, the first 3 the model's, language \"us\")",
        "0  \"TQDX 7500C Automatic\"  file \"C:\\Windows\\system32\\spool\\drivers\\x64\\3\\QV99C151.qcm\"", mine}},
      {"the modify button opens the chosen profile, whose OK stores the new name",
       matching + "select 2256 8\nclick 3900\nclick 2823\nkey End\nkey Shift+Home\ntype \"Proof B\"\nok\nok\nok\n",
       {"tdmColorMatchingMode: 200 (TDMCOLORMATCHINGMODE_200) -> 203 (TDMCOLORMATCHINGMODE_203)"},
       {std::string("3  \"Proof B\"  file \"") + kProfileFile + "\""}},
      {"the delete button removes the chosen profile and the choice goes back to the first mode",
       matching + "click 3899\nok\nok\n",
       {"tdmColorMatchingMode: 203 (TDMCOLORMATCHINGMODE_203) -> 0 (TDMCOLORMATCHINGMODE_0)"},
       {model_list}},
  };
  RunSteps(steps);
}

// While the user quality sheet stays open, its colour-matching lists (the
// colour-matching page's and the user quality page's, both 2256) show the
// profile list as each button left it: a profile just added is offered and
// shown chosen, a renamed one shows its new name, a deleted one is gone and
// the choice is the first mode again.
TEST_F(QualitySheetRuns, ColourMatchingListsFollowTheProfileButtonsAtOnce) {
  AddCheckedPrinter();
  struct ListStep {
    const char* what;
    std::string steps;  // run on the colour-matching page, in one sheet
    const char* chosen;
    std::vector<std::string> entries;  // after the model's modes and profiles
  };
  const std::vector<ListStep> steps = {
      {"added", std::string("click 3894\nclick 2823\ntype \"Office proof\"\nclick 2826\nfile ") + kProfileFile + "\nok\n",
       "Office proof", {"Office proof"}},
      {"renamed", "click 3900\nclick 2823\nkey End\nkey Shift+Home\ntype \"Proof B\"\nok\n", "Proof B", {"Proof B"}},
      {"deleted", "click 3899\n", "No colour matching", {}},
  };
  constexpr int kModelEntries = 8;  // five matching modes, three model profiles
  std::string script = std::string(kUserQualitySheet) + "select 12320 2\n";
  for (const ListStep& step : steps) script += step.steps + "texts\nselect 12320 0\ntexts\nselect 12320 2\n";
  script += "ok\nok\n";
  const ProgramRun run = Sheet("P", "--document", script);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // Each "texts" step's lines of the list: its face, then its entries.
  std::vector<std::vector<std::string>> lists;
  std::istringstream lines(run.output);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    const std::string text = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (text.rfind("control 2256 combo ", 0) == 0) {
      lists.push_back({text});
      inside = true;
    } else if (inside && text.rfind("entry ", 0) == 0) {
      lists.back().push_back(text);
    } else {
      inside = false;
    }
  }
  ASSERT_EQ(lists.size(), 2 * steps.size()) << run.output;
  for (size_t i = 0; i < lists.size(); ++i) {
    const ListStep& step = steps[i / 2];
    SCOPED_TRACE(std::string(step.what) + (i % 2 == 0 ? ", colour-matching page" : ", user quality page"));
    const std::vector<std::string>& list = lists[i];
    EXPECT_EQ(list[0], std::string("control 2256 combo \"") + step.chosen + "\"");
    ASSERT_EQ(list.size(), 1 + kModelEntries + step.entries.size()) << Joined(list);
    for (size_t e = 0; e < step.entries.size(); ++e) {
      EXPECT_EQ(list[1 + kModelEntries + e], "entry \"" + step.entries[e] + "\"");
    }
  }
  EXPECT_TRUE(HasLine(run.output, "document sheet of \"P\": OK")) << run.output;
  EXPECT_TRUE(HasLine(Host("show P").output, "Colour profiles (3 of at most 16"));
}

// The print-quality page's predefined qualities and its user quality set,
// chosen through the sheet: a predefined quality holds its resolution, the
// custom one leaves the resolution as it is, and the box applies the set
// chosen in the list and greys the predefined qualities. While either
// governs the quality settings a program's quality status is refused; with
// the custom quality and no set, or after the program selects its own set,
// it is taken. Each step runs on what the steps before it left.
TEST_F(QualitySheetRuns, PredefinedQualitiesAndTheUserSetGovernTheQualitySettings) {
  // The sample installer ini gives this printer its options and its
  // stored quality sets.
  const std::string printer = "TQDX Office 1";
  AddPrinter(printer);
  struct Step {
    const char* what;
    std::string script;
    std::vector<std::string> stored;   // among the sheet's "settings changed" lines
    std::string absent;                // a line the sheet's output does not have, "" for none
    std::string api;                   // tqdxapi steps afterwards
    std::vector<std::string> answered;  // lines of its output
    std::vector<std::string> sent;     // sets the next print sends, "" for no print
  };
  const std::string kRefused = "Resolution: set refused (answer -1): error 1000,";
  const Step steps[] = {
      {"the fine quality holds 1200 dpi",
       "select 12320 5\nclick 2127\nok\n",
       {"tdmDstResolutionW: 600 (TDMDSTRESOLUTIONW_3) -> 1200 (TDMDSTRESOLUTIONW_4)",
        "tdmPrintMacro: 0 (TDMPRINTMACRO_0) -> 2 (TDMPRINTMACRO_2)"},
       "",
       "set Resolution value=1 get Resolution",
       {kRefused, "Resolution: version 1, value 4"},
       {"@PJL SET RESOLUTION = 1200"}},
      {"the custom quality leaves the resolution to the user and to programs",
       "select 12320 5\nclick 2122\nok\n",
       {"tdmPrintMacro: 2 (TDMPRINTMACRO_2) -> 0 (TDMPRINTMACRO_0)"},
       "",
       "set Resolution value=1 get Resolution",
       {"Resolution: set", "Resolution: version 1, value 1"},
       {"@PJL SET RESOLUTION = 1200"}},
      {"the box applies the first user quality set, printed with toner save, and greys the predefined qualities",
       "select 12320 5\nclick 2133\ncontrols\nok\n",
       {"tdmFuncSelectTonerSave: 0 -> 1", "tdmUseUserMacro: 0 -> 1", "tdmTonerSave: 0 -> 1"},
       "control 2122 radio",
       "set Resolution value=3 set UserMacro use_user_macro=1 user_print_macro=160 set Resolution value=3 get Resolution",
       {kRefused, "UserMacro: set", "Resolution: set", "Resolution: version 1, value 3"},
       {"@PJL SET RESOLUTION = 1200", "@PJL SET TONERSAVE = ON"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const ProgramRun run = Sheet(printer, "--document", step.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "document sheet of \"" + printer + "\": OK")) << run.output;
    const std::vector<std::string> changed = ChangedSettings(run.output);
    for (const std::string& line : step.stored) {
      EXPECT_NE(std::find(changed.begin(), changed.end(), line), changed.end()) << line << "\n" << run.output;
    }
    if (!step.absent.empty()) {
      EXPECT_FALSE(HasLine(run.output, step.absent)) << run.output;
    }
    const std::vector<std::string> sets = PrintSets(printer);
    for (const std::string& line : step.sent) {
      EXPECT_NE(std::find(sets.begin(), sets.end(), line), sets.end()) << line << "\n" << Joined(sets);
    }
    const ProgramRun api = Api(Quoted(printer) + " " + step.api);
    for (const std::string& line : step.answered) EXPECT_TRUE(HasLine(api.output, line)) << api.output;
  }
}

// The settings API lists the colour-matching choices as the sheet offers
// them: the model's matching modes, the model's own profiles, then each
// profile the user registered through the sheet, every code once and named as the sheet names it.
TEST_F(QualitySheetRuns, TheMatchingModeCapabilitiesListEachChoiceOnce) {
  AddCheckedPrinter();
  const std::string modes =
      "0 \"No colour matching\", 1 \"Automatic\", 2 \"Photographic\", 3 \"Presentation\", 4 \"Colorimetric\", "
      "200 \"TQDX 7500C Automatic\", 201 \"TQDX 7500C Photo\", 202 \"TQDX 7500C Presentation\"";
  const std::string names =
      "\"No colour matching\", \"Automatic\", \"Photographic\", \"Presentation\", \"Colorimetric\", "
      "\"TQDX 7500C Automatic\", \"TQDX 7500C Photo\", \"TQDX 7500C Presentation\"";
  struct Case {
    const char* what;
    std::string script;  // a sheet run before the capabilities are asked, "" for none
    std::string codes;
    std::string code_names;
  };
  const Case cases[] = {
      {"only the model's profiles", "", "CAP_MATCHING_MODE_CODES (281): 8 entries: " + modes,
       "CAP_MATCHING_MODE_NAMES (282): 8 entries: " + names},
      {"a profile registered through the colour-matching page",
       std::string(kUserQualitySheet) + "select 12320 2\nclick 3894\nclick 2823\ntype \"Office proof\"\nclick 2826\nfile " +
           kProfileFile + "\nok\nok\nok\n",
       "CAP_MATCHING_MODE_CODES (281): 9 entries: " + modes + ", 203 \"Office proof\"",
       "CAP_MATCHING_MODE_NAMES (282): 9 entries: " + names + ", \"Office proof\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.script.empty()) {
      const ProgramRun sheet = Sheet("P", "--document", c.script);
      ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    }
    const ProgramRun caps = Api("P caps CAP_MATCHING_MODE_CODES caps CAP_MATCHING_MODE_NAMES");
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    EXPECT_TRUE(HasLine(caps.output, c.codes)) << caps.output;
    EXPECT_TRUE(HasLine(caps.output, c.code_names)) << caps.output;
  }
}

// A value of each kind on the quality pages: the colour balance's edit,
// scroll bar and step button, the print-quality page's toner-save box and the
// density dialog its button opens, whose edits keep the printer's range.
TEST_F(QualitySheetRuns, EachKindOfControlStoresItsValue) {
  AddCheckedPrinter();
  const std::string balance = std::string(kUserQualitySheet) + "select 12320 1\n";
  const std::vector<SheetStep> steps = {
      {"the brightness edit and the contrast scroll bar",
       balance + "click 2263\nkey End\nkey Shift+Home\ntype 12\nclick 2267\nkey Right\nkey Right\nkey Right\nok\nok\n",
       {"tdmBrightness: 0 -> 12", "tdmContrast: 0 -> 2"},
       {}},
      {"\"More colour\" steps the three colour balances by one",
       balance + "click 2503\nclick 2503\nok\nok\n",
       {"tdmColorBalanceR: 0 -> 2", "tdmColorBalanceG: 0 -> 2", "tdmColorBalanceB: 0 -> 2"},
       {}},
      {"a digit that takes the brightness past its range is refused as it is typed",
       balance + "click 2263\nkey End\nkey Shift+Home\ntype 99\nok\nok\n",
       {"tdmBrightness: 12 -> 9"},
       {}},
      {"the toner-save box and the density dialog",
       "select 12320 5\nclick 3560\nclick 3561\nclick 3031\nkey End\nkey Shift+Home\ntype 2\n"
       "click 3038\nkey Right\nok\nok\n",
       {"tdmFuncSelectTonerSave: 0 -> 1", "tdmTonerSave: 0 -> 1", "tdmTonerSaveDensityText: 0 -> 2",
        "tdmTonerSaveDensityImage: 0 -> 1"},
       {}},
  };
  RunSteps(steps);

  // Toner save reaches the printer.
  const std::vector<std::string> sets = PrintSets("P");
  EXPECT_NE(std::find(sets.begin(), sets.end(), "@PJL SET TONERSAVE = ON"), sets.end()) << Joined(sets);
}

// The user quality sheet's other-settings page opens the user's view of
// the font substitution table; a second open of the printing preferences
// shows no message.
TEST_F(QualitySheetRuns, OtherSettingsOpenTheUsersFontSubstitution) {
  AddCheckedPrinter();
  const std::string script = std::string(kUserQualitySheet) + "select 12320 3\nclick 3919\nselect 2385 0\nok\nok\nok\n";
  const ProgramRun run = Sheet("P", "--document", script);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "document sheet of \"P\": OK")) << run.output;
  EXPECT_TRUE(ChangedSettings(run.output).empty()) << run.output;
  const ProgramRun again = Sheet("P", "--document", "ok\n");
  EXPECT_FALSE(HasLine(again.output, "message box")) << again.output;
}

}  // namespace
}  // namespace tqdx::test
