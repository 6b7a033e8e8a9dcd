// Stand-in of the HTML Help control "hhctrl.ocx". Its entry point, exported
// by ordinal 15, shows nothing: it counts the call in HKLM
// "SOFTWARE\TQDX StandIn\hhctrl" "Calls", records the command in
// "LastCommand" and answers the window it was given, as the control answers
// the help window it opened.
#include "platform/kernel/modules.h"
#include "standin_config.h"

namespace {
constexpr char16_t kModule[] = u"hhctrl";
}

extern "C" {
// Declared first so that the constant table gets external C linkage.
__attribute__((visibility("default"))) extern const StandInOrdinal StandInOrdinals[];
}

STANDIN_EXPORT HWND HtmlHelpW(HWND window, const WCHAR* /*file*/, UINT command, DWORD_PTR /*data*/) {
  standin_config::CountCall(kModule, u"Calls");
  DWORD recorded = command;
  standin_config::WriteValue(kModule, u"LastCommand", REG_DWORD, &recorded, sizeof(recorded));
  return window;
}

const StandInOrdinal StandInOrdinals[] = {
    {15, "HtmlHelpW"},
    {0, nullptr},
};
