// User runs of the Print quality page's list of user quality sets: it
// offers the sets the printer has stored and no empty slot, and its save
// button stores a first set on a printer that has none, which the list
// then offers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

// The entries the "texts" step printed for the quality list (control 2134).
std::vector<std::string> QualityEntries(const std::string& output) {
  std::vector<std::string> entries;
  std::istringstream lines(output);
  bool in_list = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  control ", 0) == 0) {
      in_list = line.rfind("  control 2134 list", 0) == 0;
      continue;
    }
    if (in_list && line.rfind("    entry ", 0) == 0) entries.push_back(line.substr(10));
  }
  return entries;
}

constexpr const char* kShowList = "select 12320 5\ntexts\ncancel\n";
// The save button (2136) opens the save dialog, whose name field (2455)
// takes the set's name; its OK saves into the slot it shows, then OK of
// the sheet.
constexpr const char* kSaveFirst =
    "select 12320 5\nclick 2136\nclick 2455\nkey End\nkey Shift+Home\ntype Everyday\nok\nok\n";

struct QualityListCase {
  const char* what;
  bool sample_ini;                       // the sample installer ini gives the main job's printer three sets
  const char* before;                    // a sheet script run first, or null
  std::vector<std::string> entries;      // the list's entries afterwards
};

const QualityListCase kQualityListCases[] = {
    {"a printer without sets lists none", false, nullptr, {}},
    {"the first set saved is listed", false, kSaveFirst, {"\"Everyday\" (drawn, data 135)"}},
    {"the sample installer's three sets are listed, no empty slot after them",
     true,
     nullptr,
     {"\"Office documents\" (drawn, data 135)", "\"Presentations\" (drawn, data 136)",
      "\"Photographs\" (drawn, data 137)"}},
};

using QualitySetListRuns = UserRunTest;

TEST_F(QualitySetListRuns, ListsTheStoredSetsOnly) {
  const std::string printer = "TQDX Office 1";
  bool first = true;
  for (const QualityListCase& c : kQualityListCases) {
    SCOPED_TRACE(c.what);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    AddPrinter(printer, c.sample_ini);
    ASSERT_FALSE(HasFatalFailure());
    // The device sheet's first opening asks once to check the options.
    const ProgramRun asked = Sheet(printer, "--printer", "dismiss\ncancel\n", "first.script");
    ASSERT_EQ(asked.exit_code, 0) << asked.output;
    if (c.before != nullptr) {
      const ProgramRun before = Sheet(printer, "--document", c.before, "before.script");
      ASSERT_EQ(before.exit_code, 0) << before.output;
      EXPECT_TRUE(HasLine(before.output, "document sheet of \"" + printer + "\": OK")) << before.output;
    }
    const ProgramRun shown = Sheet(printer, "--document", kShowList);
    ASSERT_EQ(shown.exit_code, 0) << shown.output;
    EXPECT_EQ(QualityEntries(shown.output), c.entries) << shown.output;
  }
}

// The sample site's quality sets serve both models and hold a colour-
// matching mode ("Photographs" holds mode 3), which the monochrome model
// does not offer. Applied on its sheet and saved again (the shipped
// quality-set script), the printer's settings keep no mode and the set it
// saved holds the model's own "no colour matching"; applied through the
// settings API, the mode reads 0 as well.
TEST_F(QualitySetListRuns, TheMonochromeModelKeepsNoColourMatchingModeFromASet) {
  constexpr char kOfficePrinter[] = "TQDX Office 1";
  AddPrinter(kOfficePrinter);
  if (HasFatalFailure()) return;
  const ProgramRun saved =
      Host("sheet " + Quoted(kOfficePrinter) + " --document --script " + Quoted(Shipped("data/scripts/profile_sheet.script")));
  ASSERT_EQ(saved.exit_code, 0) << saved.output;
  EXPECT_TRUE(HasLine(saved.output, "settings ini [TQDX Office 1] QualityList2Name: \"Photographs\" -> \"Proof\""))
      << saved.output;
  EXPECT_FALSE(HasLine(saved.output, "tdmColorMatchingMode:")) << saved.output;

  // The set's file keeps the printer's section first, then the sample
  // site's language sections it was made from.
  const std::string file = ReadText(root() + "/c/_tqdx/TQDXQS3.qsr");
  const std::string section = file.substr(0, file.find("\n["));
  EXPECT_NE(section.find("tdmColorMatchingMode=0"), std::string::npos) << file;

  const ProgramRun api = Api(Quoted(kOfficePrinter) +
                             " set UserMacro use_user_macro=1 user_print_macro=34 get ColorMatchingMode");
  ASSERT_EQ(api.exit_code, 0) << api.output;
  EXPECT_TRUE(HasLine(api.output, "ColorMatchingMode: version 1, value 0,")) << api.output;
}

}  // namespace
}  // namespace tqdx::test
