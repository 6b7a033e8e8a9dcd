// User runs of the printers' colour-profile lists: each printer's list
// starts with its model's own profiles, named in the user interface's
// language; a profile chosen on the colour-matching page reaches the job
// with its rendering intent; the settings API reads and sets the
// colour-matching statuses. (The add, modify and delete buttons of the
// colour-matching page, with the model's profiles staying in the list,
// are run in quality_sheet_runs_test.cpp.)
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kMonoDriver[] = "TQDX Office 4500";
constexpr char kColourDriver[] = "TQDX Office 7500C";
// The Print quality tab's "Details..." opens the user quality sheet; its
// third tab is the colour-matching page.
constexpr char kMatchingPage[] = "select 12320 5\nclick 3559\nselect 12320 2\n";
constexpr char kDriverFolder[] = "C:\\Windows\\system32\\spool\\drivers\\x64\\3\\";

class ColourProfileRuns : public UserRunTest {
 protected:
  // The driver in the language, then a printer of each model in the order
  // given, each opened once on its device sheet (a new printer's first
  // sheet asks to check its options).
  void AddPrinters(const std::string& language, const std::vector<std::pair<std::string, std::string>>& printers) {
    ASSERT_EQ(SetUpHost("init").exit_code, 0);
    const ProgramRun install = Host("install-driver --language " + language);
    ASSERT_EQ(install.exit_code, 0) << install.output;
    for (const auto& [printer, driver] : printers) {
      const ProgramRun add = Host("add-printer " + Quoted(printer) + " --driver " + Quoted(driver));
      ASSERT_EQ(add.exit_code, 0) << add.output;
      const ProgramRun first = Sheet(printer, "--printer", "answer OK\ncancel\n", "first.script");
      ASSERT_EQ(first.exit_code, 0) << first.output;
    }
  }

  // The entries of a list of the "texts" output, in order.
  static std::vector<std::string> Entries(const std::string& output, int control) {
    std::vector<std::string> entries;
    std::istringstream lines(output);
    const std::string head = "control " + std::to_string(control) + " ";
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
      const size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      const std::string text = line.substr(first);
      if (text.rfind("control ", 0) == 0) {
        inside = text.rfind(head, 0) == 0;
      } else if (inside && text.rfind("entry ", 0) == 0) {
        entries.push_back(text.substr(6));
      }
    }
    return entries;
  }
};

// A printer of the colour model lists its model's three profiles after
// the model's matching modes, named in the driver's language, and keeps
// them as the leading entries of its list; the monochrome model's printer,
// added before or after it, has no profiles of the other model's.
TEST_F(ColourProfileRuns, EachPrinterListsItsOwnModelsProfilesInItsLanguage) {
  struct Case {
    const char* language;
    bool colour_first;
    std::vector<std::string> entries;  // the colour-matching list, in order
  };
  const Case cases[] = {
      {"us",
       false,
       {"\"No colour matching\"", "\"Automatic\"", "\"Photographic\"", "\"Presentation\"", "\"Colorimetric\"",
        "\"TQDX 7500C Automatic\"", "\"TQDX 7500C Photo\"", "\"TQDX 7500C Presentation\""}},
      {"gm",
       true,
       {"\"Kein Farbabgleich\"", "\"Automatisch\"", "\"Fotografisch\"", "\"Präsentation\"", "\"Farbmetrisch\"",
        "\"TQDX 7500C Automatisch\"", "\"TQDX 7500C Foto\"", "\"TQDX 7500C Grafik\""}},
  };
  bool fresh = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    if (!fresh) {
      TearDown();
      SetUp();
    }
    fresh = false;
    const std::pair<std::string, std::string> colour{"Colour", kColourDriver};
    const std::pair<std::string, std::string> mono{"Mono", kMonoDriver};
    AddPrinters(c.language, c.colour_first ? std::vector{colour, mono} : std::vector{mono, colour});
    ASSERT_FALSE(HasFatalFailure());

    const ProgramRun page = Sheet("Colour", "--document", std::string(kMatchingPage) + "texts\ncancel\ncancel\n");
    ASSERT_EQ(page.exit_code, 0) << page.output;
    EXPECT_EQ(Entries(page.output, 2256), c.entries) << page.output;

    const std::string shown = Host("show Colour").output;
    EXPECT_TRUE(HasLine(shown, std::string("Colour profiles (3 of at most 16, the first 3 the model's, language \"") +
                                   c.language + "\")"))
        << shown;
    for (const char* file : {"QV99C151.qcm", "QV99C152.qcm", "QV99C153.qcm"}) {
      EXPECT_TRUE(HasLine(shown, "", std::string("file \"") + kDriverFolder + file + "\"")) << file << "\n" << shown;
    }
    EXPECT_TRUE(HasLine(Host("show Mono").output, "Colour profiles: none"));

    const ProgramRun caps = Api("Colour caps CAP_MATCHING_MODE_CODES");
    EXPECT_TRUE(HasLine(caps.output, "CAP_MATCHING_MODE_CODES (281): 8 entries: ", "200 " + c.entries[5] + ", 201 " +
                                                                                      c.entries[6] + ", 202 " +
                                                                                      c.entries[7]))
        << caps.output;
  }
}

