// User runs of faults on the shipped model that a caller meets the way it
// meets the driver: the job's passwords typed on the sheet and what the next
// print sends of them, a preset chosen through the settings API, and which
// files the settings API's setting-file read takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "job_control_plugin.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

class ShippedFaultsRuns : public OfficePrinterRunTest {
 protected:
  ProgramRun Steps(const std::string& steps) const { return Api(Quoted(kOfficePrinter) + " " + steps); }
};

// What the job-control plug-in gives the job for a password: its protected
// copy, the two transforms of its service one after the other.
std::string ProtectedCopy(const std::string& typed) {
  return tqdx_jobcontrol::TransformBytes(1, tqdx_jobcontrol::TransformBytes(4, typed));
}

struct PasswordCase {
  const char* what;
  std::string script;  // after the Basic tab is chosen, before the sheet's OK
  const char* key;     // the header's command that carries the password
  std::string typed;   // the password typed on the sheet
};

// A secure job's PIN and a stored job's password, typed on the print type's
// details (the Basic page's print-type button) and confirmed on the
// re-entry dialog, reach the next job's header as the plug-in's protected
// copy; the digits typed are not in the header.
TEST_F(ShippedFaultsRuns, TheJobsPasswordsReachTheHeaderAsTheirProtectedCopy) {
  const std::string confirm = "key Enter\nclick 4261\ntype ";
  const PasswordCase cases[] = {
      {"secure print with its PIN",
       "select 2041 1\nanswer OK\nclick 2042\nclick 2245\ntype 1234\n" + confirm + "1234\nkey Enter\n", "JOBPIN",
       "1234"},
      {"stored print with its password",
       "select 2041 3\nclick 2042\nclick 2532\ntype Minutes\nclick 2533\ntype 5678\n" + confirm + "5678\nkey Enter\n",
       "STOREPIN", "5678"},
  };
  for (const PasswordCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) StartAgain();
    // Both jobs wait on the printer's hard disk.
    ReportDevice(kOfficePrinter);
    ASSERT_FALSE(HasFatalFailure());
    const ProgramRun run = Document("select 12320 1\n" + c.script + "ok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_TRUE(HasLine(run.output, "document sheet of \"TQDX Office 1\": OK")) << run.output;
    const std::vector<std::string> sets = PrintSets(kOfficePrinter);
    const std::string expected = std::string("@PJL SET ") + c.key + " = \"" + ProtectedCopy(c.typed) + "\"";
    EXPECT_NE(std::find(sets.begin(), sets.end(), expected), sets.end()) << expected;
    for (const std::string& set : sets) EXPECT_EQ(set.find(c.typed), std::string::npos) << set;
  }
}

struct PresetCase {
  int number;                       // the preset asked for
  std::vector<std::string> lines;   // lines the run prints
};

// Choosing a stored preset through the settings API applies it and selects
// it: the preset read back is the one chosen and its settings are the
// handle's. A number beyond the stored presets is refused.
TEST_F(ShippedFaultsRuns, ASetPresetIsAppliedAndSelected) {
  const PresetCase cases[] = {
      {1,
       {"Preset: set",
        "Preset: version 2, name \"Two-sided\", comment \"Both sides of the sheet, bound on the long edge\", "
        "preset_number 0",
        "Orientation: version 1, value 1", "Copies: version 1, value 1"}},
      {2,
       {"Preset: set, changed: Orientation, Copies",
        "Preset: version 2, name \"Landscape copies\", comment \"Landscape, two collated copies\", preset_number 0",
        "Orientation: version 1, value 2", "Copies: version 1, value 2"}},
      {3, {"Preset: set refused (answer -1): error 7,"}},
  };
  for (const PresetCase& c : cases) {
    SCOPED_TRACE(c.number);
    const ProgramRun run = Steps("set Preset preset_number=" + std::to_string(c.number) +
                                 " get Preset preset_number=0 get Orientation get Copies");
    EXPECT_EQ(run.exit_code, c.number <= 2 ? 0 : 1) << run.output;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
  }
}

// The settings API reads a setting file in its section for the printer or
// the model: the printer's copy of a listed preset holds one and is read; the
// listed preset file of the installer's default setting file holds only its
// language section, which only the installer's import reads, and is refused
// as a file of another version.
TEST_F(ShippedFaultsRuns, TheSettingFileReadTakesTheFilesOfThePrinter) {
  struct Case {
    const char* file;
    const char* line;
  };
  const Case cases[] = {
      {R"(C:\_tqdx\TQDXPRE1.qsr)", "SettingFileLoad: version 1, setting_file "},
      {R"(C:\Windows\system32\spool\drivers\x64\3\TQDXPRE1.qst)",
       "SettingFileLoad: read refused (answer -1): error 1001,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ProgramRun run = Steps("get SettingFileLoad " + Quoted(std::string("setting_file=") + c.file));
    EXPECT_TRUE(HasLine(run.output, c.line)) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
