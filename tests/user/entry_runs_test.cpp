// User runs for the printer-interface DLL's entry points: DEVMODEs handed
// in by applications, a fresh printer's defaults, administrator locks at
// print time and the device capabilities under a lock.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr size_t kPublicBytes = 220;
constexpr size_t kPrivateBytes = 1016;

class EntryRunTest : public UserRunTest {
 protected:
  // The leak checker's stop-the-world tracer itself crashes at some of the
  // host's exits on this machine (signal 11 inside the tracer, whatever the
  // printer did), which turns a finished run into exit code 1. The host
  // runs of this suite go without it; the unit test programs check leaks.
  void SetUp() override {
    UserRunTest::SetUp();
    const char* options = std::getenv("ASAN_OPTIONS");
    saved_options_ = options != nullptr ? std::optional<std::string>(options) : std::nullopt;
    const std::string changed = saved_options_.value_or("") + (saved_options_ ? ":" : "") + "detect_leaks=0";
    setenv("ASAN_OPTIONS", changed.c_str(), 1);
  }
  void TearDown() override {
    if (saved_options_) {
      setenv("ASAN_OPTIONS", saved_options_->c_str(), 1);
    } else {
      unsetenv("ASAN_OPTIONS");
    }
    UserRunTest::TearDown();
  }

  // The value shown for a field of `document-properties` ("papersize 1"):
  // the first word after the field's name; empty when the field is missing.
  std::optional<std::string> saved_options_;

  static std::string FieldOf(const std::string& output, const std::string& field) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string name;
      std::string value;
      if (words >> name >> value && name == field) return value;
    }
    return {};
  }

  // The printer's own DEVMODE as document-properties saves it.
  std::vector<uint8_t> SavedDevmode(const std::string& printer) {
    const std::string path = WriteFile("saved.dm", "");
    const ProgramRun run = Host("document-properties " + Quoted(printer) + " --out " + Quoted(path));
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const std::string bytes = ReadFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  // A first device sheet: its opening question about the installable
  // options is answered, and the duplex unit is ticked.
  void InstallDuplexUnit(const std::string& printer) {
    const ProgramRun run = Sheet(printer, "--printer", "answer OK\nselect 2164 2\nok\n", "options.script");
    ASSERT_EQ(run.exit_code, 0) << run.output;
  }
};

// An application's DEVMODE whose private part is not of this driver's size
// (another driver's, a later layout's) still brings its public fields: the
// landscape orientation and the 3 copies come back, with the driver's own
// private part.
TEST_F(EntryRunTest, DevmodeWithAnotherPrivateSizeKeepsItsPublicFields) {
  AddPrinter("P");
  const std::vector<uint8_t> saved = SavedDevmode("P");
  ASSERT_EQ(saved.size(), kPublicBytes + kPrivateBytes);
  for (const size_t extra : {size_t{0}, size_t{100}, size_t{1016}, size_t{1017}, size_t{5000}, size_t{65535}}) {
    SCOPED_TRACE(extra);
    std::vector<uint8_t> input(saved.begin(), saved.begin() + kPublicBytes);
    input.insert(input.end(), saved.begin() + kPublicBytes, saved.begin() + kPublicBytes + std::min(extra, kPrivateBytes));
    input.resize(kPublicBytes + extra, 0x5A);
    DEVMODEW header{};
    std::memcpy(&header, input.data(), kPublicBytes);
    header.dmDriverExtra = static_cast<WORD>(extra);
    header.dmOrientation = 2;
    header.dmCopies = 3;
    header.dmFields |= DM_ORIENTATION | DM_COPIES;
    std::memcpy(input.data(), &header, kPublicBytes);
    const std::string path = WriteFile("input.dm", std::string(input.begin(), input.end()));

    const ProgramRun run = Host("document-properties P --in " + Quoted(path));
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(FieldOf(run.output, "orientation"), "2") << run.output;
    EXPECT_EQ(FieldOf(run.output, "copies"), "3") << run.output;
    // The caller gets back the smaller of its private part and the driver's.
    const std::string kept = std::to_string(std::min(extra, kPrivateBytes));
    EXPECT_TRUE(HasLine(run.output, "size", "220 + " + kept + " private bytes, driver version 0x0400")) << run.output;
  }
}

