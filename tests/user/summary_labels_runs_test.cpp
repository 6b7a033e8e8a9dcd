// User runs of the settings summaries in both user-interface languages: on
// a printer with its duplex unit and finisher ticked, a user chooses a
// stamp, N-up, duplex, a front cover on thick paper, toner save and
// staples, then opens the Utility page's settings summary and the presets'
// maintenance summary. Each line must be the label of the language module
// followed by the chosen value's text, never a bare 0 where the model
// has the setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kPrinter = "TQDX Office 1";

// The device sheet: the option list (2164) ticks the duplex unit (entry 2)
// and the finisher (entry 4).
constexpr const char* kInstallOptions = "select 2164 2\nselect 2164 4\nok\n";

// The printing preferences. Edit page (tab 2): a new text stamp (2091) and
// the stamp box (2088), N-up
// (2082) with four pages a sheet (2083), two-sided printing (2087).
// Print quality (tab 5): toner save (3560). Finishing (tab 3): staples
// (2099, 2100), then "Covers and Slip Sheets" (3519) with the front-cover
// box (2071) on thick paper (2861). Utility (tab 7): "Settings
// summary..." (4340) shows list 2248; its OK closes it. Presets (tab 0):
// the maintenance dialog (2002) shows list 2148.
constexpr const char* kChooseAndSummarise =
    "select 12320 2\nclick 2091\nclick 2310\ntype DRAFT\nclick 2312\ntype DRAFT\nok\n"
    "click 2088\nclick 2082\nselect 2083 1\nselect 2087 2\n"
    "select 12320 5\nclick 3560\n"
    "select 12320 3\nclick 2099\nselect 2100 1\nclick 3519\nclick 2071\nselect 2861 1\nok\nok\n"
    "select 12320 7\nclick 4340\ntext 2248\nok\n"
    "select 12320 0\nclick 2002\ntext 2148\n";

struct SummaryLanguageCase {
  const char* language;                     // the install-driver language, "" for English
  std::vector<std::string> status;          // lines the Utility page's summary (2248) shows
  std::vector<std::string> maintenance;     // lines the maintenance summary (2148) shows
};

const SummaryLanguageCase kLanguages[] = {
    {"",
     {"Resolution: 600 dpi", "Toner save: On"},
     {"Cover: On", "Media type: Thick paper", "N-up: On", "Pages per sheet: 4 pages per sheet",
      "Duplex: Two-sided, bound on the right", "Stamp: On"}},
    {"gm",
     {"Auflösung: 600 dpi", "Tonersparmodus: Ein"},
     {"Deckblatt: Ein", "Medientyp: Dickes Papier", "Mehrseitendruck: Ein", "Seiten pro Blatt: 4 Seiten pro Blatt",
      "Duplex: Beidseitig, rechts gebunden", "Stempel: Ein"}},
};

// Lines that read a setting this model has as a bare 0 (or left it off).
const char* const kNeverShown[] = {"Cover: 0", "Duplex: 0", "Toner save: 0", "Deckblatt: 0", "Tonersparmodus: 0"};

class SummaryLabelRuns : public UserRunTest {
 protected:
  // A fresh machine with the driver in the language and the main job's
  // printer on it.
  void Install(const std::string& language) {
    ASSERT_EQ(SetUpHost("init").exit_code, 0);
    const ProgramRun install = Host(language.empty() ? "install-driver" : "install-driver --language " + language);
    ASSERT_EQ(install.exit_code, 0) << install.output;
    const ProgramRun add = Host("add-printer " + Quoted(kPrinter) + " --install-ini " +
                                Quoted(Shipped("data/samples/install/TQDX.ini")));
    ASSERT_EQ(add.exit_code, 0) << add.output;
  }

  static void ExpectShown(const std::vector<std::string>& shown, const std::vector<std::string>& expected,
                          const std::string& output) {
    ASSERT_FALSE(shown.empty()) << output;
    for (const std::string& line : expected) {
      EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << line << "\n" << output;
    }
    for (const char* line : kNeverShown) {
      EXPECT_EQ(std::find(shown.begin(), shown.end(), line), shown.end()) << line << "\n" << output;
    }
  }
};

TEST_F(SummaryLabelRuns, SummariesShowTheChosenSettingsInTheDriversLanguage) {
  for (const SummaryLanguageCase& c : kLanguages) {
    SCOPED_TRACE(*c.language != '\0' ? c.language : "us");
    TearDown();
    SetUp();
    Install(c.language);
    const ProgramRun device = Sheet(kPrinter, "--printer", kInstallOptions, "options.script");
    ASSERT_EQ(device.exit_code, 0) << device.output;
    const ProgramRun run = Sheet(kPrinter, "--document", kChooseAndSummarise);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ExpectShown(ControlTextLines(run.output, 2248), c.status, run.output);
    ExpectShown(ControlTextLines(run.output, 2148), c.maintenance, run.output);
  }
}

}  // namespace
}  // namespace tqdx::test
