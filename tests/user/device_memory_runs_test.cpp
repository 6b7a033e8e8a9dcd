// User runs of the printer memory a device reports: the device names its
// memory in kilobytes, and the host, the Options page's memory list and
// the constraint API's client show it in megabytes, a size between two of
// the model's sizes counted as the lower one.
#include <gtest/gtest.h>

#include <string>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct MemoryCase {
  const char* what;
  const char* kilobytes;  // what the device's "memory" statement says
  const char* host;       // the end of the host's "device memory" line
  const char* sheet;      // the Options page's memory list (control 2617)
  const char* pjl;        // the constraint API client's MEMORYSIZE value
};

const MemoryCase kMemoryCases[] = {
    {"the shipped device's 512 MB", "524288", "512 MB", "control 2617 combo \"512 MB\"", "value MEMORYSIZE: 512"},
    {"600 MB counts as 512 MB", "614400", "512 MB", "control 2617 combo \"512 MB\"", "value MEMORYSIZE: 512"},
    {"beyond the largest size counts as the largest", "4194304", "1024 MB", "control 2617 combo \"1024 MB\"",
     "value MEMORYSIZE: 1024"},
    {"below the smallest size is not known", "16384", "not known", "control 2617 combo \"Not known\"",
     "value MEMORYSIZE: (none)"},
};

using DeviceMemoryRuns = UserRunTest;

TEST_F(DeviceMemoryRuns, ReportedKilobytesShowAsTheModelsSize) {
  const std::string shipped = ReadText(Shipped("data/scripts/office_device.script"));
  const std::string statement = "memory 524288";
  const size_t at = shipped.find(statement);
  ASSERT_NE(at, std::string::npos) << shipped;
  bool first = true;
  for (const MemoryCase& c : kMemoryCases) {
    SCOPED_TRACE(c.what);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    AddPrinter("P");
    ASSERT_FALSE(HasFatalFailure());
    std::string script = shipped;
    script.replace(at, statement.size(), std::string("memory ") + c.kilobytes);
    ReportDevice("P", WriteFile("device.script", script));
    ASSERT_FALSE(HasFatalFailure());

    const ProgramRun asked = Host("document-properties P --ask-device");
    EXPECT_TRUE(HasLine(asked.output, "device memory", c.host)) << asked.output;
    const ProgramRun sheet = Sheet("P", "--printer", "texts\ncancel\n");
    ASSERT_EQ(sheet.exit_code, 0) << sheet.output;
    EXPECT_TRUE(HasLine(sheet.output, c.sheet)) << sheet.output;
    const ProgramRun value = Pjl("P --value MEMORYSIZE");
    EXPECT_TRUE(HasLine(value.output, c.pjl)) << value.output;
  }
}

}  // namespace
}  // namespace tqdx::test
