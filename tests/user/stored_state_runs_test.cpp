// User runs of what the sheets store on a printer whose device answered:
// a sheet that ends with Cancel leaves every file of the machine root as
// it was, byte for byte; an OK without a change stores nothing different;
// and what the device answered is recorded by the device query itself,
// never together with a sheet's unsaved edits. Each run is compared with
// the machine root before it, file by file.
#include <gtest/gtest.h>

#include <algorithm>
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

class StoredStateRuns : public UserRunTest {
 protected:
  // A printer the sample installer ini sets up, whose name the model's data
  // ini has no section for: its device sheet asks to check the options.
  static constexpr const char* kPrinter = "Front office";

  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kPrinter);
  }

  // A table's next case on a printer of its own: a fresh machine root.
  void StartAgain() {
    TearDown();
    SetUp();
  }

  ProgramRun Document(const std::string& script) const { return Sheet(kPrinter, "--document", script); }
  ProgramRun Device(const std::string& script) const { return Sheet(kPrinter, "--printer", script); }

  // The shipped office device answers, and an administrator's device sheet
  // has been opened once: its opening asks the device and records the
  // answer in the printer data, as the device query does wherever it runs.
  void AnswerDevice() {
    ReportDevice(kPrinter);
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
  // result and result word it must show; `recorded` names the files the
  // device query may write while the sheet opens (nothing else may change).
  void ExpectNothingStored(const std::string& kind, const std::string& script, const std::string& result,
                           const char* word, const std::vector<std::string>& recorded = {}) {
    SCOPED_TRACE(kind + "\n" + script);
    const MachineFiles before = Files();
    const ProgramRun run = Sheet(kPrinter, kind, script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, result)) << run.output;
    EXPECT_TRUE(HasLine(run.output, word, word)) << run.output;
    EXPECT_TRUE(HasLine(run.output, "settings changed: none")) << run.output;
    for (const std::string& path : ChangedSince(before)) {
      EXPECT_NE(std::find(recorded.begin(), recorded.end(), path), recorded.end()) << path << "\n" << run.output;
    }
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
    ExpectNothingStored("--printer", steps + "cancel\n", "device sheet of \"Front office\": Cancel", "result word 0");
    const ProgramRun accepted = Device(steps + "ok\n");
    ASSERT_EQ(accepted.exit_code, 0) << accepted.output;
    ExpectChanges(accepted.output, c.stored, {});
  }
}

// Before a device answered, the device sheet asks the administrator to
// check the installable options; a Cancel, with or without edits, stores
// nothing (the presets are not pruned, the refresh not noted) and the
// sheet asks again; its OK prunes the presets and notes the refresh, after
// which it asks no more.
TEST_F(StoredStateRuns, DeviceSheetCancelStoresNothing) {
  constexpr const char* kAsked = "message box \"Front office\": \"The printer's options decide which presets fit it.";
  for (const char* script : {"answer OK\ncancel\n", "answer OK\nselect 2164 2\nselect 2166 1\nselect 2168 2\ncancel\n",
                             "answer OK\nselect 12320 3\nclick 4315\nclick 3145\nok\nanswer OK\ncancel\n"}) {
    ExpectNothingStored("--printer", script, "device sheet of \"Front office\": Cancel", "result word 0");
  }
  const ProgramRun accepted = Device("answer OK\nok\n");
  ASSERT_EQ(accepted.exit_code, 0) << accepted.output;
  EXPECT_TRUE(HasLine(accepted.output, kAsked)) << accepted.output;
  EXPECT_EQ(ChangedSettings(accepted.output),
            (std::vector<std::string>{"printer data PresetRefresh: (none) -> 01 00 00 00",
                                      "settings ini [Front office] PresetRefresh: \"0\" -> \"1\""}))
      << accepted.output;
  ExpectNothingStored("--printer", "cancel\n", "device sheet of \"Front office\": Cancel", "result word 0");
}

// After a device answered, the first accepted device sheet prunes the
// presets and notes it, and then an OK without a change stores nothing
// different, however often: the device's other text and the bypass tray
// (which the model always has and the device does not name) stay as the
// device query recorded them.
TEST_F(StoredStateRuns, DeviceSheetOkWithoutAChangeStoresNothingDifferent) {
  AnswerDevice();
  ASSERT_FALSE(HasFatalFailure());
  const ProgramRun first = Device("ok\n");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  EXPECT_EQ(ChangedSettings(first.output),
            (std::vector<std::string>{"printer data PresetRefresh: (none) -> 01 00 00 00",
                                      "settings ini [Front office] PresetRefresh: \"0\" -> \"1\""}))
      << first.output;
  for (int run = 0; run < 2; ++run) {
    ExpectNothingStored("--printer", "ok\n", "device sheet of \"Front office\": OK", "result word 1");
  }
  const ProgramRun shown = Host("show " + Quoted(kPrinter));
  EXPECT_TRUE(HasLine(shown.output, "MultiField", "01 00 00 00")) << shown.output;
  EXPECT_NE(shown.output.find("52 49 50 20 32 2e 31 00"), std::string::npos) << shown.output;  // "RIP 2.1"
}

// The first printing preferences after a device answered return the
// Cancel result and store nothing when cancelled, with or without edits:
// what the device answered is the device query's to record (when only the
// user's document properties asked, the answer kept in the data root's
// file moves into the printer data as the sheet opens, and nothing more).
// Accepted, they take the device's default trays over and prune the
// presets once; a Cancel after that again stores nothing.
TEST_F(StoredStateRuns, DocumentSheetCancelAfterADeviceAnswerStoresNothing) {
  const std::vector<std::string> moved = {std::string("spool/printers/") + kPrinter + "/data", "spool/changes",
                                          "c/_tqdx/QV00C171.ini"};
  for (const bool device_sheet : {false, true}) {
    SCOPED_TRACE(device_sheet ? "answer recorded by the device sheet" : "answer asked by the document properties");
    if (!device_sheet) {
      ReportDevice(kPrinter);
    } else {
      StartAgain();
      AnswerDevice();
    }
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<std::string> recorded = device_sheet ? std::vector<std::string>{} : moved;
    ExpectNothingStored("--document", "cancel\n", "document sheet of \"Front office\": Cancel", "result word 0",
                        recorded);
    ExpectNothingStored("--document", "select 12320 1\nselect 2017 5\ncancel\n",
                        "document sheet of \"Front office\": Cancel", "result word 0");
    const ProgramRun accepted = Document("ok\n");
    ASSERT_EQ(accepted.exit_code, 0) << accepted.output;
    EXPECT_TRUE(HasLine(accepted.output, "result word 1", "result word 1")) << accepted.output;
    ExpectChanges(accepted.output, {"tdmMPInputTray: 4 (TDMMPINPUTTRAY_4) -> 3 (TDMMPINPUTTRAY_3)"}, {});
    EXPECT_TRUE(HasLine(accepted.output, "printer data PresetRefresh: (none) -> 01 00 00 00")) << accepted.output;
    ExpectNothingStored("--document", "cancel\n", "document sheet of \"Front office\": Cancel", "result word 0");
  }
}

}  // namespace
}  // namespace tqdx::test
