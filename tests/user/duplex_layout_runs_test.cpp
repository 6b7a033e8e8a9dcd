// User runs of the Edit page's duplex layout list with the duplex unit
// installed: it offers the layouts of the sheet's orientation only (both
// orientations store the same duplex types under other names), and a
// layout picked there reaches the job.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct DuplexLayoutCase {
  const char* what;
  bool landscape;              // the Basic page's landscape radio first
  std::vector<int> offered;    // the list's entries (their pictures' data) in order
  const char* pick;            // a "select 2087 N" step, or "" to keep the layout
  const char* sent;            // the duplex set of the next job's header
};

const DuplexLayoutCase kDuplexLayouts[] = {
    {"portrait: off and the three portrait layouts", false, {2111, 2112, 2113, 2114}, "", "@PJL SET DUPLEX = OFF"},
    {"landscape: off and the three landscape layouts", true, {2111, 2115, 2116, 2117}, "", "@PJL SET DUPLEX = OFF"},
    {"portrait: bound at the top turns on the short edge", false, {2111, 2112, 2113, 2114}, "select 2087 1\n",
     "@PJL SET DUPLEX = SHORTEDGE"},
    {"landscape: bound at the top turns on the long edge", true, {2111, 2115, 2116, 2117}, "select 2087 1\n",
     "@PJL SET DUPLEX = LONGEDGE"},
};

// The data of the entries of list `id` in the last "texts" of a run.
std::vector<int> EntryData(const std::string& output, int id) {
  std::vector<int> data;
  std::istringstream lines(output);
  bool in_list = false;
  const std::string start = "  control " + std::to_string(id) + " ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("texts of the window in front", 0) == 0) data.clear();
    if (line.rfind("  control ", 0) == 0) in_list = line.rfind(start, 0) == 0;
    const size_t at = line.find("(drawn, data ");
    if (in_list && line.rfind("    entry ", 0) == 0 && at != std::string::npos) {
      data.push_back(std::stoi(line.substr(at + 13)));
    }
  }
  return data;
}

using DuplexLayoutRuns = OfficePrinterRunTest;

TEST_F(DuplexLayoutRuns, TheListOffersTheSheetsOrientationsLayouts) {
  for (const DuplexLayoutCase& c : kDuplexLayouts) {
    SCOPED_TRACE(c.what);
    StartAgain();
    const ProgramRun install = Device("select 2164 2\nok\n");
    ASSERT_EQ(install.exit_code, 0) << install.output;
    const std::string turn = c.landscape ? "select 12320 1\nclick 2027\n" : "";
    const ProgramRun run = Document(turn + "select 12320 2\ntexts\n" + c.pick + "ok\n");
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(EntryData(run.output, 2087), c.offered) << run.output;
    ExpectPrinted(kOfficePrinter, {c.sent}, {});
  }
}

}  // namespace
}  // namespace tqdx::test
