// Peer actions on the preset list of the settings ini, through the
// settings library.

#include <deque>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/item_access.h"
#include "code64/common/store/presets.h"
#include "item_numbers.h"
#include "peer.h"
#include "platform/win32.h"

namespace tqdx::peer {
namespace {

// presets-churn <printer> <peer> <rounds> <kept>: each round saves a new
// preset named "<peer>-<round>" whose file holds peer * 100 + round copies;
// once the peer has more than <kept> presets it deletes its oldest, found
// by name under the driver mutex. Exit 0 when every step succeeded.
int ChurnPresets(const std::vector<std::string>& args) {
  if (args.size() != 4) return 2;
  const std::u16string printer_name = Wide(args[0]);
  const int peer = std::stoi(args[1]);
  const int rounds = std::stoi(args[2]);
  const size_t kept = static_cast<size_t>(std::stoi(args[3]));
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer_name.c_str()), &printer, nullptr)) return 3;
  DriverContext* context =
      CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
  if (context == nullptr) return 4;
  ItemDescriptor* name_item = FindItem(context, items::wdmPresetName);
  int result = 0;
  std::deque<std::u16string> mine;
  for (int round = 0; round < rounds && result == 0; ++round) {
    const std::u16string name = Wide(std::to_string(peer) + "-" + std::to_string(round));
    SetItemText(context, name_item, name.c_str());
    SetItemValue(context, items::dmCopies, static_cast<ItemValue>(peer * 100 + round));
    if (AddPreset(context) < 0) {
      result = 5;
      break;
    }
    mine.push_back(name);
    if (mine.size() <= kept) continue;
    DriverMutexLock lock(context);
    const std::vector<PresetEntry> entries = ListPresets(context);
    int index = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].name == mine.front()) index = static_cast<int>(i);
    }
    if (index < 0 || DeletePreset(context, index) == 0) result = 6;
    mine.pop_front();
  }
  UpdatePresetSnapshot(context, nullptr, kSnapshotFreeAll);
  DestroyDriverContext(context, kReleaseFree);
  ClosePrinter(printer);
  return result;
}

const bool registered = RegisterAction("presets-churn", ChurnPresets);

}  // namespace
}  // namespace tqdx::peer
