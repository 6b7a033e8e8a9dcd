// User runs of the setting files and their dialogs on the shipped layouts
// and model: the Others page saves the current settings into a setting file
// and loads them back, the maintenance dialog writes a preset into a
// setting file, and the Presets page's print-type button opens the print
// type's details. Each run is a printing-preferences script for a printer
// added with the main job's installer ini (presets "Two-sided" and
// "Landscape copies"), checked by what the sheet reports as stored, what
// the setting file holds and what the next print sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kPrinter = "TQDX Office 1";

class FilesSheetRuns : public OfficePrinterRunTest {
 protected:
  // A setting file's sections in file order, each with its entry lines.
  struct IniSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  using IniText = std::vector<IniSection>;

  static IniText Sections(const std::string& text) {
    IniText sections;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
        sections.push_back({line.substr(1, line.size() - 2), {}});
      } else if (const size_t equals = line.find('='); equals != std::string::npos && !sections.empty()) {
        sections.back().entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
      }
    }
    return sections;
  }
  static std::vector<std::string> Names(const IniText& sections) {
    std::vector<std::string> names;
    for (const IniSection& section : sections) names.push_back(section.name);
    return names;
  }
  static std::vector<std::string> Keys(const IniSection& section) {
    std::vector<std::string> keys;
    for (const auto& entry : section.entries) keys.push_back(entry.first);
    return keys;
  }
  static bool KeysOnce(const IniSection& section) {
    std::vector<std::string> keys = Keys(section);
    std::sort(keys.begin(), keys.end());
    return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
  }
  static std::string Value(const IniSection& section, const std::string& key) {
    for (const auto& entry : section.entries) {
      if (entry.first == key) return entry.second;
    }
    return {};
  }
  static std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }


  static bool Changed(const std::string& output, const std::string& line) {
    const std::vector<std::string> changed = ChangedSettings(output);
    return std::find(changed.begin(), changed.end(), line) != changed.end();
  }
  static bool ChangedAny(const std::string& output, const std::string& start) {
    for (const std::string& line : ChangedSettings(output)) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  static bool Sends(const std::vector<std::string>& sets, const std::string& set) {
    return std::find(sets.begin(), sets.end(), set) != sets.end();
  }
};

