// User runs of the preset and quality-set dialogs: the printing
// preferences and the printer properties scripted on the shipped layouts
// and model for a printer added with the main job's installer ini (two
// presets, "Two-sided" and "Landscape copies", and three quality sets),
// checked by what the sheet reports, what `tqdxhost show` lists and what
// the settings ini and the setting files on the machine root hold.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kPrinter = "TQDX Office 1";

class PresetRunsTest : public OfficePrinterRunTest {
 protected:

  std::string Show() const {
    const ProgramRun show = Host(std::string("show ") + Quoted(kPrinter));
    EXPECT_EQ(show.exit_code, 0) << show.output;
    return show.output;
  }

  // A file of the data root C:\_tqdx on the machine root.
  std::string DataFile(const std::string& name) const { return root() + "/c/_tqdx/" + name; }

  // A printer that the installer ini gives no presets, past its first
  // opening (which asks once to check the installable options).
  void AddPrinterWithoutPresets(const char* name) {
    AddInstalledPrinter(name, true, "");
    ASSERT_FALSE(HasFatalFailure());
    const ProgramRun first = Sheet(name, "--printer", "answer OK\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
  }

  static constexpr const char* kUnusableFile =
      "The setting file cannot be used: it does not exist, or it was saved for another printer model, language or "
      "driver version.";
  std::string SettingsIni() const { return ReadText(DataFile("tqdxcfg.ini")); }

  // How many message boxes of the run showed the text.
  static int Boxes(const std::string& output, const std::string& text) {
    int count = 0;
    for (size_t at = 0; (at = output.find("\"" + text + "\" ->", at)) != std::string::npos; ++at) ++count;
    return count;
  }
  static bool AnyBox(const std::string& output) { return output.find("  message box ") != std::string::npos; }

  // The line `show` gives preset n, up to its file.
  static std::string PresetLine(int index, const std::string& name) {
    return std::to_string(index) + "  \"" + name + "\"";
  }

  // An ini key's value in a file's text, or "(absent)".
  static std::string Key(const std::string& text, const std::string& key) {
    const std::regex line("(^|\n)" + key + "=([^\r\n]*)");
    std::smatch match;
    return std::regex_search(text, match, line) ? match[2].str() : "(absent)";
  }

  static bool Changed(const std::string& output, const std::string& start) {
    for (const std::string& line : ChangedSettings(output)) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
};

// ---------------------------------------------------------------- a printer without presets

// A printer that the installer ini gives no presets: the Presets page's
// Default button and the maintenance dialog find no preset to apply and
// say nothing of a setting file; the sheet closes with OK as usual.
// The shipped preset "Landscape copies" (two collated copies) turns the
// sort switch on with its copies, so the printer that sorts (its device
// reports the hard disk) prints them collated; a printer that cannot sort
// takes the landscape copies uncollated, as the sort rules allow.
TEST_F(PresetRunsTest, TheLandscapeCopiesPresetCollatesOnAPrinterThatSorts) {
  struct Case {
    const char* what;
    bool device_sorts;
  };
  const Case cases[] = {{"a printer that cannot sort", false}, {"the printer that reported its hard disk", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.device_sorts) {
      ReportDevice(kPrinter);
      ASSERT_FALSE(HasFatalFailure());
    }
    const ProgramRun run = Document("select 2001 \"Landscape copies\"\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Changed(run.output, "dmOrientation: 1 (DMORIENTATION_PORTRAIT) -> 2 (DMORIENTATION_LANDSCAPE)"))
        << run.output;
    EXPECT_TRUE(Changed(run.output, "dmCopies: 1 -> 2")) << run.output;
    EXPECT_EQ(Changed(run.output, "dmCollate: 0 -> 1"), c.device_sorts) << run.output;
    const ProgramRun properties = Host(std::string("document-properties ") + Quoted(kPrinter));
    ASSERT_EQ(properties.exit_code, 0) << properties.output;
    EXPECT_TRUE(HasLine(properties.output, "copies ", " 2")) << properties.output;
    EXPECT_TRUE(HasLine(properties.output, "collate ", c.device_sorts ? " 1" : "0 (not set)")) << properties.output;
    // Back to the first preset for the next case.
    ASSERT_EQ(Document("select 2001 0\nok\n").exit_code, 0);
  }
}

TEST_F(PresetRunsTest, APrinterWithoutPresetsAppliesNoneAndWarnsOfNoFile) {
  constexpr const char* kBare = "TQDX Bare 1";
  AddPrinterWithoutPresets(kBare);
  ASSERT_FALSE(HasFatalFailure());
  const ProgramRun run =
      Sheet(kBare, "--document", "click 2034\nclick 2002\nclick 8\nselect 12320 1\nclick 2037\nclick 8\nok\n");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, std::string("document sheet of \"") + kBare + "\": OK")) << run.output;
  EXPECT_EQ(Boxes(run.output, kUnusableFile), 0) << run.output;
}

// The first preset saved on that printer is written whole: the next sheet
// opens with it chosen and no word of an unusable setting file (before, its
// file stayed empty and the next sheet could not open at all).
TEST_F(PresetRunsTest, TheFirstPresetOfAnEmptyListIsStoredAndTheNextSheetOpensWithIt) {
  constexpr const char* kBare = "TQDX Bare 2";
  AddPrinterWithoutPresets(kBare);
  ASSERT_FALSE(HasFatalFailure());
  const ProgramRun save =
      Sheet(kBare, "--document", "select 12320 1\nclick 2038\nclick 2452\ntype Mine\nok\nok\n");
  ASSERT_EQ(save.exit_code, 0) << save.output;
  const ProgramRun next = Sheet(kBare, "--document", "select 12320 1\ntexts\nok\n");
  EXPECT_EQ(next.exit_code, 0) << next.output;
  EXPECT_TRUE(HasLine(next.output, "control 2036 combo \"Mine\"")) << next.output;
  EXPECT_EQ(Boxes(next.output, kUnusableFile), 0) << next.output;
}

constexpr const char* kEmptyName = "Enter a name for the preset.";
constexpr const char* kRepeatedName = "Another preset already has this name. Enter a different name.";

// ---------------------------------------------------------------- maintenance

// Emptying the name of preset 1 in the maintenance dialog and leaving the
// field warns once; the field gets the focus back with its text selected,
// takes a new name, and Close keeps it.
TEST_F(PresetRunsTest, AnEmptiedPresetNameWarnsOnceAndTheFieldTakesANewName) {
  struct Case {
    const char* what;
    const char* leave;  // the step that takes the focus from the name field
  } cases[] = {
      {"Tab moves on to the comment field", "key Tab"},
      {"Close is pressed", "click 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Document(std::string("click 2002\nselect 2139 1\nclick 2145\nkey End\nkey Shift+Home\n"
                                                "key Delete\n") +
                                    c.leave + "\nanswer OK\ntype Renamed\nclick 8\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(Boxes(run.output, kEmptyName), 1) << run.output;
    const std::string show = Show();
    EXPECT_TRUE(HasLine(show, PresetLine(1, "Renamed"))) << show;
    EXPECT_TRUE(HasLine(show, PresetLine(0, "Two-sided"))) << show;
    // The next case starts from the sample's names again.
    ASSERT_EQ(Document("click 2002\nselect 2139 1\nclick 2145\nkey End\nkey Shift+Home\ntype \"Landscape copies\"\n"
                       "click 8\nok\n")
                  .exit_code,
              0);
  }
}

// Close refuses to end the maintenance while two presets share a name: the
// user is told once, and the second name is typed over.
TEST_F(PresetRunsTest, CloseKeepsTheMaintenanceOpenWhileTwoPresetsShareAName) {
  struct Case {
    const char* what;
    const char* name;   // typed for preset 1
    const char* after;  // the steps after Close
    int warnings;
    const char* stored;
  } cases[] = {
      {"the first preset's name", "Two-sided", "answer OK\ntype \"Landscape two\"\nclick 8\n", 1, "Landscape two"},
      {"a name of its own", "Fresh", "", 0, "Fresh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Document(std::string("click 2002\nselect 2139 1\nclick 2145\nkey End\nkey Shift+Home\n") +
                                    "type \"" + c.name + "\"\nclick 8\n" + c.after + "ok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(Boxes(run.output, kRepeatedName), c.warnings) << run.output;
    const std::string show = Show();
    EXPECT_TRUE(HasLine(show, "Presets (2)")) << show;
    EXPECT_TRUE(HasLine(show, PresetLine(0, "Two-sided"))) << show;
    EXPECT_TRUE(HasLine(show, PresetLine(1, c.stored))) << show;
  }
}

// A preset deleted in the maintenance dialog is taken off the printer's
// list at once, as every change of the list is: neither the dialog's
// Cancel nor the sheet's undoes it, and the cancelled sheet names the
// keys it emptied among its stored values. Only the question answered
// with Cancel keeps the preset. The preset's setting file stays on disk.
TEST_F(PresetRunsTest, ADeletedPresetIsTakenOffTheListAtOnce) {
  struct Case {
    const char* what;
    const char* answer;  // to the question of the delete button
    const char* close;   // the maintenance dialog's button, then the sheet's
    const char* result;
    bool deleted;
  } cases[] = {
      {"closed, then the sheet's OK", "OK", "click 8\nok\n", "OK", true},
      {"closed, then the sheet's Cancel", "OK", "click 8\ncancel\n", "Cancel", true},
      {"the dialog's Cancel, then the sheet's Cancel", "OK", "click 2\ncancel\n", "Cancel", true},
      {"the question answered with Cancel", "Cancel", "click 8\ncancel\n", "Cancel", false},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) StartAgain();
    first = false;
    ASSERT_FALSE(HasFatalFailure());
    const ProgramRun run = Document(std::string("click 2002\nselect 2139 1\nclick 2140\nanswer ") + c.answer + "\n" +
                                    c.close);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, std::string("document sheet of \"") + kPrinter + "\": " + c.result)) << run.output;
    const std::string show = Show();
    EXPECT_TRUE(HasLine(show, c.deleted ? "Presets (1)" : "Presets (2)")) << show;
    EXPECT_TRUE(HasLine(show, PresetLine(0, "Two-sided"))) << show;
    EXPECT_EQ(HasLine(show, PresetLine(1, "Landscape copies")), !c.deleted) << show;
    const std::string ini = SettingsIni();
    EXPECT_EQ(Key(ini, "Count"), c.deleted ? "1" : "2") << ini;
    EXPECT_EQ(Key(ini, "PresetList1Name"), c.deleted ? "" : "Landscape copies") << ini;
    EXPECT_EQ(HasLine(run.output, "settings ini [TQDX Office 1] Count: \"2\" -> \"1\""), c.deleted) << run.output;
    EXPECT_FALSE(ReadFile(DataFile("TQDXPRE2.qsr")).empty());
  }
}

