// User runs of the Edit page and the dialogs it opens, on the shipped
// layouts and description: the stamp list, switch and dialogs, the
// anti-copy pattern, the margin and header/footer dialogs and their Default
// buttons. Each run drives the sheet through the host the way a user does
// (tabs, switches, buttons), then checks what OK stored and what the next
// job's header carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct EditRunCase {
  const char* what;
  const char* script;                 // steps after the Edit tab is chosen
  std::vector<std::string> changed;   // lines the sheet's list of changes holds
  std::vector<std::string> unchanged; // settings that list must not name
  std::vector<std::string> sent;      // header sets of the next job
  std::vector<std::string> not_sent;  // keys the header must not hold
  std::vector<std::string> shown = {};  // texts `show` then holds
};

// The stamp list is kept for the machine, not per printer: the case that
// picks stamp 0 comes first, and the later cases add stamps after it.
const EditRunCase kEditRuns[] = {
    {"the stamp chosen in the list is the one printed",
     "click 2091\nclick 2310\ntype First\nclick 2312\ntype FIRST\nok\nclick 2091\nclick 2310\ntype Second\n"
     "click 2312\ntype SECOND\nok\nselect 2089 0\nclick 2088\nok\n",
     {"tdmFuncSelectWaterMark: 0 -> 1"},
     {},
     {"@PJL SET WMKTEXT = \"FIRST\""},
     {}},
    {"the anti-copy switch opens the pattern's dialog, whose size edit and the page's position list are kept",
     "click 2928\nclick 2935\nkey End\nkey Shift+Home\ntype 24\nok\nselect 2929 3\nok\n",
     {"tdmFuncSelectCopyProtect: 0 -> 1", "tdmCopyProtectFontPoint: 36 -> 24",
      "tdmCopyProtectPosi: 0 (TDMCOPYPROTECTPOSI_0) -> 4 (TDMCOPYPROTECTPOSI_4)"},
     {},
     {},
     {"@PJL SET WMKTEXT"}},
    {"the anti-copy dialog's Default puts the model's text size back",
     "click 2928\nclick 2935\nkey End\nkey Shift+Home\ntype 24\nclick 2973\nok\nok\n",
     {"tdmFuncSelectCopyProtect: 0 -> 1"},
     {"tdmCopyProtectFontPoint"},
     {},
     {}},
    {"the margin switch opens the margin dialog; its shift edit and the header/footer text switch, which opens "
     "the text's dialog, are kept",
     "click 2081\nclick 2396\nkey End\nkey Shift+Home\ntype 0.5\nclick 2665\nclick 2667\n"
     "type \"Company confidential\"\nok\nok\nok\n",
     {"tdmFuncSelectMargin: 0 -> 1", "tdmShiftMarginX: 0 -> 600", "tdmHFFuncSelectString: 0 -> 1",
      "tdmHFString: \"\" -> \"Company confidential\""},
     {},
     {},
     {}},
    {"the header/footer text is typed again: the text switch ticked anew reopens its dialog, whose edit holds the "
     "text, and the text typed over it is kept",
     "click 2081\nclick 2665\nclick 2667\ntype First\nok\nclick 2665\nclick 2665\nclick 2667\nkey End\n"
     "key Shift+Home\ntype Second\nok\nok\nok\n",
     {"tdmHFFuncSelectString: 0 -> 1", "tdmHFString: \"\" -> \"Second\""},
     {},
     {},
     {}},
    {"the margin dialog's Default puts the shift back",
     "click 2081\nclick 2396\nkey End\nkey Shift+Home\ntype 0.5\nclick 2357\nok\nok\n",
     {"tdmFuncSelectMargin: 0 -> 1"},
     {"tdmShiftMarginX"},
     {},
     {}},
    {"a new text stamp printed starts from the model's size, angle and density",
     "click 2091\nclick 2310\ntype DRAFT\nclick 2312\ntype DRAFT\nok\nclick 2088\nok\n",
     {"tdmFuncSelectWaterMark: 0 -> 1", "tdmWmKind: 0 (TDMWMKIND_0) -> 1"},
     {},
     {"@PJL SET WMKTEXT = \"DRAFT\"", "@PJL SET WMKFONTPOINT = 48", "@PJL SET WMKANGLE = 45",
      "@PJL SET WMKDENSITY = 50", "@PJL SET WMKOPAQUE = OFF"},
     {}},
    {"the text stamp's size edit and opaque box reach the job",
     "click 2091\nclick 2310\ntype Big\nclick 2312\ntype COPY\nclick 2880\nclick 2322\nkey End\nkey Shift+Home\n"
     "type 72\nok\nclick 2088\nok\n",
     {"tdmFuncSelectWaterMark: 0 -> 1"},
     {},
     {"@PJL SET WMKTEXT = \"COPY\"", "@PJL SET WMKFONTPOINT = 72", "@PJL SET WMKOPAQUE = ON"},
     {}},
    {"a text stamp is at least 6 points high: a typed 0 is set to 6 when the size edit is left, with a message "
     "the user answers; an angle edit takes no digit past 359",
     "click 2091\nclick 2310\ntype Tiny\nclick 2312\ntype TINY\nclick 2322\nkey End\nkey Shift+Home\ntype 0\n"
     "click 2325\nanswer OK\nclick 2325\nkey End\nkey Shift+Home\ntype 999\nok\nclick 2088\nok\n",
     {"tdmFuncSelectWaterMark: 0 -> 1"},
     {},
     {"@PJL SET WMKTEXT = \"TINY\"", "@PJL SET WMKFONTPOINT = 6", "@PJL SET WMKANGLE = 99"},
     {}},
    {"a stamp not switched on is not printed",
     "click 2091\nclick 2310\ntype DRAFT\nclick 2312\ntype DRAFT\nok\nok\n",
     {},
     {"tdmFuncSelectWaterMark"},
     {},
     {"@PJL SET WMKTEXT"}},
    {"the page's save button saves its settings as a new preset",
     "click 2928\nok\nclick 2080\nclick 2452\nkey End\nkey Shift+Home\ntype Guarded\nok\nok\n",
     {},
     {},
     {},
     {},
     {"\"Guarded\"  comment"}},
    {"the page's Default switches stamp, pattern and margins off again",
     "click 2091\nclick 2310\ntype DRAFT\nclick 2312\ntype DRAFT\nok\nclick 2088\nclick 2928\nok\nclick 2081\nok\n"
     "click 2093\nok\n",
     {},
     {"tdmFuncSelectWaterMark", "tdmFuncSelectCopyProtect", "tdmFuncSelectMargin"},
     {},
     {"@PJL SET WMKTEXT"}},
};

using EditSheetRuns = UserRunTest;

TEST_F(EditSheetRuns, WhatTheEditPageAndItsDialogsKeepAndPrint) {
  int index = 0;
  for (const EditRunCase& c : kEditRuns) {
    SCOPED_TRACE(c.what);
    // Each case has a printer of its own, whose first device sheet answers
    // the one-time check of its options.
    const std::string printer = "Edit " + std::to_string(index++);
    AddPrinter(printer);
    const ProgramRun first = Sheet(printer, "--printer", "answer OK\ncancel\n", "first.script");
    ASSERT_EQ(first.exit_code, 0) << first.output;

    const ProgramRun run = Sheet(printer, "--document", std::string("select 12320 2\n") + c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_TRUE(HasLine(run.output, "document sheet of", ": OK")) << run.output;
    ExpectChanges(run.output, c.changed, c.unchanged);

    ExpectPrinted(printer, c.sent, c.not_sent);
    if (!c.shown.empty()) {
      const std::string shown = Host("show " + Quoted(printer)).output;
      for (const std::string& text : c.shown) EXPECT_NE(shown.find(text), std::string::npos) << shown;
    }
  }
}

}  // namespace
}  // namespace tqdx::test
