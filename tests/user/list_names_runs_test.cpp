// User runs of the names a user gives stamps and custom paper sizes on the
// printing preferences of a fresh printer: a stamp dialog's OK with an
// empty name is refused with a message and stores nothing; a custom size
// whose name is emptied is named by its slot's own name alike in the store,
// the Basic page, DeviceCapabilities and the settings API; and the
// registration's OK leaves the active preset as it was when the paper did
// not change.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kNamesPrinter = "P1";
constexpr const char* kStampNameMessage = "message box \"P1\": \"Enter a name for the stamp.\" -> OK";

struct NameRun {
  const char* name;
  const char* script;                    // the document sheet's script
  std::vector<const char*> sheet_shows;  // text the sheet run prints
  std::vector<const char*> sheet_never;  // text it must not print
  std::vector<const char*> show_holds;   // text `show` holds afterwards
  std::vector<const char*> show_never;   // text `show` must not hold
};

void PrintTo(const NameRun& run, std::ostream* out) { *out << run.name; }

// Clears the custom size name field (2365) of the registration.
#define CLEAR_SIZE_NAME "click 2365\nkey End\nkey Shift+Home\nkey Delete\n"

const NameRun kNameRuns[] = {
    // A new text stamp accepted without a name: told, the dialog stays and
    // its Cancel stores nothing.
    {"NewTextStampWithoutName", "select 12320 2\nclick 2091\nok\nanswer OK\ncancel\nok\n", {kStampNameMessage}, {},
     {"Stamps: none"}, {"text stamp"}},
    // The same for an image stamp: the name is asked before the file.
    {"NewImageStampWithoutName", "select 12320 2\nclick 2092\nok\nanswer OK\ncancel\nok\n", {kStampNameMessage},
     {"The file cannot be used"}, {"Stamps: none"}, {}},
    // A named stamp keeps its name when an edit empties it.
    {"EditedStampKeepsItsName",
     "select 12320 2\nclick 2091\nclick 2310\ntype Draft\nok\n"
     "click 2090\nclick 2310\nkey End\nkey Shift+Home\nkey Delete\nok\nanswer OK\ncancel\nok\n",
     {kStampNameMessage}, {}, {"0  \"Draft\"  text stamp"}, {"0  \"\"  text stamp"}},
    // A custom size whose name is emptied takes its slot's name, and the
    // registration's OK leaves the preset in force.
    {"EmptiedSizeNameTakesTheSlotName", "select 12320 1\nclick 3439\n" CLEAR_SIZE_NAME "ok\nok\n", {},
     {"tdmPresetNo", "wdmFreeSizeName"}, {"0  \"Custom size 1\"  210.0 x 297.0 mm"}, {"0  \"\""}},
    // Opened and accepted without a change: nothing changes.
    {"UnchangedRegistrationKeepsThePreset", "select 12320 1\nclick 3439\nok\nok\n", {"settings changed: none"},
     {"tdmPresetNo"}, {"0  \"Custom size 1\""}, {}},
    // A renamed size (another entry chosen after it): only its name changes.
    {"RenamedSizeKeepsThePreset",
     "select 12320 1\nclick 3439\n" CLEAR_SIZE_NAME "type Photo\nselect 2364 3\nok\nok\n",
     {"settings changed: none", "wdmFreeSizeName: \"Custom size 1\" -> \"Photo\""}, {"tdmPresetNo"},
     {"0  \"Photo\"  210.0 x 297.0 mm"}, {}},
};

class ListNamesRunsTest : public UserRunTest, public ::testing::WithParamInterface<NameRun> {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kNamesPrinter, false);
    if (HasFatalFailure()) return;
    // A fresh printer's first sheet asks once to check its options.
    const ProgramRun first = Sheet(kNamesPrinter, "--printer", "answer OK\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
  }
};

TEST_P(ListNamesRunsTest, SheetAndStoreAgree) {
  const NameRun& run = GetParam();
  const ProgramRun sheet = Sheet(kNamesPrinter, "--document", run.script);
  ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
  for (const char* text : run.sheet_shows) EXPECT_NE(sheet.output.find(text), std::string::npos) << text << "\n" << sheet.output;
  for (const char* text : run.sheet_never) EXPECT_EQ(sheet.output.find(text), std::string::npos) << text << "\n" << sheet.output;
  const std::string show = Host("show " + Quoted(kNamesPrinter)).output;
  for (const char* text : run.show_holds) EXPECT_NE(show.find(text), std::string::npos) << text << "\n" << show;
  for (const char* text : run.show_never) EXPECT_EQ(show.find(text), std::string::npos) << text << "\n" << show;
}

INSTANTIATE_TEST_SUITE_P(Runs, ListNamesRunsTest, ::testing::ValuesIn(kNameRuns),
                         [](const ::testing::TestParamInfo<NameRun>& info) { return std::string(info.param.name); });

// The emptied name reads the same wherever a program asks for the paper
// names: the Basic page's list, DC_PAPERS and the settings API.
TEST_F(ListNamesRunsTest, EmptiedSizeNameAgreesEverywhere) {
  const ProgramRun sheet = Sheet(kNamesPrinter, "--document",
                                 "select 12320 1\nclick 3439\n" CLEAR_SIZE_NAME "ok\ntexts\nok\n");
  ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
  EXPECT_NE(sheet.output.find("    entry \"Custom size 1\"\n"), std::string::npos) << sheet.output;

  const ProgramRun capabilities = Host("capabilities " + Quoted(kNamesPrinter));
  EXPECT_NE(capabilities.output.find("384  \"Custom size 1\""), std::string::npos) << capabilities.output;

  const ProgramRun api = Api(Quoted(kNamesPrinter) + " caps CAP_PAPER_NAMES");
  ASSERT_EQ(api.exit_code, 0) << api.output;
  const std::vector<std::string> names = CapabilityNames(api.output, "CAP_PAPER_NAMES");
  ASSERT_FALSE(names.empty()) << api.output;
  EXPECT_EQ(std::count(names.begin(), names.end(), std::string()), 0) << api.output;
  EXPECT_EQ(std::count(names.begin(), names.end(), std::string("Custom size 1")), 1) << api.output;
}

}  // namespace
}  // namespace tqdx::test
