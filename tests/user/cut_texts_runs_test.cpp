// User runs of the two shipped models' sheets as a user reads them in
// English and in German: every tab of the document and device sheets, and
// the dialogs their buttons open, show their captions, tab texts and list
// faces whole, each entry of a drop-down list as its face shows it once
// chosen (the host's "labels" step measures each in the control's font),
// on printers fitted with every option so the lists offer every value, and
// the sheet's title is worded in the sheet's language. The version page
// and the settings summary name their boxes, and the Presets page's "Change settings..." opens the
// sheet of the preset pages under the printer's name, its preset list
// holding the printer's presets with the current one chosen. Then the copies edit: a digit that takes the number
// past its range is refused as it is typed, so the edit never shows a number
// the sheet will not store.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct LanguageCase {
  const char* language;
  const char* title_start;  // the sheet's title is the start, the printer's name, the end
  const char* title_end;
};

const LanguageCase kLanguages[] = {
    {"us", "", " Properties"},
    {"gm", "Eigenschaften von ", ""},
};

// The tabs of the two sheets, each read by a "labels" step, then the
// dialogs their buttons open, each read and closed as it came.
constexpr int kDocumentTabs = 8;
constexpr int kDeviceTabs = 4;
constexpr const char* kDocumentDialogs =
    "select 12320 0\nclick 2033\n"  // print type
    "select 12320 1\nclick 3439\n"  // custom paper sizes
    "select 12320 2\nclick 2091\n"  // text stamp
    "select 12320 2\nclick 2081\n"  // margins and header/footer
    "select 12320 3\nclick 3518\n"  // chapters
    "select 12320 3\nclick 3519\n"  // covers and slip sheets
    "select 12320 4\nclick 2112\n"  // version page
    "select 12320 5\nclick 3559\n"  // user print quality
    "select 12320 7\nclick 4340\n"  // settings summary
    "select 12320 0\nclick 2004\n";  // the sheet of the preset pages
// The colour printer's finishing dialogs, opened while its device
// reports the folding unit and the perfect binder.
constexpr const char* kColourDocumentDialogs =
    "select 12320 3\nclick 3520\n"  // folding
    "select 12320 3\nclick 3521\n";  // perfect binding
constexpr const char* kDeviceDialogs =
    "select 12320 1\nclick 3696\n"  // authentication
    "select 12320 3\nclick 4316\n"  // font substitution
    "select 12320 3\nclick 4315\n";  // setting limitation
// The image stamp dialog, and the file dialog of its browse button, which
// shows the folder and the stamp picture's file type.
constexpr const char* kImageStampDialogs = "select 12320 2\nclick 2092\nlabels\nclick 2348\nlabels\ndismiss\ndismiss\n";

std::string EveryTab(int tabs, const std::string& dialogs, const std::string& nested = "") {
  std::string steps;
  for (int i = 0; i < tabs; ++i) steps += "select 12320 " + std::to_string(i) + "\nlabels\n";
  steps += "texts\n" + nested;
  // Each dialog's two steps, then what it shows, then it is closed.
  std::istringstream lines(dialogs);
  for (std::string select, click; std::getline(lines, select) && std::getline(lines, click);) {
    steps += select + "\n" + click + "\nlabels\ndismiss\n";
  }
  return steps + "cancel\n";
}

// The "cut" lines of the labels steps: a text its control does not show whole.
std::vector<std::string> CutTexts(const std::string& output) {
  std::vector<std::string> found;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" cut \"") != std::string::npos) found.push_back(line);
  }
  return found;
}

class CutTextsRuns : public UserRunTest {
 protected:
  // The package's two drivers in the language, a printer of each, each
  // device sheet opened once (the first opening of a printer beside another
  // asks to check its options; the box is closed as it comes).
  // The printers' names end with `suffix`.
  void InstallIn(const std::string& language, const std::string& suffix = "") {
    ASSERT_EQ(SetUpHost("init").exit_code, 0);
    const ProgramRun install = Host("install-driver --language " + language);
    ASSERT_EQ(install.exit_code, 0) << install.output;
    AddInstalledPrinter(kMono + suffix, true, "");
    AddInstalledPrinter(kColour + suffix, true, "--driver " + Quoted(kColourModelDriver));
    for (const std::string& printer : {kMono + suffix, kColour + suffix}) {
      const ProgramRun first = Sheet(printer, "--printer", "dismiss\ncancel\n", "first.script");
      ASSERT_EQ(first.exit_code, 0) << first.output;
    }
  }

