// Resource modules are outside input: checking one never crashes or reads
// past the file, a refusal always says why, and the resources of a module
// that is accepted are served (strings, menus, bitmaps, dialogs) without a
// crash or a leak.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/gdi32.h"
#include "platform/user/resource_modules.h"
#include "platform/user/user.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
