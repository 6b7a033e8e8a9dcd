// User runs of the Utility page of the printing preferences on the shipped
// layouts and model: its job-notice boxes, which the computer's
// print-notification component offers, its preview box, which the preview
// utility offers, and its two buttons, which open the settings summary and
// the settings overview. Each run is a sheet script given to the host on a
// fresh printer; what OK stored is read back through the settings API's
// client, as an outside caller reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

// The Utility page is tab 7 of the sheet's tabs (control 12320). Its boxes:
// 4337 the job-complete notice, 4338 the error notice, 4339 the preview;
// its buttons: 4340 the settings summary (list 2248), 4341 the settings
// overview (tree 2490).
constexpr const char* kUtilityPage = "select 12320 7\n";

// A value of the machine's registry (HKEY_LOCAL_MACHINE) set before the run.
struct MachineValue {
  const char16_t* key;
  const char16_t* name;
  DWORD value;
};

// The print-notification component reports that the printer supports
// neither notice.
const MachineValue kNoNotices = {u"SOFTWARE\\TQDX StandIn\\ZXPNInf", u"Capabilities", 0};
// The preview utility's install mark.
const MachineValue kPreviewUtility = {u"Software\\ORVEX\\Quillbend\\Preview", u"VERSION", 1};

struct StatusRunCase {
  const char* what;
  std::vector<MachineValue> machine;
  std::string script;
  std::vector<std::string> lines;   // lines the sheet's output holds (their start)
  std::vector<std::string> absent;  // lines it must not hold (their start)
  std::string api;                  // settings API client steps run afterwards, or empty
  std::vector<std::string> read;    // lines the client prints
};

const StatusRunCase kStatusRuns[] = {
    {"the page offers both notices, which the component supports, and hides the preview without its utility",
     {},
     std::string(kUtilityPage) + "controls\ncancel\n",
     {"control 4337 check", "control 4338 check", "control 4340 push", "control 4341 push"},
     {"control 4339 "},
     "",
     {}},
    {"ticking both notices stores them, and the settings API reads them and offers them",
     {},
     std::string(kUtilityPage) + "click 4337\nclick 4338\nok\n",
     {"document sheet of \"TQDX Office 1\": OK", "tdmFunc2SelectJobComplete: 0 -> 1",
      "tdmFunc2SelectJobErr: 0 -> 1"},
     {},
     "get JobCompleteNotice get JobErrorNotice caps CAP_JOB_COMPLETE_NOTICE",
     {"JobCompleteNotice: version 1, value 1", "JobErrorNotice: version 1, value 1",
      "CAP_JOB_COMPLETE_NOTICE (80): 1"}},
    {"a printer without notices has both boxes greyed",
     {kNoNotices},
     std::string(kUtilityPage) + "controls\ncancel\n",
     {"control 4340 push"},
     {"control 4337 ", "control 4338 "},
     "",
     {}},
    {"with the preview utility installed the preview box is live and OK stores it",
     {kPreviewUtility},
     std::string(kUtilityPage) + "click 4339\nok\n",
     {"document sheet of \"TQDX Office 1\": OK", "tdmPreviewPrint: 0 -> 1"},
     {},
     "",
     {}},
    // The colour balance lines are a colour model's: this monochrome
    // printer's summary has none.
    {"the summary button shows the print-quality settings line by line and changes nothing",
     {},
     std::string(kUtilityPage) + "click 4340\ntext 2248\nok\nok\n",
     {"text of control 2248:", "Resolution: ", "Toner save: ", "document sheet of \"TQDX Office 1\": OK",
      "settings changed: none"},
     {"Colour balance", "Brightness: "},
     "",
     {}},
    {"the overview button shows the tree of every page and changes nothing",
     {},
     std::string(kUtilityPage) + "click 4341\ncontrols\nok\nok\n",
     {"control 2490 tree ", "document sheet of \"TQDX Office 1\": OK", "settings changed: none"},
     {"control 2490 tree 0"},
     "",
     {}},
    // The quality list's choice reads as the name the set was stored under;
    // the sort dialog is no tab of the sheet and is not listed.
    {"the overview names the chosen quality set and lists no dialog",
     {},
     std::string(kUtilityPage) + "click 4341\ntexts\ndismiss\ncancel\n",
     {"entry   \"Quality sets: Office documents\""},
     {"entry   \"Quality sets: User quality", "entry \"Sort\"", "entry   \"Collate copies: Off\""},
     "",
     {}},
};

class StatusSheetRuns : public OfficePrinterRunTest {
 protected:
  static void SetMachineValue(const MachineValue& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, value.key, &key), ERROR_SUCCESS);
    const LONG result =
        RegSetValueExW(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.value), sizeof(DWORD));
    RegCloseKey(key);
    ASSERT_EQ(result, ERROR_SUCCESS);
  }
};

