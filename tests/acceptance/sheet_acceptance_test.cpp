// The generated acceptance runs of both models' property sheets. Nothing
// here lists a page, dialog or control: a first run reads every page of the
// sheet with the host's "texts" step, and every control it shows in use is
// then used the way its kind is used (each entry of a list, each state of a
// box or radio, an edit with a typical value, empty, too long, text outside
// the code page and a decimal, a slider at both ends, a scroll bar by the
// arrow at each end, a button pressed).
// What a button opens is read the same way and its controls used in turn,
// down to the dialogs inside dialogs. Each window is left once with Cancel
// and once with OK.
//
// After every run of the host: it ended by itself (a run that outlives its
// time is a hang), without a sanitizer's report; no message box or window
// showed an empty text, a resource key or a placeholder; a sheet that ended
// with Cancel left every file of the machine root as it was, byte for
// byte, and one that ended with OK changed only what its list of changes
// names: the printer's settings, its printer data and its keys of the
// settings ini (with the setting files those keys name), and nothing of the
// other printer on the machine.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../user/shown_windows.h"
#include "../user/user_run.h"
#include "machine_files.h"

namespace tqdx::test {
namespace {

// A model and the sheet of it that a case runs through.
struct SheetCase {
  const char* name;    // the case's name in the test's name
  const char* driver;  // the model's driver
  const char* device;  // the shipped device script its printer reports
  const char* sheet;   // "--document" or "--printer"
};

const SheetCase kCases[] = {
    {"Office4500Document", "TQDX Office 4500", "data/scripts/office_device.script", "--document"},
    {"Office4500Device", "TQDX Office 4500", "data/scripts/office_device.script", "--printer"},
    {"Office7500CDocument", "TQDX Office 7500C", "data/scripts/colour_device.script", "--document"},
    {"Office7500CDevice", "TQDX Office 7500C", "data/scripts/colour_device.script", "--printer"},
};

// Windows a button may open that are not the driver's and are not
// explored, each with the reason. They are still opened by their button
// and closed again.
struct ForeignWindow {
  const char* what;
  // The window is this one when it shows every control of the list.
  std::vector<int> controls;
  const char* reason;
};

const ForeignWindow kForeignWindows[] = {
    {"the system's file dialog", {1152, 1136},
     "the system's own open and save dialog (its file name, folder and type controls are not the driver's); "
     "the driver's answer to a chosen file is run by the feature runs that type a name into it"},
};

// Inputs an edit takes.
constexpr const char* kCjkText = "\xE6\x96\x87\xE6\x9B\xB8\xF0\x9F\x98\x80";  // two CJK characters, an emoji
constexpr size_t kOverlongChars = 300;  // longer than any edit of the model holds

// A page of the sheet or a dialog reached from it.
struct Window {
  std::string name;    // for the findings: the page's tab or the dialog's caption and its way
  std::string path;    // steps from the opened sheet that bring it in front
  int depth = 0;       // 0 for a page, 1 for a dialog a page's control opens, ...
  ShownWindow shown;   // what its "texts" step showed when it opened
};

// One use of a control: its steps; `probe` when the steps end by reading
// the window in front (a button: what did it open?).
struct Action {
  std::string steps;
  bool probe = false;
  std::string what;  // "button 2042 of page \"Basic\""
};

// A window's actions in one run: the way to it, the actions, the steps that
// close what the way opened.
struct Block {
  const Window* window = nullptr;
  std::vector<Action> actions;
  std::string close;
};

bool IsNumber(const std::string& text) {
  static const std::regex number("^-?[0-9]+([.,][0-9]+)?$");
  return std::regex_match(text, number);
}

// The text quoted for a script's type step.
std::string ScriptText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// A message box's controls: its text and its standard buttons.
bool IsMessageBox(const ShownWindow& window) {
  if (window.controls.empty()) return false;
  return std::all_of(window.controls.begin(), window.controls.end(), [](const ShownControl& control) {
    return (control.kind == "static" && control.id == -1) || (control.kind == "push" && control.id >= 1 && control.id <= 11);
  });
}

const ForeignWindow* Foreign(const ShownWindow& window) {
  for (const ForeignWindow& foreign : kForeignWindows) {
    if (std::all_of(foreign.controls.begin(), foreign.controls.end(),
                    [&](int id) { return window.Find(id) != nullptr; })) {
      return &foreign;
    }
  }
  return nullptr;
}

bool Usable(const ShownControl& control) {
  static const std::set<std::string> kinds = {"push", "check",   "radio", "edit",     "combo",
                                              "list", "listview", "tree", "trackbar", "scrollbar", "tab"};
  return !control.greyed && control.id > 0 && control.id != 65535 && control.id != 12320 && kinds.count(control.kind) != 0;
}

// The steps that replace an edit's whole text by `text` ("" empties it).
std::string EditSteps(int id, const std::string& text) {
  std::string steps = "click " + std::to_string(id) + "\nkey End\nkey Shift+Home\n";
  steps += text.empty() ? "key Delete\n" : "type " + ScriptText(text) + "\n";
  return steps;
}

// A typical value for an edit: its number one step away (down where it can
// go down, as limits sit above), or its text with a letter more.
std::string TypicalValue(const std::string& shown) {
  if (IsNumber(shown)) {
    if (shown.find_first_of(".,") != std::string::npos) return shown;
    const long value = std::stol(shown);
    return std::to_string(value > 1 ? value - 1 : value + 1);
  }
  return shown.empty() ? "Accept" : shown + "2";
}

class SheetAcceptanceRuns : public UserRunTest, public ::testing::WithParamInterface<SheetCase> {
 protected:
  static constexpr const char* kPrinter = "Acceptance printer";
  // A second printer of the other model: nothing of it may change.
  static constexpr const char* kBystander = "Bystander printer";

