// User runs of N-up on the Edit page, on the shipped layouts and
// description: the layout list offers the layouts of the pages per sheet
// chosen (two, four, nine or sixteen) and of the sheet's orientation and
// stores a layout the setting has, it is greyed while N-up is off, and N-up
// switched on always prints with a layout of the pages per sheet chosen,
// also when no layout was picked. Each run drives the sheet
// through the host, then checks what OK stored, what the settings API reads
// and what the next job's header carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct NupRunCase {
  const char* what;
  bool landscape;      // the Basic page's landscape radio first
  const char* script;  // steps on the Edit page
  std::vector<std::string> changed;    // lines the sheet's list of changes holds
  std::vector<std::string> unchanged;  // settings that list must not name
  std::string sent;                    // the N-up set of the next job's header
  std::string read;                    // the start of the settings API's N-up read
};

const NupRunCase kNupRuns[] = {
    {"a layout picked on a landscape sheet is one of the landscape layouts",
     true, "click 2082\nselect 2085 1\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPType: 0 (TDMNUPTYPE_0) -> 2 (TDMNUPTYPE_2)"},
     {},
     "@PJL SET NUP = 2IN1P2",
     "Nup: version 2, layout 2, separating_line 0, function_switch 1"},
    {"four pages per sheet in rows from the right",
     false, "click 2082\nselect 2083 1\nselect 2085 2\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPPOSTKind: 1 (TDMNUPPOSTKIND_1) -> 2 (TDMNUPPOSTKIND_2)",
      "tdmNUPType: 0 (TDMNUPTYPE_0) -> 34 (TDMNUPTYPE_34)"},
     {},
     "@PJL SET NUP = 4IN1P3",
     "Nup: version 2, layout 34, separating_line 0, function_switch 1"},
    {"nine pages per sheet without a layout picked prints them in rows from the left",
     false, "click 2082\nselect 2083 2\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPPOSTKind: 1 (TDMNUPPOSTKIND_1) -> 3 (TDMNUPPOSTKIND_3)",
      "tdmNUPType: 0 (TDMNUPTYPE_0) -> 65 (TDMNUPTYPE_65)"},
     {},
     "@PJL SET NUP = 9IN1P1",
     "Nup: version 2, layout 65, separating_line 0, function_switch 1"},
    {"sixteen pages per sheet in columns from the right",
     false, "click 2082\nselect 2083 3\nselect 2085 3\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPPOSTKind: 1 (TDMNUPPOSTKIND_1) -> 4 (TDMNUPPOSTKIND_4)",
      "tdmNUPType: 0 (TDMNUPTYPE_0) -> 102 (TDMNUPTYPE_102)"},
     {},
     "@PJL SET NUP = 16IN1P4",
     "Nup: version 2, layout 102, separating_line 0, function_switch 1"},
    {"back to two pages per sheet after sixteen puts a two-up layout in place",
     false, "click 2082\nselect 2083 3\nselect 2083 0\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPType: 0 (TDMNUPTYPE_0) -> 1 (TDMNUPTYPE_1)"},
     {"tdmNUPPOSTKind"},
     "@PJL SET NUP = 2IN1P1",
     "Nup: version 2, layout 1, separating_line 0, function_switch 1"},
    {"four pages per sheet without a layout picked prints four pages per sheet",
     false, "click 2082\nselect 2083 1\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPPOSTKind: 1 (TDMNUPPOSTKIND_1) -> 2 (TDMNUPPOSTKIND_2)",
      "tdmNUPType: 0 (TDMNUPTYPE_0) -> 33 (TDMNUPTYPE_33)"},
     {},
     "@PJL SET NUP = 4IN1P1",
     "Nup: version 2, layout 33, separating_line 0, function_switch 1"},
    {"N-up switched on alone prints two pages per sheet side by side",
     false, "click 2082\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPType: 0 (TDMNUPTYPE_0) -> 1 (TDMNUPTYPE_1)"},
     {"tdmNUPPOSTKind"},
     "@PJL SET NUP = 2IN1P1",
     "Nup: version 2, layout 1, separating_line 0, function_switch 1"},
    {"N-up switched on alone on a landscape sheet prints two pages one above the other",
     true, "click 2082\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPType: 0 (TDMNUPTYPE_0) -> 3 (TDMNUPTYPE_3)"},
     {},
     "@PJL SET NUP = 2IN1P1",
     "Nup: version 2, layout 3, separating_line 0, function_switch 1"},
    {"nine pages per sheet on a landscape sheet in columns from the right",
     true, "click 2082\nselect 2083 2\nselect 2085 3\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNUPPOSTKind: 1 (TDMNUPPOSTKIND_1) -> 3 (TDMNUPPOSTKIND_3)"},
     {},
     "@PJL SET NUP = 9IN1P4",
     "Nup: version 2, layout 70, separating_line 0, function_switch 1"},
    {"the layout list is greyed while N-up is off",
     false, "select 2085 2\nok\n",
     {},
     {"tdmNUPType", "tdmFuncSelectNup"},
     "@PJL SET NUP = OFF",
     "Nup: version 2, layout 0, separating_line 0, function_switch 0"},
};

