// User runs of the settings summaries: settings changed on the shipped
// sheets, then the summary opened as a user opens it (the presets'
// maintenance dialog of the printing preferences, the limitation status of
// the printer properties) and read as the control shows it. The lists name
// most settings by the control that shows them; each line must show the
// chosen value's label, not 0. The limitation status lists the locked
// settings alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

class SummaryRunsTest : public OfficePrinterRunTest {
 protected:
  static bool Shows(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& shown : lines) {
      if (shown == line) return true;
    }
    return false;
  }
};

struct SummaryCase {
  const char* what;
  const char* steps;                     // changes on the sheet before the summary opens
  std::vector<const char*> lines;        // lines the summary must show
  std::vector<const char*> never = {};   // lines it must not show
};

// The presets' maintenance dialog (button 2002 of the presets page)
// summarises the printing preferences as they stand.
TEST_F(SummaryRunsTest, TheMaintenanceSummaryShowsTheChosenValues) {
  const SummaryCase cases[] = {
      {"as installed", "",
       {"Paper source: Auto select", "Media type: Auto (printer selects)", "N-up: Off", "Stamp: Off",
        "Anti-copy pattern: Off"},
       // The text stamp's lines belong to a stamp that is on.
       {"Density: 50", "Size: 48", "Font style: Regular"}},
      {"a tray and its media type are chosen", "select 2007 1\nselect 2009 8\n",
       {"Paper source: Tray 1", "Media type: Thick paper"}},
      {"N-up is switched on with four pages a sheet", "select 12320 2\nclick 2082\nselect 2083 1\n",
       {"N-up: On", "Pages per sheet: 4 pages per sheet"}},
      {"the anti-copy pattern is switched on", "select 12320 2\nclick 2928\nok\n",
       {"Anti-copy pattern: On", "Text size: 36", "Text angle: 45", "Line spacing: 70"}},
      // The text stamp's lines carry the stamp's own labels, not the names
      // of the output-size choices.
      {"a text stamp of the user's own is switched on",
       "select 12320 2\nclick 2091\nclick 2310\ntype DRAFT\nclick 2312\ntype DRAFT\nok\nclick 2088\n",
       {"Stamp: On", "Stamp text: DRAFT", "Font: Arial", "Density: 50", "Size: 48"}},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartAgain();
    const ProgramRun run = Document(std::string(c.steps) + "select 12320 0\nclick 2002\ntext 2148\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::vector<std::string> lines = ControlTextLines(run.output, 2148);
    ASSERT_FALSE(lines.empty()) << run.output;
    for (const char* line : c.lines) EXPECT_TRUE(Shows(lines, line)) << line << "\n" << run.output;
    for (const char* line : c.never) EXPECT_FALSE(Shows(lines, line)) << line << "\n" << run.output;
  }
}

// The limitation status (Advanced tab, Limitation..., Status...) lists the
// settings locked, each with the value its lock holds, as the limitation
// page's boxes stand: nothing else of the printer's settings. The main
// job's administrator script stores the media-type lock, which a later
// open lists; the German sheets list it in German.
TEST_F(SummaryRunsTest, TheLimitationStatusListsOnlyTheLockedSettings) {
  const SummaryCase cases[] = {
      {"nothing locked", "", {"No setting is locked."}, {"Media type: Auto (printer selects)", "Copies: 1"}},
      {"paper source, media type and N-up locked on the page", "click 3141\nclick 3145\nclick 3149\n",
       {"Paper source: Auto select", "Media type: Auto (printer selects)", "N-up: 2 pages per sheet"},
       {"Document size: Letter", "Copies: 1", "Toner save: Off", "Print type: Normal print", "No setting is locked."}},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Device(std::string("select 12320 3\nclick 4315\n") + c.steps + "click 3157\ntext 3164\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::vector<std::string> lines = ControlTextLines(run.output, 3164);
    for (const char* line : c.lines) EXPECT_TRUE(Shows(lines, line)) << line << "\n" << run.output;
    for (const char* line : c.never) EXPECT_FALSE(Shows(lines, line)) << line << "\n" << run.output;
  }
  const ProgramRun lock = Host("sheet " + Quoted(kOfficePrinter) + " --printer --script " +
                               Quoted(Shipped("data/scripts/lock_sheet.script")));
  ASSERT_EQ(lock.exit_code, 0) << lock.output;
  for (const auto& [install, line] : {std::pair<const char*, const char*>{"", "Media type: Auto (printer selects)"},
                                      {"install-driver --language gm", "Medientyp: Auto (Drucker wählt)"}}) {
    if (*install != 0) ASSERT_EQ(Host(install).exit_code, 0);
    const ProgramRun run = Device("select 12320 3\nclick 4315\nclick 3157\ntext 3164\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(ControlTextLines(run.output, 3164), std::vector<std::string>{line}) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
