// User runs of the colour adjustment of the colour model's user quality
// sheet ("Details..." of the Print quality tab): the colour balance and the
// dithering, colour-mode and intent lists adjust all objects alike or, with
// "Object by object", the text, the lines or the photos each on their own.
// What the sheet keeps is what the settings API reads and what the next
// job's header sends.
#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

// The Print quality tab's "Details..." opens the user quality sheet: its
// first tab holds the dithering and colour-mode lists, its second the
// colour balance with the adjustment (2633) and object (2635) lists.
constexpr char kOpenDetails[] = "select 12320 5\nclick 3559\n";

class ColourAdjustRuns : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddColourPrinter("Colour");
    if (HasFatalFailure()) return;
    const ProgramRun first = SetUpSheet("Colour", "--printer", "answer OK\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
  }

  // Runs the steps on the user quality sheet and accepts both sheets.
  ProgramRun AdjustAndAccept(const std::string& steps) const {
    return Sheet("Colour", "--document", std::string(kOpenDetails) + steps + "ok\nok\n");
  }

  // The colour-adjustment sets of the next job's header, in order.
  std::vector<std::string> AdjustmentSets() const {
    std::vector<std::string> found;
    for (const std::string& set : PrintSets("Colour")) {
      for (const char* key : {"BRIGHTNESS", "CONTRAST", "SATURATION", "BALANCE"}) {
        if (set.find(key) != std::string::npos) {
          found.push_back(set);
          break;
        }
      }
    }
    return found;
  }

  // The six sets of one adjustment: PREFIX is "" (all objects), "TEXT",
  // "LINE" or "IMAGE".
  static std::vector<std::string> Six(const std::string& prefix, int brightness, int contrast, int saturation, int red,
                                      int green, int blue) {
    std::vector<std::string> sets;
    const std::pair<const char*, int> values[] = {{"BRIGHTNESS", brightness}, {"CONTRAST", contrast},
                                                  {"SATURATION", saturation}, {"REDBALANCE", red},
                                                  {"GREENBALANCE", green},    {"BLUEBALANCE", blue}};
    for (const auto& [key, value] : values) {
      sets.push_back("@PJL SET " + prefix + key + " = " + std::to_string(value));
    }
    return sets;
  }

  static std::vector<std::string> Concat(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  }
};

