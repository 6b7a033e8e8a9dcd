// User runs of the colour printer's poster, on the shipped layouts and
// description: the Edit page's pages-per-sheet list offers "Poster" and the
// layout list its four sizes (2, 2 x 2, 3 x 3 and 4 x 4 sheets), OK stores
// the poster and the next job asks the printer for it, one page that the
// printer enlarges and divides; the settings API sets and reads back each
// poster layout and lists them among its N-up layouts; a poster is not
// offered with two-sided printing, nor past the 30708 dots a side the
// printer holds; the mono printer offers no poster.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kColourPrinter = "TQDX Colour 1";

// The entries of list `control` in the last "texts" of a run.
std::vector<std::string> ListEntries(const std::string& output, const std::string& control) {
  std::vector<std::string> entries;
  const size_t start = output.rfind("  control " + control + " ");
  if (start == std::string::npos) return entries;
  size_t at = output.find('\n', start);
  const std::string entry = "    entry ";
  while (at != std::string::npos && output.compare(at + 1, entry.size(), entry) == 0) {
    const size_t end = output.find('\n', at + 1);
    entries.push_back(output.substr(at + 1 + entry.size(), end - at - 1 - entry.size()));
    at = end;
  }
  return entries;
}

const std::vector<std::string> kPosterLayouts = {
    "\"Poster, 2 sheets\" (drawn, data 17360)", "\"Poster, 2 × 2 sheets\" (drawn, data 17361)",
    "\"Poster, 3 × 3 sheets\" (drawn, data 17362)", "\"Poster, 4 × 4 sheets\" (drawn, data 17363)"};

class PosterRunTest : public UserRunTest {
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

  // Prints one page, checks that the job checker finds the job valid with
  // one page, and answers the header's sets.
  std::vector<std::string> PrintOnePage() const {
    const ProgramRun print = Host("print " + Quoted(kColourPrinter) + " --pages 1");
    EXPECT_EQ(print.exit_code, 0) << print.output;
    EXPECT_TRUE(HasLine(print.output, "valid")) << print.output;
    EXPECT_TRUE(HasLine(print.output, "1 document(s), 1 page(s),")) << print.output;
    return PjlSets(JobFileOf(print.output));
  }

  static bool Sends(const std::vector<std::string>& sets, const std::string& set) {
    for (const std::string& s : sets) {
      if (s == set) return true;
    }
    return false;
  }
};

struct PosterSheetCase {
  const char* what;
  bool landscape;
  const char* script;  // steps on the Edit page
  std::vector<std::string> changed;
  std::string sent;
  std::string read;
};

const PosterSheetCase kPosterSheets[] = {
    {"a poster on 2 x 2 sheets", false, "click 2082\nselect 2083 4\nselect 2085 1\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPPOSTKind: 1 (TDMNUPPOSTKIND_1) -> 9 (TDMNUPPOSTKIND_9)",
      "tdmNUPType: 0 (TDMNUPTYPE_0) -> 32770 (TDMNUPTYPE_32770)"},
     "@PJL SET NUP = POSTER2X2", "Nup: version 2, layout 32770, separating_line 0, function_switch 1"},
    {"the poster without a layout picked takes two sheets", false, "click 2082\nselect 2083 4\nok\n",
     {"tdmNUPPOSTKind: 1 (TDMNUPPOSTKIND_1) -> 9 (TDMNUPPOSTKIND_9)",
      "tdmNUPType: 0 (TDMNUPTYPE_0) -> 32769 (TDMNUPTYPE_32769)"},
     "@PJL SET NUP = POSTER1X2", "Nup: version 2, layout 32769, separating_line 0, function_switch 1"},
    {"a poster on 4 x 4 sheets of a landscape page", true, "click 2082\nselect 2083 4\nselect 2085 3\nok\n",
     {"tdmNUPType: 0 (TDMNUPTYPE_0) -> 32772 (TDMNUPTYPE_32772)"},
     "@PJL SET NUP = POSTER4X4", "Nup: version 2, layout 32772, separating_line 0, function_switch 1"},
    {"four pages per sheet after a poster puts a four-up layout in place", false,
     "click 2082\nselect 2083 4\nselect 2085 2\nselect 2083 1\nok\n",
     {"tdmNUPPOSTKind: 1 (TDMNUPPOSTKIND_1) -> 2 (TDMNUPPOSTKIND_2)",
      "tdmNUPType: 0 (TDMNUPTYPE_0) -> 33 (TDMNUPTYPE_33)"},
     "@PJL SET NUP = 4IN1P1", "Nup: version 2, layout 33, separating_line 0, function_switch 1"},
};

