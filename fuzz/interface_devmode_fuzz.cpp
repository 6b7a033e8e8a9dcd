// What the printer-interface DLL's exports take from outside besides the
// document properties: an application's DEVMODE with DeviceCapabilities,
// and the spooler's upgrade of a printer whose stored DEVMODE and
// printer data an older driver left. DrvDeviceCapabilities answers each
// index for any DEVMODE bytes, with the output exactly as large as the
// count the same call without an output gave, and never writes past it;
// DrvUpgradePrinter takes any stored DEVMODE, recorded help-file name and
// printer name without crashing, overflowing or leaking.
//
// Input: byte 0 picks the model printer (bit 0) and the entry point (bit
// 7). DeviceCapabilities: byte 1 is the index (a list of the answered ones
// and a few others), the rest the DEVMODE (none when empty). Upgrade:
// byte 1 picks the printer name (the model printer's, the text, none) and
// whether the stored DEVMODE comes from the input; bytes 2-3 give the
// length of the stored DEVMODE's bytes; the rest holds them, then the
// text (the help-file name the printer data records, and the printer name
// after its first NUL).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "code64/common/core/paths.h"
#include "fuzz_input.h"
#include "fuzz_printer.h"
#include "platform/base/machine_root.h"
#include "platform/spooler/printer_interface.h"
#include "platform/win32.h"

// The DLL's exports, linked from its own export file.
extern "C" {
DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR device_name, WORD capability, LPVOID output, DEVMODEW* devmode);
BOOL DrvUpgradePrinter(DWORD level, LPBYTE info);
BOOL DrvPrinterEvent(LPWSTR printer_name, int event, DWORD flags, LPARAM lparam);
}

namespace {

using tqdx::fuzz::kFuzzPrinterNames;
constexpr char16_t kHelpFileValue[] = u"HelpFileName";

struct Printer {
  HANDLE handle = nullptr;
  std::vector<uint8_t> stored_devmode;  // as installed
  std::vector<uint8_t> help_file;       // the recorded help-file name as installed (REG_SZ bytes)
  std::string settings_ini;             // host path
  std::string settings_ini_bytes;       // as installed
};

struct Machine {
  Printer printers[2];
};

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> StoredDevmode(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint8_t> info(needed);
  if (needed == 0 || !GetPrinterW(printer, 2, info.data(), needed, &needed)) return {};
  const auto* devmode = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
  if (devmode == nullptr) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(devmode);
  return {bytes, bytes + devmode->dmSize + devmode->dmDriverExtra};
}

bool StoreDevmode(HANDLE printer, std::vector<uint8_t>& devmode) {
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint8_t> info(needed);
  if (needed == 0 || !GetPrinterW(printer, 2, info.data(), needed, &needed)) return false;
  reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode =
      devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data());
  return SetPrinterW(printer, 2, info.data(), 0) != FALSE;
}

const Machine& SetUpMachine() {
  static Machine machine = [] {
    Machine made;
    const std::array<HANDLE, 2> handles = tqdx::fuzz::InstallFuzzPrinters("tqdx-interface-devmode-fuzz-");
    made.printers[0].handle = handles[0];
    made.printers[1].handle = handles[1];
    for (Printer& printer : made.printers) {
      // The printer as the spooler has it once installed: initialised,
      // with its stored DEVMODE and printer data.
      std::u16string name = printer.handle == made.printers[0].handle ? kFuzzPrinterNames[0] : kFuzzPrinterNames[1];
      if (!DrvPrinterEvent(name.data(), PRINTER_EVENT_INITIALIZE, 0, 0)) std::abort();
      printer.stored_devmode = StoredDevmode(printer.handle);
      DWORD type = 0;
      DWORD needed = 0;
      GetPrinterDataW(printer.handle, const_cast<char16_t*>(kHelpFileValue), &type, nullptr, 0, &needed);
      printer.help_file.resize(needed);
      if (needed != 0 && GetPrinterDataW(printer.handle, const_cast<char16_t*>(kHelpFileValue), &type,
                                         printer.help_file.data(), needed, &needed) != ERROR_SUCCESS)
        std::abort();
      WCHAR ini[MAX_PATH] = {};
      if (!BuildSettingsIniPath(ini, MAX_PATH, 0, printer.handle) ||
          !standin::MapWindowsPath(ini, printer.settings_ini))
        std::abort();
      printer.settings_ini_bytes = ReadHostFile(printer.settings_ini);
      // A first list of each printer leaves its compiled description in the
      // process's cache.
      WCHAR device_name[] = u"Fuzz Printer";
      DrvDeviceCapabilities(printer.handle, device_name, DC_PAPERS, nullptr, nullptr);
    }
    return made;
  }();
  return machine;
}

// The printer as installed again: what an upgrade changes is put back.
void Restore(const Printer& printer) {
  std::vector<uint8_t> devmode = printer.stored_devmode;
  StoreDevmode(printer.handle, devmode);
  if (printer.help_file.empty()) {
    DeletePrinterDataW(printer.handle, const_cast<char16_t*>(kHelpFileValue));
  } else {
    SetPrinterDataW(printer.handle, const_cast<char16_t*>(kHelpFileValue), REG_SZ,
                    const_cast<uint8_t*>(printer.help_file.data()), static_cast<DWORD>(printer.help_file.size()));
  }
  WriteHostFile(printer.settings_ini, printer.settings_ini_bytes);
}