// Object by object, a value chosen for the text, the lines or the photos
// is shown at once, kept after OK (the reopened sheet shows it again on the
// same object), read back by the settings API as that object's value, and
// sent by the next job for that object alone; the all-object values and
// the other objects' stay as they were.
TEST_F(ColourAdjustRuns, AValueChosenForOneObjectIsKeptReadAndSentForThatObject) {
  struct Case {
    int object;             // entry of the object list 2635
    const char* name;       // as the object list shows it
    const char* suffix;     // of the per-object items
    const char* prefix;     // of the job's sets
    const char* api_field;  // of the settings API's records
    const char* summary_heading;  // of the object in the settings summary
  };
  const Case cases[] = {
      {0, "Text", "Text", "TEXT", "text", "Text"},
      {1, "Lines and graphics", "Line", "LINE", "line", "Graphics"},
      {2, "Photos", "Image", "IMAGE", "image", "Images"},
  };
  bool fresh = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fresh) {
      TearDown();
      SetUp();
      if (HasFatalFailure()) return;
    }
    fresh = false;
    const ProgramRun chosen = AdjustAndAccept(
        "select 12320 1\nselect 2633 1\nselect 2635 " + std::to_string(c.object) +
        "\nscroll 2264 7\nscroll 2273 -3\ntext 2263\nselect 12320 0\nselect 2258 2\nselect 2260 1\ntexts\n");
    ASSERT_EQ(chosen.exit_code, 0) << chosen.output;
    // The rebound controls show what was chosen, by name.
    EXPECT_EQ(ControlTextLines(chosen.output, 2263), std::vector<std::string>{"7"}) << chosen.output;
    EXPECT_TRUE(HasLine(chosen.output, "control 2258 combo \"Smooth gradations\"")) << chosen.output;
    EXPECT_TRUE(HasLine(chosen.output, "control 2260 combo \"Colour\"")) << chosen.output;
    const std::string suffix = c.suffix;
    for (const auto& [item, value] : {std::pair{"wdmBrightness", "7"}, std::pair{"wdmColorBalanceR", "-3"},
                                      std::pair{"wdmDitherType", "2"}, std::pair{"wdmColorMode", "1"}}) {
      EXPECT_TRUE(HasLine(chosen.output, "settings ini [Colour] " + std::string(item) + suffix + ": \"0\" -> \"" +
                                             value + "\""))
          << item << suffix << "\n" << chosen.output;
    }
    ExpectChanges(chosen.output, {"tdmAdjustMode: 0 (TDMADJUSTMODE_0) -> 1 (TDMADJUSTMODE_1)"},
                  {"tdmBrightness", "tdmColorBalanceR", "tdmDitherType", "tdmColorMode"});

    // The reopened details, then the Utility tab's settings summary.
    const ProgramRun reopened =
        Sheet("Colour", "--document",
              std::string(kOpenDetails) + "text 2258\ntext 2260\nselect 12320 1\ntext 2263\ntext 2272\ntext 2635\n"
                                          "cancel\nselect 12320 7\nclick 4337\nclick 4340\ntext 2248\n"
                                          "cancel\ncancel\ncancel\n");
    ASSERT_EQ(reopened.exit_code, 0) << reopened.output;
    EXPECT_EQ(ControlTextLines(reopened.output, 2258), std::vector<std::string>{"Smooth gradations"})
        << reopened.output;
    EXPECT_EQ(ControlTextLines(reopened.output, 2260), std::vector<std::string>{"Colour"}) << reopened.output;
    EXPECT_EQ(ControlTextLines(reopened.output, 2263), std::vector<std::string>{"7"}) << reopened.output;
    EXPECT_EQ(ControlTextLines(reopened.output, 2272), std::vector<std::string>{"-3"}) << reopened.output;
    EXPECT_EQ(ControlTextLines(reopened.output, 2635), std::vector<std::string>{c.name}) << reopened.output;
    // The summary's per-object part shows the object's dithering and
    // brightness under its heading, the other objects' as they were.
    const std::vector<std::string> summary = ControlTextLines(reopened.output, 2248);
    const auto heading = std::find(summary.begin(), summary.end(), c.summary_heading);
    ASSERT_GE(std::distance(heading, summary.end()), 3) << reopened.output;
    EXPECT_EQ(std::vector<std::string>(heading + 1, heading + 3),
              (std::vector<std::string>{"Dithering: Smooth gradations", "Brightness: 7"}))
        << reopened.output;
    EXPECT_EQ(std::count(summary.begin(), summary.end(), "Dithering: Automatic"), 3) << reopened.output;

    // The API reads what the sheet kept; a brightness it sets goes to the
    // object being edited, not to the all-object value.
    const ProgramRun api =
        Api("Colour get Brightness get ColorBalance get ColorMode set Brightness value=-20 get Brightness");
    ASSERT_EQ(api.exit_code, 0) << api.output;
    const std::string field = c.api_field;
    EXPECT_EQ(NumberField(api.output, "Brightness:", "value"), 0) << api.output;
    EXPECT_EQ(NumberField(api.output, "Brightness:", field + "_value"), 7) << api.output;
    EXPECT_EQ(NumberField(api.output, "ColorBalance:", "general_red"), 0) << api.output;
    EXPECT_EQ(NumberField(api.output, "ColorBalance:", field + "_red"), -3) << api.output;
    EXPECT_EQ(NumberField(api.output, "ColorMode:", field + "_value"), 1) << api.output;
    EXPECT_EQ(NumberField(api.output, "Brightness:", "value", true), 0) << api.output;
    EXPECT_EQ(NumberField(api.output, "Brightness:", field + "_value", true), -20) << api.output;
    for (const char* other : {"text", "line", "image"}) {
      if (field == other) continue;
      EXPECT_EQ(NumberField(api.output, "Brightness:", std::string(other) + "_value"), 0) << other << api.output;
      EXPECT_EQ(NumberField(api.output, "ColorBalance:", std::string(other) + "_red"), 0) << other << api.output;
    }

    EXPECT_EQ(AdjustmentSets(), Six(c.prefix, 7, 0, 0, -3, 0, 0));
  }
}

// The job sends the balance of the adjustment chosen: nothing while it is
// neutral, the six all-object values when one of them is not 0, and object
// by object the six values of each object adjusted, whatever the
// all-object values are; going back to all objects sends those again.
TEST_F(ColourAdjustRuns, TheJobSendsTheBalanceOfTheAdjustmentChosen) {
  struct Step {
    const char* what;
    const char* steps;  // on the user quality sheet
    std::vector<std::string> sent;
  };
  const Step steps[] = {
      {"neutral", "", {}},
      // "More colour" steps the red, green and blue balance by one.
      {"all objects", "select 12320 1\nscroll 2264 5\nscroll 2267 -12\nclick 2503\nscroll 2277 2\n",
       Six("", 5, -12, 0, 1, 1, 3)},
      {"the photos and the text",
       "select 12320 1\nselect 2633 1\nselect 2635 2\nscroll 2270 -50\nselect 2635 0\nscroll 2275 4\n",
       Concat(Six("TEXT", 0, 0, 0, 0, 4, 0), Six("IMAGE", 0, 0, -50, 0, 0, 0))},
      {"the photos neutral again", "select 12320 1\nselect 2635 2\nscroll 2270 50\n", Six("TEXT", 0, 0, 0, 0, 4, 0)},
      {"all objects again", "select 12320 1\nselect 2633 0\n", Six("", 5, -12, 0, 1, 1, 3)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.steps[0] != 0) {
      const ProgramRun run = AdjustAndAccept(step.steps);
      ASSERT_EQ(run.exit_code, 0) << run.output;
    }
    EXPECT_EQ(AdjustmentSets(), step.sent);
  }
}

