// User runs of the lists whose values are labelled by the language module:
// the memory sizes of the installable options, the staple and punch positions of the
// Finishing page and the resolutions of the user print quality, opened the
// way a user opens them, read with the host's "texts" step, in English and
// in German. Each list shows the text a user knows the value by, never a
// setting's name turned into words ("Stapletype 1", "Dstresolutionw 3") nor
// an unrelated text whose id equals the value (32 MB as "Output tray 4");
// a memory size the printer has not reported shows as not known. The boxes
// of the output-tray names, the preset name, the user print quality and the
// colour printer's profile dialogs are named by their labels, in both
// languages.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct LabelRunCase {
  const char* what;
  const char* sheet;    // "--document" or "--printer"
  const char* script;   // ends with "texts" in the dialog that holds the list, then closes it
  int control;          // the list
  const char* shown;    // the entry the list shows chosen (null: a list box, which shows all)
  std::vector<const char*> entries;
  const char* stored = nullptr;  // a line of the sheet's output that OK stored, or null
};

const LabelRunCase kEnglishRuns[] = {
    {"the memory list names each size in megabytes, and the chosen one is stored",
     "--printer",
     "select 2617 6\ntexts\nok\n",
     2617,
     "512 MB",
     {"32 MB", "64 MB", "128 MB", "160 MB", "256 MB", "384 MB", "512 MB", "768 MB", "1024 MB", "Not known"},
     "printer data RAM: 00 00 00 00 -> 00 02 00 00"},
    {"the staple list names the positions, those of a landscape sheet marked as such",
     "--document",
     "select 12320 3\ntexts\ncancel\n",
     2098,
     "No staple",
     {"No staple", "1 staple, top left", "1 staple, top right", "2 staples, left edge", "2 staples, top edge",
      "2 staples, right edge", "1 staple, top left (landscape)", "1 staple, top right (landscape)",
      "2 staples, left edge (landscape)", "2 staples, top edge (landscape)", "2 staples, right edge (landscape)"}},
    {"the punch list names the hole positions, those of a landscape sheet marked as such",
     "--document",
     "select 12320 3\ntexts\ncancel\n",
     2102,
     nullptr,
     {"None", "2 holes, left edge", "3 holes, left edge", "4 holes, left edge", "2 holes, top edge",
      "4 holes, top edge", "2 holes, left edge (landscape)", "3 holes, left edge (landscape)",
      "4 holes, left edge (landscape)", "2 holes, top edge (landscape)", "4 holes, top edge (landscape)"}},
    {"the user print quality's resolution list names the resolutions in dots per inch",
     "--document",
     "select 12320 5\nclick 3559\ntexts\ncancel\ncancel\n",
     2262,
     "600 dpi",
     {"300 dpi", "600 dpi", "1200 dpi"}},
};

const LabelRunCase kGermanRuns[] = {
    {"the German memory list",
     "--printer",
     "texts\ncancel\n",
     2617,
     "Unbekannt",
     {"32 MB", "64 MB", "128 MB", "160 MB", "256 MB", "384 MB", "512 MB", "768 MB", "1024 MB", "Unbekannt"}},
    {"the German staple list",
     "--document",
     "select 12320 3\ntexts\ncancel\n",
     2098,
     "Keine Heftung",
     {"Keine Heftung", "1 Heftklammer oben links", "1 Heftklammer oben rechts", "2 Heftklammern links",
      "2 Heftklammern oben", "2 Heftklammern rechts", "1 Heftklammer oben links (quer)",
      "1 Heftklammer oben rechts (quer)", "2 Heftklammern links (quer)",
      "2 Heftklammern oben (quer)", "2 Heftklammern rechts (quer)"}},
    {"the German punch list",
     "--document",
     "select 12320 3\ntexts\ncancel\n",
     2102,
     nullptr,
     {"Keine", "2 Löcher, linker Rand", "3 Löcher, linker Rand", "4 Löcher, linker Rand", "2 Löcher, oberer Rand",
      "4 Löcher, oberer Rand", "2 Löcher, linker Rand (Querformat)", "3 Löcher, linker Rand (Querformat)",
      "4 Löcher, linker Rand (Querformat)", "2 Löcher, oberer Rand (Querformat)",
      "4 Löcher, oberer Rand (Querformat)"}},
    {"the German resolution list",
     "--document",
     "select 12320 5\nclick 3559\ntexts\ncancel\ncancel\n",
     2262,
     "600 dpi",
     {"300 dpi", "600 dpi", "1200 dpi"}},
};

