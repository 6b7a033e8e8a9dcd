// The remote-server command of the host and the remote-configuration state
// that show reports for a printer.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace tqdx::host {

// "remote-server --script FILE": the configuration server that the
// remote-configuration DLLs of the package reach, and the machine switched
// to a terminal server with remote configuration on.
int RunRemoteServer(const std::vector<std::string>& words);

// The machine's switches and the printer's state values: printer data
// "NubrexConnection" and "NubrexIni", and "NubrexFlg" of the downloaded
// settings-ini copy.
void ShowRemoteConfigState(HANDLE printer);

}  // namespace tqdx::host