// A DEVMODE of this driver's sizes whose private header states another
// private size is not this driver's private part: its public fields come
// through, and the DEVMODE handed back carries the driver's own private
// header, which the driver and the spooler take again as current.
TEST_F(EntryRunTest, MisstatedPrivateSizeIsNotKept) {
  AddPrinter("P");
  std::vector<uint8_t> input = SavedDevmode("P");
  ASSERT_EQ(input.size(), kPublicBytes + kPrivateBytes);
  constexpr size_t kPrivateSizeAt = 353;
  constexpr size_t kPrivateVersionAt = 357;
  const uint32_t stated = 1024;
  std::memcpy(input.data() + kPrivateSizeAt, &stated, sizeof stated);
  DEVMODEW header{};
  std::memcpy(&header, input.data(), kPublicBytes);
  header.dmOrientation = 2;
  header.dmCopies = 3;
  header.dmFields |= DM_ORIENTATION | DM_COPIES;
  std::memcpy(input.data(), &header, kPublicBytes);
  const std::string in = WriteFile("input.dm", std::string(input.begin(), input.end()));
  const std::string out = WriteFile("output.dm", "");

  const ProgramRun run = Host("document-properties P --in " + Quoted(in) + " --out " + Quoted(out));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(FieldOf(run.output, "orientation"), "2") << run.output;
  EXPECT_EQ(FieldOf(run.output, "copies"), "3") << run.output;
  const std::string handed = ReadFile(out);
  ASSERT_EQ(handed.size(), kPublicBytes + kPrivateBytes);
  uint32_t size = 0;
  uint32_t version = 0;
  std::memcpy(&size, handed.data() + kPrivateSizeAt, sizeof size);
  std::memcpy(&version, handed.data() + kPrivateVersionAt, sizeof version);
  EXPECT_EQ(size, kPrivateBytes);
  uint32_t saved_version = 0;
  std::memcpy(&saved_version, input.data() + kPrivateVersionAt, sizeof saved_version);
  EXPECT_EQ(version, saved_version);
}

