// User runs of the host's own commands: an administrator adding printers
// with installer inis, what the printer properties report they changed,
// the printing preferences' one-time preset refresh, and the state remote
// configuration leaves when an application asks for the document settings.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

class HostRunTest : public UserRunTest {
 protected:
  std::string InstallIni() const { return ReadFile(HostPath(u"C:\\Windows\\system32\\TQDX.ini")); }

  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// An administrator's batch installation leaves a section per printer in
// the system's installer ini. Adding a printer with an installer ini of
// its own merges that file's sections into it; an add that fails changes
// nothing, so a section another printer still waits for is kept.
TEST_F(HostRunTest, AddingAPrinterKeepsTheSectionsOtherPrintersWaitFor) {
  ASSERT_EQ(SetUpHost("init").exit_code, 0);
  ASSERT_EQ(SetUpHost("install-driver").exit_code, 0);
  const std::string batch = WriteFile("install/batch.ini",
                                      "[Pending]\r\nSetUserID=PEND01\r\n[First]\r\nSetUserID=FIRST01\r\n");
  ProgramRun first = Host("add-printer First --install-ini " + Quoted(batch));
  ASSERT_EQ(first.exit_code, 0) << first.output;
  EXPECT_TRUE(HasLine(first.output, "installer ini", "(sections \"Pending\", \"First\")")) << first.output;

  struct Case {
    const char* name;
    std::string arguments;
    std::string ini;
    bool added;
    const char* output;
  };
  const Case cases[] = {
      {"the printer exists already", "add-printer First", "[First]\r\nSetUserID=AGAIN01\r\n[Other]\r\nSetUserID=X1\r\n",
       false, "cannot add printer \"First\": ERROR_PRINTER_ALREADY_EXISTS"},
      {"the driver is unknown", "add-printer Second --driver 'No Such Driver'", "[Second]\r\nSetUserID=SECOND1\r\n",
       false, "cannot add printer \"Second\""},
      {"a new printer", "add-printer Second", "[Second]\r\nSetUserID=SECOND1\r\n", true,
       "(section \"Second\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = InstallIni();
    const std::string file = WriteFile("install/case.ini", c.ini);
    ProgramRun add = Host(c.arguments + " --install-ini " + Quoted(file));
    EXPECT_EQ(add.exit_code, c.added ? 0 : 1) << add.output;
    EXPECT_TRUE(Has(add.output, c.output)) << add.output;
    const std::string after = InstallIni();
    // The pending printer's section stays whatever happened.
    EXPECT_TRUE(Has(after, "[Pending]\r\nSetUserID=PEND01\r\n")) << after;
    if (!c.added) {
      EXPECT_EQ(after, before);
    }
  }
  // The new printer took its own section: its jobs carry its user id.
  ProgramRun show = Host("show Second");
  ASSERT_EQ(show.exit_code, 0) << show.output;
  EXPECT_TRUE(HasLine(show.output, "tdmUserID", "53 45 43 4f 4e 44 31 00 00")) << show.output;
}

// The printer properties store their settings in the printer data and the
// settings ini, not in a DEVMODE: the sheet's result lists what it changed
// there, value by value, as the printing preferences list their items.
TEST_F(HostRunTest, ThePrinterPropertiesListThePrinterDataAndIniValuesTheyChanged) {
  AddPrinter("TQDX Office 1");
  struct Case {
    const char* script;
    std::vector<std::string> changed;
  };
  const Case cases[] = {
      // The duplex unit ticked, the media type locked, and the one-time
      // preset refresh marked done (the installed-tray fields were stored
      // as the options set them when the printer was added).
      {"data/scripts/lock_sheet.script",
       {"printer data tdmLock000InfoBit: 00 -> 04", "printer data Duplex: 00 00 00 00 -> 01 00 00 00",
        "printer data PresetRefresh: (none) -> 01 00 00 00", "printer data LockMediaData: (none) -> 2d 01 00 00",
        "settings ini [TQDX Office 1] PresetRefresh: \"0\" -> \"1\""}},
      // The substitution table rebuilt with one pair.
      {"data/scripts/font_sheet.script",
       {"printer data LastFontTableNum: 03 00 -> 01 00", "printer data FontTableNum: 03 00 -> 01 00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ProgramRun sheet = Host("sheet 'TQDX Office 1' --printer --script " + Quoted(Shipped(c.script)));
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    EXPECT_FALSE(Has(sheet.output, "settings changed: none")) << sheet.output;
    const std::vector<std::string> changed = ChangedSettings(sheet.output);
    for (const std::string& line : c.changed) {
      EXPECT_NE(std::find(changed.begin(), changed.end(), line), changed.end()) << line << "\n" << sheet.output;
    }
  }
  // A sheet that is cancelled changed nothing.
  ProgramRun cancelled = Host("sheet 'TQDX Office 1' --printer");
  ASSERT_EQ(cancelled.exit_code, 0) << cancelled.output;
  EXPECT_TRUE(Has(cancelled.output, "settings changed: none\n")) << cancelled.output;
}

// The printing preferences are where a printer's presets are checked once
// against its options: a printer that an installer ini set up prunes them
// at the first open; any other shows why and has the user confirm the
// installable options first, and only a confirmed page counts.
// A sheet OK'd without a change stores every field as it already is: the
// printer data file is left as it was (the same file, not rewritten), and
// the sheet reports no change. The first OK of each sheet may still store
// what the printer never had (the one-time preset refresh), so the file is
// looked at from the second on.
TEST_F(HostRunTest, ASheetOkdWithoutAChangeLeavesThePrinterDataFileAsItWas) {
  AddPrinter("TQDX Office 1");
  const std::filesystem::path data = std::filesystem::path(root()) / "spool" / "printers" / "TQDX Office 1" / "data";
  auto stamp = [&] {
    struct stat st {};
    if (stat(data.c_str(), &st) != 0) return std::string("missing");
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
  };
  for (const char* kind : {"--printer", "--document"}) {
    SCOPED_TRACE(kind);
    ProgramRun first = Sheet("TQDX Office 1", kind, "ok\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
    const std::string before = stamp();
    const std::string bytes = ReadFile(data.string());
    ProgramRun again = Sheet("TQDX Office 1", kind, "ok\n", "again.script");
    ASSERT_EQ(again.exit_code, 0) << again.output;
    EXPECT_TRUE(Has(again.output, "settings changed: none")) << again.output;
    EXPECT_EQ(stamp(), before);
    EXPECT_EQ(ReadFile(data.string()), bytes);
  }
}

TEST_F(HostRunTest, ThePrintingPreferencesRunTheOneTimePresetRefresh) {
  ASSERT_EQ(SetUpHost("init").exit_code, 0);
  ASSERT_EQ(SetUpHost("install-driver").exit_code, 0);
  struct Case {
    const char* printer;
    bool sample_ini;  // the sample has a section for "TQDX Office 1"
    std::string script;
    bool message;
    bool done;
  };
  const Case cases[] = {
      {"TQDX Office 1", true, "", false, true},
      // The message first, then OK of the installable options.
      {"Office 2", false, "answer OK\nok\n", true, true},
      {"Office 3", false, "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    std::string add = "add-printer " + Quoted(c.printer);
    if (c.sample_ini) add += " --install-ini " + Quoted(Shipped("data/samples/install/TQDX.ini"));
    ASSERT_EQ(Host(add).exit_code, 0);
    const std::string message =
        "message box \"" + std::string(c.printer) + "\": \"The printer's options decide which presets fit it.";
    ProgramRun sheet = Sheet(c.printer, "--document", c.script);
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    EXPECT_EQ(Has(sheet.output, message), c.message) << sheet.output;
    ProgramRun show = Host("show " + Quoted(c.printer));
    ASSERT_EQ(show.exit_code, 0) << show.output;
    EXPECT_EQ(HasLine(show.output, "PresetRefresh=1"), c.done) << show.output;
    EXPECT_EQ(HasLine(show.output, "PresetRefresh", "01 00 00 00"), c.done) << show.output;
    // Once done it is not offered again; otherwise the next open asks.
    ProgramRun again = Sheet(c.printer, "--document", "");
    ASSERT_EQ(again.exit_code, 0) << again.output;
    EXPECT_EQ(Has(again.output, message), !c.done) << again.output;
  }
}

// A terminal server's printer takes its settings from the configuration
// server once. An application's document properties may not change the
// printer data, so they cannot record the apply: both marks stay at
// "downloaded" instead of splitting, and the printing preferences then
// apply it and move both.
TEST_F(HostRunTest, RemoteConfigurationsMarksMoveTogether) {
  ASSERT_EQ(SetUpHost("init").exit_code, 0);
  ASSERT_EQ(SetUpHost("install-driver").exit_code, 0);
  ASSERT_EQ(Host("remote-server --script " + Quoted(Shipped("data/scripts/office_server.script"))).exit_code, 0);
  ProgramRun add = Host("add-printer 'Remote Office'");
  ASSERT_EQ(add.exit_code, 0) << add.output;
  struct Step {
    const char* arguments;
    const char* state;
  };
  const Step steps[] = {
      {"document-properties 'Remote Office'", "1 (downloaded)"},
      {"sheet 'Remote Office' --document", "2 (applied)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.arguments);
    ProgramRun run = Host(step.arguments);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ProgramRun show = Host("show 'Remote Office'");
    ASSERT_EQ(show.exit_code, 0) << show.output;
    EXPECT_TRUE(HasLine(show.output, "NubrexIni", step.state)) << show.output;
    EXPECT_TRUE(HasLine(show.output, "NubrexFlg", std::string(step.state) + " in C:\\_tqdx\\Remote Office\\tqdxcfg.ini"))
        << show.output;
  }
}

// A configuration server whose settings ini names 256 stamps in 21 bytes
// and holds none: the printing preferences apply it at once, and the
// user's settings ini then holds every stamp the list can hold, each with
// its keys empty, and no more.
TEST_F(HostRunTest, AServerIniThatCountsStampsItDoesNotHoldIsAppliedUpToTheListsLimit) {
  ASSERT_EQ(SetUpHost("init").exit_code, 0);
  ASSERT_EQ(SetUpHost("install-driver").exit_code, 0);
  ASSERT_EQ(Host("remote-server --script " + Quoted(Shipped("data/scripts/office_server.script"))).exit_code, 0);
  const std::filesystem::path server = std::filesystem::path(root()) / "c" / "RemoteServer" / "_tqdx";
  std::filesystem::create_directories(server);
  std::ofstream(server / "tqdxcfg.ini", std::ios::binary) << "[us]\r\nStampCount=256\n";
  ASSERT_EQ(std::filesystem::file_size(server / "tqdxcfg.ini"), 21u);
  ProgramRun add = Host("add-printer 'Remote Office'");
  ASSERT_EQ(add.exit_code, 0) << add.output;
  ProgramRun sheet = Host("sheet 'Remote Office' --document");
  ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
  const std::string ini = ReadText(HostPath(u"C:\\Users\\User\\AppData\\LocalLow\\_tqdx\\tqdxcfg.ini"));
  EXPECT_NE(ini.find("StampCount=256\r\n"), std::string::npos);
  for (const char* stamp : {"[Stamp0us]\r\n", "[Stamp255us]\r\n"}) {
    const size_t at = ini.find(stamp);
    ASSERT_NE(at, std::string::npos) << stamp;
    EXPECT_EQ(ini.compare(at + std::strlen(stamp), 10, "tdmWmKind="), 0) << stamp;
  }
  EXPECT_EQ(ini.find("[Stamp256us]"), std::string::npos);
}

}  // namespace
}  // namespace tqdx::test
