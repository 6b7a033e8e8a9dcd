// Peer actions for driver installs: a second process that installs a
// printer driver of the machine root, as an installer does while the
// driver is in use elsewhere.
#include <cstdlib>
#include <string>

#include "peer.h"
#include "platform/spooler/spooler.h"

namespace {

// spooler-add-driver <driver> <data-file> [version]: installs (or installs
// again) the driver with the data file given, files of the test package
// otherwise; 0 when the spooler took it.
int AddDriver(const std::vector<std::string>& args) {
  if (args.size() != 2 && args.size() != 3) return 100;
  std::u16string name = tqdx::peer::Wide(args[0]);
  std::u16string data = tqdx::peer::Wide(args[1]);
  std::u16string environment = u"Windows x64";
  std::u16string driver_path = u"tqdxgr.dll";
  std::u16string config = u"tqdxui.dll";
  DRIVER_INFO_2W info{};
  info.cVersion = args.size() == 3 ? static_cast<DWORD>(std::strtoul(args[2].c_str(), nullptr, 10)) : 3;
  info.pName = name.data();
  info.pEnvironment = environment.data();
  info.pDriverPath = driver_path.data();
  info.pDataFile = data.data();
  info.pConfigFile = config.data();
  return AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&info)) ? 0 : 1;
}

[[maybe_unused]] const bool g_add_driver = tqdx::peer::RegisterAction("spooler-add-driver", AddDriver);

}  // namespace
