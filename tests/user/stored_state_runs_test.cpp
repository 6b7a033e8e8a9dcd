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

}  // namespace
}  // namespace tqdx::test