  void SetUp() override {
    UserRunTest::SetUp();
    if (IsSkipped()) return;
    const SheetCase& c = GetParam();
    document_ = std::string(c.sheet) == "--document";
    InstallPackage();
    ASSERT_FALSE(HasFatalFailure());
    AddInstalledPrinter(kPrinter, true, "--driver " + Quoted(c.driver));
    ASSERT_FALSE(HasFatalFailure());
    const std::string other = std::string(c.driver) == kColourModelDriver ? "TQDX Office 4500" : kColourModelDriver;
    AddInstalledPrinter(kBystander, true, "--driver " + Quoted(other));
    ASSERT_FALSE(HasFatalFailure());
    ReportDevice(kPrinter, Shipped(c.device));
    ASSERT_FALSE(HasFatalFailure());
    // The first device sheet an administrator opens takes what the device
    // reported into the printer's printer data, whether it ends with OK or
    // Cancel: that belongs to the printer's set-up, not to a run.
    const ProgramRun settle = SetUpSheet(kPrinter, "--printer", "cancel\n", "settle.script");
    ASSERT_EQ(settle.exit_code, 0) << settle.output;
    // The first printing preferences check the printer's presets against
    // its options once and note it, also when they are cancelled.
    const ProgramRun presets = SetUpSheet(kPrinter, "--document", "cancel\n", "settle.script");
    ASSERT_EQ(presets.exit_code, 0) << presets.output;
    files_ = ReadMachineFiles(root());
    getrusage(RUSAGE_CHILDREN, &start_usage_);
  }

  void TearDown() override {
    if (!IsSkipped()) {
      rusage usage{};
      getrusage(RUSAGE_CHILDREN, &usage);
      auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
      const double cpu = seconds(usage.ru_utime) - seconds(start_usage_.ru_utime) + seconds(usage.ru_stime) -
                         seconds(start_usage_.ru_stime);
      std::printf("[ acceptance ] %s: %d sheet runs, %zu windows, %zu controls used, %.1f s of CPU in the runs\n",
                  GetParam().name, runs_, windows_.size(), used_controls_.size(), cpu);
      for (const std::string& note : notes_) std::printf("  note: %s\n", note.c_str());
    }
    UserRunTest::TearDown();
  }

  std::string SheetCaption() const { return std::string(kPrinter) + " Properties"; }

  // Runs one script on the sheet and checks what every run must keep.
  // `ok_round`: the script presses OK somewhere, so the root may change by
  // what the run names; else it must stay as it was.
  ProgramRun RunScript(const std::string& script, bool ok_round) {
    ++runs_;
    const std::string file = WriteFile("acceptance.script", script);
    std::string command = "-k 10 " + std::to_string(kRunSeconds) + " ";
#ifdef TQDX_HOST_PATH
    command += Quoted(TQDX_HOST_PATH);
#endif
    command += " sheet " + Quoted(kPrinter) + " " + GetParam().sheet + " --script " + Quoted(file);
    const ProgramRun run = RunProgram("timeout", command);
    const std::string where = "run " + std::to_string(runs_);
    if (run.exit_code == 124 || run.exit_code == 137) {
      Finding(where + ": the host did not end within its time (a hang)", run.output, script);
    } else if (run.exit_code != 0 && !(run.exit_code == 1 && FailedLine(run.output) > 0)) {
      Finding(where + ": the host ended with " + std::to_string(run.exit_code), run.output, script);
    }
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
      if (run.output.find(report) != std::string::npos) Finding(where + ": a sanitizer's report", run.output, script);
    }
    CheckTexts(run.output, where);
    CheckRoot(run.output, ok_round, where, script);
    return run;
  }

