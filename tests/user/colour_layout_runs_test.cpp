// User runs of the colour printer's inserted sheets, chapters and margin
// shift, on the shipped layouts and description: each dialog is opened the
// way a user opens it (the Finishing page's buttons, the overview's boxes,
// the Edit page's margin switch), values are chosen or typed, OK keeps them
// and the next job's header carries them; Cancel keeps nothing. The
// printer's device reports its options first, as the shipped colour device
// does, so its trays are the installed ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kColourPrinter = "TQDX Colour 1";

class ColourLayoutRunTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddColourPrinter(kColourPrinter);
    if (HasFatalFailure()) return;
    ReportDevice(kColourPrinter, Shipped("data/scripts/colour_device.script"));
  }

  void StartAgain() {
    TearDown();
    SetUp();
  }

  ProgramRun Document(const std::string& script) const { return Sheet(kColourPrinter, "--document", script); }

  // The message boxes a sheet run shows, by their text.
  static std::vector<std::string> MessageTexts(const std::string& output) {
    std::vector<std::string> texts;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("message box ");
      if (at == std::string::npos) continue;
      const size_t open = line.find(": \"", at);
      const size_t close = line.rfind("\" -> ");
      if (open != std::string::npos && close != std::string::npos && close > open) {
        texts.push_back(line.substr(open + 3, close - open - 3));
      }
    }
    return texts;
  }

  // Every file of the machine root with its bytes, but the stand-in's own
  // bookkeeping (the cross-process objects and the counters the stand-in
  // outside DLLs keep of their calls) and the test's own scripts.
  std::map<std::string, std::string> RootFiles() const {
    std::map<std::string, std::string> files;
    const std::filesystem::path base(root());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = std::filesystem::relative(entry.path(), base).generic_string();
      if (relative.rfind("objects/", 0) == 0 || relative.rfind("documents/", 0) == 0 ||
          relative.find("TQDX StandIn/") != std::string::npos) {
        continue;
      }
      files[relative] = ReadFile(entry.path().string());
    }
    return files;
  }
};

// Retypes the text of an edit: a click into it, End, Shift+Home, the text.
std::string Retype(int control, const std::string& text) {
  return "click " + std::to_string(control) + "\nkey End\nkey Shift+Home\ntype " + text + "\n";
}

// The margin dialog: the Edit page (tab 2), its margin switch (2081); the
// horizontal shift edit is 2396, the vertical one 2605, the unit button 2505
// (whose dialog's box 3742 shows lengths in inches; this printer starts in
// inches).
const std::string kOpenMargin = "select 12320 2\nclick 2081\n";
const std::string kToMillimetres = "click 2505\nclick 3742\nok\n";

struct LayoutCase {
  const char* what;
  std::string script;
  std::vector<std::string> changed;    // lines the sheet's list of changes holds
  std::vector<std::string> unchanged;  // settings that list must not name
  std::vector<std::string> messages;   // the texts of the boxes shown, in order
  std::vector<std::pair<int, std::string>> shown;  // the first "text ID" of each control
  std::vector<std::string> sent;       // header sets of the next job
  std::vector<std::string> not_sent;   // keys the header must not hold
};

const std::string kShiftLimited =
    "The value must lie within 0.00 - 1.96. It was set to the nearest limit, which the field now shows.";

