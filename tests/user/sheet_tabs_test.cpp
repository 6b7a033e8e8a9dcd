// One run per tab of the document and device sheets on the shipped layouts
// and model: the tab is opened, every control a user can see and use there
// is used once (buttons and check boxes clicked, entry 1 of a list chosen,
// a digit typed into an edit; whatever dialog or message box that brings up
// is answered with Cancel), and the sheet is cancelled. The run must end
// normally and leave the printer's stored state as it was, byte for byte.
//
// The printer is set up once per test program in a template machine root
// (the sheets' one-time questions already answered) and copied into each
// test's root, so that each tab costs one sheet run and one look at the
// stored state.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "user_run.h"

namespace tqdx::test {
namespace {

namespace fs = std::filesystem;

constexpr int kSheetTabs = 12320;

// A control the window in front offers, as the host's "controls" step
// lists it.
struct UsableControl {
  int id = 0;
  std::string kind;
  int entries = -1;  // lists, combo boxes, list views
};

// The stored state of a machine root: every file but those of the
// stand-in platform's own book-keeping (cross-process objects, the
// recorders of the stand-in outside modules), plus what the host shows of
// the printer and its DEVMODE.
struct StoredState {
  std::map<std::string, std::string> files;
  std::string shown;
  std::string devmode;
};

bool IsBookKeeping(const std::string& relative) {
  return relative.rfind("objects/", 0) == 0 || relative.find("/TQDX StandIn/") != std::string::npos ||
         relative.rfind("documents/", 0) == 0;
}

std::map<std::string, std::string> StoredFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (error || !it->is_regular_file()) continue;
    const std::string relative = fs::relative(it->path(), root).generic_string();
    if (IsBookKeeping(relative)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[relative] = bytes.str();
  }
  return files;
}

// The lists of the host's "controls" steps, in order.
std::vector<std::vector<UsableControl>> ParseControlLists(const std::string& output) {
  std::vector<std::vector<UsableControl>> lists;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "controls of the window in front:") {
      lists.emplace_back();
      continue;
    }
    if (lists.empty() || line.rfind("  control ", 0) != 0) continue;
    std::istringstream words(line.substr(10));
    UsableControl control;
    words >> control.id >> control.kind;
    if (!(words >> control.entries)) control.entries = -1;
    lists.back().push_back(control);
  }
  return lists;
}

struct TabCase {
  const char* sheet;  // "--document" or "--printer"
  int tab;
  const char* page;   // for the test's name
  // Controls the run leaves alone, each with the fault (mended elsewhere)
  // that keeps it out; none at present.
  std::set<int> left_alone;
};

void PrintTo(const TabCase& c, std::ostream* out) { *out << c.sheet << " tab " << c.tab << " (" << c.page << ")"; }

