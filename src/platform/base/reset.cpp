#include "platform/base/reset.h"

#include <mutex>
#include <vector>

namespace standin {
namespace {

std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}

std::vector<ResetHook>& Hooks() {
  static auto* hooks = new std::vector<ResetHook>();
  return *hooks;
}

}  // namespace

bool RegisterResetHook(ResetHook hook) {
  std::lock_guard lock(HookMutex());
  Hooks().push_back(hook);
  return true;
}

void ResetPlatformState() {
  std::vector<ResetHook> hooks;
  {
    std::lock_guard lock(HookMutex());
    hooks = Hooks();
  }
  for (ResetHook hook : hooks) hook();
}

}  // namespace standin
