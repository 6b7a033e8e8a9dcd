// User runs of what a user or administrator hands the driver from outside:
// setting files loaded through the Others page and the settings API, the
// installer ini's keys, the merge file name of the print type's details and
// the extended commands of the settings API. A file or value the driver
// cannot take is refused whole, with a message that says why, and leaves
// the settings as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

class SettingInputsRuns : public OfficePrinterRunTest {
 protected:
  // Saves the printer's settings with 3 copies through the Others page and
  // answers the file's bytes; the printer keeps 1 copy.
  std::string SavedSettingFile() {
    const ProgramRun save = Document(
        "select 12320 1\nclick 2014\nkey End\nkey Shift+Home\ntype 3\n"
        "select 12320 4\nclick 3241\nfile \"C:\\\\_tqdx\\\\saved.qst\"\ncancel\n");
    EXPECT_EQ(save.exit_code, 0) << save.output;
    const std::string saved = ReadFile(HostPath(u"C:\\_tqdx\\saved.qst"));
    EXPECT_NE(saved.find("dmCopies=3"), std::string::npos) << saved;
    return saved;
  }

  void WriteHostFile(const std::u16string& windows_path, const std::string& bytes) const {
    const std::filesystem::path path = HostPath(windows_path);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // The saved file with the value of `key` replaced.
  static std::string WithValue(std::string file, const std::string& key, const std::string& value) {
    const size_t at = file.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const size_t start = at + key.size() + 2;
    const size_t end = file.find_first_of("\r\n", start);
    return file.replace(start, end - start, value);
  }

  struct Damage {
    const char* what;
    std::string bytes;    // the damaged file
    const char* message;  // the start of the text of the box that refuses it
  };

  // The saved file damaged as a user or a program might hand it over.
  std::vector<Damage> Damages(const std::string& saved) const {
    const std::string long_text(70000, 'S');
    std::string program("\x7f" "ELF\x02\x01\x01", 7);
    program.append(std::string(64, '\0')).append("dmCopies=3\r\n");
    return {
        {"a header and footer font name of 70000 characters", WithValue(saved, "tdmHFFontName", long_text),
         "The setting file C:\\\\_tqdx\\\\bad.qst was not loaded: it holds a text longer"},
        {"a copy guard font name of 70000 characters", WithValue(saved, "tdmCopyProtectFontName", long_text),
         "The setting file C:\\\\_tqdx\\\\bad.qst was not loaded: it holds a text longer"},
        {"a merge file name with a folder", WithValue(saved, "tdmMergeFileName", "..\\..\\..\\evil"),
         "The setting file C:\\\\_tqdx\\\\bad.qst was not loaded: it holds a text longer"},
        {"the file cut in half", saved.substr(0, saved.size() / 2),
         "The setting file C:\\\\_tqdx\\\\bad.qst was not loaded: it is damaged"},
        {"a program", program, "The file C:\\\\_tqdx\\\\bad.qst was not loaded: it is not a setting file."},
    };
  }
};

// The Others page's restore button (3242) refuses a damaged file in its
// open dialog: the box says why, the dialog stays open until it is closed,
// and nothing of the file is taken (the saved 3 copies are not, the next
// print sends 1). The undamaged file loads.
TEST_F(SettingInputsRuns, TheOthersPageRefusesADamagedSettingFileWhole) {
  const std::string saved = SavedSettingFile();
  ASSERT_FALSE(HasFatalFailure());
  for (const Damage& d : Damages(saved)) {
    SCOPED_TRACE(d.what);
    ASSERT_FALSE(d.bytes.empty());
    WriteHostFile(u"C:\\_tqdx\\bad.qst", d.bytes);
    const ProgramRun run =
        Document("select 12320 4\nclick 3242\nfile \"C:\\\\_tqdx\\\\bad.qst\"\nanswer OK\ndismiss\nok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find(std::string("message box \"TQDX Office 1\": \"") + d.message), std::string::npos)
        << run.output;
    for (const std::string& line : ChangedSettings(run.output)) {
      EXPECT_EQ(line.find("dmCopies"), std::string::npos) << line;
      EXPECT_EQ(line.find("FontName"), std::string::npos) << line;
      EXPECT_EQ(line.find("tdmMergeFileName"), std::string::npos) << line;
    }
    const std::vector<std::string> sets = PrintSets(kOfficePrinter);
    EXPECT_NE(std::find(sets.begin(), sets.end(), "@PJL SET COPIES = 1"), sets.end())
        << ::testing::PrintToString(sets);
  }
  const ProgramRun whole =
      Document("select 12320 4\nclick 3242\nfile \"C:\\\\_tqdx\\\\saved.qst\"\nok\n");
  ASSERT_EQ(whole.exit_code, 0) << whole.output;
  EXPECT_FALSE(HasLine(whole.output, "message box")) << whole.output;
  EXPECT_TRUE(HasLine(whole.output, "dmCopies: 1 -> 3")) << whole.output;
}