// ---------------------------------------------------------------- the preset pages' sheet

// "Overwrite this preset" after a change on the Edit page saves the change
// into the chosen preset, in a file of its own, under its name (or the one
// typed into the page's name field); no new preset is made.
TEST_F(PresetRunsTest, OverwriteSavesTheChangeIntoTheChosenPreset) {
  struct Case {
    const char* what;
    const char* rename;  // steps on the Edit page's name field
    const char* name;
  } cases[] = {
      {"its own name", "", "Landscape copies"},
      {"a name typed on the Edit page", "click 2389\nkey End\nkey Shift+Home\ntype \"Landscape N-up\"\n",
       "Landscape N-up"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) StartAgain();
    // Preset 1 is chosen, then edited: N-up on.
    const ProgramRun run = Document(std::string("select 2001 1\nclick 2003\nclick 2082\n") + c.rename +
                                    "click 22222\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(AnyBox(run.output)) << run.output;
    EXPECT_TRUE(Changed(run.output, "tdmFuncSelectNup: 0 -> 1")) << run.output;
    EXPECT_FALSE(Changed(run.output, "tdmPresetNo: 0 (TDMPRESETNO_0) -> -1")) << run.output;
    const std::string show = Show();
    EXPECT_TRUE(HasLine(show, "Presets (2)")) << show;
    EXPECT_TRUE(HasLine(show, PresetLine(1, c.name), "file \"C:\\_tqdx\\user0000.qst\"")) << show;
    const std::string file = ReadText(DataFile("user0000.qst"));
    EXPECT_EQ(Key(file, "tdmFuncSelectNup"), "1") << file;
    EXPECT_EQ(Key(SettingsIni(), "Count"), "2");
  }
}

// The save dialog of "Save as new preset" proposes the current name after
// the copy prefix; the proposal becomes a new preset with the change, and
// the name of the first preset selects that preset (its settings) without
// overwriting it or asking.
TEST_F(PresetRunsTest, TheSaveDialogProposesACopyAndSelectsTheFirstPresetByName) {
  const std::string first_file = ReadText(DataFile("TQDXPRE1.qsr"));
  ASSERT_FALSE(first_file.empty());
  struct Case {
    const char* what;
    const char* typing;  // steps in the save dialog before its OK
    const char* count;
    int selected;  // tdmPresetNo afterwards
    const char* new_name;
    bool nup;  // the change on the Edit page is kept
  } cases[] = {
      {"the proposed name", "", "3", 2, "Copy of Two-sided", true},
      {"the first preset's name", "click 2452\nkey End\nkey Shift+Home\ntype Two-sided\n", "2", 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) StartAgain();
    const ProgramRun run = Document(std::string("click 2003\nclick 2082\nclick 11111\n") + c.typing + "ok\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(AnyBox(run.output)) << run.output;
    EXPECT_TRUE(HasLine(run.output, "document sheet of \"TQDX Office 1\": OK")) << run.output;
    EXPECT_EQ(Changed(run.output, "tdmFuncSelectNup: 0 -> 1"), c.nup) << run.output;
    const std::string preset_line = "tdmPresetNo: 0 (TDMPRESETNO_0) -> " + std::to_string(c.selected);
    EXPECT_EQ(Changed(run.output, "tdmPresetNo:"), c.selected != 0) << run.output;
    if (c.selected != 0) {
      EXPECT_TRUE(Changed(run.output, preset_line)) << run.output;
    }
    EXPECT_EQ(Key(SettingsIni(), "Count"), c.count);
    const std::string show = Show();
    if (c.new_name != nullptr) {
      EXPECT_TRUE(HasLine(show, PresetLine(2, c.new_name))) << show;
    }
    EXPECT_EQ(ReadText(DataFile("TQDXPRE1.qsr")), first_file) << "the first preset's file is never written";
  }
}

// A preset is listed and found by its name: the save dialog refuses an
// emptied name with the model's message, in the driver's language, and
// stays open on its name field, where a name typed then is saved.
TEST_F(PresetRunsTest, TheSaveDialogRefusesAnEmptyNameAndStaysOpen) {
  struct Case {
    const char* language;  // the driver installed again in it first, or null
    const char* message;
    const char* name;  // typed after the refusal
    const char* count;
    int index;  // of the saved preset
  } cases[] = {
      {nullptr, "Enter a name for the preset.", "Everyday", "3", 2},
      {"gm", "Geben Sie einen Namen f\xC3\xBCr die Voreinstellung ein.", "Alltag", "4", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language == nullptr ? "English" : c.language);
    if (c.language != nullptr) {
      const ProgramRun install = Host(std::string("install-driver --language ") + c.language);
      ASSERT_EQ(install.exit_code, 0) << install.output;
    }
    const ProgramRun run = Document(std::string("click 2003\nclick 11111\nclick 2452\nkey End\nkey Shift+Home\n"
                                                "key Backspace\nok\nanswer OK\nclick 2452\ntype ") +
                                    c.name + "\nok\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(Boxes(run.output, c.message), 1) << run.output;
    EXPECT_TRUE(HasLine(run.output, "document sheet of \"TQDX Office 1\": OK")) << run.output;
    EXPECT_EQ(Key(SettingsIni(), "Count"), c.count);
    EXPECT_TRUE(HasLine(Show(), PresetLine(c.index, c.name)));
  }
}

// A change whose alert refuses it (secure print's question without a PIN,
// cancelled) changes nothing: the value, the chosen preset and its name
// stay.
TEST_F(PresetRunsTest, ARefusedChangeKeepsTheChosenPreset) {
  static const std::string kPinReminder =
      "Secure print: enter a PIN of 4 to 8 digits. You need it at the printer's control panel to release the "
      "document.";
  // Secure print waits on the printer's hard disk.
  ReportDevice(kOfficePrinter);
  ASSERT_FALSE(HasFatalFailure());
  // What OK of an untouched sheet stores first is not this run's concern.
  ASSERT_EQ(Document("ok\n").exit_code, 0);
  struct Case {
    const char* what;
    const char* before;
    const char* preset;  // the tdmPresetNo line expected, or "" for none
  } cases[] = {
      {"the first preset", "", ""},
      {"the second preset chosen first", "select 2001 1\n", "tdmPresetNo: 0 (TDMPRESETNO_0) -> 1 (TDMPRESETNO_1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Document(std::string(c.before) + "select 2032 1\nanswer Cancel\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(Boxes(run.output, kPinReminder), 1) << run.output;
    EXPECT_FALSE(Changed(run.output, "tdmPrnMethod")) << run.output;
    EXPECT_EQ(Changed(run.output, "tdmPresetNo"), c.preset[0] != 0) << run.output;
    if (c.preset[0] != 0) {
      EXPECT_TRUE(Changed(run.output, c.preset)) << run.output;
    }
    // Back to the first preset for the next case.
    ASSERT_EQ(Document("click 2034\nok\n").exit_code, 0);
  }
}

// ---------------------------------------------------------------- quality sets

// The quality set saved from the print-quality page lands in the slot the
// save dialog chose when that slot holds a set, and in a new set of its own
// (file, keys and count) when the slot is empty; the page's selection then
// names the stored set.
TEST_F(PresetRunsTest, AQualitySetSavedIntoASlotIsStored) {
  struct Case {
    const char* what;
    int slot;
    const char* count;
    int stored;  // the set that holds it
    const char* file;
  } cases[] = {
      {"a slot that holds a set", 2, "3", 2, "C:\\_tqdx\\TQDXQS3.qsr"},
      {"the first empty slot", 3, "4", 3, "C:\\_tqdx\\user0000.qst"},
      {"the last empty slot", 7, "4", 3, "C:\\_tqdx\\user0000.qst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) StartAgain();
    const ProgramRun run =
        Document("select 12320 5\nselect 2134 1\nclick 2136\nclick 2455\nkey End\nkey Shift+Home\ntype Mine\n"
                 "select 2457 " +
                 std::to_string(c.slot) + "\nok\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(AnyBox(run.output)) << run.output;
    const std::string macro = "(TDMUSERPRINTMACRO_" + std::to_string(32 + c.stored) + ")";
    EXPECT_TRUE(HasLine(run.output, "tdmUserPrintMacro: 32 (TDMUSERPRINTMACRO_32) -> ", macro)) << run.output;
    const std::string ini = SettingsIni();
    const std::string key = "QualityList" + std::to_string(c.stored);
    EXPECT_EQ(Key(ini, "QualityCount"), c.count);
    EXPECT_EQ(Key(ini, key), c.file);
    EXPECT_EQ(Key(ini, key + "Name"), "Mine");
    const std::string show = Show();
    EXPECT_TRUE(HasLine(show, std::to_string(c.stored) + "  \"Mine\"  file \"" + c.file + "\"")) << show;
    const std::string host_file = c.stored < 3 ? "TQDXQS3.qsr" : "user0000.qst";
    EXPECT_NE(Key(ReadText(DataFile(host_file)), "QstVersion"), "(absent)") << host_file;
  }
}

// The administrator's resolution lock is carried into the quality files
// without leaving a saved resolution code behind in them.
TEST_F(PresetRunsTest, TheResolutionLockLeavesNoSavedCodeInTheQualityFiles) {
  const ProgramRun run = Device("select 12320 3\nclick 4315\nclick 3147\nok\nanswer OK\nok\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The lock holds the locked-resolution list's default, 600 dpi (code 3).
  EXPECT_TRUE(HasLine(Show(), "resolution locked to 3"));
  for (const char* name : {"TQDXQS1.qsr", "TQDXQS2.qsr", "TQDXQS3.qsr"}) {
    SCOPED_TRACE(name);
    const std::string file = ReadText(DataFile(name));
    EXPECT_EQ(Key(file, "tdmDstResolutionBoth"), "0") << file;
    EXPECT_EQ(Key(file, "tdmDstResolutionBothLock"), "(absent)") << file;
  }
}

}  // namespace
}  // namespace tqdx::test
