// User runs of the settings-API client against printers the host added: the
// stored quality sets the capabilities list for a printer of the main job's
// installer ini, and the device refresh a DEVMODE request can ask for,
// checked by what `tqdxapi` prints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "user_run.h"

namespace tqdx::test {
namespace {

// The sample installer ini's printer: two presets and three quality sets.
constexpr const char* kPrinter = "TQDX Office 1";

class ApiCapsRunTest : public UserRunTest {
 protected:
  // The printer's copy of a stored setting file in the data root.
  std::filesystem::path DataRootFile(const std::string& name) const {
    return std::filesystem::path(root()) / "c" / "_tqdx" / name;
  }
  // The package's driver directory, where bare setting-file names are
  // looked for.
  std::filesystem::path DriverDirectory() const {
    return std::filesystem::path(root()) / "c" / "Windows" / "System32" / "spool" / "drivers" / "x64" / "3";
  }
  ProgramRun Caps(const std::string& printer, const std::string& steps) const {
    return Api(Quoted(printer) + " " + steps);
  }
};

// Each listed quality set comes with the print macro that names it (32 for
// the first stored set) and the name it was stored with; the first entry is
// the handle's own quality-set slot. A set whose file is gone still shows
// its own name, and only the sets a print macro can name are listed.
TEST_F(ApiCapsRunTest, QualitySetsAreListedByTheirNumbersAndNames) {
  const std::string kSlot = "160 \"Application quality settings\"";
  const std::string kThreeSets = kSlot + ", 32 \"Office documents\", 33 \"Presentations\", 34 \"Photographs\"";
  struct Case {
    const char* what;
    int stored_sets;      // how many sets the printer's default setting file names
    const char* removed;  // a set's data-root copy removed afterwards, or null
    std::string ids;
    std::string names;
  };
  const Case cases[] = {
      {"the sample's three sets", 3, nullptr, "4 entries: " + kThreeSets,
       "4 entries: \"Application quality settings\", \"Office documents\", \"Presentations\", \"Photographs\""},
      {"the second set's file is gone", 3, "TQDXQS2.qsr", "4 entries: " + kThreeSets,
       "4 entries: \"Application quality settings\", \"Office documents\", \"Presentations\", \"Photographs\""},
      {"nine sets, eight print macros", 9, nullptr,
       "9 entries: " + kThreeSets +
           ", 35 \"Office documents\", 36 \"Presentations\", 37 \"Photographs\", 38 \"Office documents\","
           " 39 \"Presentations\"",
       "9 entries: \"Application quality settings\", \"Office documents\", \"Presentations\", \"Photographs\","
       " \"Office documents\", \"Presentations\", \"Photographs\", \"Office documents\", \"Presentations\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on a fresh machine root.
    if (&c != &cases[0]) {
      TearDown();
      SetUp();
    }
    if (c.stored_sets == 3) {
      AddPrinter(kPrinter);
    } else {
      ASSERT_EQ(SetUpHost("init").exit_code, 0);
      ASSERT_EQ(SetUpHost("install-driver").exit_code, 0);
      // A default setting file that names the sample's three sets over and
      // over, and an installer ini that makes it the printer's.
      std::string qst = "[us]\nQstVersion=334\nQstMachine=123\nQstLanguage=1\nQstOSKind=2\n";
      qst += "NumDefqualityfiles=" + std::to_string(c.stored_sets) + "\n";
      for (int i = 1; i <= c.stored_sets; ++i) {
        qst += "Defqualityfiles" + std::to_string(i) + "=TQDXQS" + std::to_string((i - 1) % 3 + 1) + ".qst\n";
      }
      std::ofstream(DriverDirectory() / "TQDXMANY.qst", std::ios::binary) << qst;
      const std::string ini = WriteFile("many.ini", std::string("[") + kPrinter + "]\nDefaultQst=TQDXMANY.qst\n");
      const ProgramRun add = Host(std::string("add-printer ") + Quoted(kPrinter) + " --install-ini " + Quoted(ini));
      ASSERT_EQ(add.exit_code, 0) << add.output;
    }
    if (c.removed != nullptr) {
      ASSERT_TRUE(std::filesystem::remove(DataRootFile(c.removed)));
    }
    const ProgramRun run = Caps(kPrinter, "caps 271 caps 272");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "CAP_QUALITY_SET_IDS (271): " + c.ids)) << run.output;
    EXPECT_TRUE(HasLine(run.output, "CAP_QUALITY_SET_NAMES (272): " + c.names)) << run.output;
  }
}

// The refresh flag (0x10) of a DEVMODE request for the defaults or the
// stored settings asks the printer's device: its duplex unit and hard disk
// are then offered on the same handle. The current settings take no
// refresh, and without the flag the device is not asked.
TEST_F(ApiCapsRunTest, TheRefreshFlagAsksTheDevice) {
  AddPrinter(kPrinter);
  struct Case {
    const char* what;
    const char* flags;
    const char* device_extra;  // statements after the shipped office device
    bool learned;
  };
  const Case cases[] = {
      {"defaults without the flag", "1", "", false},
      {"defaults with the flag", "0x11", "", true},
      {"stored settings with the flag", "0x12", "", true},
      {"current settings with the flag", "0x14", "", false},
      {"a device that refuses the connection", "0x11", "fail connect\n", false},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A printer of its own: a device once asked is known to the next run.
    const std::string printer = "Refresh Office " + std::to_string(++number);
    const ProgramRun add = Host("add-printer " + Quoted(printer));
    ASSERT_EQ(add.exit_code, 0) << add.output;
    const std::string script =
        ReadFile(Shipped("data/scripts/office_device.script")) + "\n" + c.device_extra;
    const ProgramRun device =
        Host("device " + Quoted(printer) + " --script " + Quoted(WriteFile("device.script", script)));
    ASSERT_EQ(device.exit_code, 0) << device.output;

    const ProgramRun run = Caps(printer, std::string("devmode ") + c.flags + " caps 25 caps 50");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, std::string("devmode ") + c.flags + ": 1236 bytes")) << run.output;
    const std::string answer = c.learned ? "1" : "0";
    EXPECT_TRUE(HasLine(run.output, "CAP_DUPLEX (25): " + answer)) << run.output;
    EXPECT_TRUE(HasLine(run.output, "CAP_PROOF_STORAGE (50): " + answer)) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
