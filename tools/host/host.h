// The host program plays the print spooler's side for a machine root: it
// installs the driver package, adds and removes printers and shows what
// the spooler holds. Each command group lives in its own source file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/types.h"

namespace tqdx::host {

// A failure that ends the command with a one-line message and exit code 1.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Command-line arguments after the command name: positional words and
// "--option value" pairs.
class Arguments {
 public:
  // Options not in `known` are refused.
  Arguments(const std::vector<std::string>& words, const std::vector<std::string>& known);
  const std::vector<std::string>& positional() const { return positional_; }
  std::string Option(std::string_view name, const std::string& fallback) const;
  // Every value of an option that may be given more than once, in order.
  std::vector<std::string> Options(std::string_view name) const;

 private:
  std::vector<std::string> positional_;
  std::vector<std::pair<std::string, std::string>> options_;
};

// A small ini reader for the package manifest: [sections] of key=value
// lines, ";" and "#" comments, names compared case-insensitively.
class IniFile {
 public:
  static IniFile Parse(std::string_view text);
  static IniFile Load(const std::string& path);  // HostError when unreadable
  // Value of a key, or the fallback.
  std::string Get(std::string_view section, std::string_view key, const std::string& fallback = {}) const;
  // The key=value lines of a section in file order.
  std::vector<std::pair<std::string, std::string>> Section(std::string_view section) const;

 private:
  struct Entry {
    std::string section;
    std::string key;
    std::string value;
  };
  std::vector<Entry> entries_;
};

// Where the driver package and the built libraries are, from options or
// the build's defaults.
std::string DataFolder(const Arguments& args);
std::string LibraryFolder(const Arguments& args);
// The driver name of the package manifest.
std::string PackageDriverName(const std::string& data_folder);

// A file's bytes when they are one whole DEVMODE: a public part of a size
// the system knows and a private part that ends where the file ends;
// HostError otherwise.
std::vector<uint8_t> ReadDevmodeFile(const std::string& path);

// Text of a Win32 error code: "ERROR_NAME (code)".
std::string ErrorText(DWORD code);
std::u16string Wide(std::string_view text);
std::string Narrow(std::u16string_view text);

// Commands; each returns the exit code or throws HostError.
int RunInit(const std::vector<std::string>& words);
int RunInstallPlugin(const std::vector<std::string>& words);
int RunInstallDriver(const std::vector<std::string>& words);
int RunAddPrinter(const std::vector<std::string>& words);
int RunAddConnection(const std::vector<std::string>& words);
int RunRemovePrinter(const std::vector<std::string>& words);
int RunList(const std::vector<std::string>& words);
int RunShow(const std::vector<std::string>& words);
int RunDocumentProperties(const std::vector<std::string>& words);

}  // namespace tqdx::host
