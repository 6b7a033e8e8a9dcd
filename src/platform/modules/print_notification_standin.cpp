// Stand-in of the print-notification component "ZXPNInf.dll" that the driver
// loads from the system directory. It answers which job notifications a
// printer supports and which are on, as configured under
// HKLM "SOFTWARE\TQDX StandIn\ZXPNInf":
//   "CapabilityStatus" (REG_DWORD, default 0): result of the capability call
//   "Capabilities"     (REG_DWORD, default 3): bit 0 job complete, bit 1 job error
//   "ValueStatus"      (REG_DWORD, default 0): result of the value call
//   "Values"           (REG_DWORD, default 0): the notifications that are on
// 0 is success. Each call records the printer name it was given in
// "LastPrinter" (REG_SZ) and counts itself in "CapabilityCalls" /
// "ValueCalls".
#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "standin_config.h"

namespace {

constexpr char16_t kModule[] = u"ZXPNInf";
constexpr size_t kMaxNameBytes = 260;

// Records the 8-bit printer name (at most 260 bytes are looked at).
void RecordPrinter(const char* name) {
  if (name == nullptr) return;
  size_t length = strnlen(name, kMaxNameBytes);
  std::u16string wide(length + 1, u'\0');
  int converted = length == 0 ? 0
                              : MultiByteToWideChar(CP_ACP, 0, name, static_cast<int>(length), wide.data(),
                                                    static_cast<int>(length));
  wide.resize(converted > 0 ? static_cast<size_t>(converted) : 0);
  wide.push_back(u'\0');
  standin_config::WriteValue(kModule, u"LastPrinter", REG_SZ, wide.data(),
                             static_cast<DWORD>(wide.size() * sizeof(char16_t)));
}

}  // namespace

STANDIN_EXPORT DWORD ZXGetPrintNotificationCapability(const char* printer_name, DWORD* capabilities) {
  standin_config::CountCall(kModule, u"CapabilityCalls");
  RecordPrinter(printer_name);
  if (printer_name == nullptr || capabilities == nullptr) return ERROR_INVALID_PARAMETER;
  DWORD status = standin_config::ReadDword(kModule, u"CapabilityStatus", 0);
  if (status == 0) *capabilities = standin_config::ReadDword(kModule, u"Capabilities", 3);
  return status;
}

STANDIN_EXPORT DWORD ZXGetPrintNotificationValue(const char* printer_name, DWORD* values) {
  standin_config::CountCall(kModule, u"ValueCalls");
  RecordPrinter(printer_name);
  if (printer_name == nullptr || values == nullptr) return ERROR_INVALID_PARAMETER;
  DWORD status = standin_config::ReadDword(kModule, u"ValueStatus", 0);
  if (status == 0) *values = standin_config::ReadDword(kModule, u"Values", 0);
  return status;
}