using NupRuns = OfficePrinterRunTest;

TEST_F(NupRuns, TheLayoutStoredAndPrintedFollowsTheSheet) {
  bool first = true;
  for (const NupRunCase& c : kNupRuns) {
    SCOPED_TRACE(c.what);
    if (!first) StartAgain();
    first = false;

    const std::string turn = c.landscape ? "select 12320 1\nclick 2027\n" : "";
    const ProgramRun run = Document(turn + "select 12320 2\n" + c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_TRUE(HasLine(run.output, "document sheet of", ": OK")) << run.output;
    ExpectChanges(run.output, c.changed, c.unchanged);

    const ProgramRun read = Api(Quoted(kOfficePrinter) + " get Nup");
    EXPECT_TRUE(HasLine(read.output, c.read)) << read.output;

    ExpectPrinted(kOfficePrinter, {c.sent}, {});
  }
}

// The entries of a list in the sheet's "texts" output, as it prints them.
std::vector<std::string> ListEntries(const std::string& output, const std::string& control) {
  std::vector<std::string> entries;
  const size_t start = output.rfind("  control " + control + " list");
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

// The layout list offers the page orders of the pages per sheet chosen in
// the kind list, each named and drawn as its picture, and no layout of
// another kind.
TEST_F(NupRuns, TheLayoutListOffersTheOrdersOfThePagesPerSheetChosen) {
  struct KindCase {
    const char* kind_entry;
    bool landscape;
    std::vector<std::string> layouts;
  };
  const KindCase cases[] = {
      {"0", false,
       {"\"2 pages per sheet, left to right\" (drawn, data 2102)",
        "\"2 pages per sheet, right to left\" (drawn, data 2103)",
        "\"2 pages per sheet, top to bottom\" (drawn, data 2104)"}},
      {"1", false,
       {"\"4 pages per sheet, left to right, then down\" (drawn, data 2105)",
        "\"4 pages per sheet, top to bottom, then right\" (drawn, data 15410)",
        "\"4 pages per sheet, right to left, then down\" (drawn, data 15411)",
        "\"4 pages per sheet, top to bottom, then left\" (drawn, data 15412)"}},
      {"2", false,
       {"\"9 pages per sheet, left to right, then down\" (drawn, data 15413)",
        "\"9 pages per sheet, top to bottom, then right\" (drawn, data 15414)",
        "\"9 pages per sheet, right to left, then down\" (drawn, data 15415)",
        "\"9 pages per sheet, top to bottom, then left\" (drawn, data 15416)"}},
      {"3", false,
       {"\"16 pages per sheet, left to right, then down\" (drawn, data 15417)",
        "\"16 pages per sheet, top to bottom, then right\" (drawn, data 15418)",
        "\"16 pages per sheet, right to left, then down\" (drawn, data 15419)",
        "\"16 pages per sheet, top to bottom, then left\" (drawn, data 15420)"}},
      {"1", true,
       {"\"4 pages per sheet, left to right, then down (landscape)\" (drawn, data 2109)",
        "\"4 pages per sheet, top to bottom, then right (landscape)\" (drawn, data 15430)",
        "\"4 pages per sheet, right to left, then down (landscape)\" (drawn, data 15431)",
        "\"4 pages per sheet, top to bottom, then left (landscape)\" (drawn, data 15432)"}},
      {"3", true,
       {"\"16 pages per sheet, left to right, then down (landscape)\" (drawn, data 15437)",
        "\"16 pages per sheet, top to bottom, then right (landscape)\" (drawn, data 15438)",
        "\"16 pages per sheet, right to left, then down (landscape)\" (drawn, data 15439)",
        "\"16 pages per sheet, top to bottom, then left (landscape)\" (drawn, data 15440)"}},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(std::string("kind entry ") + c.kind_entry + (c.landscape ? ", landscape" : ""));
    const std::string turn = c.landscape ? "select 12320 1\nclick 2027\n" : "";
    const ProgramRun run =
        Document(turn + "select 12320 2\nclick 2082\nselect 2083 " + c.kind_entry + "\ntexts\ncancel\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(ListEntries(run.output, "2085"), c.layouts) << run.output;
  }
}

// On a landscape sheet the pages per sheet chosen after N-up is switched
// on (which set the two-up landscape layout) put that kind's first
// landscape layout in place, so the layout list offers that kind's four
// orders.
TEST_F(NupRuns, TheLandscapeLayoutListOffersTheOrdersOfNinePagesPerSheet) {
  const ProgramRun run =
      Document("select 12320 1\nclick 2027\nselect 12320 2\nclick 2082\nselect 2083 2\ntexts\ncancel\n");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(ListEntries(run.output, "2085"),
            (std::vector<std::string>{
                "\"9 pages per sheet, left to right, then down (landscape)\" (drawn, data 15433)",
                "\"9 pages per sheet, top to bottom, then right (landscape)\" (drawn, data 15434)",
                "\"9 pages per sheet, right to left, then down (landscape)\" (drawn, data 15435)",
                "\"9 pages per sheet, top to bottom, then left (landscape)\" (drawn, data 15436)"}))
      << run.output;
}

}  // namespace
}  // namespace tqdx::test
