#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <map>
#include <string>

#include "peer.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"

namespace tqdx::peer {
namespace {
std::map<std::string, Action>& Actions() {
  static std::map<std::string, Action> actions;
  return actions;
}
}  // namespace

bool RegisterAction(const char* name, Action action) {
  Actions()[name] = action;
  return true;
}

std::u16string Wide(const std::string& text) { return standin::Utf8ToUtf16(text); }

void Touch(const std::string& path) { std::ofstream(path) << "1"; }

bool WaitForFile(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace tqdx::peer

// Usage: tqdx_peer <action> [arguments...]; the machine root comes from the
// environment, as the test process set it.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tqdx_peer <action> [arguments]\n");
    return 100;
  }
  auto& actions = tqdx::peer::Actions();
  auto it = actions.find(argv[1]);
  if (it == actions.end()) {
    std::fprintf(stderr, "unknown action %s\n", argv[1]);
    return 101;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  return it->second(args);
}
