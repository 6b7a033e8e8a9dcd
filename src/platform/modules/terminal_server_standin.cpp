// Stand-in of the terminal-server test DLL "QV00C150.dll" of the driver
// directory. Its one export answers 1 in a shared (terminal-server)
// environment; the answer is HKLM "SOFTWARE\TQDX StandIn\QV00C150" "Answer"
// (REG_DWORD, default 0). Each call is counted in "Calls".
#include "standin_config.h"

namespace {
constexpr char16_t kModule[] = u"QV00C150";
}

// The export's name begins with an underscore and a capital, which C++
// reserves; the symbol gets it through an assembler label.
STANDIN_EXPORT int IsTerminalServerEnvironment() __asm__("_IsTSE_WMICOM_TQDX_Printer_Driver");

int IsTerminalServerEnvironment() {
  standin_config::CountCall(kModule, u"Calls");
  return static_cast<int>(standin_config::ReadDword(kModule, u"Answer", 0));
}
