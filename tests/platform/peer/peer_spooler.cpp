// Peer actions for the spooler tests: a second process that writes and
// reads printer data of a printer of the machine root.
#include <cstdlib>
#include <string>

#include "peer.h"
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace {

HANDLE Open(const std::string& printer, ACCESS_MASK access) {
  std::u16string name = standin::Utf8ToUtf16(printer);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  HANDLE handle = nullptr;
  return OpenPrinterW(name.data(), &handle, &defaults) ? handle : nullptr;
}

// spooler-set-dwords <printer> <prefix> <count>: sets <prefix><i> = i for
// i in [0, count), each its own call.
int SetDwords(const std::vector<std::string>& args) {
  if (args.size() != 3) return 100;
  HANDLE printer = Open(args[0], PRINTER_ACCESS_ADMINISTER);
  if (printer == nullptr) return 101;
  const int count = std::atoi(args[2].c_str());
  int result = 0;
  for (int i = 0; i < count && result == 0; ++i) {
    std::u16string name = standin::Utf8ToUtf16(args[1] + std::to_string(i));
    DWORD value = static_cast<DWORD>(i);
    if (SetPrinterDataW(printer, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value) !=
        ERROR_SUCCESS) {
      result = 102;
    }
  }
  ClosePrinter(printer);
  return result;
}

// spooler-set-dword <printer> <name> <value>: sets one REG_DWORD value.
int SetDword(const std::vector<std::string>& args) {
  if (args.size() != 3) return 100;
  HANDLE printer = Open(args[0], PRINTER_ACCESS_ADMINISTER);
  if (printer == nullptr) return 101;
  std::u16string name = standin::Utf8ToUtf16(args[1]);
  DWORD value = static_cast<DWORD>(std::strtoul(args[2].c_str(), nullptr, 10));
  const DWORD error = SetPrinterDataW(printer, name.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&value), sizeof value);
  ClosePrinter(printer);
  return error == ERROR_SUCCESS ? 0 : 102;
}

// spooler-expect-dword <printer> <name> <value>: 0 when the printer data
// holds exactly that REG_DWORD, 1 when it differs, 2 when it is missing.
int ExpectDword(const std::vector<std::string>& args) {
  if (args.size() != 3) return 100;
  HANDLE printer = Open(args[0], PRINTER_ACCESS_USE);
  if (printer == nullptr) return 101;
  std::u16string name = standin::Utf8ToUtf16(args[1]);
  DWORD type = 0;
  DWORD value = 0;
  DWORD needed = 0;
  DWORD error = GetPrinterDataW(printer, name.data(), &type, reinterpret_cast<LPBYTE>(&value), sizeof value, &needed);
  ClosePrinter(printer);
  if (error == ERROR_FILE_NOT_FOUND) return 2;
  if (error != ERROR_SUCCESS) return 103;
  return type == REG_DWORD && needed == sizeof value && value == std::strtoul(args[2].c_str(), nullptr, 10) ? 0 : 1;
}

[[maybe_unused]] const bool g_set = tqdx::peer::RegisterAction("spooler-set-dwords", SetDwords);
[[maybe_unused]] const bool g_set_one = tqdx::peer::RegisterAction("spooler-set-dword", SetDword);
[[maybe_unused]] const bool g_expect = tqdx::peer::RegisterAction("spooler-expect-dword", ExpectDword);

}  // namespace