// The Others page (tab 4): its save button (3241) writes the current
// settings into the file the save dialog is given, its restore button
// (3242) loads them from the file the open dialog is given. Whatever was
// changed between the two is taken back by the load, and OK stores the
// loaded settings as the printer's, which the next print sends. The
// shipped script names the file alone (the dialogs open on the documents
// folder); a full path, and a load by the name without its extension, end
// the same way.
TEST_F(FilesSheetRuns, TheOthersPageSavesTheSettingsToAFileAndLoadsThemBack) {
  // A5 (paper list entry 5) and 3 copies, saved; then A4 (entry 4) and 7
  // copies, taken back by the load.
  const std::string save_and_change =
      "select 12320 1\nselect 2017 5\nclick 2014\nkey End\nkey Shift+Home\ntype 3\n"
      "select 12320 4\nclick 3241\nfile \"C:\\\\_tqdx\\\\office.qst\"\n"
      "select 12320 1\nselect 2017 4\nclick 2014\nkey End\nkey Shift+Home\ntype 7\n";
  struct Case {
    const char* what;
    std::string script;
    const char16_t* file;    // where the settings were saved
    const char* folder;      // the folder both dialogs remember
  } cases[] = {
      {"the shipped script", ReadFile(Shipped("data/scripts/settings_file_sheet.script")),
       u"C:\\Users\\User\\Documents\\office.qst", "C:\\Users\\User\\Documents"},
      {"a full path", save_and_change + "select 12320 4\nclick 3242\nfile \"C:\\\\_tqdx\\\\office.qst\"\nok\n",
       u"C:\\_tqdx\\office.qst", "C:\\_tqdx"},
      {"a load by the name without its extension",
       save_and_change + "select 12320 4\nclick 3242\nfile \"C:\\\\_tqdx\\\\office\"\nok\n", u"C:\\_tqdx\\office.qst",
       "C:\\_tqdx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.script.empty());
    const ProgramRun run = Document(c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "document sheet of \"TQDX Office 1\": OK")) << run.output;
    EXPECT_FALSE(HasLine(run.output, "message box")) << run.output;
    EXPECT_TRUE(Changed(run.output, "dmPaperSize: 1 (DMPAPERSIZE_1) -> 11 (DMPAPERSIZE_11)")) << run.output;
    EXPECT_TRUE(Changed(run.output, "dmCopies: 1 -> 3")) << run.output;
    EXPECT_TRUE(HasLine(run.output, "stored as the printer's settings")) << run.output;

    // The file is a setting file of this driver with the settings saved.
    const std::string saved = ReadText(HostPath(c.file));
    EXPECT_NE(saved.find("QstVersion="), std::string::npos) << saved;
    EXPECT_NE(saved.find("dmPaperSize=11"), std::string::npos) << saved;
    EXPECT_NE(saved.find("dmCopies=3"), std::string::npos) << saved;
    // Both dialogs remember the folder for the next time.
    const std::string ini = ReadText(HostPath(u"C:\\_tqdx\\tqdxcfg.ini"));
    EXPECT_NE(ini.find(std::string("QstSavePath=") + c.folder + "\r"), std::string::npos) << ini;
    EXPECT_NE(ini.find(std::string("OpenFilePath=") + c.folder + "\r"), std::string::npos) << ini;

    const std::vector<std::string> sets = PrintSets(kPrinter);
    EXPECT_TRUE(Sends(sets, "@PJL SET PAPER = A5")) << ::testing::PrintToString(sets);
    EXPECT_TRUE(Sends(sets, "@PJL SET COPIES = 3")) << ::testing::PrintToString(sets);
    StartAgain();
  }
}