// A model profile chosen on the colour-matching page, with a rendering
// intent, is what the colour job's colour matching names: the profile's
// file in the driver directory and the intent; the job checker accepts the
// job.
TEST_F(ColourProfileRuns, AModelProfileChosenOnTheMatchingPageIsInTheColourJob) {
  AddPrinters("us", {{"Colour", kColourDriver}});
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    const char* what;
    const char* steps;  // on the colour-matching page
    const char* stored;
    const char* file;
    const char* intent;
  };
  const Case cases[] = {
      {"the model's first profile, colorimetric", "select 2256 5\nselect 2574 2\n",
       "tdmColorMatchingMode: 0 (TDMCOLORMATCHINGMODE_0) -> 200 (TDMCOLORMATCHINGMODE_200)", "QV99C151.qcm",
       "@PJL SET ICMINTENT = COLORIMETRIC"},
      {"the model's presentation profile, saturation", "select 2256 7\nselect 2574 1\n",
       "tdmColorMatchingMode: 200 (TDMCOLORMATCHINGMODE_200) -> 202 (TDMCOLORMATCHINGMODE_202)", "QV99C153.qcm",
       "@PJL SET ICMINTENT = SATURATION"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun sheet = Sheet("Colour", "--document", std::string(kMatchingPage) + c.steps + "ok\nok\n");
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    const std::vector<std::string> changed = ChangedSettings(sheet.output);
    EXPECT_NE(std::find(changed.begin(), changed.end(), c.stored), changed.end()) << sheet.output;

    const ProgramRun print =
        Host("print Colour --document " + Quoted(Shipped("data/samples/office_sample.hdoc")));
    ASSERT_EQ(print.exit_code, 0) << print.output;
    EXPECT_TRUE(HasLine(print.output, "valid")) << print.output;
    const std::string dump = JobDump(JobFileOf(print.output));
    std::string path = std::string(kDriverFolder) + c.file;
    // The dump shows each backslash as \x5C.
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 4)) path.replace(at, 1, "\\x5C");
    for (const std::string& line : {std::string("@PJL SET COLORMATCHING = ON"),
                                    "@PJL SET COLORPROFILE = \"" + path + "\"", std::string(c.intent),
                                    std::string("@PJL SET RENDERMODE = COLOR")}) {
      EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump.substr(0, 3000);
    }
  }
}

// The settings API on the colour printer: a colour-matching type and
// intent just read set back while the driver matches the colours, other
// values wait for the system's colour management; the matching mode takes
// the model's profiles and refuses a profile past the list. Each run is
// one handle.
TEST_F(ColourProfileRuns, TheSettingsApiReadsAndSetsTheColourMatchingStatuses) {
  AddPrinters("us", {{"Colour", kColourDriver}});
  ASSERT_FALSE(HasFatalFailure());
  struct Case {
    const char* what;
    const char* steps;
    int exit_code;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"what was read sets back", "get IcmType get IcmIntent set IcmType value=0 set IcmIntent value=0", 0,
       {"IcmType: version 1, value 0", "IcmIntent: version 1, value 0,", "IcmType: set", "IcmIntent: set"}},
      {"another intent waits for the system's colour management", "set IcmIntent value=2", 1,
       {"IcmIntent: set refused (answer -1): error 7"}},
      {"the system's colour management takes type and intent",
       "set ColorMatching value=1 set IcmType value=1 set IcmIntent value=2 get IcmType get IcmIntent", 0,
       {"IcmType: set", "IcmIntent: set", "IcmType: version 1, value 1", "IcmIntent: version 1, value 2,"}},
      {"a model profile as the matching mode", "set ColorMatchingMode value=202 get ColorMatchingMode", 0,
       {"ColorMatchingMode: set", "ColorMatchingMode: version 1, value 202,"}},
      {"a profile past the list", "set ColorMatchingMode value=203", 1,
       {"ColorMatchingMode: set refused (answer -1): error 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun api = Api(std::string("Colour ") + c.steps);
    EXPECT_EQ(api.exit_code, c.exit_code) << api.output;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(api.output, line)) << line << "\n" << api.output;
  }
}

}  // namespace
}  // namespace tqdx::test
