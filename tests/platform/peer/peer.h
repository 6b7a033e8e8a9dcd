// The peer program plays a second process in cross-process tests. Each
// action is registered by a source file of this folder and answers with its
// exit code.
#pragma once

#include <string>
#include <vector>

namespace tqdx::peer {

using Action = int (*)(const std::vector<std::string>& args);

bool RegisterAction(const char* name, Action action);

}  // namespace tqdx::peer