const LayoutCase kLayoutCases[] = {
    {"the shipped script switches chapters and the front cover on through the overview; the job carries both",
     "", // the shipped colour_chapter_sheet.script
     {"tdmFuncSelectChapter: 0 -> 1", "tdmFuncSelectCover: 0 -> 1",
      "tdmCoverInputTray: 4 (TDMCOVERINPUTTRAY_4) -> 11 (TDMCOVERINPUTTRAY_11)",
      "tdmCoverMediaType: 1 (TDMCOVERMEDIATYPE_1) -> 257 (TDMCOVERMEDIATYPE_257)",
      "tdmChapterMediaType: 1 (TDMCHAPTERMEDIATYPE_1) -> 257 (TDMCHAPTERMEDIATYPE_257)"},
     {},
     {},
     {},
     {"@PJL SET CHAPTERS = 4", "@PJL SET CHAPTERTRAY1 = 4", "@PJL SET CHAPTERTRAY2 = 0", "@PJL SET CHAPTERMEDIA = THICK",
      "@PJL SET COVERTRAY = LCT", "@PJL SET COVERMEDIA = THICK", "@PJL SET COVERPRINT = BLANK"},
     {}},
    {"chapters edited from the Finishing page's button but not switched on are kept and not sent",
     "select 12320 3\nclick 3518\nclick 2776\ntype 2,9\nclick 4190\nok\nok\n",
     {},
     {"tdmFuncSelectChapter"},
     {},
     {},
     {},
     {"CHAPTERS", "CHAPTERTRAY"}},
    {"the back cover's tray and media reach the job",
     "select 12320 3\nclick 3519\nclick 4147\nselect 2752 3\nselect 2865 2\nok\nok\nok\n",
     {"tdmFuncSelectBack: 0 -> 1", "tdmBackCoverMediaType: 1 (TDMBACKCOVERMEDIATYPE_1) -> 264 (TDMBACKCOVERMEDIATYPE_264)"},
     {},
     {},
     {},
     {"@PJL SET BACKCOVERTRAY = BYPASS", "@PJL SET BACKCOVERMEDIA = COLOR"},
     {"@PJL SET COVERTRAY"}},
    {"inch shifts with two decimals: the horizontal one as the front pages' margin, the vertical one as the top "
     "margin, both in dots at 600 dpi",
     kOpenMargin + Retype(2396, "0.5") + Retype(2605, "1.25") + "click 2396\ntext 2605\nok\nok\n",
     {"tdmFuncSelectMargin: 0 -> 1", "tdmShiftMarginX: 0 -> 600", "tdmShiftMarginY: 0 -> 1500"},
     {},
     {},
     {{2605, "1.25"}},
     {"@PJL SET MARGINODD = 300", "@PJL SET MARGINTOP = 750"},
     {}},
    {"in millimetres a stored inch length shows converted and keeps its value, a typed one takes one decimal",
     kOpenMargin + Retype(2396, "0.5") + kToMillimetres + "text 2396\n" + Retype(2605, "12.5") + "click 2396\n" +
         "text 2605\nok\nok\n",
     {"tdmShiftMarginX: 0 -> 600", "tdmShiftMarginY: 0 -> 590", "tdmDspUnit: 1 -> 0"},
     {},
     {},
     {{2396, "12.7"}, {2605, "12.5"}},
     {"@PJL SET MARGINODD = 300", "@PJL SET MARGINTOP = 295"},
     {}},
    {"a shift beyond 50 mm is set to the limit, which the box names and the edit shows; OK is pressed again after it",
     kOpenMargin + Retype(2396, "60") + "click 2605\nanswer OK\ntext 2396\nok\nok\nok\n",
     {"tdmShiftMarginX: 0 -> 2352"},
     {"tdmShiftMarginY"},
     {kShiftLimited},
     {{2396, "1.96"}},
     {"@PJL SET MARGINODD = 1176", "@PJL SET MARGINTOP = 0"},
     {}},
    {"a shift has no sign (the page moves one way): the minus is not taken and the number stays as typed",
     kOpenMargin + Retype(2605, "-0.75") + "click 2396\ntext 2605\nok\nok\n",
     {"tdmShiftMarginY: 0 -> 900"},
     {"tdmShiftMarginX"},
     {},
     {{2605, "0.75"}},
     {"@PJL SET MARGINTOP = 450"},
     {"MARGINTOP = -"}},
    {"two-sided, the binding margins replace the horizontal shift; the vertical one is still sent",
     "select 12320 2\nselect 2087 2\nclick 2081\n" + Retype(2605, "0.25") + "click 2396\nok\nok\n",
     {"tdmShiftMarginY: 0 -> 300"},
     {},
     {},
     {},
     {"@PJL SET MARGINTOP = 150", "@PJL SET MARGINODD = 0", "@PJL SET MARGINEVEN = 0"},
     {}},
    {"with the margin switch off nothing of the shift is sent",
     kOpenMargin + Retype(2396, "0.5") + "ok\nclick 2081\nok\n",
     {},
     {"tdmFuncSelectMargin"},
     {},
     {},
     {},
     {"MARGINODD", "MARGINTOP"}},
};

