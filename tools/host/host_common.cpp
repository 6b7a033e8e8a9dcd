// Shared pieces of the host: arguments, the manifest reader, the DEVMODE
// file reader, error texts and the init command.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "code64/common/core/plugin_install.h"
#include "host.h"
#include "platform/base/file_lock.h"
#include "platform/base/machine_root.h"
#include "platform/base/text.h"
#include "platform/spooler/spooler.h"

#ifndef TQDX_DATA_DIR
// Both folder macros are fallbacks. A build that defines them already keeps its own value, and the
// relative names here resolve against the working directory.
#define TQDX_DATA_DIR "data"
#endif
#ifndef TQDX_BUILD_LIB_DIR
#define TQDX_BUILD_LIB_DIR "lib"
#endif

namespace tqdx::host {
namespace {

// The result is a view into the caller's text, so it must not outlive that buffer. Text of nothing
// but blanks gives an empty view.
std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool SameNoCase(std::string_view a, std::string_view b) { return standin::EqualsNoCaseUtf8(a, b); }

}  // namespace

// Sorts the words into positional ones and option pairs, both in the order given. With "script"
// known, the words Office --script a.txt leave Office as positional and the pair script, a.txt. A
// bare "--" is too short for the option test and counts as positional.
Arguments::Arguments(const std::vector<std::string>& words, const std::vector<std::string>& known) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
      std::string name = word.substr(2);
      if (std::find(known.begin(), known.end(), name) == known.end()) {
        throw HostError(std::string("unknown option ") + word);
      }
      if (i + 1 >= words.size()) throw HostError(std::string("option ") + word + " needs a value");
      // The increment consumes the value, so the loop does not read it again as a word of its own.
      // The value is taken whatever it looks like, even when it starts with "--".
      options_.emplace_back(name, words[++i]);
    } else {
      positional_.push_back(word);
    }
  }
}

// An option given with an empty value still replaces the fallback, so callers that need a value
// must test the result for being empty.
std::string Arguments::Option(std::string_view name, const std::string& fallback) const {
  std::string result = fallback;
  for (const auto& [key, value] : options_) {
    if (key == name) result = value;  // the last one given wins
  }
  return result;
}

// Keeps repeated options in command-line order, where Option would return just one of them. The
// list is empty when the option was not given.
std::vector<std::string> Arguments::Options(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : options_) {
    if (key == name) values.push_back(value);
  }
  return values;
}

// Entries are stored flat, in file order, each with the name of its section. Duplicates are kept,
// and lines before the first header get an empty section name.
IniFile IniFile::Parse(std::string_view text) {
  IniFile ini;
  // A UTF-8 byte order mark is not a blank to Trim. Left in place, it would hide the "[" of a
  // header on the first line, and that section's keys would be filed under the empty name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string section;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    // For a last line without a newline, end is the text's size, so this moves pos past the size
    // and ends the loop.
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A header without its closing bracket takes the rest of the line as its name. Whatever
      // follows a closing bracket is dropped.
      section = std::string(Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
      continue;
    }
    // The first equals sign splits the line, so a value may hold more of them: "a = b=c" gives the
    // key "a" and the value "b=c".
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;  // not a key line
    ini.entries_.push_back(
        Entry{section, std::string(Trim(line.substr(0, equals))), std::string(Trim(line.substr(equals + 1)))});
  }
  return ini;
}

IniFile IniFile::Load(const std::string& path) {
  std::string text;
  if (!standin::ReadWholeFile(path, text)) throw HostError(std::string("cannot read ") + path);
  return Parse(text);
}

// The first match wins, unlike Arguments::Option. A key that is present with an empty value
// returns that empty value, not the fallback.
std::string IniFile::Get(std::string_view section, std::string_view key, const std::string& fallback) const {
  for (const auto& entry : entries_) {
    if (SameNoCase(entry.section, section) && SameNoCase(entry.key, key)) return entry.value;
  }
  return fallback;
}

// Blocks that repeat a section name come back as one list, in file order and with duplicate keys
// kept.
std::vector<std::pair<std::string, std::string>> IniFile::Section(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const auto& entry : entries_) {
    if (SameNoCase(entry.section, section)) lines.emplace_back(entry.key, entry.value);
  }
  return lines;
}

std::string DataFolder(const Arguments& args) { return args.Option("data", TQDX_DATA_DIR); }
std::string LibraryFolder(const Arguments& args) { return args.Option("lib-dir", TQDX_BUILD_LIB_DIR); }

// The caller gets a name that is not empty or a HostError, which Load also throws when the
// manifest cannot be read.
std::string PackageDriverName(const std::string& data_folder) {
  std::string name = IniFile::Load(data_folder + "/package.ini").Get("Driver", "Name");
  if (name.empty()) throw HostError(data_folder + "/package.ini names no driver ([Driver] Name)");
  return name;
}

