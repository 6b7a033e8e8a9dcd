// Resource modules are outside input: checking one never crashes or reads
// past the file, a refusal always says why, and the resources of a module
// that is accepted are served (strings, menus, bitmaps, dialogs) without a
// crash or a leak. The driver loads such modules by names that printer
// data and the model give: the help-name module's localized strings, and
// the pictures and strings of the context's language and neutral modules;
// any bytes in those files are served the same way, and every module an
// input loaded is unloaded before the next.
//
// The first input byte picks the door: the module read directly (0), the
// module printer data "HelpFileName" names (1), the context's language
// module (2) or its neutral module (3); the rest is the module's bytes. A
// machine root with an installed printer and a context of it is made once,
// on the first input that needs it.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "code64/common/core/context_cache.h"
#include "code64/common/core/driver_context.h"
#include "code64/common/core/paths.h"
#include "code64/common/core/resource_modules.h"
#include "code64/common/core/resource_strings.h"
#include "code64/ui64/sheet/pictures.h"
#include "code64/ui64/sheet/string_table.h"
#include "machine_root_files.h"
#include "model_printer.h"
#include "platform/base/machine_root.h"
#include "platform/gdi/gdi32.h"
#include "platform/user/resource_modules.h"
#include "platform/user/user.h"
#include "platform/win32.h"

namespace {

enum Door : uint8_t { kDirect, kHelpNameModule, kLanguageModule, kNeutralModule, kDoors };

using tqdx::fuzz::HostPath;

// The printer, its context and the host paths of the three module files.
struct Machine {
  HANDLE printer = nullptr;
  DriverContext* context = nullptr;
  std::string help_module;
  std::string language_module;
  std::string neutral_module;
  Machine() {
    InitDriverLocks();
    printer = tqdx::testkit::InstallModelPrinterInTemporaryRoot("tqdx-resource-module-fuzz-", u"Fuzz Printer");
    if (printer == nullptr) std::abort();
    // The help-name module is the help file's name with "dll".
    char16_t help[] = u"FUZZHELP.CHM";
    char16_t value[] = u"HelpFileName";
    if (SetPrinterDataW(printer, value, REG_SZ, reinterpret_cast<BYTE*>(help), sizeof help) != ERROR_SUCCESS)
      std::abort();
    WCHAR path[MAX_PATH] = {};
    if (!BuildHelpNameModulePath(printer, path, MAX_PATH)) std::abort();
    help_module = HostPath(path);
    context = CreateDriverContext(printer, printer, nullptr, kContextDescriptionAndDevmode, kModeEntryPoint, 0,
                                  nullptr);
    if (context == nullptr) std::abort();
    language_module = HostPath(GetResourceDllPath(context));
    neutral_module = HostPath(GetNeutralResourceDllPath(context));
    FreeResourceModules(context);
  }
};

Machine& TheMachine() {
  static Machine machine;
  return machine;
}

// Strings and pictures the driver reads from its two modules.
constexpr UINT kStringIds[] = {kMetricUnitNameId, kInchUnitNameId, 15000, 15001, 15002};
constexpr uint16_t kLanguageBitmaps[] = {220, 221, 222, 6001, 6193};
constexpr uint16_t kNeutralBitmaps[] = {6229, 7101, 8000, 6801};

void ServeDriverModule(const uint8_t* data, size_t size, Door door) {
  Machine& machine = TheMachine();
  if (door == kHelpNameModule) {
    tqdx::fuzz::WriteWholeFile(machine.help_module, data, size);
    LoadLocalizedStringTable(machine.printer);
    return;
  }
  DriverContext* context = machine.context;
  tqdx::fuzz::WriteWholeFile(door == kLanguageModule ? machine.language_module : machine.neutral_module, data,
                             size);
  if (door == kLanguageModule) {
    for (UINT id : kStringIds) {
      WCHAR text[64];
      LoadResourceString(context, id, text, 64, 0);
    }
  }
  for (uint16_t id : door == kLanguageModule ? std::span<const uint16_t>(kLanguageBitmaps)
                                             : std::span<const uint16_t>(kNeutralBitmaps)) {
    PackedDib dib;
    FindBitmapResource(context, id, &dib);
    if (HBITMAP bitmap = LoadResourceBitmap(context, id)) DeleteObject(bitmap);
  }
  FreeResourceModules(context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Door door = static_cast<Door>(data[0] % kDoors);
  ++data;
  --size;
  if (door != kDirect) {
    ServeDriverModule(data, size, door);
    return 0;
  }
  const std::span<const BYTE> bytes(data, size);
  std::vector<standin::ui::ResourceModuleEntry> entries;
  std::string reason;
  if (!standin::ui::ParseResourceModule(bytes, &entries, &reason)) {
    if (reason.empty() || !entries.empty()) std::abort();
    return 0;
  }
  // A handle of the fuzzer's own for the table, as the loader uses a module's.
  static int anchor = 0;
  auto* const module = reinterpret_cast<HMODULE>(&anchor);
  static HWND const host = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                           nullptr);
  for (const auto& entry : entries) {
    const LPCWSTR name = entry.name.empty() ? MAKEINTRESOURCEW(entry.ordinal) : entry.name.c_str();
    if (!standin::AddResource(module, MAKEINTRESOURCEW(entry.type), name, entry.data, entry.language)) std::abort();
  }
  for (const auto& entry : entries) {
    if (!entry.name.empty()) continue;
    const LPCWSTR name = MAKEINTRESOURCEW(entry.ordinal);
    switch (entry.type) {
      case 6: {
        char16_t text[8];
        for (UINT id = (entry.ordinal - 1u) * 16; id < entry.ordinal * 16u; ++id) {
          if (LoadStringW(module, id, text, 8) > 7) std::abort();
        }
        break;
      }
      case 4:
        if (HMENU menu = LoadMenuW(module, name)) DestroyMenu(menu);
        break;
      case 2:
        if (HBITMAP bitmap = LoadBitmapW(module, name)) DeleteObject(bitmap);
        break;
      case 5:
        if (HWND window = CreateDialogParamW(module, name, host, nullptr, 0)) DestroyWindow(window);
        break;
      default:
        break;
    }
  }
  standin::RemoveResources(module);
  standin::ui::DispatchPending();
  return 0;
}
