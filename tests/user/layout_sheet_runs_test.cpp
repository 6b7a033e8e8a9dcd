// User runs of the rotation dialog on the shipped layouts and description:
// the Edit page's Rotation button opens it, its auto-rotate box and its
// N-up layout list are kept by OK, and the next job's header carries them.
// The layout is greyed and not sent while N-up is off. Each case drives the
// printing preferences of a printer added with the main job's installer
// ini, on a fresh machine root of its own. The settings API sets the same
// rotation as an outside program does, with who turns the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct LayoutRunCase {
  const char* what;
  const char* script;                  // steps after the Edit tab is chosen
  std::vector<std::string> changed;    // lines the sheet's list of changes holds
  std::vector<std::string> unchanged;  // settings that list must not name
  std::vector<std::string> sent;       // header sets of the next job
  std::vector<std::string> not_sent;   // keys the header must not hold
};

const LayoutRunCase kLayoutRuns[] = {
    {"the Rotation button opens the dialog, whose auto-rotate box OK keeps and the job carries",
     "click 3517\nclick 4375\nok\nok\n",
     {"tdmExtOutputPaperRotation: 0 -> 1"},
     {},
     {"@PJL SET AUTOROTATE = ON"},
     {}},
    {"the dialog's Cancel keeps nothing of it",
     "click 3517\nclick 4375\ncancel\nok\n",
     {},
     {"tdmExtOutputPaperRotation"},
     {"@PJL SET AUTOROTATE = OFF"},
     {}},
    {"with N-up on, the layout chosen in the dialog is kept and sent with the N-up type",
     "click 2082\nclick 3517\nselect 2941 1\nok\nok\n",
     {"tdmFuncSelectNup: 0 -> 1", "tdmNupLayout: 1 (TDMNUPLAYOUT_1) -> 2 (TDMNUPLAYOUT_2)"},
     {},
     {"@PJL SET NUPLAYOUT = SHRINK"},
     {}},
    {"the third layout starts a new sheet",
     "click 2082\nclick 3517\nselect 2941 2\nok\nok\n",
     {"tdmNupLayout: 1 (TDMNUPLAYOUT_1) -> 3 (TDMNUPLAYOUT_3)"},
     {},
     {"@PJL SET NUPLAYOUT = NEWSHEET"},
     {}},
    {"with N-up off the layout list is greyed: a click on it changes nothing, and no layout is sent",
     "click 3517\nselect 2941 2\nok\nok\n",
     {},
     {"tdmNupLayout"},
     {"@PJL SET NUP = OFF"},
     {"NUPLAYOUT"}},
};

using LayoutSheetRuns = OfficePrinterRunTest;

TEST_F(LayoutSheetRuns, WhatTheRotationDialogKeepsAndPrints) {
  bool first = true;
  for (const LayoutRunCase& c : kLayoutRuns) {
    SCOPED_TRACE(c.what);
    if (!first) StartAgain();
    first = false;
    const ProgramRun run = Document(std::string("select 12320 2\n") + c.script);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    ASSERT_TRUE(HasLine(run.output, "document sheet of", ": OK")) << run.output;
    EXPECT_FALSE(HasLine(run.output, "message box")) << run.output;
    ExpectChanges(run.output, c.changed, c.unchanged);

    ExpectPrinted(kOfficePrinter, c.sent, c.not_sent);
  }
}

// The settings API's rotation status: the driver's emulation turns the
// pages while auto rotate is on; the printer places a turned page of an
// N-up sheet by the layout, one of the model's three.
struct RotationApiCase {
  const char* what;
  const char* steps;    // tqdxapi steps after the printer's name
  int exit_code;
  const char* line;     // a line of the client's output
};

const RotationApiCase kRotationApiRuns[] = {
    {"the emulation turns the pages with auto rotate", "set PaperRotation rotation_mode=2 rotation=1 get PaperRotation",
     0, "PaperRotation: version 3, rotation 1, rotation_mode 2, nup_layout_rotation 1, book_layout_rotation 0"},
    {"the printer starts a new sheet for a turned page of an N-up sheet",
     "set Nup function_switch=1 layout=1 set PaperRotation rotation_mode=1 nup_layout_rotation=3 get PaperRotation", 0,
     "PaperRotation: version 3, rotation 0, rotation_mode 1, nup_layout_rotation 3, book_layout_rotation 0"},
    {"a layout the model does not have is refused",
     "set Nup function_switch=1 layout=1 set PaperRotation rotation_mode=1 nup_layout_rotation=5", 1,
     "PaperRotation: set refused (answer -1): error 7"},
};

using LayoutApiRuns = OfficePrinterRunTest;

TEST_F(LayoutApiRuns, TheSettingsApiSetsTheRotation) {
  for (const RotationApiCase& c : kRotationApiRuns) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Api(Quoted(kOfficePrinter) + " " + c.steps);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
