// User runs of the print types, the user-code page and authentication on
// the shipped model: the Basic page's print-type list (2041) and its
// details (2042, page 1019) with the re-entry of a password (page 4005),
// the device sheet's user-code page (1008) with the authentication dialog
// (4022) and its re-entry (4020), and the driver settings API's job type
// and user id, each checked by what OK stored and what a print sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "job_control_plugin.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kPrinter[] = "TQDX Office 1";

class JobsSheetRuns : public UserRunTest {
 protected:
  // The sample installer ini gives the printer's jobs the user id
  // OFFICE01 and the owner "Front Desk". The printer's device reports its
  // hard disk, which keeps proof jobs, and the job-merge plug-in is
  // installed, so the print-type list offers every print type.
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kPrinter);
    if (HasFatalFailure()) return;
    InstallJobMergePlugin();
    if (HasFatalFailure()) return;
    ReportDevice(kPrinter);
  }

  ProgramRun Document(const std::string& script) const { return Sheet(kPrinter, "--document", script); }

  static bool Holds(const std::vector<std::string>& sets, const std::string& set) {
    return std::find(sets.begin(), sets.end(), set) != sets.end();
  }
  static bool HasKey(const std::vector<std::string>& sets, const std::string& key) {
    return std::any_of(sets.begin(), sets.end(), [&](const std::string& s) { return s.rfind(key + " = ", 0) == 0; });
  }
  static int Boxes(const std::string& output) {
    int count = 0;
    for (size_t at = output.find("message box "); at != std::string::npos; at = output.find("message box ", at + 1))
      ++count;
    return count;
  }
};

// The details of a print type, page 1019, opened by the Basic page's
// print-type button: the steps type into its fields; its OK (Enter) asks
// for a password typed there again on page 4005, whose OK closes both; a
// password typed otherwise is refused with a message.
std::string Details(const std::string& steps, const std::string& password, const std::string& again) {
  return "click 2042\n" + steps + "key Enter\nclick 4261\ntype " + again + "\nkey Enter\n" +
         (password == again ? "" : "answer OK\n");
}

struct PrintTypeCase {
  const char* what;
  std::string script;                 // after the Basic tab is chosen, before the sheet's OK
  const char* changed;                // the tdmPrnMethod line of the settings changed, "" for none
  std::vector<std::string> sent;      // sets the next job's header holds
  std::vector<std::string> not_sent;  // keys it does not hold
};

// Each print type of the list reaches the job with the identity it needs:
// the user id for the held types, the PIN of a secure job, the document
// name and the stored password of the types kept at the printer.
TEST_F(JobsSheetRuns, EachPrintTypeOfTheListReachesTheJob) {
  const PrintTypeCase cases[] = {
      {"secure print, its PIN typed first and confirmed",
       "select 2041 1\nanswer OK\n" + Details("click 2245\ntype 1234\n", "1234", "1234"),
       "0 (TDMPRNMETHOD_NORMAL) -> 1 (TDMPRNMETHOD_SECURITY)",
       {"@PJL SET JOBTYPE = SECURE", "@PJL SET USERID = \"OFFICE01\""},
       {"@PJL SET JOBNAME", "@PJL SET STOREPIN"}},
      {"proof print", "select 2041 2\n", "1 (TDMPRNMETHOD_SECURITY) -> 2 (TDMPRNMETHOD_PROOF)",
       {"@PJL SET JOBTYPE = PROOF", "@PJL SET USERID = \"OFFICE01\""},
       {"@PJL SET JOBPIN", "@PJL SET JOBNAME"}},
      {"stored print, named and with its password confirmed",
       "select 2041 3\n" + Details("click 2532\ntype Minutes\nclick 2533\ntype 5678\n", "5678", "5678"),
       "2 (TDMPRNMETHOD_PROOF) -> 3 (TDMPRNMETHOD_STORED)",
       {"@PJL SET JOBTYPE = STORE", "@PJL SET USERID = \"OFFICE01\"", "@PJL SET JOBNAME = \"Minutes\""},
       {"@PJL SET JOBPIN"}},
      {"job merge", "select 2041 4\n", "3 (TDMPRNMETHOD_STORED) -> 5 (TDMPRNMETHOD_MARGE)",
       {"@PJL SET JOBTYPE = MERGE"}, {"@PJL SET USERID", "@PJL SET JOBNAME", "@PJL SET STOREPIN"}},
      {"hold print", "select 2041 6\n", "5 (TDMPRNMETHOD_MARGE) -> 8 (TDMPRNMETHOD_HOLD)",
       {"@PJL SET JOBTYPE = HOLD", "@PJL SET USERID = \"OFFICE01\"", "@PJL SET JOBNAME = \"Minutes\""},
       {"@PJL SET STOREPIN"}},
      {"save to the printer", "select 2041 7\n", "8 (TDMPRNMETHOD_HOLD) -> 9 (TDMPRNMETHOD_SAVE)",
       {"@PJL SET JOBTYPE = SAVE", "@PJL SET JOBNAME = \"Minutes\""}, {"@PJL SET JOBPIN"}},
      {"print and save", "select 2041 8\n", "9 (TDMPRNMETHOD_SAVE) -> 10 (TDMPRNMETHOD_PRINT_AND_SAVE)",
       {"@PJL SET JOBTYPE = PRINTSAVE", "@PJL SET USERID = \"OFFICE01\""}, {"@PJL SET JOBPIN"}},
      {"back to normal print", "select 2041 0\n", "10 (TDMPRNMETHOD_PRINT_AND_SAVE) -> 0 (TDMPRNMETHOD_NORMAL)",
       {"@PJL SET JOBTYPE = PRINT"},
       {"@PJL SET USERID", "@PJL SET JOBPIN", "@PJL SET JOBNAME", "@PJL SET STOREPIN"}},
  };
  for (const PrintTypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Document("select 12320 1\n" + c.script + "ok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "document sheet of \"TQDX Office 1\": OK")) << run.output;
    EXPECT_TRUE(HasLine(run.output, std::string("tdmPrnMethod: ") + c.changed)) << run.output;
    const std::vector<std::string> sets = PrintSets(kPrinter);
    for (const std::string& set : c.sent) EXPECT_TRUE(Holds(sets, set)) << set;
    for (const std::string& key : c.not_sent) EXPECT_FALSE(HasKey(sets, key)) << key;
  }
}

