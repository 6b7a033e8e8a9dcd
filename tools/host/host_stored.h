// What the driver keeps of a printer outside its DEVMODE, as the host reads
// it: the printer's printer data and the sections of the settings ini,
// both read through the platform's calls as the driver reads them (the
// profile functions take the ini in whichever encoding the file has).
// show lists them; the device sheet reports what it changed in them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/types.h"

namespace tqdx::host {

// A number as "0x" and eight hexadecimal digits.
std::string Hex32(DWORD value);
// A text in double quotes, control characters shown as "?".
std::string ShownText(std::u16string_view text);

// The most characters of a double-NUL list read from an ini (section
// names, a section's lines).
inline constexpr DWORD kMaxProfileListChars = 1 << 22;

// The section names of an ini, in file order.
std::vector<std::u16string> ProfileSectionNames(const WCHAR* ini);
// The lines of an ini's section ("key=value", other lines as they stand),
// in file order.
std::vector<std::u16string> ProfileSectionLines(const std::u16string& section, const WCHAR* ini);

// One printer-data value.
struct PrinterDataEntry {
  std::u16string name;
  DWORD type = 0;
  std::vector<uint8_t> data;
};

// Every printer-data value of the printer in the spooler's order;
// HostError when they cannot be listed.
std::vector<PrinterDataEntry> ReadPrinterData(HANDLE printer);

// A registry type's name ("REG_BINARY", "type 99").
std::string RegistryTypeName(DWORD type);
// A value in readable form: text, numbers, or hex rows (indented with
// `indent` spaces after the first).
std::string PrinterDataReadable(DWORD type, const std::vector<uint8_t>& data, int indent);

// The printer's settings ini (the per-printer settings file the driver
// writes) and its sections with their lines; `ini` is empty when its path
// cannot be built, `sections` empty when the file was never written.
struct SettingsIniContent {
  std::u16string ini;
  std::vector<std::pair<std::u16string, std::vector<std::u16string>>> sections;
};
SettingsIniContent ReadSettingsIni(HANDLE printer);

// One job value the job-control plug-in keeps as the printer's own (the
// owner name, the user id, ...), by job-item code; a value the driver
// deleted is not present.
struct JobValueEntry {
  DWORD code = 0;
  bool present = false;
  std::u16string text;
};
// The printer's own job values in code order; none when the plug-in keeps
// nothing for it.
std::vector<JobValueEntry> ReadJobValues(std::u16string_view printer);

// The printer data, the settings ini and the job values of a printer at one
// moment.
struct StoredValues {
  std::vector<PrinterDataEntry> printer_data;
  SettingsIniContent settings_ini;
  std::vector<JobValueEntry> job_values;
};
// `name` is the printer's name, which the job values are kept under.
StoredValues ReadStoredValues(HANDLE printer, std::u16string_view name);

// One line per value that differs between two readings, in the order the
// later reading holds them (removed values after): "printer data NAME: OLD
// -> NEW", "settings ini [SECTION] KEY: OLD -> NEW" and "job value NAME:
// OLD -> NEW" (a password by its length only), "(none)" for a value that
// is not there.
std::vector<std::string> ChangedStoredValues(const StoredValues& before, const StoredValues& after);

}  // namespace tqdx::host
