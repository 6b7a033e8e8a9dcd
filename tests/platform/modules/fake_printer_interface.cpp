// A printer-interface DLL for the host's tests: it records the spooler's
// installation calls (the printer events, the driver default DEVMODE, the
// upgrade) one line each in the file that TQDX_FAKE_UI_LOG names, and
// answers as TQDX_FAKE_UI_ANSWER asks:
//   (unset)      every call succeeds; the default DEVMODE is 220 + 1016
//                bytes with 5 copies
//   refuse       every call answers FALSE with ERROR_ACCESS_DENIED
//   oversize     the default DEVMODE claims more bytes than it was given
//   drop-client  the events revert to the spooler and do not go back to
//                the client
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/printer_interface.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr LONG kDefaultSize = 220 + 1016;

std::string Answer() {
  const char* answer = std::getenv("TQDX_FAKE_UI_ANSWER");
  return answer != nullptr ? answer : "";
}

void Log(const std::string& line) {
  const char* path = std::getenv("TQDX_FAKE_UI_LOG");
  if (path == nullptr || *path == 0) return;
  std::ofstream(path, std::ios::app) << line << '\n';
}

std::string Name(const char16_t* text) { return standin::Utf16ToUtf8(standin::WideView(text)); }

BOOL Refused() {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

}  // namespace

FAKE_EXPORT BOOL DrvPrinterEvent(LPWSTR printer_name, int event, DWORD /*flags*/, LPARAM /*lparam*/) {
  const std::u16string client = standin::ImpersonatedUser();
  Log("event " + std::to_string(event) + " " + Name(printer_name) + " client=" +
      (client.empty() ? std::string("-") : standin::Utf16ToUtf8(client)));
  if (Answer() == "refuse") return Refused();
  if (Answer() == "drop-client") {
    HANDLE token = RevertToPrinterSelf();
    if (token != nullptr) CloseHandle(token);
  }
  return TRUE;
}

FAKE_EXPORT BOOL DrvConvertDevMode(LPWSTR printer_name, DEVMODEW* /*in*/, DEVMODEW* out, LONG* size, DWORD mode) {
  Log("convert " + std::to_string(mode) + " " + Name(printer_name) + " size=" +
      std::to_string(size != nullptr ? *size : -1) + " out=" + (out != nullptr ? "1" : "0"));
  if (Answer() == "refuse") return Refused();
  if (size == nullptr || mode != CDM_DRIVER_DEFAULT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (out == nullptr || *size < kDefaultSize) {
    *size = kDefaultSize;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memset(out, 0, static_cast<size_t>(kDefaultSize));
  const std::u16string device = std::u16string(standin::WideView(printer_name)).substr(0, CCHDEVICENAME - 1);
  std::memcpy(out->dmDeviceName, device.data(), device.size() * sizeof(char16_t));
  out->dmSpecVersion = 0x0401;
  out->dmSize = 220;
  out->dmDriverExtra = Answer() == "oversize" ? 2000 : 1016;
  out->dmFields = DM_COPIES;
  out->dmCopies = 5;
  *size = kDefaultSize;
  return TRUE;
}

FAKE_EXPORT BOOL DrvUpgradePrinter(DWORD level, LPBYTE info) {
  const auto* upgrade = reinterpret_cast<const DRIVER_UPGRADE_INFO_1*>(info);
  Log("upgrade " + std::to_string(level) + " " + (upgrade != nullptr ? Name(upgrade->pPrinterName) : "-") + " " +
      (upgrade != nullptr ? Name(upgrade->pOldDriverDirectory) : "-"));
  if (Answer() == "refuse") return Refused();
  return TRUE;
}
