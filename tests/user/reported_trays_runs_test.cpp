// User runs of the trays a printer's device reports. The device is
// scripted (what the printer answers to the driver's query) and asked
// through the document properties; then every caller sees the trays the
// device has: the device capabilities' bins, the Paper page's source list,
// the settings API's input trays and tray statuses, the Options page's tray
// table and the constraint API's keys. A device that lists the paper-feed
// unit's trays has the unit; the bypass tray's paper, feed and media are
// the multi-purpose tray's, as the device reported them; and the cover and
// slip-sheet trays the device suggests are taken only where the model
// offers them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kColour[] = "TQDX Colour 1";
constexpr char kOffice[] = "TQDX Office 1";

// A shipped device script with `dropped` lines left out and `added` lines
// put at its end.
struct DeviceEdit {
  const char* script;  // the shipped script
  std::vector<std::string> dropped;
  std::vector<std::string> added;
};

const char kColourScript[] = "data/scripts/colour_device.script";
const char kOfficeScript[] = "data/scripts/office_device.script";

// The quoted entries of control `id` in the last "texts" of a sheet run.
std::vector<std::string> Entries(const std::string& output, int id) {
  std::vector<std::string> entries;
  std::istringstream lines(output);
  bool in_list = false;
  const std::string start = "  control " + std::to_string(id) + " ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("texts of the window in front", 0) == 0) entries.clear();
    if (line.rfind("  control ", 0) == 0) in_list = line.rfind(start, 0) == 0;
    if (in_list && line.rfind("    entry \"", 0) == 0) {
      const size_t end = line.find('"', 11);
      entries.push_back(line.substr(11, end == std::string::npos ? std::string::npos : end - 11));
    }
  }
  return entries;
}

// The tray names on the Configuration page's tray labels, in the page's
// order: each label reads "name: paper/media".
std::vector<std::string> ConfigurationTrays(const std::string& output) {
  std::vector<std::string> trays;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    for (const char* label : {"2410", "2412", "2413", "2540", "2566"}) {
      const std::string start = std::string("  control ") + label + " static \"";
      if (line.rfind(start, 0) != 0) continue;
      const size_t colon = line.find(": ", start.size());
      trays.push_back(line.substr(start.size(), colon == std::string::npos ? std::string::npos : colon - start.size()));
    }
  }
  return trays;
}

class ReportedTraysRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kColour, true, std::string("--driver ") + Quoted(kColourModelDriver));
    if (HasFatalFailure()) return;
    AddInstalledPrinter(kOffice, true, "");
  }

  // Scripts the printer's device as `edit` says and has the driver ask it.
  void Report(const std::string& printer, const DeviceEdit& edit) const {
    std::string script = ReadText(Shipped(edit.script));
    for (const std::string& line : edit.dropped) {
      const size_t at = script.find(line);
      ASSERT_NE(at, std::string::npos) << line << script;
      script.erase(at, line.size());
    }
    for (const std::string& line : edit.added) script += line;
    ReportDevice(printer, WriteFile("device.script", script));
  }

  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

