// User runs of what the sheets store on a printer whose device answered:
// a second context build on an unchanged printer writes nothing; a sheet
// that ends with Cancel leaves every file of the machine root as
// it was, byte for byte; an OK without a change stores nothing different;
// and what the device answered is recorded by the device query itself,
// never together with a sheet's unsaved edits. Each run is compared with
// the machine root before it, file by file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../acceptance/machine_files.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

// The device sheet's Options page: the tray table (its last row is the
// bypass tray, which the shipped office device does not report), the
// selected tray's paper and media lists, and "Get configuration".
constexpr const char* kBypassTray = "select 2166 3\n";
constexpr const char* kGetConfiguration = "click 3206\n";

class StoredStateRuns : public OfficePrinterRunTest {
 protected:
  // The shipped office device answers, and an administrator's device sheet
  // has been opened once: its opening asks the device and records the
  // answer in the printer data, as the device query does wherever it runs.
  void AnswerDevice() {
    ReportDevice(kOfficePrinter);
    ASSERT_FALSE(HasFatalFailure());
    const ProgramRun asked = Device("cancel\n");
    ASSERT_EQ(asked.exit_code, 0) << asked.output;
  }

  MachineFiles Files() const { return ReadMachineFiles(root()); }

  // The files of the machine's state that changed since `before`.
  std::vector<std::string> ChangedSince(const MachineFiles& before) const {
    std::vector<std::string> changed = ChangedFiles(before, Files());
    changed.erase(std::remove_if(changed.begin(), changed.end(), IsPlatformFile), changed.end());
    return changed;
  }

  // A run that must leave the machine root as it was, with the sheet's
  // result and result word it must show.
  void ExpectNothingStored(const std::string& kind, const std::string& script, const std::string& result,
                           const char* word) {
    SCOPED_TRACE(kind + "\n" + script);
    const MachineFiles before = Files();
    const ProgramRun run = Sheet(kOfficePrinter, kind, script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, result)) << run.output;
    EXPECT_TRUE(HasLine(run.output, word, word)) << run.output;
    EXPECT_TRUE(HasLine(run.output, "settings changed: none")) << run.output;
    EXPECT_EQ(ChangedSince(before), std::vector<std::string>{}) << run.output;
  }
};

// Get configuration asks the device and records its answer at once; the
// tray papers and media the page holds unsaved for a tray the device did
// not report stay out of that record, so a Cancel afterwards stores
// nothing, and an OK stores them as the user's choice.
TEST_F(StoredStateRuns, GetConfigurationRecordsOnlyWhatTheDeviceAnswered) {
  const struct {
    const char* what;
    const char* edits;                  // on the bypass tray, before the button
    std::vector<std::string> stored;    // what OK after the button stores
  } cases[] = {
      {"its paper", "select 2168 2\n", {"printer data MultiPaper: 00 00 -> 07 00"}},
      {"its media", "select 2170 3\n", {"printer data MultiMedia: 00 00 -> 04 01"}},
      {"its paper and media", "select 2168 2\nselect 2170 3\n",
       {"printer data MultiPaper: 00 00 -> 07 00", "printer data MultiMedia: 00 00 -> 04 01"}},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) StartAgain();
    first = false;
    AnswerDevice();
    ASSERT_FALSE(HasFatalFailure());
    const std::string steps = std::string(kBypassTray) + c.edits + kGetConfiguration;
    ExpectNothingStored("--printer", steps + "cancel\n", "device sheet of \"TQDX Office 1\": Cancel", "result word 0");
    const ProgramRun accepted = Device(steps + "ok\n");
    ASSERT_EQ(accepted.exit_code, 0) << accepted.output;
    ExpectChanges(accepted.output, c.stored, {});
  }
}

