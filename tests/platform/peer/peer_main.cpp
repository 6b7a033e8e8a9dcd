#include <cstdio>
#include <map>
#include <string>

#include "peer.h"
#include "platform/base/machine_root.h"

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