  // Every option the lists follow: the job-merge plug-in, and each
  // printer's device reporting its units (the office device its duplex
  // unit and hard disk, and here the finisher; the colour device all).
  void FitEveryOption(const std::string& suffix) {
    InstallJobMergePlugin();
    const std::string office = ReadText(Shipped("data/scripts/office_device.script")) + "option 20\n";
    ReportDevice(kMono + suffix, WriteFile("office.script", office));
    if (HasFatalFailure()) return;
    ReportDevice(kColour + suffix, Shipped("data/scripts/colour_device.script"));
  }

  inline static const std::string kMono = "TQDX Office 1";
  inline static const std::string kColour = "TQDX Colour 1";
};

TEST_F(CutTextsRuns, EveryTabOfBothModelsShowsItsTextsWholeInBothLanguages) {
  for (const LanguageCase& language : kLanguages) {
    SCOPED_TRACE(language.language);
    // Printers of each language of their own: printers already on the
    // driver follow it into the language it is installed in next.
    const std::string suffix = std::string(" ") + language.language;
    InstallIn(language.language, suffix);
    if (HasFatalFailure()) return;
    FitEveryOption(suffix);
    if (HasFatalFailure()) return;
    for (const std::string& printer : {kMono + suffix, kColour + suffix}) {
      SCOPED_TRACE(printer);
      const std::string title = language.title_start + printer + language.title_end;
      struct SheetKind {
        const char* kind;
        int tabs;
        const char* dialogs;
      };
      for (const SheetKind& sheet : {SheetKind{"--document", kDocumentTabs, kDocumentDialogs},
                                     SheetKind{"--printer", kDeviceTabs, kDeviceDialogs}}) {
        const char* kind = sheet.kind;
        SCOPED_TRACE(kind);
        const bool colour_document = printer == kColour + suffix && std::string_view(kind) == "--document";
        const bool document = std::string_view(kind) == "--document";
        const ProgramRun run =
            Sheet(printer, kind,
                  EveryTab(sheet.tabs, std::string(colour_document ? kColourDocumentDialogs : "") + sheet.dialogs,
                           document ? kImageStampDialogs : ""));
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_TRUE(HasLine(run.output, "labels of the window in front \"" + title + "\":")) << run.output;
        EXPECT_EQ(CutTexts(run.output), std::vector<std::string>{}) << run.output;
        if (colour_document) {
          const std::string fold = language.language == std::string("us") ? "Fold:" : "Falzart:";
          EXPECT_TRUE(HasLine(run.output, "control 2895 list label \"" + fold + "\"")) << run.output;
        }
        if (std::string_view(kind) == "--document") {
          // The version page's and the settings summary's boxes are named
          // by their labels.
          const bool english = language.language == std::string("us");
          const std::string versions =
              english ? "Versions of the driver and the printer:" : "Versionen von Treiber und Drucker:";
          EXPECT_TRUE(HasLine(run.output, "control 3086 edit label \"" + versions + "\"")) << run.output;
          const std::string summary =
              english ? "The print quality settings:" : "Die Einstellungen der Druckqualit\u00e4t:";
          EXPECT_TRUE(HasLine(run.output, "control 2248 edit label \"" + summary + "\"")) << run.output;
          // The Presets page's two change buttons say which is which.
          const ProgramRun presets = Sheet(printer, kind, "select 12320 0\ntexts\ncancel\n");
          ASSERT_EQ(presets.exit_code, 0) << presets.output;
          const std::vector<std::string> change = {
              english ? "control 2003 push \"Change...\"" : "control 2003 push \"\u00c4ndern...\"",
              english ? "control 2004 push \"Change settings...\"" : "control 2004 push \"Bearbeiten...\""};
          for (const std::string& button : change) EXPECT_TRUE(HasLine(presets.output, button)) << presets.output;
        }
      }
    }
  }
}