TEST_F(StatusSheetRuns, UtilityPageStoresAndShowsWhatTheUserChose) {
  for (const StatusRunCase& c : kStatusRuns) {
    SCOPED_TRACE(c.what);
    for (const MachineValue& value : c.machine) SetMachineValue(value);
    const ProgramRun run = Document(c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
    for (const std::string& line : c.absent) EXPECT_FALSE(HasLine(run.output, line)) << line << "\n" << run.output;
    if (!c.api.empty()) {
      const ProgramRun read = Api(Quoted(kOfficePrinter) + " " + c.api);
      ASSERT_EQ(read.exit_code, 0) << read.output;
      for (const std::string& line : c.read) EXPECT_TRUE(HasLine(read.output, line)) << line << "\n" << read.output;
    }
    StartAgain();
  }
}

// The settings overview names each page by its caption and each setting
// by the label a user reads beside it on that page, with the value the
// page shows, in the user interface's language: no description symbol,
// no row without a value, and the language's own colon. The printer
// follows the driver into German when it is installed again.
TEST_F(StatusSheetRuns, OverviewNamesEachSettingAsItsPageDoes) {
  struct Language {
    const char* install;  // host command run first, or empty
    std::vector<std::string> rows;
  };
  const Language languages[] = {
      {"",
       {"entry \"Basic\"", "entry   \"Paper size: Letter\"", "entry   \"Copies: 1\"",
        "entry   \"Preset: Two-sided\"", "entry   \"Media type: Auto (printer selects)\""}},
      {"install-driver --language gm",
       {"entry \"Grundeinstellungen\"", "entry   \"Papierformat: Letter\"", "entry   \"Kopien: 1\"",
        "entry   \"Voreinstellung: Two-sided\""}},
  };
  for (const Language& language : languages) {
    SCOPED_TRACE(language.rows.front());
    if (*language.install != 0) ASSERT_EQ(Host(language.install).exit_code, 0);
    const ProgramRun run = Document(std::string(kUtilityPage) + "click 4341\ntexts\nok\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const std::string& row : language.rows) EXPECT_TRUE(HasLine(run.output, row)) << row << "\n" << run.output;
    for (const char* never : {"ZKP_", "\"none\"", "\xEF\xBC\x9A", "PresetList"}) {
      EXPECT_EQ(run.output.find(never), std::string::npos) << never << "\n" << run.output;
    }
  }
}

// The overview lists the tabs of the sheet and the settings the printer's
// model shows on them: the monochrome printer prints in black and white
// and has no colour setting on its pages; neither model lists a dialog
// (the user quality, colour balance, colour matching, margin, folding and
// perfect-binding dialogs) nor the hidden functions, which only a hidden
// gesture opens.
TEST_F(StatusSheetRuns, OverviewListsOnlyWhatTheModelShows) {
  constexpr const char* kColourPrinter = "TQDX Colour 1";
  AddColourPrinterBeside(kColourPrinter);
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    const char* printer;
    std::vector<std::string> pages;   // captions listed
    std::vector<std::string> absent;  // captions and rows not listed
  };
  const Case cases[] = {
      {kOfficePrinter,
       {"Print quality", "Utility"},
       {"User quality", "Margins and Header/Footer", "Colour balance", "Colour matching", "Hidden Functions",
        "Folding", "Perfect binding", "   \"Saturation: ", "   \"Rendering intent: ", "   \"Print in: Colour\""}},
      {kColourPrinter,
       {"Print quality", "Utility"},
       {"User quality", "Colour balance", "Colour matching", "Hidden Functions", "   \"Print in: Black and white\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const ProgramRun run = Sheet(c.printer, "--document", std::string(kUtilityPage) + "click 4341\ntexts\nok\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const std::string& page : c.pages) {
      EXPECT_TRUE(HasLine(run.output, "entry \"" + page + "\"")) << page << "\n" << run.output;
    }
    for (const std::string& text : c.absent) {
      const std::string line = text.rfind("   ", 0) == 0 ? "entry" + text : "entry \"" + text + "\"";
      EXPECT_FALSE(HasLine(run.output, line)) << line << "\n" << run.output;
    }
  }
}

// Once a setting is changed the current settings are no preset: the
// preset lists select no entry, so the overview has no preset row, and
// never the text of a value that names no stored preset or quality set.
TEST_F(StatusSheetRuns, OverviewShowsNoPresetOnceASettingIsChanged) {
  const ProgramRun run = Document("select 12320 1\nclick 2014\nkey Backspace\ntype 2\n" + std::string(kUtilityPage) +
                                  "click 4341\ntexts\nok\ncancel\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "entry   \"Copies: 2\"")) << run.output;
  for (const char* never : {"\"Preset: ", "Custom size"}) {
    EXPECT_EQ(run.output.find(never), std::string::npos) << never << "\n" << run.output;
  }
  // The duplex box beside the page order never reads as a second page
  // order (this printer has no duplex unit, so its Edit tab hides the box).
  const size_t order = run.output.find("\"Page order: ");
  ASSERT_NE(order, std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("\"Page order: ", order + 1), std::string::npos) << run.output;
}

// The shipped script of the Utility page, as the main job runs it: the
// summary is shown and the job-complete notice stored.
TEST_F(StatusSheetRuns, ShippedScriptShowsTheSummary) {
  const ProgramRun run = Host("sheet " + Quoted(kOfficePrinter) + " --document --script " +
                              Quoted(Shipped("data/scripts/status_sheet.script")));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "text of control 2248:")) << run.output;
  EXPECT_TRUE(HasLine(run.output, "tdmFunc2SelectJobComplete: 0 -> 1")) << run.output;
}

}  // namespace
}  // namespace tqdx::test
