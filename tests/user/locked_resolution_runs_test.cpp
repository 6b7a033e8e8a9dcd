// The administrator's resolution lock as a print carries it: once the
// device sheet's limitation dialog locks the resolution, every job prints
// at the locked resolution, whatever the document asked for.
#include <gtest/gtest.h>

#include <string>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct LockedResolutionCase {
  const char* what;
  const char* document;  // document sheet steps before OK ("" keeps the defaults)
  const char* lock;      // the entry of the locked-resolution list 3148, or null for no lock
  const char* sent;
};

// The list offers 300, 600 and 1200 dpi; the document asks for 600 dpi
// unless it chooses the Print quality page's "Fine (1200 dpi)" (2127).
const LockedResolutionCase kLockedResolutions[] = {
    {"no lock: the document's resolution", "", nullptr, "@PJL SET RESOLUTION = 600"},
    {"no lock: a document at 1200 dpi", "select 12320 5\nclick 2127\n", nullptr,
     "@PJL SET RESOLUTION = 1200"},
    {"locked at 1200 dpi", "", "2", "@PJL SET RESOLUTION = 1200"},
    {"locked at 300 dpi", "", "0", "@PJL SET RESOLUTION = 300"},
    {"locked at 300 dpi over a document at 1200 dpi", "select 12320 5\nclick 2127\n", "0",
     "@PJL SET RESOLUTION = 300"},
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
    ExpectPrinted(kOfficePrinter, {c.sent}, {});
  }
}

}  // namespace
}  // namespace tqdx::test
