// User runs on the family's second model, the colour office printer: the
// package installs both models' drivers, an administrator adds a printer of
// either, and each printer answers as its own model.
#include <fstream>
#include <iterator>
#include <sstream>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/icm/icm.h"
#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr char kMonoDriver[] = "TQDX Office 4500";
constexpr char kColourDriver[] = "TQDX Office 7500C";

class ColourModelRunTest : public UserRunTest {
 protected:
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  static uint32_t Le32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
  }

  // The rows of the job's image record (opcode 32, a 56-byte head without
  // palette) of `width` x `rows` pixels and `row_bytes` bytes a row, as the
  // page-record blocks (tag 245) carry them; empty when there is none.
  static std::string ImageRows(const std::string& job_file, uint32_t width, uint32_t rows, uint32_t row_bytes) {
    std::ifstream file(job_file, std::ios::binary);
    const std::string job((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string records;
    for (size_t at = 0; at + 8 <= job.size();) {
      const uint32_t length = Le32(job, at + 4);
      if (at + 8 + length > job.size()) break;
      if (static_cast<uint8_t>(job[at]) == 245) records.append(job, at + 8, length);
      at += 8 + length;
    }
    constexpr uint32_t kHead = 56;
    const uint32_t length = (kHead + rows * row_bytes + 3) & ~3u;
    for (size_t at = 0; at + length <= records.size(); ++at) {
      if (static_cast<uint8_t>(records[at]) == 32 && Le32(records, at + 4) == length &&
          Le32(records, at + 32) == width && Le32(records, at + 36) == rows) {
        return records.substr(at + kHead, size_t{rows} * row_bytes);
      }
    }
    return {};
  }
};

// Runs on a machine with a printer of each model, "Mono" and "Colour",
// each opened once on its device sheet (a new printer's first sheet asks
// to check its options).
class BothModelsRunTest : public ColourModelRunTest {
 protected:
  void SetUp() override {
    ColourModelRunTest::SetUp();
    if (IsSkipped()) return;
    InstallPackage();
    if (HasFatalFailure()) return;
    for (const auto& [printer, driver] : {std::pair{"Mono", kMonoDriver}, std::pair{"Colour", kColourDriver}}) {
      AddInstalledPrinter(printer, false, std::string("--driver ") + Quoted(driver));
      if (HasFatalFailure()) return;
      const ProgramRun first = Sheet(printer, "--printer", "answer OK\ncancel\n", "first.script");
      ASSERT_EQ(first.exit_code, 0) << first.output;
    }
  }

  // The next case of a table on fresh printers.
  void StartAgain() {
    TearDown();
    SetUp();
  }

  // Prints the shipped sample document (a colour photograph among text
  // and shapes) and answers the job checker's dump; the checker accepts
  // the job.
  std::string PrintSample(const std::string& printer) const { return JobDump(JobFileOf(PrintSampleRun(printer))); }

  // The host's output of that print.
  std::string PrintSampleRun(const std::string& printer) const {
    const ProgramRun print =
        Host("print " + Quoted(printer) + " --document " + Quoted(Shipped("data/samples/office_sample.hdoc")));
    EXPECT_EQ(print.exit_code, 0) << print.output;
    EXPECT_TRUE(HasLine(print.output, "valid")) << print.output;
    return print.output;
  }

  // The user quality sheet of the printing preferences (the Print quality
  // page's Details button) with the steps, then OK of both sheets.
  ProgramRun UserQuality(const std::string& printer, const std::string& steps) const {
    return Sheet(printer, "--document", "select 12320 5\nclick 3559\n" + steps + "ok\nok\n");
  }
};

// The sample's photograph reaches the colour model in colour, under the
// colour render mode; the monochrome model sends it in grey. Either job
// passes the job checker.
TEST_F(BothModelsRunTest, AColourPictureArrivesInColourOnlyOnTheColourModel) {
  struct Case {
    const char* printer;
    const char* render_mode;
    const char* image;
  };
  const Case cases[] = {
      {"Colour", "@PJL SET RENDERMODE = COLOR", "24-bit, source (0,0) 320 x 200"},
      {"Mono", "@PJL SET RENDERMODE = GRAYSCALE", "8-bit grey, source (0,0) 320 x 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const std::string dump = PrintSample(c.printer);
    EXPECT_TRUE(Has(dump, c.render_mode)) << dump.substr(0, 3000);
    EXPECT_TRUE(Has(dump, c.image)) << dump;
    EXPECT_FALSE(Has(dump, "COLORMATCHING")) << "no colour matching unless chosen";
  }

  // The grey picture is the colour one, pixel by pixel: each grey byte is
  // (red x 306 + green x 601 + blue x 117) / 1024 of the colour job's pixel
  // (stored blue, green, red).
  constexpr uint32_t kWidth = 320;
  constexpr uint32_t kRows = 200;
  const std::string colour = ImageRows(JobFileOf(PrintSampleRun("Colour")), kWidth, kRows, kWidth * 3);
  const std::string grey = ImageRows(JobFileOf(PrintSampleRun("Mono")), kWidth, kRows, kWidth);
  ASSERT_EQ(colour.size(), size_t{kWidth} * 3 * kRows);
  ASSERT_EQ(grey.size(), size_t{kWidth} * kRows);
  int wrong = 0;
  for (size_t pixel = 0; pixel < grey.size(); ++pixel) {
    const auto blue = static_cast<uint8_t>(colour[3 * pixel]);
    const auto green = static_cast<uint8_t>(colour[3 * pixel + 1]);
    const auto red = static_cast<uint8_t>(colour[3 * pixel + 2]);
    const uint32_t expected = (red * 306u + green * 601u + blue * 117u) >> 10;
    if (static_cast<uint8_t>(grey[pixel]) != expected && wrong++ < 5) {
      ADD_FAILURE() << "pixel " << pixel << ": grey " << int{static_cast<uint8_t>(grey[pixel])} << ", expected "
                    << expected;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Colour matching chosen on the user quality sheet of the colour model:
// the job names the matching profile of the mode and the rendering intent
// chosen. Greyscale output leaves colour matching out, and the document's
// colour choice follows the colour mode.
TEST_F(BothModelsRunTest, ColourMatchingChosenOnTheSheetIsInTheColourJob) {
  struct Case {
    const char* what;
    std::string steps;  // on the user quality sheet's first page
    std::vector<std::string> sent;
    std::vector<std::string> not_sent;
    const char* image;
  };
  const Case cases[] = {
      {"photographic matching, saturation intent", "select 2256 2\nselect 2574 1\n",
       {"@PJL SET COLORMATCHING = ON", "QV99C152.qcm\"", "@PJL SET ICMINTENT = SATURATION",
        "@PJL SET RENDERMODE = COLOR"},
       {},
       "24-bit"},
      {"automatic matching, colorimetric intent", "select 2256 1\nselect 2574 2\n",
       {"@PJL SET COLORMATCHING = ON", "QV99C151.qcm\"", "@PJL SET ICMINTENT = COLORIMETRIC"},
       {"SATURATION"},
       "24-bit"},
      {"greyscale output", "select 2260 2\n",
       {"@PJL SET COLORMODE = GRAYSCALE", "@PJL SET RENDERMODE = GRAYSCALE"},
       {"COLORMATCHING", "ICMINTENT", "COLORPROFILE"},
       "8-bit grey"},
      {"colour again, matching off", "select 2260 1\nselect 2256 0\n",
       {"@PJL SET COLORMODE = COLOR", "@PJL SET RENDERMODE = COLOR"},
       {"COLORMATCHING", "ICMINTENT", "COLORPROFILE"},
       "24-bit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun sheet = UserQuality("Colour", c.steps);
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    const std::string dump = PrintSample("Colour");
    for (const std::string& part : c.sent) EXPECT_TRUE(Has(dump, part)) << part << "\n" << dump.substr(0, 3000);
    for (const std::string& part : c.not_sent) EXPECT_FALSE(Has(dump, part)) << part << "\n" << dump.substr(0, 3000);
    EXPECT_TRUE(Has(dump, std::string("record 32 image, ")) && Has(dump, std::string("format ")) &&
                Has(dump, c.image))
        << dump;
  }
}

// The profiles a colour-matching job names are shipped: each file the job
// header gives is installed in the driver directory, and the colour
// management opens it (as it does the family's profile users register)
// and builds a transform through which pure red stays red and white stays
// white.
TEST_F(BothModelsRunTest, TheColourMatchingProfilesTheJobsNameAreShippedAndOpen) {
  struct Case {
    const char* steps;  // on the user quality sheet's first page; none: a profile no sheet choice names alone
    const char* file;
  };
  const Case cases[] = {
      {"select 2256 1\n", "QV99C151.qcm"},
      {"select 2256 2\n", "QV99C152.qcm"},
      {"", "QV99C153.qcm"},
      {"", "TQDX4500.qcm"},  // the profile users register
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string installed = ReadFile(Shipped(std::string("data/model/") + c.file));
    if (c.steps[0] != 0) {
      const ProgramRun sheet = UserQuality("Colour", c.steps);
      ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
      const std::string dump = PrintSample("Colour");
      const size_t named = dump.find(std::string(c.file) + "\"");
      ASSERT_NE(named, std::string::npos) << dump.substr(0, 3000);
      const size_t open = dump.rfind('"', named);
      ASSERT_NE(open, std::string::npos);
      // The dump shows each backslash of the path as \x5C.
      std::string windows_path = dump.substr(open + 1, named + std::string(c.file).size() - open - 1);
      for (size_t at = windows_path.find("\\x5C"); at != std::string::npos; at = windows_path.find("\\x5C", at + 1)) {
        windows_path.replace(at, 4, "\\");
      }
      const std::string copy = ReadFile(HostPath(std::u16string(windows_path.begin(), windows_path.end())));
      EXPECT_EQ(copy, installed) << windows_path;
    }
    ASSERT_FALSE(installed.empty());
    std::vector<uint8_t> bytes(installed.begin(), installed.end());
    PROFILE source{PROFILE_MEMBUFFER, bytes.data(), static_cast<DWORD>(bytes.size())};
    HPROFILE profile = OpenColorProfileW(&source, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(profile, nullptr);
    LOGCOLORSPACEW space{};
    space.lcsSignature = LCS_SIGNATURE;
    space.lcsVersion = 0x400;
    space.lcsSize = sizeof(space);
    space.lcsCSType = LCS_sRGB;
    HTRANSFORM transform = CreateColorTransformW(&space, profile, nullptr, BEST_MODE);
    ASSERT_NE(transform, nullptr);
    COLOR in[2] = {};
    in[0].rgb = RGBCOLOR{65535, 0, 0};
    in[1].rgb = RGBCOLOR{65535, 65535, 65535};
    COLOR out[2] = {};
    ASSERT_TRUE(TranslateColors(transform, in, 2, COLOR_RGB, out, COLOR_RGB));
    EXPECT_GT(out[0].rgb.red, 60000);
    EXPECT_LT(out[0].rgb.green, 6000);
    EXPECT_LT(out[0].rgb.blue, 6000);
    EXPECT_GT(out[1].rgb.green, 60000);
    EXPECT_TRUE(DeleteColorTransform(transform));
    EXPECT_TRUE(CloseColorProfile(profile));
  }
}

// What an application and an outside program learn of each model: the
// colour model is a colour device with its colour modes, colour revision
// and machine type; the monochrome model answers as before.
TEST_F(BothModelsRunTest, CapabilitiesAnswerEachModelsColour) {
  struct Case {
    const char* printer;
    const char* colour_device;
    const char* color_machine;
    const char* colour_modes;
    const char* colour_revision;
    const char* colour_matching;
    const char* intents;
    const char* matching_modes;
    bool icm_set;  // the system's colour management, its intent and type set through the API
  };
  const Case cases[] = {
      {"Colour", " yes", "CAP_COLOR_MACHINE (0x30000): 1", "CAP_COLOR_MODE_CODES (61): 3 entries: 0, 1, 2",
       "CAP_COLOR_REVISION (70): 1", "CAP_COLOR_MATCHING (276): 1",
       "CAP_ICM_INTENT_NAMES (279): 3 entries: \"Perceptual\", \"Saturation\", \"Colorimetric\"",
       "CAP_MATCHING_MODE_CODES (281): 8 entries: 0 \"No colour matching\", 1 \"Automatic\", 2 \"Photographic\", "
       "3 \"Presentation\", 4 \"Colorimetric\", 200 \"TQDX 7500C Automatic\", 201 \"TQDX 7500C Photo\", "
       "202 \"TQDX 7500C Presentation\"",
       true},
      {"Mono", " no", "CAP_COLOR_MACHINE (0x30000): 0", "CAP_COLOR_MODE_CODES (61): no entries",
       "CAP_COLOR_REVISION (70): 0", "CAP_COLOR_MATCHING (276): 0", "CAP_ICM_INTENT_NAMES (279): no entries",
       "CAP_MATCHING_MODE_CODES (281): 1 entry: 0 \"No colour matching\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const ProgramRun caps = Host(std::string("capabilities ") + c.printer);
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    EXPECT_TRUE(HasLine(caps.output, "DC_COLORDEVICE (32)", c.colour_device)) << caps.output;
    const ProgramRun api = Api(std::string(c.printer) + " caps 0x30000 caps 61 caps 70 caps 276 caps 279 caps 281");
    ASSERT_EQ(api.exit_code, 0) << api.output;
    for (const char* line :
         {c.color_machine, c.colour_modes, c.colour_revision, c.colour_matching, c.intents, c.matching_modes}) {
      EXPECT_TRUE(HasLine(api.output, line)) << api.output;
    }
    const ProgramRun icm = Api(std::string(c.printer) +
                               " set ColorMatching value=1 set IcmIntent value=2 get IcmIntent set IcmType value=1 "
                               "get IcmType");
    EXPECT_EQ(icm.exit_code, c.icm_set ? 0 : 1) << icm.output;
    EXPECT_EQ(HasLine(icm.output, "IcmIntent: version 1, value 2"), c.icm_set) << icm.output;
    EXPECT_EQ(HasLine(icm.output, "IcmType: version 1, value 1"), c.icm_set) << icm.output;
  }
}

// What only a colour printer prints is offered by the colour model alone:
// through the settings API its saturation and colour balance (the
// monochrome model answers 0 for them and refuses their sets, while
// brightness, which sets grey levels, stays on both), and through the
// constraint API the COLORSELECT key's COLOR, listed with or without the
// trial and taken by an update (the monochrome model turns it back).
TEST_F(BothModelsRunTest, ColourAdjustmentsAndTheColourKeyAreTheColourModels) {
  struct Case {
    const char* printer;
    bool colour;
    const char* values;  // the COLORSELECT values, untested and tested alike
    const char* update;  // the answer to an update to COLOR
  };
  const Case cases[] = {
      {"Colour", true, "MONO, COLOR", "0, done"},
      {"Mono", false, "MONO", "1, change text of 31 bytes:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const ProgramRun api = Api(std::string(c.printer) +
                               " caps CAP_BRIGHTNESS caps CAP_SATURATION caps CAP_COLOR_BALANCE"
                               " caps CAP_COLOR_BALANCE_MAX set Saturation value=5 get Saturation"
                               " set ColorBalance general_red=10 get ColorBalance");
    EXPECT_EQ(api.exit_code, c.colour ? 0 : 1) << api.output;
    const std::string on = c.colour ? "1" : "0";
    for (const std::string& line :
         {std::string("CAP_BRIGHTNESS (62): 1"), "CAP_SATURATION (64): " + on, "CAP_COLOR_BALANCE (65): " + on,
          std::string("CAP_COLOR_BALANCE_MAX (264): ") + (c.colour ? "10" : "0"),
          std::string("Saturation: version 1, value ") + (c.colour ? "5" : "0"),
          std::string("ColorBalance: version 1, general_red ") + (c.colour ? "10" : "0")}) {
      EXPECT_TRUE(Has(api.output, line)) << line << "\n" << api.output;
    }
    EXPECT_EQ(Has(api.output, "Saturation: set refused (answer -1): error 2"), !c.colour) << api.output;
    EXPECT_EQ(Has(api.output, "ColorBalance: set refused (answer -1): error 2"), !c.colour) << api.output;

    const ProgramRun key = Pjl(std::string(c.printer) + " --base " + Quoted(Shipped("data/pjl/all_keys_base.txt")) +
                               " --values COLORSELECT --values COLORSELECT --tested"
                               " --update \"@PJL SET COLORSELECT = COLOR\"");
    ASSERT_EQ(key.exit_code, 0) << key.output;
    EXPECT_TRUE(HasLine(key.output, std::string("values COLORSELECT: ") + c.values, c.values)) << key.output;
    EXPECT_TRUE(HasLine(key.output, std::string("values COLORSELECT tested: ") + c.values, c.values)) << key.output;
    EXPECT_TRUE(HasLine(key.output, std::string("update \"@PJL SET COLORSELECT = COLOR\": ") + c.update))
        << key.output;
  }
}

// The colour rules through the settings API: on the colour model the
// colour mode is set and read back and the document's colour choice
// follows it; the monochrome model refuses a colour mode (its greyed mode
// takes no set, greyscale included) and stays at greyscale.
TEST_F(BothModelsRunTest, TheColourModeFollowsTheMachineType) {
  struct Case {
    const char* printer;
    const char* mode;
    bool accepted;
    const char* mode_after;    // the "ColorMode" status read back
    const char* colour_after;  // the "Color" status read back
  };
  const Case cases[] = {
      {"Colour", "2", true, "2", "Color: version 1, value 1"},
      {"Colour", "1", true, "1", "Color: version 1, value 2"},
      {"Colour", "0", true, "0", "Color: version 1, value 2"},
      {"Mono", "1", false, "2", "Color: version 1, value 1"},
      {"Mono", "0", false, "2", "Color: version 1, value 1"},
      {"Mono", "2", false, "2", "Color: version 1, value 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + " colour mode " + c.mode);
    const ProgramRun run =
        Api(std::string(c.printer) + " set ColorMode value=" + c.mode + " get ColorMode get Color");
    EXPECT_EQ(run.exit_code, c.accepted ? 0 : 1) << run.output;
    EXPECT_TRUE(HasLine(run.output, std::string("ColorMode: version 1, value ") + c.mode_after)) << run.output;
    EXPECT_TRUE(HasLine(run.output, c.colour_after)) << run.output;
  }
}

// The monochrome model answers grey only, from its first use: its colour
// mode is greyscale, the model's colour-matching modes are refused (only
// "no colour matching" is taken and named), and its job asks for
// greyscale and no colour matching.
TEST_F(BothModelsRunTest, TheMonochromeModelAnswersGreyOnly) {
  const ProgramRun read = Api("Mono get ColorMode get ColorMatchingMode caps 282");
  ASSERT_EQ(read.exit_code, 0) << read.output;
  EXPECT_TRUE(HasLine(read.output, "ColorMode: version 1, value 2")) << read.output;
  EXPECT_TRUE(HasLine(read.output, "CAP_MATCHING_MODE_NAMES (282): 1 entry: \"No colour matching\"")) << read.output;
  struct Case {
    const char* mode;
    bool accepted;
  };
  const Case cases[] = {{"1", false}, {"2", false}, {"3", false}, {"4", false}, {"0", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("colour-matching mode ") + c.mode);
    const ProgramRun set = Api(std::string("Mono set ColorMatchingMode value=") + c.mode + " get ColorMatchingMode");
    EXPECT_EQ(set.exit_code, c.accepted ? 0 : 1) << set.output;
    EXPECT_EQ(Has(set.output, std::string("ColorMatchingMode: version 1, value ") + c.mode), c.accepted)
        << set.output;
  }

  const std::string dump = PrintSample("Mono");
  for (const char* part : {"@PJL SET COLORMODE = GRAYSCALE", "@PJL SET RENDERMODE = GRAYSCALE"}) {
    EXPECT_TRUE(Has(dump, part)) << part << "\n" << dump.substr(0, 3000);
  }
  for (const char* part : {"COLORMATCHING", "COLORPROFILE", "ICMINTENT", "COLORMODE = AUTO"}) {
    EXPECT_FALSE(Has(dump, part)) << part << "\n" << dump.substr(0, 3000);
  }
}

// Colour matching chosen by an outside program through the settings API,
// read back on the same handle: under the system's colour management the
// matching mode and the rendering intent take their values; under the
// driver's own matching the intent is the rules' to refuse.
TEST_F(BothModelsRunTest, ColourMatchingSetThroughTheApiIsReadBack) {
  struct Case {
    const char* what;
    const char* settings;
    int exit_code;  // 1 when a set is refused
    std::vector<std::string> answers;
  };
  const Case cases[] = {
      {"system colour management, photographic, saturation",
       "set ColorMatchingMode value=2 set ColorMatching value=1 set IcmIntent value=1", 0,
       {"ColorMatchingMode: set", "ColorMatching: set", "IcmIntent: set", "ColorMatchingMode: version 1, value 2,",
        "ColorMatching: version 1, value 1", "IcmIntent: version 1, value 1,"}},
      {"system colour management, automatic, perceptual",
       "set ColorMatchingMode value=1 set ColorMatching value=1 set IcmIntent value=0", 0,
       {"ColorMatchingMode: set", "IcmIntent: set", "ColorMatchingMode: version 1, value 1,",
        "IcmIntent: version 1, value 0,"}},
      {"the driver's matching: the intent is refused",
       "set ColorMatching value=0 set ColorMatchingMode value=1 set IcmIntent value=2", 1,
       {"ColorMatching: set", "ColorMatchingMode: set", "IcmIntent: set refused (answer -1): error 7",
        "ColorMatchingMode: version 1, value 1,", "IcmIntent: version 1, value 0,"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run =
        Api(std::string("Colour ") + c.settings + " get ColorMatchingMode get ColorMatching get IcmIntent");
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    for (const std::string& answer : c.answers) EXPECT_TRUE(HasLine(run.output, answer)) << answer << "\n" << run.output;
  }
}

// A media that prints in black and white only, chosen while the colour
// model prints in colour: the question's Yes prints the document in grey
// (colour mode and document colour together), its No takes plain paper and
// keeps the colour.
TEST_F(BothModelsRunTest, AMonochromeMediaAsksTheColourModelToPrintInGrey) {
  struct Case {
    const char* answer;
    std::vector<std::string> changed;
    std::vector<std::string> unchanged;
    const char* render_mode;
  };
  const Case cases[] = {
      {"Yes",
       {"tdmColorMode: 0 (TDMCOLORMODE_0) -> 2 (TDMCOLORMODE_2)", "dmColor: 2 (DMCOLOR_2) -> 1 (DMCOLOR_1)"},
       {"tdmMediaType"},
       "@PJL SET RENDERMODE = GRAYSCALE"},
      {"No", {"tdmMediaType: 301 (TDMMEDIATYPE_301) -> 1 (TDMMEDIATYPE_1)"}, {"tdmColorMode", "dmColor"},
       "@PJL SET RENDERMODE = COLOR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The Basic page's media list (control 2064): entry 7 is the transparency.
    const ProgramRun sheet =
        Sheet("Colour", "--document", std::string("select 12320 1\nselect 2064 7\nanswer ") + c.answer + "\nok\n");
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    EXPECT_TRUE(Has(sheet.output, "prints in black and white only")) << sheet.output;
    ExpectChanges(sheet.output, c.changed, c.unchanged);
    EXPECT_TRUE(Has(PrintSample("Colour"), c.render_mode));
    StartAgain();
    if (HasFatalFailure()) return;
  }
}

// The user quality sheet of each model: the colour model offers its
// dithering, colour modes, rendering intents, colour-matching modes with
// its own colour profiles, and colour pages; the monochrome model hides the dithering and intents,
// shows its colour mode greyed at greyscale, the only mode it has, and
// offers no colour-matching mode but "no colour matching".
TEST_F(BothModelsRunTest, TheUserQualitySheetOffersColourOnlyOnTheColourModel) {
  struct List {
    int control;
    std::string state;  // what the list line shows after "combo": "greyed ..." or the value
    std::vector<std::string> entries;  // none: the list is hidden
  };
  const std::vector<List> colour_lists = {
      {2258, "\"Automatic\"", {"Automatic", "Fine detail", "Smooth gradations"}},
      {2260, "\"Automatic colour\"", {"Automatic colour", "Colour", "Greyscale"}},
      {2574, "\"Perceptual\"", {"Perceptual", "Saturation", "Colorimetric"}},
      {2256,
       "\"No colour matching\"",
       {"No colour matching", "Automatic", "Photographic", "Presentation", "Colorimetric", "TQDX 7500C Automatic",
        "TQDX 7500C Photo", "TQDX 7500C Presentation"}},
  };
  const std::vector<List> mono_lists = {
      {2258, "", {}},
      {2260, "greyed \"Greyscale\"", {"Greyscale"}},
      {2574, "", {}},
      {2256, "\"No colour matching\"", {"No colour matching"}},
  };
  for (const char* printer : {"Colour", "Mono"}) {
    SCOPED_TRACE(printer);
    const bool colour = std::string(printer) == "Colour";
    const ProgramRun sheet =
        Sheet(printer, "--document", "select 12320 5\nclick 3559\ntexts\ncancel\ncancel\n");
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    for (const List& list : colour ? colour_lists : mono_lists) {
      const std::string head = "control " + std::to_string(list.control) + " combo";
      const size_t at = sheet.output.find(head);
      if (list.entries.empty()) {
        EXPECT_EQ(at, std::string::npos) << head << "\n" << sheet.output;
        continue;
      }
      ASSERT_NE(at, std::string::npos) << head << "\n" << sheet.output;
      EXPECT_TRUE(HasLine(sheet.output, "control " + std::to_string(list.control) + " combo " + list.state))
          << head << "\n" << sheet.output;
      std::istringstream lines(sheet.output.substr(sheet.output.find('\n', at) + 1));
      std::string line;
      for (const std::string& entry : list.entries) {
        std::getline(lines, line);
        EXPECT_EQ(line, "    entry \"" + entry + "\"") << head;
      }
      std::getline(lines, line);
      EXPECT_EQ(line.rfind("    entry ", 0), std::string::npos) << head << ": no further entry\n" << sheet.output;
    }
    for (const char* page : {"entry \"Colour balance\"", "entry \"Colour matching\""}) {
      EXPECT_EQ(Has(sheet.output, page), colour) << page << "\n" << sheet.output;
    }
  }
}

// What each model shows of colour on the Print quality page's colour list
// (3562) and in the Utility page's settings summary (4340, its text 2248):
// the colour model offers colour and summarises its colour balance; the
// monochrome model's list holds black and white alone and its summary has
// no colour balance lines.
TEST_F(BothModelsRunTest, ColourChoicesAndColourBalanceLinesAreTheColourModels) {
  for (const char* printer : {"Colour", "Mono"}) {
    SCOPED_TRACE(printer);
    const bool colour = std::string(printer) == "Colour";
    const ProgramRun sheet = Sheet(printer, "--document",
                                   "select 12320 5\ntexts\nselect 12320 7\nclick 4340\ntext 2248\nok\ncancel\n");
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    EXPECT_EQ(HasLine(sheet.output, "entry \"Colour\""), colour) << sheet.output;
    EXPECT_TRUE(HasLine(sheet.output, "entry \"Black and white\"")) << sheet.output;
    const std::vector<std::string> summary = ControlTextLines(sheet.output, 2248);
    ASSERT_FALSE(summary.empty()) << sheet.output;
    EXPECT_EQ(std::find(summary.begin(), summary.end(), "Colour balance") != summary.end(), colour) << sheet.output;
    EXPECT_EQ(std::find(summary.begin(), summary.end(), "Brightness: 0") != summary.end(), colour) << sheet.output;
  }
}

// The Print quality page's colour choice (list 3562 under "Print in:"):
// on the colour model black and white sets the document's colour to
// monochrome and the colour mode to greyscale, and the job prints the
// photograph in grey; colour brings both back; the monochrome model shows
// the choice greyed. The settings API
// answers the same: capability 8 says whether the colour can be chosen and
// CAP_COLOR_IDS lists the model's colours.
TEST_F(BothModelsRunTest, ThePrintQualityPageChoosesColourOrBlackAndWhite) {
  struct Case {
    const char* printer;
    const char* before;  // Print quality page steps of a sheet closed with OK before
    const char* steps;   // on the Print quality page
    std::vector<std::string> changed;
    const char* render_mode;
    const char* image;
  };
  const Case cases[] = {
      {"Colour", "", "select 3562 0\n",
       {"dmColor: 2 (DMCOLOR_2) -> 1 (DMCOLOR_1)", "tdmColorMode: 0 (TDMCOLORMODE_0) -> 2 (TDMCOLORMODE_2)"},
       "@PJL SET RENDERMODE = GRAYSCALE", "8-bit grey, source (0,0) 320 x 200"},
      {"Colour", "select 3562 0\n", "select 3562 1\n",
       {"dmColor: 1 (DMCOLOR_1) -> 2 (DMCOLOR_2)", "tdmColorMode: 2 (TDMCOLORMODE_2) -> 0 (TDMCOLORMODE_0)"},
       "@PJL SET RENDERMODE = COLOR", "24-bit, source (0,0) 320 x 200"},
      {"Mono", "", "", {}, "@PJL SET RENDERMODE = GRAYSCALE", "8-bit grey, source (0,0) 320 x 200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.printer) + ": " + c.steps);
    if (c.before[0] != 0) {
      const ProgramRun before = Sheet(c.printer, "--document", std::string("select 12320 5\n") + c.before + "ok\n");
      ASSERT_EQ(before.exit_code, 0) << before.output;
    }
    const ProgramRun sheet =
        Sheet(c.printer, "--document", std::string("select 12320 5\ntexts\nlabels\n") + c.steps + "ok\n");
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    const bool colour = std::string(c.printer) == "Colour";
    EXPECT_TRUE(HasLine(sheet.output, "control 3562 combo label \"Print in:\"")) << sheet.output;
    EXPECT_EQ(HasLine(sheet.output, "control 3562 combo greyed"), !colour) << sheet.output;
    ExpectChanges(sheet.output, c.changed, {});
    const std::string dump = PrintSample(c.printer);
    EXPECT_TRUE(Has(dump, c.render_mode)) << dump.substr(0, 3000);
    EXPECT_TRUE(Has(dump, c.image)) << dump;

    const ProgramRun caps = Api(std::string(c.printer) + " caps 8 caps 107");
    ASSERT_EQ(caps.exit_code, 0) << caps.output;
    EXPECT_TRUE(HasLine(caps.output, colour ? "CAP_COLOR_SELECTABLE (8): 1" : "CAP_COLOR_SELECTABLE (8): 0"))
        << caps.output;
    EXPECT_TRUE(HasLine(caps.output, colour ? "CAP_COLOR_IDS (107): 2 entries: 1, 2" : "CAP_COLOR_IDS (107): no entries"))
        << caps.output;
    StartAgain();
    if (HasFatalFailure()) return;
  }
}

// The pages of the user quality sheet name every box they show: on the
// colour model the dithering, colour mode and intent lists, the colour
// balance edits and lists and the colour matching lists each have their
// label; the monochrome model hides the colour lists with their labels.
TEST_F(BothModelsRunTest, TheUserQualityPagesNameEveryBoxTheyShow) {
  struct Page {
    const char* printer;
    int tab;  // of the user quality sheet
    std::vector<std::pair<int, std::string>> labels;
    std::vector<std::string> absent;  // label texts the page must not show
  };
  const Page pages[] = {
      {"Colour", 0,
       {{2258, "Dithering:"}, {2256, "Colour matching:"}, {2260, "Colour mode:"}, {2574, "Rendering intent:"},
        {2262, "Resolution:"}},
       {}},
      {"Colour", 1,
       {{2263, "Brightness:"}, {2266, "Contrast:"}, {2269, "Saturation:"}, {2272, "Red:"}, {2274, "Green:"},
        {2276, "Blue:"}, {2633, "Adjust colours:"}, {2635, "Object:"}},
       {}},
      {"Colour", 2, {{2256, "Colour matching:"}, {2574, "Rendering intent:"}}, {}},
      {"Mono", 0, {{2256, "Colour matching:"}, {2260, "Colour mode:"}, {2262, "Resolution:"}},
       {"Dithering:", "Rendering intent:"}},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(std::string(page.printer) + " tab " + std::to_string(page.tab));
    const ProgramRun run = Sheet(page.printer, "--document",
                                 "select 12320 5\nclick 3559\nselect 12320 " + std::to_string(page.tab) +
                                     "\nlabels\ntexts\ncancel\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(Has(run.output, " label \"\"")) << run.output;
    for (const auto& [control, label] : page.labels) {
      EXPECT_TRUE(HasLine(run.output, "control " + std::to_string(control) + " ", " label \"" + label + "\""))
          << control << " " << label << "\n" << run.output;
    }
    for (const std::string& text : page.absent) EXPECT_FALSE(Has(run.output, "\"" + text + "\"")) << run.output;
  }
  // Colour correction is one switch, a box on the first page.
  const ProgramRun tick = UserQuality("Colour", "click 2820\n");
  ASSERT_EQ(tick.exit_code, 0) << tick.output;
  ExpectChanges(tick.output, {"tdmQualityFuncColorRevision: 0 -> 1"}, {});
}

// install-driver registers both drivers of the package; add-printer takes
// the monochrome model unless --driver names the colour one, and each
// printer's driver names its own description and print rate.
TEST_F(ColourModelRunTest, ThePackageInstallsBothModelsAndAddPrinterTakesEither) {
  const ProgramRun init = SetUpHost("init");
  ASSERT_EQ(init.exit_code, 0) << init.output;
  const ProgramRun install = SetUpHost("install-driver");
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
  const ProgramRun init = SetUpHost("init");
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
