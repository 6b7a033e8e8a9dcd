// Peer actions on the stored lists of the settings ini, through the
// settings library.

#include <string>
#include <vector>

#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "code64/common/devmode/devmode_layout.h"
#include "code64/common/core/devmode_sizes.h"
#include "code64/common/core/devmode_history.h"
#include "code64/common/store/printer_font_lists.h"
#include "code64/common/store/quality_sets.h"
#include "code64/common/rules/rule_evaluation.h"
#include "peer.h"
#include "platform/win32.h"

namespace tqdx::peer {
namespace {

// A context with the model's description and DEVMODE.
DriverContext* OpenSettingsContext(HANDLE printer) {
  return CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0, nullptr);
}

// settings-add-lists <printer> <n>: adds n quality sets and n stamps.
int AddLists(const std::vector<std::string>& args) {
  if (args.size() != 2) return 2;
  const std::u16string printer_name = Wide(args[0]);
  const int count = std::stoi(args[1]);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer_name.c_str()), &printer, nullptr)) return 3;
  DriverContext* context = OpenSettingsContext(printer);
  if (context == nullptr) return 4;
  int failures = 0;
  WCHAR root[MAX_PATH] = {};
  GetDataRootFolder(root, MAX_PATH, context);
  for (int i = 0; i < count; ++i) {
    const std::u16string path = std::u16string(root) + u"\\peer" + Wide(std::to_string(i)) + u".qsd";
    if (AddQualitySet(context, path.c_str(), u"Peer") < 0) ++failures;
    if (AddStamp(context) < 0) ++failures;
  }
  DestroyDriverContext(context, kReleaseFree);
  ClosePrinter(printer);
  return failures == 0 ? 0 : 5;
}

// font-table-churn <printer> <peer> <n>: n times writes a substitution
// table whose pairs all name this peer and round (1 to 4 pairs), then reads
// the stored table back; every table read must be one writer's whole table.
int ChurnFontTable(const std::vector<std::string>& args) {
  if (args.size() != 3) return 2;
  const std::u16string printer_name = Wide(args[0]);
  const std::string peer = args[1];
  const int rounds = std::stoi(args[2]);
  // Printer data is written: an administrator's handle.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer_name.c_str()), &printer, &defaults)) return 3;
  DriverContext* context = OpenSettingsContext(printer);
  if (context == nullptr) return 4;
  int result = 0;
  for (int round = 0; round < rounds && result == 0; ++round) {
    const int16_t pairs = static_cast<int16_t>(1 + round % 4);
    auto* table = static_cast<FontTableRecord*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(FontTableRecord) * static_cast<size_t>(pairs)));
    if (table == nullptr) return 4;
    const std::u16string tag = Wide(peer + "-" + std::to_string(round));
    for (int16_t i = 0; i < pairs; ++i) {
      tag.copy(table[i].face_name, 31);
      const std::u16string device = tag + u"/" + Wide(std::to_string(pairs));
      device.copy(table[i].device_name, 31);
    }
    SetContextFontList(context, FontListKind::kSubstitution, pairs, table);
    if (!WriteFontTableGroup(printer, context, 0)) result = 5;
    if (!LoadFontTableGroup(printer, context)) result = 6;
    int32_t count = 0;
    const auto* read = reinterpret_cast<const FontTableRecord*>(
        GetContextFontList(context, FontListKind::kSubstitution, &count));
    if (read == nullptr || count < 1 || count > 4) {
      result = 7;
      break;
    }
    // The device name carries the writer's pair count: the table read has
    // that many pairs, all of one writer and round.
    const std::u16string first_face(read[0].face_name);
    const std::u16string expected_device = first_face + u"/" + Wide(std::to_string(count));
    for (int32_t i = 0; i < count; ++i) {
      if (std::u16string(read[i].face_name) != first_face || std::u16string(read[i].device_name) != expected_device)
        result = 8;
    }
  }
  DestroyDriverContext(context, kReleaseFree);
  ClosePrinter(printer);
  return result;
}

const bool registered = RegisterAction("settings-add-lists", AddLists) &&
                        RegisterAction("font-table-churn", ChurnFontTable);

}  // namespace
}  // namespace tqdx::peer