TEST_F(PosterRunTest, TheEditPageStoresThePosterAndTheJobAsksForIt) {
  bool first = true;
  for (const PosterSheetCase& c : kPosterSheets) {
    SCOPED_TRACE(c.what);
    if (!first) StartAgain();
    first = false;
    const std::string turn = c.landscape ? "select 12320 1\nclick 2027\n" : "";
    const ProgramRun run = Document(turn + "select 12320 2\n" + c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_TRUE(HasLine(run.output, "document sheet of", ": OK")) << run.output;
    ExpectChanges(run.output, c.changed, {});

    const ProgramRun read = Api(Quoted(kColourPrinter) + " get Nup");
    EXPECT_TRUE(HasLine(read.output, c.read)) << read.output;

    // One page goes to the printer, which enlarges it over the sheets.
    const std::vector<std::string> sets = PrintOnePage();
    EXPECT_TRUE(Sends(sets, c.sent)) << c.sent;
  }
}

// The kind list offers the poster, and the layout list then the poster's
// sizes, each named and drawn; with two-sided printing on neither is
// offered, and a poster offers one-sided printing only.
TEST_F(PosterRunTest, ThePosterIsOfferedOnlyOnOneSideOfTheSheets) {
  const ProgramRun poster = Document("select 12320 2\nclick 2082\nselect 2083 4\ntexts\ncancel\n");
  ASSERT_EQ(poster.exit_code, 0) << poster.output;
  EXPECT_EQ(ListEntries(poster.output, "2083"),
            (std::vector<std::string>{"\"2 pages per sheet\"", "\"4 pages per sheet\"", "\"9 pages per sheet\"",
                                      "\"16 pages per sheet\"", "\"Poster\""}))
      << poster.output;
  EXPECT_EQ(ListEntries(poster.output, "2085"), kPosterLayouts) << poster.output;
  EXPECT_EQ(ListEntries(poster.output, "2087"), std::vector<std::string>{"\"One-sided\" (drawn, data 2111)"})
      << poster.output;

  const ProgramRun duplex = Document("select 12320 2\nselect 2087 1\nclick 2082\ntexts\ncancel\n");
  ASSERT_EQ(duplex.exit_code, 0) << duplex.output;
  EXPECT_EQ(ListEntries(duplex.output, "2083"),
            (std::vector<std::string>{"\"2 pages per sheet\"", "\"4 pages per sheet\"", "\"9 pages per sheet\"",
                                      "\"16 pages per sheet\""}))
      << duplex.output;

  // Through the settings API: a poster refuses two-sided printing, and
  // two-sided printing refuses a poster and leaves it out of the layouts.
  const ProgramRun api = Api(Quoted(kColourPrinter) +
                             " set Nup layout=32770 function_switch=1 set Duplex duplex_type=1 function_switch=1");
  EXPECT_EQ(api.exit_code, 1) << api.output;
  EXPECT_TRUE(HasLine(api.output, "Duplex: set refused")) << api.output;
  const ProgramRun two_sided = Api(Quoted(kColourPrinter) +
                                   " set Duplex duplex_type=1 function_switch=1 set Nup layout=32770 "
                                   "function_switch=1 caps 105");
  EXPECT_EQ(two_sided.exit_code, 1) << two_sided.output;
  EXPECT_TRUE(HasLine(two_sided.output, "Nup: set refused")) << two_sided.output;
  EXPECT_TRUE(HasLine(two_sided.output, "CAP_NUP_TYPE_IDS (105): 16 entries: 1, 2, 3, 33,", ", 102, 0"))
      << two_sided.output;
}

// The settings API sets each poster layout and reads it back, and its
// N-up layout capabilities list them.
TEST_F(PosterRunTest, TheSettingsApiSetsEachPosterLayout) {
  for (const int layout : {32769, 32770, 32771, 32772}) {
    SCOPED_TRACE(layout);
    const std::string value = std::to_string(layout);
    const ProgramRun run =
        Api(Quoted(kColourPrinter) + " set Nup layout=" + value + " function_switch=1 get Nup");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_TRUE(HasLine(run.output, "Nup: set")) << run.output;
    EXPECT_TRUE(HasLine(run.output, "Nup: version 2, layout " + value + ", separating_line 0, function_switch 1"))
        << run.output;
  }
  const ProgramRun caps = Api(Quoted(kColourPrinter) + " caps 105 caps 106");
  EXPECT_TRUE(HasLine(caps.output, "CAP_NUP_TYPE_IDS (105): ", ", 102, 0, 0, 32769, 32770, 32771, 32772"))
      << caps.output;
  EXPECT_TRUE(HasLine(caps.output, "CAP_NUP_TYPE_CODES (106): 20 entries: 0,", ", 32769, 32770, 32771, 32772"))
      << caps.output;
}

// The printer holds an enlarged page of at most 30708 dots a side: on A3
// at 600 dpi (7016 x 9921 dots) 4 x 4 sheets pass it and 3 x 3 do not; at
// 1200 dpi Letter (10200 x 13200 dots) takes 2 x 2 sheets but not 3 x 3.
// Such a poster is refused, is not offered, and a paper or resolution
// chosen after the poster takes the next smaller poster that fits.
TEST_F(PosterRunTest, APosterPastWhatThePrinterHoldsIsRefused) {
  struct LimitCase {
    const char* what;
    std::string steps;
    std::vector<std::string> lines;
    int exit_code;
  };
  const LimitCase cases[] = {
      {"A3 on 4 x 4 sheets", "set PaperSize paper_size=8 set Nup layout=32772 function_switch=1 get Nup",
       {"Nup: set refused", "Nup: version 2, layout 0, separating_line 0, function_switch 0"}, 1},
      {"A3 on 3 x 3 sheets", "set PaperSize paper_size=8 set Nup layout=32771 function_switch=1 get Nup",
       {"Nup: version 2, layout 32771, separating_line 0, function_switch 1"}, 0},
      {"Letter at 1200 dpi on 3 x 3 sheets", "set Resolution value=4 set Nup layout=32771 function_switch=1",
       {"Nup: set refused"}, 1},
      {"A3 after a poster on 4 x 4 sheets",
       "set Nup layout=32772 function_switch=1 set PaperSize paper_size=8 get Nup",
       {"PaperSize: set, changed: Nup", "Nup: version 2, layout 32771, separating_line 0, function_switch 1"}, 0},
      {"1200 dpi after a poster on 3 x 3 sheets of Letter",
       "set Nup layout=32771 function_switch=1 set Resolution value=4 get Nup",
       {"Resolution: set, changed: Nup", "Nup: version 2, layout 32770, separating_line 0, function_switch 1"}, 0},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Api(Quoted(kColourPrinter) + " " + c.steps);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
  }

  // On the sheet: with A3 the layout list leaves 4 x 4 sheets out.
  const ProgramRun paper = Document("select 12320 1\nselect 2017 3\nok\n");
  ASSERT_EQ(paper.exit_code, 0) << paper.output;
  const ProgramRun a3 = Document("select 12320 2\nclick 2082\nselect 2083 4\ntexts\nok\n");
  ASSERT_EQ(a3.exit_code, 0) << a3.output;
  EXPECT_EQ(ListEntries(a3.output, "2085"),
            std::vector<std::string>(kPosterLayouts.begin(), kPosterLayouts.begin() + 3))
      << a3.output;

  // A poster of 4 x 4 sheets stored before the paper grew to A3 is printed
  // on 3 x 3 sheets, which the printer holds.
  StartAgain();
  const ProgramRun grown = Document("select 12320 2\nclick 2082\nselect 2083 4\nselect 2085 3\nselect 12320 1\n"
                                    "select 2017 3\nok\n");
  ASSERT_EQ(grown.exit_code, 0) << grown.output;
  const std::vector<std::string> sets = PrintOnePage();
  EXPECT_TRUE(Sends(sets, "@PJL SET PAPER = A3"));
  EXPECT_TRUE(Sends(sets, "@PJL SET NUP = POSTER3X3"));
}

// The mono printer offers no poster: not on the Edit page, not among the
// settings API's layouts, and a set of a poster layout is refused.
using MonoPosterRuns = OfficePrinterRunTest;

TEST_F(MonoPosterRuns, TheMonoPrinterOffersNoPoster) {
  const ProgramRun run = Document("select 12320 2\nclick 2082\ntexts\ncancel\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ListEntries(run.output, "2083"),
            (std::vector<std::string>{"\"2 pages per sheet\"", "\"4 pages per sheet\"", "\"9 pages per sheet\"",
                                      "\"16 pages per sheet\""}))
      << run.output;

  const ProgramRun caps = Api(Quoted(kOfficePrinter) + " caps 105 caps 106");
  EXPECT_TRUE(HasLine(caps.output, "CAP_NUP_TYPE_IDS (105): 16 entries:")) << caps.output;
  EXPECT_TRUE(HasLine(caps.output, "CAP_NUP_TYPE_CODES (106): 16 entries: 0,", ", 102")) << caps.output;
  EXPECT_EQ(caps.output.find("3277"), std::string::npos) << caps.output;

  const ProgramRun set = Api(Quoted(kOfficePrinter) + " set Nup layout=32770 function_switch=1 get Nup");
  EXPECT_EQ(set.exit_code, 1) << set.output;
  EXPECT_TRUE(HasLine(set.output, "Nup: set refused")) << set.output;
  EXPECT_TRUE(HasLine(set.output, "Nup: version 2, layout 0,")) << set.output;
}

}  // namespace
}  // namespace tqdx::test
