// User runs of the tray lists of the custom paper sizes and the chapter
// editor: like the Basic page's paper source and the Options tab's tray
// table, they offer the trays the administrator installed on the device
// sheet's Options tab, and no tray this model does not have. The tray
// table shows and stores each tray's own paper and media.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "user_run.h"

namespace tqdx::test {
namespace {

struct InstalledTraysCase {
  const char* what;
  const char* install;  // device sheet steps before OK ("" installs nothing)
  std::vector<std::string> trays;
};

// The Options tab's list 2164: entry 0 the one-tray paper feed unit, 1 the
// two-tray unit.
const InstalledTraysCase kInstalledTrays[] = {
    {"no paper feed unit", "", {"Tray 1", "Bypass tray"}},
    {"the one-tray unit", "select 2164 0\n", {"Tray 1", "Tray 2", "Bypass tray"}},
    {"the two-tray unit", "select 2164 1\n", {"Tray 1", "Tray 2", "Tray 3", "Bypass tray"}},
};

// The dialogs with a tray list: the steps that open them from the
// document sheet's first tab, and the list.
struct TrayList {
  const char* dialog;
  const char* open;
  int list;
  const char* close;
};

constexpr TrayList kTrayLists[] = {
    {"Custom paper sizes", "select 12320 1\nclick 3439\n", 2217, "cancel\ncancel\n"},
    {"Chapters", "select 12320 3\nclick 3518\n", 2771, "cancel\ncancel\n"},
    {"Basic page's paper source", "select 12320 1\n", 2007, "cancel\n"},
};

// The quoted entries of list `id` in the last "texts" of a run.
std::vector<std::string> Entries(const std::string& output, int id) {
  std::vector<std::string> entries;
  std::istringstream lines(output);
  bool in_list = false;
  const std::string start = "  control " + std::to_string(id) + " ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("texts of the window in front", 0) == 0) entries.clear();
    if (line.rfind("  control ", 0) == 0) in_list = line.rfind(start, 0) == 0;
    if (in_list && line.rfind("    entry \"", 0) == 0) {
      const size_t end = line.find('"', 11);
      entries.push_back(line.substr(11, end == std::string::npos ? std::string::npos : end - 11));
    }
  }
  return entries;
}

using InstalledTraysRuns = OfficePrinterRunTest;

TEST_F(InstalledTraysRuns, TrayListsOfferTheInstalledTrays) {
  for (const InstalledTraysCase& c : kInstalledTrays) {
    SCOPED_TRACE(c.what);
    StartAgain();
    if (*c.install != '\0') {
      const ProgramRun install = Device(std::string(c.install) + "ok\n");
      ASSERT_EQ(install.exit_code, 0) << install.output;
    }
    // The Options page's tray table lists the same trays.
    const ProgramRun options = Device("texts\ncancel\n");
    ASSERT_EQ(options.exit_code, 0) << options.output;
    EXPECT_EQ(Entries(options.output, 2166), c.trays) << options.output;
    for (const TrayList& list : kTrayLists) {
      SCOPED_TRACE(list.dialog);
      const ProgramRun run = Document(std::string(list.open) + "texts\n" + list.close);
      ASSERT_EQ(run.exit_code, 0) << run.output;
      std::vector<std::string> trays = Entries(run.output, list.list);
      // The paper source list starts with the automatic choice.
      if (!trays.empty() && trays.front() == "Auto select") trays.erase(trays.begin());
      EXPECT_EQ(trays, c.trays) << run.output;
    }
  }
}

// The Options tab's tray table: entry 0 tray 1, then the bypass tray (entry
// 1 on a new printer, entry 3 once the device listed the feed unit's trays
// 2 and 3).
// Its paper list 2168 starts Letter, Legal, Executive, A3, A4; its media
// list 2170 starts "Plain or recycled paper", "Auto (printer selects)",
// "Plain paper". A tray's paper and media are what its device reported
// (the office device: Letter and plain paper in tray 1, nothing for the
// bypass tray, 512 MB of memory); what the device has not reported reads
// "Not known". A choice is stored as the selected tray's own.
struct TrayTableCase {
  const char* what;
  bool device_answered;  // the office device's answer was fetched with "Get configuration" first
  const char* steps;     // device sheet steps, ending with OK
  std::vector<std::string> lines;  // lines the run's output holds
};

const TrayTableCase kTrayTableRuns[] = {
    {"a new printer knows neither a tray's paper nor the memory",
     false,
     "texts\nok\n",
     {"control 2168 combo \"Not known\"", "control 2170 combo \"Not known\"", "control 2617 combo \"Not known\""}},
    {"the device's answer shows in tray 1 and the memory",
     true,
     "texts\nok\n",
     {"control 2168 combo \"Letter\"", "control 2170 combo \"Plain paper\"", "control 2617 combo \"512 MB\""}},
    {"the bypass tray the device did not report",
     true,
     "select 2166 3\ntexts\nok\n",
     {"control 2168 combo \"Not known\"", "control 2170 combo \"Not known\""}},
    {"tray 1's paper is stored as tray 1's",
     false,
     "select 2168 4\nok\n",
     {"printer data Tray1Paper: 00 00 -> 09 00"}},
    {"the bypass tray's paper and media are stored as the bypass tray's",
     false,
     "select 2166 1\nselect 2168 4\nselect 2170 2\nok\n",
     {"printer data MultiPaper: 00 00 -> 09 00", "printer data MultiMedia: 00 00 -> 01 00"}},
};

TEST_F(InstalledTraysRuns, TrayTableShowsAndStoresEachTraysValues) {
  for (const TrayTableCase& c : kTrayTableRuns) {
    SCOPED_TRACE(c.what);
    StartAgain();
    if (c.device_answered) {
      const ProgramRun device =
          Host("device " + Quoted(kOfficePrinter) + " --script " + Quoted(Shipped("data/scripts/office_device.script")));
      ASSERT_EQ(device.exit_code, 0) << device.output;
      const ProgramRun query = Device("click 3206\nok\n");
      ASSERT_EQ(query.exit_code, 0) << query.output;
    }
    const ProgramRun run = Device(c.steps);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(run.output, line)) << line << "\n" << run.output;
  }
}

}  // namespace
}  // namespace tqdx::test
