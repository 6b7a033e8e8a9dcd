// The device command of the host and the report of a device query.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace tqdx::host {

// "device NAME --script FILE": the printer's scripted device.
int RunDevice(const std::vector<std::string>& words);

// What a device query left: the state that records it (printer data and
// the state file) and what the manager was asked.
void ShowDeviceQueryOutcome(const std::string& printer_name, HANDLE printer);

}  // namespace tqdx::host