// Every value the administrator locks on the setting limitation page holds
// in the job header, whatever the user chose afterwards in the printing
// preferences; a locked paper source and N-up switch cannot be changed
// there at all (the user finds them greyed).
TEST_F(EntryRunTest, LockedValuesHoldInTheJobHeader) {
  struct Case {
    const char* what;
    const char* admin;  // the document sheet: the value to lock
    int lock_box;       // its box on the setting limitation page
    const char* user;   // the document sheet: the user's other choice, or a look at the greyed control
    const char* held;   // the job header's line
    const char* greyed = nullptr;  // the start of the greyed control's line the user's look shows
  };
  const Case cases[] = {
      {"paper source", "select 12320 1\nselect 2007 1\nok\n", 3141, "select 12320 1\ntexts\nok\n",
       "@PJL SET TRAY = TRAY1", "control 2007 combo greyed"},
      {"print type", "select 12320 1\nselect 2041 5\nok\n", 3143, "select 12320 1\nselect 2041 0\nok\n",
       "@PJL SET JOBTYPE = HOLD"},
      {"media type", "select 12320 1\nselect 2064 2\nok\n", 3145, "select 12320 1\ntexts\nok\n",
       "@PJL SET MEDIATYPE = PLAIN", "control 2064 combo greyed"},
      {"N-up", "select 12320 2\nclick 2082\nselect 2085 0\nok\n", 3149, "select 12320 2\ntexts\nok\n",
       "@PJL SET NUP = 2IN1P1", "control 2082 check greyed ticked"},
      {"duplex", "select 12320 2\nselect 2087 2\nok\n", 3152, "select 12320 2\ntexts\nok\n",
       "@PJL SET DUPLEX = LONGEDGE", "control 2087 list greyed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string printer = std::string("Locked ") + c.what;
    AddPrinter(printer);
    InstallDuplexUnit(printer);
    // The hard disk the held print type waits on.
    ReportDevice(printer);
    ASSERT_FALSE(HasFatalFailure());
    const ProgramRun admin = Sheet(printer, "--document", c.admin, "admin.script");
    ASSERT_EQ(admin.exit_code, 0) << admin.output;

    const ProgramRun lock = Sheet(printer, "--printer",
                                  "select 12320 3\nclick 4315\nclick " + std::to_string(c.lock_box) +
                                      "\nok\nanswer OK\nok\n",
                                  "lock.script");
    ASSERT_EQ(lock.exit_code, 0) << lock.output;
    const ProgramRun user = Sheet(printer, "--document", c.user, "user.script");
    ASSERT_EQ(user.exit_code, 0) << user.output;
    if (c.greyed != nullptr) EXPECT_TRUE(HasLine(user.output, c.greyed)) << user.output;

    const std::vector<std::string> sets = PrintSets(printer);
    EXPECT_NE(std::find(sets.begin(), sets.end(), c.held), sets.end()) << user.output;
  }
}

// A fresh printer's settings agree with themselves on the user's country:
// the default paper comes with its own length, width and form name, and OK
// on the untouched printing preferences changes nothing.
TEST_F(EntryRunTest, FreshDefaultsAgreeWithTheLocalesPaper) {
  struct Case {
    const char16_t* country;  // iCountry of the user's settings; none: the locale's (United States)
    const char* paper;
    const char* length;
    const char* width;
    const char* form;
  };
  const Case cases[] = {
      {nullptr, "1", "2794", "2159", "\"Letter\""},
      {u"1", "1", "2794", "2159", "\"Letter\""},
      {u"44", "9", "2970", "2100", "\"A4\""},
      {u"49", "9", "2970", "2100", "\"A4\""},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper + std::string(" ") + std::to_string(number));
    const std::string printer = "Fresh " + std::to_string(number++);
    ProgramRun init = SetUpHost("init");
    ASSERT_EQ(init.exit_code, 0) << init.output;
    SetCountry(c.country);
    ProgramRun install = SetUpHost("install-driver");
    ASSERT_EQ(install.exit_code, 0) << install.output;
    ProgramRun add = Host("add-printer " + Quoted(printer) + " --install-ini " +
                          Quoted(Shipped("data/samples/install/TQDX.ini")));
    ASSERT_EQ(add.exit_code, 0) << add.output;

    const ProgramRun shown = Host("document-properties " + Quoted(printer));
    ASSERT_EQ(shown.exit_code, 0) << shown.output;
    EXPECT_EQ(FieldOf(shown.output, "papersize"), c.paper) << shown.output;
    EXPECT_EQ(FieldOf(shown.output, "paperlength"), c.length) << shown.output;
    EXPECT_EQ(FieldOf(shown.output, "paperwidth"), c.width) << shown.output;
    EXPECT_EQ(FieldOf(shown.output, "formname"), c.form) << shown.output;

    const ProgramRun sheet = Sheet(printer, "--document", "ok\n");
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    EXPECT_TRUE(HasLine(sheet.output, "settings changed: none")) << sheet.output;
  }
}

// With the N-up locked, an application that sizes its buffer by the
// capability's answer gets two entries: one page per sheet and the locked
// N-up of the printer's settings, the two pages a sheet chosen before the
// lock.
TEST_F(EntryRunTest, LockedNupOffersTwoEntries) {
  AddPrinter("P");
  InstallDuplexUnit("P");
  const ProgramRun before = Host("capabilities P");
  ASSERT_EQ(before.exit_code, 0) << before.output;
  EXPECT_TRUE(HasLine(before.output, "DC_NUP (33)", " 1, 2, 4, 9, 16 pages per sheet")) << before.output;

  ASSERT_EQ(Sheet("P", "--document", "select 12320 2\nclick 2082\nselect 2085 1\nok\n").exit_code, 0);
  const ProgramRun lock = Sheet("P", "--printer", "select 12320 3\nclick 4315\nclick 3149\nok\nanswer OK\nok\n");
  ASSERT_EQ(lock.exit_code, 0) << lock.output;
  const ProgramRun after = Host("capabilities P");
  ASSERT_EQ(after.exit_code, 0) << after.output;
  EXPECT_TRUE(HasLine(after.output, "DC_NUP (33)", " 1, 2 pages per sheet")) << after.output;
}

}  // namespace
}  // namespace tqdx::test
