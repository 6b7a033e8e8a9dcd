// The device command of the host: scripts what a printer's device answers
// to the bidirectional query (through the stand-in manager of the driver
// package), and the report of a device query that the document-properties
// command asks for.
#include "host_device.h"

#include <cstdio>
#include <string>
#include <vector>

#include "code64/common/core/paths.h"
#include "host.h"
#include "platform/base/file_lock.h"
#include "platform/kernel/kernel.h"
#include "platform/modules/bidi_manager/bidi_device.h"
#include "platform/modules/bidi_manager/device_script.h"
#include "platform/registry/registry.h"
#include "platform/spooler/spooler.h"

namespace tqdx::host {
namespace {

constexpr char16_t kStateFile[] = u"QV00C171.ini";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A 4-byte printer-data value's bit 0: "1", "0", or "-" when it cannot be
// read.
std::string PrinterDataFlag(HANDLE printer, const char16_t* name) {
  // The value starts at zero, so data shorter than four bytes cannot leave stray bits behind. Only
  // the lowest bit decides: 3 reads as "1" and 2 as "0".
  DWORD value = 0;
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&value), sizeof(value),
                      &needed) != ERROR_SUCCESS)
    return "-";
  return (value & 1) != 0 ? "1" : "0";
}

// A device that answers is reached with the printer's bidirectional
// support on, as its port settings would have it.
void EnableBidirectionalSupport(const std::string& name) {
  // Reads the printer's level 2 record, sets one attribute bit and writes the whole record back,
  // so the other settings go back as they were read.
  std::u16string wide = Wide(name);
  HANDLE printer = nullptr;
  // Changing a printer with SetPrinterW needs administrative access to it, which a handle opened
  // with default access need not have.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(wide.data(), &printer, &defaults)) {
    throw HostError("cannot open printer " + Quoted(name) + ": " + ErrorText(GetLastError()));
  }
  DWORD needed = 0;
  // This call is expected to fail, as it only asks for the size. If it fails for another reason,
  // needed stays 0 and the size test below stops the work.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
  // The size test comes first so that info is not read from a buffer too small for the structure.
  // The strings it points to lie in the same buffer, which must therefore live until SetPrinterW
  // returns.
  bool done = needed >= sizeof(PRINTER_INFO_2W) && GetPrinterW(printer, 2, buffer.data(), needed, &needed);
  // When the bit is already set nothing is written, and done stays true from the read.
  if (done && (info->Attributes & PRINTER_ATTRIBUTE_ENABLE_BIDI) == 0) {
    info->Attributes |= PRINTER_ATTRIBUTE_ENABLE_BIDI;
    done = SetPrinterW(printer, 2, buffer.data(), 0) != FALSE;
  }
  // The error code is saved before ClosePrinter, which may change it. The handle is closed before
  // the throw so that a failure does not leak it.
  const DWORD error = GetLastError();
  ClosePrinter(printer);
  if (!done) throw HostError("cannot switch on the bidirectional support of " + Quoted(name) + ": " + ErrorText(error));
}

// What the device reported as the state file keeps it: the memory, and
// the trays and options it reported installed.
void ShowStoredDeviceSettings(const std::u16string& section, const WCHAR* state_file) {
  // The section arrives as "key=value" strings, each ended by a zero, with one more zero after the
  // last. The loop below therefore also stops at an empty string.
  std::vector<WCHAR> text(0x10000, 0);
  const DWORD length = GetPrivateProfileSectionW(section.c_str(), text.data(), static_cast<DWORD>(text.size()),
                                                 state_file);
  std::string memory = "-";
  std::string trays;
  std::string options;
  for (size_t at = 0; at < length && text[at] != 0;) {
    const std::string line = Narrow(text.data() + at);
    at += line.size() + 1;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "tdmPrinterMemory") memory = value;
    // Tray keys are matched by their beginning, option keys by a part anywhere in the name. The
    // numbered option fields need tests of their own because the digit splits "OptionType".
    const bool tray = key.rfind("tdmTrayField", 0) == 0;
    // The option items of every option field: tdmSourceOptionType...,
    // tdmOutputOptionType..., tdmOutputOption2Type..., tdmOutputOption3Type...
    const bool option = key.find("OptionType") != std::string::npos || key.find("Option2Type") != std::string::npos ||
                        key.find("Option3Type") != std::string::npos;
    // Only a value of exactly "1" counts as installed. The memory line also ends here, since its
    // key is neither a tray nor an option.
    if (value != "1" || (!tray && !option)) continue;
    std::string& list = tray ? trays : options;
    list += (list.empty() ? "" : ", ") + key;
  }
  // A stored 0 is shown like a missing value, while 64 prints as "64 MB".
  std::printf("  device memory       %s\n", memory == "-" || memory == "0" ? "not known" : (memory + " MB").c_str());
  std::printf("  device trays        %s\n", trays.empty() ? "none" : trays.c_str());
  std::printf("  device options      %s\n", options.empty() ? "none" : options.c_str());
}

}  // namespace