// The first line where two texts differ, for a short failure message.
std::string FirstDifference(const std::string& before, const std::string& after) {
  std::istringstream a(before), b(after);
  std::string line_a, line_b;
  for (int number = 1;; ++number) {
    const bool more_a = static_cast<bool>(std::getline(a, line_a));
    const bool more_b = static_cast<bool>(std::getline(b, line_b));
    if (!more_a && !more_b) return "";
    if (!more_a || !more_b || line_a != line_b) {
      return "line " + std::to_string(number) + ": \"" + (more_a ? line_a : "(none)") + "\" became \"" +
             (more_b ? line_b : "(none)") + "\"";
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<TabCase>& info) {
  return std::string(info.param.sheet == std::string("--document") ? "Document" : "Device") + "Tab" +
         std::to_string(info.param.tab) + info.param.page;
}

// The script that opens the tab, uses each listed control once and cancels.
std::string UseEveryControl(int tab, const std::vector<UsableControl>& controls, const std::set<int>& left_alone) {
  std::ostringstream script;
  script << "select " << kSheetTabs << " " << tab << "\n";
  for (const UsableControl& control : controls) {
    if (left_alone.count(control.id) != 0) continue;
    const std::string id = std::to_string(control.id);
    if (control.kind == "push" || control.kind == "check" || control.kind == "radio" ||
        control.kind == "scrollbar" || control.kind == "trackbar") {
      script << "click " << id << "\n";
    } else if (control.kind == "combo" || control.kind == "list" || control.kind == "listview") {
      if (control.entries <= 0) continue;
      script << "select " << id << " " << (control.entries > 1 ? 1 : 0) << "\n";
    } else if (control.kind == "edit") {
      script << "click " << id << "\ntype 7\n";
    } else {
      continue;
    }
    // Whatever the use brought up (a dialog, a question, a sheet of its
    // own, and what closing that asks) is answered with Cancel.
    script << "dismiss\ndismiss\ndismiss\n";
  }
  script << "cancel\ndismiss\ndismiss\n";
  return script.str();
}

class SheetTabRuns : public UserRunTest, public ::testing::WithParamInterface<TabCase> {
 protected:
  static void SetUpTestSuite() {
#ifdef TQDX_HOST_PATH
    template_root_ = (fs::temp_directory_path() / ("tqdx-sheet-tabs-" + std::to_string(getpid()))).string();
    fs::remove_all(template_root_);
    fs::create_directories(template_root_);
    auto host = [](const std::string& arguments) {
      return RunProgram("env", "TQDX_MACHINE_ROOT=" + Quoted(template_root_) + " timeout 300 " +
                                   Quoted(TQDX_HOST_PATH) + " " + arguments);
    };
    auto sheet = [&](const std::string& kind, const std::string& script) {
      const fs::path file = fs::path(template_root_) / "documents" / "setup.script";
      fs::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << script;
      return host("sheet P " + kind + " --script " + Quoted(file.string()));
    };
    setup_failure_.clear();
    for (const char* step : {"init", "install-driver"}) {
      const ProgramRun run = host(step);
      if (run.exit_code != 0) setup_failure_ += run.output;
    }
    const ProgramRun add = host("add-printer P --install-ini " + Quoted(Shipped("data/samples/install/TQDX.ini")));
    if (add.exit_code != 0) setup_failure_ += add.output;
    // The device sheet's first opening asks once to check the installable
    // options; that answer is part of the printer's set-up, not of a tab.
    const ProgramRun first = sheet("--printer", "answer OK\ncancel\n");
    if (first.exit_code != 0) setup_failure_ += first.output;
    // The controls each tab offers, as the window system shows them.
    for (const auto& [kind, tabs] : {std::pair<std::string, int>{"--document", 8}, {"--printer", 4}}) {
      std::string script;
      for (int tab = 0; tab < tabs; ++tab) {
        script += "select " + std::to_string(kSheetTabs) + " " + std::to_string(tab) + "\ncontrols\n";
      }
      const ProgramRun list = sheet(kind, script + "cancel\n");
      if (list.exit_code != 0) setup_failure_ += list.output;
      controls_[kind] = ParseControlLists(list.output);
      if (controls_[kind].size() != static_cast<size_t>(tabs)) setup_failure_ += list.output;
    }
    before_.shown = host("show P").output;
    before_.devmode = DevmodeOf(template_root_, host);
    before_.files = StoredFiles(template_root_);
#endif
  }

  static void TearDownTestSuite() {
    if (!template_root_.empty()) fs::remove_all(template_root_);
  }

  template <typename HostRun>
  static std::string DevmodeOf(const std::string& root, HostRun host) {
    const std::string out = (fs::path(root) / "documents" / "devmode.bin").string();
    fs::create_directories(fs::path(out).parent_path());
    const ProgramRun run = host("document-properties P --out " + Quoted(out));
    return std::to_string(run.exit_code) + "\n" + ReadFile(out);
  }

  StoredState StateNow() const {
    StoredState state;
    state.files = StoredFiles(root());
    auto host = [](const std::string& arguments) { return Host(arguments); };
    state.shown = Host("show P").output;
    state.devmode = DevmodeOf(root(), host);
    return state;
  }

  static std::string template_root_;
  static std::string setup_failure_;
  static std::map<std::string, std::vector<std::vector<UsableControl>>> controls_;
  static StoredState before_;
};

std::string SheetTabRuns::template_root_;
std::string SheetTabRuns::setup_failure_;
std::map<std::string, std::vector<std::vector<UsableControl>>> SheetTabRuns::controls_;
StoredState SheetTabRuns::before_;

TEST_P(SheetTabRuns, UsingEveryControlAndCancellingChangesNothing) {
  const TabCase& c = GetParam();
  ASSERT_TRUE(setup_failure_.empty()) << setup_failure_;
  fs::copy(template_root_, root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  const std::vector<std::vector<UsableControl>>& lists = controls_[c.sheet];
  ASSERT_LT(static_cast<size_t>(c.tab), lists.size());
  const std::string script = UseEveryControl(c.tab, lists[static_cast<size_t>(c.tab)], c.left_alone);
  SCOPED_TRACE(script);

  const ProgramRun run = Sheet("P", c.sheet, script);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(HasLine(run.output, std::string(c.sheet == std::string("--document") ? "document" : "device") +
                                      " sheet of \"P\": Cancel"))
      << run.output;
  EXPECT_TRUE(HasLine(run.output, "settings changed: none")) << run.output;

  const StoredState after = StateNow();
  EXPECT_EQ(FirstDifference(before_.shown, after.shown), "") << "what the host shows of the printer changed";
  EXPECT_TRUE(after.devmode == before_.devmode) << "the printer's DEVMODE changed";
  std::vector<std::string> changed;
  for (const auto& [file, bytes] : after.files) {
    auto was = before_.files.find(file);
    if (was == before_.files.end() || was->second != bytes) changed.push_back(file);
  }
  for (const auto& [file, bytes] : before_.files) {
    if (after.files.count(file) == 0) changed.push_back(file + " (removed)");
  }
  EXPECT_TRUE(changed.empty()) << "stored files changed: " << ::testing::PrintToString(changed);
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, SheetTabRuns,
    ::testing::Values(TabCase{"--document", 0, "Presets", {}}, TabCase{"--document", 1, "Basic", {}},
                      TabCase{"--document", 2, "Edit", {}}, TabCase{"--document", 3, "Finishing", {}},
                      TabCase{"--document", 4, "Others", {}}, TabCase{"--document", 5, "PrintQuality", {}},
                      TabCase{"--document", 6, "Configuration", {}}, TabCase{"--document", 7, "Utility", {}},
                      TabCase{"--printer", 0, "Options", {}}, TabCase{"--printer", 1, "UserCode", {}},
                      TabCase{"--printer", 2, "OutputTrays", {}}, TabCase{"--printer", 3, "Advanced", {}}),
    CaseName);

}  // namespace
}  // namespace tqdx::test
