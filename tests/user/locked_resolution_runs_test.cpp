// The administrator's locks as users meet them: once the device sheet's
// limitation dialog locks the resolution, every job prints at the locked
// resolution, whatever the document asked for; a locked paper source,
// N-up switch, media type or resolution is greyed in the printing
// preferences.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct LockedResolutionCase {
  const char* what;
  const char* document;  // document sheet steps before OK ("" keeps the defaults)
  const char* lock;      // the entry of the locked-resolution list 3148, or null for no lock
  const char* sent;
  const char* drawn;  // the resolution the pages are drawn at, as the print reports it
};

// The list offers 300, 600 and 1200 dpi; the document asks for 600 dpi
// unless it chooses the Print quality page's "Fine (1200 dpi)" (2127).
const LockedResolutionCase kLockedResolutions[] = {
    {"no lock: the document's resolution", "", nullptr, "@PJL SET RESOLUTION = 600", "at 600 dpi"},
    {"no lock: a document at 1200 dpi", "select 12320 5\nclick 2127\n", nullptr,
     "@PJL SET RESOLUTION = 1200", "at 1200 dpi"},
    {"locked at 1200 dpi", "", "2", "@PJL SET RESOLUTION = 1200", "at 1200 dpi"},
    {"locked at 300 dpi", "", "0", "@PJL SET RESOLUTION = 300", "at 300 dpi"},
    {"locked at 300 dpi over a document at 1200 dpi", "select 12320 5\nclick 2127\n", "0",
     "@PJL SET RESOLUTION = 300", "at 300 dpi"},
    // The pages are drawn at the resolution the header announces, the
    // locked one, not at the document's draft resolution.
    {"locked at 1200 dpi over a draft document", "select 12320 5\nclick 2128\n", "2",
     "@PJL SET RESOLUTION = 1200", "at 1200 dpi"},
};

class LockedResolutionRuns : public OfficePrinterRunTest {};

TEST_F(LockedResolutionRuns, APrintCarriesTheLockedResolution) {
  for (const LockedResolutionCase& c : kLockedResolutions) {
    SCOPED_TRACE(c.what);
    StartAgain();
    if (*c.document != '\0') {
      const ProgramRun document = Document(std::string(c.document) + "ok\n");
      ASSERT_EQ(document.exit_code, 0) << document.output;
    }
    if (c.lock != nullptr) {
      const ProgramRun device = Device(std::string("select 12320 3\nclick 4315\nclick 3147\nselect 3148 ") + c.lock +
                                       "\nok\nanswer OK\nok\n");
      ASSERT_EQ(device.exit_code, 0) << device.output;
      ASSERT_TRUE(HasLine(device.output, "printer data tdmLock000InfoBit:")) << device.output;
    }
    const ProgramRun print = Host("print " + Quoted(kOfficePrinter) + " --pages 1");
    ASSERT_EQ(print.exit_code, 0) << print.output;
    EXPECT_NE(print.output.find(c.drawn), std::string::npos) << c.drawn << "\n" << print.output;
    const std::vector<std::string> sets = PjlSets(JobFileOf(print.output));
    EXPECT_NE(std::find(sets.begin(), sets.end(), c.sent), sets.end()) << c.sent;
  }
}

// The locks as the printing preferences show them: the locked control is
// greyed, the others stay usable, and the job carries the locked value.
struct LockedControlCase {
  const char* what;
  const char* locks;  // clicks on the limitation dialog's lock boxes
  std::vector<std::string> shown;  // lines of the Basic, Edit and Print quality pages' texts
  const char* sent;
};

const LockedControlCase kLockedControls[] = {
    {"no lock: paper source, N-up switch, media type and qualities usable", "",
     {"control 2007 combo \"Auto select\"", "control 2082 check \"&Pages per sheet\"",
      "control 2064 combo \"Auto (printer selects)\"", "control 2128 radio \"Draft (300 dpi)\""},
     "@PJL SET TRAY = ALL"},
    {"the paper source lock greys the paper source only", "click 3141\n",
     {"control 2007 combo greyed \"Auto select\"", "control 2082 check \"&Pages per sheet\"",
      "control 2064 combo \"Auto (printer selects)\""},
     "@PJL SET TRAY = ALL"},
    {"the N-up lock greys the N-up switch only", "click 3149\n",
     {"control 2007 combo \"Auto select\"", "control 2082 check greyed \"&Pages per sheet\"",
      "control 2128 radio \"Draft (300 dpi)\""},
     "@PJL SET NUP = OFF"},
    {"the media type lock greys the media type only", "click 3145\n",
     {"control 2007 combo \"Auto select\"", "control 2064 combo greyed \"Auto (printer selects)\"",
      "control 2128 radio \"Draft (300 dpi)\""},
     "@PJL SET MEDIATYPE = AUTO"},
    // A predefined quality sets the resolution: Draft is greyed with the others.
    {"the resolution lock greys the predefined qualities only", "click 3147\nselect 3148 2\n",
     {"control 2064 combo \"Auto (printer selects)\"", "control 2128 radio greyed \"Draft (300 dpi)\"",
      "control 2127 radio greyed \"Fine (1200 dpi)\""},
     "@PJL SET RESOLUTION = 1200"},
};

TEST_F(LockedResolutionRuns, LockedControlsAreGreyedInThePrintingPreferences) {
  for (const LockedControlCase& c : kLockedControls) {
    SCOPED_TRACE(c.what);
    StartAgain();
    if (*c.locks != '\0') {
      const ProgramRun device =
          Device(std::string("select 12320 3\nclick 4315\n") + c.locks + "ok\nanswer OK\nok\n");
      ASSERT_EQ(device.exit_code, 0) << device.output;
      ASSERT_TRUE(HasLine(device.output, "printer data tdmLock000InfoBit:")) << device.output;
    }
    const ProgramRun document = Document("select 12320 1\ntexts\nselect 12320 2\ntexts\nselect 12320 5\ntexts\nok\n");
    ASSERT_EQ(document.exit_code, 0) << document.output;
    for (const std::string& line : c.shown) EXPECT_TRUE(HasLine(document.output, line)) << line << "\n" << document.output;
    ExpectPrinted(kOfficePrinter, {c.sent}, {});
  }
}

}  // namespace
}  // namespace tqdx::test