// The indexes and the size of one entry of their lists (0: a single value
// the output is not written for).
struct Capability {
  WORD index;
  size_t entry_bytes;
};
constexpr Capability kCapabilities[] = {
    {DC_PAPERS, sizeof(WORD)},
    {DC_PAPERSIZE, sizeof(POINT)},
    {DC_BINS, sizeof(WORD)},
    {DC_BINNAMES, 24 * sizeof(WCHAR)},
    {DC_ENUMRESOLUTIONS, 2 * sizeof(LONG)},
    {DC_PAPERNAMES, 64 * sizeof(WCHAR)},
    {DC_MEDIAREADY, 64 * sizeof(WCHAR)},
    {DC_PERSONALITY, 32 * sizeof(WCHAR)},
    {DC_NUP, sizeof(DWORD)},
    {DC_MINEXTENT, 0},
    {DC_MAXEXTENT, 0},
    {DC_FIELDS, 0},
    {DC_TRUETYPE, 0},
    {DC_COLLATE, 0},
    {DC_STAPLE, 0},
    {DC_DUPLEX, 0},
    {DC_COLORDEVICE, 0},
    {DC_PRINTRATE, 0},
    {DC_SIZE, 0},
    {DC_EXTRA, 0},
    {DC_BINADJUST, 0},
    {DC_DATATYPE_PRODUCED, 0},
    {DC_MODEL, 0},
    {0, 0},
    {999, 0},
};
constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuard = 0xA5;

void RunDeviceCapabilities(const Printer& printer, const uint8_t* data, size_t size) {
  const Capability& capability = kCapabilities[data[0] % std::size(kCapabilities)];
  std::vector<uint8_t> devmode = tqdx::fuzz::ApplicationDevmode(data + 1, size - 1);
  auto* input = devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data());
  WCHAR device_name[] = u"Fuzz Printer";
  const DWORD count = DrvDeviceCapabilities(printer.handle, device_name, capability.index, nullptr, input);
  // A list's output holds exactly the entries counted; a single value's
  // output (the extents' POINTS) a few bytes.
  size_t stated = 8;
  if (capability.entry_bytes != 0) {
    if (count == static_cast<DWORD>(-1) || count == 0) return;
    if (count > 4096) std::abort();
    stated = count * capability.entry_bytes;
  }
  std::vector<uint8_t> output(stated + kGuardBytes, kGuard);
  const DWORD written = DrvDeviceCapabilities(printer.handle, device_name, capability.index, output.data(), input);
  if (capability.entry_bytes != 0 && written != count) std::abort();
  if (!std::all_of(output.begin() + static_cast<std::ptrdiff_t>(stated), output.end(),
                   [](uint8_t b) { return b == kGuard; }))
    std::abort();
}

void RunUpgrade(const Machine& machine, const Printer& printer, const uint8_t* data, size_t size) {
  if (size < 3) return;
  const uint8_t switches = data[0];
  const size_t rest = size - 3;
  const size_t devmode_length = std::min<size_t>(rest, static_cast<size_t>(data[1] | (data[2] << 8)));
  const uint8_t* devmode_bytes = data + 3;
  const std::string text(reinterpret_cast<const char*>(devmode_bytes + devmode_length), rest - devmode_length);
  const size_t nul = text.find('\0');
  // The texts as UTF-16, byte by byte.
  const std::u16string help_file(text.begin(), nul == std::string::npos ? text.end() : text.begin() + nul);
  std::u16string named(nul == std::string::npos ? text.end() : text.begin() + nul + 1, text.end());

  // What the older driver left: its DEVMODE, its recorded help file.
  if ((switches & 4) != 0) {
    std::vector<uint8_t> stored = tqdx::fuzz::ApplicationDevmode(devmode_bytes, devmode_length);
    StoreDevmode(printer.handle, stored);
  }
  if ((switches & 8) != 0) {
    SetPrinterDataW(printer.handle, const_cast<char16_t*>(kHelpFileValue), REG_SZ,
                    reinterpret_cast<BYTE*>(const_cast<char16_t*>(help_file.c_str())),
                    static_cast<DWORD>((help_file.size() + 1) * sizeof(char16_t)));
  }

  std::u16string name = printer.handle == machine.printers[0].handle ? kFuzzPrinterNames[0] : kFuzzPrinterNames[1];
  std::u16string old_directory = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Old";
  DRIVER_UPGRADE_INFO_1 info{};
  switch (switches & 3) {
    case 0:
      info.pPrinterName = name.data();
      break;
    case 1:
      info.pPrinterName = named.data();
      break;
    case 2:
      info.pPrinterName = nullptr;
      break;
    default:
      info.pPrinterName = name.data();
      info.pOldDriverDirectory = old_directory.data();
      break;
  }
  DrvUpgradePrinter((switches & 0x10) != 0 ? 2 : 1, reinterpret_cast<LPBYTE>(&info));
  Restore(printer);
}

}  // namespace

// The machine is set up before the first input, outside its time.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUpMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Machine& machine = SetUpMachine();
  if (size < 2) return 0;
  const Printer& printer = machine.printers[data[0] & 1];
  if ((data[0] & 0x80) != 0) {
    RunUpgrade(machine, printer, data + 1, size - 1);
  } else {
    RunDeviceCapabilities(printer, data + 1, size - 1);
  }
  return 0;
}