// The first device sheet of the colour printer, opened after its device
// answered, asks the device again as every device sheet does, and the
// query records the answer in the printer data at once: the installed
// options, the trays with their papers and media, the memory, the device's
// other text, its default cover and slip-sheet trays and the query's own
// state. That is all a Cancel leaves, whatever was edited on the pages
// before it, and a second Cancel leaves nothing.
TEST_F(StoredStateRuns, TheColourPrintersFirstDeviceSheetRecordsOnlyTheDevicesAnswer) {
  constexpr const char* kColourPrinter = "TQDX Colour 1";
  const std::vector<std::string> recorded = {
      "RAM", "Duplex", "LCT1", "1Step", "Fin2000", "HDD", "1StepNum", "Tray2Field", "Tray3Field", "LCT1Field",
      "Tray1Paper", "Tray2Paper", "Tray3Paper", "Tray1Media", "Tray2Media", "Tray3Media", "LCT1Media", "Other",
      "CoverTray", "MarkTray", "FoldingUnit", "FoldingFolder", "PerfectBinder", "BidiFlag", "BidiFunc"};
  const struct {
    const char* what;
    const char* edits;  // on the Options and Advanced pages before Cancel
  } cases[] = {
      {"cancelled at once", ""},
      {"cancelled after a tray's paper, media and lock, an option and the Advanced page",
       "select 2166 0\nselect 2168 4\nselect 2170 5\nclick 2551\nselect 2164 2\nselect 12320 3\n"},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) StartAgain();
    first = false;
    AddInstalledPrinter(kColourPrinter, true, "--driver " + Quoted(kColourModelDriver));
    ASSERT_FALSE(HasFatalFailure());
    ReportDevice(kColourPrinter, Shipped("data/scripts/colour_device.script"));
    ASSERT_FALSE(HasFatalFailure());
    const ProgramRun run = Sheet(kColourPrinter, "--printer", std::string(c.edits) + "cancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, std::string("device sheet of \"") + kColourPrinter + "\": Cancel")) << run.output;
    std::vector<std::string> written;
    for (const std::string& line : ChangedSettings(run.output)) {
      ASSERT_EQ(line.rfind("printer data ", 0), 0u) << line << "\n" << run.output;
      written.push_back(line.substr(13, line.find(':') - 13));
    }
    EXPECT_EQ(written, recorded) << run.output;
    const MachineFiles before = Files();
    const ProgramRun again = Sheet(kColourPrinter, "--printer", std::string(c.edits) + "cancel\n");
    ASSERT_EQ(again.exit_code, 0) << again.output;
    EXPECT_TRUE(HasLine(again.output, "settings changed: none")) << again.output;
    EXPECT_EQ(ChangedSince(before), std::vector<std::string>{}) << again.output;
  }
}

// Building a printer's driver context again on a printer nothing changed
// writes nothing: the document settings an application asks for twice, and
// a document or device sheet opened and cancelled twice, leave the
// settings ini (its bytes and its modification time) and every other file
// of the machine's state as the first run left them, on both models. The
// grouped values a context build reads (the action group in the settings
// ini, the lock groups in printer data) are found where the first build
// stored them.
TEST_F(StoredStateRuns, ASecondContextBuildOnAnUnchangedPrinterWritesNothing) {
  constexpr const char* kColourPrinter = "TQDX Colour 1";
  AddColourPrinterBeside(kColourPrinter);
  ASSERT_FALSE(HasFatalFailure());
  // The office printer's first device sheet is behind it too.
  const ProgramRun checked = Device("cancel\n");
  ASSERT_EQ(checked.exit_code, 0) << checked.output;
  const std::string settings_ini = root() + "/c/_tqdx/tqdxcfg.ini";
  const std::string cancel = " --script " + Quoted(WriteFile("cancel.script", "cancel\n"));
  const struct {
    const char* what;
    std::string command;  // tqdxhost's command, then the printer's quoted name, then `options`
    std::string options;
  } runs[] = {
      {"document properties", "document-properties", ""},
      {"document sheet cancelled", "sheet", " --document" + cancel},
      {"device sheet cancelled", "sheet", " --printer" + cancel},
  };
  for (const char* printer : {kOfficePrinter, kColourPrinter}) {
    for (const auto& run : runs) {
      SCOPED_TRACE(std::string(printer) + ": " + run.what);
      const std::string arguments = run.command + " " + Quoted(printer) + run.options;
      const ProgramRun first = Host(arguments);
      ASSERT_EQ(first.exit_code, 0) << first.output;
      const MachineFiles before = Files();
      ASSERT_NE(before.count("c/_tqdx/tqdxcfg.ini"), 0u);
      const std::string ini_bytes = ReadFile(settings_ini);
      const auto ini_time = std::filesystem::last_write_time(settings_ini);
      const ProgramRun second = Host(arguments);
      ASSERT_EQ(second.exit_code, 0) << second.output;
      EXPECT_EQ(ReadFile(settings_ini), ini_bytes);
      EXPECT_EQ(std::filesystem::last_write_time(settings_ini), ini_time);
      EXPECT_EQ(ChangedSince(before), std::vector<std::string>{}) << second.output;
      // The settings ini holds the action group the builds read.
      EXPECT_NE(ReadText(settings_ini).find("tdmAction="), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tqdx::test