// The dialogs end as a user ends them: a cancelled save or load keeps the
// settings chosen before it, and the open dialog refuses a file that does
// not exist, so that closing it leaves the settings as they were. None of
// them writes a file or remembers a folder.
TEST_F(FilesSheetRuns, ACancelledOrRefusedFileDialogChangesNothing) {
  struct Case {
    const char* what;
    const char* dialog;  // the steps in the dialog, after A5 was chosen
  } cases[] = {
      {"save cancelled", "click 3241\ndismiss\n"},
      {"load cancelled", "click 3242\ndismiss\n"},
      {"load of a missing file", "click 3242\nfile \"C:\\\\_tqdx\\\\missing.qst\"\nanswer OK\ndismiss\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Document(std::string("select 12320 1\nselect 2017 5\nselect 12320 4\n") + c.dialog + "ok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(Changed(run.output, "dmPaperSize: 1 (DMPAPERSIZE_1) -> 11 (DMPAPERSIZE_11)")) << run.output;
    EXPECT_FALSE(ChangedAny(run.output, "dmCopies")) << run.output;
    EXPECT_TRUE(ReadFile(HostPath(u"C:\\_tqdx\\missing.qst")).empty());
    // No folder is remembered for a dialog that chose nothing.
    const std::string ini = ReadText(HostPath(u"C:\\_tqdx\\tqdxcfg.ini"));
    EXPECT_EQ(ini.find("QstSavePath="), std::string::npos);
    EXPECT_EQ(ini.find("OpenFilePath="), std::string::npos);
    StartAgain();
  }
}

// The maintenance dialog's save button (2705) writes the selected preset's
// settings into a setting file through the open-or-save dialog; the Others
// page's restore button then loads that file into the printing
// preferences of another session, and the maintenance's load button (2142)
// adds it to the preset list, where it takes a name of its own and moves
// up (2143).
TEST_F(FilesSheetRuns, TheMaintenanceDialogSavesAPresetIntoASettingFileThatLoadsBack) {
  const ProgramRun save = Document(
      "click 2002\nselect 2139 1\nclick 2705\nfile \"C:\\\\_tqdx\\\\landscape.qst\"\nclick 8\ncancel\n");
  ASSERT_EQ(save.exit_code, 0) << save.output;
  EXPECT_FALSE(HasLine(save.output, "message box")) << save.output;
  const std::string saved = ReadText(HostPath(u"C:\\_tqdx\\landscape.qst"));
  EXPECT_NE(saved.find("dmOrientation=2"), std::string::npos) << saved;
  EXPECT_NE(saved.find("dmCopies=2"), std::string::npos) << saved;

  const ProgramRun load =
      Document("select 12320 4\nclick 3242\nfile \"C:\\\\_tqdx\\\\landscape.qst\"\nok\n");
  ASSERT_EQ(load.exit_code, 0) << load.output;
  EXPECT_TRUE(ChangedAny(load.output, "dmOrientation: 1 (DMORIENTATION_PORTRAIT) -> 2")) << load.output;
  EXPECT_TRUE(Changed(load.output, "dmCopies: 1 -> 2")) << load.output;
  const std::vector<std::string> sets = PrintSets(kPrinter);
  EXPECT_TRUE(Sends(sets, "@PJL SET ORIENTATION = LANDSCAPE")) << ::testing::PrintToString(sets);

  const ProgramRun import = Document(
      "click 2002\nclick 2142\nfile \"C:\\\\_tqdx\\\\landscape.qst\"\nselect 2139 2\nclick 2145\nkey End\n"
      "key Shift+Home\ntype \"Landscape export\"\nclick 2143\nclick 8\nok\n");
  ASSERT_EQ(import.exit_code, 0) << import.output;
  EXPECT_FALSE(HasLine(import.output, "message box")) << import.output;
  const std::string shown = Host(std::string("show ") + Quoted(kPrinter)).output;
  EXPECT_TRUE(HasLine(shown, "Presets (3)")) << shown;
  EXPECT_TRUE(HasLine(shown, "1  \"Landscape export\"  comment \"Landscape, two collated copies\"")) << shown;
  EXPECT_TRUE(HasLine(shown, "2  \"Landscape copies\"")) << shown;
}

// The Others page's save writes a settings package beside the file, which
// an installation can carry: a list file (office.lst) naming the backup of
// the saved settings and one file per preset and quality set, all in a
// folder below the data root's "tqdx" folder. Each file holds its sections
// once and each key once, in the order the export writes them: the backup
// the settings, the lists of the other files, the header, the extended and
// work items, the custom sizes and stamps (the user's text stamp among
// them) and the scenario keys; a preset file its settings with its name
// and comment, a quality file its settings with its name.
TEST_F(FilesSheetRuns, TheOthersPageSaveWritesTheSettingsPackageBesideTheFile) {
  const ProgramRun stamp = Document(ReadFile(Shipped("data/scripts/stamp_sheet.script")));
  ASSERT_EQ(stamp.exit_code, 0) << stamp.output;
  const ProgramRun run = Document(ReadFile(Shipped("data/scripts/settings_file_sheet.script")));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(HasLine(run.output, "message box")) << run.output;

  const IniText list = Sections(ReadText(HostPath(u"C:\\Users\\User\\Documents\\office.lst")));
  ASSERT_EQ(Names(list), (std::vector<std::string>{"ScenarioInstallData"}));
  EXPECT_EQ(Keys(list[0]), (std::vector<std::string>{"ORVEXTQDXDriverFileList", "DefaultQst", "OtherFiles1",
                                                     "OtherFiles2", "OtherFiles3", "OtherFiles4", "OtherFiles5",
                                                     "DriverType", "QstFileOSVersion", "DriverVersion", "DrvInst"}));
  const std::string backup_path = Value(list[0], "DefaultQst");
  const std::string folder = backup_path.substr(0, backup_path.rfind('\\') + 1);
  EXPECT_EQ(folder.rfind("C:\\_tqdx\\tqdx\\", 0), 0u) << folder;
  EXPECT_NE(folder.find("office\\"), std::string::npos) << folder;
  std::vector<IniText> others;
  for (int i = 1; i <= 5; ++i) {
    const std::string path = Value(list[0], "OtherFiles" + std::to_string(i));
    ASSERT_EQ(path.rfind(folder, 0), 0u) << path;
    others.push_back(Sections(ReadText(HostPath(Widen(path)))));
  }

  const IniText backup = Sections(ReadText(HostPath(Widen(backup_path))));
  std::vector<std::string> sections = {"us"};
  for (int slot = 0; slot < 10; ++slot) sections.push_back("FreeSize" + std::to_string(slot) + "us");
  sections.insert(sections.end(), {"Stamp0us", "ScenarioInstallData"});
  ASSERT_EQ(Names(backup), sections);
  for (const IniSection& section : backup) EXPECT_TRUE(KeysOnce(section)) << section.name;
  const IniSection& settings = backup[0];
  EXPECT_EQ(Value(settings, "dmPaperSize"), "11");
  EXPECT_EQ(Value(settings, "dmCopies"), "3");
  EXPECT_EQ(Value(settings, "NumDeficonfiles"), "2");
  EXPECT_EQ(Value(settings, "NumDefqualityfiles"), "3");
  const std::string listed = "%sysdir%" + backup_path.substr(folder.size());
  EXPECT_EQ(Value(settings, "Deficonfiles1"), listed.substr(0, listed.size() - 5) + "0.qsd");
  EXPECT_EQ(Value(settings, "FreeSizeCount"), "10");
  EXPECT_EQ(Value(settings, "StampCount"), "1");
  // The lists, then the header and the extended items after them.
  const std::vector<std::string> keys = Keys(settings);
  const auto at = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
  EXPECT_LT(at("NumDefqualityfiles"), at("FreeSizeCount"));
  EXPECT_LT(at("FreeSizeCount"), at("StampCount"));
  EXPECT_EQ(at("StampCount"), static_cast<long>(keys.size()) - 1);
  EXPECT_EQ(Value(backup[11], "wdmWmChar"), "DRAFT") << "the stamp section";
  EXPECT_EQ(Value(backup.back(), "DefaultQstName"), "C:\\Users\\User\\Documents\\office.qst");
  EXPECT_EQ(Value(backup.back(), "DriverType"), "TQDX");

  const char* names[] = {"Two-sided", "Landscape copies"};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Names(others[i]), (std::vector<std::string>{"us", "ScenarioInstallData"})) << i;
    EXPECT_TRUE(KeysOnce(others[i][0])) << i;
    EXPECT_EQ(Value(others[i][0], "setname"), names[i]);
    EXPECT_NE(Value(others[i][0], "QstVersion"), "");
  }
  const char* qualities[] = {"Office documents", "Presentations", "Photographs"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Names(others[2 + i]), (std::vector<std::string>{"us", "ScenarioInstallData"})) << i;
    EXPECT_TRUE(KeysOnce(others[2 + i][0])) << i;
    EXPECT_EQ(Value(others[2 + i][0], "qualityname"), qualities[i]);
  }
}

// The Presets page's print-type button (2033) opens the print type's
// details, as the Basic page's does: the dialog's fields are there to use.
TEST_F(FilesSheetRuns, ThePresetPagesPrintTypeButtonOpensThePrintTypeDetails) {
  const ProgramRun run = Document("click 2033\ncontrols\ncancel\ncancel\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "control 2241 edit")) << run.output;
  EXPECT_TRUE(HasLine(run.output, "control 2243 edit")) << run.output;
}

}  // namespace
}  // namespace tqdx::test