// Object by object, the colour-matching list edits each object's matching:
// the choice is kept for its object, and the job matches colours when any
// object chose a matching, naming the text's profile as the colour profile
// and the lines' and photos' beside it (nothing for an object without).
TEST_F(ColourAdjustRuns, EachObjectsColourMatchingIsKeptAndNamedInTheJob) {
  // The model's profiles in the driver directory, as the job checker's dump
  // shows them (each backslash as \x5C).
  const std::string profile = "\"C:\\x5CWindows\\x5Csystem32\\x5Cspool\\x5Cdrivers\\x5Cx64\\x5C3\\x5C";
  struct Case {
    const char* what;
    const char* steps;
    std::vector<std::string> shown;  // the matching list per object: text, lines, photos
    std::vector<std::string> sent;   // the job's colour-matching sets
  };
  const Case cases[] = {
      {"the lines and the photos",
       "select 12320 1\nselect 2633 1\nselect 2635 1\nselect 12320 0\nselect 2256 \"Photographic\"\n"
       "select 12320 1\nselect 2635 2\nselect 12320 0\nselect 2256 \"TQDX 7500C Presentation\"\n",
       {"No colour matching", "Photographic", "TQDX 7500C Presentation"},
       {"@PJL SET COLORMATCHING = ON", "@PJL SET LINECOLORPROFILE = " + profile + "QV99C152.qcm\"",
        "@PJL SET IMAGECOLORPROFILE = " + profile + "QV99C153.qcm\"", "@PJL SET ICMINTENT = PERCEPTUAL"}},
      {"the text too",
       "select 12320 1\nselect 2635 0\nselect 12320 0\nselect 2256 \"TQDX 7500C Automatic\"\n",
       {"TQDX 7500C Automatic", "Photographic", "TQDX 7500C Presentation"},
       {"@PJL SET COLORMATCHING = ON", "@PJL SET COLORPROFILE = " + profile + "QV99C151.qcm\"",
        "@PJL SET LINECOLORPROFILE = " + profile + "QV99C152.qcm\"",
        "@PJL SET IMAGECOLORPROFILE = " + profile + "QV99C153.qcm\"", "@PJL SET ICMINTENT = PERCEPTUAL"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun chosen = AdjustAndAccept(c.steps);
    ASSERT_EQ(chosen.exit_code, 0) << chosen.output;

    std::string reads;
    for (int object = 0; object < 3; ++object) {
      reads += "select 12320 1\nselect 2635 " + std::to_string(object) + "\nselect 12320 0\ntext 2256\n";
    }
    const ProgramRun reopened = Sheet("Colour", "--document", std::string(kOpenDetails) + reads + "cancel\ncancel\n");
    ASSERT_EQ(reopened.exit_code, 0) << reopened.output;
    std::vector<std::string> shown;
    for (size_t at = 0; (at = reopened.output.find("text of control 2256:\n", at)) != std::string::npos;) {
      at = reopened.output.find('\n', at) + 1;
      const size_t end = reopened.output.find('\n', at);
      const std::string line = reopened.output.substr(at, end - at);
      shown.push_back(line.substr(line.find_first_not_of(' ')));
    }
    EXPECT_EQ(shown, c.shown) << reopened.output;

    const ProgramRun print = Host("print Colour --pages 1");
    ASSERT_EQ(print.exit_code, 0) << print.output;
    const std::string dump = JobDump(JobFileOf(print.output));
    std::vector<std::string> sent;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("@PJL SET ");
      const size_t end = line.find(" \\r\\n", at);
      if (at == std::string::npos || end == std::string::npos) continue;
      const std::string set = line.substr(at, end - at);
      if (set.find("COLORMATCHING") != std::string::npos || set.find("PROFILE") != std::string::npos ||
          set.find("ICMINTENT") != std::string::npos) {
        sent.push_back(set);
      }
    }
    EXPECT_EQ(sent, c.sent) << dump;
  }
}

}  // namespace
}  // namespace tqdx::test
