// Set-up steps run once per machine state: the machine root a step left is
// kept, and the same step from the same state in a later test of the
// process gets a copy of it instead of a second run (see program_run.h).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../platform/program_run.h"
#include "platform/base/machine_root.h"
#include "platform/kernel/machine_copy.h"

namespace tqdx::test {
namespace {

// The share marks of open files belong to no machine state.
constexpr const char* kShareMarks = "objects/share";

// The folder where tests write their input files (scripts, inis): those
// are told apart by their bytes, as each test writes them anew.
constexpr const char* kDocuments = "documents";

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the machine root holds, as far as a step can see it: every entry's
// path and kind, each file's mode, size and modification time (an empty
// file's time says nothing of it; a test's input file is told by its
// bytes), each link's target.
void DescribeFolder(const std::string& folder, const std::string& relative, bool inputs, std::string& description) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const std::string below = relative.empty() ? name : relative + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    description += below;
    if (S_ISDIR(st.st_mode)) {
      description += "/\n";
      if (below != kShareMarks) DescribeFolder(path, below, inputs || below == kDocuments, description);
      continue;
    }
    description += ' ' + std::to_string(st.st_mode) + ' ' + std::to_string(st.st_size);
    if (S_ISLNK(st.st_mode)) {
      std::error_code ignored;
      description += " -> " + std::filesystem::read_symlink(path, ignored).string();
    } else if (inputs && S_ISREG(st.st_mode)) {
      description += ' ' + std::to_string(std::hash<std::string>{}(FileBytes(path)));
    } else if (st.st_size > 0) {
      description += ' ' + std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
    }
    description += '\n';
  }
}

struct KeptStep {
  std::string root;  // the machine root the step left
  ProgramRun run;
};

class KeptSteps {
 public:
  ~KeptSteps() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  const KeptStep* Find(const std::string& key) const {
    const auto found = steps_.find(key);
    return found == steps_.end() ? nullptr : &found->second;
  }

  void Keep(const std::string& key, const std::string& root, const ProgramRun& run) {
    if (folder_.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "tqdx-setups-XXXXXX").string();
      if (mkdtemp(pattern.data()) == nullptr) return;
      folder_ = pattern;
    }
    const std::string copy = folder_ + "/" + std::to_string(steps_.size());
    if (!standin::CopyMachineRoot(root, copy)) {
      std::error_code ignored;
      std::filesystem::remove_all(copy, ignored);
      return;
    }
    steps_.emplace(key, KeptStep{copy, run});
  }

 private:
  std::string folder_;
  std::map<std::string, KeptStep> steps_;
};

KeptSteps& Kept() {
  static KeptSteps steps;
  return steps;
}

// A step's answer may name the machine root it ran in: kept with a marker
// in its place, it names the root of the test that takes the copy.
constexpr std::string_view kRootMarker = "\x01root\x01";

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool CopiesAllowed() {
  const char* setting = std::getenv("TQDX_SETUP_COPIES");
  return setting == nullptr || std::string(setting) != "0";
}

// Empties the machine root and fills it with the kept root's copy.
bool TakeKeptRoot(const std::string& kept, const std::string& root) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    std::filesystem::remove_all(entry.path(), error);
    if (error) return false;
  }
  return !error && standin::CopyMachineRoot(kept, root);
}

}  // namespace

ProgramRun RunSetUpStep(const std::string& program, const std::string& arguments) {
  const std::string root = standin::MachineRoot();
  if (!CopiesAllowed()) return RunProgram(program, arguments);
  // Arguments that name the test's files name them below its root.
  std::string key = program + '\n' + Replaced(arguments, root, kRootMarker) + '\n';
  DescribeFolder(root, "", false, key);
  if (const KeptStep* kept = Kept().Find(key)) {
    if (!TakeKeptRoot(kept->root, root)) return ProgramRun{-1, "the kept machine root could not be copied\n"};
    Tally("setups", 1);
    return ProgramRun{kept->run.exit_code, Replaced(kept->run.output, kRootMarker, root)};
  }
  ProgramRun run = RunProgram(program, arguments);
  if (run.exit_code == 0) Kept().Keep(key, root, ProgramRun{run.exit_code, Replaced(run.output, root, kRootMarker)});
  return run;
}

}  // namespace tqdx::test