  // The script line at which a run failed (0: none).
  static int FailedLine(const std::string& output) {
    static const std::regex failed(" line ([0-9]+): step [0-9]+ ");
    std::smatch match;
    return std::regex_search(output, match, failed) ? std::stoi(match[1]) : 0;
  }

  void Finding(const std::string& what, const std::string& output, const std::string& script) {
    ADD_FAILURE() << what << "\nscript:\n" << script << "\noutput:\n" << output;
  }

  // Message boxes and windows must show real texts.
  void CheckTexts(const std::string& output, const std::string& where) {
    static const std::set<std::string> joined = JoinedItemWords(Shipped("data/model/symbols.tsv"));
    static const std::regex box("^  message box \"(.*)\": \"(.*)\" -> ([A-Za-z]+)$");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (!std::regex_match(line, match, box)) continue;
      const std::string caption = match[1], text = match[2];
      std::string reason = text.empty() ? "an empty text" : PlaceholderReason(text, joined);
      if (reason.empty()) reason = PlaceholderReason(caption, joined);
      if (!reason.empty() && reported_.insert(line).second) {
        ADD_FAILURE() << where << ": " << line << " shows " << reason;
      }
    }
    for (const ShownWindow& window : ShownWindows(output)) {
      auto check = [&](const ShownControl& control, const std::string& text) {
        const std::string reason = PlaceholderReason(text, joined);
        const std::string finding = "\"" + window.caption + "\" control " + std::to_string(control.id) + ": \"" + text +
                                    "\" is " + reason;
        if (!reason.empty() && reported_.insert(finding).second) ADD_FAILURE() << where << ": " << finding;
      };
      for (const ShownControl& control : window.controls) {
        check(control, control.text);
        for (const std::string& entry : control.entries) check(control, entry);
      }
    }
  }

  // The machine root after a run against the one before it.
  void CheckRoot(const std::string& output, bool ok_round, const std::string& where, const std::string& script) {
    const MachineFiles after = ReadMachineFiles(root(), files_);
    std::vector<std::string> changed = ChangedFiles(files_, after);
    files_ = after;
    changed.erase(std::remove_if(changed.begin(), changed.end(), IsPlatformFile), changed.end());
    if (changed.empty()) return;
    std::string list;
    for (const std::string& path : changed) list += "  " + path + "\n";
    const std::string result = SheetResult(output);
    if (!ok_round || result == "Cancel") {
      Finding(where + ": the sheet ended with " + result + " and changed files of the machine root:\n" + list, output,
              script);
      return;
    }
    std::vector<std::string> unexplained;
    for (const std::string& path : changed) {
      if (!Explained(path, output)) unexplained.push_back(path);
    }
    if (!unexplained.empty()) {
      std::string files;
      for (const std::string& path : unexplained) files += "  " + path + "\n";
      Finding(where + ": OK changed files its list of changes does not name:\n" + files, output, script);
    }
  }

