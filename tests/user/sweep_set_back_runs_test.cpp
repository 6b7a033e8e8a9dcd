// The settings API's sweep on a printer whose administrator locked the
// media type (the shipped lock script): the envelope paper still moves the
// locked media, which the changed-status bitmap does not report. Whatever
// the sweep could not put back it names on its lines, so every capability
// line it prints either describes the printer as a fresh handle finds it
// or follows a line that says which status stayed moved.
#include <sstream>
#include <string>

#include "user_run.h"

namespace tqdx::test {
namespace {

constexpr const char* kSweptPrinter = "TQDX Office 1";

class SweepSetBackRunsTest : public UserRunTest {
 protected:
  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    AddPrinter(kSweptPrinter);
    if (HasFatalFailure()) return;
    const ProgramRun locks = Host("sheet " + Quoted(kSweptPrinter) + " --printer --script " +
                                  Quoted(Shipped("data/scripts/lock_sheet.script")));
    ASSERT_EQ(locks.exit_code, 0) << locks.output;
  }

  // The line of the output that starts with `start`; empty when none does.
  static std::string LineStarting(const std::string& output, const std::string& start) {
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(start, 0) == 0) return line;
    }
    return {};
  }
};

TEST_F(SweepSetBackRunsTest, AMovedStatusIsSetBackOrNamed) {
  const ProgramRun sweep = Api("sweep " + Quoted(kSweptPrinter));
  ASSERT_FALSE(LineStarting(sweep.output, "statuses: ").empty()) << sweep.output;
  const ProgramRun fresh = Api(Quoted(kSweptPrinter) + " caps CAP_MEDIA_TYPE_IDS");
  ASSERT_EQ(fresh.exit_code, 0) << fresh.output;

  // The locked media as a fresh handle lists it.
  const std::string listed = LineStarting(fresh.output, "CAP_MEDIA_TYPE_IDS ");
  ASSERT_FALSE(listed.empty()) << fresh.output;
  // The envelope of the paper sizes moves the locked media: the paper's
  // line names the media among what it set back or could not.
  const std::string paper = LineStarting(sweep.output, "PaperSize (7): ");
  ASSERT_NE(paper.find("20,"), std::string::npos) << paper;
  EXPECT_NE(paper.find("MediaType"), std::string::npos) << paper;
  // The sweep's own media list is the fresh one unless a line says the
  // media stayed moved.
  const bool media_left_moved = sweep.output.find("not set back: ") != std::string::npos &&
                                paper.find("MediaType error") != std::string::npos;
  if (!media_left_moved) EXPECT_EQ(LineStarting(sweep.output, "CAP_MEDIA_TYPE_IDS "), listed) << sweep.output;
}

}  // namespace
}  // namespace tqdx::test