// The settings API's setting-file load (SettingFileLoad) refuses the same
// files, and its read of them answers a file it cannot use.
TEST_F(SettingInputsRuns, TheSettingsApiRefusesADamagedSettingFile) {
  const std::string saved = SavedSettingFile();
  ASSERT_FALSE(HasFatalFailure());
  const std::string file = "setting_file=C:\\_tqdx\\bad.qst";
  for (const Damage& d : Damages(saved)) {
    SCOPED_TRACE(d.what);
    WriteHostFile(u"C:\\_tqdx\\bad.qst", d.bytes);
    const ProgramRun run = Api(Quoted(kOfficePrinter) + " set SettingFileLoad " + Quoted(file) + " get Copies");
    EXPECT_NE(run.output.find("SettingFileLoad: set refused (answer -1)"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Copies: version 1, value 3"), std::string::npos) << run.output;
  }
  WriteHostFile(u"C:\\_tqdx\\bad.qst", saved);
  const ProgramRun whole = Api(Quoted(kOfficePrinter) + " set SettingFileLoad " + Quoted(file));
  EXPECT_NE(whole.output.find("SettingFileLoad: set"), std::string::npos) << whole.output;
  EXPECT_EQ(whole.output.find("refused"), std::string::npos) << whole.output;
}

// A setting file that holds a line of megabytes under a key the driver does
// not know (a note another program left), as 8-bit text or as UTF-16LE,
// loads through the settings API as the file without it does: its 3 copies
// are taken.
TEST_F(SettingInputsRuns, ASettingFileWithALineOfMegabytesLoads) {
  const std::string saved = SavedSettingFile();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(std::all_of(saved.begin(), saved.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  const size_t header_end = saved.find("\r\n", saved.find("QstOSKind=")) + 2;
  ASSERT_GT(header_end, 2u);
  const std::string noted =
      saved.substr(0, header_end) + "comment=" + std::string(5 << 20, 'x') + "\r\n" + saved.substr(header_end);
  const std::string wide = [&] {
    std::string bytes = "\xFF\xFE";
    for (char c : noted) bytes.append({c, '\0'});
    return bytes;
  }();
  const std::string file = "setting_file=C:\\_tqdx\\noted.qst";
  for (const std::string* bytes : {&noted, &wide}) {
    SCOPED_TRACE(bytes == &noted ? "8-bit text" : "UTF-16LE");
    WriteHostFile(u"C:\\_tqdx\\noted.qst", *bytes);
    const ProgramRun run = Api(Quoted(kOfficePrinter) + " set SettingFileLoad " + Quoted(file) + " get Copies");
    EXPECT_EQ(run.output.find("refused"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Copies: version 1, value 3"), std::string::npos) << run.output;
  }
}

// The installer's default setting file goes through the same checks: one
// with a 70000-character font name gives the printer nothing (not even its
// 5 copies); the same file with a real font name gives it its settings.
TEST_F(SettingInputsRuns, TheInstallersDefaultSettingFileIsCheckedToo) {
  const struct {
    const char* what;
    std::string font;
    const char* copies;  // the printer's copies as document-properties shows them
  } cases[] = {
      {"a font name of 70000 characters", std::string(70000, 'S'), "copies              1"},
      {"a real font name", "Arial", "copies              5"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string printer = "Site " + std::to_string(++n);
    WriteHostFile(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\SITEFONT.qst",
                  "[us]\r\nQstVersion=334\r\nQstMachine=123\r\nQstLanguage=1\r\nQstOSKind=2\r\ndmCopies=5\r\n"
                  "tdmHFFontName=" + c.font + "\r\n");
    const std::string ini = WriteFile("site.ini", "[" + printer + "]\r\nDefaultQst=SITEFONT.qst\r\n");
    const ProgramRun add = Host("add-printer " + Quoted(printer) + " --install-ini " + Quoted(ini));
    ASSERT_EQ(add.exit_code, 0) << add.output;
    const ProgramRun shown = Host("document-properties " + Quoted(printer));
    EXPECT_NE(shown.output.find(c.copies), std::string::npos) << shown.output;
  }
}

// An installer ini whose network key, secure mode or user name is refused
// leaves the authentication switched off: nothing a refused value brings
// turns a mode on (the key's own check refuses 3000 characters and a
// character outside letters and digits). An accepted key turns both on.
TEST_F(SettingInputsRuns, ARefusedInstallerAuthenticationValueLeavesTheModesOff) {
  const struct {
    const char* what;
    std::string key;
    bool on;  // the modes the printer stores end on
  } cases[] = {
      {"a network key of 3000 characters", "SetAuthenticationNetworkKey=" + std::string(3000, 'k'), false},
      {"a network key with a blank", "SetAuthenticationNetworkKey=two words", false},
      {"a secure mode of 7", "SetAuthenticationSecureMode=7", false},
      {"a user name of 200 characters", "SetAuthenticationUserName=" + std::string(200, 'u'), false},
      {"an accepted network key", "SetAuthenticationNetworkKey=abc123", true},
  };
  // The printer-data lines of both modes as "show" prints them.
  auto mode_line = [](const std::string& shown, const std::string& name) {
    const size_t at = shown.find("  " + name + " ");
    return at == std::string::npos ? std::string() : shown.substr(at, shown.find('\n', at) - at);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string ini = WriteFile("auth.ini", "[Auth]\r\n" + c.key + "\r\n");
    const ProgramRun add = Host("add-printer Auth --install-ini " + Quoted(ini));
    ASSERT_EQ(add.exit_code, 0) << add.output;
    const ProgramRun shown = Host("show Auth");
    for (const char* name : {"AuthenticationMode", "AuthenticationSecureMode"}) {
      const std::string line = mode_line(shown.output, name);
      EXPECT_NE(line.find(c.on ? "01 00 00 00" : "00 00 00 00"), std::string::npos) << name << "\n" << shown.output;
    }
    const ProgramRun removed = Host("remove-printer Auth");
    ASSERT_EQ(removed.exit_code, 0) << removed.output;
  }
}

// The print type's details (Basic page, 2042) check the merge file name
// (2243) whatever print type is chosen: it is stored with normal print too,
// and a later choice of job merge takes it as it stands. A name with a
// folder is refused with its box and the dialog stays open; a plain name is
// stored.
TEST_F(SettingInputsRuns, TheMergeFileNameIsCheckedWhateverThePrintType) {
  const struct {
    const char* what;
    const char* typed;
    bool stored;
  } cases[] = {
      {"a name with folders", "..\\\\..\\\\..\\\\evil", false},
      {"a name with a drive", "C:evil", false},
      {"a plain name", "Weekly", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string refused = c.stored ? "" : "answer OK\ndismiss\n";
    const ProgramRun run = Document(std::string("select 12320 1\nclick 2042\nclick 2243\ntype \"") + c.typed +
                                    "\"\nok\n" + refused + "ok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(HasLine(run.output, "message box \"TQDX Office 1\": \"The job-merge file name holds a character"),
              !c.stored)
        << run.output;
    bool changed = false;
    for (const std::string& line : ChangedSettings(run.output)) changed |= line.rfind("tdmMergeFileName", 0) == 0;
    EXPECT_EQ(changed, c.stored) << run.output;
  }
}

// The settings API knows the extended commands it answers: an unknown
// command number is refused for its read and its set alike.
TEST_F(SettingInputsRuns, AnUnknownExtendedCommandIsRefused) {
  for (const char* command : {"-1", "1", "244", "255", "257", "2147483647"}) {
    SCOPED_TRACE(command);
    const std::string asked = std::string("command=") + command;
    const ProgramRun read = Api(Quoted(kOfficePrinter) + " get ExtendedCommand " + asked);
    EXPECT_NE(read.output.find("ExtendedCommand: read refused (answer -1): error 7,"), std::string::npos)
        << read.output;
    const ProgramRun set = Api(Quoted(kOfficePrinter) + " set ExtendedCommand " + asked);
    EXPECT_NE(set.output.find("ExtendedCommand: set refused (answer -1)"), std::string::npos) << set.output;
  }
  const ProgramRun known = Api(Quoted(kOfficePrinter) + " get ExtendedCommand command=0");
  EXPECT_NE(known.output.find("ExtendedCommand: version 1, command 0, driver_version"), std::string::npos)
      << known.output;
}

}  // namespace
}  // namespace tqdx::test