struct RefusedCase {
  const char* what;
  std::string script;  // after the Basic tab is chosen, to the sheet's end
  const char* result;  // the sheet's result
  const char* box;     // the start of a message box's line ("" any text)
  const char* kept;    // a setting the refusal keeps, as the settings changed would name it
};

// What the print types' rules turn back: secure print whose question is
// cancelled, a sheet accepted with secure print and no PIN, a PIN that is
// not confirmed, stored print on a custom size and a custom size while the
// job is a stored one. Each shows its message and leaves the setting as it
// was.
TEST_F(JobsSheetRuns, ThePrintTypesRulesTurnBackWhatTheJobCannotTake) {
  const RefusedCase cases[] = {
      {"secure print, its question cancelled", "select 2041 1\nanswer Cancel\nok\n", "OK", "", "tdmPrnMethod"},
      {"secure print without a PIN: the sheet is not accepted", "select 2041 1\nanswer OK\nok\nanswer OK\ncancel\n",
       "Cancel", "", "tdmPrnMethod"},
      {"a PIN typed again otherwise",
       "select 2041 1\nanswer OK\n" + Details("click 2245\ntype 1234\n", "1234", "9999") +
           "cancel\nok\nanswer OK\ncancel\n",
       "Cancel", "", "tdmPrnMethod"},
      {"stored print on a custom size", "select 2017 10\nselect 2041 3\nanswer OK\nok\n", "OK",
       "message box \"TQDX Office 1\": \"A stored job cannot use a custom paper size.", "tdmPrnMethod"},
      {"a custom size for a stored job", "select 2041 3\nselect 2017 10\nanswer OK\nok\n", "OK",
       "message box \"TQDX Office 1\": \"The paper size cannot be a custom size while the job is a stored job.",
       "dmPaperSize"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Document("select 12320 1\n" + c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, std::string("document sheet of \"TQDX Office 1\": ") + c.result)) << run.output;
    EXPECT_GE(Boxes(run.output), 1) << run.output;
    if (c.box[0] != 0) {
      EXPECT_NE(run.output.find(c.box), std::string::npos) << run.output;
    }
    if (std::string(c.result) == "OK") {
      for (const std::string& line : ChangedSettings(run.output)) {
        EXPECT_NE(line.rfind(std::string(c.kept) + ":", 0), 0u) << line;
      }
    }
    // Back to normal print on the first paper for the next case.
    ASSERT_EQ(Document("select 12320 1\nselect 2041 0\nselect 2017 0\nok\n").exit_code, 0);
  }
  // No secure job went out without its PIN.
  EXPECT_TRUE(Holds(PrintSets(kPrinter), "@PJL SET JOBTYPE = PRINT"));
}


