// User runs of the two API clients as a new outside program uses them on a
// printer the host installed: a custom size in the newer record layout with
// its orientation, the tested value list of a key whose aliases share
// names, the driver's default paper on a US and a European machine, the
// plain DEVMODE export asked for the merge flag, and printer and preset
// names outside ASCII.
#include <optional>
#include <sstream>
#include <string>

#include "platform/win32.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kPrinter = "TQDX Office 1";

class ApiExtrasRunTest : public UserRunTest {};

// The newer PaperSize record carries the custom size's orientation, 1
// portrait or 2 landscape as the custom-size items store it: a custom size
// with either is taken and reads back with it, any other orientation is
// refused and the paper stays.
TEST_F(ApiExtrasRunTest, CustomSizeOfTheNewerRecordKeepsItsOrientation) {
  // A printer added in the United Kingdom shows millimetres, as the
  // record's lengths then are.
  ASSERT_EQ(SetUpHost("init").exit_code, 0);
  ASSERT_EQ(SetUpHost("install-driver").exit_code, 0);
  SetCountry(u"44");
  const ProgramRun add = Host("add-printer " + Quoted(kPrinter));
  SetCountry(nullptr);
  ASSERT_EQ(add.exit_code, 0) << add.output;
  const struct {
    int orientation;
    bool taken;
  } cases[] = {{1, true}, {2, true}, {0, false}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    const ProgramRun run = Api(Quoted(kPrinter) + " set PaperSize version=2 paper_size=256 width=1480 length=2100" +
                               " custom_orientation=" + std::to_string(c.orientation) + " get PaperSize");
    if (c.taken) {
      EXPECT_EQ(run.exit_code, 0) << run.output;
      EXPECT_TRUE(HasLine(run.output, "PaperSize: set")) << run.output;
      EXPECT_EQ(NumberField(run.output, "PaperSize: version", "paper_size"), 256) << run.output;
      EXPECT_EQ(NumberField(run.output, "PaperSize: version", "width"), 1480) << run.output;
      EXPECT_EQ(NumberField(run.output, "PaperSize: version", "length"), 2100) << run.output;
      EXPECT_EQ(NumberField(run.output, "PaperSize: version", "custom_orientation"), c.orientation) << run.output;
    } else {
      EXPECT_EQ(run.exit_code, 1) << run.output;
      EXPECT_TRUE(HasLine(run.output, "PaperSize: set refused (answer -1): error 7")) << run.output;
      EXPECT_NE(NumberField(run.output, "PaperSize: version", "paper_size"), 256) << run.output;
    }
  }
}

// BINDING's aliases (the booklet kinds) compose to the names of its three
// plain values: the tested list, like the untested one, names each once.
TEST_F(ApiExtrasRunTest, TestedValueListNamesEachValueOnce) {
  AddPrinter(kPrinter);
  if (HasFatalFailure()) return;
  // The administrator ticks the duplex unit.
  const ProgramRun unit = Sheet(kPrinter, "--printer", "select 2164 2\nok\n", "unit.script");
  ASSERT_EQ(unit.exit_code, 0) << unit.output;
  const std::string base = WriteFile("b_dup.txt",
                                     "@PJL SET APLPAGESIZE = A4\n@PJL SET APLPAGELAYOUT = PORTRAIT\n"
                                     "@PJL SET PAPER = A4\n@PJL SET TRAY = ALL\n@PJL SET DUPLEX = ON\n"
                                     "@PJL SET BINDING = LEFT\n@PJL SET COPIES = 2\n");
  const ProgramRun run = Pjl(Quoted(kPrinter) + " --base " + Quoted(base) +
                             " --values BINDING --tested --values BINDING --values PAPER --tested");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "values BINDING tested: LEFT, RIGHT, TOP", "TOP")) << run.output;
  EXPECT_TRUE(HasLine(run.output, "values BINDING: LEFT, RIGHT, TOP", "TOP")) << run.output;
  // The paper list's ten custom-size aliases share the name CUSTOM.
  EXPECT_TRUE(HasLine(run.output, "values PAPER tested: ", ", CUSTOM")) << run.output;
}

