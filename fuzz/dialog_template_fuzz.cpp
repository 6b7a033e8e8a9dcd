// Dialog templates come from resource files, where anything may have been
// written: reading never crashes or reads past the template, and a template
// that reads is turned into a dialog and its controls, then destroyed,
// without a crash or a leak.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/user/dialog_template.h"
#include "platform/user/user.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const BYTE> bytes(data, size);
  standin::ui::DialogTemplate dialog;
  std::string reason;
  const bool read = standin::ui::ParseDialogTemplate(bytes, &dialog, &reason);
  if (!read && reason.empty()) std::abort();
  if (read) {
    // Pages are child dialogs: they get a top-level window to live in.
    static HWND const host = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                                             nullptr, nullptr);
    standin::AddResource(nullptr, RT_DIALOG, MAKEINTRESOURCEW(1), bytes);
    HWND window = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(1), host, nullptr, 0);
    if (window != nullptr && !DestroyWindow(window)) std::abort();
    standin::RemoveResources(nullptr);
    standin::ui::DispatchPending();
  }
  return 0;
}
