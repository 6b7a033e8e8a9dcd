// User runs on a printer of each shipped model: the Finishing page's staple
// and punch switches follow what the printer can do, each model's printer
// starts from its own model's default setting file, and the sheet's boxes
// name the printer.
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "user_run.h"

namespace tqdx::test {
namespace {

class SheetModelRunTest : public UserRunTest {
 protected:
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  static constexpr const char* kModels[] = {"TQDX Office 4500", "TQDX Office 7500C"};

  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    InstallPackage();
  }

  // A printer of the model, without an installer ini, opened once on its
  // device sheet (a new printer's first sheet asks to check its options).
  void AddModelPrinter(const std::string& name, const std::string& driver) {
    AddInstalledPrinter(name, false, "--driver " + Quoted(driver));
    if (HasFatalFailure()) return;
    const ProgramRun first = Sheet(name, "--printer", "answer OK\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
  }

  // Adds a printer "P <driver>" of each model and runs `check` on it.
  template <typename Check>
  void OnEachModel(Check check) {
    for (const char* driver : kModels) {
      SCOPED_TRACE(driver);
      const std::string printer = std::string("P ") + driver;
      AddModelPrinter(printer, driver);
      ASSERT_FALSE(HasFatalFailure());
      check(printer, std::string(driver));
    }
  }
};

// Without a finisher neither switch can be ticked on either model: both are
// greyed, a click stores nothing, and the next job staples and punches
// nothing.
TEST_F(SheetModelRunTest, SwitchesStayOffWithoutTheFinisher) {
  ASSERT_FALSE(HasFatalFailure());
  OnEachModel([&](const std::string& printer, const std::string&) {
    const ProgramRun sheet =
        Sheet(printer, "--document", "select 12320 3\nclick 2099\nclick 2101\ntexts\nok\n");
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    EXPECT_TRUE(Has(sheet.output, "control 2099 check greyed \"&Staple\"")) << sheet.output;
    EXPECT_TRUE(Has(sheet.output, "control 2101 check greyed \"P&unch\"")) << sheet.output;
    EXPECT_FALSE(Has(sheet.output, "tdmFuncSelectStaple")) << sheet.output;
    EXPECT_FALSE(Has(sheet.output, "tdmFuncSelectPunch")) << sheet.output;
    for (const std::string& set : PrintSets(printer)) {
      EXPECT_FALSE(Has(set, "STAPLE =") && !Has(set, "= OFF")) << set;
      EXPECT_FALSE(Has(set, "PUNCH =") && !Has(set, "= OFF")) << set;
    }
  });
}

// On the colour model with its finisher, punching chosen and then labels
// (which the punch does not take): the punch box follows the list,
// unticked; OK stores no punching and the job punches nothing. Chosen on
// plain paper, the same punch is stored and sent.
TEST_F(SheetModelRunTest, PunchSwitchFollowsAMediaThePunchRefuses) {
  ASSERT_FALSE(HasFatalFailure());
  const std::string printer = "Colour";
  AddModelPrinter(printer, "TQDX Office 7500C");
  ASSERT_FALSE(HasFatalFailure());
  ReportDevice(printer, Shipped("data/scripts/colour_device.script"));
  ASSERT_FALSE(HasFatalFailure());
  const std::string punch = "select 12320 3\nclick 2101\nselect 2102 1\n";
  const ProgramRun labels =
      Sheet(printer, "--document", punch + "select 12320 1\nselect 2064 11\nselect 12320 3\ntexts\nok\n");
  ASSERT_EQ(labels.exit_code, 0) << labels.output;
  EXPECT_TRUE(Has(labels.output, "control 2101 check \"P&unch\"")) << labels.output;
  EXPECT_TRUE(Has(labels.output, "tdmMediaType: 301 (TDMMEDIATYPE_301) -> 262")) << labels.output;
  EXPECT_FALSE(Has(labels.output, "tdmFuncSelectPunch")) << labels.output;
  EXPECT_FALSE(Has(labels.output, "tdmPunchType")) << labels.output;
  for (const std::string& set : PrintSets(printer)) EXPECT_FALSE(Has(set, "LEFT2")) << set;

  const ProgramRun plain = Sheet(printer, "--document", "select 12320 1\nselect 2064 2\n" + punch + "texts\nok\n");
  ASSERT_EQ(plain.exit_code, 0) << plain.output;
  EXPECT_TRUE(Has(plain.output, "control 2101 check ticked \"P&unch\"")) << plain.output;
  EXPECT_TRUE(Has(plain.output, "tdmFuncSelectPunch: 0 -> 1")) << plain.output;
  bool punched = false;
  for (const std::string& set : PrintSets(printer)) punched = punched || Has(set, "@PJL SET PUNCH = LEFT2");
  EXPECT_TRUE(punched);
}

// Each model's printer records its own model's default setting file.
TEST_F(SheetModelRunTest, EachModelsPrinterStartsFromItsOwnDefaultSettingFile) {
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& [driver, file, other] :
       {std::tuple{"TQDX Office 4500", "\\TQDX4500.qsb", "TQDX7500C.qsb"},
        std::tuple{"TQDX Office 7500C", "\\TQDX7500C.qsb", "TQDX4500.qsb"}}) {
    SCOPED_TRACE(driver);
    const std::string printer = std::string("P ") + driver;
    AddModelPrinter(printer, driver);
    ASSERT_FALSE(HasFatalFailure());
    const ProgramRun show = Host("show " + Quoted(printer));
    ASSERT_EQ(show.exit_code, 0) << show.output;
    EXPECT_TRUE(HasLine(show.output, "DefaultQst=", file)) << show.output;
    EXPECT_FALSE(HasLine(show.output, "DefaultQst=", other)) << show.output;
  }
}

// A setting file of another model, loaded with the Others page's restore
// button on a printer of either model, is refused in a box captioned with
// the printer's name (not the name of the section the load read).
TEST_F(SheetModelRunTest, ARefusedSettingFileIsNamedInABoxOfThePrinter) {
  ASSERT_FALSE(HasFatalFailure());
  OnEachModel([&](const std::string& printer, const std::string& driver) {
    const std::string other = HostPath(u"C:\\_tqdx\\other.qst");
    std::filesystem::create_directories(std::filesystem::path(other).parent_path());
    std::ofstream(other, std::ios::binary) << "[" << driver
                                            << "]\r\nQstVersion=334\r\nQstMachine=5\r\nQstLanguage=1\r\n";
    const ProgramRun load = Sheet(printer, "--document",
                                  "select 12320 4\nclick 3242\nfile \"C:\\\\_tqdx\\\\other.qst\"\nanswer OK\ncancel\ncancel\n");
    ASSERT_EQ(load.exit_code, 0) << load.output;
    EXPECT_TRUE(Has(load.output, "message box \"" + printer + "\": \"The setting file cannot be used")) << load.output;
    EXPECT_FALSE(Has(load.output, "message box \"" + driver + "\"")) << load.output;
  });
}

}  // namespace
}  // namespace tqdx::test