// The Presets page's "Change settings..." opens the settings sheet of the
// four preset pages on the Edit page, titled with the printer's name alone;
// its preset list holds the printer's presets with the current one chosen,
// and choosing another there applies it, name and all.
TEST_F(CutTextsRuns, ChangeSettingsOpensThePresetPagesWithThePrintersPresets) {
  ASSERT_EQ(SetUpHost("init").exit_code, 0);
  ASSERT_EQ(SetUpHost("install-driver").exit_code, 0);
  AddInstalledPrinter(kMono, true, "");
  ASSERT_FALSE(HasFatalFailure());
  const ProgramRun first = Sheet(kMono, "--printer", "dismiss\ncancel\n", "first.script");
  ASSERT_EQ(first.exit_code, 0) << first.output;
  const ProgramRun run = Sheet(kMono, "--document",
                               "select 12320 0\nclick 2004\ntexts\nselect 2078 1\ntext 2389\ncancel\ncancel\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, "texts of the window in front \"" + kMono + "\":")) << run.output;
  const std::string tabs = "  control 12320 tab\n    entry \"Basic\"\n    entry \"Edit\"\n    entry \"Finishing\"\n"
                           "    entry \"Others\"\n";
  EXPECT_NE(run.output.find(tabs), std::string::npos) << run.output;
  const std::string list =
      "  control 2078 combo \"Two-sided\"\n    entry \"Two-sided\"\n    entry \"Landscape copies\"\n";
  EXPECT_NE(run.output.find(list), std::string::npos) << run.output;
  EXPECT_EQ(ControlTextLines(run.output, 2389), std::vector<std::string>{"Landscape copies"}) << run.output;

  // The preset lists of the Basic, Finishing and Others pages show each
  // of the printer's presets whole once chosen.
  const ProgramRun pages = Sheet(kMono, "--document",
                                 "select 12320 1\nlabels\nselect 12320 3\nlabels\nselect 12320 4\nlabels\ncancel\n");
  ASSERT_EQ(pages.exit_code, 0) << pages.output;
  EXPECT_EQ(CutTexts(pages.output), std::vector<std::string>{}) << pages.output;
}

// The printer the sample installer ini sets up holds its two presets in
// each language; every page's preset list shows each of them whole once
// chosen ("Querformat-Kopien" is the longest).
TEST_F(CutTextsRuns, EveryPresetListShowsThePresetsWholeInBothLanguages) {
  for (const LanguageCase& language : kLanguages) {
    SCOPED_TRACE(language.language);
    ASSERT_EQ(SetUpHost("init").exit_code, 0);
    const ProgramRun install = Host(std::string("install-driver --language ") + language.language);
    ASSERT_EQ(install.exit_code, 0) << install.output;
    AddInstalledPrinter(kMono, true, "");
    ASSERT_FALSE(HasFatalFailure());
    const ProgramRun first = Sheet(kMono, "--printer", "dismiss\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
    const ProgramRun pages = Sheet(kMono, "--document",
                                   "select 12320 1\nlabels\nselect 12320 2\nlabels\nselect 12320 3\nlabels\n"
                                   "select 12320 4\nlabels\ntexts\ncancel\n");
    ASSERT_EQ(pages.exit_code, 0) << pages.output;
    EXPECT_TRUE(HasLine(pages.output, "entry \"Querformat-Kopien\"") ||
                HasLine(pages.output, "entry \"Landscape copies\""))
        << pages.output;
    EXPECT_EQ(CutTexts(pages.output), std::vector<std::string>{}) << pages.output;
    TearDown();
    SetUp();
  }
}

// Copies beyond the model's 999 typed on the Basic page: each digit that
// takes the number past 999 is refused as it is typed, so the edit shows,
// and OK stores, what it took, without a message. Each case starts from
// what the one before stored.
TEST_F(CutTextsRuns, CopiesPastTheRangeAreRefusedAsTheyAreTyped) {
  InstallIn("us");
  if (HasFatalFailure()) return;
  struct Case {
    const char* typed;
    const char* while_typing;
    const char* stored;  // the change of dmCopies that OK stores
    bool told;
  };
  const Case cases[] = {
      {"1000", "100", "dmCopies: 1 -> 100", false},
      {"250", "250", "dmCopies: 100 -> 250", false},
      {"12345", "123", "dmCopies: 250 -> 123", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string steps = std::string("select 12320 1\nclick 2014\nkey Ctrl+A\ntype ") + c.typed +
                              "\ntext 2014\nkey Tab\n" + (c.told ? "answer OK\n" : "") + "text 2014\nok\n";
    const ProgramRun run = Sheet(kMono, "--document", steps);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    const std::vector<std::string> shown = ControlTextLines(run.output, 2014);
    EXPECT_EQ(shown, std::vector<std::string>{c.while_typing}) << run.output;
    const std::string told =
        "message box \"" + std::string(kMono) +
        "\": \"The value must lie within 1 - 999. It was set to the nearest limit, which the field now shows.\"";
    EXPECT_EQ(run.output.find(told) != std::string::npos, c.told) << run.output;
    EXPECT_TRUE(HasLine(run.output, c.stored)) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