// Reports the flag from both places that keep it. Either one being "1" makes the configuration
// known, but the detailed settings are listed only when the state file's flag is "1", as they are
// read from that file.
void ShowDeviceQueryOutcome(const std::string& printer_name, HANDLE printer) {
  const std::u16string wide = Wide(printer_name);
  WCHAR state_file[MAX_PATH] = {};
  BuildDataRootPathForPrinter(state_file, MAX_PATH, kStateFile, printer);
  WCHAR ini_flag[8] = {};
  // The path buffer starts out zeroed, so an empty first character means that no path was built.
  // The flag then shows "-", the same sign PrinterDataFlag uses for a value it cannot read.
  if (state_file[0] != 0) {
    GetPrivateProfileStringW(wide.c_str(), u"BidiFlag", u"-", ini_flag, 8, state_file);
  } else {
    ini_flag[0] = u'-';
  }
  const std::string data_flag = PrinterDataFlag(printer, u"BidiFlag");
  const bool known = data_flag == "1" || Narrow(ini_flag) == "1";
  std::printf("  device query        %s\n", known ? "the device configuration is known" : "no device configuration");
  std::printf("  state               printer data BidiFlag %s, %s BidiFlag %s\n", data_flag.c_str(),
              Narrow(kStateFile).c_str(), Narrow(ini_flag).c_str());
  if (Narrow(ini_flag) == "1") ShowStoredDeviceSettings(wide, state_file);
  // RunDevice clears these records when it sets up a device. An empty record is shown as "none".
  const std::string flags = Narrow(tqdx_bidi::ReadManagerRecord(u"QueryFlags"));
  const std::string items = Narrow(tqdx_bidi::ReadManagerRecord(u"ItemsAsked"));
  std::printf("  queries opened      %s\n", flags.empty() ? "none" : flags.c_str());
  std::printf("  items asked         %s\n", items.empty() ? "none" : items.c_str());
}

// Arguments and script are checked in full before the printer is touched, so a script that cannot
// be read or parsed leaves the printer's attributes and the stored device unchanged.
int RunDevice(const std::vector<std::string>& words) {
  Arguments args(words, {"script"});
  if (args.positional().size() != 1) throw HostError("device needs the printer's name");
  const std::string name = args.positional()[0];
  const std::string script_path = args.Option("script", "");
  // A missing option and one given an empty value both end here, because the fallback is empty
  // too.
  if (script_path.empty()) throw HostError("device needs --script FILE");

  std::u16string wide = Wide(name);
  std::string text;
  if (!standin::ReadWholeFile(script_path, text)) throw HostError("cannot read " + script_path);
  tqdx_bidi::DeviceScript device;
  std::string error;
  if (!tqdx_bidi::ParseDeviceScript(text, &device, &error)) throw HostError(script_path + ": " + error);
  EnableBidirectionalSupport(name);
  if (!tqdx_bidi::WriteScriptedDevice(wide, device)) {
    throw HostError("cannot keep the device of " + Quoted(name) + " in the machine's registry");
  }
  // A fresh device: what the manager recorded of the last one goes.
  tqdx_bidi::ClearManagerRecords();

  std::printf("device of %s:\n", Quoted(name).c_str());
  std::printf("  bidirectional support on\n");
  // The model name is quoted when present, so an empty name shows as "" and differs from one the
  // script did not give.
  std::printf("  model name          %s\n", device.model ? Quoted(*device.model).c_str() : "(not given)");
  std::printf("  address             %s\n", device.address ? device.address->c_str() : "(none)");
  std::printf("  items               %zu", device.items.size());
  std::string names;
  // The opening bracket comes with the first name and the closing one at the print below. Items A
  // and B give "2 (A, B)", and no items give just 0.
  for (const auto& [item, bytes] : device.items) names += (names.empty() ? " (" : ", ") + Narrow(item);
  std::printf("%s\n", names.empty() ? "" : (names + ")").c_str());
  // A connect value of 1 together with false or zero in the other fields counts as a device
  // without scripted failures. Any departure from that prints the line.
  if (device.connect != 1 || device.model_name_fails || device.query_fails || device.class_query_fails ||
      device.class_size_error != 0 || device.leave_error != 0) {
    std::printf("  failures            scripted\n");
  }
  return 0;
}

}  // namespace tqdx::host