// The trays each caller lists after the device was asked: the names in the
// Paper page's source list (control 2007, after its automatic choice), the
// Configuration page's tray labels (the same trays, in the same order), the
// settings API's input-tray capability and the TRAY key's options. Trays 2
// and 3 are the paper-feed unit's: a device that lists them (tray codes 4
// and 5) has the unit, even when its option list does not name it.
TEST_F(ReportedTraysRunTest, TheTraysTheDeviceListsAreTheTraysEveryCallerOffers) {
  struct Case {
    const char* what;
    const char* printer;
    DeviceEdit device;
    std::vector<std::string> paper_page;
    const char* capability;  // the end of the CAP_INPUT_TRAY_IDS line
    const char* tray_key;    // the TRAY key's options
  };
  const Case cases[] = {
      {"the colour printer's shipped device",
       kColour,
       {kColourScript, {}, {}},
       {"Tray 1", "Tray 2", "Tray 3", "Bypass tray", "Large capacity tray"},
       "6 entries: 7 \"Auto select\", 1 \"Tray 1\", 3 \"Tray 2\", 2 \"Tray 3\", 11 \"Large capacity tray\", 4 "
       "\"Bypass tray\"",
       "options TRAY: ALL, TRAY1, TRAY2, TRAY3, LCT, MULTI\n"},
      {"the colour device without the feed unit's third tray",
       kColour,
       {kColourScript, {"tray 5 paper 21 type 1\n"}, {}},
       {"Tray 1", "Tray 2", "Bypass tray", "Large capacity tray"},
       "5 entries: 7 \"Auto select\", 1 \"Tray 1\", 3 \"Tray 2\", 11 \"Large capacity tray\", 4 \"Bypass tray\"",
       "options TRAY: ALL, TRAY1, TRAY2, LCT, MULTI\n"},
      {"the colour device without the feed unit or the large-capacity tray",
       kColour,
       {kColourScript, {"tray 4 paper 23 type 3 attribute 0x8\n", "tray 5 paper 21 type 1\n", "tray 7 paper 9 type 1\n",
                        "option 11\n"}, {}},
       {"Tray 1", "Bypass tray"},
       "3 entries: 7 \"Auto select\", 1 \"Tray 1\", 4 \"Bypass tray\"",
       "options TRAY: ALL, TRAY1, MULTI\n"},
      {"the office printer's shipped device",
       kOffice,
       {kOfficeScript, {}, {}},
       {"Tray 1", "Tray 2", "Tray 3", "Bypass tray"},
       "5 entries: 7 \"Auto select\", 1 \"Tray 1\", 3 \"Tray 2\", 2 \"Tray 3\", 4 \"Bypass tray\"",
       "options TRAY: ALL, TRAY1, TRAY2, TRAY3, MULTI\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Report(c.printer, c.device);
    if (HasFatalFailure()) return;

    const ProgramRun page = Sheet(c.printer, "--document", "select 12320 1\ntexts\ncancel\n");
    ASSERT_EQ(page.exit_code, 0) << page.output;
    std::vector<std::string> trays = Entries(page.output, 2007);
    if (!trays.empty() && trays.front() == "Auto select") trays.erase(trays.begin());
    EXPECT_EQ(trays, c.paper_page) << page.output;

    const ProgramRun configuration = Sheet(c.printer, "--document", "select 12320 6\ntexts\ncancel\n");
    ASSERT_EQ(configuration.exit_code, 0) << configuration.output;
    EXPECT_EQ(ConfigurationTrays(configuration.output), c.paper_page) << configuration.output;

    const ProgramRun caps = Api(Quoted(c.printer) + " caps CAP_INPUT_TRAY_IDS");
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    EXPECT_TRUE(Has(caps.output, std::string("CAP_INPUT_TRAY_IDS (2): ") + c.capability)) << caps.output;

    const ProgramRun key = Pjl(Quoted(c.printer) + " --options TRAY");
    ASSERT_EQ(key.exit_code, 0) << key.output;
    EXPECT_TRUE(Has(key.output, c.tray_key)) << key.output;
  }
}

// What the device reported for each tray is what the settings API's tray
// status reads and what the constraint API's bypass-tray keys answer: the
// bypass tray (tray code 2) is the multi-purpose tray, whose paper, feed and
// media the MANUALPAPER keys name. Until the device reports the bypass tray
// it holds no known paper or media.
TEST_F(ReportedTraysRunTest, TrayStatusesAndTheBypassKeysReadWhatTheDeviceReported) {
  struct Case {
    const char* what;
    std::vector<std::string> added;  // lines added to the colour device
    std::vector<std::string> statuses;
    std::vector<std::string> values;
  };
  const Case cases[] = {
      {"a bypass tray the device does not report",
       {},
       {"TrayInfo: version 1, tray 4, paper 0, orientation 0, media 0, lock 0,"},
       {"value MANUALPAPER: NONE", "value MANUALPAPERMEDIA: (none)"}},
      {"A4 recycled paper in the bypass tray, locked",
       {"tray 2 paper 9 type 2 attribute 0x1\n"},
       {"TrayInfo: version 1, tray 4, paper 9, orientation 0, media 260, lock 1,",
        "TrayInfo: version 1, tray 3, paper 1, orientation 0, media 2, lock 0,",
        "TrayInfo: version 1, tray 2, paper 5, orientation 0, media 1, lock 0,",
        "TrayInfo: version 1, tray 11, paper 9, orientation 0, media 1, lock 0,"},
       {"value MANUALPAPER: A4", "value MANUALPAPERORIENT: PORTRAIT", "value MANUALPAPERMEDIA: RECYCLED"}},
      {"Legal plain paper in the bypass tray",
       {"tray 2 paper 21 type 1\n"},
       {"TrayInfo: version 1, tray 4, paper 5, orientation 0, media 1, lock 0,"},
       {"value MANUALPAPER: LEGAL", "value MANUALPAPERMEDIA: PLAIN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Report(kColour, {kColourScript, {}, c.added});
    if (HasFatalFailure()) return;
    const ProgramRun api = Api(Quoted(kColour) +
                               " get TrayInfo tray=4 get TrayInfo tray=3 get TrayInfo tray=2 get TrayInfo tray=11");
    ASSERT_EQ(api.exit_code, 0) << api.output;
    for (const std::string& status : c.statuses) EXPECT_TRUE(Has(api.output, status)) << status << "\n" << api.output;
    const ProgramRun pjl = Pjl(Quoted(kColour) +
                               " --value MANUALPAPER --value MANUALPAPERORIENT --value MANUALPAPERMEDIA");
    ASSERT_EQ(pjl.exit_code, 0) << pjl.output;
    for (const std::string& value : c.values) EXPECT_TRUE(Has(pjl.output, value)) << value << "\n" << pjl.output;
  }
}

// The Options page's tray table (control 2166) has a row for the
// large-capacity tray while it is installed; its paper and media are the
// tray's own and are kept as the printer's data.
TEST_F(ReportedTraysRunTest, TheOptionsPageListsTheLargeCapacityTrayWithItsMedia) {
  struct Case {
    const char* what;
    DeviceEdit device;
    const char* steps;  // device sheet steps
    std::vector<std::string> trays;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"the reported large-capacity tray",
       {kColourScript, {}, {}},
       "texts\ncancel\n",
       {"Tray 1", "Tray 2", "Tray 3", "Bypass tray", "Large capacity tray"},
       {}},
      {"its media kept as its own",
       {kColourScript, {}, {}},
       "select 2166 4\nselect 2170 3\nok\n",
       {},
       {"printer data LCT1Media: 01 00 -> 04 01"}},
      {"no row without the large-capacity tray",
       {kColourScript, {"tray 7 paper 9 type 1\n", "option 11\n"}, {}},
       "texts\ncancel\n",
       {"Tray 1", "Tray 2", "Tray 3", "Bypass tray"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Report(kColour, c.device);
    if (HasFatalFailure()) return;
    const ProgramRun run = Sheet(kColour, "--printer", c.steps);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    if (!c.trays.empty()) {
      EXPECT_EQ(Entries(run.output, 2166), c.trays) << run.output;
    }
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
  }
}

// The front cover's and slip sheets' trays the device suggests (its tray
// functions) become the document's only where the model offers that tray
// for them: a tray the model lacks (tray code 6, a fourth tray) or the
// large-capacity tray that is not installed leaves the model's own default,
// the bypass tray.
TEST_F(ReportedTraysRunTest, TheDevicesCoverAndSlipSheetTraysAreTakenOnlyWhereTheModelOffersThem) {
  struct Case {
    const char* what;
    DeviceEdit device;
    std::vector<std::string> sets;
  };
  const Case cases[] = {
      {"covers from tray 1 and slip sheets from tray 2",
       {kColourScript, {}, {}},
       {"@PJL SET COVERTRAY = TRAY1", "@PJL SET SLIPSHEETTRAY = TRAY2"}},
      {"a fourth tray the model lacks",
       {kColourScript, {"tray 3 paper 23 type 1 attribute 0x4\n", "tray 4 paper 23 type 3 attribute 0x8\n"},
        {"tray 3 paper 23 type 1\n", "tray 4 paper 23 type 3\n", "tray 6 paper 9 type 1 attribute 0xc\n"}},
       {"@PJL SET COVERTRAY = BYPASS", "@PJL SET SLIPSHEETTRAY = BYPASS"}},
      {"the large-capacity tray not installed",
       {kColourScript,
        {"tray 3 paper 23 type 1 attribute 0x4\n", "tray 4 paper 23 type 3 attribute 0x8\n", "tray 7 paper 9 type 1\n",
         "option 11\n"},
        {"tray 3 paper 23 type 1\n", "tray 4 paper 23 type 3\n", "tray 7 paper 9 type 1 attribute 0xc\n"}},
       {"@PJL SET COVERTRAY = BYPASS", "@PJL SET SLIPSHEETTRAY = BYPASS"}},
  };
  int added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The device's trays are taken once per printer: each case has a
    // printer of its own.
    const std::string printer = "TQDX Colour " + std::to_string(++added + 1);
    AddInstalledPrinter(printer, true, std::string("--driver ") + Quoted(kColourModelDriver));
    if (HasFatalFailure()) return;
    Report(printer, c.device);
    if (HasFatalFailure()) return;
    // The Finishing tab's covers button 3519; the front cover's box 2071,
    // the slip sheets' box 2073.
    for (const char* box : {"2071", "2073"}) {
      const ProgramRun sheet = Sheet(printer, "--document",
                                     std::string("select 12320 3\nclick 3519\nclick ") + box + "\nok\nok\nok\n");
      ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    }
    const ProgramRun print = Host(std::string("print ") + Quoted(printer) + " --pages 2");
    ASSERT_EQ(print.exit_code, 0) << print.output;
    EXPECT_TRUE(HasLine(print.output, "valid")) << print.output;
    const std::vector<std::string> sets = PjlSets(JobFileOf(print.output));
    for (const std::string& set : c.sets) {
      EXPECT_NE(std::find(sets.begin(), sets.end(), set), sets.end()) << set;
    }
  }
}

}  // namespace
}  // namespace tqdx::test
