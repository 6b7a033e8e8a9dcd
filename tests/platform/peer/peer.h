// The peer program plays a second process in cross-process tests. Each
// action is registered by a source file of this folder and answers with its
// exit code.
#pragma once

#include <string>
#include <vector>

namespace tqdx::peer {

using Action = int (*)(const std::vector<std::string>& args);

bool RegisterAction(const char* name, Action action);

// Helpers the actions share: a UTF-8 argument as UTF-16, a signal file
// written for the test, and a wait (up to the seconds given) for the test's
// signal file.
std::u16string Wide(const std::string& text);
void Touch(const std::string& path);
bool WaitForFile(const std::string& path, int seconds);

}  // namespace tqdx::peer