// The driver's defaults through either API take the paper of the machine's
// country, as the default the printer got when it was added: Letter in the
// United States, A4 in the United Kingdom.
TEST_F(ApiExtrasRunTest, DriverDefaultsTakeTheCountrysPaper) {
  ASSERT_EQ(SetUpHost("init").exit_code, 0);
  ASSERT_EQ(SetUpHost("install-driver").exit_code, 0);
  const struct {
    const char* printer;
    const char16_t* country;
    int paper;
  } cases[] = {{"US", nullptr, 1}, {"UK", u"44", 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    SetCountry(c.country);
    const ProgramRun add = Host("add-printer " + Quoted(c.printer));
    ASSERT_EQ(add.exit_code, 0) << add.output;
    const ProgramRun api = Api(Quoted(c.printer) + " devmode 2 devmode 1");
    EXPECT_EQ(api.exit_code, 0) << api.output;
    EXPECT_EQ(NumberField(api.output, "devmode 2:", "paper"), c.paper) << api.output;
    EXPECT_EQ(NumberField(api.output, "devmode 1:", "paper"), c.paper) << api.output;
    const ProgramRun pjl = Pjl(Quoted(c.printer) + " --devmode");
    EXPECT_EQ(pjl.exit_code, 0) << pjl.output;
    EXPECT_EQ(NumberField(pjl.output, "devmode:", "paper"), c.paper) << pjl.output;
  }
  SetCountry(nullptr);
}

// The plain DEVMODE export serves flags 1, 2 and 4; the merge flag 8
// belongs to the extended export and is an unknown flag here (error 1).
TEST_F(ApiExtrasRunTest, PlainDevmodeExportRefusesTheMergeFlag) {
  AddPrinter(kPrinter);
  if (HasFatalFailure()) return;
  const struct {
    const char* flags;
    const char* answer;
  } cases[] = {
      {"8", "devmode 8 refused (answer -1): error 1"},
      {"0x18", "devmode 0x18 refused (answer -1): error 1"},
      {"0x10", "devmode 0x10 refused (answer -1): error 1"},
      {"4", "devmode 4: 1236 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    const ProgramRun run = Api(Quoted(kPrinter) + " devmode " + c.flags);
    EXPECT_TRUE(HasLine(run.output, c.answer)) << run.output;
  }
}

// Both clients hand the DLL the printer's name in the system's ANSI code
// page (1252), as the command line's UTF-8 cannot be read there, and print
// the DLL's ANSI texts as UTF-8; a name the code page cannot hold is
// refused with a message before anything runs.
TEST_F(ApiExtrasRunTest, NamesOutsideAsciiCrossTheCodePage) {
  AddPrinter(kPrinter);
  if (HasFatalFailure()) return;
  const struct {
    const char* printer;
    bool held;  // the ANSI code page holds every character of the name
  } cases[] = {{"Drucker B\u00fcro \u00e9", true}, {"Caf\u00e9 \u20ac", true}, {"Snow \u2603", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    const ProgramRun add = Host("add-printer " + Quoted(c.printer));
    ASSERT_EQ(add.exit_code, 0) << add.output;
    const ProgramRun pjl = Pjl(Quoted(c.printer) + " --ini --devmode");
    const ProgramRun api = Api(Quoted(c.printer) + " get Copies");
    if (c.held) {
      EXPECT_EQ(pjl.exit_code, 0) << pjl.output;
      EXPECT_NE(pjl.output.find(std::string("), device \"") + c.printer + "\", form"), std::string::npos)
          << pjl.output;
      EXPECT_TRUE(HasLine(pjl.output, "ini: ")) << pjl.output;
      EXPECT_EQ(api.exit_code, 0) << api.output;
      EXPECT_TRUE(HasLine(api.output, "Copies: version 1, value 1")) << api.output;
    } else {
      const std::string refused = std::string("the printer name \"") + c.printer +
                                  "\" holds characters the system's ANSI code page (1252) cannot hold";
      EXPECT_EQ(pjl.exit_code, 2) << pjl.output;
      EXPECT_TRUE(HasLine(pjl.output, "tqdxpjl: " + refused)) << pjl.output;
      EXPECT_EQ(api.exit_code, 2) << api.output;
      EXPECT_TRUE(HasLine(api.output, "tqdxapi: " + refused)) << api.output;
    }
  }
  // A preset renamed on the document sheet is stored in the code page and
  // listed in UTF-8.
  const ProgramRun rename =
      Sheet(kPrinter, "--document",
            "click 2002\nselect 2139 1\nclick 2145\nkey End\nkey Shift+Home\ntype \"Caf\u00e9 \u20acuro\"\n"
            "click 8\nok\n",
            "rename.script");
  ASSERT_EQ(rename.exit_code, 0) << rename.output;
  const ProgramRun caps = Api(Quoted(kPrinter) + " caps CAP_PRESET_NAMES");
  EXPECT_EQ(caps.exit_code, 0) << caps.output;
  EXPECT_TRUE(HasLine(caps.output, "CAP_PRESET_NAMES (86): 2 entries: \"Two-sided\", \"Caf\u00e9 \u20acuro\""))
      << caps.output;
}

}  // namespace
}  // namespace tqdx::test