// The owner name and the user id typed in the print-type details are kept
// by the job-control plug-in beside the DEVMODE: an accepted sheet lists
// each among its stored values changed, and a cancelled one keeps and lists
// nothing.
TEST_F(JobsSheetRuns, TheJobIdentityTypedInTheDetailsIsListedAmongTheStoredValuesChanged) {
  const std::string typed = "click 2042\nclick 2423\nkey End\nkey Shift+Home\ntype \"Back Office\"\n"
                            "click 2241\nkey End\nkey Shift+Home\ntype DESK09\nkey Enter\n";
  struct Case {
    const char* what;
    const char* close;                // the sheet's closing step
    std::vector<std::string> listed;  // lines of "stored values changed"
  };
  const Case cases[] = {
      {"cancelled", "cancel\n", {}},
      {"accepted", "ok\n",
       {"job value owner name: \"Front Desk\" -> \"Back Office\"", "job value user id: \"OFFICE01\" -> \"DESK09\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Document("select 12320 1\n" + typed + c.close);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const std::string& line : c.listed) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
    if (c.listed.empty()) EXPECT_EQ(run.output.find("job value "), std::string::npos) << run.output;
  }
  const ProgramRun read = Api(Quoted(kPrinter) + " get JobType");
  EXPECT_NE(read.output.find("owner_name \"Back Office\""), std::string::npos) << read.output;
}

// The device sheet's user-code page (its second tab): the user code and
// its switch, user authentication, and the button that opens the
// authentication dialog (page 4022). The dialog's OK asks for the
// password again (page 4020) while authentication is on and hands the
// user name and password to the job-control plug-in; a password typed
// otherwise the second time is refused and emptied.
TEST_F(JobsSheetRuns, TheUserCodePageStoresTheCodeAndTheAuthenticationReachesThePlugIn) {
  const ProgramRun run = Sheet(kPrinter, "--printer",
                               "select 12320 1\nclick 3693\nclick 3694\ntype 4321\nclick 3695\nclick 3696\n"
                               "click 3003\nkey End\nkey Shift+Home\ntype alice\nclick 3006\ntype secret\nkey Enter\n"
                               "click 2996\ntype other\nkey Enter\nanswer OK\n"
                               "click 3006\ntype secret\nkey Enter\nclick 2996\ntype secret\nkey Enter\nok\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "device sheet of \"TQDX Office 1\": OK")) << run.output;
  for (const char* line : {"message box \"TQDX Office 1\": \"The passwords do not match. Enter the password again.\" -> OK",
                           "printer data UserCodeUse: 00 -> 01",
                           "printer data UserCode: 00 00 00 00 00 00 00 00 00 -> 34 33 32 31 00 00 00 00 00",
                           "printer data AuthenticationMode: 00 00 00 00 -> 01 00 00 00"}) {
    EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
  }
  EXPECT_EQ(PluginValue(9), u"alice");
  EXPECT_EQ(PluginValue(10), u"secret");
}

// The shipped script of a stored job: its print asks for a stored job
// named as the script typed it, under the printer's user id.
TEST_F(JobsSheetRuns, TheShippedPrintTypeScriptStoresTheJobAtThePrinter) {
  const ProgramRun run = Host("sheet " + Quoted(kPrinter) + " --document --script " +
                              Quoted(Shipped("data/scripts/print_type_sheet.script")));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "tdmPrnMethod: 0 (TDMPRNMETHOD_NORMAL) -> 3 (TDMPRNMETHOD_STORED)")) << run.output;
  const std::vector<std::string> sets = PrintSets(kPrinter);
  for (const char* set : {"@PJL SET JOBTYPE = STORE", "@PJL SET USERID = \"OFFICE01\"", "@PJL SET JOBNAME = \"Minutes\""}) {
    EXPECT_TRUE(Holds(sets, set)) << set;
  }
}

}  // namespace
// The installer ini's identity belongs to the printer whose section gave
// it: a printer added beside it without a section of its own carries no
// user id or owner, and a third printer's section does not overwrite the
// first printer's identity.
TEST_F(JobsSheetRuns, EachPrinterKeepsTheIdentityItsOwnInstallerSectionGave) {
  AddInstalledPrinter("TQDX Office 2", false, "");
  if (HasFatalFailure()) return;
  AddInstalledPrinter("TQDX Office 3", true, "");
  if (HasFatalFailure()) return;
  struct IdentityCase {
    const char* printer;
    const char* user_id;
    const char* owner;
  };
  const IdentityCase cases[] = {{kPrinter, "OFFICE01", "Front Desk"},
                                {"TQDX Office 2", "", ""},
                                {"TQDX Office 3", "DESK03", "Front Desk"}};
  for (const IdentityCase& c : cases) {
    const ProgramRun run = Api(Quoted(c.printer) + " get JobType");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find(std::string("user_id \"") + c.user_id + "\""), std::string::npos)
        << c.printer << "\n" << run.output;
    EXPECT_NE(run.output.find(std::string("owner_name \"") + c.owner + "\""), std::string::npos)
        << c.printer << "\n" << run.output;
  }
}

}  // namespace tqdx::test