TEST_F(ColourLayoutRunTest, WhatTheInsertedSheetChapterAndMarginDialogsKeepAndPrint) {
  bool first = true;
  for (const LayoutCase& c : kLayoutCases) {
    SCOPED_TRACE(c.what);
    if (!first) StartAgain();
    first = false;
    const ProgramRun run =
        c.script.empty()
            ? Host("sheet " + Quoted(kColourPrinter) + " --document --script " +
                   Quoted(Shipped("data/scripts/colour_chapter_sheet.script")))
            : Document(c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_TRUE(HasLine(run.output, "document sheet of", ": OK")) << run.output;
    ExpectChanges(run.output, c.changed, c.unchanged);
    EXPECT_EQ(MessageTexts(run.output), c.messages) << run.output;
    for (const auto& [control, text] : c.shown) {
      EXPECT_EQ(ControlTextLines(run.output, control), std::vector<std::string>{text}) << run.output;
    }
    ExpectPrinted(kColourPrinter, c.sent, c.not_sent);
  }
}

// The chapters the editor added are the printer's: `show` lists them from
// the settings ini, each with its page and tray.
TEST_F(ColourLayoutRunTest, TheChapterListIsStoredForThePrinter) {
  const ProgramRun run = Host("sheet " + Quoted(kColourPrinter) + " --document --script " +
                              Quoted(Shipped("data/scripts/colour_chapter_sheet.script")));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const std::string shown = Host("show " + Quoted(kColourPrinter)).output;
  EXPECT_NE(shown.find("Chapters (4 of at most 30)"), std::string::npos) << shown;
  const char* const rows[] = {"1  page 1  ", "2  page 5  ", "3  page 6  ", "4  page 7  "};
  for (const char* row : rows) {
    EXPECT_TRUE(HasLine(shown, row, "kind 0  tray 4 (WDMCHAPTERTRAY_4)  print 0")) << shown;
  }
}

// Changes made in the dialogs and cancelled there, then the sheet
// cancelled, leave the machine root as a sheet opened and cancelled does.
TEST_F(ColourLayoutRunTest, CancelledDialogsLeaveTheMachineRootAsItWas) {
  // The sheet's first opening records what the device reported; from then
  // on an opening that keeps nothing writes nothing.
  const ProgramRun opened = Document("cancel\n");
  ASSERT_EQ(opened.exit_code, 0) << opened.output;
  const std::map<std::string, std::string> before = RootFiles();

  const std::string script = "select 12320 3\nclick 3518\nclick 2776\ntype 1,5-7\nclick 4190\ncancel\n"
                             "click 3519\nclick 2726\nclick 2776\ntype 3\nclick 4190\ncancel\n"
                             "click 2071\nselect 2440 2\nselect 2861 1\ncancel\n"
                             "click 4147\nselect 2865 2\ncancel\ncancel\n" +
                             kOpenMargin + Retype(2396, "0.5") + Retype(2605, "1.25") + "cancel\ncancel\n";
  const ProgramRun run = Document(script);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(HasLine(run.output, "document sheet of", ": Cancel")) << run.output;

  const std::map<std::string, std::string> after = RootFiles();
  for (const auto& [file, bytes] : after) {
    const auto found = before.find(file);
    EXPECT_TRUE(found != before.end() && found->second == bytes) << file << " changed";
  }
  EXPECT_EQ(before.size(), after.size());
  const std::string shown = Host("show " + Quoted(kColourPrinter)).output;
  EXPECT_EQ(shown.find("\nChapters ("), std::string::npos) << shown;
}

// What the inserted-sheet and chapter dialogs show: every label a user
// reads has its caption (a tray label paints its tray under that caption),
// and no label of a tray the dialog is not about stands below its buttons.
struct DialogLabels {
  const char* what;
  const char* open;                       // steps from the Finishing page
  std::vector<std::string> statics;       // the visible statics, "ID TEXT", in order
};

const DialogLabels kDialogLabels[] = {
    {"chapter editor", "click 3518\n",
     // The chapter list's column headings; its group names the list.
     {"65535 \"Tray\"", "65535 \"Media type\"", "2772 \"Standard tray\"", "2782 \"Tray 1\"", "65535 \"No.\"",
      "65535 \"Page\"", "65535 \"Kind\"", "65535 \"Tray\"", "65535 \"Print type\""}},
    {"front cover", "click 3519\nclick 2071\n",
     {"2458 \"Standard tray\"", "2462 \"Standard tray\"", "2459 \"Tray 1\"", "2463 \"Tray 1\""}},
    {"back cover", "click 3519\nclick 4147\n", {"2754 \"Standard tray\"", "2760 \"Tray 1\""}},
    {"slip sheets", "click 3519\nclick 2073\n", {"2518 \"Standard tray\"", "2519 \"Tray 1\""}},
    {"reverse cover", "click 3519\nclick 4148\n",
     {"2847 \"Standard tray\"", "2848 \"Tray 1\"", "65535 \"Media type\""}},
};

TEST_F(ColourLayoutRunTest, EveryLabelOfTheInsertedSheetAndChapterDialogsHasItsCaption) {
  for (const DialogLabels& d : kDialogLabels) {
    SCOPED_TRACE(d.what);
    const ProgramRun run = Document(std::string("select 12320 3\n") + d.open + "texts\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const size_t at = run.output.find("texts of the window in front");
    ASSERT_NE(at, std::string::npos) << run.output;
    std::vector<std::string> statics;
    std::istringstream lines(run.output.substr(at));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && line.rfind("  ", 0) == 0) {
      const std::string marker = "  control ";
      if (line.rfind(marker, 0) != 0) continue;
      const size_t kind = line.find(" static ");
      if (kind == std::string::npos) continue;
      statics.push_back(line.substr(marker.size(), kind - marker.size()) + " " + line.substr(kind + 8));
    }
    EXPECT_EQ(statics, d.statics) << run.output;
  }
}

// The settings API sets the same shift as the dialog, in 0.1 mm, within
// the model's 0 to 50 mm; the cover media status sets every inserted
// sheet's media at once.
struct ApiCase {
  const char* what;
  const char* steps;  // tqdxapi steps after the printer's name
  int exit_code;
  std::vector<std::string> lines;  // lines of the client's output
};

const ApiCase kApiCases[] = {
    {"both shifts set and read back in 0.1 mm",
     "set MarginShift direction=0 horizontal_shift=125 vertical_shift=500 get MarginShift", 0,
     {"MarginShift: version 1, direction 0, horizontal_shift 125 (0.1 mm), vertical_shift 500 (0.1 mm)"}},
    {"a negative shift is refused", "set MarginShift direction=0 horizontal_shift=-50", 1,
     {"MarginShift: set refused (answer -1): error 7"}},
    {"a shift beyond 50 mm is refused", "set MarginShift direction=0 vertical_shift=501", 1,
     {"MarginShift: set refused (answer -1): error 7"}},
    {"the shift's limits", "caps CAP_SHIFT_RANGE caps CAP_SHIFT_X_MAX caps CAP_SHIFT_Y_MAX", 0,
     {"CAP_SHIFT_RANGE (34): 1", "CAP_SHIFT_X_MAX (35): 500", "CAP_SHIFT_Y_MAX (37): 500"}},
    {"the cover media type", "set CoverMediaType value=257 get CoverMediaType caps CAP_SPECIAL_MEDIA", 0,
     {"CoverMediaType: version 1, value 257", "CAP_SPECIAL_MEDIA (98): 1"}},
};

TEST_F(ColourLayoutRunTest, TheSettingsApiSetsTheShiftAndTheCoverMedia) {
  for (const ApiCase& c : kApiCases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Api(Quoted(kColourPrinter) + " " + c.steps);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    for (const std::string& line : c.lines) EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