  static std::string SheetResult(const std::string& output) {
    static const std::regex result("^(document|device) sheet of \".*\": (.*)$");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      std::smatch match;
      if (std::regex_match(line, match, result)) return match[2];
    }
    return "no result";
  }

  // Whether the run's list of changes names what changed in the file.
  // What the run lists as changed: its settings, and on the document
  // sheet its stored values after them.
  static std::vector<std::string> Changes(const std::string& output) {
    std::vector<std::string> changes = ChangedSettings(output);
    const size_t at = output.find("stored values changed:\n");
    if (at == std::string::npos) return changes;
    std::istringstream lines(output.substr(at + 23));
    for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) changes.push_back(line.substr(2));
    return changes;
  }

  bool Explained(const std::string& path, const std::string& output) const {
    const std::vector<std::string> changes = Changes(output);
    auto any = [&](const std::string& start) {
      return std::any_of(changes.begin(), changes.end(),
                         [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    };
    const bool items = std::any_of(changes.begin(), changes.end(), [](const std::string& line) {
      return line.rfind("printer data ", 0) != 0 && line.rfind("settings ini ", 0) != 0 &&
             line.rfind("job value ", 0) != 0;
    });
    const std::string printer_folder = std::string("spool/printers/") + kPrinter + "/";
    if (path == printer_folder + "printer") {
      // The printer's record holds its DEVMODE: the document sheet's OK
      // stores it, the device sheet's changes its settings.
      return document_ ? output.find("stored as the printer's settings") != std::string::npos : items;
    }
    if (path == printer_folder + "data") return any("printer data ");
    // The spooler counts every change it makes to a printer there, so a
    // stored record or printer data moves it.
    if (path == "spool/changes") {
      return any("printer data ") || (document_ ? output.find("stored as the printer's settings") != std::string::npos
                                                : items);
    }
    // Another printer's section or values never change.
    for (const std::string& line : changes) {
      if (line.find(std::string("[") + kBystander) != std::string::npos) return false;
    }
    const std::string data_root = "c/_tqdx/";
    if (path.rfind(data_root, 0) != 0 || path.find('/', data_root.size()) != std::string::npos) return false;
    const std::string name = path.substr(data_root.size());
    if (name == "tqdxcfg.ini") return any("settings ini ");
    // A setting file of a stored list: a key of the settings ini names it.
    auto lower = [](std::string text) {
      std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
      return text;
    };
    for (const std::string& line : changes) {
      if (line.rfind("settings ini ", 0) == 0 && lower(line).find(lower(name)) != std::string::npos) return true;
    }
    return false;
  }

  // Runs the blocks in as few runs as they allow: a step that cannot apply
  // ends a run (an earlier input greyed the control, or opened a window
  // over it), and the next run starts again at the action after it.
  // Answers the windows the probes read, in the order of the probes.
  std::vector<std::pair<const Action*, ShownWindow>> RunBlocks(const std::vector<Block>& blocks, const std::string& end,
                                                               bool ok_round) {
    std::vector<std::pair<const Action*, ShownWindow>> probed;
    size_t first_block = 0, first_action = 0;
    for (int attempt = 0; first_block < blocks.size(); ++attempt) {
      if (attempt == kMaxRunsPerRound) {
        ADD_FAILURE() << "more than " << kMaxRunsPerRound << " runs in one round";
        break;
      }
      std::string script;
      int line = 0;
      std::vector<std::pair<size_t, long>> at;  // per script line: block, action (-1 the way, size: closing)
      std::vector<const Action*> probes;
      auto add = [&](const std::string& steps, size_t block, long action) {
        std::istringstream lines(steps);
        for (std::string text; std::getline(lines, text);) {
          script += text + "\n";
          at.emplace_back(block, action);
          ++line;
        }
      };
      // A run takes at most kMaxLines lines of actions; the rest follows in
      // the next run, which opens the window again.
      size_t next_block = blocks.size(), next_action = 0;
      for (size_t b = first_block; b < blocks.size() && next_block == blocks.size(); ++b) {
        const Block& block = blocks[b];
        const size_t from = b == first_block ? first_action : 0;
        add(block.window->path, b, -1);
        for (size_t a = from; a < block.actions.size(); ++a) {
          if (line > kMaxLines && a > from) {
            next_block = b;
            next_action = a;
            break;
          }
          add(block.actions[a].steps, b, static_cast<long>(a));
          if (block.actions[a].probe) probes.push_back(&block.actions[a]);
        }
        add(block.close, b, static_cast<long>(block.actions.size()));
        if (line > kMaxLines && next_block == blocks.size() && b + 1 < blocks.size()) {
          next_block = b + 1;
          next_action = 0;
        }
      }
      add(end, blocks.size(), 0);
      const ProgramRun run = RunScript(script, ok_round);
      const std::vector<ShownWindow> shown = ShownWindows(run.output);
      for (size_t i = 0; i < shown.size() && i < probes.size(); ++i) probed.emplace_back(probes[i], shown[i]);
      const int failed = FailedLine(run.output);
      if (failed <= 0 || static_cast<size_t>(failed) > at.size() || at[static_cast<size_t>(failed) - 1].first >= blocks.size()) {
        first_block = next_block;
        first_action = next_action;
        continue;
      }
      const auto [block, action] = at[static_cast<size_t>(failed) - 1];
      const std::string reason = run.output.substr(run.output.rfind("tqdxhost sheet: "));
      if (action < 0 || static_cast<size_t>(action) >= blocks[block].actions.size()) {
        notes_.push_back(blocks[block].window->name + ": " + reason);
        first_block = block + 1;
        first_action = 0;
      } else {
        notes_.push_back(blocks[block].actions[static_cast<size_t>(action)].what + ": " + reason);
        first_block = block;
        first_action = static_cast<size_t>(action) + 1;
      }
    }
    return probed;
  }

  // The actions that use each control of the window: `all` every input of
  // its kind, else its first input only (buttons: none, their windows have
  // rounds of their own). On a page each action ends with "dismiss", which
  // closes a window or box the action opened and does nothing else there.
  std::vector<Action> Actions(const Window& window, bool all) {
    std::vector<Action> actions;
    const bool page = window.depth == 0;
    const std::string after = page ? "dismiss\n" : "";
    for (const ShownControl& control : window.shown.controls) {
      if (!Usable(control)) continue;
      if (!page && (control.id == IDOK || control.id == IDCANCEL)) continue;
      used_controls_.insert(window.name + "/" + std::to_string(control.id));
      const std::string id = std::to_string(control.id);
      const std::string what = control.kind + " " + id + " of " + window.name;
      auto add = [&](const std::string& steps, const std::string& input, bool probe = false) {
        actions.push_back(Action{steps + (probe ? "" : after), probe, what + " (" + input + ")"});
      };
      if (control.kind == "combo" || control.kind == "list" || control.kind == "tab") {
        const size_t count = control.entries.size();
        if (count == 0) continue;
        if (all) {
          for (size_t i = 0; i < count; ++i) add("select " + id + " " + std::to_string(i) + "\n", "entry " + std::to_string(i));
        } else {
          add("select " + id + " " + std::to_string(count > 1 ? 1 : 0) + "\n", "an entry");
        }
      } else if (control.kind == "check") {
        add("click " + id + "\n", "the other state");
        if (all) add("click " + id + "\n", "back");
      } else if (control.kind == "radio") {
        if (all || !control.ticked) add("click " + id + "\n", "chosen");
      } else if (control.kind == "edit") {
        const std::string typical = TypicalValue(control.text);
        add(EditSteps(control.id, typical) + (page ? "key Tab\n" : ""), "a typical value");
        if (all) {
          const bool number = IsNumber(control.text);
          add(EditSteps(control.id, "") + (page ? "key Tab\n" : ""), "empty");
          add(EditSteps(control.id, std::string(kOverlongChars, number ? '9' : 'W')) + (page ? "key Tab\n" : ""),
              "past its limit");
          add(EditSteps(control.id, kCjkText) + (page ? "key Tab\n" : ""), "outside the code page");
          if (number) add(EditSteps(control.id, "12.5") + (page ? "key Tab\n" : ""), "a decimal");
        }
      } else if (control.kind == "trackbar" || control.kind == "listview" || control.kind == "tree") {
        add("click " + id + "\nkey Home\nkey End\n", "both ends");
      } else if (control.kind == "scrollbar") {
        // A spin beside an edit takes no focus, so keys would reach
        // another control: each arrow is pressed instead.
        add("scroll " + id + " -1\nscroll " + id + " 1\n", "the arrow at each end");
      } else if (control.kind == "push" && all) {
        // What the button opens is read, then closed; on a dialog the
        // second "dismiss" closes the dialog itself (or, when the button
        // opened nothing, does nothing on the sheet).
        std::string close = "dismiss\n";
        for (int level = 0; level < window.depth; ++level) close += "dismiss\n";
        add("click " + id + "\ntexts\n" + close, "pressed", true);
        actions.back().what = window.name + " button " + id;
      }
    }
    return actions;
  }

  // The window a probe found, when it is a new window of the driver's.
  void Discovered(const Window& parent, const Action& action, const ShownWindow& shown, std::vector<Window>& found) {
    if (shown.caption == parent.shown.caption || shown.caption == SheetCaption()) return;
    if (IsMessageBox(shown)) return;  // checked by its recorded text
    if (const ForeignWindow* foreign = Foreign(shown)) {
      notes_.push_back(action.what + " opens " + foreign->what + ", not explored: " + foreign->reason);
      return;
    }
    std::string key = shown.caption;
    for (const ShownControl& control : shown.controls) key += "," + std::to_string(control.id);
    if (!seen_windows_.insert(key).second) return;
    Window window;
    window.name = "dialog \"" + shown.caption + "\" (" + action.what + ")";
    const size_t click = action.steps.find("\ntexts\n");
    window.path = parent.path + action.steps.substr(0, click + 1);
    window.depth = parent.depth + 1;
    window.shown = shown;
    found.push_back(window);
  }

  static constexpr int kMaxRunsPerRound = 60;
  // The most lines of actions in one run: the document sheet's pages take
  // about a second of CPU per ten steps under the sanitizers (every change
  // refreshes and repaints the page).
  static constexpr int kMaxLines = 240;
  // A run that takes longer hangs (a run of kMaxLines takes about a minute
  // of CPU under the sanitizers, several on a busy machine).
  static constexpr int kRunSeconds = 900;
  static constexpr int kMaxDepth = 3;

  bool document_ = true;
  MachineFiles files_;
  rusage start_usage_{};
  int runs_ = 0;
  std::vector<Window> windows_;
  std::set<std::string> used_controls_;
  std::set<std::string> seen_windows_;
  std::set<std::string> reported_;
  std::vector<std::string> notes_;
};

TEST_P(SheetAcceptanceRuns, EveryWindowAndControlOfTheSheetIsUsedAndClosedWithCancelAndWithOk) {
  // The sheet's pages, read each by its tab.
  const ProgramRun first = RunScript("texts\ncancel\n", false);
  std::vector<ShownWindow> shown = ShownWindows(first.output);
  ASSERT_EQ(shown.size(), 1u) << first.output;
  ASSERT_NE(shown[0].Find(12320), nullptr) << first.output;
  const std::vector<std::string> tabs = shown[0].Find(12320)->entries;
  ASSERT_FALSE(tabs.empty()) << first.output;
  std::string read;
  for (size_t i = 0; i < tabs.size(); ++i) read += "select 12320 " + std::to_string(i) + "\ntexts\n";
  const ProgramRun pages = RunScript(read + "cancel\n", false);
  shown = ShownWindows(pages.output);
  ASSERT_EQ(shown.size(), tabs.size()) << pages.output;
  windows_.reserve(512);  // the blocks point at the windows
  for (size_t i = 0; i < shown.size(); ++i) {
    Window page;
    page.name = "page \"" + tabs[i] + "\"";
    page.path = "select 12320 " + std::to_string(i) + "\n";
    page.shown = shown[i];
    windows_.push_back(page);
  }

  // Round by round, every window of the last depth with every input of
  // each control, then Cancel; what its buttons open is the next depth.
  size_t depth_begin = 0;
  for (int depth = 0; depth <= kMaxDepth && depth_begin < windows_.size(); ++depth) {
    const size_t depth_end = windows_.size();
    std::vector<Block> blocks;
    std::string close;
    for (int level = 0; level < depth; ++level) close += "dismiss\n";
    for (size_t w = depth_begin; w < depth_end; ++w) {
      std::vector<Action> actions = Actions(windows_[w], true);
      // On a dialog a button's probe closes the dialog: each probe is a
      // block of its own that opens the dialog again.
      std::vector<Action> inputs, probes;
      for (Action& action : actions) (action.probe && depth > 0 ? probes : inputs).push_back(std::move(action));
      blocks.push_back(Block{&windows_[w], std::move(inputs), close});
      for (Action& probe : probes) blocks.push_back(Block{&windows_[w], {std::move(probe)}, ""});
    }
    const auto probed = RunBlocks(blocks, "cancel\n", false);
    std::vector<Window> found;
    for (const auto& [action, window] : probed) {
      for (const Block& block : blocks) {
        for (const Action& each : block.actions) {
          if (&each == action) Discovered(*block.window, *action, window, found);
        }
      }
    }
    if (depth == kMaxDepth && !found.empty()) ADD_FAILURE() << "dialogs deeper than " << kMaxDepth << " are not used";
    depth_begin = depth_end;
    for (Window& window : found) windows_.push_back(std::move(window));
  }

  // Every window again with the first input of each control, each dialog
  // closed with OK (its parents too), then OK of the sheet.
  std::vector<Block> blocks;
  for (const Window& window : windows_) {
    std::string close;
    const bool has_ok = window.shown.Find(IDOK) != nullptr;
    for (int level = 0; level < window.depth; ++level) close += level == 0 && !has_ok ? "dismiss\n" : "ok\n";
    blocks.push_back(Block{&window, Actions(window, false), close});
  }
  RunBlocks(blocks, "ok\n", true);
}

std::string CaseName(const ::testing::TestParamInfo<SheetCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Models, SheetAcceptanceRuns, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace tqdx::test