// Returns the whole file, the driver's private bytes after the public part included, once the
// sizes in its header account for its exact length.
std::vector<uint8_t> ReadDevmodeFile(const std::string& path) {
  // The smallest and largest public part of a DEVMODE.
  constexpr size_t kSmallestPublicPart = 188;
  constexpr size_t kLargestPublicPart = sizeof(DEVMODEW);
  std::string text;
  if (!standin::ReadWholeFile(path, text)) throw HostError("cannot read " + path);
  std::vector<uint8_t> bytes(text.begin(), text.end());
  if (bytes.size() < kSmallestPublicPart) throw HostError(path + " is no DEVMODE (too short)");
  // The file may be shorter than the full structure, so only the part known to be present is
  // copied. It covers dmSize and dmDriverExtra, and members beyond it stay zero.
  DEVMODEW header{};
  std::memcpy(&header, bytes.data(), kSmallestPublicPart);
  // The two sizes must add up exactly: a dmSize of 188 with a dmDriverExtra of 100 needs a file of
  // 288 bytes, and one byte more or less is refused.
  if (header.dmSize < kSmallestPublicPart || header.dmSize > kLargestPublicPart ||
      static_cast<size_t>(header.dmSize) + header.dmDriverExtra != bytes.size()) {
    throw HostError(path + " is no DEVMODE (its sizes " + std::to_string(header.dmSize) + " + " +
                    std::to_string(header.dmDriverExtra) + " do not make the file's " +
                    std::to_string(bytes.size()) + " bytes)");
  }
  return bytes;
}

// Codes in the table give name and number, as in "ERROR_ACCESS_DENIED (5)". Others give the number
// alone, as in "error 1234".
std::string ErrorText(DWORD code) {
  struct Known {
    DWORD code;
    const char* name;
  };
  static constexpr Known kKnown[] = {
      {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"},
      {ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND"},
      {ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED"},
      {ERROR_INVALID_HANDLE, "ERROR_INVALID_HANDLE"},
      {ERROR_INVALID_PARAMETER, "ERROR_INVALID_PARAMETER"},
      {ERROR_INSUFFICIENT_BUFFER, "ERROR_INSUFFICIENT_BUFFER"},
      {ERROR_INVALID_NAME, "ERROR_INVALID_NAME"},
      {ERROR_INVALID_LEVEL, "ERROR_INVALID_LEVEL"},
      {ERROR_MORE_DATA, "ERROR_MORE_DATA"},
      {ERROR_UNKNOWN_PORT, "ERROR_UNKNOWN_PORT"},
      {ERROR_UNKNOWN_PRINTER_DRIVER, "ERROR_UNKNOWN_PRINTER_DRIVER"},
      {ERROR_INVALID_PRINTER_NAME, "ERROR_INVALID_PRINTER_NAME"},
      {ERROR_PRINTER_ALREADY_EXISTS, "ERROR_PRINTER_ALREADY_EXISTS"},
      {ERROR_INVALID_ENVIRONMENT, "ERROR_INVALID_ENVIRONMENT"},
      {ERROR_PRINTER_DRIVER_IN_USE, "ERROR_PRINTER_DRIVER_IN_USE"},
      {ERROR_NOT_SUPPORTED, "ERROR_NOT_SUPPORTED"},
  };
  for (const auto& known : kKnown) {
    if (known.code == code) return std::string(known.name) + " (" + std::to_string(code) + ")";
  }
  return std::string("error ") + std::to_string(code);
}

std::u16string Wide(std::string_view text) { return standin::Utf8ToUtf16(text); }
std::string Narrow(std::u16string_view text) { return standin::Utf16ToUtf8(text); }

int RunInit(const std::vector<std::string>& words) {
  // With no known options, the constructor itself refuses every "--" word that carries a name, and
  // the next check refuses the positional ones.
  Arguments args(words, {});
  if (!args.positional().empty()) throw HostError("init takes no arguments");
  if (!standin::EnsureMachineLayout())
    throw HostError(std::string("cannot create the machine root ") + standin::MachineRoot());
  standin::StateFolder("spool");
  std::printf("machine root: %s\n", standin::MachineRoot().c_str());
  return 0;
}

// The companion utilities a machine can have installed beside the driver;
// their installers leave the marks the driver looks for.
int RunInstallPlugin(const std::vector<std::string>& words) {
  Arguments args(words, {});
  static constexpr std::pair<const char*, int32_t> kPlugins[] = {{"job-merge", kPluginJobMerge},
                                                                {"preview", kPluginPreview}};
  if (args.positional().size() != 1) throw HostError("install-plugin takes one name: job-merge or preview");
  // Names are matched exactly, case included. A match returns or throws inside the loop, so
  // leaving the loop means that no name fitted.
  for (const auto& [name, kind] : kPlugins) {
    if (args.positional()[0] != name) continue;
    if (!standin::EnsureMachineLayout())
      throw HostError(std::string("cannot create the machine root ") + standin::MachineRoot());
    // The machine layout is ensured before the mark is written, and a result of 0 is treated as
    // failure.
    if (MarkPluginInstalled(kind) == 0) throw HostError(std::string("the registry refused the ") + name + " mark");
    std::printf("plug-in %s installed\n", name);
    return 0;
  }
  throw HostError("no plug-in \"" + args.positional()[0] + "\" (job-merge or preview)");
}

}  // namespace tqdx::host