class LabelSheetRuns : public UserRunTest {
 protected:
  // A printer of the driver installed with the language's module, and one
  // of the colour model ("C"); the first opening of each, which asks once
  // to check the options, is behind it.
  void AddPrinterIn(const std::string& language) {
    ASSERT_EQ(SetUpHost("init").exit_code, 0);
    const ProgramRun install = Host("install-driver --language " + language);
    ASSERT_EQ(install.exit_code, 0) << install.output;
    const ProgramRun add =
        Host("add-printer P --install-ini " + Quoted(Shipped("data/samples/install/TQDX.ini")));
    ASSERT_EQ(add.exit_code, 0) << add.output;
    const ProgramRun first = Sheet("P", "--printer", "answer OK\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;
    AddColourPrinterBeside("C");
  }

  // The line of a list in the "texts" output ("control ID combo "TEXT"")
  // and the entries below it.
  static std::vector<std::string> ListLines(const std::string& output, int control) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    const std::string head = "control " + std::to_string(control) + " ";
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
      const size_t first = line.find_first_not_of(' ');
      const std::string text = first == std::string::npos ? "" : line.substr(first);
      if (text.rfind("control ", 0) == 0) {
        inside = text.rfind(head, 0) == 0;
        if (inside) found.push_back(text);
      } else if (inside && text.rfind("entry ", 0) == 0) {
        found.push_back(text);
      } else {
        inside = false;
      }
    }
    return found;
  }

  void RunAll(const LabelRunCase* begin, const LabelRunCase* end) {
    for (const LabelRunCase* c = begin; c != end; ++c) {
      SCOPED_TRACE(c->what);
      const ProgramRun run = Sheet("P", c->sheet, c->script);
      ASSERT_EQ(run.exit_code, 0) << run.output;
      const std::vector<std::string> lines = ListLines(run.output, c->control);
      ASSERT_FALSE(lines.empty()) << "the list is not in the dialog in front\n" << run.output;
      if (c->shown != nullptr) {
        EXPECT_NE(lines[0].find(std::string("\"") + c->shown + "\""), std::string::npos) << lines[0];
      }
      std::vector<std::string> expected;
      for (const char* entry : c->entries) expected.push_back(std::string("entry \"") + entry + "\"");
      // A list box's entries that draw themselves say so after their text.
      std::vector<std::string> entries(lines.begin() + 1, lines.end());
      for (std::string& entry : entries) {
        const size_t drawn = entry.find("\" (drawn");
        if (drawn != std::string::npos) entry.resize(drawn + 1);
      }
      EXPECT_EQ(entries, expected) << run.output;
      if (c->stored != nullptr) {
        EXPECT_TRUE(HasLine(run.output, c->stored)) << run.output;
      }
    }
  }
};

// The boxes a user types or picks in, each with the label that names it
// (the host's "labels" step: the static on its left or above it).
struct NamedBoxesRun {
  const char* sheet;
  const char* script;  // ends with "labels" in the window that holds the boxes, then closes it
  bool all_named;      // no box of the window is left without a label
  std::vector<const char*> english;
  std::vector<const char*> german;
  const char* printer = "P";  // "C": the printer of the colour model
};

// The colour-matching page of the colour printer's user quality sheet: the
// Print quality page's "Details..." button, then the sheet's third tab.
#define COLOUR_MATCHING "select 12320 5\nclick 3559\nselect 12320 2\n"

const NamedBoxesRun kNamedBoxes[] = {
    {"--printer",
     "select 12320 2\nlabels\ncancel\n",
     true,
     {"control 2193 edit label \"Output tray 1:\"", "control 2209 edit label \"Output tray 9:\""},
     {"control 2193 edit label \"Ausgabefach 1:\"", "control 2209 edit label \"Ausgabefach 9:\""}},
    {"--document",
     "labels\ncancel\n",
     false,
     {"control 2408 edit label \"Preset name:\""},
     {"control 2408 edit label \"Name:\""}},
    {"--document",
     "select 12320 5\nclick 3559\nlabels\ncancel\ncancel\n",
     true,
     {"control 2281 edit label \"Quality set name:\"", "control 2256 combo label \"Colour matching:\"",
      "control 2262 combo label \"Resolution:\""},
     {"control 2281 edit label \"Name der Qualitätseinstellung:\"", "control 2256 combo label \"Farbabgleich:\"",
      "control 2262 combo label \"Auflösung:\""}},
    // The profile's name and file in the dialog of the "Add profile..."
    // button, and in that of "Modify profile..." on a profile the user added
    // (the ninth entry of the colour-matching list, after the model's
    // modes and profiles).
    {"--document",
     COLOUR_MATCHING "click 3894\nlabels\ncancel\ncancel\ncancel\n",
     true,
     {"control 2823 edit label \"Profile name:\"", "control 2825 edit label \"Profile file:\""},
     {"control 2823 edit label \"Profilname:\"", "control 2825 edit label \"Profildatei:\""},
     "C"},
    {"--document",
     COLOUR_MATCHING "click 3894\nclick 2823\ntype Proof\nclick 2826\n"
                     "file C:\\Windows\\system32\\spool\\drivers\\x64\\3\\TQDX4500.qcm\nok\n"
                     "select 2256 8\nclick 3900\nlabels\ncancel\ncancel\ncancel\n",
     true,
     {"control 2823 edit label \"Profile name:\"", "control 2825 edit label \"Profile file:\""},
     {"control 2823 edit label \"Profilname:\"", "control 2825 edit label \"Profildatei:\""},
     "C"},
};
#undef COLOUR_MATCHING

TEST_F(LabelSheetRuns, BoxesAreNamedByTheirLabels) {
  for (const std::string language : {"us", "gm"}) {
    SCOPED_TRACE(language);
    if (language != "us") {
      TearDown();
      SetUp();
    }
    AddPrinterIn(language);
    for (const NamedBoxesRun& c : kNamedBoxes) {
      SCOPED_TRACE(c.script);
      const ProgramRun run = Sheet(c.printer, c.sheet, c.script);
      ASSERT_EQ(run.exit_code, 0) << run.output;
      for (const char* line : language == "us" ? c.english : c.german) {
        EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
      }
      if (c.all_named) {
        EXPECT_FALSE(HasLine(run.output, "control ", " label \"\"")) << run.output;
      }
    }
  }
}

TEST_F(LabelSheetRuns, EnglishListsShowTheValuesByTheirNames) {
  AddPrinterIn("us");
  RunAll(std::begin(kEnglishRuns), std::end(kEnglishRuns));
}

TEST_F(LabelSheetRuns, GermanListsShowTheValuesByTheirGermanNames) {
  AddPrinterIn("gm");
  RunAll(std::begin(kGermanRuns), std::end(kGermanRuns));
}

}  // namespace
}  // namespace tqdx::test
