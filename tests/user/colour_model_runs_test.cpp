// User runs on the family's second model, the colour office printer: the
// package installs both models' drivers, an administrator adds a printer of
// either, and each printer answers as its own model.
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kMonoDriver[] = "TQDX Office 4500";
constexpr char kColourDriver[] = "TQDX Office 7500C";

class ColourModelRunTest : public UserRunTest {
 protected:
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// install-driver registers both drivers of the package; add-printer takes
// the monochrome model unless --driver names the colour one, and each
// printer's driver names its own description and print rate.
TEST_F(ColourModelRunTest, ThePackageInstallsBothModelsAndAddPrinterTakesEither) {
  const ProgramRun init = Host("init");
  ASSERT_EQ(init.exit_code, 0) << init.output;
  const ProgramRun install = Host("install-driver");
  ASSERT_EQ(install.exit_code, 0) << install.output;
  EXPECT_TRUE(HasLine(install.output, std::string("driver \"") + kMonoDriver + "\" installed")) << install.output;
  EXPECT_TRUE(HasLine(install.output, std::string("driver \"") + kColourDriver + "\" installed")) << install.output;
  EXPECT_FALSE(Has(install.output, "note:")) << "the package holds every file both records name\n" << install.output;

  const ProgramRun mono = Host("add-printer Mono");
  ASSERT_EQ(mono.exit_code, 0) << mono.output;
  const ProgramRun colour = Host("add-printer Colour --driver " + Quoted(kColourDriver));
  ASSERT_EQ(colour.exit_code, 0) << colour.output;
  EXPECT_TRUE(Has(colour.output, std::string("on driver \"") + kColourDriver + "\"")) << colour.output;

  // Each printer's show lists its driver record and the model database
  // sections its installation registered: the model and its network model.
  struct Case {
    const char* printer;
    const char* driver;
    const char* data_file;
    const char* print_rate;
    std::vector<const char*> database_sections;
  };
  const Case cases[] = {
      {"Mono", kMonoDriver, "TQDX4500.TDD", " 45", {"TQDX 4500", "TQDX 4500N"}},
      {"Colour", kColourDriver, "TQDX7500C.TDD", " 55", {"TQDX 7500C", "TQDX 7500CN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const ProgramRun show = Host(std::string("show ") + c.printer);
    ASSERT_EQ(show.exit_code, 0) << show.output;
    EXPECT_TRUE(HasLine(show.output, "Driver:", std::string(" ") + c.driver)) << show.output;
    EXPECT_TRUE(HasLine(show.output, "Data file:", c.data_file)) << show.output;
    for (const char* section : c.database_sections) {
      EXPECT_TRUE(HasLine(show.output, std::string("Model database C:\\Windows\\system32\\ovrdb.ini, section \"") +
                                           section + "\""))
          << show.output;
    }
    const ProgramRun caps = Host(std::string("capabilities ") + c.printer);
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    EXPECT_TRUE(HasLine(caps.output, "DC_PRINTRATE (26)", c.print_rate)) << caps.output;
  }
}

// A package whose further driver record cannot be installed is turned
// back before anything is copied or registered, with the record named.
TEST_F(ColourModelRunTest, AFaultyDriverRecordStopsTheInstallBeforeAnythingIsCopied) {
  const ProgramRun init = Host("init");
  ASSERT_EQ(init.exit_code, 0) << init.output;
  const std::string first =
      "[Driver]\nName=TQDX Office 4500\nEnvironment=Windows x64\nDriverPath=tqdxgr.dll\n"
      "ConfigFile=tqdxui.dll\nDataFile=TQDX4500.TDD\nHelpFile=TQDXUS.CHM\n";
  const struct {
    const char* what;
    std::string second;
    const char* error;
  } cases[] = {
      {"no name", "[Driver2]\nDataFile=TQDX7500C.TDD\n", "names no driver ([Driver2] Name)"},
      {"the first record's name again", "[Driver2]\nName=tqdx office 4500\nDataFile=TQDX7500C.TDD\n",
       "[Driver2] names the driver \"tqdx office 4500\" of [Driver] again"},
      {"another environment", "[Driver2]\nName=TQDX Office 7500C\nEnvironment=Windows NT x86\n",
       "[Driver2] Environment differs from [Driver]'s"},
      {"another version", "[Driver2]\nName=TQDX Office 7500C\nVersion=4\n", "[Driver2] Version differs"},
      {"a help file without a language code", "[Driver2]\nName=TQDX Office 7500C\nHelpFile=H.CHM\n",
       "[Driver2] HelpFile \"H.CHM\" has no language code"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string package = WriteFile("package/package.ini", first + c.second);
    const std::string folder = package.substr(0, package.rfind('/'));
    const ProgramRun install = Host("install-driver --language gm --data " + Quoted(folder));
    EXPECT_EQ(install.exit_code, 1) << install.output;
    EXPECT_TRUE(Has(install.output, c.error)) << install.output;
    EXPECT_FALSE(Has(install.output, "copied")) << install.output;
    EXPECT_FALSE(Has(install.output, "installed")) << install.output;
  }
}

}  // namespace
}  // namespace tqdx::test
