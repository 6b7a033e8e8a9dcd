// User runs of the tray lists of the custom paper sizes and the chapter
// editor: like the Basic page's paper source, they offer the trays the
// administrator installed on the device sheet's Options tab, and no tray
// this model does not have.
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

}  // namespace
}  // namespace tqdx::test
