// User runs of the texts a user reads in the sheets' message boxes and
// dialogs, in English and in German (the driver installed with
// --language gm): the warning that a setting file does not match the
// administrator's locks names the file, and the switches of the hidden
// functions are labelled; a printer follows the driver into German with
// its presets. Each language runs on a fresh machine root with the main
// job's printer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kPrinter = "TQDX Office 1";

struct Language {
  const char* name;
  const char* install;  // the install-driver arguments
  // The lock warning, with the setting file's path in the host's quoting.
  const char* lock_warning;
  // The hidden functions' three switches: keep the job files, keep the
  // print data, limit the disk use.
  std::vector<const char*> switches;
};

const Language kLanguages[] = {
    {"English", "install-driver",
     "The setting file C:\\\\_tqdx\\\\recycled.qst does not match the settings your administrator has locked, so it "
     "was not loaded.",
     {"control 3091 check \"Keep the &job files\"", "control 3092 check \"Keep the &print data\"",
      "control 3093 check \"&Limit disk use...\""}},
    {"German", "install-driver --language gm",
     "Die Einstellungsdatei C:\\\\_tqdx\\\\recycled.qst passt nicht zu den Einstellungen, die Ihr Administrator "
     "gesperrt hat, und wurde daher nicht geladen.",
     {"control 3091 check \"&Auftragsdateien behalten\"", "control 3092 check \"&Druckdaten behalten\"",
      "control 3093 check \"&Plattennutzung begrenzen...\""}},
};

class TextsRuns : public UserRunTest {
 protected:
  void AddPrinterIn(const Language& language) {
    ASSERT_EQ(SetUpHost("init").exit_code, 0);
    const ProgramRun install = Host(language.install);
    ASSERT_EQ(install.exit_code, 0) << install.output;
    const ProgramRun add =
        Host("add-printer " + Quoted(kPrinter) + " --install-ini " + Quoted(Shipped("data/samples/install/TQDX.ini")));
    ASSERT_EQ(add.exit_code, 0) << add.output;
  }
  void StartAgain() {
    TearDown();
    SetUp();
  }
};

// A setting file saved with recycled paper (Basic page, media list 2064
// entry 2; Others page, save button 3241) no longer loads once the
// administrator locks the media type (the device sheet's setting
// limitation): the Others page's load button (3242) warns, naming the
// file, and keeps the settings.
TEST_F(TextsRuns, TheLockWarningNamesTheSettingFileItRefuses) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    AddPrinterIn(language);
    const ProgramRun save = Sheet(kPrinter, "--document",
                                  "select 12320 1\nselect 2064 2\nselect 12320 4\nclick 3241\n"
                                  "file \"C:\\\\_tqdx\\\\recycled.qst\"\ncancel\n");
    ASSERT_EQ(save.exit_code, 0) << save.output;
    const ProgramRun lock = Sheet(kPrinter, "--printer", ReadFile(Shipped("data/scripts/lock_sheet.script")));
    ASSERT_EQ(lock.exit_code, 0) << lock.output;
    const ProgramRun load = Sheet(kPrinter, "--document",
                                  "select 12320 4\nclick 3242\nfile \"C:\\\\_tqdx\\\\recycled.qst\"\nanswer OK\n"
                                  "cancel\n");
    ASSERT_EQ(load.exit_code, 0) << load.output;
    // The driver's boxes are captioned with the printer's own name.
    EXPECT_TRUE(HasLine(load.output, "message box \"" + std::string(kPrinter) + "\": \"" +
                                         language.lock_warning + "\" -> OK"))
        << load.output;
    StartAgain();
  }
}

// The hidden functions (Others page, version button 2112, then the
// version icon 3085 double-clicked with the right button and Ctrl+Shift):
// each of the three switches below the list says what it does.
TEST_F(TextsRuns, TheHiddenFunctionsSwitchesAreLabelled) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.name);
    AddPrinterIn(language);
    const ProgramRun run = Sheet(kPrinter, "--document",
                                 "select 12320 4\nclick 2112\nrdoubleclick 3085 Ctrl+Shift\ntexts\ndismiss\n"
                                 "dismiss\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const char* line : language.switches) EXPECT_TRUE(HasLine(run.output, line)) << run.output;
    StartAgain();
  }
}

// A printer added while the driver speaks English follows the driver when
// it is installed again in German: the sheet speaks German, and the preset
// saved in English (the Edit page's copy guard, confirmed in its dialog
// and saved with the page's save button 2080) is still listed, still
// applied and loads again when picked after another preset, with no
// refusal of its setting file; the custom sizes kept for English are there
// for German too.
TEST_F(TextsRuns, AnUpgradedPrinterFollowsTheDriversLanguageAndKeepsItsPresets) {
  AddPrinterIn(kLanguages[0]);
  const ProgramRun save = Sheet(kPrinter, "--document",
                                "select 12320 2\nclick 2928\nok\nclick 2080\nclick 2452\nkey End\nkey Shift+Home\n"
                                "type Guarded\nok\nok\n");
  ASSERT_EQ(save.exit_code, 0) << save.output;
  ASSERT_TRUE(HasLine(save.output, "document sheet of", ": OK")) << save.output;

  const ProgramRun upgrade = Host(kLanguages[1].install);
  ASSERT_EQ(upgrade.exit_code, 0) << upgrade.output;
  const ProgramRun opened = Sheet(kPrinter, "--document", "select 12320 2\ntexts\ncancel\n");
  ASSERT_EQ(opened.exit_code, 0) << opened.output;
  // The printer holds no stamp: the switch is greyed, in German.
  EXPECT_TRUE(HasLine(opened.output, "control 2088 check greyed \"Stempel/Überlagerung\"")) << opened.output;
  EXPECT_TRUE(HasLine(opened.output, "control 2078 combo \"Guarded\"")) << opened.output;
  EXPECT_TRUE(HasLine(opened.output, "control 2928 check ticked")) << opened.output;
  EXPECT_EQ(opened.output.find("message box"), std::string::npos) << opened.output;

  const ProgramRun picked =
      Sheet(kPrinter, "--document", "select 12320 2\nselect 2078 0\nselect 2078 2\ntexts\nok\n");
  ASSERT_EQ(picked.exit_code, 0) << picked.output;
  EXPECT_TRUE(HasLine(picked.output, "document sheet of", ": OK")) << picked.output;
  EXPECT_TRUE(HasLine(picked.output, "control 2928 check ticked \"Kopierschutzmuster\"")) << picked.output;
  EXPECT_EQ(picked.output.find("message box"), std::string::npos) << picked.output;

  const ProgramRun shown = Host("show " + Quoted(kPrinter));
  EXPECT_TRUE(HasLine(shown.output, "Custom paper sizes (10, language \"gm\")")) << shown.output;
  EXPECT_TRUE(HasLine(shown.output, "HelpFileName", "\"TQDXGM.CHM\"")) << shown.output;
}

}  // namespace
}  // namespace tqdx::test
